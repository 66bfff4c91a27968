// The style scrap of the classic TextEdit: the 'styl' format (a count,
// then 20-byte elements), checked against its size before it is read; the
// typing style, the scrap of a selection, and giving inserted text the
// styles of a scrap.
#include <cstring>

#include "toolbox/appearance/classic_textedit.h"
#include "toolbox/appearance/textedit/classic_te_internal.h"

using namespace classic_te;

namespace {

// Reads, builds and writes a style scrap as raw bytes: a 16-bit count, then packed elements
// addressed by offset rather than through a struct. The element reader and writer both go through
// StyleScrapCount, so an index is checked against the stored count and the handle's real size.
// TEGetStyleScrap turns the runs under a selection into such a scrap, and TEInsertStyleScrap turns
// one back into run boundaries over a range of the text. Both do nothing for a record that is not
// styled.
constexpr int32_t kScrapHeaderSize = 2;

}  // namespace

int32_t StyleScrapCount(const void* scrap, int32_t size) {
  if (!scrap || size < kScrapHeaderSize) return -1;
  int16_t count = 0;
  std::memcpy(&count, scrap, sizeof count);
  // The product is taken in 64 bits, and spare bytes after the last element are accepted. A count
  // of 3 needs 2 + 3 * 20 = 62 bytes, so a size of 61 gives -1 and 64 gives 3.
  if (count < 0 || kScrapHeaderSize + int64_t(count) * kScrapElementSize > size) return -1;
  return count;
}

bool ReadStyleScrapElement(Handle scrap, int32_t index, ScrpSTElement* element) {
  if (!scrap || !*scrap || !element) return false;
  const int32_t count = StyleScrapCount(*scrap, GetHandleSize(scrap));
  // A malformed scrap has count -1, which this test turns down for every index.
  if (index < 0 || index >= count) return false;
  const char* p = *scrap + kScrapHeaderSize + index * kScrapElementSize;
  // Elements begin at offsets 2, 22, 42, so the 4-byte start is not aligned; copying field by
  // field avoids a misaligned load and struct padding.
  std::memcpy(&element->scrpStartChar, p, 4);
  std::memcpy(&element->scrpHeight, p + 4, 2);
  std::memcpy(&element->scrpAscent, p + 6, 2);
  std::memcpy(&element->scrpFont, p + 8, 2);
  element->scrpFace = uint8_t(p[10]);
  element->scrpFiller = uint8_t(p[11]);
  std::memcpy(&element->scrpSize, p + 12, 2);
  std::memcpy(&element->scrpColor.red, p + 14, 2);
  std::memcpy(&element->scrpColor.green, p + 16, 2);
  std::memcpy(&element->scrpColor.blue, p + 18, 2);
  return true;
}

Handle NewStyleScrap(int32_t count) {
  if (count < 0 || count > 32767) return nullptr;
  Handle scrap = NewHandleClear(kScrapHeaderSize + count * kScrapElementSize);
  if (!scrap) return nullptr;
  // The count covers the zeroed elements from the start, so WriteStyleScrapElement accepts their
  // indexes at once.
  const int16_t n = int16_t(count);
  std::memcpy(*scrap, &n, sizeof n);
  return scrap;
}

void WriteStyleScrapElement(Handle scrap, int32_t index, const ScrpSTElement* element) {
  if (!scrap || !*scrap || !element) return;
  const int32_t count = StyleScrapCount(*scrap, GetHandleSize(scrap));
  if (index < 0 || index >= count) return;
  char* p = *scrap + kScrapHeaderSize + index * kScrapElementSize;
  std::memcpy(p, &element->scrpStartChar, 4);
  std::memcpy(p + 4, &element->scrpHeight, 2);
  std::memcpy(p + 6, &element->scrpAscent, 2);
  std::memcpy(p + 8, &element->scrpFont, 2);
  p[10] = char(element->scrpFace);
  p[11] = 0;
  std::memcpy(p + 12, &element->scrpSize, 2);
  std::memcpy(p + 14, &element->scrpColor.red, 2);
  std::memcpy(p + 16, &element->scrpColor.green, 2);
  std::memcpy(p + 18, &element->scrpColor.blue, 2);
}

void TEGetNullStyle(TEStyleHandle style, STElement* element) {
  if (!element) return;
  *element = STElement{0, 0, 0, 1, 0, 0, 0, RGBColor{0, 0, 0}};
  if (!style || !*style || !(*style)->nullStyle || !*(*style)->nullStyle) return;
  Handle scrap = reinterpret_cast<NullStRec*>(*(*style)->nullStyle)->nullScrap;
  ScrpSTElement typing{};
  // A typing style is exactly one element; otherwise the defaults set above stand.
  if (!scrap || !*scrap || StyleScrapCount(*scrap, GetHandleSize(scrap)) != 1 ||
      !ReadStyleScrapElement(scrap, 0, &typing))
    return;
  *element = STElement{0, typing.scrpHeight, typing.scrpAscent, typing.scrpFont, typing.scrpFace, 0,
                       typing.scrpSize, typing.scrpColor};
}

Handle TEGetStyleScrap(TEHandle te) {
  if (!te || !*te || !IsStyled(*te)) return nullptr;
  TEStyleHandle style = (*te)->hStyle;
  const int32_t selStart = (*te)->selStart, selEnd = (*te)->selEnd;
  Handle scrap = NewStyleScrap(0);
  if (!scrap) return nullptr;
  int16_t run = vemo_NumRun(selStart, style);
  int32_t count = 0;
  for (; run >= 0 && run < (*style)->nRuns; ++run) {
    const TEStyleRun current = (*style)->runs[run];
    // The count test lets a caret, where selStart equals selEnd, still yield one element.
    if (count > 0 && current.startChar >= selEnd) break;
    const STElement* table = StyleTable(style);
    if (!table || current.styleIndex < 0 || current.styleIndex >= (*style)->nStyles) break;
    const STElement& s = table[current.styleIndex];
    // Starts are relative to the selection: for 10..30 over runs at 4, 15 and 30 the elements
    // start at 0 and 5, and the run at 30 ends the loop.
    const ScrpSTElement element{count == 0 ? 0 : current.startChar - selStart, s.stHeight, s.stAscent, s.stFont,
                                s.stFace, 0, s.stSize, s.stColor};
    SetHandleSizeGuarded(scrap, kScrapHeaderSize + (count + 1) * kScrapElementSize);
    if (MemError() != noErr) break;
    ++count;
    // The new count goes in before the element, because WriteStyleScrapElement refuses an index at
    // or above the stored count.
    const int16_t n = int16_t(count);
    std::memcpy(*scrap, &n, sizeof n);
    WriteStyleScrapElement(scrap, count - 1, &element);
  }
  return scrap;
}

void TEInsertStyleScrap(int32_t start, int32_t end, Handle scrap, TEHandle te) {
  if (!te || !*te || !IsStyled(*te) || !scrap || !*scrap) return;
  const int32_t count = StyleScrapCount(*scrap, GetHandleSize(scrap));
  if (count < 0) return;
  TEStyleHandle style = (*te)->hStyle;
  const int16_t held = vemo_NumRun(start, style);
  if (held < 0) return;
  // The style in force at start is pinned at end before the loop changes it, so that the text
  // after the range keeps its look.
  TEInsertRunBoundary(end, (*style)->runs[held].styleIndex, style);
  for (int32_t i = 0; i < count; ++i) {
    ScrpSTElement element{};
    if (!ReadStyleScrapElement(scrap, i, &element)) break;
    // An element at the range's end would restyle the text after it.
    if (element.scrpStartChar < 0 || element.scrpStartChar >= end - start) break;
    const TextStyle ts{element.scrpFont, element.scrpFace, element.scrpSize, element.scrpColor};
    const int16_t index = TEAddStyle(&ts, style);
    if (index < 0) break;
    TEInsertRunBoundary(start + element.scrpStartChar, index, style);
  }
  TECoalesceRuns(style);
}
