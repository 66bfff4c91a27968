// Hairpins: two thin oblique lines of equal length that meet at one end.
// Opening rightwards they make a crescendo, closing a decrescendo; a short
// closing one over a note is a marcato accent on that note.
#include <algorithm>
#include <cmath>

#include "recognition/directions/directions.h"
#include "recognition/records/effect_records.h"
#include "recognition/records/symbol_lists.h"
#include "recognition/staves/page_geometry.h"
#include "recognition/tuning_parameters.h"

namespace {

// Pairs a free oblique line with a second one of matching length and span, then turns the pair
// into two direction symbols, one at each end, or into an accent on a note. The caller hands over
// one line at a time, and the line's state field is the shared memory: a paired line leaves state
// 0 and is not matched again. Distances are scaled by the page's mean interline.
constexpr int32_t kHairpinAccentGlyph = 62;  // SUPERIEUR

float Parameter(ExpertParameterIndex index) { return gExpertParameters[index]; }

float Length(const ObliqueLine& line) { return std::hypot(line.x2 - line.x1, line.y2 - line.y1); }

// Applies to the starting line only; a partner may be level, since its slope is not tested.
bool IsFreeSloped(const ObliqueLine& line) {
  return line.state == 0 && std::fabs(line.slope) > 0.0001f;
}

// The other line of the hairpin; *opensRight when the lines meet at their
// left ends.
ObliqueLine* FindHairpinPartner(PDFDocument* document, RecPage* page, const ObliqueLine& line, float interline,
                                bool* opensRight) {
  // Returns the first line in list order that passes, not the closest match.
  const float length = Length(line);
  if (!(length > 3 * interline)) return nullptr;
  const float tolerance = Parameter(ImprecisionHorizontaleLignesCrescendo) * interline;
  const float maxThickness = Parameter(EpaisseurMinimaleAccroche) * page->meanInterline;
  for (long i = 0; i < CountObliqueLines(page->obliqueLines); ++i) {
    ObliqueLine* other = ObliqueLineAt(page->obliqueLines, i);
    if (other == &line || other->state != 0) continue;
    if (!document->options.thinBeams && !(other->thickness < maxThickness)) continue;
    if (!(std::fabs(Length(*other) - length) < Parameter(ImprecisionTailleLignesCrescendo) * length)) continue;
    // Compares left with left and right with right, so both lines must be stored in the same
    // direction.
    if (!(std::fabs(other->x1 - line.x1) < tolerance && std::fabs(other->x2 - line.x2) < tolerance)) continue;
    const float starts = std::hypot(other->x1 - line.x1, other->y1 - line.y1);
    const float ends = std::hypot(other->x2 - line.x2, other->y2 - line.y2);
    if (!(starts < tolerance || ends < tolerance)) continue;
    // Rejects near-parallel strokes, which have no clear open end. With an interline of 10, gaps
    // of 3 and 3 fail, while 1 and 9 differ by 8, pass the minimum of 2 and open rightwards.
    if (!(std::fabs(starts - ends) >= 0.2f * interline)) continue;
    *opensRight = starts < ends;
    return other;
  }
  return nullptr;
}

}  // namespace

bool DetectHairpin(PDFDocument* document, RecPage* page, ObliqueLine* line) {
  if (!IsFreeSloped(*line)) return false;
  const float a = page->meanInterline;
  if (!(a > 0)) return false;
  bool opensRight = false;
  ObliqueLine* partner = FindHairpinPartner(document, page, *line, a, &opensRight);
  if (!partner) return false;
  // Claimed before a staff is sought, so the pair stays consumed even when no symbol results.
  line->state = partner->state = OBLIC_LINE_PROCESSED_AS_CRESCENDO;
  // Two strokes per pair keep sum / count a mean: thicknesses 1.0 and 1.2 add 2 and 2.2.
  document->wedgeLineWidthSum.count += 2;
  document->wedgeLineWidthSum.sum += line->thickness + partner->thickness;

  const ObliqueLine l = *line, p = *partner;
  const FloatRect box = {std::min(l.x1, p.x1), std::min({l.y1, l.y2, p.y1, p.y2}), std::max(l.x2, p.x2),
                         std::max({l.y1, l.y2, p.y1, p.y2})};
  const float meanY = (l.y1 + l.y2 + p.y1 + p.y2) / 4;
  RecStaff* staff = FindGapMarkStaff(page, box);
  if (!staff) staff = FindStaffAtY(page, meanY);
  // True means the lines were used up, not that a symbol was made.
  if (!staff || (l.y1 >= staff->top && l.y1 <= staff->bottom)) return true;

  // Openings are in interlines: a gap of 12 with an interline of 8 gives 1.5.
  const float leftOpening = std::hypot(l.x1 - p.x1, l.y1 - p.y1) / a;
  const float rightOpening = std::hypot(l.x2 - p.x2, l.y2 - p.y2) / a;
  if (opensRight) {
    AddDirectionSymbol(document, page, staff, false, box.left, meanY, box, 1, l.pdfIndex, nullptr, 0, nullptr,
                       false);
    AddDirectionSymbol(document, page, staff, false, box.right, meanY, box, 2, l.pdfIndex, nullptr, rightOpening,
                       nullptr, false);
    return true;
  }
  // Reached only by closing pairs, so a short opening one still becomes a crescendo. If no note
  // lies near the box's centre, nothing is added.
  if (box.right - box.left < Parameter(TailleMinDecrescendo) * a) {
    const float x = (box.left + box.right) / 2, y = (box.top + box.bottom) / 2;
    if (RecSymbol* note = FindSymbolOnPage(page, false, x, y, Parameter(DistanceMaxHorizOrnement),
                                           Parameter(DistanceMaxVertOrnement), SymbolHitRule::kNoteBox, nullptr,
                                           nullptr))
      AddEffect(note, ARTICULATION_MARCATO, kHairpinAccentGlyph, box, 0, l.pdfIndex);
    return true;
  }
  // The start carries the opening and the end 0, the reverse of the crescendo above.
  AddDirectionSymbol(document, page, staff, false, box.left, meanY, box, 3, l.pdfIndex, nullptr, leftOpening, nullptr,
                     false);
  AddDirectionSymbol(document, page, staff, false, box.right, meanY, box, 4, l.pdfIndex, nullptr, 0, nullptr, false);
  return true;
}
