// Level ramps: each dynamics record is laid out on every played pass of its
// bar that its pass mask allows, giving the staff a list of levels and
// ramps by played tick. The lists are built beside the ones playback reads
// and swapped in under the render lock.
#include "engine/model/level_ramps.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "engine/model/played_order.h"
#include "engine/model/render_lock.h"
#include "engine/model/staff_objects.h"
#include "engine/model/staves.h"
#include "engine/model/time_model.h"

namespace {

constexpr int kAlwaysFromPass = 30;  // from the 31st pass on a record always applies

// The length comes from the handle's size, so resizing a list is all it takes to change its count.
// A null list counts as empty.
int Count(Handle list) { return list ? static_cast<int>(GetHandleSize(list) / sizeof(LevelRamp)) : 0; }
LevelRamp* Ramps(Handle list) { return list ? reinterpret_cast<LevelRamp*>(*list) : nullptr; }

bool IsOctaveLine(int32_t kind) { return kind >= kDynamicOctaveUp && kind <= kDynamicTwoOctavesDown; }
bool IsHairpin(int32_t kind) { return kind == kDynamicCrescendo || kind == kDynamicDiminuendo; }
// Pass 1 selects the records meant for all staves, pass 0 those of the staff alone.
bool Selected(const DynamicRecord& r, int pass) { return r.enabled && r.allStaves == pass; }

void RemoveRamp(Handle list, int i) {
  int count = Count(list);
  std::memmove(Ramps(list) + i, Ramps(list) + i + 1, (count - i - 1) * sizeof(LevelRamp));
  SetHandleSize(list, static_cast<Size>((count - 1) * sizeof(LevelRamp)));
}

// Interpolates inside a ramp and holds its end level after it; level 100 is factor 1. A ramp from
// 50 to 100 over ticks 0 to 200 gives 62.5 at tick 50, so 0.625. With no ramp found for the tick
// the factor is 1.
float FactorFromRamps(Handle list, int32_t tick) {
  int i = BinarySearchLongKey(Ramps(list), Count(list), sizeof(LevelRamp), offsetof(LevelRamp, start), tick);
  if (i < 0) return 1.0f;
  const LevelRamp& r = Ramps(list)[i];
  float level = r.endLevel;
  if (tick < r.end && r.end > r.start)
    level = r.startLevel + (r.endLevel - r.startLevel) * static_cast<float>(static_cast<double>(tick - r.start) / (static_cast<double>(r.end) - r.start));
  return level / 100.0f;
}

// The staves a record placed on this staff also reaches: the staff and the
// generated staves standing for it.
void PlaceOnStaffAndLinks(Partition score, Portee staff, const DynamicRecord* record) {
  PlaceLevelRamps(staff, record, record->start, record->end);
  for (int s = 0; s < (*score)->porteeCount; ++s) {
    Portee other = (*score)->portees[s];
    if (other != staff && (*other)->owner != 0 && (*other)->linkIndex == (*staff)->index)
      PlaceLevelRamps(other, record, record->start, record->end);
  }
}

// The sounding pitches of the notes under an octave line.
void TransposeUnderLine(Portee staff, const DynamicRecord* record, int octaves) {
  // Covers the objects from the line's start up to, but not including, the one at its end. The
  // shift is added to savedPitch, so overlapping lines add up, and the pitches must be reset
  // before a rebuild.
  int from = GetObjetAtTime(staff, record->start);
  int to = GetObjetAtTime(staff, record->end);
  for (int i = std::max(from, 0); i < to && i < (*staff)->objectCount; ++i) {
    PorteeObjet& o = Objets(staff)[i];
    int pitch = o.savedPitch + 12 * octaves;
    // The pitch byte holds 0 to 127: a result beyond it would read as a rest.
    if (o.savedPitch >= 0 && pitch >= 0 && pitch <= 127) o.savedPitch = static_cast<int8_t>(pitch);
  }
}

}  // namespace

const LevelRamp* LevelRamps(Portee staff) { return staff ? Ramps((*staff)->levelRamps) : nullptr; }
int LevelRampCount(Portee staff) { return staff ? Count((*staff)->levelRamps) : 0; }

// Works in stages over the whole score: clear, place, finish, swap. Every staff is placed before
// any is finished, because a record on one staff can add ramps to others through groups and links.
void RebuildLevelRamps(Partition score) {
  if (!score) return;
  int count = (*score)->porteeCount;
  for (int s = 0; s < count; ++s) {
    Portee staff = (*score)->portees[s];
    DisposeHandleAndClear(&(*staff)->levelRampsBuilding);
    // Octave lines transpose from the written pitches, however often this runs.
    for (int i = 0; i < (*staff)->objectCount; ++i) Objets(staff)[i].savedPitch = Objets(staff)[i].pitch;
  }
  // Records for all staves go first. AddLevelRamp overwrites a ramp with the same start, so a
  // staff's own record wins at that tick.
  for (int pass = 1; pass >= 0; --pass)
    for (int s = 0; s < count; ++s) BuildLevelRamps(score, (*score)->portees[s], pass);
  for (int s = 0; s < count; ++s) FinishLevelRamps((*score)->portees[s]);
  // Allocated before the lock is taken, and the old lists are freed after it is released, so
  // playback waits only for the pointer swap.
  std::vector<Handle> old(static_cast<size_t>(count));
  {
    RenderLockGuard lock;
    for (int s = 0; s < count; ++s) {
      PorteeRecord& p = **(*score)->portees[s];
      old[s] = p.levelRamps;
      p.levelRamps = p.levelRampsBuilding;
      p.levelRampsBuilding = nullptr;
      p.levelFactor = 1.0f;
    }
  }
  for (Handle& list : old)
    if (list) DisposeHandle(list);
}

// Runs one pass for one staff. The building list is created even when no record is selected, so a
// staff without dynamics ends up with an empty list rather than a null one.
void BuildLevelRamps(Partition score, Portee staff, int pass) {
  if (!score || !staff) return;
  if (!(*staff)->levelRampsBuilding) {
    (*staff)->levelRampsBuilding = NewHandle(0);
    if (!(*staff)->levelRampsBuilding) return;
  }
  // Ramps keep the address of their record as source, so the table is sorted before its records
  // are placed.
  SortDynamics(staff);
  // A null target stands for all staves in the functions called below.
  Portee target = pass == 1 ? nullptr : staff;
  // Indexed by the kind's distance from kDynamicOctaveUp, so the order must match that of the four
  // octave kinds.
  static constexpr int kOctaves[] = {1, -1, 2, -2};
  for (int i = 0; i < DynamicCount(staff); ++i) {
    const DynamicRecord& r = Dynamics(staff)[i];
    if (Selected(r, pass) && IsOctaveLine(r.kind))
      ApplyOctaveMarks(score, target, &r, kOctaves[r.kind - kDynamicOctaveUp]);
  }
  for (int i = 0; i < DynamicCount(staff); ++i) {
    const DynamicRecord& r = Dynamics(staff)[i];
    if (Selected(r, pass) && r.kind != 0 && !(r.kind >= kDynamicOctaveUp && r.kind <= kDynamicPedalUp))
      PlaceDynamicLevels(score, target, &r);
  }
}

// A null staff means the whole score. A staff in a group passes the line on to every staff of the
// group, the last one included.
void ApplyOctaveMarks(Partition score, Portee staff, const DynamicRecord* record, int octaves) {
  if (!score) return;
  if (!staff) {
    for (int s = 0; s < (*score)->porteeCount; ++s) TransposeUnderLine((*score)->portees[s], record, octaves);
    return;
  }
  if ((*staff)->groupRole == 0) {
    TransposeUnderLine(staff, record, octaves);
    return;
  }
  int last = GetLastPorteeOfGroup(score, (*staff)->index);
  for (int s = GetFirstPorteeOfGroup(score, (*staff)->index); s <= last; ++s)
    TransposeUnderLine((*score)->portees[s], record, octaves);
}

void PlaceDynamicLevels(Partition score, Portee staff, const DynamicRecord* record) {
  if (!score) return;
  // Calls itself once per staff. Such a record then skips the group branch below, since the other
  // staves of the group get their own call.
  if (!staff) {
    for (int s = 0; s < (*score)->porteeCount; ++s) PlaceDynamicLevels(score, (*score)->portees[s], record);
    return;
  }
  // Brace groups are the part groups' (not kept by the model yet): a record
  // with its brace flag is placed like any other.
  if ((*staff)->groupRole == 0 || record->allStaves || record->allStaves2) {
    PlaceOnStaffAndLinks(score, staff, record);
    return;
  }
  int first = GetFirstPorteeOfGroup(score, (*staff)->index);
  int last = GetLastPorteeOfGroup(score, (*staff)->index);
  for (int s = first; s <= last; ++s) PlaceLevelRamps((*score)->portees[s], record, record->start, record->end);
}

// Converts a record's written ticks to played ticks, once for each time its bar is played. With
// bars of 1000 ticks played 0, 1, 0, 1, a record at 1200 lands on 1200 and 3200.
void PlaceLevelRamps(Portee staff, const DynamicRecord* record, int32_t a, int32_t b) {
  Partition score = staff ? (*staff)->score : nullptr;
  if (!score) return;
  UpdateMesureCount(score, false);
  int c = GetMesureAtTime(score, a);
  int64_t d = GetMesureStartTime(score, c);
  int bars = std::max<int>((*score)->barsInUse, 1);
  const PlayedMesure* played = PlayedMesures(score);
  int playedCount = played ? PlayedMesureCount(score) : 0;
  // The played entries, then the bars the sequence does not reach.
  int lastPlayed = -1;
  for (int k = 0; k < playedCount; ++k) lastPlayed = std::max(lastPlayed, played[k].bar);
  // Bars past the highest played one are added as if played once: with 8 bars and bar 5 the
  // highest, 6 and 7 follow. Without a sequence lastPlayed is -1 and all bars run in order.
  int steps = playedCount + std::max(0, bars - 1 - lastPlayed);
  int visits = 0;
  int64_t running = 0;
  for (int k = 0; k < steps; ++k) {
    int bar = k < playedCount ? played[k].bar : lastPlayed + 1 + (k - playedCount);
    // The played start of this entry, kept in 64 bits because repeats can carry the sum past the
    // 32-bit range.
    int64_t here = running;
    running += GetMesureLength(score, bar);
    if (bar != c) continue;
    int l = visits++;
    int64_t at = a + (here - d);
    // Later visits start later still, so none of them could fit either.
    if (at > INT32_MAX) break;
    // Bit l stands for pass l + 1. Testing the limit first also keeps the shift count below 30.
    if (l >= kAlwaysFromPass || (record->passMask >> l) & 1) {
      if (IsHairpin(record->kind)) {
        // The hairpin keeps its written length from this visit on, even when it runs past the bar,
        // and is cut at the largest tick.
        int64_t end = std::min<int64_t>(here + std::max(a, b) - d, INT32_MAX);
        AddLevelRamp(staff, record, kRampLevel, static_cast<uint8_t>(record->relative), record->level,
                     record->endLevel, static_cast<int32_t>(at), static_cast<int32_t>(end));
      } else {
        AddLevelRamp(staff, record, kRampLevel, static_cast<uint8_t>(record->relative), record->level,
                     record->level, static_cast<int32_t>(at), static_cast<int32_t>(at));
      }
    } else if (l > 0 && (record->passMask >> (l - 1)) & 1) {
      // The record applied on the pass before but not on this one, so its level has to be undone
      // here. The zeros are placeholders that FinishLevelRamps fills in. With only bit 0 set, pass
      // 2 gets this return and pass 3 nothing.
      AddLevelRamp(staff, record, kRampReturn, static_cast<uint8_t>(record->relative), 0, 0,
                   static_cast<int32_t>(at), static_cast<int32_t>(at));
    }
  }
}

// Keeps the list sorted by start with one ramp per start tick, as the binary search needs. A later
// call for the same tick replaces the earlier ramp.
void AddLevelRamp(Portee staff, const DynamicRecord* record, uint8_t kind, uint8_t relative, int startLevel,
                  int endLevel, int32_t start, int32_t end) {
  if (!staff) return;
  Handle& list = (*staff)->levelRampsBuilding;
  if (!list) {
    list = NewHandle(0);
    if (!list) return;
  }
  LevelRamp ramp{record, kind, relative, start, end, static_cast<int16_t>(startLevel), static_cast<int16_t>(endLevel)};
  int count = Count(list);
  int i = 0;
  while (i < count && Ramps(list)[i].start < start) ++i;
  if (i < count && Ramps(list)[i].start == start) {
    Ramps(list)[i] = ramp;
    return;
  }
  SetHandleSize(list, static_cast<Size>((count + 1) * sizeof(LevelRamp)));
  // Without memory the new ramp is dropped and the list stays as it was.
  if (MemError() != noErr) return;
  std::memmove(Ramps(list) + i + 1, Ramps(list) + i, (count - i) * sizeof(LevelRamp));
  Ramps(list)[i] = ramp;
}

// Settles the values that depend on neighbouring ramps, so it must run after all placing is done.
// Returns come first, because removing one changes which ramp precedes the next.
void FinishLevelRamps(Portee staff) {
  if (!staff) return;
  Handle list = (*staff)->levelRampsBuilding;
  // Runs backwards, so a removal does not shift the entries still to be visited.
  for (int i = Count(list) - 1; i >= 1; --i) {
    LevelRamp* r = Ramps(list);
    if (r[i].kind != kRampReturn) continue;
    // Another record has taken over since, so there is nothing left to return from.
    if (r[i].source != r[i - 1].source) {
      RemoveRamp(list, i);
      continue;
    }
    // The level comes from the nearest earlier ramp of a different record, or is 100 when there is
    // none: after a plain 80, a 50 for the first pass only returns to 80.
    int level = 100;
    for (int j = i - 1; j >= 0; --j) {
      if (r[j].source != r[i].source) {
        level = r[j].endLevel;
        break;
      }
    }
    r[i].startLevel = r[i].endLevel = static_cast<int16_t>(level);
  }
  LevelRamp* r = Ramps(list);
  // Runs forwards, so each relative level is a percentage of an already settled one: 80, then 50
  // and 50, gives 80, 40 and 20. The first ramp has no predecessor and keeps its values.
  for (int i = 1; i < Count(list); ++i) {
    if (!r[i].relative) continue;
    r[i].startLevel = static_cast<int16_t>(r[i - 1].startLevel * r[i].startLevel / 100);
    r[i].endLevel = static_cast<int16_t>(r[i - 1].endLevel * r[i].endLevel / 100);
  }
}

// Detaches the list under the lock and frees it afterwards, so playback cannot be reading it when
// it goes.
void FreeStaffLevelRamps(Portee staff) {
  if (!staff) return;
  Handle old;
  {
    RenderLockGuard lock;
    old = (*staff)->levelRamps;
    (*staff)->levelRamps = nullptr;
  }
  if (old) DisposeHandle(old);
  DisposeHandleAndClear(&(*staff)->levelRampsBuilding);
}

void FreeLevelRamps(Partition score) {
  for (int s = 0; score && s < (*score)->porteeCount; ++s) FreeStaffLevelRamps((*score)->portees[s]);
}

float GetLevelFactorAt(Portee staff, int32_t tick) {
  if (!staff) return 1.0f;
  // Builds the lists of the whole score on first use. Empty lists are not null, so a staff without
  // ramps does not set off a rebuild on every call.
  if (!(*staff)->levelRamps) RebuildLevelRamps((*staff)->score);
  return FactorFromRamps((*staff)->levelRamps, tick);
}

void UpdateLevelFactors(Partition playing, int32_t tick) {
  // Most staves have no ramp at all: their factor is 1 without a search.
  for (int s = 0; playing && s < (*playing)->porteeCount; ++s) {
    PorteeRecord& p = **(*playing)->portees[s];
    p.levelFactor = Count(p.levelRamps) > 0 ? FactorFromRamps(p.levelRamps, tick) : 1.0f;
  }
}

// Looks up the written tick directly, without repeats or pass masks, and returns -1 when no level
// applies yet. A hairpin counts with its end level as soon as it has started.
int GetDynamicLevelAt(Portee staff, int32_t tick) {
  int level = -1;
  for (int i = 0; i < DynamicCount(staff); ++i) {
    const DynamicRecord& r = Dynamics(staff)[i];
    // Relies on the records being sorted by start.
    if (r.start > tick) break;
    if (r.enabled && r.kind < kDynamicOctaveUp) level = IsHairpin(r.kind) ? r.endLevel : r.level;
  }
  return level;
}
