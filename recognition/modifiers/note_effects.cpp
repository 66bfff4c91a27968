// An articulation, ornament, fermata or other mark given to the note or
// rest it stands by, and the arpeggio line that marks a chord.
#include <cmath>

#include "pdfcapture/identification/symbol_codes.h"
#include "recognition/modifiers/modifiers.h"
#include "recognition/records/effect_records.h"
#include "recognition/records/symbol_lists.h"
#include "recognition/tuning_parameters.h"

namespace {

float Parameter(ExpertParameterIndex index) { return gExpertParameters[index]; }

// Chord notes whose heads start this close to the first one's are arpeggiated
// with it.
constexpr float kArpeggioChordReach = 4;
// The page search reaches this many interlines above or below the mark.
constexpr float kSearchHeightFactor = 8;
// A mark this far inside a symbol's height lies on it, not above or below.
constexpr float kInsideMargin = 0.1f;

bool IsFermataKind(int32_t kind) { return kind == FERMATA_UP || kind == FERMATA_DOWN; }

bool TakesEffects(const RecSymbol& s) { return (s.kind == kSymbolNote && !s.isGrace) || s.kind == kSymbolRest; }

// An arpeggio line marks every note right of it that it spans vertically,
// as long as its head starts with the chord's first one.
bool MarkArpeggiatedNotes(RecBar* bar, const FloatRect& line) {
  bool marked = false;
  float firstLeft = 0;
  for (long i = 0; i < CountSymbols(bar->symbols); ++i) {
    RecSymbol* note = SymbolAt(bar->symbols, i);
    if (note->kind != kSymbolNote || note->isGrace) continue;
    if (!(note->boxLeft > line.left)) continue;
    if (!(note->boxTop < line.bottom && line.top < note->boxBottom)) continue;
    if (!marked) firstLeft = note->boxLeft;
    if (std::fabs(note->boxLeft - firstLeft) < kArpeggioChordReach) {
      note->arpeggiate = 1;
      marked = true;
    }
  }
  return marked;
}

// The end of the stem away from the head.
float StemEnd(const RecSymbol& note) {
  const float centre = (note.boxTop + note.boxBottom) / 2;
  return note.note.stemDown ? centre + note.note.stemLength : centre - note.note.stemLength;
}

}  // namespace

bool AttachEffectToNote(RecPage* page, RecStaff* staff, RecBar* bar, const RecGlyph& modifier) {
  const int32_t kind = CvtGlyphCodeToEffectKind(modifier.glyphCode);
  if (kind == 0) return false;
  const FloatRect& box = modifier.box;
  const float interline = staff->interline;
  const float smallest = Parameter(TailleHorizontaleMinimaleOrnement) * interline;
  if (!(box.right - box.left >= smallest)) return false;
  if (kind != ARTICULATION_TENUTO && kind != ARTICULATION_STACCATO && !(box.bottom - box.top >= smallest)) return false;
  if (kind == ARPEGGIO) return MarkArpeggiatedNotes(bar, box);

  const float reach = kind == ARTICULATION_PAUSE      ? 100.0f
                      : kind == ARTICULATION_STACCATO ? 1.0f
                                                      : Parameter(DistanceMaxHorizOrnement);
  const float margin = kInsideMargin * bar->interline;
  const float vertical = Parameter(DistanceMaxVertOrnement) * interline;
  const long count = CountSymbols(bar->symbols);
  RecSymbol* target = nullptr;
  for (long i = 0; i < count && !target; ++i) {
    RecSymbol* symbol = SymbolAt(bar->symbols, i);
    if (!TakesEffects(*symbol)) continue;
    if (symbol->boxRight < box.left && i != count - 1 && kind != ARTICULATION_PAUSE) continue;
    if (!(box.top < symbol->boxTop + margin || box.bottom > symbol->boxBottom - margin)) continue;
    const bool fermata = IsFermataKind(kind);
    RecSymbol* found = FindSymbolOnPage(page, fermata, modifier.xPage, modifier.yPage, reach, kSearchHeightFactor,
                                        fermata ? SymbolHitRule::kNoteBox : SymbolHitRule::kNoteDistance, nullptr,
                                        nullptr);
    if (found && TakesEffects(*found)) {
      target = found;
    } else if (std::fabs(box.left - symbol->boxLeft) <= reach * interline &&
               (std::fabs(box.top - symbol->boxTop) <= vertical ||
                (symbol->kind == kSymbolNote && symbol->note.hasStem &&
                 std::fabs(box.top - StemEnd(*symbol)) <= vertical))) {
      target = symbol;
    }
  }
  if (!target) return false;
  AddEffect(target, kind, modifier.glyphCode, box, 0, modifier.pdfIndex);
  return true;
}
