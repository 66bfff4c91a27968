// A tablature printed without notation may show its rhythm on its own
// numbers: a stem drawn from a column of numbers, beams across the stems'
// far ends, flags and dots as on note heads. The numbers of a column take
// the stem, so the modifier pass hangs flags and dots on them as on heads;
// each beam the stem reaches halves them.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "recognition/records/symbol_lists.h"
#include "recognition/records/word_records.h"
#include "recognition/rhythm/rhythm.h"
#include "recognition/tablature/tablature.h"

namespace {

// How far (in the staff's line spacings) a stem's near end may lie from
// its numbers, and its x beyond their sides.
constexpr float kStemReach = 0.5f;
// A stem is longer than this.
constexpr float kShortestStem = 1.5f;
// The beams of one stem lie within this of its far end, towards the
// numbers (a stack of beams: sixteenths, thirty-seconds).
constexpr float kBeamStack = 2.f;

struct Extent {
  float left, top, right, bottom;
};

Extent ColumnExtent(const std::vector<RecSymbol*>& column) {
  Extent e{column[0]->boxLeft, column[0]->boxTop, column[0]->boxRight, column[0]->boxBottom};
  for (const RecSymbol* note : column) {
    e.left = std::min(e.left, note->boxLeft);
    e.top = std::min(e.top, note->boxTop);
    e.right = std::max(e.right, note->boxRight);
    e.bottom = std::max(e.bottom, note->boxBottom);
  }
  return e;
}

// The vertical line leaving the column's numbers nearest to them: up from
// the top number or down from the bottom one; null when there is none.
const LineRecord* FindColumnStem(RecPage* page, const Extent& column, float interline, bool* down) {
  const LineRecord* best = nullptr;
  float bestGap = 0;
  for (long i = 0; i < CountLineRecords(page->verticalLines); ++i) {
    const LineRecord& line = *LineAt(page->verticalLines, i);
    const float x = (line.left + line.right) / 2;
    if (x < column.left - kStemReach * interline || x > column.right + kStemReach * interline) continue;
    if (!(line.bottom - line.top > kShortestStem * interline)) continue;
    const float upGap = std::fabs(column.top - line.bottom), downGap = std::fabs(line.top - column.bottom);
    const float gap = std::min(upGap, downGap);
    if (gap > kStemReach * interline || (best && gap >= bestGap)) continue;
    best = &line;
    bestGap = gap;
    *down = downGap < upGap;
  }
  return best;
}

// A beam is a line several times as thick as the stems it joins (the
// engraver draws it at the size of notes, whose staff spacing is smaller
// than a tablature's) and less thick than a line spacing.
constexpr float kBeamOverStem = 3.f;

// The beams the stem reaches at its far end.
int CountStemBeams(RecPage* page, const LineRecord& stem, float end, bool down, float interline) {
  const float x = (stem.left + stem.right) / 2;
  const float least = kBeamOverStem * std::max(stem.right - stem.left, 0.1f);
  int beams = 0;
  for (long i = 0; i < CountObliqueLines(page->obliqueLines); ++i) {
    const ObliqueLine& line = *ObliqueLineAt(page->obliqueLines, i);
    if (!(line.thickness > least && line.thickness < interline)) continue;
    if (line.state != OBLIC_LINE_NOT_PROCESSED && line.state != OBLIC_LINE_PROCESSED_AS_BEAM) continue;
    const float reach = line.thickness;
    if (x < line.x1 - reach || x > line.x2 + reach) continue;
    const float y = line.y1 + (x - line.x1) * line.slope;
    // Towards the numbers from the far end.
    const float along = down ? end - y : y - end;
    if (along >= -reach && along <= kBeamStack * interline) ++beams;
  }
  return beams;
}

// The dot printed right of a stemmed column's numbers: a "." word that no
// pass took, beside the column (half a line spacing up in a space when
// the number stands on a line). A "." right after another word on its
// baseline ends that word (an ending's "2.").
bool DottedColumn(RecPage* page, const Extent& column, float interline) {
  for (long w = 0; w < CountWords(page->words); ++w) {
    const RecWord& dot = *WordAt(page->words, w);
    if (dot.category != kWordUntreated || std::strcmp(WordText(dot), ".") != 0) continue;
    if (dot.x < column.right - kStemReach * interline || dot.x > column.right + interline) continue;
    if (dot.y < column.top - kStemReach * interline || dot.y > column.bottom + kStemReach * interline) continue;
    bool ends = false;
    for (long o = 0; o < CountWords(page->words) && !ends; ++o) {
      const RecWord& word = *WordAt(page->words, o);
      ends = o != w && word.category != kWordTablatureNumber && std::fabs(word.y - dot.y) < 1 &&
             word.right <= dot.x + 1 && word.right >= dot.x - kStemReach * interline;
    }
    if (!ends) return true;
  }
  return false;
}

}  // namespace

void ReadTablatureStems(RecPage* page, long staffIndex) {
  RecStaff* staff = StaffAt(page->staves, staffIndex);
  const float interline = staff->interline;
  if (!(interline > 0)) return;
  for (long b = 0; b < CountBarRecords(staff->bars); ++b) {
    RecBar* bar = BarAt(staff->bars, b);
    for (const std::vector<RecSymbol*>& column : FretColumns(bar)) {
      const Extent extent = ColumnExtent(column);
      bool down = false;
      const LineRecord* stem = FindColumnStem(page, extent, interline, &down);
      if (!stem) continue;
      const float x = (stem->left + stem->right) / 2;
      const int beams = CountStemBeams(page, *stem, down ? stem->bottom : stem->top, down, interline);
      const bool dotted = DottedColumn(page, extent, interline);
      for (size_t k = 0; k < column.size(); ++k) {
        RecSymbol* note = column[k];
        NoteArea& area = note->note;
        area.hasStem = 1;
        area.stemNotFound = 0;
        area.stemDown = down ? 1 : 0;
        area.stemX = x;
        area.stemTop = std::min(stem->top, extent.top);
        area.stemBottom = std::max(stem->bottom, extent.bottom);
        area.stemLength = area.stemBottom - area.stemTop;
        area.stemUniqueId = stem->lineId;
        area.masterStem = k == 0 ? 1 : 0;
        for (int beam = 0; beam < beams && note->displayedDuration > kQuarterTicks / 16; ++beam) {
          note->displayedDuration /= 2;
          note->realDuration /= 2;
          note->compatibleDuration /= 2;
        }
        if (dotted) {
          note->dots = 1;
          note->realDuration += note->realDuration / 2;
          note->compatibleDuration += note->compatibleDuration / 2;
        }
      }
    }
  }
}

