// The words of a page that can be tuplet numbers: "3", "6", "3:2".
#include <cmath>
#include <cstring>

#include "recognition/beams/beams.h"
#include "recognition/tuning_parameters.h"

namespace {

// A count of a tuplet: 1 to 32767.
bool ReadCount(const char16_t* text, long length, long* at, int16_t* out) {
  long value = 0;
  const long start = *at;
  while (*at < length && text[*at] >= u'0' && text[*at] <= u'9') {
    value = value * 10 + (text[*at] - u'0');
    if (value > 32767) return false;
    ++*at;
  }
  if (*at == start || value == 0) return false;
  *out = static_cast<int16_t>(value);
  return true;
}

int16_t ImpliedNormal(int16_t actual) {
  switch (actual) {
    case 2: return 3;
    case 4: return 6;
    case 5:
    case 6:
    case 7: return 4;
    default: return 2;
  }
}

}  // namespace

bool ReadTupletNumber(Handle text, TupletRecord* tuplet) {
  if (!text) return false;
  const long length = static_cast<long>(GetHandleSize(text) / 2);
  const char16_t* chars = reinterpret_cast<const char16_t*>(*text);
  long at = 0;
  while (at < length && chars[at] == u' ') ++at;
  TupletRecord read{};
  if (!ReadCount(chars, length, &at, &read.actual)) return false;
  if (at < length && chars[at] == u':') {
    ++at;
    if (!ReadCount(chars, length, &at, &read.normal)) return false;
    read.ratioWritten = 1;
  } else {
    read.normal = ImpliedNormal(read.actual);
  }
  while (at < length && (chars[at] == u' ' || chars[at] == 0)) ++at;
  if (at != length) return false;
  *tuplet = read;
  return true;
}

RecWord* FindTupletNumber(PDFDocument* document, RecPage* page, float x, float y, float slope, float vTol,
                          float hTol, float interline, TupletRecord* tuplet, bool acceptSetAside) {
  const float minHeight = gExpertParameters[HauteurMinTexteTuplet] * interline;
  const float maxHeight = gExpertParameters[HauteurMaxTexteTuplet] * interline;
  RecWord* best = nullptr;
  float bestDistance = 0;
  for (long i = 0; i < CountWords(page->words); ++i) {
    RecWord* word = WordAt(page->words, i);
    const float height = word->box.bottom - word->box.top;
    if (word->category != kWordUntreated || !(height >= minHeight && height <= maxHeight)) continue;
    if (word->setAside && !acceptSetAside) continue;
    TupletRecord read;
    if (!ReadTupletNumber(word->chars, &read)) continue;
    const float cx = (word->box.left + word->box.right) / 2, cy = (word->box.top + word->box.bottom) / 2;
    const float distance = std::fabs(cy - (y + (cx - x) * slope));
    if (!(distance <= vTol * interline) || !(std::fabs(cx - x) <= hTol * interline)) continue;
    if (best && !(distance < bestDistance)) continue;
    best = word;
    bestDistance = distance;
    *tuplet = read;
  }
  return best;
}

RecWord* FindTupletNumberAlongLine(PDFDocument* document, RecPage* page, const ObliqueLine& line,
                                   TupletRecord* tuplet, float vTol, float hTol) {
  if (!document->options.tuplets) return nullptr;
  const float x = (line.x1 + line.x2) / 2;
  return FindTupletNumber(document, page, x, line.y1 + (x - line.x1) * line.slope, line.slope, vTol, hTol,
                          page->meanInterline, tuplet, false);
}
