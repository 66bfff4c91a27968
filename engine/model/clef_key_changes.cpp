// A staff's clef and key change records and the key operations.
#include "engine/model/clef_key_changes.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "engine/model/score_model.h"

namespace {

// Semitones above C of the steps C to B.
constexpr int kScale[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int kSharpSteps[7] = {3, 0, 4, 1, 5, 2, 6};  // F C G D A E B
constexpr int kFlatSteps[7] = {6, 2, 5, 1, 4, 0, 3};   // B E A D G C F
// Preset 0 has no accidentals, 1 to 7 carry that many sharps, and 8 to 14 carry index - 7 flats.
constexpr int kPresetCount = 15;
// Tonic step and accidental of each preset, major then minor.
constexpr uint8_t kMajorTonics[kPresetCount][2] = {{0, 2}, {4, 2}, {1, 2}, {5, 2}, {2, 2}, {6, 2}, {3, 1}, {0, 1},
                                                   {3, 2}, {6, 3}, {2, 3}, {5, 3}, {1, 3}, {4, 3}, {0, 3}};
// Accidental codes in these tables are 1 for sharp, 2 for natural and 3 for flat, the same codes
// GetPitchClass turns into semitones.
constexpr uint8_t kMinorTonics[kPresetCount][2] = {{5, 2}, {2, 2}, {6, 2}, {3, 1}, {0, 1}, {4, 1}, {1, 1}, {5, 1},
                                                   {1, 2}, {4, 2}, {0, 2}, {3, 2}, {6, 3}, {2, 3}, {5, 3}};
// Presets from seven flats to seven sharps.
constexpr int kKeyFifthsOrder[kPresetCount] = {14, 13, 12, 11, 10, 9, 8, 0, 1, 2, 3, 4, 5, 6, 7};

int Modulo(int a, int m) { return ((a % m) + m) % m; }
// Rounds down for negative a, so that it pairs with Modulo: FloorDiv(-1, 7) is -1 and Modulo(-1,
// 7) is 6.
int FloorDiv(int a, int m) { return a >= 0 ? a / m : -((-a + m - 1) / m); }

// A percussion staff reads the default key and clef even when it has records.
bool UsesDefaults(Portee staff) { return (*staff)->kind == kPorteePercussion || PorteeChangeCount(staff) == 0; }

// The cache uses -2 for "nothing cached", because -1 is a real answer: the bar lies before the
// first record. Code that moves, adds or renumbers records must call this.
void ClearCache(Portee staff) { (*staff)->changeCacheIndex = -2; }

bool EqualVerseTables(const PorteeChange& a, const PorteeChange& b) {
  return std::memcmp(a.verseOfPass, b.verseOfPass, sizeof a.verseOfPass) == 0;
}

// The result points into the change table, so it must not be kept across a call that adds or
// removes records.
const PorteeChange* InForce(Portee staff, int bar) {
  int i = FindPorteeChange(staff, bar);
  return i >= 0 ? &PorteeChanges(staff)[i] : nullptr;
}

// Two zeros at the start mean no table was given. The plain table 0, 1, 2 counts as set because
// its second entry is 1.
bool VerseTableSet(const PorteeChange& c) { return c.verseOfPass[0] != 0 || c.verseOfPass[1] != 0; }

bool ChangeableKind(int32_t kind) {
  return kind == kPorteeNormal || kind == kPorteeTablature || kind == kPorteeVoice;
}

// Index must be valid. The later records close the gap before the handle shrinks, since shrinking
// first would cut off the last one.
void RemoveRecord(Portee staff, int index) {
  int count = PorteeChangeCount(staff);
  PorteeChange* c = PorteeChanges(staff);
  std::memmove(&c[index], &c[index + 1], (count - index - 1) * sizeof(PorteeChange));
  (*staff)->changeCount = static_cast<int16_t>(count - 1);
  SetHandleSize((*staff)->changes, static_cast<Size>((count - 1) * sizeof(PorteeChange)));
  ClearCache(staff);
}

}  // namespace

void DefaultKey(KeySignature* key) { GetPresetKey(0, 1, key); }

void DefaultClef(ClefSpec* clef) {
  *clef = ClefSpec{};
  clef->kind = kClefG;
  // The pitch of the bottom line for an unshifted G clef, the value GetClefReferencePitch also
  // computes.
  clef->referencePitch = 64;
}

void ClefFromCode(int code, ClefSpec* clef) {
  DefaultClef(clef);
  // An unknown code becomes a G clef. The kind has to be set before the reference pitch is derived
  // from it.
  clef->kind = (code == kClefF || code == kClefC) ? code : kClefG;
  clef->referencePitch = static_cast<uint8_t>(GetClefReferencePitch(clef));
}

// Null when there is no staff or no table. The pointer goes stale once the table is resized.
PorteeChange* PorteeChanges(Portee staff) {
  Handle table = staff ? (*staff)->changes : nullptr;
  return table ? reinterpret_cast<PorteeChange*>(*table) : nullptr;
}

int PorteeChangeCount(Portee staff) {
  Handle table = staff ? (*staff)->changes : nullptr;
  if (!table) return 0;
  // The stored count is held to what the handle has room for, so a count that is too large cannot
  // lead reads past the block.
  int held = GetHandleSize(table) / static_cast<int>(sizeof(PorteeChange));
  return std::clamp(static_cast<int>((*staff)->changeCount), 0, held);
}

// Index of the record in force at a bar, or -1 before the first one. With records at bars 0, 8 and
// 16, bar 10 gives 1. The table must be sorted by bar; where several records share a bar, the last
// is returned.
int FindPorteeChange(Portee staff, int bar) {
  int count = PorteeChangeCount(staff);
  if (count == 0) return -1;
  if ((*staff)->changeCacheIndex != -2 && (*staff)->changeCacheBar == bar) return (*staff)->changeCacheIndex;
  const PorteeChange* c = PorteeChanges(staff);
  // Record bars are 16 bits wide, so the search key is clamped to that range.
  int16_t key = static_cast<int16_t>(std::clamp(bar, INT16_MIN + 0, INT16_MAX + 0));
  // The search result is just a starting point; the two loops below walk it to the right record.
  int found = BinarySearchShortKey(c, count, sizeof(PorteeChange), offsetof(PorteeChange, bar), key);
  // The last record at or before the bar.
  found = std::clamp(found, -1, count - 1);
  while (found + 1 < count && c[found + 1].bar <= bar) ++found;
  while (found >= 0 && c[found].bar > bar) --found;
  (*staff)->changeCacheBar = key;
  (*staff)->changeCacheIndex = static_cast<int16_t>(found);
  return found;
}

// Tells a change written at this very bar from one still in force from earlier.
int FindPorteeChangeExact(Portee staff, int bar) {
  int i = FindPorteeChange(staff, bar);
  return (i >= 0 && PorteeChanges(staff)[i].bar == bar) ? i : -1;
}

void GetKeyAt(Portee staff, int bar, KeySignature* key) {
  // Negative bars, percussion staves, empty tables and bars before the first record lead to the
  // default key. The key is copied out, so the caller holds no pointer into the table.
  const PorteeChange* c = (bar < 0 || UsesDefaults(staff)) ? nullptr : InForce(staff, bar);
  if (c)
    *key = c->key;
  else
    DefaultKey(key);
}

void GetKeyAtTime(Portee staff, int32_t tick, KeySignature* key) {
  // A negative time becomes bar -1, which GetKeyAt answers with the default key.
  GetKeyAt(staff, tick < 0 ? -1 : GetMesureAtTime((*staff)->score, tick), key);
}

void GetClefAt(Portee staff, int bar, ClefSpec* clef) {
  const PorteeChange* c = UsesDefaults(staff) ? nullptr : InForce(staff, bar);
  if (c)
    *clef = c->clef;
  else
    DefaultClef(clef);
}

// A record at the bar answers with its own flags; without one, a time signature set explicitly in
// the bar table still reports kChangeTime.
int32_t GetChangeFlags(Portee staff, int bar) {
  int i = FindPorteeChangeExact(staff, bar);
  if (i >= 0) return PorteeChanges(staff)[i].shownFlags;
  Partition score = (*staff)->score;
  if (!score) return 0;
  Handle table = (*score)->barTables[(*score)->viewMode & 3];
  // A view without a bar table of its own falls back on table 0.
  if (!table) table = (*score)->barTables[0];
  int count = std::min<int>((*score)->barTableCount, MesureTableCount(table));
  if (bar >= 0 && bar < count && MesureTable(table)[bar].timeSigExplicit) return kChangeTime;
  return 0;
}

int32_t GetChangeDisplayFlags(Portee staff, int bar) {
  int i = FindPorteeChangeExact(staff, bar);
  return i >= 0 ? PorteeChanges(staff)[i].changeFlags : 0;
}

int16_t GetChangeValue(Portee staff, int bar) {
  int i = FindPorteeChangeExact(staff, bar);
  return i >= 0 ? PorteeChanges(staff)[i].changeValue : 0;
}

bool IsClefShownAt(Portee staff, int bar) {
  const PorteeChange* c = InForce(staff, bar);
  return c && c->clef.hidden == 0;
}

bool HasVerseTable(Portee staff, int bar) {
  const PorteeChange* c = InForce(staff, bar);
  return c && VerseTableSet(*c);
}

// Without a table, or for a pass outside it, the verse number equals the pass number.
int GetVerseForPass(Portee staff, int bar, int pass) {
  const PorteeChange* c = InForce(staff, bar);
  if (c && VerseTableSet(*c) && pass >= 0 && pass < kVerseTableSize) return c->verseOfPass[pass];
  return pass;
}

// The inverse of GetVerseForPass, or -1 when the verse is not sung. It stops at the first entry
// not below the verse, so entries are expected to rise. With a table beginning 0, 2, verse 2 gives
// pass 1, while verse 1 stops at the 2 and gives -1.
int GetPassForVerse(Portee staff, int bar, int verse) {
  const PorteeChange* c = InForce(staff, bar);
  if (!c || !VerseTableSet(*c)) return verse;
  int i = 0;
  while (i < kVerseTableSize - 1 && c->verseOfPass[i] < verse) ++i;
  return c->verseOfPass[i] == verse ? i : -1;
}

bool IsPassSung(Portee staff, int bar, int pass) {
  const PorteeChange* c = InForce(staff, bar);
  // A negative entry marks a pass in which the staff does not sing.
  if (c && VerseTableSet(*c)) return pass >= 0 && pass < kVerseTableSize && c->verseOfPass[pass] >= 0;
  return pass >= 0;
}

// Writes the record at a bar, replacing it or inserting a new one in order, and returns its index,
// or -1 when memory runs out. A null key or clef means the one in force. The verse table is taken
// over from the record in force, so a new record does not alter which verses are sung.
int SetPorteeChange(Portee staff, int bar, const KeySignature* key, const ClefSpec* clef, int32_t shownFlags,
                    int32_t changeFlags, int16_t attachment) {
  ClearCache(staff);
  // Key, clef and verses are copied to locals first: the arguments may point into the table, and
  // growing it can move the block.
  KeySignature k;
  ClefSpec c;
  if (key)
    k = *key;
  else
    GetKeyAt(staff, bar, &k);
  if (clef)
    c = *clef;
  else
    GetClefAt(staff, bar, &c);
  int16_t verses[kVerseTableSize];
  const PorteeChange* inForce = InForce(staff, bar);
  if (inForce) {
    std::memcpy(verses, inForce->verseOfPass, sizeof verses);
  } else {
    // With no record in force, pass i sings verse i.
    for (int i = 0; i < kVerseTableSize; ++i) verses[i] = static_cast<int16_t>(i);
  }
  int index = FindPorteeChangeExact(staff, bar);
  int16_t changeValue = 0;
  uint8_t stepCount = 0;
  if (index >= 0) {
    // A replaced record keeps these two values, while its attachment is overwritten by the
    // argument.
    changeValue = PorteeChanges(staff)[index].changeValue;
    stepCount = PorteeChanges(staff)[index].stepCount;
  } else {
    int count = PorteeChangeCount(staff);
    // Right after the record in force; before every record when none is.
    index = FindPorteeChange(staff, bar) + 1;
    Size size = static_cast<Size>((count + 1) * sizeof(PorteeChange));
    if (!(*staff)->changes) {
      Handle table = NewHandleClear(size);
      if (!table) return -1;
      (*staff)->changes = table;
    } else if (!SetHandleSizeChecked((*staff)->changes, size)) {
      // The count is still unchanged here, so a failed resize leaves the table as it was.
      return -1;
    }
    PorteeChange* records = PorteeChanges(staff);
    std::memmove(&records[index + 1], &records[index], (count - index) * sizeof(PorteeChange));
    (*staff)->changeCount = static_cast<int16_t>(count + 1);
  }
  PorteeChange& r = PorteeChanges(staff)[index];
  r.bar = static_cast<int16_t>(bar);
  r.key = k;
  r.clef = c;
  r.shownFlags = shownFlags;
  r.changeValue = changeValue;
  r.changeFlags = changeFlags;
  std::memcpy(r.verseOfPass, verses, sizeof verses);
  r.attachment = attachment;
  r.stepCount = stepCount;
  // An insertion shifts the later indexes, so the lookups made above must not stay cached.
  ClearCache(staff);
  return index;
}

void DeletePorteeChange(Portee staff, int index) {
  // The first record cannot be deleted; it holds the key and clef the staff starts with.
  if (index < 1 || index >= PorteeChangeCount(staff)) return;
  RemoveRecord(staff, index);
}

// Finds the first later bar where the key or clef now in force at the bar gives way, either to a
// flagged change or to a different value. It compares with the old state, so it must run before
// the new change is stored. A null argument skips that half, and with both given the farther end
// is returned.
int ChangeExtent(Partition score, Portee staff, int bar, const ClefSpec* clef, const KeySignature* key) {
  int bars = score ? (*score)->barsInUse : 0;
  int keyEnd = bar, clefEnd = bar;
  if (key) {
    KeySignature old, at;
    GetKeyAt(staff, bar, &old);
    int b = bar + 1;
    for (; b < bars; ++b) {
      if (GetChangeFlags(staff, b) & kChangeKey) break;
      GetKeyAt(staff, b, &at);
      if (!EqualKeys(&at, &old)) break;
    }
    keyEnd = b;
  }
  if (clef) {
    ClefSpec old, at;
    GetClefAt(staff, bar, &old);
    int b = bar + 1;
    for (; b < bars; ++b) {
      if (GetChangeFlags(staff, b) & kChangeClef) break;
      GetClefAt(staff, b, &at);
      if (!EqualClefs(&at, &old)) break;
    }
    clefEnd = b;
  }
  return std::max(keyEnd, clefEnd);
}

// Stores a change and carries it through the later records up to where the old key or clef ended.
// With C major at bar 0, a clef record at bar 4 and G major at bar 8, a new key at bar 2 is also
// written into the record at 4, and 8 is returned as the first bar not affected.
int ApplyChange(Partition score, Portee staff, int bar, const KeySignature* key, const ClefSpec* clef,
                int /*transposeMode*/, int32_t shownFlags, int32_t changeFlags) {
  if (bar < 0 || bar >= kMaxMesures) return bar;
  int end = bar;
  if (PorteeChangeCount(staff) == 0) {
    SetPorteeChange(staff, bar, key, clef, shownFlags, changeFlags, -1);
  } else {
    KeySignature oldKey;
    ClefSpec oldClef;
    GetKeyAt(staff, bar, &oldKey);
    GetClefAt(staff, bar, &oldClef);
    // A key or clef equal to the one in force is dropped, so it spreads to no later record; the
    // record at the bar is still written with its flags.
    if (key && EqualKeys(key, &oldKey)) key = nullptr;
    if (clef && EqualClefs(clef, &oldClef)) clef = nullptr;
    // Key and clef are measured separately because each may end at a different bar.
    int keyEnd = ChangeExtent(score, staff, bar, nullptr, key);
    int clefEnd = ChangeExtent(score, staff, bar, clef, nullptr);
    end = std::max(keyEnd, clefEnd);
    KeySignature newKey;
    ClefSpec newClef;
    // Copied because the caller's pointer may refer to a record that is about to be rewritten.
    if (key) newKey = *key;
    if (clef) newClef = *clef;
    SetPorteeChange(staff, bar, key ? &newKey : nullptr, clef ? &newClef : nullptr, shownFlags, changeFlags, -1);
    // The new key and clef replace the old ones in the later records until
    // the old ones stopped being in force.
    for (int i = 0; i < PorteeChangeCount(staff); ++i) {
      // Taken by value, since SetPorteeChange writes to this same record. The bar already has a
      // record, so the count does not grow during the loop.
      PorteeChange r = PorteeChanges(staff)[i];
      if (r.bar <= bar || r.bar >= end) continue;
      const KeySignature* k = (key && r.bar < keyEnd) ? &newKey : &r.key;
      const ClefSpec* c = (clef && r.bar < clefEnd) ? &newClef : &r.clef;
      SetPorteeChange(staff, r.bar, k, c, r.shownFlags, changeFlags, -1);
    }
  }
  if (score && (*score)->lock == 0) RequestUpdate(score, kUpdateMesures | kUpdatePages);
  return end;
}

// A null staff applies the key to the normal, tablature and voice staves. Flags of a record
// already at the bar are carried over, so a new key does not change what is shown.
void ApplyChangeToPortees(Partition score, Portee staff, int bar, const KeySignature* key, int transposeMode) {
  auto apply = [&](Portee s) {
    int i = FindPorteeChangeExact(s, bar);
    int32_t shown = i >= 0 ? PorteeChanges(s)[i].shownFlags : 0;
    int32_t change = i >= 0 ? PorteeChanges(s)[i].changeFlags : 0;
    ApplyChange(score, s, bar, key, nullptr, (*s)->kind == kPorteeTablature ? 0 : transposeMode, shown, change);
  };
  if (staff) {
    apply(staff);
    return;
  }
  for (int i = 0; i < (*score)->porteeCount; ++i)
    if (ChangeableKind((*(*score)->portees[i])->kind)) apply((*score)->portees[i]);
}

void ApplyClefToPortee(Partition score, Portee staff, int bar, const ClefSpec* clef) {
  if (!staff || !ChangeableKind((*staff)->kind) || !clef) return;
  ClefSpec c = *clef;
  // Clamped because the field is an unsigned byte and a large octave shift could leave its range.
  c.referencePitch = static_cast<uint8_t>(std::clamp(GetClefReferencePitch(&c), 0, 127));
  KeySignature key;
  GetKeyAt(staff, bar, &key);
  int i = FindPorteeChangeExact(staff, bar);
  int32_t shown = i >= 0 ? PorteeChanges(staff)[i].shownFlags : 0;
  int32_t change = i >= 0 ? PorteeChanges(staff)[i].changeFlags : 0;
  ApplyChange(score, staff, bar, &key, &c, 0, shown, change);
}

static void ApplyFlags(Partition score, Portee staff, int bar, int32_t value, int32_t mask, bool display) {
  auto apply = [&](Portee s) {
    // The key and clef in force are handed back unchanged, so nothing spreads to later records and
    // just the flags at this bar change. A bar without a record gains one.
    KeySignature key;
    ClefSpec clef;
    GetKeyAt(s, bar, &key);
    GetClefAt(s, bar, &clef);
    int i = FindPorteeChangeExact(s, bar);
    int32_t shown = i >= 0 ? PorteeChanges(s)[i].shownFlags : 0;
    int32_t change = i >= 0 ? PorteeChanges(s)[i].changeFlags : 0;
    int32_t& target = display ? change : shown;
    // Bits outside the mask survive: value 1 with mask 3 over an old 6 gives 1 | 4 = 5.
    target = (value & mask) | (target & ~mask);
    ApplyChange(score, s, bar, &key, &clef, 0, shown, change);
  };
  if (staff) {
    apply(staff);
    return;
  }
  for (int i = 0; i < (*score)->porteeCount; ++i) {
    int32_t kind = (*(*score)->portees[i])->kind;
    if (ChangeableKind(kind) || kind == kPorteePercussion) apply((*score)->portees[i]);
  }
}

void ApplyChangeFlagsToPortees(Partition score, Portee staff, int bar, int32_t value, int32_t mask) {
  ApplyFlags(score, staff, bar, value, mask, false);
}

void ApplyChangeDisplayFlagsToPortees(Partition score, Portee staff, int bar, int32_t value, int32_t mask) {
  ApplyFlags(score, staff, bar, value, mask, true);
}

void SetKeyOfAllPortees(Partition score, const KeySignature* key) {
  for (int i = 0; i < (*score)->porteeCount; ++i) {
    Portee s = (*score)->portees[i];
    // Starts at bar 0 and stops on each staff where ApplyChange finds the old key ending, so later
    // key changes remain.
    if (ChangeableKind((*s)->kind) || (*s)->kind == kPorteePercussion) ApplyChange(score, s, 0, key, nullptr, 0, 7, 0);
  }
  UpdatePorteesLayout(score);
  RequestUpdate(score, kUpdateMesures | kUpdatePages);
}

// Drops the records inside the removed bars and moves later ones back by n. The first record is
// neither removed nor moved, so the staff keeps a starting key and clef.
void DeleteChangesInRange(Portee staff, int first, int n) {
  if (n <= 0 || PorteeChangeCount(staff) == 0) return;
  Partition score = (*staff)->score;
  int bars = score ? (*score)->barsInUse : 0;
  // When the verse table in force differs on the two sides of the range, the bar after it gets a
  // record of its own; otherwise that table would vanish with the record that set it.
  if (first > 0 && first + n < bars && FindPorteeChangeExact(staff, first + n) < 0) {
    const PorteeChange* before = InForce(staff, first - 1);
    const PorteeChange* after = InForce(staff, first + n);
    if (before && after && !EqualVerseTables(*before, *after))
      ApplyChange(score, staff, first + n, nullptr, nullptr, 0, 0, 0);
  }
  for (int i = 1; i < PorteeChangeCount(staff);) {
    PorteeChange& r = PorteeChanges(staff)[i];
    if (r.bar >= first && r.bar < first + n) {
      RemoveRecord(staff, i);
      // The next record has slid into this index, so i must not advance.
      continue;
    }
    if (r.bar >= first + n) r.bar = static_cast<int16_t>(r.bar - n);
    ++i;
  }
  PorteeChange* c = PorteeChanges(staff);
  // After removing bars from the start, a record can land on bar 0 beside the first one. Records
  // at 0, 4 and 9 with bars 0 to 3 removed become 0, 0 and 5; the second then takes over the first
  // one's place, which keeps its own shown flags and bar.
  if (PorteeChangeCount(staff) >= 2 && c[1].bar == 0) {
    int32_t shown = c[0].shownFlags;
    int16_t bar = c[0].bar;
    c[0] = c[1];
    c[0].shownFlags = shown;
    c[0].bar = bar;
    RemoveRecord(staff, 1);
  }
  // Bars were renumbered directly, so the cached lookup must go even when no record was removed.
  ClearCache(staff);
}

// Removes records that repeat the one before them: same clef, key and verses, nothing shown, no
// attachment. Returns whether any went. The first record is never compared, as it has no
// predecessor.
bool MergeRedundantChanges(Portee staff) {
  bool removed = false;
  Partition score = (*staff)->score;
  for (int i = 1; i < PorteeChangeCount(staff);) {
    const PorteeChange* c = PorteeChanges(staff);
    const PorteeChange& r = c[i];
    const PorteeChange& p = c[i - 1];
    // A record at a bar with an explicit time signature stays, even if it changes nothing else.
    bool explicitTime = false;
    if (score && r.bar < (*score)->barsInUse) {
      int count = std::min<int>((*score)->barTableCount, MesureTableCount((*score)->barTables[0]));
      explicitTime = r.bar >= 0 && r.bar < count && MesureTable((*score)->barTables[0])[r.bar].timeSigExplicit;
    }
    if (r.shownFlags == 0 && EqualClefs(&r.clef, &p.clef) && EqualKeys(&r.key, &p.key) && EqualVerseTables(r, p) &&
        r.attachment == -1 && !explicitTime) {
      RemoveRecord(staff, i);
      removed = true;
      continue;
    }
    ++i;
  }
  return removed;
}

// Returns a new handle, or null when there is no table or the copy fails. Attachments are reset to
// -1, so the copy does not refer to those of the source staff.
Handle DuplicatePorteeChanges(Portee staff) {
  if (!(*staff)->changes) return nullptr;
  Handle copy = CopyHandle((*staff)->changes);
  if (!copy) return nullptr;
  auto* c = reinterpret_cast<PorteeChange*>(*copy);
  for (int i = 0, n = GetHandleSize(copy) / static_cast<int>(sizeof(PorteeChange)); i < n; ++i) c[i].attachment = -1;
  return copy;
}

void DisposePorteeChanges(Portee staff) {
  DisposeHandleAndClear(&(*staff)->changes);
  (*staff)->changeCount = 0;
  // With no table left, lookups fall back to the default key and clef.
  ClearCache(staff);
}

int GetLastChangeBar(Partition score) {
  int last = 0;
  for (int i = 0; i < (*score)->porteeCount; ++i) {
    Portee s = (*score)->portees[i];
    int n = PorteeChangeCount(s);
    // The records are in bar order, so looking at the last one of each staff is enough.
    if (n > 0) last = std::max(last, static_cast<int>(PorteeChanges(s)[n - 1].bar));
  }
  return last;
}

// Compares what is written, not just what sounds: keys with different cancel styles count as
// different.
bool EqualKeys(const KeySignature* a, const KeySignature* b) {
  return std::memcmp(a->accidentals, b->accidentals, 7) == 0 && a->tonicStep == b->tonicStep &&
         a->tonicAccidental == b->tonicAccidental && a->mode == b->mode && a->cancelStyle == b->cancelStyle;
}

bool EqualClefs(const ClefSpec* a, const ClefSpec* b) {
  return a->kind == b->kind && a->line == b->line && a->octave == b->octave &&
         a->referencePitch == b->referencePitch && a->size == b->size && a->hidden == b->hidden;
}

// An index out of range gives preset 0. Index 2 sets sharps on F and C with tonic D in major;
// index 9 sets flats on B and E with tonic B flat. A mode other than 1 is treated as minor.
void GetPresetKey(int index, int32_t mode, KeySignature* key) {
  if (index < 0 || index >= kPresetCount) index = 0;
  *key = KeySignature{};
  for (int i = 0; i < 7; ++i) {
    if (index >= 1 && index <= 7 && i < index) key->accidentals[kSharpSteps[i]] = 1;
    if (index >= 8 && i < index - 7) key->accidentals[kFlatSteps[i]] = 3;
  }
  const uint8_t* tonic = mode == 1 ? kMajorTonics[index] : kMinorTonics[index];
  key->tonicStep = tonic[0];
  key->tonicAccidental = tonic[1];
  key->mode = mode;
  key->cancelStyle = 2;
}

// Looks at the accidentals alone, so a minor key finds the preset of its relative major. Returns
// -1 for a set of accidentals no preset has.
int FindPresetKey(const KeySignature* key) {
  for (int i = 0; i < kPresetCount; ++i) {
    KeySignature p;
    GetPresetKey(i, 1, &p);
    if (std::memcmp(p.accidentals, key->accidentals, 7) == 0) return i;
  }
  return -1;
}

int GetPitchClass(const KeySignature* key) {
  static constexpr int kShift[6] = {0, 1, 0, -1, 2, -2};
  int pc = kScale[key->tonicStep % 7];
  if (key->tonicAccidental < 6) pc += kShift[key->tonicAccidental];
  // The fold brings C flat, 0 - 1, to 11.
  return Modulo(pc, 12);
}

int GetClefReferencePitch(const ClefSpec* clef) {
  int c = 5, s = 2;
  if (clef->kind == kClefF) c = 3, s = 4;
  if (clef->kind == kClefC) c = 4, s = 3;
  int e = s - 2 * clef->line;
  return kScale[Modulo(e, 7)] + 12 * (c + clef->octave + FloorDiv(e, 7));
}

// Picks the preset with the wanted tonic that lies nearest on the circle of fifths. C major up one
// semitone reaches D flat after five steps on the flat side, before C sharp at seven. The input is
// fully read before out is written, so both may be the same key, as GetPrevailingKey relies on.
void TransposeKey(const KeySignature* key, int semitones, KeySignature* out) {
  int target = Modulo(GetPitchClass(key) + semitones, 12);
  int32_t mode = key->mode;
  auto tonicClass = [mode](int preset) {
    KeySignature p;
    GetPresetKey(preset, mode, &p);
    return GetPitchClass(&p);
  };
  int preset = FindPresetKey(key);
  // A key with custom accidentals starts from the preset with the same tonic, searched outward
  // from the one without accidentals.
  if (preset < 0) {
    int own = GetPitchClass(key);
    for (int i = 0; i <= 7 && preset < 0; ++i) {
      if (tonicClass(kKeyFifthsOrder[7 - i]) == own) preset = kKeyFifthsOrder[7 - i];
      else if (tonicClass(kKeyFifthsOrder[7 + i]) == own) preset = kKeyFifthsOrder[7 + i];
    }
  }
  int position = 7;
  for (int p = 0; p < kPresetCount; ++p)
    if (preset >= 0 && kKeyFifthsOrder[p] == preset) position = p;
  for (int d = 0; d <= 7; ++d) {
    // The flat side is tried first, so it wins when both sides are equally far.
    for (int side : {-1, 1}) {
      // Wrapping around the 15 presets lets distances 0 to 7 reach each of them from any position.
      int candidate = kKeyFifthsOrder[Modulo(position + side * d, kPresetCount)];
      if (tonicClass(candidate) == target) {
        GetPresetKey(candidate, mode, out);
        return;
      }
      if (d == 0) break;
    }
  }
  GetPresetKey(0, mode, out);
}

// Lets the visible staves vote on the key at sounding pitch. Ties go to the key met first from the
// top, and a score without voting staves gives C major.
void GetPrevailingKey(Partition score, int bar, KeySignature* key) {
  struct Tally {
    KeySignature key;
    int weight;
  };
  Tally tallies[64];
  int kinds = 0;
  for (int i = 0; i < (*score)->porteeCount; ++i) {
    Portee s = (*score)->portees[i];
    if (!(*s)->shown || !ChangeableKind((*s)->kind)) continue;
    KeySignature k;
    GetKeyAt(s, bar, &k);
    int transposition = 0;
    int instrument = (*s)->instrument;
    if (instrument >= 0 && instrument < (*score)->instrumentCount && (*score)->instruments[instrument].used) {
      int t = (*score)->instruments[instrument].transposition;
      // The value 9999 means no transposition. Whole octaves fold to 0, so such a staff votes with
      // full weight.
      if (t != 9999) transposition = Modulo(t, 12);
    }
    if (transposition != 0) TransposeKey(&k, transposition, &k);
    // A staff that does not transpose outweighs three that do, 4 against 3.
    int weight = transposition != 0 ? 1 : 4;
    int j = 0;
    while (j < kinds && !EqualKeys(&tallies[j].key, &k)) ++j;
    if (j == kinds) {
      if (kinds == 64) continue;  // more distinct keys than any score shows
      tallies[kinds++] = {k, 0};
    }
    tallies[j].weight += weight;
  }
  if (kinds == 0) {
    GetPresetKey(0, 1, key);
    return;
  }
  int best = 0;
  for (int j = 1; j < kinds; ++j)
    if (tallies[j].weight > tallies[best].weight) best = j;
  *key = tallies[best].key;
}

// Derives the seven accidentals from tonic and mode by walking the scale and spelling each pitch
// class with sharps or flats. In G major the seventh degree is pitch class 6, a black key, which
// puts a sharp on F.
void BuildKeyAccidentals(KeySignature* key) {
  static constexpr int kMajor[7] = {0, 2, 4, 5, 7, 9, 11};
  static constexpr int kMinor[7] = {0, 2, 3, 5, 7, 8, 10};
  static constexpr int kSharpStep[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
  static constexpr int kFlatStep[12] = {0, 1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6};
  static constexpr bool kBlack[12] = {false, true, false, true, false, false, true, false, true, false, true, false};
  const int* intervals = key->mode == 1 ? kMajor : kMinor;
  int step = key->tonicStep % 7;
  bool sharps;
  if (key->tonicAccidental == 1)
    sharps = true;
  else if (key->tonicAccidental == 3)
    sharps = false;
  else if (key->mode == 1)
    sharps = step != 3;
  else
    sharps = step == 2 || step == 5 || step == 6;
  int accidentals[7];
  // -1 marks a step not yet given an accidental.
  std::fill(std::begin(accidentals), std::end(accidentals), -1);
  // A natural tonic carries no accidental in the key.
  accidentals[step] = (key->tonicAccidental == 1 || key->tonicAccidental == 3) ? key->tonicAccidental : 0;
  int t = kScale[step] + (key->tonicAccidental == 1 ? 1 : key->tonicAccidental == 3 ? -1 : 0);
  const int* spelling = sharps ? kSharpStep : kFlatStep;
  int sign = sharps ? 1 : 3;
  for (int i = 1; i < 7; ++i) {
    int pc = Modulo(t + intervals[i], 12);
    int s = spelling[pc];
    int code = kBlack[pc] ? sign : 0;
    if (accidentals[s] == -1) {
      accidentals[s] = code;
    } else if (code == 0) {
      // A white key whose step is taken is respelled on the neighbouring step. In F sharp major,
      // pitch class 5 finds F already sharpened, so E gets a sharp instead.
      int other = Modulo(sharps ? pc - 1 : pc + 1, 12);
      int s2 = spelling[other];
      if (accidentals[s2] == -1 && !kBlack[other]) accidentals[s2] = sign;
    }
  }
  // Steps the walk never reached become naturals.
  for (int i = 0; i < 7; ++i) key->accidentals[i] = static_cast<uint8_t>(accidentals[i] < 0 ? 0 : accidentals[i]);
}
