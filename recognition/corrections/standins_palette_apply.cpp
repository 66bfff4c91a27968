/*
 * Answers each palette call with at most one log line and leaves the target untouched. The
 * routines ignore their arguments and hand NotBuilt an enumerator of their own together with their
 * name. The flag array it indexes is the only state they share, and ResetPaletteNotices clears it
 * so that a later run can log again.
 */
#include "recognition/corrections/standins_palette_apply.h"

#include "toolbox/core/log.h"

namespace {

// kPaletteCount must stay last because it sizes gTold; a distinct enumerator per routine keeps one
// palette's notice from silencing another's.
enum Palette { kNote, kTuplet, kAccidental, kRest, kClef, kOctaveClef, kEffect, kDynamics, kNumerator,
               kDenominator, kKey, kPaletteCount };
bool gTold[kPaletteCount];

void NotBuilt(Palette palette, const char* name) {
  if (gTold[palette]) return;
  gTold[palette] = true;
  LogPrintf(2, "%s: not built yet, stored correction skipped", name);
}

}  // namespace

void ApplyNotePalette(const PaletteTarget&, int16_t, bool, bool) { NotBuilt(kNote, "ApplyNotePalette"); }
void ApplyTupletPalette(const PaletteTarget&, int16_t, bool, bool) { NotBuilt(kTuplet, "ApplyTupletPalette"); }
void ApplyAccidentalPalette(const PaletteTarget&, int16_t, bool, bool) {
  NotBuilt(kAccidental, "ApplyAccidentalPalette");
}
void ApplyRestPalette(const PaletteTarget&, int16_t, bool, bool) { NotBuilt(kRest, "ApplyRestPalette"); }
void ApplyClefPalette(const PaletteTarget&, int16_t, bool, bool) { NotBuilt(kClef, "ApplyClefPalette"); }
void ApplyOctaveClefPalette(const PaletteTarget&, int16_t, bool, bool) {
  NotBuilt(kOctaveClef, "ApplyOctaveClefPalette");
}
void ApplyEffectPalette(const PaletteTarget&, int16_t, bool, bool) { NotBuilt(kEffect, "ApplyEffectPalette"); }
void ApplyDynamicsPalette(const PaletteTarget&, int16_t, bool, bool) {
  NotBuilt(kDynamics, "ApplyDynamicsPalette");
}
void ApplyTimeNumeratorPalette(const PaletteTarget&, int16_t, bool, bool) {
  NotBuilt(kNumerator, "ApplyTimeNumeratorPalette");
}
void ApplyTimeDenominatorPalette(const PaletteTarget&, int16_t, bool, bool) {
  NotBuilt(kDenominator, "ApplyTimeDenominatorPalette");
}
void ApplyKeyPalette(const PaletteTarget&, int16_t, bool, bool) { NotBuilt(kKey, "ApplyKeyPalette"); }

// Has nothing to clear, since the routines here keep no document and record no change.
void ClearPaletteDocument() {}

void ResetPaletteNotices() {
  for (bool& told : gTold) told = false;
}
