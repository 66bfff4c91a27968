// Look-ups and list operations on recognised symbols.
#include "recognition/records/symbol_lists.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "recognition/records/part_records.h"

namespace {

// The bar of the list for x: the first whose right edge is not left of x,
// or with middles the bar between whose middle and the next one's x lies.
RecBar* BarForX(Handle bars, float x, bool byMiddles) {
  const long count = CountBarRecords(bars);
  if (count == 0) return nullptr;
  if (!byMiddles) {
    // Bars are tried in list order, so an x on the edge shared by two bars goes to the first of
    // them.
    for (long i = 0; i < count; ++i)
      if (!(BarAt(bars, i)->xRight < x)) return BarAt(bars, i);
    return nullptr;
  }
  auto middle = [&](long i) { return (BarAt(bars, i)->xLeft + BarAt(bars, i)->xRight) / 2; };
  for (long i = 0; i < count; ++i) {
    const RecBar* bar = BarAt(bars, i);
    // The last bar has no next middle, so its range runs half a bar width past its right edge. For
    // bars 0 to 100 and 100 to 200 the ranges are 50 to 150 and 150 to 250, so x = 120 belongs to
    // the first bar.
    const float end = i + 1 < count ? middle(i + 1) : bar->xRight + (bar->xRight - bar->xLeft) / 2;
    if (middle(i) <= x && x <= end) return BarAt(bars, i);
  }
  return nullptr;
}

}  // namespace

RecSymbol* InsertSymbolInBar(RecPage* page, long staffIndex, const RecSymbol& symbol) {
  if (staffIndex < 0 || staffIndex >= CountStaves(page->staves)) return nullptr;
  Handle bars = StaffAt(page->staves, staffIndex)->bars;
  const long barCount = CountBarRecords(bars);
  if (barCount == 0) return nullptr;
  // Only a direction that asks for it is placed by bar middles; other symbols go by the right
  // edges.
  const bool byMiddles = symbol.kind == kSymbolDirection && symbol.direction.attachToMiddles;
  RecBar* bar = BarForX(bars, symbol.xPage, byMiddles);
  // An x that no bar takes, such as one past the last right edge, falls to the last bar.
  if (!bar) bar = BarAt(bars, barCount - 1);
  RecSymbol copy = symbol;
  // The bar-relative position is derived from the page position here, so xPage and yPage must be
  // set before the call.
  copy.XBar = copy.xPage - bar->xLeft;
  copy.YBar = copy.yPage - bar->yTop;
  const long count = CountSymbols(bar->symbols);
  long at = count;
  // Keeps the bar's symbols ordered by xPage. A new symbol goes before the first one that is not
  // left of it, so at an equal x it precedes those already there.
  for (long i = 0; i < count; ++i)
    if (!(SymbolAt(bar->symbols, i)->xPage < copy.xPage)) {
      at = i;
      break;
    }
  return InsertSymbolAt(bar, at, copy);
}

// The place must lie between 0 and the symbol count; it is not checked. The record is copied with
// its handles, so once it is inserted the caller's symbol must not free them too.
RecSymbol* InsertSymbolAt(RecBar* bar, long at, const RecSymbol& symbol) {
  const long count = CountSymbols(bar->symbols);
  if (!AppendRecord(&bar->symbols, &symbol, sizeof symbol)) return nullptr;
  // Taken only after the append, since growing the list may move its block.
  RecSymbol* first = SymbolAt(bar->symbols, 0);
  // The append was only to gain room: its copy at the end is overwritten by the shift. With 3
  // symbols and place 1, symbols 1 and 2 move to 2 and 3, and the new one is written at 1.
  std::memmove(first + at + 1, first + at, sizeof(RecSymbol) * static_cast<size_t>(count - at));
  first[at] = symbol;
  return first + at;
}

// Closes the gap but frees nothing the symbol owns, so its lists must have been disposed of or
// handed over before.
void RemoveSymbolFromBar(RecBar* bar, long index) {
  const long count = CountSymbols(bar->symbols);
  if (index < 0 || index >= count) return;
  RecSymbol* first = SymbolAt(bar->symbols, 0);
  std::memmove(first + index, first + index + 1, sizeof(RecSymbol) * static_cast<size_t>(count - index - 1));
  SetHandleSizeBudget(bar->symbols, static_cast<Size>(sizeof(RecSymbol) * static_cast<size_t>(count - 1)));
}

void UnclassifySymbol(RecSymbol* symbol) {
  // Notes, rests and unidentified symbols already use the note block and keep it, rest marks
  // included. Other kinds must give up a direction's text before the block is cleared, or its
  // handle would be lost.
  if (symbol->kind != kSymbolNote && symbol->kind != kSymbolRest && symbol->kind != kSymbolUnidentified) {
    if (symbol->kind == kSymbolDirection && symbol->direction.directionText)
      DisposeHandleBudget(symbol->direction.directionText);
    // Read as a note's block from now on: no field of the old one may pass
    // for a handle.
    std::memset(&symbol->harmony, 0, sizeof symbol->harmony);
  }
  symbol->kind = kSymbolUnidentified;
}

// Effects are not searched here, so the id of an effect's object does not unclassify the note
// carrying it.
bool UnclassifySymbolById(PDFDocument* document, int32_t id) {
  RecSymbol* symbol = FindSymbolById(document, id);
  if (!symbol) return false;
  UnclassifySymbol(symbol);
  return true;
}

// Reaches only symbols already in bars; those still waiting in the staff's own list keep their
// number.
void SetStaffNumberOfSymbols(RecPage* page, long staffIndex, int16_t number) {
  if (staffIndex < 0 || staffIndex >= CountStaves(page->staves)) return;
  Handle bars = StaffAt(page->staves, staffIndex)->bars;
  for (long b = 0; b < CountBarRecords(bars); ++b) {
    Handle symbols = BarAt(bars, b)->symbols;
    for (long i = 0; i < CountSymbols(symbols); ++i) SymbolAt(symbols, i)->staff = number;
  }
}

// Searches the merged bars of the parts, not the staves of the pages. Without item only the
// symbols' own ids count. With item, an effect's object also matches: the symbol carrying it is
// returned and item points at the effect, while item stays null when the symbol itself matched.
RecSymbol* FindSymbolById(PDFDocument* document, int32_t id, EffectRecord** item) {
  if (item) *item = nullptr;
  for (long p = 0; p < CountPartRecords(document->parts); ++p) {
    Handle bars = PartAt(document->parts, p)->bars;
    for (long b = 0; b < CountBarRecords(bars); ++b) {
      Handle symbols = BarAt(bars, b)->symbols;
      for (long i = 0; i < CountSymbols(symbols); ++i) {
        RecSymbol* symbol = SymbolAt(symbols, i);
        if (symbol->pdfIndex == id) return symbol;
        if (!item) continue;
        Handle* effects = EffectListOf(symbol);
        for (long e = 0; effects && e < CountEffects(*effects); ++e) {
          if (EffectAt(*effects, e)->objectIndex != id) continue;
          *item = EffectAt(*effects, e);
          return symbol;
        }
      }
    }
  }
  return nullptr;
}

RecSymbol* FindNearestNote(RecPage* page, long staffIndex, float x, float y, long* staffOut) {
  const long staves = CountStaves(page->staves);
  RecSymbol* best = nullptr;
  double bestDistance = 0;
  // Looks at the given staff and its neighbours, clamped to the page: for staff 0 of 3, staves 0
  // and 1. It reads the staff's own symbol list, so notes held only in bars are not found.
  for (long s = std::max(0L, staffIndex - 1); s <= std::min(staves - 1, staffIndex + 1); ++s) {
    Handle symbols = StaffAt(page->staves, s)->symbols;
    for (long i = 0; i < CountSymbols(symbols); ++i) {
      RecSymbol* note = SymbolAt(symbols, i);
      if (note->kind != kSymbolNote) continue;
      const double distance = std::hypot(double(note->xPage) - x, double(note->yPage) - y);
      // On equal distances the earlier note stays. When no note is found, staffOut is left
      // unwritten.
      if (!best || distance < bestDistance) {
        best = note;
        bestDistance = distance;
        if (staffOut) *staffOut = s;
      }
    }
  }
  return best;
}

namespace {

// The factors are in staff spacings: with hf 1, vf 2 and spacing 10, the point must be less than
// 10 away in x and 20 in y. It must also beat *best, the smallest distance so far over the symbols
// already tried.
bool NoteDistanceRule(const RecSymbol& s, float x, float y, float hf, float vf, float spacing, float* best) {
  auto test = [&](float sx, float sy) {
    if (!(std::fabs(x - sx) < hf * spacing && std::fabs(y - sy) < vf * spacing)) return false;
    const float distance = std::hypot(x - sx, y - sy);
    if (!(distance < *best)) return false;
    *best = distance;
    return true;
  };
  bool accepted = test(s.xPage, s.yPage);
  if (s.kind == kSymbolNote && s.note.masterStem) {
    // A note with its own stem can also be hit at the stem's far end: at xPage and stemLength
    // added to y, or one box width to the right and stemLength subtracted.
    const bool farEnd = s.note.stemToucheGauche ? test(s.xPage, s.yPage + s.note.stemLength)
                                                : test(s.xPage + (s.boxRight - s.boxLeft), s.yPage - s.note.stemLength);
    // The head may have been accepted when the stem end was not nearer, so either result is
    // enough.
    accepted = farEnd || accepted;
  }
  return accepted;
}

// The point's x must lie within the box, but its y only within vf spacings of the box's centre.
// *best is not compared, so in FindSymbolOnPage a later match replaces an earlier one.
bool NoteBoxRule(const RecSymbol& s, float x, float y, float hf, float vf, float spacing, float* best) {
  if (!(s.boxLeft <= x && x <= s.boxRight)) return false;
  const float cx = (s.boxLeft + s.boxRight) / 2, cy = (s.boxTop + s.boxBottom) / 2;
  if (!(std::fabs(x - cx) <= hf * spacing && std::fabs(y - cy) <= vf * spacing)) return false;
  *best = 0;
  return true;
}

}  // namespace

RecSymbol* FindSymbolOnPage(RecPage* page, bool withRests, float x, float y, float horizontalFactor,
                            float verticalFactor, SymbolHitRule rule, long* staffOut, long* barOut) {
  RecSymbol* found = nullptr;
  // Both outputs start at -1, so a caller can tell that nothing was hit.
  if (staffOut) *staffOut = -1;
  if (barOut) *barOut = -1;
  float best = 99999;
  for (long s = 0; s < CountStaves(page->staves); ++s) {
    const RecStaff* staff = StaffAt(page->staves, s);
    for (long b = 0; b < CountBarRecords(staff->bars); ++b) {
      Handle symbols = BarAt(staff->bars, b)->symbols;
      for (long i = 0; i < CountSymbols(symbols); ++i) {
        RecSymbol* symbol = SymbolAt(symbols, i);
        if (symbol->kind != kSymbolNote && !(withRests && symbol->kind == kSymbolRest)) continue;
        // The reach scales with each staff's own interline, so it differs between staves of
        // different sizes.
        const bool accepted =
            rule == SymbolHitRule::kNoteBox
                ? NoteBoxRule(*symbol, x, y, horizontalFactor, verticalFactor, staff->interline, &best)
                : NoteDistanceRule(*symbol, x, y, horizontalFactor, verticalFactor, staff->interline, &best);
        if (!accepted) continue;
        found = symbol;
        if (staffOut) *staffOut = s;
        // The bar number counts within that staff, so it has meaning only together with staffOut.
        if (barOut) *barOut = b;
      }
    }
  }
  return found;
}

// Walks back from the end of the list, which InsertSymbolInBar keeps in x order. Clefs, directions
// and harmonies are passed over; null when no note, rest or time signature is left.
RecSymbol* LastTimedSymbolOfBar(RecBar* bar) {
  for (long i = CountSymbols(bar->symbols) - 1; i >= 0; --i) {
    RecSymbol* s = SymbolAt(bar->symbols, i);
    if (s->kind == kSymbolNote || s->kind == kSymbolRest || s->kind == kSymbolTimeSignature) return s;
  }
  return nullptr;
}
