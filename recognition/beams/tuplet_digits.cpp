// Small digits near the staves are tuplet numbers or fingerings: weighed
// once per document by how many of them stand near a line, as a bracketed
// tuplet number does, or over the middle of a beam joining as many notes
// as they count, as a tuplet number printed without its bracket does.
#include <algorithm>
#include <cmath>
#include <vector>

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

// The stems a free line meets at its end or along it, each x once.
long StemsOnLine(RecPage* page, const ObliqueLine& line, float s) {
  std::vector<float> stems;
  for (long st = 0; st < CountStaves(page->staves); ++st) {
    RecStaff* staff = StaffAt(page->staves, st);
    for (long b = 0; b < CountBarRecords(staff->bars); ++b) {
      RecBar* bar = BarAt(staff->bars, b);
      for (long i = 0; i < CountSymbols(bar->symbols); ++i) {
        const RecSymbol& note = *SymbolAt(bar->symbols, i);
        if (note.kind != kSymbolNote || !note.note.hasStem) continue;
        const float x = note.note.stemX;
        if (x < line.x1 - s / 2 || x > line.x2 + s / 2) continue;
        const float y = LineYAt(line, std::min(std::max(x, line.x1), line.x2));
        if (y < note.note.stemTop - s / 2 || y > note.note.stemBottom + s / 2) continue;
        if (std::none_of(stems.begin(), stems.end(), [&](float other) { return std::fabs(other - x) < s / 4; }))
          stems.push_back(x);
      }
    }
  }
  return static_cast<long>(stems.size());
}

// The digit stands over the middle of a beam that joins as many stems as
// it counts, on either side of the heads: a tuplet whose beam took the
// place of its bracket. Two or four beamed notes are an ordinary group; a
// digit over them (a measure repeat's count, a bar number) says nothing.
bool IsOverBeamOfItsCount(RecPage* page, const RecWord& word, const FloatRect& box, float s) {
  TupletRecord read;
  if (!ReadTupletNumber(word.chars, &read) || (read.actual & (read.actual - 1)) == 0) return false;
  const float middleX = (box.left + box.right) / 2, middleY = (box.top + box.bottom) / 2;
  const float horizontal = gExpertParameters[DistanceMaxHorizLigneTuplet] * s;
  // A stem's length more than a bracket's reach: the number may sit over
  // the heads, away from the beam.
  const float vertical = (gExpertParameters[DistanceMaxVertLigneTuplet] + 3.5f) * s;
  for (long i = 0; i < CountObliqueLines(page->obliqueLines); ++i) {
    const ObliqueLine& line = *ObliqueLineAt(page->obliqueLines, i);
    if (line.state != OBLIC_LINE_NOT_PROCESSED) continue;
    const float lineX = (line.x1 + line.x2) / 2;
    if (std::fabs(lineX - middleX) > horizontal || std::fabs(LineYAt(line, middleX) - middleY) > vertical) continue;
    if (StemsOnLine(page, line, s) == read.actual) return true;
  }
  return false;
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
      if (IsNearTupletLine(page, box, s) || IsOverBeamOfItsCount(page, *word, box, s)) ++bracketed;
    }
  }
  if (candidates > 0)
    document->digitsAreFingerings =
        static_cast<float>(bracketed) / static_cast<float>(candidates) < gExpertParameters[RatioTupletDoigte];
}
