// The record lists of staff detection and the later passes: counting,
// appending, and freeing what the records own.
#include "recognition/records/lyric_records.h"
#include "recognition/records/part_records.h"
#include "recognition/records/staff_records.h"
#include "recognition/records/system_records.h"

#include <cstring>

#include "toolbox/core/memory.h"
#include "toolbox/core/text_encoding.h"

namespace {

// The division rounds down, so bytes that do not fill a whole record are not counted.
long CountOf(Handle list, size_t size) {
  return list ? static_cast<long>(GetHandleSize(list) / static_cast<Size>(size)) : 0;
}

// The capture frees pages without knowing what staves own: from the moment
// a staff can exist, the capture frees the list through this.
[[maybe_unused]] const bool kFreerInstalled = [] {
  // The bool serves only to run this assignment when it is initialised, with no set-up call
  // needed.
  gFreeStaffList = FreeStaffList;
  return true;
}();

// Clears the caller's handle, so a second call does nothing. Only the block is freed: records that
// own handles of their own must give those up first.
void FreeList(Handle* list) {
  if (!*list) return;
  DisposeHandleBudget(*list);
  *list = nullptr;
}

}  // namespace

long CountLineRecords(Handle lines) { return CountOf(lines, sizeof(LineRecord)); }
long CountObliqueLines(Handle lines) { return CountOf(lines, sizeof(ObliqueLine)); }
long CountStaves(Handle staves) { return CountOf(staves, sizeof(RecStaff)); }
long CountBarRecords(Handle bars) { return CountOf(bars, sizeof(RecBar)); }
long CountSymbols(Handle symbols) { return CountOf(symbols, sizeof(RecSymbol)); }
long CountSystemRecords(Handle systems) { return CountOf(systems, sizeof(RecSystem)); }
long CountPartGroups(Handle groups) { return CountOf(groups, sizeof(RecPartGroup)); }
long CountCorrections(Handle corrections) { return CountOf(corrections, sizeof(CorrectionRecord)); }
long CountPartRecords(Handle parts) { return CountOf(parts, sizeof(RecPart)); }
long CountInstrumentEntries(Handle entries) { return CountOf(entries, sizeof(InstrumentEntry)); }

// Kind 0 matches a correction of whatever kind; otherwise key and kind must both agree. The first
// match in list order wins.
const CorrectionRecord* FindCorrection(Handle corrections, int64_t key, int32_t kind) {
  const long count = CountCorrections(corrections);
  for (long i = 0; i < count; ++i) {
    const CorrectionRecord* c = CorrectionAt(corrections, i);
    if ((kind == 0 || c->kind == kind) && c->key == key) return c;
  }
  return nullptr;
}

// The converted buffer belongs to this function and is freed once copied. A failed conversion
// gives the same empty string as a null handle.
std::string NameTextUtf8(Handle text) {
  char* utf8 = text ? UnicodeHandleToUtf8(text) : nullptr;
  std::string result = utf8 ? utf8 : "";
  if (utf8) DisposePtrBudget(utf8);
  return result;
}

std::string CutUtf8(const std::string& text, size_t n) {
  if (text.size() <= n) return text;
  // text[end] is the first byte to be dropped. While it is a continuation byte the cut would split
  // a character, so it moves back: for the bytes 61 C3 A9 and n = 2, end goes from 2 to 1 and only
  // 61 is kept.
  size_t end = n;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// The bytes are copied as they are, so handles inside the record are then shared with the list,
// and only one side may free them. If growing fails after the list was created, the empty list
// stays in *list.
bool AppendRecord(Handle* list, const void* record, size_t size) {
  if (!*list) {
    *list = NewHandleBudget(0);
    if (!*list) return false;
  }
  return PtrAndHandBudget(record, *list, static_cast<Size>(size)) == noErr;
}

// Frees nothing the record owns; a caller such as RemoveLyricRef does that first, while the record
// can still be reached.
void RemoveRecordAt(Handle list, long index, size_t size) {
  const long count = CountHandleRecords(list, size);
  if (index < 0 || index >= count) return;
  char* records = *list;
  // The tail moves before the block shrinks, or the last record would be cut off. With 5 records
  // and index 1, records 2 to 4 move down to 1 to 3 and the size becomes 4 records.
  std::memmove(records + index * size, records + (index + 1) * size, (count - index - 1) * size);
  SetHandleSizeBudget(list, static_cast<Size>((count - 1) * size));
}

// The names are indexed by symbol kind, so their order must follow the kind values up to
// kSymbolHarmony. A kind outside that range gets the first name.
const char* SymbolKindName(int32_t kind) {
  static constexpr const char* kNames[] = {"Symbol unknown", "Note", "Silence", "Clef", "Time signature",
                                           "Direction", "Harmony"};
  return kind >= 0 && kind <= kSymbolHarmony ? kNames[kind] : kNames[0];
}

long CountGlyphs(Handle glyphs) { return CountOf(glyphs, sizeof(RecGlyph)); }

// The lists outside the kind block belong to every kind: a note made kind 0
// keeps them until it is freed. The kind block's own handles need the kind.
void DisposeSymbol(RecSymbol* symbol) {
  // Lyric entries own words, so they need their own routine; the slur and effect records are freed
  // as plain blocks.
  DisposeLyricRefs(symbol->lyrics);
  symbol->lyrics = nullptr;
  FreeList(&symbol->slurs);
  FreeList(&symbol->effects);
  // Kind 0 is handled like a note because UnclassifySymbol leaves it with a note's block, whose
  // restMarks may still hold a list.
  switch (symbol->kind) {
    case kSymbolUnidentified:
    case kSymbolNote:
    case kSymbolRest: FreeList(&symbol->note.restMarks); break;
    case kSymbolDirection: FreeList(&symbol->direction.directionText); break;
    default: break;
  }
}

namespace {
// Replaces the handle by a copy of its block. On failure it becomes null, so the symbol no longer
// points at the original's list.
bool CloneOwned(Handle* list) {
  if (!*list) return true;
  *list = HandToHandBudget(*list);
  return *list != nullptr;
}
}  // namespace

// Clears the handles without freeing them, for a record whose lists now belong to another copy.
// The kind must still be the one the block was filled for, as it selects which handle is cleared.
void ForgetOwnedHandles(RecSymbol* symbol) {
  symbol->lyrics = symbol->slurs = symbol->effects = nullptr;
  switch (symbol->kind) {
    case kSymbolUnidentified:
    case kSymbolNote:
    case kSymbolRest: symbol->note.restMarks = nullptr; break;
    case kSymbolDirection: symbol->direction.directionText = nullptr; break;
    default: break;
  }
}

// Expects a bytewise copy of a symbol, whose handles still point at the original's lists, and
// gives it lists of its own. After false, the handles that could not be cloned are null, so
// DisposeSymbol on the copy leaves the original's lists alone.
bool CloneSymbolData(RecSymbol* symbol) {
  // The copy's lyrics own their own words.
  const Handle lyrics = symbol->lyrics;
  symbol->lyrics = CloneLyricRefs(lyrics);
  bool ok = !lyrics || symbol->lyrics;
  // The clone stands before "&& ok" so that it runs even after an earlier failure. Skipping it
  // would leave this handle shared, and both symbols would free it.
  ok = CloneOwned(&symbol->slurs) && ok;
  ok = CloneOwned(&symbol->effects) && ok;
  switch (symbol->kind) {
    case kSymbolUnidentified:
    case kSymbolNote:
    case kSymbolRest: ok = CloneOwned(&symbol->note.restMarks) && ok; break;
    case kSymbolDirection: ok = CloneOwned(&symbol->direction.directionText) && ok; break;
    default: break;
  }
  return ok;
}

// The handle is passed by value, so the caller must clear its own copy, as DisposeBarList and
// FreeStaffList do.
void DisposeSymbolList(Handle symbols) {
  const long count = CountSymbols(symbols);
  for (long i = 0; i < count; ++i) DisposeSymbol(SymbolAt(symbols, i));
  if (symbols) DisposeHandleBudget(symbols);
}

// The symbols and characters go first, because their handles can be reached only through the bar
// records.
void DisposeBarList(Handle bars) {
  const long count = CountBarRecords(bars);
  for (long i = 0; i < count; ++i) {
    RecBar* bar = BarAt(bars, i);
    DisposeSymbolList(bar->symbols);
    bar->symbols = nullptr;
    FreeList(&bar->characters);
  }
  if (bars) DisposeHandleBudget(bars);
}

// Works from the inside out: bars with their symbols, then symbols not yet put into bars, then the
// staff's plain lists, and the staff block last.
void FreeStaffList(Handle staves) {
  const long count = CountStaves(staves);
  for (long i = 0; i < count; ++i) {
    RecStaff* staff = StaffAt(staves, i);
    DisposeBarList(staff->bars);
    staff->bars = nullptr;
    DisposeSymbolList(staff->symbols);
    staff->symbols = nullptr;
    FreeList(&staff->modifiers);
    FreeList(&staff->staffName.nameText);
  }
  if (staves) DisposeHandleBudget(staves);
}

// The staves and the other fields of each name label stay; only the text is released.
void FreeStaffNames(PDFDocument* document) {
  const long pageCount = CountPageRecords(document->pages);
  for (long p = 0; p < pageCount; ++p) {
    Handle staves = PageAt(document->pages, p)->staves;
    const long count = CountStaves(staves);
    for (long i = 0; i < count; ++i) FreeList(&StaffAt(staves, i)->staffName.nameText);
  }
}

// Lines no staff took keep their active flag as it was, so calling this again is harmless.
void DeactivateUsedStaffLines(Handle lines) {
  const long count = CountLineRecords(lines);
  for (long i = 0; i < count; ++i) {
    LineRecord* line = LineAt(lines, i);
    if (line->usedByStaff) line->active = 0;
  }
}
