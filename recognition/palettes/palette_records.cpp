// The 17 palette records as the program starts, the palettes' document and
// page, and the steps every apply routine shares.
#include <array>
#include <cmath>

#include "recognition/corrections/corrections.h"
#include "recognition/palettes/palette_routines.h"
#include "recognition/records/part_records.h"
#include "recognition/records/symbol_records.h"
#include "recognition/rhythm/rhythm.h"
#include "toolbox/core/log.h"

namespace {

// Holds the fixed part of a CorrectionPalette. ResetCorrectionPalettes copies it field by field
// into the live record of the same index, so a field added here must be copied there too. The
// selected flags and the pop-up's counts are left out because they start at zero.
struct PaletteLayout {
  PaletteGetCode getCode;
  PaletteApply apply;
  PaletteDraw draw;
  uint16_t cellWidth, cellHeight, textSize;
  int16_t xOffset, yOffset, rows;
  // The extra element leaves room for the ending 0 behind a full list of 30 codes. The table's
  // shorter lists get theirs because the elements they do not give are zero.
  std::array<int16_t, kPaletteMaxCodes + 1> codes;
};

// In PaletteId order.
const PaletteLayout kPaletteLayouts[kPaletteCount] = {
    {GetNoteCode, ApplyNoteCode, nullptr, 24, 48, 72, 4, 36, 1,
     {4097, 4104, 221, 87, 119, 104, 113, 101, 120, 114, 198, 46, 4096, 59, 8192, 8194}},
    {GetRestCode, ApplyRestCode, nullptr, 24, 48, 72, 4, 28, 1,
     {4097, 4104, 183, 238, 206, 228, 197, 168, 244, 46, 4096, 8194}},
    {GetClefCode, ApplyClefCode, nullptr, 32, 64, 64, 8, 44, 1, {4097, 4104, 38, 63, 66, 32767, 8193}},
    {GetOctaveClefCode, ApplyOctaveClefCode, nullptr, 32, 64, 64, 8, 44, 1,
     {4097, 4104, 4098, 4099, 4100, 4101}},
    {GetTupletCode, ApplyTupletCode, DrawTupletCell, 24, 24, 72, 0, 0, 1,
     {4097, 4104, 302, 203, 502, 702, 503, 703, 4103}},
    {GetAccidentalCode, ApplyAccidentalCode, nullptr, 24, 32, 72, 8, 16, 1, {4097, 4104, 35, 110, 98, 220, 186}},
    {GetEffectCode, ApplyEffectCode, DrawEffectCell, 32, 24, 72, 4, 24, 2,
     {4097, 4104, 46, 45, 62, 286, 96, 249, 84, 109, 77, 181, 160, 85, 117, 44, 179, 178, 103, 126, 94, 118, 172,
      232}},
    {GetBeginBarLineCode, ApplyBeginBarLineCode, nullptr, 24, 72, 72, 4, 48, 1, {4097, 92, 93, 210, 4102, 91, 241}},
    {GetEndBarLineCode, ApplyEndBarLineCode, nullptr, 24, 72, 72, 4, 48, 1, {4097, 92, 4102, 125, 211}},
    {GetTimeSignatureCode, ApplyTimeSignatureCode, DrawTimeSignatureCell, 24, 24, 72, 8, -2, 1,
     {4097, 4104, 99, 67, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 4103}},
    {GetKeyCode, ApplyKeyCode, DrawKeyCell, 44, 32, 72, 8, -2, 1,
     {4104, 99, 1, 2, 3, 4, 5, 6, 7, -1, -2, -3, -4, -5, -6, -7}},
    {GetDynamicsCode, ApplyDynamicsCode, DrawDynamicsCell, 54, 24, 72, 4, 4, 1,
     {4097, 4104, 23, 5, 6, 7, 8, 9, 10, 11, 12, 26, 13, 14, 15, 16, 4103}},
    {GetWordCategoryCode, ApplyWordCategoryCode, DrawWordCategoryCell, 120, 16, 72, 4, 4, 2,
     {4097, 4104, 5, 3, 9, 17, 15, 16, 11, 6, 12, 19, 7}},
    {GetFreeTextCode, ApplyFreeTextCode, DrawFreeTextCell, 120, 16, 72, 4, 4, 2, {4097, 4104, 1, 2, 3}},
    {GetAlwaysNone, ApplyObjectCode, nullptr, 24, 24, 72, 4, 4, 1, {4097, 4104}},
    {GetAlwaysNone, ApplyRemovalCode, nullptr, 24, 24, 72, 4, 4, 1, {4097, 4104}},
    {GetAlwaysNone, ApplyWordRemovalCode, nullptr, 24, 24, 72, 4, 4, 1, {4097, 4104}},
};

// The live records, indexed by PaletteId. GetCorrectionPalette hands out pointers into this array,
// so they stay valid across a reset, which only overwrites what they point to.
CorrectionPalette gPalettes[kPaletteCount];
bool gPalettesReady = false;

// Not owned here. Null is the cleared state, in which nothing is recorded; page 0 cannot show
// that, since it is also a real page index.
PDFDocument* gPaletteDocument = nullptr;
long gPalettePage = 0;

}  // namespace

void ResetCorrectionPalettes() {
  for (int i = 0; i < kPaletteCount; ++i) {
    const PaletteLayout& layout = kPaletteLayouts[i];
    CorrectionPalette& palette = gPalettes[i];
    // Clears the selected flags and the pop-up's counts, which the copying below does not touch;
    // toggles from earlier use would otherwise survive the reset.
    palette = CorrectionPalette{};
    palette.getCode = layout.getCode;
    palette.apply = layout.apply;
    palette.draw = layout.draw;
    palette.cellWidth = layout.cellWidth;
    palette.cellHeight = layout.cellHeight;
    palette.textSize = layout.textSize;
    palette.xOffset = layout.xOffset;
    palette.yOffset = layout.yOffset;
    palette.rows = layout.rows;
    for (int c = 0; c <= kPaletteMaxCodes; ++c) palette.codes[c] = layout.codes[size_t(c)];
  }
  // Keeps GetCorrectionPalette from resetting again, which would wipe the selected flags set
  // since.
  gPalettesReady = true;
}

// Fills the records on first use. The id indexes the array unchecked, so the enum and the layout
// table must keep the same order: kTuplet is 4 and must find the tuplet row at index 4.
CorrectionPalette* GetCorrectionPalette(PaletteId id) {
  if (!gPalettesReady) ResetCorrectionPalettes();
  return &gPalettes[static_cast<int>(id)];
}

void SetPaletteDocument(PDFDocument* document, long pageIndex) {
  gPaletteDocument = document;
  gPalettePage = pageIndex;
}

void ClearPaletteDocument() {
  gPaletteDocument = nullptr;
  gPalettePage = 0;
}

PDFDocument* PaletteDocument() { return gPaletteDocument; }

long PalettePage() { return gPalettePage; }

// The page is the palettes' page, not one taken from the item. Code that walks several pages must
// call AddCorrection with the item's own page instead, as ApplyWordCategoryCode does for a
// selection.
void RecordCorrection(int32_t indexInPdf, int32_t kind, int32_t value, int32_t extra, bool withUndo) {
  AddCorrection(gPaletteDocument, gPalettePage, indexInPdf, kind, value, extra, withUndo);
}

void RemoveCorrections(int32_t indexInPdf) { RemoveCorrectionsOf(gPaletteDocument, gPalettePage, indexInPdf); }

void SetSelectedIcon(CorrectionPalette* palette, int16_t code, bool selected) {
  // Stops at the ending 0 or after 30 codes. In the note palette code 46 stands at index 11, so
  // selected[11] is the flag that changes.
  for (int i = 0; i < kPaletteMaxCodes && palette->codes[i] != 0; ++i) {
    if (palette->codes[i] != code) continue;
    palette->selected[i] = selected ? 1 : 0;
    return;
  }
  ReportErrorAlert("SetSelectedIcon Id not found");
}

void UpdateSymbolDurations(RecSymbol* symbol) {
  // Both old values are read before realDuration is overwritten, because their ratio gives the new
  // compatible duration.
  const int32_t oldReal = symbol->realDuration;
  const int32_t oldCompatible = symbol->compatibleDuration;
  symbol->realDuration = symbol->displayedDuration;
  // A grace note has no real duration: nothing to rescale, the
  // recomputation below sets the compatible duration.
  if (oldReal != 0) {
    // Adding a half before the floor rounds to the nearest whole, and double keeps the product
    // from overflowing 32 bits. With displayed 480, old compatible 240 and old real 960 the result
    // is 120.
    const double scaled = std::floor(double(symbol->displayedDuration) * oldCompatible / oldReal + 0.5);
    // Converting a double outside the int32_t range is undefined, so such a result is dropped and
    // the old compatible duration stays for the recomputation.
    if (scaled >= INT32_MIN && scaled <= INT32_MAX) symbol->compatibleDuration = static_cast<int32_t>(scaled);
  }
  ComputeDurations(symbol);
}

bool IsSelected(const PaletteTarget& target) {
  return target.symbol && target.symbol->selected;
}

bool ApplyToSelection(int32_t symbolKind, CorrectionPalette* palette, const PaletteTarget& target, int16_t code,
                      bool targetIsSymbol, PaletteApply apply, bool withUndo) {
  PDFDocument* document = target.document;
  if (!document || !apply) return false;
  bool applied = false;
  // Only the first matching symbol's call gets the caller's flag; it is cleared after that call
  // whatever the call returned.
  bool undo = withUndo;
  for (long p = 0; p < CountPartRecords(document->parts); ++p) {
    Handle bars = PartAt(document->parts, p)->bars;
    for (long b = 0; b < CountBarRecords(bars); ++b) {
      // Apply routines change symbols in place and never grow the list.
      Handle symbols = BarAt(bars, b)->symbols;
      for (long i = 0; i < CountSymbols(symbols); ++i) {
        RecSymbol* symbol = SymbolAt(symbols, i);
        if (symbol->kind != symbolKind || !symbol->selected) continue;
        PaletteTarget one{};
        // With a symbol target the other members stay null, zero or false. Otherwise the caller's
        // target is copied first, so that a member such as denominator reaches every selected
        // symbol.
        if (!targetIsSymbol) one = target;
        one.document = document;
        one.symbol = symbol;
        // The effect in the caller's target belongs to that target's symbol and must not be
        // applied to another one.
        one.effect = nullptr;
        // thisTargetOnly is passed as true because this loop already visits the selection; the
        // routine has to handle just this symbol.
        if (apply(palette, one, code, true, undo)) applied = true;
        undo = false;
      }
    }
  }
  return applied;
}

bool ApplyToSelectedSymbols(int32_t symbolKind, CorrectionPalette* palette, const PaletteTarget& target,
                            int16_t code, bool targetIsSymbol, PaletteApply apply) {
  return ApplyToSelection(symbolKind, palette, target, code, targetIsSymbol, apply, true);
}
