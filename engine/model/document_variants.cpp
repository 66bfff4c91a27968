// Document variants: selecting, storing and applying the working set,
// the per-variant staff entries, bar tables, and the bar edits that visit
// every variant.
#include "engine/model/document_variants.h"

#include <cstdio>
#include <cstring>

#include "engine/model/score_model.h"

// While nonzero, IsPorteeShownInVariant goes by the staff entries even in view mode 0.
// InitBaseVariant raises it for its own duration and puts the earlier value back.
uint8_t gSavingDocument = 0;

namespace {

constexpr int16_t kVariantNames = 1114;

// The result points into the handle's block, so fetch it again after anything that may resize or
// move the table.
DocumentVariant* Table(MusicDocument* document) {
  return document && document->variants ? reinterpret_cast<DocumentVariant*>(*document->variants) : nullptr;
}

VariantStaffEntry* Entries(const DocumentVariant* variant) {
  return variant && variant->staffEntries ? reinterpret_cast<VariantStaffEntry*>(*variant->staffEntries)
                                          : nullptr;
}

// A group is represented by its first staff alone: the other members get no entry of their own and
// follow that staff's visibility.
bool IsNonFirstGroupMember(Portee staff) { return GetGroupFirstPorteeHandle(staff) != staff; }

int32_t NextIdentifier(MusicDocument* document) {
  // Identifiers start at 1, because 0 marks a staff or variant that has none yet.
  if (document->largestId < 0) document->largestId = 0;
  return ++document->largestId;
}

// The working bar table replaced by a copy of `table` (null: no table).
bool ReplaceWorkingBars(Partition score, Handle table, int16_t count) {
  // The copy is made before the old table is disposed, so a failed allocation leaves the working
  // bars as they were and answers false.
  Handle copy = nullptr;
  if (table) {
    copy = CopyHandle(table);
    if (!copy) return false;
  }
  DisposeHandleAndClear(&(*score)->barTables[0]);
  (*score)->barTables[0] = copy;
  (*score)->barTableCount = copy ? count : 0;
  RequestUpdate(score, kUpdateMesures | kUpdatePages | kUpdateTimes);
  return true;
}

// The handle at `target` replaced by a copy of `source` (null: none).
void ReplaceByCopy(Handle* target, Handle source) {
  // Same order as for the bars: if the copy fails, the target keeps its old contents. A null
  // source is no failure and empties the target.
  Handle copy = source ? CopyHandle(source) : nullptr;
  if (source && !copy) return;
  DisposeHandleAndClear(target);
  *target = copy;
}

void StoreLayout(MusicDocument* document, DocumentVariant* v) {
  v->layout = document->layoutBlocks[0];
  v->layoutTrailer = document->layoutTrailer;
}

void LoadLayout(MusicDocument* document, const DocumentVariant* v) {
  document->layoutBlocks[0] = v->layout;
  document->layoutTrailer = v->layoutTrailer;
}

void StorePageTexts(MusicDocument* document, DocumentVariant* v) {
  for (int k = 0; k < kPageTextCount; ++k) v->pageTexts[k] = document->pageTexts[k];
}

void LoadPageTexts(MusicDocument* document, const DocumentVariant* v) {
  for (int k = 0; k < kPageTextCount; ++k) document->pageTexts[k] = v->pageTexts[k];
}

// The caller owns the new handle. Null can mean no marks as well as a failed copy.
Handle CopyBreakMarks(Portee staff) {
  PorteeHeader* h = GetPorteeHeader(staff);
  return h && h->breakMarks ? CopyHandle(h->breakMarks) : nullptr;
}

void ReplaceBreakMarks(Portee staff, Handle marks) {
  PorteeHeader* h = GetPorteeHeader(staff);
  if (!h) return;
  Handle copy = marks ? CopyHandle(marks) : nullptr;
  if (marks && !copy) return;
  // Looked up again because copying allocates memory, which may move the block the header pointer
  // refers to.
  h = GetPorteeHeader(staff);
  DisposeHandleAndClear(&h->breakMarks);
  h->breakMarks = copy;
}

// After storing a real variant, the parts it does not own go to the base.
void StoreUnownedIntoBase(MusicDocument* document, int i) {
  DocumentVariant* v = GetVariant(document, i);
  DocumentVariant* base = MakeVariant(document, -1);
  Partition score = document->currentScore;
  // An index outside the table resolves to the base, which has nothing to hand over to itself.
  if (!v || !base || v == base || !score) return;
  if (!v->owns[kOwnsLayout]) {
    StoreLayout(document, base);
    // The base keeps the bars as they were edited, widths and breaks too.
    StoreVariantBarTable(document, -1);
    LoadVariantBarTable(document, -1);
  }
  base = GetVariant(document, -1);
  v = GetVariant(document, i);
  if (!v->owns[kOwnsLayoutDefaults]) base->layoutDefaults = (*score)->layoutDefaults;
  if (!v->owns[kOwnsImportSettings]) base->importSettings = (*score)->settings;
  if (!v->owns[kOwnsExtraByte]) base->extraByte = 0;
  // The base receives part groups only when its own flag claims them, the same condition as in
  // StoreVariantPartGroups.
  if (!v->owns[kOwnsPartGroups] && base->owns[kOwnsPartGroups]) ReplaceByCopy(&base->partGroups, (*score)->partGroups);
  if (!v->owns[kOwnsPageTexts]) StorePageTexts(document, base);
  bool breaks = !v->owns[kOwnsBreakMarks], blocks = !v->owns[kOwnsDisplayBlocks];
  if (!breaks && !blocks) return;
  for (int s = 0; s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    if (IsNonFirstGroupMember(staff)) continue;
    // Staves without a base entry are skipped; nothing is appended to the base here.
    int e = FindVariantStaffEntry(document, -1, staff);
    if (e < 0 || !Entries(base)) continue;
    if (breaks) {
      Handle copy = CopyBreakMarks(staff);
      // The entry is located only after the marks are copied, since that allocation may move the
      // entries block. The entry then owns the copy.
      VariantStaffEntry& entry = Entries(base)[e];
      DisposeHandleAndClear(&entry.breakMarks);
      entry.breakMarks = copy;
    }
    if (blocks) {
      PorteeDisplayBlock block;
      GetPorteeDisplayBlock(staff, &block);
      Entries(base)[e].display = block;
    }
  }
}

}  // namespace

int CountVariants(const MusicDocument* document) {
  if (!document || !document->variants) return 0;
  return static_cast<int>(GetHandleSize(document->variants) / static_cast<Size>(sizeof(DocumentVariant)));
}

// Any index outside the table, -1 included, answers the base, which is null until MakeVariant has
// created it.
DocumentVariant* GetVariant(MusicDocument* document, int i) {
  if (!document) return nullptr;
  if (i >= 0 && i < CountVariants(document)) return Table(document) + i;
  return document->baseVariant;
}

// Differs from GetVariant only in creating a missing base; it does not add a variant to the table,
// so an index past the end also yields the base.
DocumentVariant* MakeVariant(MusicDocument* document, int i) {
  if (!document) return nullptr;
  if (i >= 0 && i < CountVariants(document)) return Table(document) + i;
  if (!document->baseVariant) {
    document->baseVariant = reinterpret_cast<DocumentVariant*>(NewPtrClear(sizeof(DocumentVariant)));
    if (document->baseVariant) {
      // The cleared record starts with no owned parts, no handles and identifier 0; the settings
      // and layout are the parts for which zeros will not do.
      document->baseVariant->importSettings = gDefaultScoreSettings;
      document->baseVariant->layoutDefaults = gCurrentLayoutDefaults;
      InitLayoutBlock(&document->baseVariant->layout, 0);
    }
  }
  return document->baseVariant;
}

int FindVariantById(MusicDocument* document, int32_t identifier) {
  if (identifier == -1) return -1;
  if (document && document->baseVariant && identifier == document->baseVariant->identifier) return -1;
  DocumentVariant* table = Table(document);
  for (int i = 0, n = CountVariants(document); i < n; ++i)
    if (table[i].identifier == identifier) return i;
  // Not found is -2 because -1 is the base. Test for it before calling GetVariant, which would
  // answer the base for both.
  return -2;
}

void GetVariantName(MusicDocument* document, int32_t identifier, char buffer[255]) {
  buffer[0] = 0;
  if (identifier <= 0 && identifier >= -3) {
    // Identifiers 0 down to -3 map to menu texts 1 to 4; for example, -2 gives text 3.
    std::snprintf(buffer, 255, "%s", GetVariantMenuText(1 - identifier));
    return;
  }
  DocumentVariant* table = Table(document);
  for (int i = 0, n = CountVariants(document); i < n; ++i) {
    if (table[i].identifier != identifier) continue;
    // At most 254 characters are read from the name, which leaves room in the buffer for the
    // terminating null.
    std::snprintf(buffer, 255, "%.*s", 254, table[i].name);
    return;
  }
  std::snprintf(buffer, 255, "???");
}

const char* GetVariantMenuText(int n) {
  if (n < 1 || n > CountStrList(kVariantNames)) return "";
  return GetIndCString(kVariantNames, static_cast<int16_t>(n));
}

// The base keeps its identifier and, among equal ones in the table, the first is kept; the rest
// are renumbered. With base 1 and table 2, 2, 1 the table becomes 2, 3, 4 and the answer is 4.
int32_t DedupVariantIds(MusicDocument* document) {
  if (!document) return 0;
  int32_t base = document->baseVariant ? document->baseVariant->identifier : 0;
  int32_t largest = base > 0 ? base : 0;
  DocumentVariant* table = Table(document);
  int n = CountVariants(document);
  for (int i = 0; i < n; ++i) {
    int32_t id = table[i].identifier;
    bool repeated = id == base && id != 0;
    for (int j = 0; !repeated && j < i; ++j) repeated = id != 0 && table[j].identifier == id;
    if (repeated) table[i].identifier = 0;
    if (table[i].identifier > largest) largest = table[i].identifier;
  }
  // Numbers are handed out in a second pass, once the largest is known, so a new one cannot equal
  // an identifier further down the table.
  for (int i = 0; i < n; ++i)
    if (table[i].identifier == 0 && largest < INT32_MAX) table[i].identifier = ++largest;
  return largest;
}

// Copies the working set into the variant whether or not it owns the parts; only part groups
// depend on the flag. Ownership otherwise matters when the set is loaded again.
void StoreVariant(MusicDocument* document, int i) {
  DocumentVariant* v = MakeVariant(document, i);
  Partition score = document ? document->currentScore : nullptr;
  if (!v || !score) return;
  StoreLayout(document, v);
  v->layoutDefaults = (*score)->layoutDefaults;
  v->importSettings = (*score)->settings;
  v->extraByte = 0;
  StoreVariantStaves(document, i);
  StoreVariantBarTable(document, i);
  StoreVariantPartGroups(document, i);
  StorePageTexts(document, GetVariant(document, i));
}

void SelectVariant(MusicDocument* document, int a) {
  if (!document) return;
  Partition score = document->currentScore;
  int b = document->currentVariant;
  // The outgoing working set must be stored before anything is loaded over it. A currentVariant
  // below -1 skips this step.
  if (b >= -1 && score) {
    StoreVariant(document, b);
    if (b >= 0 && b < CountVariants(document)) StoreUnownedIntoBase(document, b);
  }
  // An index outside the table selects the base.
  if (a >= CountVariants(document) || a < -1) a = -1;
  document->currentVariant = static_cast<int16_t>(a);
  if (!score) return;
  DocumentVariant* v = GetVariant(document, a);
  if (!v) return;
  ApplyVariantStaves(document, a);
  // A part the variant does not own comes from the base; selecting the
  // base itself leaves such parts as they are.
  DocumentVariant* base = GetVariant(document, -1);
  const DocumentVariant* layout = v->owns[kOwnsLayout] ? v : a >= 0 ? base : nullptr;
  if (layout) {
    LoadLayout(document, layout);
    LoadVariantBarTable(document, layout == v ? a : -1);
  }
  // Runs after the bar table may have been replaced, so the numbering is done on the bars now in
  // use.
  NumberMesures(score);
  // Both records are fetched again, as the calls above may have moved the table they point into.
  v = GetVariant(document, a);
  base = GetVariant(document, -1);
  auto from = [&](VariantOwnership part) -> const DocumentVariant* {
    return v->owns[part] ? v : a >= 0 ? base : nullptr;
  };
  if (const DocumentVariant* source = from(kOwnsLayoutDefaults)) (*score)->layoutDefaults = source->layoutDefaults;
  if (const DocumentVariant* source = from(kOwnsImportSettings)) (*score)->settings = source->importSettings;
  if (const DocumentVariant* source = from(kOwnsPartGroups)) LoadVariantPartGroups(document, source == v ? a : -1);
  if (const DocumentVariant* source = from(kOwnsPageTexts)) LoadPageTexts(document, source);
}

void InitBaseVariant(MusicDocument* document) {
  if (!document) return;
  uint8_t saving = gSavingDocument;
  gSavingDocument = 1;
  int previous = document->currentVariant;
  // With currentVariant already at -1, the SelectVariant call below stores the outgoing set into
  // the base and leaves the previous variant's stored data alone.
  document->savedVariant = document->currentVariant = -1;
  DocumentVariant* base = MakeVariant(document, -1);
  if (base) {
    if (base->identifier == 0) base->identifier = NextIdentifier(document);
    // Set before StoreVariant, which would otherwise leave out the part groups.
    for (uint8_t& flag : base->owns) flag = 1;
    StoreVariant(document, -1);
    if (previous >= 0 && previous < CountVariants(document)) SelectVariant(document, previous);
  }
  gSavingDocument = saving;
}

int CountVariantStaffEntries(const DocumentVariant* variant) {
  if (!variant || !variant->staffEntries) return 0;
  return static_cast<int>(GetHandleSize(variant->staffEntries) / static_cast<Size>(sizeof(VariantStaffEntry)));
}

int FindVariantStaffEntry(MusicDocument* document, int a, Portee staff) {
  if (!document || !staff) return -1;
  staff = GetGroupFirstPorteeHandle(staff);
  DocumentVariant* v = GetVariant(document, a);
  if (!v) return -1;
  if (v->staffEntries) {
    const VariantStaffEntry* entries = Entries(v);
    for (int e = 0, n = CountVariantStaffEntries(v); e < n; ++e)
      if (entries[e].identifier == (*staff)->identifier) return e;
    return -1;
  }
  // With no entries stored and no variants, a visible staff answers its own index, so a result of
  // 0 or more does not by itself mean there is an entry to read.
  if (CountVariants(document) == 0 && (*staff)->score)
    return IsPorteeVisible((*staff)->score, (*staff)->index) ? (*staff)->index : -1;
  return -1;
}

bool AppendVariantStaffEntry(MusicDocument* document, int i, Portee staff) {
  DocumentVariant* v = MakeVariant(document, i);
  if (!v || !staff) return false;
  // Entries are matched to staves by identifier, so a staff still at 0 gets one before it is
  // recorded.
  if ((*staff)->identifier == 0) (*staff)->identifier = NextIdentifier(document);
  VariantStaffEntry entry{};
  entry.identifier = (*staff)->identifier;
  entry.breakMarks = CopyBreakMarks(staff);
  GetPorteeDisplayBlock(staff, &entry.display);
  v = GetVariant(document, i);
  if (!v->staffEntries) v->staffEntries = NewHandle(0);
  // PtrAndHand appends the entry's bytes, so the stored entry takes over the break marks handle;
  // on failure it is still ours to dispose.
  if (!v->staffEntries || PtrAndHand(&entry, v->staffEntries, sizeof entry) != noErr) {
    DisposeHandleAndClear(&entry.breakMarks);
    return false;
  }
  return true;
}

void DeleteVariantStaffEntry(DocumentVariant* v, int e) {
  int n = CountVariantStaffEntries(v);
  if (e < 0 || e >= n) return;
  VariantStaffEntry* entries = Entries(v);
  // The marks go first, because the move overwrites this entry. Later entries carry their handles
  // along: deleting entry 1 of 4 moves two entries down.
  DisposeHandleAndClear(&entries[e].breakMarks);
  std::memmove(entries + e, entries + e + 1, (n - e - 1) * sizeof(VariantStaffEntry));
  SetHandleSize(v->staffEntries, (n - 1) * static_cast<Size>(sizeof(VariantStaffEntry)));
}

void FreeVariantStaffEntries(DocumentVariant* v) {
  if (!v) return;
  while (CountVariantStaffEntries(v) > 0) DeleteVariantStaffEntry(v, 0);
  DisposeHandleAndClear(&v->staffEntries);
}

void StoreVariantStaves(MusicDocument* document, int i) {
  DocumentVariant* v = MakeVariant(document, i);
  Partition score = document ? document->currentScore : nullptr;
  if (!v || !score) return;
  FreeVariantStaffEntries(v);
  // An empty handle is not the same as null: ApplyVariantStaves does nothing on null, but hides
  // the staves when the list is empty.
  v->staffEntries = NewHandle(0);
  for (int s = 0; s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    // Hidden staves are recorded by absence: no entry means hidden when the variant is applied.
    if (!IsNonFirstGroupMember(staff) && !(*staff)->hiddenInVariant) AppendVariantStaffEntry(document, i, staff);
  }
}

void ApplyVariantStaves(MusicDocument* document, int a) {
  DocumentVariant* v = GetVariant(document, a);
  Partition score = document ? document->currentScore : nullptr;
  if (!v || !score || !v->staffEntries) return;
  for (int s = 0; s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    // A group member copies the staff before it, which this pass has already settled, so members
    // must directly follow their group's first staff.
    if (s > 0 && IsNonFirstGroupMember(staff)) {
      (*staff)->hiddenInVariant = (*(*score)->portees[s - 1])->hiddenInVariant;
      continue;
    }
    int e = FindVariantStaffEntry(document, a, staff);
    if (e < 0) {
      (*staff)->hiddenInVariant = 1;
      continue;
    }
    (*staff)->hiddenInVariant = 0;
    v = GetVariant(document, a);
    if (v->owns[kOwnsBreakMarks]) ReplaceBreakMarks(staff, Entries(v)[e].breakMarks);
    if (v->owns[kOwnsDisplayBlocks]) {
      // Copied to a local so that no pointer into the entries block is held while the staff is
      // changed.
      PorteeDisplayBlock block = Entries(v)[e].display;
      SetPorteeDisplayBlock(staff, &block);
      MeasureLyricLine(staff, kTexteLyric1);
      MeasureLyricLine(staff, kTexteLyric2);
    }
  }
  CheckPlayedSequence(score);
}

bool RemovePorteeFromVariants(Partition score, int staffIndex) {
  MusicDocument* document = score ? (*score)->document : nullptr;
  Portee staff = GetPortee(score, staffIndex);
  if (!document || !staff) return true;
  // Starts at -1 to take in the base. The staff must still be in the score, since it is looked up
  // by index and matched by identifier.
  for (int i = -1, n = CountVariants(document); i < n; ++i) {
    DocumentVariant* v = GetVariant(document, i);
    if (!v || !v->staffEntries) continue;
    int e = FindVariantStaffEntry(document, i, staff);
    if (e >= 0) DeleteVariantStaffEntry(GetVariant(document, i), e);
  }
  return true;
}

bool IsPorteeShownInVariant(MusicDocument* document, Portee staff) {
  if (!document || !staff) return false;
  staff = GetGroupFirstPorteeHandle(staff);
  Partition score = (*staff)->score;
  if (CountVariants(document) > 0) {
    // View mode 0 shows all staves whatever the variant lists, except while gSavingDocument is
    // set.
    if (score && (*score)->viewMode == 0 && !gSavingDocument) return true;
    return FindVariantStaffEntry(document, document->currentVariant, staff) >= 0;
  }
  return score && IsPorteeVisible(score, (*staff)->index);
}

void StoreVariantBarTable(MusicDocument* document, int i) {
  DocumentVariant* v = MakeVariant(document, i);
  Partition score = document ? document->currentScore : nullptr;
  if (!v || !score) return;
  Handle copy = (*score)->barTables[0] ? CopyHandle((*score)->barTables[0]) : nullptr;
  v = GetVariant(document, i);
  DisposeHandleAndClear(&v->barTable);
  v->barTable = copy;
  v->barCount = copy ? (*score)->barTableCount : 0;
}

// The working score gets its own copy, so later bar edits do not reach the variant until
// StoreVariantBarTable is called.
bool LoadVariantBarTable(MusicDocument* document, int i) {
  DocumentVariant* v = GetVariant(document, i);
  Partition score = document ? document->currentScore : nullptr;
  if (!v || !score) return false;
  return ReplaceWorkingBars(score, v->barTable, v->barCount);
}

void StoreVariantPartGroups(MusicDocument* document, int i) {
  DocumentVariant* v = GetVariant(document, i);
  Partition score = document ? document->currentScore : nullptr;
  if (v && score && v->owns[kOwnsPartGroups]) ReplaceByCopy(&v->partGroups, (*score)->partGroups);
}

// Unlike storing, loading does not check ownership: the caller picks the source, and a source
// without groups clears the working ones.
void LoadVariantPartGroups(MusicDocument* document, int i) {
  DocumentVariant* v = GetVariant(document, i);
  Partition score = document ? document->currentScore : nullptr;
  if (v && score) ReplaceByCopy(&(*score)->partGroups, v->partGroups);
}

// Visits the stored groups of the base and the table, not the score's working groups. The callback
// gets the stored handle itself, so its edits take effect in place.
void ForEachVariantPartGroups(Partition score, void (*apply)(Handle groups, void* context), void* context) {
  MusicDocument* document = score ? (*score)->document : nullptr;
  if (!document || document->currentScore != score || CountVariants(document) == 0) return;
  for (int i = -1, n = CountVariants(document); i < n; ++i) {
    DocumentVariant* v = GetVariant(document, i);
    if (v && v->partGroups) apply(v->partGroups, context);
  }
}

void FixupVariantsAfterLoad(MusicDocument* document) {
  Partition score = document ? document->currentScore : nullptr;
  for (int i = 0, n = CountVariants(document); i < n; ++i) {
    DocumentVariant* v = GetVariant(document, i);
    // Runs backwards so that a deletion shifts only entries already checked.
    for (int e = CountVariantStaffEntries(v) - 1; e >= 0; --e) {
      bool found = false;
      for (int s = 0; score && !found && s < (*score)->porteeCount; ++s)
        found = (*(*score)->portees[s])->identifier == Entries(v)[e].identifier;
      if (!found) DeleteVariantStaffEntry(v, e);
    }
  }
}

// Releases what the record holds, not the record: table records live inside the variants handle,
// and FreeVariants disposes of the base block itself.
void FreeDocumentVariant(DocumentVariant* v) {
  if (!v) return;
  FreeVariantStaffEntries(v);
  DisposeHandleAndClear(&v->barTable);
  v->barCount = 0;
  DisposeHandleAndClear(&v->partGroups);
}

void FreeVariants(MusicDocument* document) {
  if (!document) return;
  // The handles inside the records must be released before the table that holds the only pointers
  // to them.
  for (int i = 0, n = CountVariants(document); i < n; ++i) FreeDocumentVariant(Table(document) + i);
  DisposeHandleAndClear(&document->variants);
  if (document->baseVariant) {
    FreeDocumentVariant(document->baseVariant);
    DisposePtr(reinterpret_cast<Ptr>(document->baseVariant));
    document->baseVariant = nullptr;
  }
  document->currentVariant = document->savedVariant = -1;
}

bool EditBarsInEveryVariant(Partition score, bool (*edit)(Partition score, void* context), void* context) {
  MusicDocument* document = score ? (*score)->document : nullptr;
  // Without variants the base is stored again before it is next used.
  if (!document || document->currentScore != score || CountVariants(document) == 0) return edit(score, context);
  int current = document->currentVariant;
  // The loop overwrites the working bars, so they are saved first. With two variants and 1
  // current, the bars go into 1, then the base, 0 and 1 are each loaded, edited and stored, and 1
  // is loaded back.
  StoreVariantBarTable(document, current);
  bool done = true;
  for (int i = -1, n = CountVariants(document); i < n; ++i) {
    if (!LoadVariantBarTable(document, i)) {
      // A variant whose bars cannot be loaded keeps its stored table unedited; the others are
      // still visited and the result is false.
      done = false;
      continue;
    }
    if (!edit(score, context)) done = false;
    StoreVariantBarTable(document, i);
  }
  LoadVariantBarTable(document, current);
  return done;
}
