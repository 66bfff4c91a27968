// The palettes of clefs, octave marks on clefs, effects attached to notes
// and rests, dynamics, and of the objects that can only be switched off or
// freed of their corrections.
#include <cstring>

#include "pdfcapture/identification/symbol_codes.h"
#include "recognition/corrections/corrections.h"
#include "recognition/directions/directions.h"
#include "recognition/palettes/palette_routines.h"
#include "recognition/records/effect_records.h"
#include "recognition/records/symbol_records.h"
#include "recognition/symbols/symbols.h"
#include "toolbox/core/memory.h"
#include "toolbox/graphics/quickdraw.h"

namespace {

// Maps palette codes to the fields of clefs, effects and directions, and records each choice as a
// correction tied to the object's index. For clefs, effects and dynamics, a target that is part of
// the selection is passed to ApplyToSelection together with the Apply routine itself, and
// thisTargetOnly makes that routine handle a single target. Removing a correction and choosing
// "none" are separate operations: the first drops recorded entries, the second is itself recorded.
// Two simpler routines at the end serve objects that have no value to choose.
struct CodeValue {
  int16_t code;
  int32_t value;
};

// Read both ways: GetClefCode looks up the code of a kind, ApplyClefCode the kind of a code. Each
// kind must stay unique, since CodeOf returns the first match.
constexpr CodeValue kClefKinds[] = {{38, 1}, {63, 2}, {66, 3}, {kPalettePercussionClef, 4}};
constexpr CodeValue kClefOctaves[] = {{kPaletteNone, 0},        {kPaletteOctaveUp, 1},       {kPaletteOctaveDown, -1},
                                      {kPaletteTwoOctavesUp, 2}, {kPaletteTwoOctavesDown, -2}};

constexpr int16_t kAccentAndStaccato = 286;
constexpr int16_t kAccent = 62;
constexpr int16_t kStaccato = 46;

// Returns 0 for a value without a row, which callers pass on as the current code.
template <size_t N>
int16_t CodeOf(const CodeValue (&table)[N], int32_t value) {
  for (const CodeValue& row : table)
    if (row.value == value) return row.code;
  return 0;
}

template <size_t N>
const CodeValue* RowOf(const CodeValue (&table)[N], int16_t code) {
  for (const CodeValue& row : table)
    if (row.code == code) return &row;
  return nullptr;
}

void ChangeEffect(EffectRecord* effect, int16_t code, bool withUndo) {
  if (code == kPaletteRemove) {
    // The effect's own fields stay as they are; only its recorded entries go.
    RemoveCorrections(effect->objectIndex);
    return;
  }
  RecordCorrection(effect->objectIndex, kCorrectionEffect, code, 0, withUndo);
  effect->glyphCode = code;
  // Choosing none keeps the effect in its list with kind 0, so its index stays valid and another
  // code can still be given to it later. For other codes the kind is derived from the glyph, which
  // keeps the two fields in step.
  effect->kind = code == kPaletteNone ? 0 : CvtGlyphCodeToEffectKind(code);
}

// Every effect of the symbol (a selection), or the target's one.
bool ApplyToEffects(const PaletteTarget& target, int16_t code, bool withUndo) {
  if (target.effect) {
    ChangeEffect(target.effect, code, withUndo);
    return true;
  }
  Handle* effects = EffectListOf(target.symbol);
  // Two cases end here: a symbol that offers no effect list, and one whose list was never made.
  if (!effects || !*effects) return false;
  const long count = CountEffects(*effects);
  for (long i = 0; i < count; ++i) {
    ChangeEffect(EffectAt(*effects, i), code, withUndo);
    // Only the first change may ask for undo. With three effects, the first call passes the
    // caller's flag and the other two pass false, so the user's single choice is not split into
    // three steps.
    withUndo = false;
  }
  // An empty list counts as nothing applied.
  return count > 0;
}

void DrawGlyphCentred(int16_t glyph, const Rect& cellRect, int16_t textSize) {
  int16_t box[4];  // top, left, bottom, right
  // Starting position for a glyph without a reference box: the bottom left corner of the cell.
  int16_t h = cellRect.left, v = cellRect.bottom;
  if (GetReferenceGlyphBox(glyph, box, textSize)) {
    // The pen is moved back by the centre of the glyph's box so that the two centres meet. In a
    // cell from 0 to 20, a box from 2 to 10 has its centre at 6, so h is 10 - 6 = 4 and the glyph
    // covers 6 to 14.
    h = static_cast<int16_t>((cellRect.left + cellRect.right) / 2 - (box[1] + box[3]) / 2);
    v = static_cast<int16_t>((cellRect.top + cellRect.bottom) / 2 - (box[0] + box[2]) / 2);
  }
  MoveTo(h, v);
  DrawChar(glyph);
}

}  // namespace

// ---- Clefs ----

int16_t GetClefCode(CorrectionPalette*, const PaletteTarget& target) {
  return CodeOf(kClefKinds, target.symbol->clef.clefKind);
}

bool ApplyClefCode(CorrectionPalette* palette, const PaletteTarget& target, int16_t code, bool thisTargetOnly,
                   bool withUndo) {
  RecSymbol* clef = target.symbol;
  if (!clef) return false;
  if (!thisTargetOnly && IsSelected(target))
    return ApplyToSelection(kSymbolClef, palette, target, code, true, ApplyClefCode, withUndo);
  if (code == kPaletteNone) {
    // Switching a clef off only records the fact, with the clef's index as the value too; its
    // glyph and kind are left alone here.
    RecordCorrection(clef->pdfIndex, kCorrectionDisableObject, clef->pdfIndex, 0, withUndo);
  } else if (code == kPaletteRemove) {
    RemoveCorrections(clef->pdfIndex);
  } else {
    RecordCorrection(clef->pdfIndex, kCorrectionClef, code, 0, withUndo);
    clef->glyphCode = code;
    const CodeValue* row = RowOf(kClefKinds, code);
    // A code without a row falls into kind 4, the one the percussion clef uses.
    clef->clef.clefKind = row ? row->value : 4;
  }
  return true;
}

int16_t GetOctaveClefCode(CorrectionPalette*, const PaletteTarget& target) {
  return CodeOf(kClefOctaves, target.symbol->clef.offsetOctave);
}

bool ApplyOctaveClefCode(CorrectionPalette* palette, const PaletteTarget& target, int16_t code, bool thisTargetOnly,
                         bool withUndo) {
  RecSymbol* clef = target.symbol;
  if (!clef) return false;
  if (!thisTargetOnly && IsSelected(target))
    return ApplyToSelection(kSymbolClef, palette, target, code, true, ApplyOctaveClefCode, withUndo);
  if (code == kPaletteRemove) {
    RemoveCorrections(clef->pdfIndex);
    return true;
  }
  RecordCorrection(clef->pdfIndex, kCorrectionOctaveClef, code, 0, withUndo);
  // Here kPaletteNone is an ordinary row meaning offset 0, so it removes the octave mark and not
  // the clef, unlike in ApplyClefCode. The offsets run from -2 to 2 and fit the int8_t field.
  if (const CodeValue* row = RowOf(kClefOctaves, code)) clef->clef.offsetOctave = static_cast<int8_t>(row->value);
  return true;
}

// ---- Effects ----

int16_t GetEffectCode(CorrectionPalette*, const PaletteTarget& target) {
  // Kind 0 is what ChangeEffect leaves after "none", so a switched-off effect reads the same as no
  // effect.
  if (!target.effect || target.effect->kind == 0) return kPaletteNone;
  return target.effect->glyphCode;
}

bool ApplyEffectCode(CorrectionPalette* palette, const PaletteTarget& target, int16_t code, bool thisTargetOnly,
                     bool withUndo) {
  if (!target.symbol) return false;
  if (!thisTargetOnly && IsSelected(target)) {
    // A selection may mix notes and rests, and ApplyToSelection takes one symbol kind at a time.
    // Both results are stored before they are combined, because writing the calls directly around
    // || would skip the rests whenever a note was changed. The rests pass on withUndo only if no
    // note did, which leaves one undo request for the whole selection.
    const bool notes = ApplyToSelection(kSymbolNote, palette, target, code, true, ApplyEffectCode, withUndo);
    const bool rests =
        ApplyToSelection(kSymbolRest, palette, target, code, true, ApplyEffectCode, withUndo && !notes);
    return notes || rests;
  }
  return ApplyToEffects(target, code, withUndo);
}

void DrawEffectCell(const CorrectionPalette* palette, int16_t cell, const Rect& cellRect) {
  if (palette->codes[cell] != kAccentAndStaccato) {
    DrawPaletteIcon(palette, cell, cellRect);
    return;
  }
  Rect upper = cellRect, lower = cellRect;
  // The halves share the middle line: a cell from 0 to 30 puts the accent in 0 to 15 and the
  // staccato dot in 15 to 30.
  upper.bottom = lower.top = static_cast<int16_t>((cellRect.top + cellRect.bottom) / 2);
  DrawGlyphCentred(kAccent, upper, palette->textSize);
  DrawGlyphCentred(kStaccato, lower, palette->textSize);
}

// ---- Dynamics ----

int16_t GetDynamicsCode(CorrectionPalette*, const PaletteTarget& target) {
  char text[64];
  GetDirectionText(*target.symbol, text, sizeof text);
  // A direction without text has no dynamic to look up, which is also the state ApplyDynamicsCode
  // leaves after "none".
  if (!text[0]) return kPaletteNone;
  return static_cast<int16_t>(CvtDynamicTextToCode(text));
}

bool ApplyDynamicsCode(CorrectionPalette* palette, const PaletteTarget& target, int16_t code, bool thisTargetOnly,
                       bool withUndo) {
  RecSymbol* direction = target.symbol;
  if (!direction || direction->kind != kSymbolDirection) return false;
  if (!thisTargetOnly && IsSelected(target))
    return ApplyToSelection(kSymbolDirection, palette, target, code, true, ApplyDynamicsCode, withUndo);
  RecordCorrection(direction->pdfIndex, kCorrectionDynamic, code, 0, withUndo);
  if (code == kPaletteRemove) {
    RemoveCorrections(direction->pdfIndex);
    return true;
  }
  // The old text must go before the new name is appended, or a change from "p" to "f" would read
  // "pf". The handle is cleared as well, so the "none" case below leaves no stale pointer.
  DisposeHandleAndClear(&direction->direction.directionText);
  if (code == kPaletteNone) {
    direction->direction.directionKind = 0;
    return true;
  }
  direction->direction.directionKind = code;
  const char* name = GetDynamicName(code);
  // A code whose name is empty still sets directionKind but leaves the direction without text.
  if (name[0]) AppendDirectionText(direction, name);
  return true;
}

void DrawDynamicsCell(const CorrectionPalette* palette, int16_t cell, const Rect& cellRect) {
  const int16_t code = palette->codes[cell];
  if (code == kPaletteNone || code == kPaletteAskValue) {
    DrawPaletteIcon(palette, cell, cellRect);
    return;
  }
  const char* name = GetDynamicName(code);
  const float centre = (cellRect.left + cellRect.right) / 2.0f;
  // Centres the name by estimate, at 9 units a character: "mf" starts 9 units left of the middle.
  MoveTo(static_cast<int16_t>(centre - 4.5f * float(std::strlen(name))), cellRect.bottom - 8);
  DrawDynamicText(name);
}

// ---- Objects that can only be switched off ----

int16_t GetAlwaysNone(CorrectionPalette*, const PaletteTarget&) { return kPaletteNone; }

bool ApplyObjectCode(CorrectionPalette*, const PaletteTarget& target, int16_t code, bool, bool withUndo) {
  RecSymbol* object = target.symbol;
  if (!object) return false;
  if (code == kPaletteNone) {
    RecordCorrection(object->pdfIndex, kCorrectionDisableObject, object->pdfIndex, 0, withUndo);
    return true;
  }
  // Such an object has no value to choose, so any code but "none" and removal is refused.
  if (code != kPaletteRemove) return false;
  PDFDocument* document = PaletteDocument();
  // Looks up one entry and removes just that one. A negative index means the object has no
  // correction, and the caller is told that nothing changed.
  const int16_t index = FindObjectCorrection(document, object->pdfIndex);
  if (index < 0) return false;
  RemoveCorrectionAt(document, PalettePage(), index);
  return true;
}

bool ApplyRemovalCode(CorrectionPalette*, const PaletteTarget& target, int16_t code, bool, bool) {
  if (code != kPaletteRemove) return false;
  // Uses the target's index and not its symbol, so it also works for a target that has no symbol.
  RemoveCorrections(target.indexInPdf);
  return true;
}
