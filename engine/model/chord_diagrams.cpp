/*
 * Chooses the grid that draws a chord on a staff and maintains the staff's table of placed
 * diagrams. Grids come from the shared gChordDiagramDefs table and from a library in the staff's
 * header; one index covers both, with staff entries numbered from kStaffLibraryBase.
 * ResolveChordDiagrams links placed records to grids, first by a hash of their content and then by
 * a search on the chord, which may pick a grid that has to be shifted along the neck. Stored
 * counts are checked against the size of the handles before records are read.
 */
#include "engine/model/chord_diagrams.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/model/engine_messages.h"
#include "engine/model/staff_header.h"
#include "engine/model/time_model.h"
#include "toolbox/core/text_md5.h"

Handle gChordDiagramDefs = nullptr;
int32_t gChordDiagramDefCount = 0;

namespace {

constexpr const char* kDiagramSource = "..\\sources\\NerDiagramme";
// Semitones of the seven steps of a major scale, indexed by a chord's root.
constexpr int kStepSemitones[7] = {0, 2, 4, 5, 7, 9, 11};

int DefaultStringCount(int32_t) { return 6; }
NeckStringCountRoutine gNeckStringCount = DefaultStringCount;

ChordDiagramDef* LibraryEntries(Handle library) {
  return library ? reinterpret_cast<ChordDiagramDef*>(*library) : nullptr;
}

int HeldRecords(Handle h, Size size) { return h ? static_cast<int>(GetHandleSize(h) / size) : 0; }

// The count is the smaller of the header's figure and the records really held. The pointer is good
// only until the library is resized.
const ChordDiagramDef* StaffLibrary(Portee staff, int* count) {
  *count = 0;
  if (!staff || !(*staff)->header) return nullptr;
  PorteeHeader* h = GetPorteeHeader(staff);
  *count = std::min<int>(h->chordRecordCount, HeldRecords(h->chordRecords, sizeof(ChordDiagramDef)));
  return LibraryEntries(h->chordRecords);
}

int DiagramCount(Portee staff) {
  if (!staff || !(*staff)->header) return 0;
  PorteeHeader* h = GetPorteeHeader(staff);
  return std::min<int>((*staff)->chordDiagramCount, HeldRecords(h->diagrams, sizeof(ChordDiagramRecord)));
}

// Accidental 1 raises and 3 lowers by a semitone; other values change nothing. The result is not
// folded into an octave: root 0 lowered gives -1, and root 6 raised gives 12.
int RootSemitone(const ChordShape& c) {
  int s = kStepSemitones[std::clamp<int>(c.root, 0, 6)];
  return s + (c.accidental == 1 ? 1 : c.accidental == 3 ? -1 : 0);
}

// Root and accidental are left out on purpose of this test, because a movable grid can be shifted
// to another root.
bool SameAlterations(const ChordShape& a, const ChordShape& b) {
  return a.third == b.third && a.fifth == b.fifth && a.seventh == b.seventh && a.ninth == b.ninth;
}

bool IsExactMatch(const ChordDiagramDef& entry, const ChordShape& chord) {
  // A text chord is matched by its text alone; its root and alterations play no part.
  if (chord.isText) return std::strncmp(entry.chord.text, chord.text, sizeof chord.text) == 0;
  return SameAlterations(entry.chord, chord) && entry.chord.root == chord.root &&
         entry.chord.accidental == chord.accidental;
}

// A movable grid with a barre across every string of its neck.
bool HasFullBarre(const ChordDiagramDef& entry) {
  if (!entry.movable) return false;
  int last = gNeckStringCount(entry.chord.neckId) - 1;
  int dots = std::min<int>(entry.dotCount, kMaxDiagramDots);
  // A dot's second and third values are the first and last string it covers, so on a six-string
  // neck a full barre runs from 0 to 5.
  for (int i = 0; i < dots; ++i)
    if (entry.dots[i][1] == 0 && entry.dots[i][2] == last) return true;
  return false;
}

// Writing the low byte first by hand keeps the hash independent of the machine's byte order.
void PutLE16(std::vector<uint8_t>* bytes, int32_t v) {
  bytes->push_back(static_cast<uint8_t>(v & 0xFF));
  bytes->push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

// The order and width of these fields define the id. Changing either gives every grid a new id,
// and placed records would no longer be found by the id they carry. The chord's text does not
// enter the hash.
int32_t HashShape(const ChordShape& chord, const uint8_t fingers[6], uint8_t firstFret, uint8_t dotCount,
                  const uint8_t (*dots)[3]) {
  std::vector<uint8_t> bytes;
  PutLE16(&bytes, chord.neckId);
  for (int32_t v : {static_cast<int32_t>(chord.root), static_cast<int32_t>(chord.accidental),
                    static_cast<int32_t>(chord.third), static_cast<int32_t>(chord.seventh),
                    static_cast<int32_t>(chord.fifth), static_cast<int32_t>(chord.ninth)})
    PutLE16(&bytes, v);
  bytes.push_back(chord.isText);
  bytes.insert(bytes.end(), fingers, fingers + 6);
  bytes.push_back(firstFret);
  bytes.push_back(dotCount);
  for (int i = 0; i < dotCount; ++i) bytes.insert(bytes.end(), dots[i], dots[i] + 3);
  uint32_t id = 0;
  Md5Fold32(bytes.data(), static_cast<uint32_t>(bytes.size()), &id);
  return static_cast<int32_t>(id);
}

}  // namespace

// Passing null brings back the default of six strings.
void SetNeckStringCountRoutine(NeckStringCountRoutine routine) {
  gNeckStringCount = routine ? routine : DefaultStringCount;
}

int NewChordDiagramDef() {
  ChordDiagramDef entry{};
  InitChordShape(&entry.chord);
  entry.chord.third = 0;
  entry.firstFret = 1;
  // The count grows only after the append has succeeded, so on failure the table and its count
  // still agree.
  if (!AppendTableRecord(&gChordDiagramDefs, &entry, sizeof entry)) return -1;
  return gChordDiagramDefCount++;
}

int CountChordDiagramDefs(Handle library) {
  // The shared table carries its own count beside the handle, while any other library is measured
  // by its size alone.
  if (library == gChordDiagramDefs) return std::min(gChordDiagramDefCount, HeldRecords(library, sizeof(ChordDiagramDef)));
  return HeldRecords(library, sizeof(ChordDiagramDef));
}

void FreeChordDiagramDefs() {
  DisposeHandleAndClear(&gChordDiagramDefs);
  gChordDiagramDefCount = 0;
}

// Works in two passes: grids for exactly this chord first, then movable grids with the same
// alterations at another root. On failure it returns -1 and leaves kNoTransposition.
int FindChordDiagramDef(const ChordDiagramDef* library, int count, const ChordShape* chord, int* transposition,
                        bool barreOnly) {
  *transposition = kNoTransposition;
  if (!chord || chord->root < 0 || !library || count <= 0) return -1;
  int exact = -1;
  for (int i = 0; i < count; ++i) {
    const ChordDiagramDef& e = library[i];
    if (e.chord.neckId != chord->neckId || (barreOnly && !HasFullBarre(e)) || !IsExactMatch(e, *chord)) continue;
    // The first match is kept until a preferred one turns up, which replaces it and ends the
    // search.
    if (exact < 0 || e.preferred) exact = i;
    if (e.preferred) break;
  }
  if (exact >= 0) {
    *transposition = 0;
    return exact;
  }
  // Text has no root to shift from, so only an exact match can serve.
  if (chord->isText) return -1;
  int best = -1;
  int bestShift = 0;
  for (int i = 0; i < count; ++i) {
    const ChordDiagramDef& e = library[i];
    if (e.chord.neckId != chord->neckId || !e.movable || e.chord.root < 0 || (barreOnly && !HasFullBarre(e)) ||
        !SameAlterations(e.chord, *chord))
      continue;
    // From root 4 (7 semitones) to root 1 (2 semitones) the shift is -5. A grid at fret 1 would
    // land on -4, so it moves up by 7 instead.
    int shift = RootSemitone(*chord) - RootSemitone(e.chord);
    // A grid moves up the neck when moving it down would leave the neck.
    if (e.firstFret + shift <= 0) shift += 12;
    // The smallest move in either direction wins; between equal moves, such as 3 up and 3 down, a
    // preferred grid replaces one that is not.
    bool better = best < 0 || std::abs(shift) < std::abs(bestShift) ||
                  (std::abs(shift) == std::abs(bestShift) && e.preferred && !library[best].preferred);
    if (better) {
      best = i;
      bestShift = shift;
    }
  }
  if (best >= 0) *transposition = bestShift;
  return best;
}

// The staff's own grids are tried first by chord text, then the shared table, then the staff's
// library again by chord shape. A shared grid therefore wins over a staff grid unless the text
// matches.
int FindChordDiagramForChord(Portee staff, const ChordShape* chord, int* transposition) {
  int own = 0;
  const ChordDiagramDef* staffLibrary = StaffLibrary(staff, &own);
  for (int i = 0; i < own; ++i) {
    const ChordDiagramDef& e = staffLibrary[i];
    // A neck of -1 accepts a grid for any neck. Empty text is refused, or unnamed chords would
    // match the first unnamed grid.
    if ((chord->neckId == -1 || e.chord.neckId == chord->neckId) &&
        std::strncmp(e.chord.text, chord->text, sizeof chord->text) == 0 && chord->text[0]) {
      *transposition = 0;
      return kStaffLibraryBase + i;
    }
  }
  int found = FindChordDiagramDef(LibraryEntries(gChordDiagramDefs), CountChordDiagramDefs(gChordDiagramDefs), chord,
                                  transposition, false);
  if (found >= 0) return found;
  found = FindChordDiagramDef(staffLibrary, own, chord, transposition, false);
  return found >= 0 ? kStaffLibraryBase + found : -1;
}

// Reverses the numbering used by FindChordDiagramForChord; an index outside its library gives
// null.
const ChordDiagramDef* GetChordDiagramDef(Portee staff, int defIndex) {
  if (defIndex < 0) return nullptr;
  if (defIndex < kStaffLibraryBase) {
    return defIndex < CountChordDiagramDefs(gChordDiagramDefs) ? LibraryEntries(gChordDiagramDefs) + defIndex : nullptr;
  }
  int own = 0;
  const ChordDiagramDef* library = StaffLibrary(staff, &own);
  int i = defIndex - kStaffLibraryBase;
  return i < own ? library + i : nullptr;
}

int32_t HashChordDiagramDef(const ChordDiagramDef* entry) {
  // Limited to the dots the record has room for, so a larger stored count cannot make the hash
  // read past the array.
  uint8_t dots = std::min<uint8_t>(entry->dotCount, kMaxDiagramDots);
  return HashShape(entry->chord, entry->fingers, entry->firstFret, dots, entry->dots);
}

int32_t HashChordDiagram(const ChordDiagramRecord* record) {
  return HashShape(record->chord, record->fingers, record->firstFret, record->dotCount, record->dots);
}

ChordDiagramRecord* ChordDiagrams(Portee staff) {
  if (!staff || !(*staff)->header) return nullptr;
  Handle h = GetPorteeHeader(staff)->diagrams;
  return h ? reinterpret_cast<ChordDiagramRecord*>(*h) : nullptr;
}

int NewChordDiagram(Portee staff) {
  PorteeHeader* header = GetPorteeHeader(staff);
  // The count is stored in 16 bits, so the table is full at INT16_MAX.
  if (!header || (*staff)->chordDiagramCount >= INT16_MAX) return -1;
  int count = DiagramCount(staff);
  const Size size = static_cast<Size>(count + 1) * static_cast<Size>(sizeof(ChordDiagramRecord));
  if (!header->diagrams) {
    Handle made = NewHandleClear(size);
    // Fetched again because the allocation may have moved the block the earlier pointer led into.
    header = GetPorteeHeader(staff);
    header->diagrams = made;
  } else {
    SetHandleSize(header->diagrams, size);
  }
  // The size reached is the test for success, covering both a failed allocation and a failed
  // resize; the staff's count has not changed at this point.
  if (HeldRecords(header->diagrams, sizeof(ChordDiagramRecord)) < count + 1) return -1;
  ChordDiagramRecord* records = ChordDiagrams(staff);
  // Resizing does not clear the added space, so the new record is zeroed by hand.
  std::memset(&records[count], 0, sizeof records[count]);
  (*staff)->chordDiagramCount = static_cast<int16_t>(count + 1);
  return count;
}

void DeleteChordDiagram(Portee staff, int i) {
  int count = DiagramCount(staff);
  if (i < 0 || i >= count) {
    ReportBigBadError(kDiagramSource, 1);
    return;
  }
  ChordDiagramRecord* records = ChordDiagrams(staff);
  // Later records move down one place, so indices above i held by a caller are off by one
  // afterwards.
  std::memmove(&records[i], &records[i + 1], static_cast<size_t>(count - i - 1) * sizeof(ChordDiagramRecord));
  SetHandleSize(GetPorteeHeader(staff)->diagrams, static_cast<Size>(count - 1) * static_cast<Size>(sizeof(ChordDiagramRecord)));
  (*staff)->chordDiagramCount = static_cast<int16_t>(count - 1);
}

// Call this while the bar table still contains the bars being removed, since their tick range is
// read from it.
void RemoveChordDiagramsInBars(Portee staff, int a, int n) {
  if (!staff || a < 0 || n <= 0) return;
  Partition score = (*staff)->score;
  const int64_t from = score ? GetMesureStartTime(score, a) : 0;
  const int64_t to = score ? GetMesureStartTime(score, a + n) : 0;
  const int64_t removed = to - from;
  auto moved = [](int64_t v, int64_t by) {
    return static_cast<int32_t>(std::clamp<int64_t>(v - by, INT32_MIN, INT32_MAX));
  };
  // Runs backwards so that a deletion moves only records already visited.
  for (int i = DiagramCount(staff) - 1; i >= 0; --i) {
    ChordDiagramRecord& d = ChordDiagrams(staff)[i];
    if (d.bytes5to8[kPositionInBarByte]) {
      // Bar form: bar x 10000 + ten-thousandths of the bar.
      const int64_t bar = d.position / 10000;
      if (bar >= a && bar < int64_t{a} + n) DeleteChordDiagram(staff, i);
      else if (bar >= int64_t{a} + n) d.position = moved(d.position, int64_t{n} * 10000);
    } else if (score) {
      if (d.position >= from && d.position < to) {
        DeleteChordDiagram(staff, i);
      } else if (d.position >= to) {
        d.position = moved(d.position, removed);
        // Shifted by the same amount as the position, which keeps the distance between the two.
        d.extent = moved(d.extent, removed);
      }
    }
  }
}

int CompareChordDiagrams(const ChordDiagramRecord* a, const ChordDiagramRecord* b) {
  if (a->position != b->position) return a->position < b->position ? -1 : 1;
  if (a->vertical != b->vertical) return a->vertical < b->vertical ? -1 : 1;
  if (a->height != b->height) return a->height < b->height ? -1 : 1;
  return 0;
}

void SortChordDiagrams(Portee staff) {
  int count = DiagramCount(staff);
  ChordDiagramRecord* records = ChordDiagrams(staff);
  if (!records || count <= 1) return;
  // A stable sort leaves diagrams that compare equal in their existing order.
  std::stable_sort(records, records + count, [](const ChordDiagramRecord& a, const ChordDiagramRecord& b) {
    return CompareChordDiagrams(&a, &b) < 0;
  });
}

bool ResolveChordDiagrams(Portee staff) {
  bool changed = false;
  int count = DiagramCount(staff);
  int own = 0;
  // The staff's library keeps no ids in its file.
  ChordDiagramDef* staffLibrary = const_cast<ChordDiagramDef*>(StaffLibrary(staff, &own));
  // Computed before the loop below, because a record resolved to a staff grid copies that grid's
  // id.
  for (int k = 0; k < own; ++k) staffLibrary[k].id = HashChordDiagramDef(&staffLibrary[k]);
  const ChordDiagramDef* library = LibraryEntries(gChordDiagramDefs);
  int entries = CountChordDiagramDefs(gChordDiagramDefs);
  for (int i = 0; i < count; ++i) {
    ChordDiagramRecord& record = ChordDiagrams(staff)[i];
    int16_t before = record.defIndex;
    int found = -1;
    // Only the shared table is searched by id. A hit leaves the record's stored transposition as
    // it is.
    for (int k = 0; k < entries && found < 0; ++k)
      if (library[k].id == record.id) found = k;
    if (found >= 0) {
      record.defIndex = static_cast<int16_t>(found);
    } else {
      int transposition = kNoTransposition;
      // When this search fails too, the record gets index -1 and kNoTransposition but keeps its
      // id, so a later call can still match it once the grid is in the shared table.
      found = FindChordDiagramForChord(staff, &record.chord, &transposition);
      record.defIndex = static_cast<int16_t>(found);
      record.transposition = static_cast<int16_t>(transposition);
      if (const ChordDiagramDef* entry = GetChordDiagramDef(staff, found)) record.id = entry->id;
    }
    // Only a different index counts as a change; a new transposition or id alone is not reported.
    changed |= record.defIndex != before;
  }
  return changed;
}
