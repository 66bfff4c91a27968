// Dynamics and effect records of a staff: their tables, kinds, levels,
// hairpins, the removal of a range of ticks and the snapshot anchors.
#include "engine/model/dynamics_records.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/model/engine_messages.h"
#include "engine/model/staff_objects.h"
#include "engine/model/tempo_at_time.h"

namespace {

// A mark kind paired with a level, read in two ways: DynamicKindToLevel matches the kind exactly,
// while LevelToDynamicKind takes the level as an upper bound and stops at the first row that
// reaches it.
struct KindLevel {
  int32_t kind;
  int level;
};

// Marks with a level of their own; every other kind plays at 100.
constexpr KindLevel kKindLevels[] = {{3, 20}, {4, 40}, {5, 60}, {6, 80}, {8, 120}, {9, 160}, {10, 200}};

// The highest level each mark kind stands for, in rising order.
constexpr KindLevel kLevelCeilings[] = {{3, 20}, {4, 40}, {5, 60}, {6, 80}, {7, 100}, {8, 120}, {9, 160}};

// The pointer leads into the handle's block, so it must be fetched again after a call that may
// resize the table.
template <typename Record>
Record* Table(Handle table) {
  return table ? reinterpret_cast<Record*>(*table) : nullptr;
}

// Appends one zeroed record to a counted table; -1 when it cannot grow.
template <typename Record>
int AppendRecord(int16_t* count, Handle* table) {
  // The count is an int16_t, so the table stops at 32767 records instead of wrapping to a negative
  // count.
  if (*count >= INT16_MAX) return -1;
  Size wanted = static_cast<Size>((*count + 1) * sizeof(Record));
  if (!*table) {
    *table = NewHandleClear(wanted);
    if (!*table) return -1;
  } else {
    // When growing fails the count has not changed yet, so the records already there remain valid.
    SetHandleSize(*table, wanted);
    if (MemError() != noErr) return -1;
  }
  // SetHandleSize does not clear the bytes it adds, so the new record is zeroed here; the count
  // goes up last and the old count is the new index.
  std::memset(Table<Record>(*table) + *count, 0, sizeof(Record));
  return (*count)++;
}

// Closes the gap by moving the later records down one, which keeps their order but changes their
// indices. The index is not checked here, so callers must do it. An emptied table is disposed and
// its handle cleared, so having no records also means having no handle.
template <typename Record>
void RemoveRecord(int16_t* count, Handle* table, int index) {
  Record* records = Table<Record>(*table);
  std::memmove(records + index, records + index + 1, (*count - index - 1) * sizeof(Record));
  if (--*count == 0) {
    DisposeHandleAndClear(table);
  } else {
    SetHandleSize(*table, static_cast<Size>(*count * sizeof(Record)));
  }
}

}  // namespace

DynamicRecord* Dynamics(Portee staff) { return staff ? Table<DynamicRecord>((*staff)->dynamics) : nullptr; }
int DynamicCount(Portee staff) { return staff && (*staff)->dynamics ? (*staff)->dynamicsCount : 0; }
EffetRecord* Effets(Portee staff) { return staff ? Table<EffetRecord>((*staff)->effets) : nullptr; }
int EffetCount(Portee staff) { return staff && (*staff)->effets ? (*staff)->effetCount : 0; }

// Rounds up to the nearest ceiling: level 50 gives kind 5 (ceiling 60), 100 gives kind 7, and
// anything above 160 gives kind 10. Zero and negative levels fall in the first row, kind 3.
int32_t LevelToDynamicKind(int level) {
  for (const KindLevel& k : kLevelCeilings)
    if (level <= k.level) return k.kind;
  return 10;
}

// Undoes LevelToDynamicKind only for exact ceilings: level 50 becomes kind 5, which comes back as
// 60. Kind 7 has no row and gets its 100 from the fallback.
int DynamicKindToLevel(int32_t kind) {
  for (const KindLevel& k : kKindLevels)
    if (k.kind == kind) return k.level;
  return 100;
}

// Wipes the whole record, text and times included, so a caller sets start, end and its own levels
// afterwards, as AddHairpin does. The kind must be stored before InitDynamicDefaults, which
// switches on it.
void InitDynamicRecord(DynamicRecord* record, int32_t kind) {
  std::memset(record, 0, sizeof *record);
  record->font.font = 20;
  record->font.style = 3;
  record->font.size = 12;
  record->kind = kind;
  record->enabled = 1;
  record->marker = 1;
  record->passMask = kAllPasses;
  InitDynamicDefaults(record);
}

// Clears nothing first, so fields that a kind does not set here keep their earlier values. A tempo
// mark, for one, gets a beat unit but no level, so its tempo stays zero after InitDynamicRecord.
void InitDynamicDefaults(DynamicRecord* record) {
  record->rampShape[0] = 33;
  record->rampShape[1] = 66;
  record->unnamedValue = 100;
  switch (record->kind) {
    case kDynamicCrescendo:
      record->level = 50;
      record->endLevel = 100;
      break;
    case kDynamicDiminuendo:
      record->level = 100;
      record->endLevel = 50;
      break;
    case kDynamicTempoMark:
      record->beatUnit = kTicksPerQuarter;
      record->tempoFlagA = 1;
      record->tempoFlagB = 0;
      break;
    case kDynamicPedalDown:
      record->level = 100;
      break;
    case kDynamicPedalUp:
      record->level = 0;
      break;
    default:
      record->level = static_cast<int16_t>(DynamicKindToLevel(record->kind));
  }
}

int NewDynamic(Portee staff) {
  if (!staff) return -1;
  // AppendRecord sizes a new block from the count, so a count left over without a table must be
  // reset first.
  if (!(*staff)->dynamics) (*staff)->dynamicsCount = 0;
  return AppendRecord<DynamicRecord>(&(*staff)->dynamicsCount, &(*staff)->dynamics);
}

int DeleteDynamic(Portee staff, int index) {
  if (!staff || index < 0 || index >= DynamicCount(staff)) {
    ReportBigBadError("NERDYNAMICS", 1);
    return 255;
  }
  // The kind must be read before the record is removed. The result tells the caller whether a
  // tempo mark went; the tempo map is not rebuilt here.
  int32_t kind = Dynamics(staff)[index].kind;
  RemoveRecord<DynamicRecord>(&(*staff)->dynamicsCount, &(*staff)->dynamics, index);
  // The octave state the layout caches per staff goes with its family
  // handlers; there is none to clear until the layout keeps one.
  return kind == kDynamicTempoMark ? 1 : 0;
}

// Falling levels make a diminuendo and rising ones a crescendo. The record is appended, not placed
// by start tick, so the table may need SortDynamics afterwards.
int AddHairpin(Portee staff, int32_t start, int32_t end, int startLevel, int endLevel) {
  int32_t kind = endLevel < startLevel ? kDynamicDiminuendo : kDynamicCrescendo;
  // Equal levels leave nothing to ramp, so a plain mark is made and the given end is replaced by
  // one quarter after start: 60 to 60 gives kind 5.
  if (startLevel == endLevel) {
    kind = LevelToDynamicKind(startLevel);
    end = start + kTicksPerQuarter;
  }
  int index = NewDynamic(staff);
  if (index < 0) return index;
  DynamicRecord& r = Dynamics(staff)[index];
  // This must come first: it zeroes the record and fills in default levels, which the lines below
  // replace. The extent depends on the kind, so it is computed after this.
  InitDynamicRecord(&r, kind);
  int16_t extent[4];
  ComputeDynamicExtent(staff, &r, extent);
  r.level = static_cast<int16_t>(startLevel);
  r.endLevel = static_cast<int16_t>(endLevel);
  r.start = start;
  r.end = end;
  r.top = (*staff)->lyricLines ? -46 : 5;
  r.bottom = r.top + (extent[2] - extent[0]);
  return index;
}

// The first pass moves the times and the second deletes what has become empty. With 100 to 300
// removed, a record at 400 to 500 moves to 200 to 300, while one at 150 to 250 is set to zero
// length and deleted.
void ShiftDynamics(Portee staff, int32_t from, int32_t to) {
  if (!staff || from >= to) return;
  int64_t removed = static_cast<int64_t>(to) - from;
  for (int i = 0; i < DynamicCount(staff); ++i) {
    DynamicRecord& r = Dynamics(staff)[i];
    if (r.start >= to) {
      r.start = static_cast<int32_t>(r.start - removed);
      r.end = static_cast<int32_t>(r.end - removed);
    } else if (r.start >= from) {
      if (r.end < to) {
        r.start = r.end = 0;
      } else {
        // The level the hairpin had reached where the kept part begins.
        double reached = static_cast<double>(r.endLevel - r.level) * (to - r.start) / (r.end - r.start);
        r.level = static_cast<int16_t>(r.level + std::floor(reached + 0.5));
        r.start = from;
        r.end = static_cast<int32_t>(r.end - removed);
      }
    } else if (r.end >= from) {
      r.end = from;
    }
  }
  bool tempoGone = false;
  // Going backwards keeps the indices still to be visited valid while records are removed. Records
  // that were already empty before the shift are deleted too, and the tempo map is rebuilt at most
  // once, after the loop.
  for (int i = DynamicCount(staff) - 1; i >= 0; --i) {
    const DynamicRecord& r = Dynamics(staff)[i];
    if (r.start >= r.end) tempoGone |= DeleteDynamic(staff, i) == 1;
  }
  if (tempoGone && (*staff)->score) RebuildTempoMap((*staff)->score);
}

void SortDynamics(Portee staff) {
  DynamicRecord* records = Dynamics(staff);
  if (!records) return;
  std::stable_sort(records, records + DynamicCount(staff),
                   [](const DynamicRecord& a, const DynamicRecord& b) { return a.start < b.start; });
}

void FreeDynamics(Portee staff) {
  if (!staff) return;
  DisposeHandleAndClear(&(*staff)->dynamics);
  (*staff)->dynamicsCount = 0;
}

// Kinds 16, 20 and 21 also give -1, although they are drawn with glyphs: GetDynamicGlyphWidth
// handles them with code lists of its own before it asks here.
int32_t GetDynamicGlyphs(int32_t kind) {
  static constexpr int32_t kGlyphs[kDynamicKindCount] = {
      -1,     -1,     -1,     184,    185,    112,    80,     70,     102,      196,    236,    83,
      0x667A, 0x6670, 0x66B9, 0x537A, -1,     0x53B9, 195,    215,    -1,       -1,     -1,     161,
      42,     0x5370, 0xB8B8, 0xB8B9, 0xB9B9, 0xECEC, 0xECC4, 0xC4C4, 0xF366, 0xF3667A};
  return kind >= 0 && kind < kDynamicKindCount ? kGlyphs[kind] : -1;
}

// Takes the count and handle by address, so it serves tables held outside a staff as well. Both
// must belong together, as the count is reset when there is no table.
int NewEffet(int16_t* count, Handle* table) {
  if (!*table) *count = 0;
  int index = AppendRecord<EffetRecord>(count, table);
  if (index < 0) return index;
  EffetRecord& r = Table<EffetRecord>(*table)[index];
  r.valueA = 3;
  r.flagA = 1;
  r.valueB = 9;
  r.flagB = 1;
  // The audio code's parameter block starts 162 bytes before the end of
  // the parameters; it is opaque here and starts cleared.
  return index;
}

int NewPorteeEffet(Portee staff) {
  if (!staff) return -1;
  return NewEffet(&(*staff)->effetCount, &(*staff)->effets);
}

void DeleteEffet(Portee staff, int index) {
  if (!staff || index < 0 || index >= EffetCount(staff)) {
    ReportBigBadError("NerFXs", 1);
    return;
  }
  RemoveRecord<EffetRecord>(&(*staff)->effetCount, &(*staff)->effets, index);
}

// Makes the records eligible for copying again; without this, CopyEffetTableToPortee skips those
// it took before.
void ClearEffetFlags(Portee source) {
  for (int i = 0; i < EffetCount(source); ++i) Effets(source)[i].copied = 0;
}

void CopyEffetsToPortee(Portee source, int32_t owner, Portee staff) {
  if (!source || !staff || source == staff) return;
  CopyEffetTableToPortee((*source)->effets, EffetCount(source), owner, staff);
}

// Copies each record of the given owner once, using its copied flag. The staff's own table is
// refused, since appending would grow the table being read.
void CopyEffetTableToPortee(Handle table, int count, int32_t owner, Portee staff) {
  if (!table || !staff || table == (*staff)->effets) return;
  for (int i = 0; i < count; ++i) {
    if (Table<EffetRecord>(table)[i].owner != owner || Table<EffetRecord>(table)[i].copied) continue;
    int j = NewPorteeEffet(staff);
    if (j < 0) return;
    // Fetched after the append, which may have moved memory. The flag is set only now, so a record
    // whose append failed stays uncopied, and the copy itself carries the flag as set.
    EffetRecord* from = Table<EffetRecord>(table) + i;
    from->copied = 1;
    EffetRecord& copy = Effets(staff)[j];
    copy = *from;
    copy.owner = -42;
    copy.ownerDetail = -10;
    // The copy keeps its start but not its length: it ends 100800 ticks after the start, whatever
    // the source's end was.
    copy.end = copy.start + 100800;
  }
}

// Each end of the span is mapped by itself. With 100 to 300 removed, 350 becomes 150, 200 becomes
// 100 and 50 stays, so an effect at 200 to 350 ends up at 100 to 150.
void ShiftEffets(Portee staff, int32_t from, int32_t to) {
  if (!staff || from >= to) return;
  auto shift = [&](int32_t v) {
    if (v >= to) return static_cast<int32_t>(v - (static_cast<int64_t>(to) - from));
    return v > from ? from : v;
  };
  for (int i = 0; i < EffetCount(staff); ++i) {
    EffetRecord& r = Effets(staff)[i];
    r.start = shift(r.start);
    r.end = shift(r.end);
  }
  // An effect that lay wholly inside the removed ticks now has both ends at from and is deleted
  // here, backwards so that the remaining indices hold.
  for (int i = EffetCount(staff) - 1; i >= 0; --i)
    if (Effets(staff)[i].start >= Effets(staff)[i].end) DeleteEffet(staff, i);
}

void FreeEffets(Portee staff) {
  if (!staff) return;
  DisposeHandleAndClear(&(*staff)->effets);
  (*staff)->effetCount = 0;
}

// Run before a structural change, with RestoreDynamics after it, which reads the anchor and offset
// stored here. Only the start is anchored. A null score does nothing.
void PreserveDynamics(Partition score) {
  for (int s = 0; score && s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    for (int i = 0; i < DynamicCount(staff); ++i) {
      int32_t anchor, offset;
      AnchorAtTime(staff, Dynamics(staff)[i].start, &anchor, &offset);
      Dynamics(staff)[i].anchorObjet = anchor;
      Dynamics(staff)[i].anchorOffset = offset;
    }
  }
}

// Start and end are passed by address so that both can be rewritten from the stored anchor;
// without a preceding PreserveDynamics the anchor fields are stale.
void RestoreDynamics(Partition score) {
  for (int s = 0; score && s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    for (int i = 0; i < DynamicCount(staff); ++i) RestoreAnchoredSpan(staff, Dynamics(staff)[i].anchorObjet, Dynamics(staff)[i].anchorOffset, &Dynamics(staff)[i].start, &Dynamics(staff)[i].end);
  }
}

// The same pairing for effects: the anchors written here are what RestoreEffets reads.
void PreserveEffets(Partition score) {
  for (int s = 0; score && s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    for (int i = 0; i < EffetCount(staff); ++i) {
      int32_t anchor, offset;
      AnchorAtTime(staff, Effets(staff)[i].start, &anchor, &offset);
      Effets(staff)[i].anchorObjet = anchor;
      Effets(staff)[i].anchorOffset = offset;
    }
  }
}

void RestoreEffets(Partition score) {
  for (int s = 0; score && s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    for (int i = 0; i < EffetCount(staff); ++i) RestoreAnchoredSpan(staff, Effets(staff)[i].anchorObjet, Effets(staff)[i].anchorOffset, &Effets(staff)[i].start, &Effets(staff)[i].end);
  }
}
