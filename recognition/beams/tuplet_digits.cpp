// Small digits near the staves are tuplet numbers or fingerings: weighed
// once per document by how many of them stand near a line, as a bracketed
// tuplet number does.
#include "pdfcapture/pages/graphic_objects.h"
#include "recognition/beams/beams.h"
#include "recognition/staves/page_geometry.h"
#include "recognition/texts/texts.h"
#include "recognition/tuning_parameters.h"
#include "toolbox/core/progress.h"

namespace {

constexpr int16_t kPhaseTupletDigits = 8;

bool HasColon(Handle text) {
  const long length = static_cast<long>(GetHandleSize(text) / 2);
  const char16_t* chars = reinterpret_cast<const char16_t*>(*text);
  for (long i = 0; i < length; ++i)
    if (chars[i] == u':') return true;
  return false;
}

bool StrictlyOverlap(const FloatRect& a, const FloatRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

void WeighTupletDigits(PDFDocument* document) {
  if (!document->options.fingering) {
    document->digitsAreFingerings = 0;
    return;
  }
  SetProgressPhase(kPhaseTupletDigits);
  long candidates = 0, bracketed = 0;
  for (long p = 0; p < CountPageRecords(document->pages); ++p) {
    RecPage* page = PageAt(document->pages, p);
    const float s = page->meanInterline;
    FloatRect bounds = GetStavesBounds(page, false);
    bounds.top -= 3 * s;
    bounds.bottom += 3 * s;
    for (long i = 0; i < CountWords(page->words); ++i) {
      RecWord* word = WordAt(page->words, i);
      if (!IsTupletNumberText(word->chars) || word->size > gExpertParameters[HauteurMaxTexteTuplet] * s) continue;
      const FloatRect box{word->x, word->y - word->size, word->right, word->y};
      if (!HasColon(word->chars) && (FindBarNumberAbove(FindFirstStaffBelowY(page, box.top), *word) ||
                                     FindBarNumberBelow(FindLastStaffAboveY(page, box.bottom), *word)))
        continue;
      if (!StrictlyOverlap(box, bounds)) continue;
      ++candidates;
      if (IsNearTupletLine(page, box, s)) ++bracketed;
    }
  }
  if (candidates > 0)
    document->digitsAreFingerings =
        static_cast<float>(bracketed) / static_cast<float>(candidates) < gExpertParameters[RatioTupletDoigte];
}
