// The 'styl' scrap: the styles of a range as the clipboard carries them
// (a count, then one 20-byte little-endian element per run), the typing
// style, and applying a scrap to inserted text.
#include <cstring>

#include "toolbox/appearance/extended_te_styles.h"
#include "toolbox/appearance/textedit/extended_te_internal.h"

namespace {

// Stores the low bytes of the value, least significant first. A negative number cast to uint32_t
// keeps its two's complement form: -2 in two bytes becomes FE FF.
void PutLittle(uint8_t* p, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = uint8_t(value >> (8 * i));
}

// Builds the value from the last byte down and does not extend the sign, so a caller reading a
// signed 16-bit field must cast to int16_t: FE FF gives 65534 here and -2 after the cast.
uint32_t GetLittle(const uint8_t* p, int bytes) {
  uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

struct ScrapElement {
  int32_t start;
  StyleEntry style;
};

// The element count, or -1 when the block is shorter than the count says.
int32_t ScrapElementCount(Handle scrap) {
  if (!scrap || !*scrap) return -1;
  Size size = GetHandleSize(scrap);
  if (size < 2) return -1;
  auto count = int16_t(GetLittle(reinterpret_cast<const uint8_t*>(*scrap), 2));
  // A count above 32767 turns negative in the cast and is refused here. Bytes beyond the last
  // element are tolerated: three elements need 2 + 60 = 62 bytes, and a longer block passes too.
  if (count < 0 || size < 2 + Size(kStyleScrapElementSize) * count) return -1;
  return count;
}

// Checks nothing itself: i must lie below a count that ScrapElementCount has returned for this
// scrap. Byte 11 is padding, which AppendScrapElement writes as 0.
ScrapElement ReadScrapElement(Handle scrap, int32_t i) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(*scrap) + 2 + kStyleScrapElementSize * i;
  ScrapElement e{int32_t(GetLittle(p, 4)), StyleEntry{0, 0, 0, 0, 0, 0, RGBColor{0, 0, 0}}};
  e.style.lineHeight = float(int16_t(GetLittle(p + 4, 2)));
  e.style.ascent = float(int16_t(GetLittle(p + 6, 2)));
  e.style.font = int16_t(GetLittle(p + 8, 2));
  e.style.face = p[10];
  e.style.size = float(int16_t(GetLittle(p + 12, 2)));
  e.style.color = RGBColor{uint16_t(GetLittle(p + 14, 2)), uint16_t(GetLittle(p + 16, 2)),
                           uint16_t(GetLittle(p + 18, 2))};
  return e;
}

}  // namespace

// The typing style counts only when the null scrap holds exactly one element; otherwise the
// built-in values below apply. Either way the entry's lineHeight and ascent stay as the caller
// left them.
void GetNullStyle(const StyleRecord* styles, StyleEntry* entry) {
  Handle scrap = styles && styles->nullStyle ? styles->nullStyle->nullScrap : nullptr;
  if (ScrapElementCount(scrap) == 1) {
    StyleEntry typing = ReadScrapElement(scrap, 0).style;
    entry->font = typing.font;
    entry->face = typing.face;
    entry->size = typing.size;
    entry->color = typing.color;
    return;
  }
  entry->font = 1;
  entry->face = 0;
  entry->size = 0;
  entry->color = RGBColor{0, 0, 0};
}

int32_t AppendScrapElement(Handle scrap, int32_t start, const StyleEntry* entry) {
  int32_t count = ScrapElementCount(scrap);
  // The count is stored as a signed 16-bit number, so a scrap with 32767 elements takes no more.
  if (count < 0 || count >= INT16_MAX || !entry) return -1;
  Size at = 2 + Size(kStyleScrapElementSize) * count;
  SetHandleSizeGuarded(scrap, at + kStyleScrapElementSize);
  if (MemError() != noErr || GetHandleSize(scrap) < at + kStyleScrapElementSize) return -1;
  // The block is dereferenced only after the resize, because growing a handle may move its block.
  auto* p = reinterpret_cast<uint8_t*>(*scrap);
  uint8_t* e = p + at;
  PutLittle(e, uint32_t(start), 4);
  // Heights and sizes lose their fraction in the scrap: 12.75 is stored as 12.
  PutLittle(e + 4, uint32_t(int16_t(entry->lineHeight)), 2);
  PutLittle(e + 6, uint32_t(int16_t(entry->ascent)), 2);
  PutLittle(e + 8, uint32_t(entry->font), 2);
  e[10] = entry->face;
  e[11] = 0;
  PutLittle(e + 12, uint32_t(int16_t(entry->size)), 2);
  PutLittle(e + 14, entry->color.red, 2);
  PutLittle(e + 16, entry->color.green, 2);
  PutLittle(e + 18, entry->color.blue, 2);
  // The count goes up only once the element is complete, so a failed resize leaves the old count
  // in force.
  PutLittle(p, uint32_t(count + 1), 2);
  return 0;
}

Handle BuildStyleScrap(const StyleRecord* styles, int32_t start, int32_t end, ExtendedTEHandle,
                       const TextStyle* txStyle) {
  Handle scrap = NewHandleClear(2);
  if (!scrap) return nullptr;
  int32_t r = FindStyleRunIndex(start, styles);
  // Without a run at the start, the scrap carries the given text style as its one element, or a
  // count of 0 when there is none. The caller receives the handle in each case.
  if (r < 0) {
    if (txStyle) {
      StyleEntry entry = StyleEntryOf(txStyle);
      AppendScrapElement(scrap, 0, &entry);
    }
    return scrap;
  }
  // The first run is taken even when the range is empty, and its offset is written as 0 because it
  // may begin before the range. With runs at 5, 12 and 20 and the range 8 to 15, the elements
  // start at 0 and 4.
  for (int32_t i = r; i < styles->nRuns && (i == r || styles->runs[i].start < end); ++i) {
    int32_t index = styles->runs[i].styleIndex;
    if (index < 0 || index >= styles->nStyles) continue;
    if (AppendScrapElement(scrap, i == r ? 0 : styles->runs[i].start - start, &styles->styles[index]) < 0)
      break;
  }
  return scrap;
}

void ApplyStyleScrap(int32_t start, int32_t end, Handle scrap, StyleRecord* styles,
                     ExtendedTEHandle te) {
  int32_t count = ScrapElementCount(scrap);
  if (count < 0 || !styles) return;
  int32_t first = FindStyleRunIndex(start, styles);
  if (first < 0) return;
  // The text after the insertion keeps the style it had.
  int32_t after = te ? (*te)->selStart : end;
  int32_t holding = FindStyleRunIndex(after, styles);
  if (holding >= 0) SetRunStyleAt(after, styles->runs[holding].styleIndex, styles);
  for (int32_t i = 0; i < count; ++i) {
    ScrapElement e = ReadScrapElement(scrap, i);
    // Only the inserted bytes take the scrap's styles.
    int64_t at = int64_t(start) + (e.start < 0 ? 0 : e.start);
    if (at >= end) break;
    int32_t index = AddStyle(&e.style, styles, te);
    if (index < 0) break;
    SetRunStyleAt(int32_t(at), index, styles);
  }
  MergeRuns(styles, first - 1, styles->nRuns - 1);
}
