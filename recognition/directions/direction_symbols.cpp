// Direction symbols: made on a staff, joined letter by letter into
// dynamics, found again by their box, and removed when the words are read
// again.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "recognition/directions/directions.h"
#include "recognition/records/bar_record.h"
#include "recognition/records/symbol_lists.h"
#include "recognition/staves/page_geometry.h"
#include "recognition/symbols/symbols.h"
#include "recognition/systems/systems.h"
#include "toolbox/core/memory.h"

namespace {

bool IsDynamicKind(int32_t kind) { return kind >= kDirectionFirstDynamic && kind <= kDirectionLastDynamic; }
// The plain marks 44 and 45 that DirectionTextKind can return stay outside this range, so they
// keep the x they were given.
bool IsJumpKind(int32_t kind) { return kind >= 46 && kind <= 53; }

// With findBelow set, a y that has no staff below it still falls back to the staff at y.
RecStaff* StaffForDirection(RecPage* page, bool findBelow, float y) {
  RecStaff* staff = findBelow ? FindFirstStaffBelowY(page, y) : nullptr;
  return staff ? staff : FindStaffAtY(page, y);
}

// A tablature staff starts its music 4 interlines right of its left edge.
bool OverlapsStaff(const RecStaff& staff, float left, float right) {
  const float staffLeft = staff.isTablature ? staff.left + 4 * staff.interline : staff.left;
  // Boxes that only touch a staff edge count as overlapping.
  return !(right < staffLeft) && !(left > staff.right);
}

// A jump closes the bar its text ends over. Set at the end of the
// system's last bar, its text runs past the bar line over the courtesy
// signatures printed after it (a room of no notes): it closes the bar
// before that room.
float JumpAnchor(const RecStaff& staff, const FloatRect& box) {
  const long count = CountBarRecords(staff.bars);
  if (count < 2) return box.right;
  const RecBar& room = *BarAt(staff.bars, count - 1);
  // Only a text that straddles the left edge of the last bar is moved; one wholly before or wholly
  // inside that bar keeps its right edge as the anchor.
  if (!(box.left < room.xLeft && room.xLeft < box.right)) return box.right;
  for (long i = 0; i < CountSymbols(room.symbols); ++i) {
    const int32_t kind = SymbolAt(room.symbols, i)->kind;
    if (kind == kSymbolNote || kind == kSymbolRest) return box.right;
  }
  // A quarter interline left of the bar line puts the anchor inside the preceding bar: with the
  // room starting at 500 and an interline of 8, it is 498.
  return room.xLeft - staff.interline / 4;
}

}  // namespace

// Relies on neighbouring entries of the staff table being neighbours on the page, and tests the
// middle strictly between the upper staff's bottom and the lower staff's top.
RecStaff* FindGapMarkStaff(RecPage* page, const FloatRect& box) {
  const float middle = (box.top + box.bottom) / 2;
  if (!std::isfinite(middle)) return nullptr;
  for (long i = 0; i + 1 < CountStaves(page->staves); ++i) {
    RecStaff* upper = StaffAt(page->staves, i);
    RecStaff* lower = StaffAt(page->staves, i + 1);
    if (!(upper->bottom < middle && middle < lower->top)) continue;
    const long system = FindSystemIndexOfStaff(page->systems, static_cast<int32_t>(i));
    // The gap holding the mark has been found, so a gap between two systems, or a staff in no
    // system, ends the search with null.
    if (system < 0 || system != FindSystemIndexOfStaff(page->systems, static_cast<int32_t>(i + 1))) return nullptr;
    // With the lower staff's top at 200 and an interline of 8, a middle at 193 goes to the lower
    // staff and one at 190 to the upper.
    return lower->top - middle < lower->interline ? lower : upper;
  }
  return nullptr;
}

// Builds the symbol in a local record, then hands it to InsertSymbolInBar, which stores it in a
// bar. Until that succeeds this function owns the text handle, so both failure paths after the
// text is appended dispose of it.
RecSymbol* AddDirectionSymbol(PDFDocument* document, RecPage* page, RecStaff* staff, bool findBelow, float x,
                              float y, const FloatRect& box, int32_t directionKind, int32_t objectIndex,
                              const char* text, float value, const RecWord* word, bool fromText) {
  if (IsDynamicKind(directionKind) && !document->options.dynamics) return nullptr;
  if (directionKind == kDirectionTempo && !document->options.tempi) return nullptr;
  if (!staff) staff = StaffForDirection(page, findBelow, y);
  if (!staff || !OverlapsStaff(*staff, box.left, box.right)) return nullptr;

  RecSymbol symbol;
  // Fields not set below must read as zero, including the text handle, which stays null when there
  // is no text.
  std::memset(&symbol, 0, sizeof symbol);
  symbol.page = static_cast<int16_t>(page->pageIndex);
  symbol.pdfIndex = objectIndex;
  symbol.kind = kSymbolDirection;
  // The index comes from pointer subtraction, so a staff passed by the caller must be an element
  // of this page's staff table.
  symbol.StaffLine = static_cast<int16_t>(staff - StaffAt(page->staves, 0));
  symbol.tiedVoice = -1;
  symbol.beamSlope = -9999;
  symbol.xPage = x;
  symbol.yPage = y;
  symbol.boxLeft = box.left;
  symbol.boxTop = box.top;
  symbol.boxRight = box.right;
  symbol.boxBottom = box.bottom;
  symbol.boxHeight = box.bottom - box.top;
  symbol.textMark = fromText;
  DirectionArea& direction = symbol.direction;
  direction.directionKind = directionKind;
  direction.directionBox = box;
  direction.directionValue = value;
  direction.fromText = fromText;
  direction.staffIndex = static_cast<int32_t>(staff - StaffAt(page->staves, 0));
  direction.font = -1;
  if (word) {
    symbol.fontIndex = word->font;
    direction.font = word->font;
    direction.fontStyle = word->style;
    direction.fontSize = word->size;
  }
  if (IsJumpKind(directionKind)) {
    direction.isJump = 1;
    direction.attachToMiddles = 1;
    // Only the symbol's x moves, which decides the bar it is stored in; the boxes keep the printed
    // position, so FindDirectionAtBox still matches the text where it stands.
    symbol.xPage = JumpAnchor(*staff, box);
  }
  if (text && *text && !AppendDirectionText(&symbol, text)) {
    DisposeHandleBudget(direction.directionText);
    return nullptr;
  }
  RecSymbol* stored = InsertSymbolInBar(page, direction.staffIndex, symbol);
  // On success the stored record holds the same text handle as the local one, so it must not be
  // disposed of here.
  if (!stored) DisposeHandleBudget(direction.directionText);
  return stored;
}

bool IsDynamicContinuation(const RecSymbol& direction, int32_t glyphCode) {
  if (direction.kind != kSymbolDirection) return false;
  char letters[256];
  GetDirectionText(direction, letters, sizeof letters);
  char joined[256];
  const int n = std::snprintf(joined, sizeof joined, "%s%s", letters, GlyphDynamicName(glyphCode));
  // A joined text that does not fit is refused, as its cut-off start could otherwise be taken for
  // a dynamic.
  if (n < 0 || static_cast<size_t>(n) >= sizeof joined) return false;
  return CvtDynamicTextToCode(joined) != 0;
}

RecSymbol* FindDirectionAtBox(Handle symbols, const FloatRect& box) {
  const float width = box.right - box.left;
  for (long i = 0; i < CountSymbols(symbols); ++i) {
    RecSymbol* symbol = SymbolAt(symbols, i);
    if (symbol->kind != kSymbolDirection) continue;
    const FloatRect& at = symbol->direction.directionBox;
    // The right edge may lie on either side of the box's left: for a box from 100 to 110, right
    // edges between 90 and 110 match, both ends excluded. A box of zero width matches nothing.
    if (at.top < box.bottom && at.bottom > box.top && std::fabs(at.right - box.left) < width) return symbol;
  }
  return nullptr;
}

void RemoveTextDirections(PDFDocument* document) {
  for (long p = 0; p < CountPageRecords(document->pages); ++p) {
    RecPage* page = PageAt(document->pages, p);
    for (long s = 0; s < CountStaves(page->staves); ++s) {
      Handle bars = StaffAt(page->staves, s)->bars;
      for (long b = 0; b < CountBarRecords(bars); ++b) {
        RecBar* bar = BarAt(bars, b);
        // Going from the last symbol down keeps the indexes still to be visited valid after a
        // removal.
        for (long i = CountSymbols(bar->symbols) - 1; i >= 0; --i) {
          RecSymbol* symbol = SymbolAt(bar->symbols, i);
          if (symbol->kind != kSymbolDirection || !symbol->direction.fromText) continue;
          // The symbol is disposed of while it is still in the list, because the pointer refers to
          // the record that the next call takes out.
          DisposeSymbol(symbol);
          RemoveSymbolFromBar(bar, i);
        }
      }
    }
  }
}
