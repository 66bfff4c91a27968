// Clef arithmetic shared by the passes that turn staff positions into
// pitches.
#include "recognition/records/clef_pitch.h"

namespace {

constexpr int32_t kSemitoneOfStep[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int32_t kStepOfSemitone[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};

int32_t FloorDivide(int32_t a, int32_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

void GetClefBottomLine(const ClefRecord* clef, int32_t* octave, int32_t* step) {
  const int32_t kind = clef ? clef->clefKind : kClefG;
  if (kind == kClefF) {
    *octave = 3;
    *step = 4;
  } else if (kind == kClefC) {
    *octave = 4;
    *step = 3;
  } else {
    *octave = 5;
    *step = 2;
  }
  if (!clef) return;
  *octave += clef->offsetOctave;
  *step -= 2 * clef->offsetLigne;
}

int32_t GetClefBottomLinePitch(const ClefRecord* clef) {
  int32_t octave = 0, step = 0;
  GetClefBottomLine(clef, &octave, &step);
  const int32_t carry = FloorDivide(step, 7);
  return kSemitoneOfStep[step - 7 * carry] + 12 * (octave + carry);
}

int32_t StepOfSemitone(int32_t semitone) { return kStepOfSemitone[((semitone % 12) + 12) % 12]; }

RecSymbol* FindLeadingClef(Handle symbols) {
  const long count = CountSymbols(symbols);
  for (long i = 0; i < count; ++i) {
    RecSymbol* symbol = SymbolAt(symbols, i);
    if (symbol->kind == kSymbolNote || symbol->kind == kSymbolRest) return nullptr;
    if (symbol->kind == kSymbolClef) return symbol;
  }
  return nullptr;
}
