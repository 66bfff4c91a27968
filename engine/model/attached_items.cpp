/*
 * Manages the extension records that staff objects refer to by index, with the symbols, grace-note
 * marks and play settings kept in them. Adding a symbol or mark creates the record on demand, and
 * removing the last symbol releases it for reuse if nothing else needs it. Adding a symbol also
 * writes its playing effect into record and object, then a recount rebuilds the summary flags from
 * the active symbols. Tables and symbol lists are handles whose blocks may move when they grow, so
 * pointers into them must be fetched again afterwards.
 */
#include "engine/model/attached_items.h"

#include <cstring>

#include "engine/model/staff_objects.h"
#include "engine/model/staves.h"

namespace {

// Counted in records, not bytes.
constexpr int kTableGrowth = 32;
constexpr int kLastSymbolKind = 110;

// The summary byte a symbol kind sets while it is active.
enum class PlayFlag : uint8_t { None, Bend, ModulationA, ModulationB, Trill, Ornament, Tremolo, Legato, Accent, Timing };

// A kind maps to one flag at most. None means the symbol leaves the summary bytes alone, though
// ApplyObjetSymbolPlay may still change other settings for it.
PlayFlag FlagOfKind(int kind) {
  switch (kind) {
    case 1: case 2: return PlayFlag::Legato;
    case 8: case 9: case 10: return PlayFlag::Bend;
    case 13: case 35: return PlayFlag::ModulationA;
    case 21: return PlayFlag::ModulationB;
    case 29: case 30: case 36: case 37: case 38: case 39: return PlayFlag::Ornament;
    case 31: case 32: case 33: case 34: return PlayFlag::Trill;
    case 43: case 57: case 58: return PlayFlag::Timing;
    case 51: case 52: case 53: case 54: return PlayFlag::Tremolo;
    case 59: case 65: case 66: case 69: case 70: case 73: case 74: return PlayFlag::Accent;
    default: return PlayFlag::None;
  }
}

// Velocity and played length that a kind writes into its object; 0 = left.
struct ObjetPlay {
  uint8_t kind, velocity;
  int16_t playedLength;
};
// Because 0 means left alone, a row can set one value without the other: {59, 0, 100} writes only
// the played length, while {65, 80, 100} writes velocity 80 and played length 100.
constexpr ObjetPlay kObjetPlay[] = {
    {11, 30, 0},   {55, 100, 0},  {56, 100, 0},  {59, 0, 100},  {60, 0, 50},   {61, 0, 75},
    {62, 0, 75},   {63, 0, 25},   {64, 0, 25},   {65, 80, 100}, {66, 80, 100}, {67, 80, 35},
    {68, 80, 35},  {69, 127, 20}, {70, 127, 20}, {73, 0, 25},   {74, 0, 25},   {75, 127, 10},
    {76, 127, 10}, {94, 80, 0},   {95, 0, 80},   {101, 0, 10},  {102, 0, 10},
};

// What removing a kind puts back into its object.
bool ResetsVelocity(int kind) {
  return kind == 11 || kind == 55 || kind == 56 || kind == 94 || (kind >= 60 && kind <= 62) ||
         (kind >= 65 && kind <= 70) || kind == 75 || kind == 76 || kind == 101 || kind == 102;
}
bool ResetsPlayedLength(int kind) {
  return (kind >= 60 && kind <= 62) || (kind >= 65 && kind <= 70) || kind == 75 || kind == 76 || kind == 101 ||
         kind == 102 || kind == 49 || kind == 50 || kind == 59 || kind == 63 || kind == 64 || kind == 73 ||
         kind == 74 || kind == 95;
}

// Indexed by kind - 77, so the order must follow the range in IsAlterationKind: kind 79 takes
// entry 2, which is -80.
constexpr int16_t kAlterations[] = {25, -20, -80, 120, 180, -175};
// One row for each of the kinds 8, 9 and 10. A row must stay as long as ParamEffet::bend, because
// it is copied whole with the size of that field.
constexpr int16_t kBends[3][5] = {{0, 25, 32000, 0, 100}, {0, 0, 0, 35, 100}, {32, 12, 32, 12, 100}};

bool IsAlterationKind(int kind) { return kind >= 77 && kind <= 82; }

// Only switches flags on; clearing them is left to RecountParamEffet. Trill and ornament also
// remember the kind, so with several such symbols the last one passed in wins.
void SetFlag(ParamEffet* r, PlayFlag flag, int kind) {
  switch (flag) {
    case PlayFlag::None: break;
    case PlayFlag::Bend: r->bendOn = 1; break;
    case PlayFlag::ModulationA: r->modulationAOn = 1; break;
    case PlayFlag::ModulationB: r->modulationBOn = 1; break;
    case PlayFlag::Trill:
      r->trillOn = 1;
      r->trillKind = static_cast<int16_t>(kind);
      break;
    case PlayFlag::Ornament:
      r->ornamentOn = 1;
      r->ornamentKind = static_cast<int16_t>(kind);
      break;
    case PlayFlag::Tremolo: r->tremoloOn = 1; break;
    case PlayFlag::Legato: r->legatoTechniqueOn = 1; break;
    case PlayFlag::Accent: r->accentCombinationOn = 1; break;
    case PlayFlag::Timing: r->timingMarkOn = 1; break;
  }
}

ParamEffet* Table(Portee staff) {
  return (*staff)->paramEffets ? reinterpret_cast<ParamEffet*>(*(*staff)->paramEffets) : nullptr;
}

bool ValidObjet(Portee staff, int object) { return staff && object >= 0 && object < (*staff)->objectCount; }

ObjetSymbol* Symbols(Handle list) { return list ? reinterpret_cast<ObjetSymbol*>(*list) : nullptr; }

// A copy of a symbol list, or null for none (or when memory runs out).
Handle CopySymbolList(Handle list) { return list ? CopyHandle(list) : nullptr; }

// Copies bytes rather than casting the pointer, so the target in a byte array needs no alignment.
// The value is stored in the machine's own byte order.
void WriteShort(uint8_t* at, int16_t value) { std::memcpy(at, &value, sizeof value); }

}  // namespace

// ---- Records and tables ----

void InitParamEffet(Portee staff, ParamEffet* r) {
  // Zeroing also drops the symbols handle without disposing of it, so a record that owns a list
  // must have it freed before it comes here.
  std::memset(r, 0, sizeof *r);
  (void)staff;  // staves keep no tie defaults of their own yet
  r->owner = -1;
  r->trillOption = 1;
  r->trillNoteValue = 32;
  r->trillValue = 100;
  r->trillLength = 1;
  r->ornamentNoteValue = 32;
  r->hitVolume = 100;
  r->fermataLength = 200;
  r->graceShare = 32;
  r->unnamedBytes[0] = 32;
  r->graceCurve = 1;
  r->graceSlash = 1;
  r->spreadStep = 20;
  r->spreadLength = 4;
  // Partners are staff numbers and 0 could be a real staff, so none has to be -1. The start and
  // end keys use 0 for none and are covered by the zeroing.
  r->slur.startPartner = -1;
  r->slur.endPartner = -1;
  r->tie.startPartner = -1;
  r->tie.endPartner = -1;
  const int16_t tieShape[5] = {50, 1, 1, 12, 6};
  std::memcpy(r->tie.shape, tieShape, sizeof tieShape);
}

// Reuses the first free slot before growing, which keeps the indexes held by objects valid. A new
// table starts with room for one record; when that is used, the capacity goes from 1 to 33.
// Returns -1 and leaves the count unchanged when memory or the 16-bit count runs out.
int NewParamEffet(int16_t* count, Handle* table) {
  if (!count || !table || *count < 0) return -1;
  ParamEffet* records = *table ? reinterpret_cast<ParamEffet*>(**table) : nullptr;
  for (int i = 0; i < *count; ++i) {
    if (records[i].freeSlot) {
      InitParamEffet(nullptr, &records[i]);
      return i;
    }
  }
  if (*count == INT16_MAX) return -1;
  // The capacity is derived from the handle's size, so it may exceed the count; the records beyond
  // the count are unused and are initialised only when handed out.
  int capacity = *table ? static_cast<int>(GetHandleSize(*table) / static_cast<Size>(sizeof(ParamEffet))) : 0;
  if (!*table) {
    Handle created = NewHandleClear(sizeof(ParamEffet));
    if (!created) return -1;
    *table = created;
  } else if (*count >= capacity) {
    SetHandleSize(*table, static_cast<Size>((capacity + kTableGrowth) * sizeof(ParamEffet)));
    if (MemError() != noErr) return -1;
  }
  int index = (*count)++;
  InitParamEffet(nullptr, reinterpret_cast<ParamEffet*>(**table) + index);
  return index;
}

int NewPorteeParamEffet(Portee staff) {
  if (!staff) return -1;
  // Works on local copies and stores them back afterwards, so no pointer into the staff's own
  // block is held while memory is allocated. On failure both values come back unchanged.
  int16_t count = (*staff)->paramEffetCount;
  Handle table = (*staff)->paramEffets;
  int index = NewParamEffet(&count, &table);
  (*staff)->paramEffetCount = count;
  (*staff)->paramEffets = table;
  return index;
}

// Also returns free slots, so callers that need a live record must test freeSlot, as
// GetObjetParamEffet does. The pointer lasts only until the table grows.
ParamEffet* PorteeParamEffet(Portee staff, int index) {
  if (!staff || index < 0 || index >= (*staff)->paramEffetCount || !(*staff)->paramEffets) return nullptr;
  return Table(staff) + index;
}

ParamEffet* GetObjetParamEffet(Portee staff, int object) {
  if (!ValidObjet(staff, object)) return nullptr;
  ParamEffet* r = PorteeParamEffet(staff, Objets(staff)[object].paramIndex);
  return r && !r->freeSlot ? r : nullptr;
}

// The object's index is written only after a record was obtained, so a failure leaves the object
// as it was.
int GetOrAddObjetParamEffet(Portee staff, int object) {
  if (!ValidObjet(staff, object)) return -1;
  if (GetObjetParamEffet(staff, object)) return Objets(staff)[object].paramIndex;
  int index = NewPorteeParamEffet(staff);
  if (index < 0) return -1;
  InitParamEffet(staff, Table(staff) + index);
  Objets(staff)[object].paramIndex = static_cast<int16_t>(index);
  return index;
}

// On success the copy owns its own duplicate of the symbol list, which the caller has to free. A
// bad index fills the copy with defaults, whereas a free slot leaves it untouched; both return
// false.
bool GetParamEffet(Portee staff, int index, ParamEffet* copy) {
  const ParamEffet* r = PorteeParamEffet(staff, index);
  if (!r) {
    InitParamEffet(staff, copy);
    return false;
  }
  if (r->freeSlot) return false;
  *copy = *r;
  copy->symbols = CopySymbolList(r->symbols);
  return true;
}

void SetParamEffet(Portee staff, int index, const ParamEffet* record) {
  ParamEffet* r = PorteeParamEffet(staff, index);
  if (!r || !record) return;
  // The new list is duplicated before the old one is freed, so passing the very record stored at
  // this index still works.
  Handle symbols = CopySymbolList(record->symbols);
  FreeParamEffetSymbols(r);
  *r = *record;
  r->symbols = symbols;
}

void SetObjetParamEffet(Portee staff, int object, const ParamEffet* record) {
  if (!ValidObjet(staff, object) || !record) return;
  ParamEffet* r = GetObjetParamEffet(staff, object);
  if (!r) {
    int index = GetOrAddObjetParamEffet(staff, object);
    if (index >= 0) SetParamEffet(staff, index, record);
    return;
  }
  // An object that already has a record keeps its other settings; only the symbols are taken over,
  // appended after its own. Without a record, the whole of the given one is copied.
  if (record->symbols) {
    if (!r->symbols) {
      r->symbols = CopySymbolList(record->symbols);
    } else {
      HandAndHand(record->symbols, r->symbols);
    }
  }
  RecountParamEffet(r);
}

void FreeParamEffet(Portee staff, int index) {
  ParamEffet* r = PorteeParamEffet(staff, index);
  if (!r) return;
  FreeParamEffetSymbols(r);
  // The slot stays in the table and the count does not shrink, because removing it would shift the
  // indexes other objects hold.
  r->freeSlot = 1;
}

bool IsParamEffetUsed(const ParamEffet* r) {
  // Testing the first mark is enough for marks made by AddObjetMark, which fills the lowest free
  // slot. Play settings alone do not keep a record alive.
  return CountObjetSymbols(r->symbols) > 0 || r->marks[0].used || r->slur.startKey || r->slur.endKey ||
         r->tie.startKey || r->tie.endKey || r->caption[0] || r->runLength != 0 || r->twoNoteTremolo;
}

// True only when the record was freed just now; the caller must then set the object's paramIndex
// to -1, or it would point at a slot that can be handed to another object.
bool ReleaseParamEffetIfEmpty(Portee staff, int index) {
  ParamEffet* r = PorteeParamEffet(staff, index);
  if (!r || r->freeSlot || IsParamEffetUsed(r)) return false;
  FreeParamEffet(staff, index);
  return true;
}

void FreeParamEffetSymbols(ParamEffet* r) {
  if (r && r->symbols) DisposeHandleAndClear(&r->symbols);
}

// Disposes of the table as well as the lists, so the caller must forget the handle.
void FreeParamEffetSymbolLists(Handle table, int count) {
  if (!table) return;
  auto* records = reinterpret_cast<ParamEffet*>(*table);
  for (int i = 0; i < count; ++i) FreeParamEffetSymbols(&records[i]);
  DisposeHandle(table);
}

Handle CopyParamEffetTable(Handle table, int count) {
  if (!table) return nullptr;
  Handle copy = CopyHandle(table);
  if (!copy) return nullptr;
  auto* records = reinterpret_cast<ParamEffet*>(*copy);
  // The block copy still holds the source's list handles. All are cleared before any list is
  // duplicated, so that the cleanup after a failure frees only lists made here and not those of
  // the source.
  for (int i = 0; i < count; ++i) records[i].symbols = nullptr;
  for (int i = 0; i < count; ++i) {
    Handle source = reinterpret_cast<ParamEffet*>(*table)[i].symbols;
    if (!source) continue;
    Handle symbols = CopySymbolList(source);
    if (!symbols) {
      FreeParamEffetSymbolLists(copy, count);
      return nullptr;
    }
    reinterpret_cast<ParamEffet*>(*copy)[i].symbols = symbols;
  }
  return copy;
}

// Records in use keep their symbols: only the records nothing needs go.
void PruneParamEffets(Portee staff) {
  if (!staff) return;
  for (int i = 0; i < (*staff)->objectCount; ++i) {
    int index = Objets(staff)[i].paramIndex;
    if (index < 0) continue;
    const ParamEffet* r = PorteeParamEffet(staff, index);
    // Covers stale references too: an index that is out of range or leads to a free slot is reset
    // to -1 without freeing anything.
    if (!r || r->freeSlot || !IsParamEffetUsed(r)) {
      if (r && !r->freeSlot) FreeParamEffet(staff, index);
      Objets(staff)[i].paramIndex = -1;
    }
  }
}

void RenumberParamEffetOwners(Partition score) {
  if (!score) return;
  for (int s = 0; s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    for (int i = 0; i < (*staff)->objectCount; ++i) {
      ParamEffet* r = PorteeParamEffet(staff, Objets(staff)[i].paramIndex);
      if (r) r->owner = i;
    }
  }
}

// ---- Symbols ----

int CountObjetSymbols(Handle list) {
  return list ? static_cast<int>(GetHandleSize(list) / static_cast<Size>(sizeof(ObjetSymbol))) : 0;
}

int CountParamEffetSymbolsOf(const ParamEffet* r) { return r ? CountObjetSymbols(r->symbols) : 0; }

ObjetSymbol* ObjetSymbolAt(const ParamEffet* r, int index) {
  if (index < 0 || index >= CountParamEffetSymbolsOf(r)) return nullptr;
  return Symbols(r->symbols) + index;
}

// Reports the first symbol of the kind. When there is none, active is not written, so callers must
// set it beforehand.
bool FindObjetSymbol(const ParamEffet* r, int kind, uint8_t* active) {
  int count = CountParamEffetSymbolsOf(r);
  for (int i = 0; i < count; ++i) {
    const ObjetSymbol& s = Symbols(r->symbols)[i];
    if (s.kind != kind) continue;
    if (active) *active = s.active;
    return true;
  }
  return false;
}

// Appends a blank symbol that is displayed and active. A first list is attached to the record only
// after the append worked, which keeps the rule that an empty list is null.
int NewObjetSymbolSlot(ParamEffet* r) {
  if (!r) return -1;
  ObjetSymbol blank;
  std::memset(&blank, 0, sizeof blank);
  blank.displayFlag = 1;
  blank.active = 1;
  if (!r->symbols) {
    Handle list = NewHandle(0);
    if (!list) return -1;
    if (PtrAndHand(&blank, list, sizeof blank) != noErr) {
      DisposeHandle(list);
      return -1;
    }
    r->symbols = list;
    return 0;
  }
  int index = CountObjetSymbols(r->symbols);
  if (PtrAndHand(&blank, r->symbols, sizeof blank) != noErr) return -1;
  return index;
}

int AddObjetSymbol(Portee staff, int object, int kind, int xOffset, int yOffset, uint8_t placement) {
  if (!ValidObjet(staff, object) || kind < 1 || kind > kLastSymbolKind) return -1;
  int index = GetOrAddObjetParamEffet(staff, object);
  if (index < 0) return -1;
  ParamEffet* r = Table(staff) + index;
  int slot = NewObjetSymbolSlot(r);
  if (slot < 0) {
    // The record may have been created just above for this symbol; if it holds nothing else it is
    // given back.
    if (ReleaseParamEffetIfEmpty(staff, index)) Objets(staff)[object].paramIndex = -1;
    return -1;
  }
  ObjetSymbol& s = Symbols(r->symbols)[slot];
  s.kind = static_cast<uint8_t>(kind);
  s.xOffset = static_cast<int8_t>(xOffset);
  s.yOffset = static_cast<int8_t>(yOffset);
  s.placement = placement;
  s.hidden = 0;
  if (kind == 110) {
    // Kind 110 starts with preset data: two 16-bit values at bytes 4 and 6 and single bytes at 8,
    // 12 and 13. The -8 is stored as 248 and reads as -8 again through a signed byte.
    WriteShort(s.kindData + 4, 600);
    WriteShort(s.kindData + 6, 1800);
    s.kindData[8] = 16;
    s.kindData[12] = 4;
    s.kindData[13] = static_cast<uint8_t>(-8);
  }
  ApplyObjetSymbolPlay(r, Objets(staff), object, (*staff)->objectCount, kind);
  // Apply has set the flag for the new kind; the recount rebuilds all of them from the list, so
  // flags and symbols agree.
  RecountParamEffet(r);
  return slot;
}

bool DeleteObjetSymbolAt(Portee staff, Handle list, int index) {
  int count = CountObjetSymbols(list);
  if (index < 0 || index >= count) return false;
  ObjetSymbol* symbols = Symbols(list);
  // Kind 'j' is 106. Its first four data bytes hold the id of a graphic that has to be deleted
  // with the symbol, and the list is dereferenced again after that call because its block may have
  // moved.
  if (symbols[index].kind == 'j') {
    int32_t id;
    std::memcpy(&id, symbols[index].kindData, sizeof id);
    DeleteSymbolGraphic(id, staff);
    symbols = Symbols(list);
  }
  std::memmove(symbols + index, symbols + index + 1, static_cast<size_t>(count - index - 1) * sizeof(ObjetSymbol));
  SetHandleSize(list, static_cast<Size>((count - 1) * sizeof(ObjetSymbol)));
  return true;
}

void RemoveObjetSymbol(Portee staff, int object, int index) {
  ParamEffet* r = GetObjetParamEffet(staff, object);
  const ObjetSymbol* s = ObjetSymbolAt(r, index);
  if (!s) return;
  // The kind is saved first, since closing the gap in the list overwrites this entry.
  int kind = s->kind;
  if (!DeleteObjetSymbolAt(staff, r->symbols, index)) return;
  if (CountObjetSymbols(r->symbols) == 0) FreeParamEffetSymbols(r);
  ResetObjetSymbolPlay(Objets(staff), object, (*staff)->objectCount, kind);
  bool alterationLeft = false;
  for (int i = 0; i < CountParamEffetSymbolsOf(r); ++i) alterationLeft |= IsAlterationKind(Symbols(r->symbols)[i].kind);
  // The alteration is cleared only when no symbol of kinds 77 to 82 remains.
  if (!alterationLeft) r->alteration = 0;
  int record = Objets(staff)[object].paramIndex;
  if (ReleaseParamEffetIfEmpty(staff, record))
    Objets(staff)[object].paramIndex = -1;
  else
    RecountParamEffet(r);
}

// Kinds 22 to 27 give styles 0 to 5, so kind 24 gives 2. The first match in the list wins, and 255
// means no style, also for an object without a record.
int GetObjetPlayStyle(Portee staff, int object) {
  const ParamEffet* r = GetObjetParamEffet(staff, object);
  for (int i = 0; i < CountParamEffetSymbolsOf(r); ++i) {
    int kind = Symbols(r->symbols)[i].kind;
    if (kind >= 22 && kind <= 27) return kind - 22;
  }
  return 255;
}

int GetMicrotoneAlteration(int kind) { return IsAlterationKind(kind) ? kAlterations[kind - 77] : 0; }

// ---- Marks ----

bool AddObjetMark(Portee staff, int object, int position, int pitchOffset, int accidental) {
  if (!ValidObjet(staff, object) || Objets(staff)[object].pitch < 0) return false;
  // A full record is refused before anything is created.
  if (const ParamEffet* existing = GetObjetParamEffet(staff, object)) {
    bool full = true;
    for (const ObjetMark& m : existing->marks) full &= m.used != 0;
    if (full) return false;
  }
  int index = GetOrAddObjetParamEffet(staff, object);
  if (index < 0) return false;
  for (ObjetMark& m : Table(staff)[index].marks) {
    if (m.used) continue;
    m.used = 1;
    m.after = static_cast<uint8_t>(position);
    m.pitchOffset = static_cast<int8_t>(pitchOffset);
    m.accidental = static_cast<uint8_t>(accidental);
    m.velocity = 255;
    return true;
  }
  return false;
}

// ---- Play settings ----

void RecountParamEffet(ParamEffet* r) {
  // Flags are cleared and rebuilt from the active symbols alone, so an inactive symbol is kept but
  // does not count. Values such as bend or trill settings stay as they are.
  if (!r) return;
  r->linkKindCopy = 0;
  r->bendOn = r->modulationAOn = r->modulationBOn = r->trillOn = r->ornamentOn = 0;
  r->tremoloOn = r->legatoTechniqueOn = r->accentCombinationOn = r->timingMarkOn = 0;
  for (int i = 0; i < CountParamEffetSymbolsOf(r); ++i) {
    const ObjetSymbol& s = Symbols(r->symbols)[i];
    if (s.active) SetFlag(r, FlagOfKind(s.kind), s.kind);
  }
}

void ApplyObjetSymbolPlay(ParamEffet* r, PorteeObjet* objects, int object, int count, int kind) {
  if (!r || !objects || object < 0 || object >= count) return;
  SetFlag(r, FlagOfKind(kind), kind);
  // This follows SetFlag because kinds 1 and 2 carry a flag but no further settings.
  if (kind < 3 || kind > 102) return;
  PorteeObjet& o = objects[object];
  for (const ObjetPlay& p : kObjetPlay) {
    if (p.kind != kind) continue;
    if (p.velocity) o.velocity = p.velocity;
    if (p.playedLength) o.playedLength = p.playedLength;
  }
  switch (kind) {
    case 3: case 4: case 5:
      r->slur.style = 2;
      r->slur.linkValue = 0;
      break;
    case 8: case 9: case 10: std::memcpy(r->bend, kBends[kind - 8], sizeof r->bend); break;
    case 11: o.soundVariant = 3; break;
    case 13: { const int16_t v[4] = {0, 10, 20, 50}; std::memcpy(r->modulationA, v, sizeof v); } break;
    case 35: { const int16_t v[4] = {25, 10, 20, 30}; std::memcpy(r->modulationA, v, sizeof v); } break;
    case 21: { const int16_t v[4] = {0, 60, 20, 50}; std::memcpy(r->modulationB, v, sizeof v); } break;
    case 29: case 30: case 36: case 37: case 38: case 39: r->ornamentNoteValue = 32; break;
    case 31: case 32: case 33: case 34:
      r->trillOption = 1;
      r->trillNoteValue = 32;
      r->trillValue = 100;
      break;
    // Kind 43 splits evenly what kinds 57 and 58 put on one side: a duration of 40320 gives 16 and
    // 16 here, 32 and 0 for kind 57, and 0 and 32 for kind 58.
    case 43: r->firstTiming = r->secondTiming = static_cast<int16_t>(o.duration / 2520); break;
    case 57:
      r->firstTiming = static_cast<int16_t>(o.duration / 1260);
      r->secondTiming = 0;
      break;
    case 58:
      r->firstTiming = 0;
      r->secondTiming = static_cast<int16_t>(o.duration / 1260);
      break;
    case 49: case 50: r->fermataLength = 200; break;
    // Halves with each kind: 51 gives 128, 52 gives 64, 53 gives 32 and 54 gives 16.
    case 51: case 52: case 53: case 54: r->tremoloNoteValue = static_cast<uint16_t>(128 >> (kind - 51)); break;
    case 77: case 78: case 79: case 80: case 81: case 82: r->alteration = kAlterations[kind - 77]; break;
    case 98: SpreadChordOffsets(objects, object, count, r->spreadFirst, r->spreadStep, r->spreadDownward != 0); break;
    default: break;
  }
}

// Puts back fixed neutral values, velocity 64 and played length 100, not what the object had
// before the symbol was added.
void ResetObjetSymbolPlay(PorteeObjet* objects, int object, int count, int kind) {
  if (!objects || object < 0 || object >= count) return;
  PorteeObjet& o = objects[object];
  if (ResetsVelocity(kind)) o.velocity = 64;
  if (ResetsPlayedLength(kind)) o.playedLength = 100;
  if (kind == 11) o.soundVariant = 0;
  if (kind == 98) SpreadChordOffsets(objects, object, count, 0, 0, false);
}

// Hands out start offsets from the lowest pitch to the highest, whatever the storage order. With
// pitches 64, 60, 67, first 0 and step 20, they become 20, 0, 40; downward the value starts at 40
// and falls, giving 20, 40, 0.
void SpreadChordOffsets(PorteeObjet* objects, int object, int count, int first, int step, bool downward) {
  if (!objects || object < 0 || object >= count) return;
  int from = ChordFirstMember(objects, object);
  int to = ChordLastMember(objects, object, count);
  int value = downward ? first + step * (to - from) : first;
  int last = 0;  // the first pick needs a pitch above 0, so rests are never picked
  for (;;) {
    int pick = -1;
    for (int i = from; i <= to; ++i)
      if (objects[i].pitch > last && (pick < 0 || objects[i].pitch < objects[pick].pitch)) pick = i;
    if (pick < 0) return;
    objects[pick].startOffset = static_cast<int16_t>(value);
    last = objects[pick].pitch;
    value += downward ? -step : step;
  }
}

void ApplyChordSpreads(Portee staff) {
  if (!staff) return;
  for (int i = 0; i < (*staff)->objectCount; ++i) {
    const ParamEffet* r = GetObjetParamEffet(staff, i);
    // Starts at 0 because FindObjetSymbol writes it only on a match.
    uint8_t active = 0;
    if (r && FindObjetSymbol(r, 98, &active) && active)
      SpreadChordOffsets(Objets(staff), i, (*staff)->objectCount, r->spreadFirst, r->spreadStep,
                         r->spreadDownward != 0);
  }
}
