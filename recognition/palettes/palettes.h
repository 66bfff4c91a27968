// The correction palettes of the page view: a small pop-up grid of icons
// per kind of recognised item (note values, rest values, clefs, tuplet
// ratios, accidentals, effects, bar lines, time and key signatures,
// dynamics, word and free-text categories, removals). Choosing a cell
// changes the item at once and records a stored correction; the same apply
// routines replay the stored corrections on every recognition run, with the
// palettes' document cleared so that they record nothing then.
#pragma once

#include <cstdint>

#include "pdfcapture/capture.h"
#include "toolbox/core/quickdraw_types.h"
#include "toolbox/graphics/quickdraw.h"

struct RecSymbol;
struct RecBar;
struct RecWord;
struct EffectRecord;
struct CorrectionPalette;

// Codes every palette that lists them shares.
enum PaletteCode : int16_t {
  kPaletteNone = 4097,         // none, or disable the item
  kPaletteTwoDots = 4096,
  kPaletteOctaveUp = 4098,     // octave-clef marks
  kPaletteOctaveDown = 4099,
  kPaletteTwoOctavesUp = 4100,
  kPaletteTwoOctavesDown = 4101,
  kPaletteRepeatBarLine = 4102,
  kPaletteAskValue = 4103,     // ask for another value
  kPaletteRemove = 4104,       // remove the item's stored corrections
  kPaletteOpenAccidentals = 8192,
  kPaletteOpenOctaveClefs = 8193,
  kPaletteOpenTuplets = 8194,
  kPalettePercussionClef = 32767,
};

constexpr int kPaletteMaxCodes = 30;

// The item a palette code is applied to; the members a palette does not use
// stay null.
struct PaletteTarget {
  PDFDocument* document;
  RecSymbol* symbol;     // note, rest, clef, direction, time signature
  EffectRecord* effect;  // the effect palette: one effect of the symbol
  RecBar* bar;           // bar-line and key palettes
  RecWord* word;
  RecFreeText* freeText;
  int32_t indexInPdf;    // the removal palette: a graphic object
  bool denominator;      // the time-signature palette: which number
};

using PaletteGetCode = int16_t (*)(CorrectionPalette* palette, const PaletteTarget& target);
using PaletteApply = bool (*)(CorrectionPalette* palette, const PaletteTarget& target, int16_t code,
                              bool thisTargetOnly, bool withUndo);
using PaletteDraw = void (*)(const CorrectionPalette* palette, int16_t cell, const Rect& cellRect);

struct CorrectionPalette {
  PaletteGetCode getCode;  // 0 when the target's code is not listed
  PaletteApply apply;
  PaletteDraw draw;  // null: the common drawing
  uint16_t cellWidth;
  uint16_t cellHeight;
  uint16_t textSize;
  int16_t xOffset;  // pen for a glyph, from the cell's top-left
  int16_t yOffset;
  int16_t rows;     // wanted
  int16_t codes[kPaletteMaxCodes + 1];  // ended by 0
  uint8_t selected[kPaletteMaxCodes + 1];
  // Set by the pop-up.
  int16_t count;
  int16_t columns;
  int16_t rowCount;
};

enum class PaletteId {
  kNote, kRest, kClef, kOctaveClef, kTuplet, kAccidental, kEffect, kBeginBarLine, kEndBarLine,
  kTimeSignature, kKey, kDynamics, kWordCategory, kFreeText, kObject, kRemoval, kWordRemoval,
};
constexpr int kPaletteCount = 17;

CorrectionPalette* GetCorrectionPalette(PaletteId id);
// Every record as the program starts: codes, selected flags and layout.
void ResetCorrectionPalettes();

// ---- The palettes' document and page ----
// Where the apply routines record: set when a palette is opened from a
// click, cleared while stored corrections are applied.
void SetPaletteDocument(PDFDocument* document, long pageIndex);
void ClearPaletteDocument();
PDFDocument* PaletteDocument();

// ---- What the page view hands down ----
// The page view and the document window live in the application above: a
// click comes with what is under the mouse and the window's rectangle, and
// what the palettes ask of them in return goes through
// RecognitionWindowHooks (window_hooks.h).
enum PaletteHitKind : int32_t {
  kHitSymbol = 1,
  kHitEffect = 2,
  kHitBarLine = 3,
  kHitTimeNumerator = 4,
  kHitTimeDenominator = 5,
  kHitKey = 6,
  kHitWord = 8,
  kHitCorrectedObject = 9,  // named by a "DisableObject" or "Mot" correction
  kHitIgnoredWord = 10,
  kHitFreeText = 11,
};

struct PaletteHit {
  int32_t kind;  // PaletteHitKind
  long pageIndex;
  bool barStart;  // a bar line hit in the bar's start zone
  PaletteTarget target;
};

// A window edge at +-kOpenWindowEdge is open: the pop-up may pass it.
constexpr int16_t kOpenWindowEdge = 32000;
constexpr Rect kOpenWindowRect{-kOpenWindowEdge, -kOpenWindowEdge, kOpenWindowEdge, kOpenWindowEdge};

// ---- The pop-up ----

enum PopUpMode : int16_t { kPopUpOnMouseDown = 0, kPopUpDrag = 1, kPopUpClick = -1 };

// A click in the page view of the document's window (global rectangle
// windowRect): the palette of the item under the mouse (hit, null when the
// click hit none), and a new recognition run when something was applied.
// False when the click hit no correctable item and was no double click.
bool OpenCorrectionPaletteAt(PDFDocument* document, const PaletteHit* hit, const Rect& windowRect);
// Pops the palette up at the mouse (or beside the parent's hovered cell,
// both global), laid out to fit the window's global rectangle, and tracks
// it; true when a chosen code was applied.
bool PopUpCorrectionPalette(const Rect* owner, const PaletteTarget& target, CorrectionPalette* palette,
                            const Rect* parent, const Rect* hoveredParentCell, int16_t mode, const Rect& windowRect);
// The cell's rectangle in the pop-up; empty for a negative index.
Rect GetPaletteCellRect(const CorrectionPalette* palette, int16_t cell);
void DrawPaletteCell(int16_t cell, const CorrectionPalette* palette, bool selected, bool hilite);
// The common drawing of a code with the pen at `pen`.
void DrawPaletteCode(Point pen, const Rect& cellRect, int16_t code, int16_t textSize);
// The common codes as icons, any other code as its glyph centred in the cell.
void DrawPaletteIcon(const CorrectionPalette* palette, int16_t cell, const Rect& cellRect);

// ---- Picture icons ----
// Icon n ('ICON' resource) stretched over the rectangle; false when it is
// not loaded.
bool DrawIconInRect(int16_t icon, const Rect& rect);
// Icon n in a 32 x 32 square centred on the rectangle.
bool DrawIconCentred(int16_t icon, const Rect& rect);
void DrawPlainCellFrame(const Rect& rect, bool hilite);

// ---- Selections ----

// The code applied to every selected symbol of the kind, one undo snapshot
// for all; with a wrapper target (time signatures) a copy with the symbol
// replaced is passed. True when any was applied.
bool ApplyToSelectedSymbols(int32_t symbolKind, CorrectionPalette* palette, const PaletteTarget& target,
                            int16_t code, bool targetIsSymbol, PaletteApply apply);
// Selects every symbol of the part under the mouse (its index, -1 for
// none) and its notes' lyric words; false when there is no such part.
bool SelectPartSymbols(PDFDocument* document, long part);
