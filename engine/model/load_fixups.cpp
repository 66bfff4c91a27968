// Load fix-ups and the upgrades of old native files.
#include "engine/model/load_fixups.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/model/chord_diagrams.h"
#include "engine/model/score_model.h"
#include "engine/model/ties_and_slurs.h"

namespace {

constexpr int32_t kTempoGrid = 10080;  // tempo marks of old files cover whole sixteenths

Portee TempoStaff(Partition score) {
  for (int s = 0; s < (*score)->porteeCount; ++s)
    if ((*(*score)->portees[s])->kind == kPorteeTempo) return (*score)->portees[s];
  return nullptr;
}

// Integer division truncates toward zero, so a negative tick off the grid needs one more step
// down: -1 gives quotient 0, lowered to -1, hence -10080. Tick 25000 gives 2, hence 20160.
int32_t RoundDownToGrid(int32_t tick) {
  int32_t q = tick / kTempoGrid;
  if (tick % kTempoGrid < 0) --q;
  return q * kTempoGrid;
}

// The first object starting at or after the tick; the object count when none.
int FirstObjetFrom(Portee staff, int32_t tick) {
  int n = (*staff)->objectCount;
  for (int i = 0; i < n; ++i)
    if (GetObjetTime(staff, i) >= tick) return i;
  return n;
}

// Relies on the numeric order of the kinds: those below kDynamicOctaveUp count as level marks, and
// disabled records are ignored.
bool IsLevelRecord(const DynamicRecord& r) { return r.enabled && r.kind < kDynamicOctaveUp; }

// Walks the played order and writes a flat mark at a jump that follows a marked bar. Played bars 0
// 1 2 1 2 3 with a mark in bar 2 get one new record, at the start of bar 1. The staff must hold at
// least one record, since the first one supplies the vertical position.
void RestoreStaffDynamicsAtRepeats(Partition score, Portee staff) {
  SortDynamics(staff);
  int inUse = (*score)->barsInUse;
  if (inUse <= 0) return;
  std::vector<uint8_t> marked(static_cast<size_t>(inUse), 0);
  for (int i = 0; i < DynamicCount(staff); ++i) {
    const DynamicRecord& r = Dynamics(staff)[i];
    if (!IsLevelRecord(r)) continue;
    int bar = r.start < 0 ? 0 : GetMesureAtTime(score, r.start);
    if (bar < 0) bar = 0;
    if (bar < inUse) marked[static_cast<size_t>(bar)] = 1;
  }
  const int count = PlayedMesureCount(score);
  std::vector<int> levels(static_cast<size_t>(count));
  std::vector<int32_t> bars(static_cast<size_t>(count));
  // The levels are all read before the first record is added, because a new mark could change what
  // GetDynamicLevelAt finds for later entries. A negative result is taken as 100 percent.
  for (int e = 0; e < count; ++e) {
    bars[e] = PlayedMesures(score)[e].bar;
    int level = GetDynamicLevelAt(staff, GetMesureStartTime(score, bars[e]));
    levels[e] = level < 0 ? 100 : level;
  }
  const int32_t top = Dynamics(staff)[0].top, bottom = Dynamics(staff)[0].bottom;
  bool after = false;
  for (int e = 1; e < count; ++e) {
    int32_t bar = bars[e];
    // The current entry is counted before the jump test, so a jump landing on a marked bar
    // qualifies too.
    if (bar >= 0 && bar < inUse && marked[static_cast<size_t>(bar)]) after = true;
    if (!after || bar == bars[e - 1] + 1) continue;
    int32_t start = GetMesureStartTime(score, bar);
    // A level record at exactly this tick is left to speak for itself; this also stops a second
    // mark when several jumps lead to the same bar.
    bool present = false;
    for (int i = 0; !present && i < DynamicCount(staff); ++i)
      present = IsLevelRecord(Dynamics(staff)[i]) && Dynamics(staff)[i].start == start;
    if (!present) {
      int index = AddHairpin(staff, start, start, levels[e], levels[e]);
      if (index >= 0) {
        DynamicRecord& r = Dynamics(staff)[index];
        std::strcpy(r.text, "($X)");
        r.top = top;
        r.bottom = bottom;
      }
    }
    after = false;
  }
  SortDynamics(staff);
}

}  // namespace

void FixupPartitionAfterLoad(Partition score) {
  if (!score) return;
  FreeLevelRamps(score);
  RebuildLevelRamps(score);
  for (int s = 0; s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    SortTextes(staff);
    if ((*staff)->header) {
      SortStaffGraphics(staff);
      SortChordDiagrams(staff);
      ResolveChordDiagrams(staff);
    }
  }
  // RestTempoStaffUnderTempoMarks clears the tempo maps, so after an upgrade this call is what
  // brings them back.
  RebuildTempoMap(score);
}

// Resetting the velocity to 64 removes the old rest sign, so a second run finds nothing left to
// convert.
void UpgradeOldRests(Partition score) {
  Portee tempo = score ? TempoStaff(score) : nullptr;
  if (!tempo) return;
  PorteeObjet* objects = Objets(tempo);
  for (int i = 0; i < (*tempo)->objectCount; ++i)
    if (objects[i].velocity == 1) {
      objects[i].pitch = kRestPitch;
      objects[i].velocity = 64;
    }
}

void RestTempoStaffUnderTempoMarks(Partition score) {
  Portee tempo = score ? TempoStaff(score) : nullptr;
  if (!tempo) return;
  ClearTempoMaps(score);
  for (int s = 0; s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    if (staff == tempo) continue;
    for (int d = 0; d < DynamicCount(staff); ++d) {
      const DynamicRecord& mark = Dynamics(staff)[d];
      if (mark.kind != kDynamicTempoMark) continue;
      // Both ends round down and the end is exclusive: a mark from 12000 to 25000 covers objects
      // starting from 10080 up to, but not at, 20160. A mark lying within one grid step covers
      // none.
      int first = FirstObjetFrom(tempo, RoundDownToGrid(mark.start));
      int last = FirstObjetFrom(tempo, RoundDownToGrid(mark.end));
      PorteeObjet* objects = Objets(tempo);
      for (int i = first; i < last; ++i)
        if (objects[i].pitch >= 0) objects[i].pitch = kRestPitch;
    }
  }
}

void RestoreDynamicsAtRepeats(Partition score) {
  if (!score || PlayedMesureCount(score) <= 0) return;
  for (int s = 0; s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    if (DynamicCount(staff) > 0) RestoreStaffDynamicsAtRepeats(score, staff);
  }
}

// With a = 1000 the block is bars 1000 to 10998. A range inside it is deleted, 500..12000 becomes
// 500..2001, 5000..12000 becomes 1000..2001 and 500..5000 becomes 500..999. The walk runs
// backwards so that a deletion doesn't shift entries still to be visited.
void RemoveBarBlockFromStyleRanges(Partition score, StyleRanges* ranges, int a) {
  if (!ranges) return;
  // The ranges keep no effect records here, so only bars move.
  (void)score;
  const int end = a + kOldRangeBlock - 1;
  for (int i = ranges->entryCount - 1; i >= 0; --i) {
    UseEntry& r = reinterpret_cast<UseEntry*>(*ranges->entries)[i];
    int first = r.firstBar, last = r.lastBar;
    if (first >= a && last <= end) {
      DeleteRange(ranges, i);
      continue;
    }
    if (first >= a && first <= end)
      first = a;
    else if (first > end)
      first -= kOldRangeBlock;
    if (last >= a && last <= end)
      last = a - 1;
    else if (last > end)
      last -= kOldRangeBlock;
    r.firstBar = static_cast<int16_t>(first);
    r.lastBar = static_cast<int16_t>(last);
  }
  DeleteEmptyRanges(ranges);
}

// Ranges lying wholly between `a` and 8000 are deleted, and ranges crossing that stretch lose the
// part inside it. With a = 100, 50..8500 is split into 50..99 and a copy 8001..8500.
void ParkStyleRangesAfter(StyleRanges* ranges, int a) {
  if (!ranges) return;
  constexpr int kParked = 8001;
  const int count = ranges->entryCount;
  // `seen` counts the entries present at the start, so added copies don't lengthen the loop; `i`
  // stays put after a deletion because the next entry has moved into its place.
  for (int i = 0, seen = 0; seen < count; ++seen) {
    UseEntry r = reinterpret_cast<UseEntry*>(*ranges->entries)[i];
    int first = r.firstBar, last = r.lastBar;
    if (first >= a && last <= kParked - 1) {
      DeleteRange(ranges, i);
      continue;
    }
    if (first > a) {
      if (first <= kParked - 1)
        first = kParked;
      else if (last >= a && last <= kParked - 2)
        last = a - 1;
    } else if (last < kParked - 1) {
      if (last >= a) last = a - 1;
    } else {
      // A range starting exactly at `a` keeps a..a-1 here, an empty rest that is left to
      // DeleteEmptyRanges.
      AddRangeCopy(ranges, i, r.owner, kParked, last, r.index);
      last = a - 1;
    }
    UseEntry& kept = reinterpret_cast<UseEntry*>(*ranges->entries)[i];
    kept.firstBar = static_cast<int16_t>(first);
    kept.lastBar = static_cast<int16_t>(last);
    ++i;
  }
  DeleteEmptyRanges(ranges);
}

void FinishNativeLoad(MusicDocument* document, uint16_t fileVersion) {
  if (!document) return;
  for (int i = 0; i < document->scoreCount; ++i) {
    Partition score = document->scores[i];
    // The upgrades run before FixupPartitionAfterLoad, which derives ramps and tempo map from the
    // records they change. A file older than 2128 also passes the 2304 test and gets all three.
    if (fileVersion < 2128) {
      UpgradeOldRests(score);
      RestTempoStaffUnderTempoMarks(score);
    }
    if (fileVersion < 2304) RestoreDynamicsAtRepeats(score);
  }
  // The document's counter is only raised here, never lowered.
  int32_t largest = DedupVariantIds(document);
  if (largest > document->largestId) document->largestId = largest;
  for (int i = 0; i < document->scoreCount; ++i) {
    FixupPartitionAfterLoad(document->scores[i]);
    RaiseLinkKeyCounter(document->scores[i]);
  }
  FixupVariantsAfterLoad(document);
}
