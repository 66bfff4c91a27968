// The correction palettes' apply routines, as the stored corrections call
// them. Until the palettes are built each changes nothing and says so once
// per recognition run at log level 2.
#pragma once

#include <cstdint>

#include "pdfcapture/capture.h"

struct RecSymbol;
struct RecBar;
struct EffectRecord;

// The item a palette code is applied to.
struct PaletteTarget {
  PDFDocument* document;
  RecSymbol* symbol;     // a note, rest, clef, direction or time signature
  EffectRecord* effect;  // the effect palette's attached item
  RecBar* bar;           // the key palette's bar
};

using PaletteApplyRoutine = void (*)(const PaletteTarget& target, int16_t code, bool thisTargetOnly,
                                     bool withUndo);

void ApplyNotePalette(const PaletteTarget& target, int16_t code, bool thisTargetOnly, bool withUndo);
void ApplyTupletPalette(const PaletteTarget& target, int16_t code, bool thisTargetOnly, bool withUndo);
void ApplyAccidentalPalette(const PaletteTarget& target, int16_t code, bool thisTargetOnly, bool withUndo);
void ApplyRestPalette(const PaletteTarget& target, int16_t code, bool thisTargetOnly, bool withUndo);
void ApplyClefPalette(const PaletteTarget& target, int16_t code, bool thisTargetOnly, bool withUndo);
void ApplyOctaveClefPalette(const PaletteTarget& target, int16_t code, bool thisTargetOnly, bool withUndo);
void ApplyEffectPalette(const PaletteTarget& target, int16_t code, bool thisTargetOnly, bool withUndo);
void ApplyDynamicsPalette(const PaletteTarget& target, int16_t code, bool thisTargetOnly, bool withUndo);
void ApplyTimeNumeratorPalette(const PaletteTarget& target, int16_t code, bool thisTargetOnly, bool withUndo);
void ApplyTimeDenominatorPalette(const PaletteTarget& target, int16_t code, bool thisTargetOnly, bool withUndo);
void ApplyKeyPalette(const PaletteTarget& target, int16_t code, bool thisTargetOnly, bool withUndo);

// The palettes' document: cleared while stored corrections are applied, so
// that the routines record nothing.
void ClearPaletteDocument();
// A new recognition run: each stand-in may say once more that it is not
// built.
void ResetPaletteNotices();
