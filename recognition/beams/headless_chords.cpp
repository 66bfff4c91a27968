// Chords struck again without heads: a guitar's quick strokes after a
// chord are printed as bare stems on the chord's beam. Each such stem plays
// the chord before it on that beam, so it gets a copy of its heads.
#include <algorithm>
#include <cmath>
#include <vector>

#include "recognition/beams/beams.h"
#include "recognition/records/symbol_lists.h"
#include "recognition/tuning_parameters.h"

namespace {

float Parameter(ExpertParameterIndex index) { return gExpertParameters[index]; }

bool TouchesBeam(const ObliqueLine& beam, float x, float y, float tol) {
  return beam.x1 - tol <= x && x <= beam.x2 + tol && std::fabs(y - LineYAt(beam, x)) <= beam.thickness / 2 + tol;
}

// A free beam-thick line over x that a stem end at y touches.
const ObliqueLine* BeamAtEnd(PDFDocument* document, RecPage* page, float x, float y, float tol) {
  for (long i = 0; i < CountObliqueLines(page->obliqueLines); ++i) {
    const ObliqueLine* line = ObliqueLineAt(page->obliqueLines, i);
    if (line->state != OBLIC_LINE_NOT_PROCESSED) continue;
    if (!(line->thickness >= MinimumBeamThickness(document, page, *line))) continue;
    if (TouchesBeam(*line, x, y, tol)) return line;
  }
  return nullptr;
}

// The chord that the bare stem repeats: of the bar's stemmed chords on the
// same beam end, the nearest on its left.
const RecSymbol* StruckChord(RecBar* bar, const ObliqueLine& beam, bool up, float x, float tol) {
  const RecSymbol* best = nullptr;
  for (long i = 0; i < CountSymbols(bar->symbols); ++i) {
    const RecSymbol* note = SymbolAt(bar->symbols, i);
    if (note->kind != kSymbolNote || !note->note.masterStem || note->note.stemUniqueId == 0 || note->isGrace)
      continue;
    if ((note->note.stemDown == 0) != up || !(note->note.stemX < x)) continue;
    const float end = up ? note->note.stemTop : note->note.stemBottom;
    if (!TouchesBeam(beam, note->note.stemX, end, tol)) continue;
    if (!best || note->note.stemX > best->note.stemX) best = note;
  }
  return best;
}

void CopyChordTo(long staffIndex, RecBar* bar, const RecSymbol& master, LineRecord* stem,
                 std::vector<RecSymbol>* copies) {
  const float x = (stem->left + stem->right) / 2, dx = x - master.note.stemX;
  for (long i = 0; i < CountSymbols(bar->symbols); ++i) {
    const RecSymbol* head = SymbolAt(bar->symbols, i);
    if (head->kind != kSymbolNote || !OnOneStem(*head, master)) continue;
    RecSymbol copy = *head;
    // What hangs on the printed head stays with it.
    ForgetOwnedHandles(&copy);
    copy.xPage += dx;
    copy.XBarInitial += dx;
    copy.boxLeft += dx;
    copy.boxRight += dx;
    copy.accidental = -1;
    copy.note.stemX = x;
    copy.note.stemTop = stem->top;
    copy.note.stemBottom = stem->bottom;
    copy.note.stemUniqueId = stem->pdfIndex;
    const float middle = (copy.boxTop + copy.boxBottom) / 2;
    copy.note.stemLength = std::max(middle - stem->top, stem->bottom - middle);
    copy.StaffLine = static_cast<int16_t>(staffIndex);
    copy.struckAgain = 1;
    copies->push_back(copy);
  }
  stem->usedAsStem = 1;
}

}  // namespace

void AddHeadlessChords(PDFDocument* document, RecPage* page) {
  if (!page->obliqueLines || !page->verticalLines) return;
  for (long st = 0; st < CountStaves(page->staves); ++st) {
    RecStaff* staff = StaffAt(page->staves, st);
    if (staff->isTablature) continue;
    const float s = staff->interline;
    const float tol = 0.25f * s;
    std::vector<RecSymbol> copies;
    for (long b = 0; b < CountBarRecords(staff->bars); ++b) {
      RecBar* bar = BarAt(staff->bars, b);
      for (long i = 0; i < CountLineRecords(page->verticalLines); ++i) {
        LineRecord* line = LineAt(page->verticalLines, i);
        const float x = (line->left + line->right) / 2, length = line->bottom - line->top;
        if (!line->active || line->usedAsStem || !(line->right - line->left < s * Parameter(EpaisseurMaxTige)))
          continue;
        if (!(length > s * Parameter(HauteurMinTige) && length < s * Parameter(HauteurMaxTige))) continue;
        if (!(bar->xLeft < x && x < bar->xRight) || !(line->bottom > staff->top && line->top < staff->bottom))
          continue;
        const ObliqueLine* up = BeamAtEnd(document, page, x, line->top, tol);
        const ObliqueLine* down = up ? nullptr : BeamAtEnd(document, page, x, line->bottom, tol);
        if (!up && !down) continue;
        const RecSymbol* chord = StruckChord(bar, up ? *up : *down, up != nullptr, x, tol);
        if (chord) CopyChordTo(st, bar, *chord, line, &copies);
      }
    }
    for (const RecSymbol& copy : copies) InsertSymbolInBar(page, st, copy);
  }
}
