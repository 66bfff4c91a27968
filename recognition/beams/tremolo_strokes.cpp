// Tremolo strokes: short strokes rising to the right across a note's stem,
// or above a note without one. On a grace note the stroke is its slash.
#include <algorithm>
#include <cmath>

#include "recognition/beams/beams.h"
#include "recognition/records/effect_records.h"
#include "recognition/records/symbol_lists.h"

namespace {


bool StrokeCrossesNote(const RecSymbol& note, const ObliqueLine& line, float s) {
  const float x = (line.x1 + line.x2) / 2, y = (line.y1 + line.y2) / 2;
  const NoteArea& n = note.note;
  if (n.hasStem)
    return n.stemTop <= y && y <= n.stemBottom && std::fabs(n.stemX - x) <= 2 * s && line.x1 < n.stemX - s / 2 &&
           line.x2 > n.stemX + s / 2;
  const float below = note.yPage - y;
  return below >= 0 && below <= 6 * s && std::fabs(note.xPage - x) <= 2 * s;
}

// A stroke as thick as a beam (a ledger line across a stem is thin), clear
// of the stem's end, where its beams are, and no other stem of the bar
// stands within its extent: a line through one stem alone, past it on both
// sides, joins no stems as a beam does, and a hook starts at its stem.
bool CrossesOneStemOnly(const RecBar& bar, const RecSymbol& note, const ObliqueLine& line, float s) {
  if (!note.note.hasStem || !(line.thickness >= 0.3f * s)) return false;
  const float y = line.y1 + (note.note.stemX - line.x1) * line.slope;
  if (!(std::fabs(y - FarEnd(note.note)) >= s)) return false;
  for (long i = 0; i < CountSymbols(bar.symbols); ++i) {
    const RecSymbol& other = *SymbolAt(bar.symbols, i);
    if (other.kind != kSymbolNote || !other.note.hasStem || std::fabs(other.note.stemX - note.note.stemX) < s / 4)
      continue;
    if (line.x1 - s / 4 <= other.note.stemX && other.note.stemX <= line.x2 + s / 4) return false;
  }
  return true;
}

}  // namespace

bool DetectTremoloStroke(RecPage* page, ObliqueLine* line, float spacing) {
  const float s = spacing;
  if (!(line->x2 - line->x1 >= s)) return false;
  // Strokes rise to the right, except on a beamed stem, where some
  // engravers draw them parallel to the beam.
  const bool rising = line->slope < -0.3f;
  const float middle = (line->x1 + line->x2) / 2;
  for (long st = 0; st < CountStaves(page->staves); ++st) {
    RecStaff* staff = StaffAt(page->staves, st);
    if (staff->isTablature) continue;
    for (long b = 0; b < CountBarRecords(staff->bars); ++b) {
      RecBar* bar = BarAt(staff->bars, b);
      if (!(bar->xLeft <= middle && middle <= bar->xRight)) continue;
      for (long i = 0; i < CountSymbols(bar->symbols); ++i) {
        RecSymbol* note = SymbolAt(bar->symbols, i);
        if (note->kind != kSymbolNote || !StrokeCrossesNote(*note, *line, s)) continue;
        if (!rising && !CrossesOneStemOnly(*bar, *note, *line, s)) continue;
        // A slash head crossed by a stroke is a repeat sign, not a note.
        if (note->glyphCode == CORPS_FRITE_NOIRE) {
          UnclassifySymbol(note);
          continue;
        }
        if (note->isGrace)
          note->graceSlash = 1;
        else
          AddTremoloStroke(note, FloatRect{line->x1, std::min(line->y1, line->y2), line->x2,
                                           std::max(line->y1, line->y2)});
        line->state = OBLIC_LINE_PROCESSED_AS_TREMOLO;
        return true;
      }
    }
  }
  return false;
}
