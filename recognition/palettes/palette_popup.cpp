// The palette pop-up: opened from a click in the page view on the item's
// palette, laid out to fit the document window, tracked in click or drag
// mode with nested palettes behind the button cells, and the chosen code
// applied. Also the click that selects a whole part.
#include <algorithm>

#include "platform/clock_table.h"
#include "recognition/document_driver.h"
#include "recognition/palettes/palette_routines.h"
#include "recognition/records/document_messages.h"
#include "recognition/records/lyric_records.h"
#include "recognition/records/part_records.h"
#include "recognition/records/symbol_records.h"
#include "recognition/records/word_records.h"
#include "recognition/window_hooks.h"
#include "recognition/wordpass/wordpass.h"
#include "toolbox/core/events.h"
#include "toolbox/core/window_layer.h"
#include "toolbox/graphics/quickdraw.h"

namespace {

// A held press longer than this opens the palette in drag mode.
constexpr uint32_t kDragModeTicks = 30;
// The pause between two looks at the mouse in the tracking loop.
constexpr uint32_t kTrackingTicks = 5;
constexpr int16_t kMouseGap = 4;
// Lets a nested pop-up start slightly above the bottom of its button cell, so the mouse can pass
// into it without crossing a gap.
constexpr int16_t kNestedOverlap = 4;
constexpr int16_t kLastCell = 255;
constexpr int16_t kOpenEdge = kOpenWindowEdge;

// Turns ticks of a sixtieth of a second into milliseconds. Multiplying first keeps the fraction: 5
// ticks give 83, where 5 times a rounded 16 would give 80.
void PauseTicks(uint32_t ticks) { PlatformClock()->Sleep(ticks * 50 / 3); }

Point GlobalMouse() { return gWindowLayerHooks.MousePosition(); }

bool ButtonDown() { return StillDown(); }

// The list ends at the first 0 or at the array's limit, so a full list needs no terminator to be
// counted.
int16_t CountCodes(const CorrectionPalette* palette) {
  int16_t count = 0;
  while (count < kPaletteMaxCodes && palette->codes[count] != 0) ++count;
  return count;
}

// Derives the grid from the wanted rows each time the palette opens, since a typed ratio may have
// lengthened the list. Results go to columns and rowCount, leaving rows as the starting point for
// the next opening.
void LayOut(CorrectionPalette* palette, const Rect& windowRect) {
  palette->count = CountCodes(palette);
  const int count = std::max<int>(palette->count, 1);
  const int rows = std::max<int>(palette->rows, 1);
  int columns = (count + rows - 1) / rows;
  int rowCount = rows;
  const long windowWidth = long(windowRect.right) - windowRect.left;
  // Halves the columns until they fit with two cells to spare. Ten codes in 2 rows give 5 columns;
  // with cells 40 wide and a window of 200, 280 is too wide, so it becomes 2 columns and 5 rows.
  // One column is accepted whatever the window's width.
  while (columns > 1 && windowWidth < long(columns + 2) * palette->cellWidth) {
    columns /= 2;
    rowCount = (count + columns - 1) / columns;
  }
  palette->columns = static_cast<int16_t>(columns);
  palette->rowCount = static_cast<int16_t>(rowCount);
}

// Moves the rectangle inside the window's, one edge at a time; open edges
// hold nothing back.
void KeepInside(Rect* r, const Rect& window) {
  int16_t dh = 0, dv = 0;
  if (window.right < kOpenEdge && r->right > window.right) dh = static_cast<int16_t>(window.right - r->right);
  // Tested after the right edge and with that shift included, so the left edge wins if the
  // rectangle is too wide. For 60 to 180 in a window from 0 to 100, dh is first -80, then -60,
  // giving 0 to 120. Top and bottom work the same way.
  if (window.left > -kOpenEdge && r->left + dh < window.left) dh = static_cast<int16_t>(window.left - r->left);
  if (window.bottom < kOpenEdge && r->bottom > window.bottom) dv = static_cast<int16_t>(window.bottom - r->bottom);
  if (window.top > -kOpenEdge && r->top + dv < window.top) dv = static_cast<int16_t>(window.top - r->top);
  OffsetRect(r, dh, dv);
}

Rect PlacePopUp(const CorrectionPalette* palette, int16_t current, Point mouse, const Rect* hoveredParentCell,
                const Rect& windowRect) {
  // The extra 4 is the margin of 2 on both sides that GetPaletteCellRect leaves around the grid.
  const int16_t width = static_cast<int16_t>(palette->columns * palette->cellWidth + 4);
  const int16_t height = static_cast<int16_t>(palette->rowCount * palette->cellHeight + 4);
  Rect r;
  r.left = static_cast<int16_t>(mouse.h + kMouseGap);
  r.top = hoveredParentCell ? static_cast<int16_t>(hoveredParentCell->bottom - kNestedOverlap) : mouse.v;
  // With a current cell, the pop-up is placed so that this cell's centre is under the mouse,
  // overriding the position beside the mouse or below the parent's cell. KeepInside may still
  // shift it away.
  if (current >= 0) {
    const Rect cell = GetPaletteCellRect(palette, current);
    r.left = static_cast<int16_t>(mouse.h - (cell.left + cell.right) / 2);
    r.top = static_cast<int16_t>(mouse.v - (cell.top + cell.bottom) / 2);
  }
  r.right = static_cast<int16_t>(r.left + width);
  r.bottom = static_cast<int16_t>(r.top + height);
  KeepInside(&r, windowRect);
  return r;
}

// The inverse of GetPaletteCellRect for a global mouse position; -1 means no cell. With 4 columns
// of cells 30 by 40, a mouse 70 right and 50 below the corner gives column 2, row 1, so cell 6.
int16_t CellAt(const CorrectionPalette* palette, const Rect& bounds, Point mouse) {
  const int h = mouse.h - bounds.left - 2, v = mouse.v - bounds.top - 2;
  // Negative offsets must be refused before the division, which rounds towards zero and would take
  // -1 for column 0.
  if (h < 0 || v < 0 || palette->cellWidth == 0 || palette->cellHeight == 0) return -1;
  const int column = h / palette->cellWidth, row = v / palette->cellHeight;
  if (column >= palette->columns || row >= palette->rowCount) return -1;
  const int cell = row * palette->columns + column;
  // The last row may be partly empty, and its unused places are no cells.
  return cell > kLastCell || cell >= palette->count ? -1 : static_cast<int16_t>(cell);
}

Rect GlobalCellRect(const CorrectionPalette* palette, int16_t cell, const Rect& bounds) {
  Rect r = GetPaletteCellRect(palette, cell);
  OffsetRect(&r, bounds.left, bounds.top);
  return r;
}

// Null for an ordinary code, which is how the tracking loop tells a cell to choose from a button
// that opens another palette.
CorrectionPalette* NestedPalette(int16_t code) {
  switch (code) {
    case kPaletteOpenAccidentals: return GetCorrectionPalette(PaletteId::kAccidental);
    case kPaletteOpenOctaveClefs: return GetCorrectionPalette(PaletteId::kOctaveClef);
    case kPaletteOpenTuplets: return GetCorrectionPalette(PaletteId::kTuplet);
    default: return nullptr;
  }
}

void DrawCell(const CorrectionPalette* palette, int16_t cell, bool hilite) {
  // Accepts -1, so the tracking loop can redraw the old and new cell without testing whether the
  // mouse was on one.
  if (cell >= 0) DrawPaletteCell(cell, palette, palette->selected[cell] != 0, hilite);
}

// The palette of the item a click hit; null when it has none.
CorrectionPalette* PaletteOfHit(const PaletteHit& hit) {
  const RecSymbol* symbol = hit.target.symbol;
  switch (hit.kind) {
    case kHitSymbol:
      if (!symbol) return nullptr;
      switch (symbol->kind) {
        case kSymbolNote: return GetCorrectionPalette(PaletteId::kNote);
        case kSymbolRest: return GetCorrectionPalette(PaletteId::kRest);
        case kSymbolClef: return GetCorrectionPalette(PaletteId::kClef);
        case kSymbolDirection: {
          const int32_t code = symbol->direction.directionKind;
          // Two ranges of directionKind have a palette; a direction outside both, such as 30,
          // opens none.
          if (code >= 5 && code <= 28) return GetCorrectionPalette(PaletteId::kDynamics);
          if (code >= 42 && code <= 53) return GetCorrectionPalette(PaletteId::kObject);
          return nullptr;
        }
        default: return nullptr;
      }
    case kHitEffect: return symbol ? GetCorrectionPalette(PaletteId::kEffect) : nullptr;
    case kHitBarLine:
      if (!hit.target.bar) return nullptr;
      return GetCorrectionPalette(hit.barStart ? PaletteId::kBeginBarLine : PaletteId::kEndBarLine);
    case kHitTimeNumerator:
    case kHitTimeDenominator:
      return symbol && symbol->kind == kSymbolTimeSignature ? GetCorrectionPalette(PaletteId::kTimeSignature)
                                                            : nullptr;
    case kHitKey: return hit.target.bar ? GetCorrectionPalette(PaletteId::kKey) : nullptr;
    case kHitWord:
    case kHitIgnoredWord:
      if (!hit.target.word) return nullptr;
      // Words of category 21 get the removal palette instead of the choice of categories,
      // whichever of the two word hits was reported.
      return GetCorrectionPalette(hit.target.word->category == 21 ? PaletteId::kWordRemoval
                                                                  : PaletteId::kWordCategory);
    case kHitCorrectedObject: return GetCorrectionPalette(PaletteId::kRemoval);
    case kHitFreeText: return hit.target.freeText ? GetCorrectionPalette(PaletteId::kFreeText) : nullptr;
    default: return nullptr;
  }
}

// The words of the note's lyrics, and those on its staff's lyric lines,
// join the selection.
void SelectNoteLyrics(PDFDocument* document, const RecSymbol& note) {
  // A note without lyrics or with a page outside the document ends here, before the staff's lyric
  // lines are selected as well.
  if (!note.lyrics || note.page < 0 || note.page >= CountPageRecords(document->pages)) return;
  Handle words = PageAt(document->pages, note.page)->words;
  const long count = CountHandleRecords(note.lyrics, sizeof(LyricRef));
  for (long i = 0; i < count; ++i) {
    const long index = FindWordById(words, reinterpret_cast<const LyricRef*>(*note.lyrics)[i].wordId);
    // A word id no longer found among the page's words is passed over.
    if (index >= 0) WordAt(words, index)->selected = 1;
  }
  SelectStaffLyrics(document, &note);
}

}  // namespace

// Runs one pop-up from placing to applying, and returns true only if a code was applied here or in
// a nested palette. The parent rectangles are null at the top level; a nested call gets the bounds
// of the pop-up below it and the button cell it came from.
bool PopUpCorrectionPalette(const Rect*, const PaletteTarget& target, CorrectionPalette* palette, const Rect* parent,
                            const Rect* hoveredParentCell, int16_t mode, const Rect& windowRect) {
  if (!palette || !palette->getCode || !palette->apply) return false;
  if (mode == kPopUpOnMouseDown) {
    const uint32_t start = TickCount();
    while (ButtonDown() && TickCount() - start < kDragModeTicks) PauseTicks(1);
    // A button still held after the wait means drag mode, where releasing chooses; otherwise the
    // next press chooses. Nested calls get the settled mode and skip the wait.
    mode = ButtonDown() ? kPopUpDrag : kPopUpClick;
  }

  // Must come before the cells are drawn, because the function may also set the selected flags
  // that DrawCell reads.
  const int16_t code = palette->getCode(palette, target);
  LayOut(palette, windowRect);
  int16_t current = -1;
  for (int16_t i = 0; code != 0 && i < palette->count; ++i)
    if (palette->codes[i] == code) {
      current = i;
      break;
    }

  const Rect bounds = PlacePopUp(palette, current, GlobalMouse(), hoveredParentCell, windowRect);
  const GrafPtr savedPort = GetPort();
  const GrafPtr port = gRecognitionWindowHooks.OpenPopUpWindow(bounds);
  // The port has not been changed yet, so there is nothing to restore.
  if (!port) return false;
  SetPort(port);
  for (int16_t i = 0; i < palette->count; ++i) DrawCell(palette, i, i == current);

  // Starting from the current cell means it is not redrawn, and opens no nested palette, until the
  // mouse is found on another cell.
  int16_t hot = current;
  bool nestedApplied = false;
  bool chosen = false;
  for (;;) {
    PauseTicks(kTrackingTicks);
    gRecognitionWindowHooks.DoIdleTasks();
    const Point mouse = GlobalMouse();
    const int16_t cell = CellAt(palette, bounds, mouse);
    if (cell != hot) {
      DrawCell(palette, hot, false);
      DrawCell(palette, cell, true);
      hot = cell;
      if (CorrectionPalette* nested = hot >= 0 ? NestedPalette(palette->codes[hot]) : nullptr) {
        const Rect hotRect = GlobalCellRect(palette, hot, bounds);
        // Nested palettes open by hovering alone, and this call returns only when the nested one
        // has closed. If nothing was applied, tracking goes on here with the button cell still
        // hot, so it does not reopen until the mouse has left the cell and come back.
        nestedApplied = PopUpCorrectionPalette(nullptr, target, nested, &bounds, &hotRect, mode, windowRect);
        SetPort(port);
        if (nestedApplied) break;
      }
    }
    const bool down = ButtonDown();
    if ((mode == kPopUpDrag && !down) || (mode == kPopUpClick && down)) {
      chosen = true;
      break;
    }
    // A nested pop-up gives way when the mouse goes back into its parent
    // (where this one, in front, does not cover it).
    if (parent && hoveredParentCell && PtInRect(mouse, parent) && !PtInRect(mouse, &bounds) &&
        !PtInRect(mouse, hoveredParentCell))
      break;
  }

  // The pop-up is closed and the old port restored before the code is applied, since applying may
  // ask for a typed value.
  gRecognitionWindowHooks.ClosePopUpWindow(port);
  SetPort(savedPort);
  if (nestedApplied) return true;
  if (!chosen || hot < 0) return false;
  const int16_t choice = palette->codes[hot];
  // Codes from kPaletteOpenAccidentals upwards are not values to apply. Releasing or clicking on a
  // button cell therefore ends without a change.
  if (choice == 0 || choice >= kPaletteOpenAccidentals) return false;
  // The false lets the choice spread to the whole selection if the target belongs to it; the true
  // asks for undo.
  return palette->apply(palette, target, choice, false, true);
}

bool OpenCorrectionPaletteAt(PDFDocument* document, const PaletteHit* itemHit, const Rect& windowRect) {
  SetPaletteDocument(document, 0);
  DocumentWindow* window = document ? document->documentWindow : nullptr;
  const GrafPtr savedPort = GetPort();
  // With no item under the mouse, only a double click is acted on, by refreshing the view; false
  // tells the caller that nothing was done.
  if (!document || !itemHit) {
    if (!WaitDoubleClick()) return false;
    gRecognitionWindowHooks.RefreshDocumentView(window);
    return true;
  }
  // Works on a copy, because the document and the denominator flag are filled in below while the
  // caller's hit is constant.
  PaletteHit hit = *itemHit;
  SetPaletteDocument(document, hit.pageIndex);
  hit.target.document = document;
  hit.target.denominator = hit.kind == kHitTimeDenominator;
  if (CorrectionPalette* palette = PaletteOfHit(hit)) {
    // Only an applied choice leads to the reprocessing. Closing the palette without one leaves the
    // document and its messages alone, yet the click still counts as handled.
    if (PopUpCorrectionPalette(nullptr, hit.target, palette, nullptr, nullptr, kPopUpOnMouseDown, windowRect)) {
      DisposeDocumentMessages(document);
      ReprocessDocument(document);
      gRecognitionWindowHooks.InvalDocumentWindow(window);
    }
  }
  SetPort(savedPort);
  return true;
}

// Selects each symbol in the part's bars, and for notes their lyrics too. It only sets flags and
// clears none, so an earlier selection remains. A missing document or a part number out of range
// returns false with nothing changed.
bool SelectPartSymbols(PDFDocument* document, long part) {
  if (!document || part < 0 || part >= CountPartRecords(document->parts)) return false;
  Handle bars = PartAt(document->parts, part)->bars;
  for (long b = 0; b < CountBarRecords(bars); ++b) {
    Handle symbols = BarAt(bars, b)->symbols;
    for (long i = 0; i < CountSymbols(symbols); ++i) {
      RecSymbol* symbol = SymbolAt(symbols, i);
      symbol->selected = 1;
      if (symbol->kind == kSymbolNote) SelectNoteLyrics(document, *symbol);
    }
  }
  // Called once after the loops, so the window shows the finished selection.
  gRecognitionWindowHooks.ShowSymbolSelection(document->documentWindow);
  return true;
}
