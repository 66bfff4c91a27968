// The user's stored corrections of a recognised document: a table of
// (IndexInPdf, kind, value, extra) records in the document's `corrections`,
// at most one per IndexInPdf and kind, kept with a 32-level undo history in
// `correctionsUndo`. Recognition starts again from the PDF's drawing on
// every run, so the corrections are applied again at fixed points of the
// pipeline; the settings object stores them as keyed text.
#pragma once

#include <cstdint>

#include "pdfcapture/capture.h"
#include "recognition/records/system_records.h"

struct RecSymbol;
struct EffectRecord;

// Correction kinds; the name of each is its key in the stored text.
enum CorrectionKind : int32_t {
  kCorrectionNoteDuration = 1,
  kCorrectionNoteDots = 2,
  kCorrectionTuplet = 3,
  kCorrectionNoteAccidental = 4,
  kCorrectionRestDuration = 5,
  kCorrectionClef = 6,
  kCorrectionOctaveClef = 7,
  kCorrectionEffect = 8,
  kCorrectionBeginBarLine = 9,
  kCorrectionEndBarLine = 10,
  kCorrectionDynamic = 11,
  kCorrectionTimeNumerator = 12,
  kCorrectionTimeDenominator = 13,
  kCorrectionKey = 14,
  kCorrectionWord = 15,
  kCorrectionDisableObject = 16,
  // 17 to 19: kCorrectionStaffPart, kCorrectionSplitSystem and
  // kCorrectionJoinSystems (system_records.h).
  kCorrectionFreeText = 20,
};
constexpr int32_t kFirstCorrectionKind = 1;
constexpr int32_t kLastCorrectionKind = 20;
constexpr int kCorrectionsUndoLevels = 32;

// The key of a kind in the stored text; null outside 1 to 20.
const char* CorrectionKindKey(int32_t kind);

// The window is told through RecognitionWindowHooks (window_hooks.h): the
// settings-modified mark, and the annotation undo levels that a correction
// snapshot replaces. The selection is the symbols' own selected flags,
// which the page view sets.

// ---- The table ----

// Records a correction (nothing without a document). Kinds 15, 16 and 20
// mark the page for a new recognition; an entry of that IndexInPdf and kind
// takes the new value and extra. With undo, a snapshot is pushed first and
// the window told of the change. False when memory ran out.
bool AddCorrection(PDFDocument* document, long pageIndex, int32_t indexInPdf, int32_t kind, int32_t value,
                   int32_t extra, bool withUndo);
void RemoveCorrectionAt(PDFDocument* document, long pageIndex, long index);
// Every entry of that IndexInPdf, each with its own undo snapshot.
void RemoveCorrectionsOf(PDFDocument* document, long pageIndex, int32_t indexInPdf);
// The first entry of that IndexInPdf and kind, without undo or flags.
bool RemoveCorrection(PDFDocument* document, int32_t indexInPdf, int32_t kind);
CorrectionRecord* FindCorrection(PDFDocument* document, int32_t indexInPdf, int32_t kind);
// Index of the first entry of kind 15 or 16 with that IndexInPdf; -1 none.
int16_t FindObjectCorrection(PDFDocument* document, int32_t indexInPdf);

// ---- Undo ----

void PushCorrectionsUndo(PDFDocument* document);
// Restores the newest snapshot and runs recognition again.
void UndoLastCorrection(PDFDocument* document);
void ClearCorrectionsUndo(PDFDocument* document);
long CountCorrectionsUndo(const PDFDocument* document);

// ---- Applying them ----

// Switches off every graphic object a kind-16 entry names.
void ApplyDisabledObjects(PDFDocument* document);
// The page of every object named by a kind 15, 16 or 20 entry is
// recognised again.
void MarkCorrectedPagesForReprocess(PDFDocument* document);
// The stored corrections applied to the recognised bars and symbols; the
// palettes record nothing meanwhile.
void ApplySymbolCorrections(PDFDocument* document);
// One entry through the palette of its kind.
void AppliqueSymboleCorrection(PDFDocument* document, const CorrectionRecord& entry, RecSymbol* symbol,
                               EffectRecord* item);
// Frames, in magenta in the current port, the bounds of the page's
// disabled objects scaled by the zoom.
void FrameDisabledObjects(PDFDocument* document, long pageIndex, float zoom);

// ---- The selection of the page view ----

// Removes the corrections of every selected symbol and word, then runs
// recognition again.
void RemoveSelectionCorrections(PDFDocument* document);
bool SelectionHasCorrection(PDFDocument* document);

// ---- Stored form ----

// "CorrectionSymbolsBegin", a sub-block per entry whose kind is not 0,
// "CorrectionSymbolsEnd" at the keyed text's current level. False when a
// write failed.
bool WriteCorrections(const PDFDocument* document);
// Reads up to "CorrectionSymbolsEnd" (the caller has read the begin key).
// Entries are untrusted: a kind outside 1 to 20, a number that does not
// fit 32 bits, a negative IndexInPdf or a sub-block without its end key is
// dropped and logged; entries of one IndexInPdf and kind are merged.
// False when the end key is missing.
bool ReadCorrections(PDFDocument* document);
// The keyed text callbacks of that reading (their contexts belong to
// ReadCorrections): one "CorrectionBegin" ... "CorrectionEnd" entry, and
// one key inside it.
bool ReadCorrectionBlock(const char* token, void* context);
bool ReadCorrectionKey(const char* token, void* context);
