// The words of a page that can be tuplet numbers: "3", "6", "3:2", read
// with their ratio, and the search for the one that belongs to a line.
#include <cmath>
#include <cstring>

#include "recognition/beams/beams.h"
#include "recognition/corrections/corrections.h"
#include "recognition/tuning_parameters.h"

namespace {

// The largest first number a tuplet is printed with; 8 is refused (an
// octave mark or a fingering far more often than an octuplet).
constexpr int16_t kLargestActual = 11;
constexpr int16_t kRefusedActual = 8;

// A count of a tuplet: 1 to 32767; longer digit strings are no count.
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

bool AllowedActual(int16_t actual) {
  return actual >= 2 && actual <= kLargestActual && actual != kRefusedActual;
}

// A user correction that made the word anything but a tuplet number.
bool CorrectedAsOtherThanTuplet(PDFDocument* document, int32_t id) {
  const CorrectionRecord* c = FindCorrection(document, id, kCorrectionWord);
  return c && c->value != kWordTupletNumber;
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

bool IsTupletNumberText(Handle text) {
  TupletRecord read;
  return ReadTupletNumber(text, &read) && AllowedActual(read.actual);
}

RecWord* FindTupletNumber(PDFDocument* document, RecPage* page, float x0, float y0, float slope,
                          float horizontalFactor, float verticalFactor, float s, TupletRecord* ratio,
                          bool anyWord) {
  if (ratio) *ratio = TupletRecord{};
  const float minHeight = gExpertParameters[HauteurMinTexteTuplet] * s;
  const float maxHeight = gExpertParameters[HauteurMaxTexteTuplet] * s;
  RecWord* best = nullptr;
  float bestDifference = 9999999;
  for (long i = 0; i < CountWords(page->words); ++i) {
    RecWord* word = WordAt(page->words, i);
    if (word->category != kWordUntreated || !(word->size >= minHeight && word->size <= maxHeight)) continue;
    if (!anyWord && word->bracketHooked) continue;
    if (CorrectedAsOtherThanTuplet(document, word->id)) continue;
    TupletRecord read;
    if (!ReadTupletNumber(word->chars, &read) || !AllowedActual(read.actual)) continue;
    // Signed: the word lying highest relative to the line wins, not the
    // nearest.
    const float d = (word->y - word->size / 2) - ((word->x - x0) * slope + y0);
    if (!(std::fabs(d) < verticalFactor * s) || !(std::fabs((word->x + word->right) / 2 - x0) <= horizontalFactor * s) ||
        !(d < bestDifference))
      continue;
    best = word;
    bestDifference = d;
    if (ratio) *ratio = read;
  }
  return best;
}

RecWord* FindTupletNumberOverBeam(PDFDocument* document, RecPage* page, const ObliqueLine& line,
                                  TupletRecord* ratio, float horizontalFactor, float verticalFactor) {
  if (!document->options.tuplets) return nullptr;
  const float x = (line.x1 + line.x2) / 2;
  return FindTupletNumber(document, page, x, line.y1 + (x - line.x1) * line.slope, line.slope, horizontalFactor,
                          verticalFactor, page->meanInterline, ratio, false);
}

namespace {

// A ledger line the notes took is drawn like a short bracket but never is
// one: a fingering over a ledger line would otherwise weigh as a tuplet.
bool IsLedgerLineObject(RecPage* page, int32_t pdfIndex) {
  for (long i = 0; i < CountLineRecords(page->horizontalLines); ++i) {
    const LineRecord& line = *LineAt(page->horizontalLines, i);
    if (line.ledger && line.pdfIndex == pdfIndex) return true;
  }
  return false;
}

}  // namespace

bool IsNearTupletLine(RecPage* page, const FloatRect& box, float s) {
  // The height compared is the line's at the word's middle.
  const float middleX = (box.left + box.right) / 2, middleY = (box.top + box.bottom) / 2;
  const float horizontal = gExpertParameters[DistanceMaxHorizLigneTuplet] * s;
  const float vertical = gExpertParameters[DistanceMaxVertLigneTuplet] * s;
  for (long i = 0; i < CountObliqueLines(page->obliqueLines); ++i) {
    const ObliqueLine& line = *ObliqueLineAt(page->obliqueLines, i);
    // A line another pass took (an accidental's stroke) is no bracket.
    if (line.state != OBLIC_LINE_NOT_PROCESSED || IsLedgerLineObject(page, line.pdfIndex)) continue;
    const float lineX = (line.x1 + line.x2) / 2, lineY = line.y1 + (middleX - line.x1) * line.slope;
    if (std::fabs(lineX - middleX) <= horizontal && std::fabs(lineY - middleY) <= vertical) return true;
  }
  return false;
}
