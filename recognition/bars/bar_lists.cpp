// The bar lists of staves and parts: appending, finding, deleting, copying
// and merging bars, and the symbol-list operations they rest on.
#include <algorithm>
#include <cstring>
#include <vector>

#include "pdfcapture/identification/symbol_codes.h"
#include "recognition/bars/bars.h"
#include "recognition/records/part_records.h"
#include "toolbox/core/log.h"
#include "toolbox/core/memory.h"

namespace {

constexpr const char* kModule = "pdfmesure";

bool IsNoteOrRest(const RecSymbol& s) { return s.kind == kSymbolNote || s.kind == kSymbolRest; }

// A copy of one owned list; false when memory ran out (the copy then null).
bool CopyOwned(Handle* list) {
  if (!*list) return true;
  *list = HandToHandBudget(*list);
  return *list != nullptr;
}

// Moves the records of `from` standing at or after `cut` (by their XBar)
// to the end of `*to`, with what they own, their XBar counted from the cut;
// false when memory ran out.
template <typename Record>
bool MoveRecordsFrom(Handle from, Handle* to, float cut) {
  if (!from) return true;
  // The index advances only past records that stay: removing one brings the next into slot i, and
  // the size is read again each time.
  for (long i = 0; i < static_cast<long>(GetHandleSize(from) / sizeof(Record));) {
    Record moved = reinterpret_cast<Record*>(*from)[i];
    if (moved.XBar < cut) {
      ++i;
      continue;
    }
    moved.XBar -= cut;
    if (!AppendRecord(to, &moved, sizeof moved)) return false;
    RemoveRecordAt(from, i, sizeof(Record));
  }
  return true;
}

}  // namespace

// The new bar starts zeroed and takes the old count as its barIndex. Only a bar that creates the
// list gets newSystem; an existing but empty list does not count. The returned pointer leads into
// the list's block, so it must not be kept across a later append.
RecBar* AddBar(Handle* bars, uint8_t detected) {
  const bool created = *bars == nullptr;
  RecBar bar;
  std::memset(&bar, 0, sizeof bar);
  bar.barIndex = static_cast<int32_t>(CountBarRecords(*bars));
  bar.detected = detected;
  bar.repeatCount = 1;
  bar.newSystem = created ? 1 : 0;
  if (!AppendRecord(bars, &bar, sizeof bar)) return nullptr;
  return BarAt(*bars, CountBarRecords(*bars) - 1);
}

RecBar* AddStaffBar(int32_t pageIndex, RecStaff* staff, float xLeft, float xRight) {
  RecBar* bar = AddBar(&staff->bars, 1);
  if (!bar) return nullptr;
  bar->pageIndex = pageIndex;
  bar->staffIndex = staff->staffIndex;
  bar->xLeft = xLeft;
  bar->xRight = xRight;
  bar->yTop = staff->top;
  bar->yBottom = staff->bottom;
  bar->interline = staff->interline;
  bar->symbols = NewHandleBudget(0);
  bar->keyAtStart.keyLeft = xLeft;
  // An empty key range, so that contentLeft falls back to xLeft unless a clef covers the probe.
  // With xLeft 100 and interline 5 the probe is 115: a clef box from 104 to 118 gives contentLeft
  // 118, no clef gives 100.
  bar->keyAtStart.keyRight = xLeft - staff->interline;
  const float probe = xLeft + 3 * staff->interline;
  const long count = CountSymbols(staff->symbols);
  for (long i = 0; i < count; ++i) {
    const RecSymbol* s = SymbolAt(staff->symbols, i);
    if (s->kind == kSymbolClef && s->boxLeft <= probe && probe <= s->boxRight) {
      bar->keyAtStart.keyRight = s->boxRight;
      break;
    }
  }
  bar->contentLeft = std::max(bar->keyAtStart.keyLeft, bar->keyAtStart.keyRight);
  bar->startLineRight = 0;
  return bar;
}

// With boxTest both coordinates must lie in the bar, edges included, and on a shared edge the
// earlier bar wins. Without it y is ignored and x snaps to a neighbour: left of the first bar
// gives 0, past the last gives the last index.
long FindBarIndexAtX(Handle bars, bool boxTest, float x, float y) {
  const long count = CountBarRecords(bars);
  for (long i = 0; i < count; ++i) {
    const RecBar* b = BarAt(bars, i);
    if (boxTest) {
      if (x >= b->xLeft && x <= b->xRight && y >= b->yTop && y <= b->yBottom) return i;
    } else if (x < b->xRight) {
      return i;
    }
  }
  if (!boxTest && count > 0 && x >= BarAt(bars, count - 1)->xLeft) return count - 1;
  return -1;
}

// With snapToMiddle, x is taken as the place of a bar line and the bar it closes is returned: for
// bars 0 to 100 and 100 to 200, x = 110 lies between the middles 50 and 150 and gives the first
// bar. Left of the first middle the result is null.
RecBar* FindBarAtX(Handle bars, bool snapToMiddle, float x) {
  const long count = CountBarRecords(bars);
  for (long i = 0; i < count; ++i) {
    RecBar* b = BarAt(bars, i);
    if (!snapToMiddle) {
      if (x <= b->xRight) return b;
      continue;
    }
    const float middle = (b->xLeft + b->xRight) / 2;
    const float nextMiddle =
        i + 1 < count ? (BarAt(bars, i + 1)->xLeft + BarAt(bars, i + 1)->xRight) / 2 : b->xRight + (b->xRight - b->xLeft) / 2;
    if (middle <= x && x <= nextMiddle) return b;
  }
  return nullptr;
}

RecBar* FindBarById(PDFDocument* document, int32_t id) {
  const long parts = CountPartRecords(document->parts);
  for (long p = 0; p < parts; ++p) {
    Handle bars = PartAt(document->parts, p)->bars;
    const long count = CountBarRecords(bars);
    for (long i = 0; i < count; ++i)
      if (BarAt(bars, i)->barUniqueId == id) return BarAt(bars, i);
  }
  return nullptr;
}

void DeleteBar(Handle bars, long index) {
  const long count = CountBarRecords(bars);
  if (index < 0 || index >= count) return;
  RecBar* bar = BarAt(bars, index);
  DisposeSymbolList(bar->symbols);
  if (bar->characters) DisposeHandleBudget(bar->characters);
  RecBar* first = BarAt(bars, 0);
  std::memmove(first + index, first + index + 1, sizeof(RecBar) * static_cast<size_t>(count - index - 1));
  for (long i = index; i < count - 1; ++i) BarAt(bars, i)->barIndex = static_cast<int32_t>(i);
  // Shrinking comes last because the memmove still reads the final record. Deleting the only bar
  // leaves an empty list, not a null one.
  SetHandleSizeBudget(bars, static_cast<Size>(sizeof(RecBar) * static_cast<size_t>(count - 1)));
}

// The cut counts from the bar's left edge. The left part keeps what belongs to the opening, the
// right part the closing line and its style. Cutting a bar from 100 to 300 at 80 gives 100 to 180
// and 180 to 300, and a symbol at XBar 95 moves right with XBar 15.
bool SplitBarAt(Handle bars, long index, float cut) {
  const long count = CountBarRecords(bars);
  if (index < 0 || index >= count) return false;
  SetHandleSizeBudget(bars, static_cast<Size>(sizeof(RecBar) * static_cast<size_t>(count + 1)));
  if (CountBarRecords(bars) < count + 1) return false;
  RecBar* first = BarAt(bars, 0);
  std::memmove(first + index + 2, first + index + 1, sizeof(RecBar) * static_cast<size_t>(count - index - 1));
  RecBar* bar = BarAt(bars, index);
  RecBar* after = BarAt(bars, index + 1);
  *after = *bar;
  // The record copy left both bars with the same handles; null here makes MoveRecordsFrom build
  // separate lists, so that each list has one owner.
  after->symbols = nullptr;
  after->characters = nullptr;
  if (!MoveRecordsFrom<RecSymbol>(bar->symbols, &after->symbols, cut) ||
      !MoveRecordsFrom<RecGlyph>(bar->characters, &after->characters, cut))
    return false;
  after->xLeft = bar->xLeft + cut;
  after->contentLeft = after->xLeft;
  after->keyAtStart = KeyRecord{};
  after->endingAtStart = EndingRecord{};
  after->startStyle = 0;
  after->startLineRight = 0;
  after->newPage = 0;
  after->newSystem = 0;
  after->systemLayout = 0;
  after->systemDistance = 0;
  std::fill(after->staffDistance, after->staffDistance + kMaxPartStaves, 0.0f);
  after->firstClefRight = 0;
  after->timeSignatureRight = 0;
  after->clefRight = 0;
  if (bar->width != 0) {
    after->width = bar->width - cut;
    bar->width = cut;
  }
  bar->xRight = after->xLeft;
  bar->markCount = 0;
  std::fill(bar->marks, bar->marks + kMaxBarLineMarks, 0);
  bar->marksRight = 0;
  bar->endStyle = 0;
  bar->endingAtEnd = EndingRecord{};
  bar->keyAtEnd = KeyRecord{};
  bar->lastOnPage = 0;
  for (long i = index; i <= count; ++i) BarAt(bars, i)->barIndex = static_cast<int32_t>(i);
  return true;
}

// Writes the copies from index start on, growing the list if needed. Records between the old end
// and start are zeroed: with 2 bars there, start 5 and count 3, the list grows to 8 and bars 2 to
// 4 stay blank. An empty request returns true and creates nothing.
bool CopyBars(long count, Handle source, Handle* destination, long start) {
  count = std::min(count, CountBarRecords(source));
  if (count <= 0 || start < 0) return true;
  const long needed = start + count;
  if (!*destination) {
    *destination = NewHandleBudget(0);
    if (!*destination) return false;
  }
  const long have = CountBarRecords(*destination);
  if (needed > have) {
    SetHandleSizeBudget(*destination, static_cast<Size>(sizeof(RecBar) * static_cast<size_t>(needed)));
    if (CountBarRecords(*destination) < needed) return false;
    std::memset(BarAt(*destination, have), 0, sizeof(RecBar) * static_cast<size_t>(needed - have));
  }
  bool ok = true;
  for (long i = 0; i < count; ++i) {
    RecBar* copy = BarAt(*destination, start + i);
    *copy = *BarAt(source, i);
    copy->barIndex = static_cast<int32_t>(start + i);
    copy->symbols = CopySymbolList(copy->symbols);
    // CopyOwned stands before ok so that it runs even after a failure; a skipped bar would go on
    // sharing the source's characters.
    ok = CopyOwned(&copy->characters) && ok;
  }
  return ok;
}

// The staff's n bars line up with the n part bars before end: 3 bars and end 10 go to part bars 7,
// 8 and 9. A range that does not fit is reported and changes nothing.
void MergeTabBar(int16_t staffInPart, Handle staffBars, Handle partBars, long end) {
  const long n = CountBarRecords(staffBars);
  if (n == 0) return;
  if (end < n || end > CountBarRecords(partBars)) {
    ReportLetalError(kModule, __LINE__, "MergeTabBar destination trop courte");
    return;
  }
  for (long i = 0; i < n; ++i) {
    const RecBar* from = BarAt(staffBars, i);
    RecBar* to = BarAt(partBars, end - n + i);
    if (staffInPart == 0 || staffInPart == 1) to->staffDistance[staffInPart] = BarAt(staffBars, 0)->staffDistance[0];
    Handle copy = CopySymbolList(from->symbols);
    const long added = CountSymbols(copy);
    if (added > 0) {
      if (!to->symbols) to->symbols = NewHandleBudget(0);
      if (to->symbols &&
          PtrAndHandBudget(*copy, to->symbols, static_cast<Size>(sizeof(RecSymbol) * static_cast<size_t>(added))) == noErr) {
        SortSymbolsByX(to->symbols);
        // The appended records now hold what the copied symbols own, so only the list's handle is
        // released; on failure the symbols go with it.
        DisposeHandleBudget(copy);
      } else {
        DisposeSymbolList(copy);
      }
    } else if (copy) {
      DisposeHandleBudget(copy);
    }
    to->yTop = std::min(to->yTop, from->yTop);
    to->yBottom = std::max(to->yBottom, from->yBottom);
  }
}

void SortSymbolsByX(Handle symbols) {
  const long count = CountSymbols(symbols);
  if (count < 2) return;
  RecSymbol* first = SymbolAt(symbols, 0);
  // Stable, so at equal XBar the symbols a part bar already had stay before the ones MergeTabBar
  // adds.
  std::stable_sort(first, first + count, [](const RecSymbol& a, const RecSymbol& b) { return a.XBar < b.XBar; });
}

long CountBarNotes(const RecBar* bar, bool withRests) {
  long n = 0;
  const long count = CountSymbols(bar->symbols);
  for (long i = 0; i < count; ++i) {
    const int32_t kind = SymbolAt(bar->symbols, i)->kind;
    if (kind == kSymbolNote || (withRests && kind == kSymbolRest)) ++n;
  }
  return n;
}

long CountBarDirections(const RecBar* bar) {
  long n = 0;
  const long count = CountSymbols(bar->symbols);
  for (long i = 0; i < count; ++i)
    if (SymbolAt(bar->symbols, i)->kind == kSymbolDirection) ++n;
  return n;
}

// After means later in the list, which is further right only if it is sorted by XBar. An index of
// -1 tests the whole list.
bool HasNoteOrRestAfter(const RecBar* bar, long index) {
  const long count = CountSymbols(bar->symbols);
  for (long i = std::max(index + 1, 0L); i < count; ++i)
    if (IsNoteOrRest(*SymbolAt(bar->symbols, i))) return true;
  return false;
}

// Changing the kind keeps the records and their indexes in place, while CountBarNotes and
// HasNoteOrRestAfter stop seeing them.
void DisableBarNotesAndRests(RecBar* bar) {
  const long count = CountSymbols(bar->symbols);
  for (long i = 0; i < count; ++i) {
    RecSymbol* s = SymbolAt(bar->symbols, i);
    if (IsNoteOrRest(*s)) s->kind = kSymbolUnidentified;
  }
}

void SetBarLineStyleAllParts(PDFDocument* document, long barIndex, bool atStart, int32_t style) {
  const long parts = CountPartRecords(document->parts);
  for (long p = 0; p < parts; ++p) {
    Handle bars = PartAt(document->parts, p)->bars;
    if (barIndex < 0 || barIndex >= CountBarRecords(bars)) continue;
    if (atStart)
      BarAt(bars, barIndex)->startStyle = style;
    else
      BarAt(bars, barIndex)->endStyle = style;
  }
}

Handle CopySymbolList(Handle symbols) {
  if (!symbols) return nullptr;
  Handle copy = HandToHandBudget(symbols);
  if (!copy) return nullptr;
  const long count = CountSymbols(copy);
  for (long i = 0; i < count; ++i) CloneSymbolData(SymbolAt(copy, i));
  return copy;
}

// Positions in the bar come from the page position: xPage 130 in a bar starting at 100 gives XBar
// 30. The symbol goes to the end whatever its XBar, so SortSymbolsByX is needed afterwards where
// order matters.
bool AppendSymbolToBar(RecBar* bar, const RecSymbol& symbol) {
  RecSymbol copy = symbol;
  copy.XBar = copy.xPage - bar->xLeft;
  copy.YBar = copy.yPage - bar->yTop;
  return AppendRecord(&bar->symbols, &copy, sizeof copy);
}

// Only XBar moves; xPage keeps its value and the list is not sorted again.
void ShiftTextSymbols(RecBar* bar, float dx) {
  const long count = CountSymbols(bar->symbols);
  for (long i = 0; i < count; ++i) {
    RecSymbol* s = SymbolAt(bar->symbols, i);
    if (s->kind == kSymbolHarmony || s->kind == kSymbolDirection) s->XBar += dx;
  }
}
