// A staff's object array and the time derived from it: start ticks cached
// per object, a per-staff lookup cache, slots opened and closed in steps of
// 1024 records.
#include <algorithm>
#include <cstring>

#include "engine/model/score_model.h"

// Keeps a staff's objects in one resizable array in timeline order and derives each start tick by
// adding up the durations before it. Start ticks are cached in the records, with -1 for unknown,
// and each staff remembers its last lookup, so a change to the array has to drop both from the
// changed index on. Insertions go through OpenSlots, which grows the array and does that
// invalidation; a pointer taken from Objets before it must be fetched again. Sequence numbers tie
// timed items to objects before a structural change and find them again after it.
int32_t gLastLookupTick = 0;

namespace {

constexpr int kObjetStep = 1024;
constexpr int kFirstObjets = 16;

// Ticks never pass 32 bits; a timeline that would is held at the limit.
int32_t SumTicks(int64_t a, int64_t b) { return static_cast<int32_t>(std::clamp<int64_t>(a + b, 0, INT32_MAX)); }

// The capacity follows from the handle's byte size and is usually larger than objectCount; the
// records past the count hold nothing usable.
int Capacity(Portee staff) {
  Handle h = (*staff)->objects;
  return h ? GetHandleSize(h) / static_cast<int>(sizeof(PorteeObjet)) : 0;
}

bool SetCapacity(Portee staff, int records) {
  Size bytes = static_cast<Size>(records) * static_cast<Size>(sizeof(PorteeObjet));
  if (!(*staff)->objects) {
    Handle h = NewHandleClear(bytes);
    if (!h) return false;
    (*staff)->objects = h;
    return true;
  }
  SetHandleSize((*staff)->objects, bytes);
  return MemError() == noErr;
}

// Opens n slots at i (zeroed); false when the array cannot grow.
bool OpenSlots(Portee staff, int i, int n) {
  int count = (*staff)->objectCount;
  if (i < 0 || i > count || n <= 0) return false;
  // Keeps the sum, and the rounding up done on it, within int.
  if (count > INT32_MAX / 2 - n) return false;
  int needed = count + n;
  if (needed > Capacity(staff)) {
    // A single insertion leaves spare room and a block is rounded up exactly: needing 1024 records
    // gives 2048 for one object but 1024 for several.
    int records = n == 1 ? (needed / kObjetStep + 1) * kObjetStep
                         : (needed + kObjetStep - 1) / kObjetStep * kObjetStep;
    // A short staff doubles from a few records up to a step: a score of
    // many one-bar staves does not take and clear a step for each.
    if (needed < kObjetStep) {
      // The first object gives 16 records; from 16, a block that needs 100 goes through 32 and 64
      // to 128.
      records = std::max(kFirstObjets, 2 * Capacity(staff));
      while (records < needed) records *= 2;
      records = std::min(records, kObjetStep);
    }
    if (!SetCapacity(staff, records)) return false;
  }
  // Fetched only now, because growing the handle may have moved the array.
  PorteeObjet* objets = Objets(staff);
  std::memmove(objets + i + n, objets + i, static_cast<size_t>(count - i) * sizeof(PorteeObjet));
  std::memset(objets + i, 0, static_cast<size_t>(n) * sizeof(PorteeObjet));
  (*staff)->objectCount = needed;
  // The zeroed slots would pass for objects with a known start at tick 0. This marks them and all
  // later starts unknown, and needs the new objectCount to reach the last ones.
  InvalidateObjetTimes(staff, i);
  return true;
}

}  // namespace

PorteeObjet* Objets(Portee staff) {
  return (staff && (*staff)->objects) ? reinterpret_cast<PorteeObjet*>(*(*staff)->objects) : nullptr;
}

void InitObjet(PorteeObjet* object, int pitch, int32_t duration) {
  std::memset(object, 0, sizeof *object);
  object->pitch = static_cast<int8_t>(pitch);
  object->velocity = 64;
  object->attributeA = 2;
  object->duration = duration;
  object->playedLength = 100;
  object->paramIndex = -1;
  object->display[0] = 3;
  // Zero would be read as a known start, so unknown has to be -1.
  object->startCache = -1;
  object->savedPitch = static_cast<int8_t>(pitch);
  object->attributeB = 100;
  object->link = -1;
}

void InvalidateObjetTimes(Portee staff, int i) {
  if (!staff) return;
  ForgetBarReplayFrom(staff, std::max(i, 0));
  RetimeObjetsFrom(staff, i);
}

void RetimeObjetsFrom(Portee staff, int i) {
  if (!staff) return;
  if (i < 0) i = 0;
  PorteeObjet* objets = Objets(staff);
  // The start of object i depends only on the objects before it, but i is included because a new
  // record may now stand there.
  for (int j = i; j < (*staff)->objectCount; ++j) objets[j].startCache = -1;
  ForgetObjetLookupsFrom(staff, i);
}

// Index 0 at tick 0 is a valid place to resume a lookup, as the first object starts there.
// contentEnd is dropped whatever i is.
void ForgetObjetLookupsFrom(Portee staff, int i) {
  if (!staff) return;
  // A change at the looked-up object itself moves it too (an insertion
  // there puts another object in its place).
  if (i <= (*staff)->lookupIndex) {
    (*staff)->lookupIndex = 0;
    (*staff)->lookupTick = 0;
  }
  (*staff)->contentEnd = -1;
}

// Objects of 480, 240 (with kChordNext), 240 and 480 ticks start at 0, 480, 480 and 720. An index
// at or past the count gives the end of the last object, here 1200; a negative index or an empty
// staff gives 0.
int32_t GetObjetTime(Portee staff, int i) {
  int count = staff ? (*staff)->objectCount : 0;
  if (i < 0 || count == 0) return 0;
  PorteeObjet* objets = Objets(staff);
  int32_t extra = 0;
  if (i >= count) {
    i = count - 1;
    extra = objets[i].duration;
  }
  if (objets[i].startCache >= 0) return SumTicks(objets[i].startCache, extra);
  int from;
  if (objets[0].startCache != 0) {
    objets[0].startCache = 0;
    from = 0;
  } else {
    // Object 0 is known to be cached here, so the walk back always ends on a known start from
    // which the loop below fills the gap.
    from = i - 1;
    while (from > 0 && objets[from].startCache < 0) --from;
  }
  for (int j = from; j < i; ++j) {
    int64_t next = static_cast<int64_t>(objets[j].startCache) +
                   ((objets[j].flags & kChordNext) ? 0 : objets[j].duration);
    objets[j + 1].startCache = static_cast<int32_t>(std::clamp<int64_t>(next, 0, INT32_MAX));
  }
  return SumTicks(objets[i].startCache, extra);
}

int32_t GetPorteeEndTime(Portee staff) {
  if (!staff || (*staff)->objectCount == 0) return 0;
  return GetObjetTime(staff, (*staff)->objectCount);
}

// Resumes from the staff's last lookup when t is not before it, jumps ahead by binary search and
// finishes with a linear walk. With starts 0, 480, 480 and 720, t = 480 gives index 1 and t = 500
// gives index 3 with 720 reached. Past the last object the index is the count.
int GetObjetAtTime(Portee staff, int32_t t, int32_t* reached) {
  int count = staff ? (*staff)->objectCount : 0;
  int n = 0;
  int32_t d = 0;
  if (count > 0) {
    n = (*staff)->lookupIndex;
    d = (*staff)->lookupTick;
    if (t < d || n > count || n < 0) {
      n = 0;
      d = 0;
    }
    PorteeObjet* objets = Objets(staff);
    if (d < t && n < count) {
      // The search needs every key filled in, in rising order; a -1 among them would break it.
      GetObjetTime(staff, count - 1);  // every start cached from here on
      int j = BinarySearchLongKey(objets + n, count - n, sizeof(PorteeObjet),
                                  offsetof(PorteeObjet, startCache), t);
      if (j >= 0 && objets[n + j].startCache >= 0) {
        // Chord members share one start and the search may land on any of them, so this steps back
        // to the first.
        j += n;
        while (j > n && objets[j - 1].startCache == objets[j].startCache) --j;
        n = j;
        d = objets[j].startCache;
      }
    }
    while (d < t && n < count) {
      if (!(objets[n].flags & kChordNext)) d = SumTicks(d, objets[n].duration);
      ++n;
    }
    // When t lies more than kGridTicks before the end of a filler, the filler itself is returned.
    // The reached tick can then be below t, so callers must compare it with t before taking the
    // object as starting there.
    if ((*staff)->kind != kPorteeGrid && n > 0 && objets[n - 1].pitch == kFillerPitch &&
        static_cast<int64_t>(d) > static_cast<int64_t>(t) + kGridTicks) {
      --n;
      d -= objets[n].duration;
    }
    (*staff)->lookupIndex = n;
    (*staff)->lookupTick = d;
  }
  gLastLookupTick = d;
  if (reached) *reached = d;
  return n;
}

int GetObjetMesure(Portee staff, int i) {
  return GetMesureAtTime((*staff)->score, GetObjetTime(staff, i));
}

int32_t GetObjetTimeBySeq(Portee staff, int32_t sequence) {
  PorteeObjet* objets = Objets(staff);
  for (int i = 0; i < (*staff)->objectCount; ++i)
    if (objets[i].sequence == sequence) return GetObjetTime(staff, i);
  return -1;
}

// Numbering starts at 1, so records fresh from InitObjet, which hold 0, match no numbered object.
// Renumbering between AnchorAtTime and RestoreAnchoredSpan could tie an anchor to another object.
void SetPorteeObjetSequence(Partition score) {
  for (int s = 0; s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    PorteeObjet* objets = Objets(staff);
    for (int i = 0; i < (*staff)->objectCount; ++i) objets[i].sequence = i + 1;
  }
}

bool InsertBlankObjet(Portee staff, int i) {
  ClosePendingChord();
  if (!OpenSlots(staff, i, 1)) return false;
  InitObjet(&Objets(staff)[i], 0, 0);
  Objets(staff)[i].savedPitch = 0;
  return true;
}

bool InsertFillerObjets(Portee staff, int i, int n, int32_t duration) {
  ClosePendingChord();
  int32_t start = GetObjetTime(staff, i);
  if (!OpenSlots(staff, i, n)) return false;
  Partition score = (*staff)->score;
  // A negative duration makes each filler one bar long: three fillers starting in bar 5 take the
  // lengths of bars 5, 6 and 7.
  int bar = duration < 0 ? GetMesureAtTime(score, start) : 0;
  for (int k = 0; k < n; ++k) {
    int32_t length = duration >= 0 ? duration : GetMesureLength(score, bar + k);
    InitObjet(&Objets(staff)[i + k], kFillerPitch, length);
  }
  return true;
}

// Inserts one object record at i, as given.
bool InsertObjetRecord(Portee staff, int i, const PorteeObjet* object) {
  // The record may lie in this same array, which OpenSlots can move or shift, so it is copied
  // first.
  PorteeObjet copy = *object;
  if (!OpenSlots(staff, i, 1)) return false;
  // The copied cache belongs to the record's former place and would undo the invalidation just
  // made.
  copy.startCache = -1;
  Objets(staff)[i] = copy;
  return true;
}

bool DeleteObjet(Portee staff, int i) {
  ClosePendingChord();
  int count = staff ? (*staff)->objectCount : 0;
  if (i < 0 || i >= count) return false;
  InvalidateObjetTimes(staff, i);
  // The graphics and the effect are released while the record still holds the paramIndex that
  // leads to them.
  DeleteObjetGraphicsOf(Objets(staff)[i].paramIndex, staff);
  FreeParamEffet(staff, Objets(staff)[i].paramIndex);
  PorteeObjet* objets = Objets(staff);
  std::memmove(objets + i, objets + i + 1, static_cast<size_t>(count - i - 1) * sizeof(PorteeObjet));
  (*staff)->objectCount = --count;
  // Memory is given back in whole steps only: going from 1025 to 1024 objects cuts 2048 records to
  // 1024, while a short staff keeps its block until it is empty.
  int records = (count + kObjetStep - 1) / kObjetStep * kObjetStep;
  if (records < Capacity(staff)) SetCapacity(staff, records);
  if ((*staff)->lookupIndex > count) {
    (*staff)->lookupIndex = 0;
    (*staff)->lookupTick = 0;
  }
  return true;
}

// kChordNext on a record joins it to the following one, so a chord's last member has the bit clear
// and a lone object is its own first and last member.
int ChordFirstMember(const PorteeObjet* objects, int i) {
  while (i > 0 && (objects[i - 1].flags & kChordNext)) --i;
  return i;
}

int ChordLastMember(const PorteeObjet* objects, int i, int count) {
  while (i < count - 1 && (objects[i].flags & kChordNext)) ++i;
  return i;
}

void MarkPorteeChanged(Portee staff) {
  if (staff) (*staff)->changed = 1;
}

void AnchorAtTime(Portee staff, int32_t t, int32_t* anchor, int32_t* offset) {
  int32_t reached = 0;
  int i = GetObjetAtTime(staff, t, &reached);
  int count = (*staff)->objectCount;
  if (i >= 0 && i < count && reached == t) {
    *anchor = Objets(staff)[i].sequence;
    *offset = 0;
    return;
  }
  // With objects at 480 and 720, t = 600 is held as the object at 480 plus 120.
  if (i > 0 && i - 1 < count) {
    *anchor = Objets(staff)[i - 1].sequence;
    *offset = t - GetObjetTime(staff, i - 1);
    return;
  }
  *anchor = -1;
  *offset = 0;
}

// A span 600 to 700 held at offset 120 from an object that now starts at 960 becomes 1080 to 1180.
// The length is taken before start moves.
void RestoreAnchoredSpan(Portee staff, int32_t anchor, int32_t offset, int32_t* start, int32_t* end) {
  int64_t length = static_cast<int64_t>(*end) - *start;
  if (anchor >= 0) {
    int32_t tick = GetObjetTimeBySeq(staff, anchor);
    if (tick >= 0) *start = static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(tick) + offset, INT32_MIN, INT32_MAX));
  }
  *end = static_cast<int32_t>(std::clamp<int64_t>(*start + length, INT32_MIN, INT32_MAX));
}
