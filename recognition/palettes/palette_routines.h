// The get-code, apply and draw routines of the palettes, for the records
// that name them, and the steps they share: recording into the palettes'
// document, removing, the selected flags of the toggle cells.
#pragma once

#include <cstdint>

#include "recognition/palettes/palettes.h"

// ---- Shared steps ----

long PalettePage();

// AddCorrection into the palettes' document and page (nothing while it is
// cleared).
void RecordCorrection(int32_t indexInPdf, int32_t kind, int32_t value, int32_t extra, bool withUndo);
// Every stored correction of the IndexInPdf (nothing while cleared).
void RemoveCorrections(int32_t indexInPdf);
// Sets or clears the selected flag of the cell holding the code; an error
// report when the palette does not list it.
void SetSelectedIcon(CorrectionPalette* palette, int16_t code, bool selected);
// The old real and compatible durations rescaled to the displayed one, then
// the durations recomputed from it, the tuplet, the dots and the grace flag.
void UpdateSymbolDurations(RecSymbol* symbol);
bool IsSelected(const PaletteTarget& target);
// Two numbers of 1 to 99 separated by the character ("5:4", "3/8"), blanks
// around them allowed; false for anything else.
bool ScanTypedPair(const char* text, char separator, int16_t* first, int16_t* second);
// The text dialog with string n of the application's list as its prompt,
// prefilled, at most 20 characters; false when cancelled or refused.
bool AskTypedPair(int16_t promptIndex, const char* prefill, char separator, int16_t* first, int16_t* second);
// The same walk as ApplyToSelectedSymbols, with the first call's undo flag
// given.
bool ApplyToSelection(int32_t symbolKind, CorrectionPalette* palette, const PaletteTarget& target, int16_t code,
                      bool targetIsSymbol, PaletteApply apply, bool withUndo);

// ---- Notes and rests ----
int16_t GetNoteCode(CorrectionPalette* palette, const PaletteTarget& target);
bool ApplyNoteCode(CorrectionPalette* palette, const PaletteTarget& target, int16_t code, bool thisTargetOnly,
                   bool withUndo);
int16_t GetRestCode(CorrectionPalette* palette, const PaletteTarget& target);
bool ApplyRestCode(CorrectionPalette* palette, const PaletteTarget& target, int16_t code, bool thisTargetOnly,
                   bool withUndo);
int16_t GetTupletCode(CorrectionPalette* palette, const PaletteTarget& target);
bool ApplyTupletCode(CorrectionPalette* palette, const PaletteTarget& target, int16_t code, bool thisTargetOnly,
                     bool withUndo);
void DrawTupletCell(const CorrectionPalette* palette, int16_t cell, const Rect& cellRect);
int16_t GetAccidentalCode(CorrectionPalette* palette, const PaletteTarget& target);
bool ApplyAccidentalCode(CorrectionPalette* palette, const PaletteTarget& target, int16_t code, bool thisTargetOnly,
                         bool withUndo);

// ---- Clefs, effects, dynamics, objects ----
int16_t GetClefCode(CorrectionPalette* palette, const PaletteTarget& target);
bool ApplyClefCode(CorrectionPalette* palette, const PaletteTarget& target, int16_t code, bool thisTargetOnly,
                   bool withUndo);
int16_t GetOctaveClefCode(CorrectionPalette* palette, const PaletteTarget& target);
bool ApplyOctaveClefCode(CorrectionPalette* palette, const PaletteTarget& target, int16_t code, bool thisTargetOnly,
                         bool withUndo);
int16_t GetEffectCode(CorrectionPalette* palette, const PaletteTarget& target);
bool ApplyEffectCode(CorrectionPalette* palette, const PaletteTarget& target, int16_t code, bool thisTargetOnly,
                     bool withUndo);
void DrawEffectCell(const CorrectionPalette* palette, int16_t cell, const Rect& cellRect);
int16_t GetDynamicsCode(CorrectionPalette* palette, const PaletteTarget& target);
bool ApplyDynamicsCode(CorrectionPalette* palette, const PaletteTarget& target, int16_t code, bool thisTargetOnly,
                       bool withUndo);
void DrawDynamicsCell(const CorrectionPalette* palette, int16_t cell, const Rect& cellRect);
int16_t GetAlwaysNone(CorrectionPalette* palette, const PaletteTarget& target);
bool ApplyObjectCode(CorrectionPalette* palette, const PaletteTarget& target, int16_t code, bool thisTargetOnly,
                     bool withUndo);
bool ApplyRemovalCode(CorrectionPalette* palette, const PaletteTarget& target, int16_t code, bool thisTargetOnly,
                      bool withUndo);

// ---- Bars, time and key signatures ----
int16_t GetBeginBarLineCode(CorrectionPalette* palette, const PaletteTarget& target);
bool ApplyBeginBarLineCode(CorrectionPalette* palette, const PaletteTarget& target, int16_t code,
                           bool thisTargetOnly, bool withUndo);
int16_t GetEndBarLineCode(CorrectionPalette* palette, const PaletteTarget& target);
bool ApplyEndBarLineCode(CorrectionPalette* palette, const PaletteTarget& target, int16_t code, bool thisTargetOnly,
                         bool withUndo);
int16_t GetTimeSignatureCode(CorrectionPalette* palette, const PaletteTarget& target);
bool ApplyTimeSignatureCode(CorrectionPalette* palette, const PaletteTarget& target, int16_t code,
                            bool thisTargetOnly, bool withUndo);
void DrawTimeSignatureCell(const CorrectionPalette* palette, int16_t cell, const Rect& cellRect);
int16_t GetKeyCode(CorrectionPalette* palette, const PaletteTarget& target);
bool ApplyKeyCode(CorrectionPalette* palette, const PaletteTarget& target, int16_t code, bool thisTargetOnly,
                  bool withUndo);
void DrawKeyCell(const CorrectionPalette* palette, int16_t cell, const Rect& cellRect);

// ---- Words and free texts ----
int16_t GetWordCategoryCode(CorrectionPalette* palette, const PaletteTarget& target);
bool ApplyWordCategoryCode(CorrectionPalette* palette, const PaletteTarget& target, int16_t code,
                           bool thisTargetOnly, bool withUndo);
void DrawWordCategoryCell(const CorrectionPalette* palette, int16_t cell, const Rect& cellRect);
int16_t GetFreeTextCode(CorrectionPalette* palette, const PaletteTarget& target);
bool ApplyFreeTextCode(CorrectionPalette* palette, const PaletteTarget& target, int16_t code, bool thisTargetOnly,
                       bool withUndo);
void DrawFreeTextCell(const CorrectionPalette* palette, int16_t cell, const Rect& cellRect);
bool ApplyWordRemovalCode(CorrectionPalette* palette, const PaletteTarget& target, int16_t code,
                          bool thisTargetOnly, bool withUndo);

// Sharps or flats on a staff whose top line is at the point, the given
// distance between lines, scaled.
void DrawKeySignaturePreview(int16_t sharps, int16_t flats, Point topLine, float size, float scale);
// Draws the text centred in the cell with its baseline `above` pixels over
// the cell's bottom, in a small text font.
void DrawCellText(const char* text, const Rect& cellRect, int16_t above);
// The text of a string-list entry centred in the cell (the word and
// free-text categories).
void DrawCellString(int16_t list, int16_t index, const Rect& cellRect);
