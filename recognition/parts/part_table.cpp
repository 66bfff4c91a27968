// The part table and the instrument entries of its parts.
#include "recognition/parts/part_table.h"

#include <cstring>
#include <vector>

#include "recognition/partgroups/part_groups.h"
#include "toolbox/core/log.h"
#include "toolbox/core/memory.h"

namespace {

constexpr const char* kModule = "pdfpart";
constexpr int16_t kNewEntryVolume = 64;
constexpr int32_t kFirstFrettedCode = 2400;
constexpr int32_t kLastFrettedCode = 3999;
// The longest label shown for a part, in bytes.
constexpr size_t kMaxLabelBytes = 254;
constexpr uint16_t kCarriageReturn = 13;

// The capture frees the document's tables without knowing what parts and
// entries own: from the moment a part can exist, it frees them through these.
[[maybe_unused]] const bool kFreersInstalled = [] {
  gFreePartList = FreePartList;
  gFreeInstrumentList = FreeInstrumentList;
  return true;
}();

void FreeHandle(Handle* h) {
  if (!*h) return;
  DisposeHandleBudget(*h);
  *h = nullptr;
}

bool HasText(const LabelRecord& label) { return label.nameText && GetHandleSize(label.nameText) > 0; }

// The label with its own copy of the text; false (no text) when memory ran out.
bool CopyLabel(LabelRecord* target, const LabelRecord& source) {
  *target = source;
  if (!source.nameText) return true;
  target->nameText = HandToHandBudget(source.nameText);
  return target->nameText != nullptr;
}

// A carriage return and the text appended to the label's text.
void AppendNameLine(LabelRecord* label, Handle text) {
  if (PtrAndHandBudget(&kCarriageReturn, label->nameText, sizeof kCarriageReturn) != noErr) return;
  HandAndHandBudget(text, label->nameText);
}

void FreeEntry(InstrumentEntry* entry) { FreeHandle(&entry->extra); }

// A copy of the entry with its own extra data.
bool CopyEntry(InstrumentEntry* target, const InstrumentEntry& source) {
  *target = source;
  if (!source.extra) return true;
  target->extra = HandToHandBudget(source.extra);
  return target->extra != nullptr;
}

void CollectPartName(PDFDocument* document, RecPart* part) {
  const long pageCount = CountPageRecords(document->pages);
  bool named = false;
  bool abbreviated = false;
  bool newSystemSeen = false;
  int32_t lastStaffInPart = -1;
  for (long p = document->scoreFirstPage < 0 ? 0 : document->scoreFirstPage; p < pageCount; ++p) {
    RecPage* page = PageAt(document->pages, p);
    const long staffCount = CountStaves(page->staves);
    for (long s = 0; s < staffCount && !abbreviated; ++s) {
      const RecStaff& staff = *StaffAt(page->staves, s);
      if (staff.partIndex != part->partIndex) continue;
      const bool hasName = HasText(staff.staffName);
      if (part->staffCount == 1) {
        if (!hasName) continue;
        if (!named) {
          named = CopyLabel(&part->name, staff.staffName);
        } else {
          CopyLabel(&part->abbreviation, staff.staffName);
          abbreviated = true;
        }
        continue;
      }
      // The staves of the first system come with rising numbers in the
      // part, named or not; the first that does not starts a later system.
      if (!newSystemSeen && staff.staffInPart > lastStaffInPart) {
        lastStaffInPart = staff.staffInPart;
        if (!hasName) continue;
        if (!named) named = CopyLabel(&part->name, staff.staffName);
        else if (part->name.nameText) AppendNameLine(&part->name, staff.staffName.nameText);
        continue;
      }
      newSystemSeen = true;
      if (!hasName) continue;
      CopyLabel(&part->abbreviation, staff.staffName);
      abbreviated = true;
    }
  }
}

}  // namespace

long AddPartRecord(PDFDocument* document) {
  RecPart part;
  std::memset(&part, 0, sizeof part);
  part.partIndex = int32_t(CountPartRecords(document->parts));
  part.bars = NewHandleBudget(0);
  if (!part.bars) return -1;
  part.linkedPart = -1;
  part.ambitus[0] = -9999;
  part.ambitus[1] = 9999;
  if (!AppendRecord(&document->parts, &part, sizeof part)) {
    DisposeHandleBudget(part.bars);
    return -1;
  }
  return part.partIndex;
}

bool EnsurePartCount(PDFDocument* document, long index) {
  while (CountPartRecords(document->parts) <= index)
    if (AddPartRecord(document) < 0) return false;
  return true;
}

void FreeInstrumentList(Handle entries) {
  const long count = CountInstrumentEntries(entries);
  for (long i = 0; i < count; ++i) FreeEntry(InstrumentEntryAt(entries, i));
  if (entries) DisposeHandleBudget(entries);
}

void FreePartList(Handle parts) {
  const long count = CountPartRecords(parts);
  for (long i = 0; i < count; ++i) {
    RecPart* part = PartAt(parts, i);
    FreeHandle(&part->name.nameText);
    FreeHandle(&part->abbreviation.nameText);
    DisposeBarList(part->bars);
    part->bars = nullptr;
    FreeInstrumentList(part->instruments);
    part->instruments = nullptr;
  }
  if (parts) DisposeHandleBudget(parts);
}

void FreePartInstrumentLists(PDFDocument* document) {
  const long count = CountPartRecords(document->parts);
  for (long i = 0; i < count; ++i) {
    RecPart* part = PartAt(document->parts, i);
    FreeInstrumentList(part->instruments);
    part->instruments = nullptr;
  }
}

void DeletePart(PDFDocument* document, long index) {
  const long count = CountPartRecords(document->parts);
  if (index < 0 || index >= count) return;
  // The deleted record's texts, bars and entries go with it.
  RecPart* deleted = PartAt(document->parts, index);
  FreeHandle(&deleted->name.nameText);
  FreeHandle(&deleted->abbreviation.nameText);
  DisposeBarList(deleted->bars);
  FreeInstrumentList(deleted->instruments);
  std::memmove(deleted, deleted + 1, size_t(count - index - 1) * sizeof(RecPart));
  SetHandleSizeBudget(document->parts, Size(count - 1) * Size(sizeof(RecPart)));
  for (long i = index; i < count - 1; ++i) {
    RecPart* part = PartAt(document->parts, i);
    part->partIndex = int32_t(i);
    const long entries = CountInstrumentEntries(part->instruments);
    for (long e = 0; e < entries; ++e) InstrumentEntryAt(part->instruments, e)->partIndex = int16_t(i);
  }

  const long pageCount = CountPageRecords(document->pages);
  for (long p = 0; p < pageCount; ++p) {
    RecPage* page = PageAt(document->pages, p);
    const long staffCount = CountStaves(page->staves);
    for (long s = 0; s < staffCount; ++s) {
      RecStaff* staff = StaffAt(page->staves, s);
      if (staff->partIndex == index) {
        LogError(kModule, __LINE__, "Deleting used part %d", int(index));
      } else if (staff->partIndex > index) {
        if (staff->forcedPart == staff->partIndex) --staff->forcedPart;
        --staff->partIndex;
      }
    }
  }
}

void DeleteUnusedParts(PDFDocument* document) {
  for (long i = CountPartRecords(document->parts) - 1; i >= 0; --i)
    if (!PartAt(document->parts, i)->used) DeletePart(document, i);
}

void CollectPartNames(PDFDocument* document) {
  const long count = CountPartRecords(document->parts);
  for (long i = 0; i < count; ++i) CollectPartName(document, PartAt(document->parts, i));
}

void ReversePartNameTails(PDFDocument* document) {
  const long count = CountPartRecords(document->parts);
  for (long i = 0; i < count; ++i) {
    RecPart* part = PartAt(document->parts, i);
    part->name.nameText = ReverseRightToLeftTail(part->name.nameText);
    part->abbreviation.nameText = ReverseRightToLeftTail(part->abbreviation.nameText);
  }
}

Handle FindGroupNameOfPart(PDFDocument* document, int32_t partIndex) {
  const long count = CountPartGroups(document->partGroups);
  for (long g = 0; g < count; ++g) {
    const RecPartGroup& group = *PartGroupAt(document->partGroups, g);
    if (partIndex >= group.firstStaff && partIndex <= group.lastStaff && HasText(group.name)) return group.name.nameText;
  }
  return nullptr;
}

std::string GetPartLabel(PDFDocument* document, long partIndex) {
  std::string label = GetPartGroupNames(document->partGroups, int32_t(partIndex));
  if (partIndex >= 0 && partIndex < CountPartRecords(document->parts)) {
    const std::string name = NameTextUtf8(PartAt(document->parts, partIndex)->name.nameText);
    if (!name.empty()) label += (label.empty() ? "" : "/") + name;
  }
  std::vector<char> text(label.begin(), label.end());
  text.push_back(0);
  CleanControlChars(text.data());
  return CutUtf8(text.data(), kMaxLabelBytes);
}

void ListParts(PDFDocument* document) {
  const long count = CountPartRecords(document->parts);
  ListPrintf(nullptr, "PARTS IN DOCUMENT");
  ListPrintf(nullptr, "There is %d parts in document", int(count));
  for (long i = 0; i < count; ++i) ListPrintf(nullptr, "#%d [%s]", int(i), GetPartLabel(document, i).c_str());
}

bool AddInstrumentEntry(RecPart* part, int16_t channel, int32_t instrument, int16_t pan, int32_t language) {
  InstrumentEntry entry;
  std::memset(&entry, 0, sizeof entry);
  entry.partIndex = int16_t(part->partIndex);
  entry.channel = channel;
  // A code the entry cannot hold plays as no instrument.
  entry.instrument = instrument >= INT16_MIN && instrument <= INT16_MAX ? int16_t(instrument) : int16_t(0);
  entry.volume = kNewEntryVolume;
  entry.pan = pan;
  entry.fretted = entry.instrument >= kFirstFrettedCode && entry.instrument <= kLastFrettedCode ? -1 : 0;
  entry.language = language;
  return AppendRecord(&part->instruments, &entry, sizeof entry);
}

bool StorePartInstrument(PDFDocument* document, const InstrumentEntry& entry) {
  InstrumentEntry copy;
  if (!CopyEntry(&copy, entry)) return false;
  const long count = CountInstrumentEntries(document->storedInstruments);
  for (long i = 0; i < count; ++i) {
    InstrumentEntry* stored = InstrumentEntryAt(document->storedInstruments, i);
    if (stored->partIndex != entry.partIndex) continue;
    FreeEntry(stored);
    *stored = copy;
    return true;
  }
  if (AppendRecord(&document->storedInstruments, &copy, sizeof copy)) return true;
  FreeEntry(&copy);
  return false;
}

void ApplyStoredInstruments(PDFDocument* document) {
  const long parts = CountPartRecords(document->parts);
  const long count = CountInstrumentEntries(document->storedInstruments);
  for (long i = 0; i < count; ++i) {
    const InstrumentEntry& stored = *InstrumentEntryAt(document->storedInstruments, i);
    if (stored.partIndex < 0 || stored.partIndex >= parts) continue;
    RecPart* part = PartAt(document->parts, stored.partIndex);
    InstrumentEntry copy;
    if (!CopyEntry(&copy, stored)) continue;
    if (CountInstrumentEntries(part->instruments) == 0) {
      // A part left without an entry still takes the user's choice.
      if (!AppendRecord(&part->instruments, &copy, sizeof copy)) FreeEntry(&copy);
      continue;
    }
    InstrumentEntry* first = InstrumentEntryAt(part->instruments, 0);
    FreeEntry(first);
    *first = copy;
  }
}
