// The second-loop page pass over the free oblique lines: hairpins, tuplet
// numbers at stems, tremolo strokes, beams, tuplet brackets, then the
// polylines of slurs, in that order, each taking what it recognises.
#include <cmath>

#include "recognition/beams/beams.h"
#include "recognition/directions/directions.h"
#include "recognition/lines/oblique_lines.h"
#include "recognition/records/document_messages.h"
#include "recognition/tuning_parameters.h"

namespace {

float Parameter(ExpertParameterIndex index) { return gExpertParameters[index]; }

bool IsFree(const ObliqueLine& line) { return line.state == OBLIC_LINE_NOT_PROCESSED; }

// A number whose line starts at the end of a stem is marked: it belongs to
// the notes of that stem.
void MarkNumberAtStem(RecPage* page, const ObliqueLine& line, RecWord* word, float s) {
  const float tolerance = 0.2f * s;
  for (long i = 0; i < CountLineRecords(page->verticalLines); ++i) {
    const LineRecord& v = *LineAt(page->verticalLines, i);
    if (!v.active || v.usedByStaff || !(std::fabs(v.left - line.x1) <= tolerance)) continue;
    // The end edge of the line's own stroke, kept as a short vertical line
    // when the stroke is drawn as a filled shape, reaches nothing.
    const float band = line.thickness / 2 + tolerance;
    if (v.top >= line.y1 - band && v.bottom <= line.y1 + band) continue;
    if (std::fabs(v.top - line.y1) <= tolerance || std::fabs(v.bottom - line.y1) <= tolerance) {
      word->bracketHooked = 1;
      return;
    }
  }
}

template <typename Step>
void ForEachFreeLine(RecPage* page, Step step) {
  for (long i = 0; i < CountObliqueLines(page->obliqueLines); ++i) {
    ObliqueLine* line = ObliqueLineAt(page->obliqueLines, i);
    if (IsFree(*line)) step(line);
  }
}

}  // namespace

bool ReachesHairpinStep(const PDFDocument* document, RecPage* page, const ObliqueLine& line) {
  if (!IsFree(line)) return false;
  if (document->options.thinBeams) return true;
  return line.thickness < MinimumBeamThickness(document, page, line);
}

void DetectBeamsAndTuplets(PDFDocument* document, RecPage* page) {
  const float s = page->meanInterline;
  const float vTol = Parameter(DistanceMaxVertLigneTuplet), hTol = Parameter(DistanceMaxHorizLigneTuplet);
  RemoveDocumentMessages(document, page->pageIndex, 0);
  ForEachFreeLine(page, [&](ObliqueLine* line) {
    if (ReachesHairpinStep(document, page, *line)) DetectHairpin(document, page, line);
  });
  ForEachFreeLine(page, [&](ObliqueLine* line) {
    TupletRecord tuplet;
    if (RecWord* word = FindTupletNumberOverBeam(document, page, *line, &tuplet, hTol, vTol))
      MarkNumberAtStem(page, *line, word, s);
  });
  ForEachFreeLine(page, [&](ObliqueLine* line) {
    if (line->x2 - line->x1 <= 4 * s) DetectTremoloStroke(page, line, s);
  });
  ForEachFreeLine(page, [&](ObliqueLine* line) { DetectTwoNoteTremolo(page, line, s); });
  DetectBeams(document, page);
  MarkBeamedOpenHeadTremolos(page);
  SplitOpenHeadsOnBeams(page);
  ForEachFreeLine(page, [&](ObliqueLine* line) {
    ObliqueLine* joined = nullptr;
    RecWord* word = nullptr;
    TupletRecord ratio;
    if (!FindTupletBracketNumber(document, page, line, &joined, &word, &ratio) || !document->options.tuplets) return;
    if (!AttachTupletToNotes(document, page, line, joined, word, &ratio)) return;
    word->category = kWordTupletNumber;
    if (s > 0) word->relativeSize = word->size / s;
  });
  ForEachFreeLine(page, [&](ObliqueLine* line) {
    PDFObject chain;
    if (ChainObliqueLines(page, line, &chain)) AppendRecord(&page->polylines, &chain, sizeof chain);
  });
}
