/*
 * Keeps short histories of the sequencer position and of the staff and master levels, and looks up
 * the entry old enough to match the sound now leaving the output. ResetPlayPositionMarkers sizes
 * the shared rings from the lead time and must run before a play can record;
 * RecordPlayPositionMarker then feeds them through StoreMarker, and the readers search them with
 * FindAudibleMarker. When a ring is empty, readers fall back to the live position or to levels
 * taken on the spot.
 */
#include "audio/playback/player/audible_position.h"

#include <algorithm>
#include <new>
#include <vector>

#include "audio/playback/mixer/mix_buses.h"
#include "audio/playback/output/digital_output.h"
#include "audio/playback/player/play_state.h"
#include "engine/model/playback_preparation.h"
#include "engine/model/played_order.h"
#include "engine/model/score_instruments.h"
#include "engine/model/staff_objects.h"
#include "engine/model/time_model.h"
#include "toolbox/core/events.h"
#include "toolbox/core/log.h"

namespace {

MarkerRing gPositionRing;
MarkerRing gMasterRing;
std::vector<std::unique_ptr<MarkerRing>> gStaffRings;

void ClearEntry(MarkerEntry& e) {
  for (auto& v : e.values) v.store(-1, std::memory_order_relaxed);
  e.stamp.store(-1, std::memory_order_relaxed);
}

// The stamp goes last with release order, so a reader that acquires this stamp also sees values at
// least as new as it.
void WriteEntry(MarkerEntry& e, const int32_t v[4], int32_t stamp) {
  for (int k = 0; k < 4; ++k) e.values[k].store(v[k], std::memory_order_relaxed);
  e.stamp.store(stamp, std::memory_order_release);
}

int32_t LeadMilliseconds() { return gPlayState.hasDigitalStaves ? LiveOutputConfig().leadTime : 0; }

// Value k of the ring's entry heard now; false when the ring gives none.
bool AudibleValue(const MarkerRing& ring, int k, int32_t* value) {
  const int i = FindAudibleMarker(&ring);
  if (i < 0 || i >= ring.size.load() || !ring.entries) return false;
  *value = ring.entries[i].values[k].load(std::memory_order_relaxed);
  return true;
}

// Starts from the ring's value k, or the live position when the ring has none, and takes off the
// delay converted at the matching score tick. An entry with scoreStart 960 and an offset of 120
// converts the delay at 1080, but the result stays a played tick and may fall below zero.
int32_t HeardTick(int k) {
  const Partition score = GetPlayingScore();
  int32_t p = static_cast<int32_t>(gPlayState.position);
  AudibleValue(gPositionRing, k, &p);
  if (!score) return p;
  int32_t s = p;
  if ((*score)->playedSequence) {
    int32_t offset = 0;
    const int i = GetPlayedMesureAtTime(score, p, &offset);
    const PlayedMesure* entries = PlayedMesures(score);
    if (entries && i >= 0 && i < PlayedMesureCount(score)) s = entries[i].scoreStart + offset;
  }
  return p - static_cast<int32_t>(ConvertDelayToTicks(score, s, false));
}

}  // namespace

void ResetMarkerRing(MarkerRing* ring, int size, uint16_t flags) {
  ring->flags = flags;
  // The array is kept when the size is unchanged, so a repeated reset only clears it. A failed
  // allocation leaves size 0, which StoreMarker and FindAudibleMarker treat as an empty ring.
  if (size != ring->size.load() || !ring->entries) {
    ring->entries.reset(size > 0 ? new (std::nothrow) MarkerEntry[static_cast<size_t>(size)] : nullptr);
    ring->size = static_cast<int16_t>(ring->entries ? size : 0);
  }
  ring->current = 0;
  for (int i = 0; i < ring->size.load(); ++i) ClearEntry(ring->entries[i]);
}

void ResetStaffMarkerRings(int size, int count) {
  count = std::max(count, 0);
  // A changed count drops every ring, and when one allocation fails none is left: the list is
  // complete or empty.
  if (count != static_cast<int>(gStaffRings.size())) {
    gStaffRings.clear();
    for (int i = 0; i < count; ++i) {
      auto* ring = new (std::nothrow) MarkerRing;
      if (!ring) {
        gStaffRings.clear();
        ReportAlert("NewPtr: plus de place memoire");
        return;
      }
      gStaffRings.emplace_back(ring);
    }
  }
  for (auto& ring : gStaffRings)
    if (ring->size.load() != size) ResetMarkerRing(ring.get(), size, kStaffRingFlags);
}

// One entry stands for one tick. A later s moves on and fills the gap: after stamp 10, a call with
// 13 writes copies for 11 and 12, then the new values at 13. An s equal to the stamp, or earlier,
// is merged into the current entry by the flags.
void StoreMarker(MarkerRing* ring, int32_t s, int32_t v0, int32_t v1, int32_t v2, int32_t v3) {
  const int size = ring->size.load();
  if (size <= 0 || !ring->entries) return;
  const int32_t values[4] = {v0, v1, v2, v3};
  const uint16_t flags = ring->flags.load();
  int at = ring->current.load();
  MarkerEntry& e = ring->entries[at];
  const int32_t g = e.stamp.load(std::memory_order_relaxed);
  if (g == -1) {
    WriteEntry(e, values, s);
    return;
  }
  if (g < s) {
    // Every skipped tick gets a copy of the values last written.
    const MarkerEntry& last = ring->entries[at];
    // Taken before the loop, since a gap longer than the ring wraps round and overwrites the entry
    // these came from.
    int32_t kept[4];
    for (int k = 0; k < 4; ++k) kept[k] = last.values[k].load(std::memory_order_relaxed);
    for (int32_t skipped = g + 1; skipped < s; ++skipped) {
      at = (at + 1) % size;
      int32_t copy[4];
      for (int k = 0; k < 4; ++k)
        copy[k] = (flags >> (4 * k) & 1) ? kept[k] : ring->entries[at].values[k].load(std::memory_order_relaxed);
      WriteEntry(ring->entries[at], copy, skipped);
    }
    at = (at + 1) % size;
    WriteEntry(ring->entries[at], values, s);
    ring->current.store(static_cast<int16_t>(at), std::memory_order_release);
    return;
  }
  int32_t merged[4];
  for (int k = 0; k < 4; ++k) {
    const int32_t stored = e.values[k].load(std::memory_order_relaxed);
    merged[k] = values[k];
    // The position flags 0x55 give the first two values bits 1 and 4, so steps within one tick
    // keep the lowest position; the level flags carry 1 and 2 and keep the peak. With neither 2
    // nor 4 the newest value wins.
    if (flags >> (4 * k) & 2) merged[k] = std::max(values[k], stored);
    if (flags >> (4 * k) & 4) merged[k] = std::min(values[k], stored);
  }
  WriteEntry(e, merged, s);
}

// Searches from the oldest entry towards current for the first stamp that reaches the target. With
// 112 entries the delay is 112 / 16 + 1 = 8 ticks, so at tick 1000 it looks for 992; if the first
// stamp found is 993, the entry before it is taken.
int FindAudibleMarker(const MarkerRing* ring) {
  const int size = ring->size.load();
  if (size <= 0 || !ring->entries) return -1;
  const auto now = static_cast<int32_t>(TickCount());
  const int32_t delay = size / 16 + 1;
  if (now < delay) return 0;
  const int32_t target = now - delay;
  const int current = ring->current.load(std::memory_order_acquire);
  int i = (current + 1) % size;
  const int first = i;
  for (; i != current; i = (i + 1) % size) {
    const int32_t stamp = ring->entries[i].stamp.load(std::memory_order_acquire);
    if (stamp != -1 && stamp >= target) break;
  }
  const int32_t stamp = ring->entries[i].stamp.load(std::memory_order_acquire);
  // Nothing lies before the oldest entry: stepping back from it would wrap round to current, the
  // newest. Before the first marker falls due, the step can land on a cleared entry, whose values
  // read -1.
  if (i != first && stamp > target) i = (i + size - 1) % size;
  return i;
}

// Rounds the lead to whole ticks first: 120 ms is 7.2 ticks, so 7 and 112 entries, while 8 ms
// rounds to 0 and gives no ring.
int MarkerRingSize(int32_t lead) { return static_cast<int>(lead * 60 * 0.001 + 0.5) * 16; }

void ResetPlayPositionMarkers() {
  const int size = MarkerRingSize(LeadMilliseconds());
  ResetMarkerRing(&gPositionRing, size, kPositionRingFlags);
  const Partition score = GetPlayingScore();
  ResetStaffMarkerRings(size, score ? (*score)->porteeCount : 0);
  // ResetStaffMarkerRings leaves rings of the right size as they were, so each is cleared here to
  // drop the markers of the last play.
  for (auto& ring : gStaffRings) ResetMarkerRing(ring.get(), size, kStaffRingFlags);
  ResetMarkerRing(&gMasterRing, size, kMasterRingFlags);
}

void FreePlayPositionMarkers() {
  gStaffRings.clear();
  ResetMarkerRing(&gPositionRing, 0, kPositionRingFlags);
  ResetMarkerRing(&gMasterRing, 0, kMasterRingFlags);
}

void RecordPlayPositionMarker(int32_t stamp) {
  if (gPlayState.endReached) return;
  const auto position = static_cast<int32_t>(gPlayState.position);
  StoreMarker(&gPositionRing, stamp, position, position, 0, 0);
  const Partition score = GetPlayingScore();
  if (!score) return;
  // The rings follow the staff count (staves come and go while playing);
  // a new ring is made only between plays, on the interface thread.
  const int count = std::min<int>((*score)->porteeCount, static_cast<int>(gStaffRings.size()));
  int32_t levels[4];
  for (int i = 0; i < count; ++i) {
    GetStaffLevels(levels, (*score)->portees[i]);
    StoreMarker(gStaffRings[static_cast<size_t>(i)].get(), stamp, levels[0], levels[1], levels[2], levels[3]);
  }
  GetStaffLevels(levels, nullptr);
  StoreMarker(&gMasterRing, stamp, levels[0], levels[1], levels[2], levels[3]);
}

MarkerRing& PositionMarkerRing() { return gPositionRing; }
MarkerRing& MasterMarkerRing() { return gMasterRing; }
MarkerRing* StaffMarkerRing(int i) {
  return i >= 0 && i < static_cast<int>(gStaffRings.size()) ? gStaffRings[static_cast<size_t>(i)].get() : nullptr;
}
int StaffMarkerRingCount() { return static_cast<int>(gStaffRings.size()); }

int32_t GetPlayPositionTick() { return GetPlayingScore() ? HeardTick(0) : 0; }

int32_t GetPlayCursorTick() {
  if (!GetPlayingScore()) {
    int32_t p = static_cast<int32_t>(gPlayState.position);
    AudibleValue(gPositionRing, 1, &p);
    return p;
  }
  return HeardTick(1);
}

// Uses the live sequencer position and not the ring, so it can run ahead of GetPlayPositionTick.
int GetPlayBarIndex() {
  const Partition score = GetPlayingScore();
  if (!score) return 0;
  int32_t offset = 0;
  return GetPlayedMesureAtTime(score, static_cast<int32_t>(gPlayState.position), &offset);
}

// Gives -1 without a score or for a negative tick, and t itself when there is no played sequence
// or no entry for it. pass is -1 unless an entry was found.
int32_t MapPlayedTickToScoreTick(int32_t t, int* pass) {
  const Partition score = GetPlayingScore();
  if (pass) *pass = -1;
  if (!score || t < 0) return -1;
  if (!(*score)->playedSequence) return t;
  int32_t offset = 0;
  const int i = GetPlayedMesureAtTime(score, t, &offset);
  const PlayedMesure* entries = PlayedMesures(score);
  if (!entries || i < 0 || i >= PlayedMesureCount(score)) return t;
  if (pass) *pass = entries[i].pass;
  return entries[i].scoreStart + offset;
}

void GetAudibleStaffLevels(Portee staff, int32_t levels[4]) {
  const Partition score = GetPlayingScore();
  const MarkerRing* ring = &gMasterRing;
  if (staff && score) {
    ring = nullptr;
    for (int i = 0; i < (*score)->porteeCount; ++i)
      if ((*score)->portees[i] == staff) ring = StaffMarkerRing(i);
  }
  if (gPlayState.hasDigitalStaves && ring && ring->size.load() > 0) {
    const int i = FindAudibleMarker(ring);
    if (i >= 0 && i < ring->size.load()) {
      for (int k = 0; k < 4; ++k) levels[k] = ring->entries[i].values[k].load(std::memory_order_relaxed);
      return;
    }
  }
  GetStaffLevels(levels, staff);
}

void GetStaffLevels(int32_t levels[4], Portee staff) {
  for (int k = 0; k < 4; ++k) levels[k] = 0;
  const Partition score = GetPlayingScore();
  if (!score) return;
  PlaybackLevels measured{};
  // Measured levels win. The estimate from the events below is used only without them and leaves
  // the rear pair at 0; the master has no estimate and stays at 0.
  if (GetPlaybackLevels(&measured, GetPlayingDocument(), staff)) {
    levels[0] = measured.frontLeft;
    levels[1] = measured.frontRight;
    levels[2] = measured.rearLeft;
    levels[3] = measured.rearRight;
    return;
  }
  if (!staff) return;
  ComputeStaffLevel(staff, &levels[0], &levels[1]);
  int index = -1;
  for (int i = 0; i < (*score)->porteeCount; ++i)
    if ((*score)->portees[i] == staff) index = i;
  for (int i = 0; index >= 0 && i < (*score)->porteeCount; ++i) {
    Portee other = (*score)->portees[i];
    const int32_t owner = (*other)->owner;
    if ((owner != 4 && owner != 5 && owner != 6) || (*other)->linkIndex != index) continue;
    int32_t left = 0, right = 0;
    ComputeStaffLevel(other, &left, &right);
    levels[0] = std::max(levels[0], left);
    levels[1] = std::max(levels[1], right);
  }
}

void ComputeStaffLevel(Portee staff, int32_t* left, int32_t* right) {
  *left = *right = 0;
  const Partition score = staff ? (*staff)->score : nullptr;
  ScoreInstrument* instrument = score ? GetScoreInstrument(score, (*staff)->instrument) : nullptr;
  if (!instrument) return;
  int index = -1;
  for (int i = 0; i < (*score)->porteeCount; ++i)
    if ((*score)->portees[i] == staff) index = i;
  const StaffPlayBlock* block = StaffBlock(index);
  const PorteeObjet* objects = (*staff)->objects ? reinterpret_cast<const PorteeObjet*>(*(*staff)->objects) : nullptr;
  const auto position = static_cast<int32_t>(gPlayState.position);
  int32_t level = 0;
  for (size_t e = 0; block && objects && e < block->events.size(); ++e) {
    const StaffEvent& event = block->events[e];
    if (event.object < 0 || event.object >= (*staff)->objectCount) continue;
    const int32_t d = objects[event.object].duration;
    if (d <= 0) continue;
    // The level falls in a straight line over the object's length: with d = 480 and 240 ticks
    // left, a note value of 64 counts as 240 * 64 / 480 = 32. The clamp gives 0 once the event is
    // over.
    const int32_t r = std::clamp(event.end - position, 0, d);
    // The chord: the object and the members that sound with it.
    for (int o = event.object; o < (*staff)->objectCount; ++o) {
      if (o > event.object && !(objects[o].flags & 1)) break;
      const int32_t n = std::clamp(instrument->velocityOffset + instrument->velocityGain * objects[o].velocity / 127, 0, 127);
      level = std::max(level, static_cast<int32_t>(static_cast<int64_t>(r) * n / d));
    }
  }
  // Without a volume 127 becomes 254, and a volume of 64 doubles as well. Higher results are
  // capped: 127 * 100 / 32 = 396 becomes 255.
  level = instrument->volumeEnabled ? std::min(level * instrument->volume / 32, 255) : level * 2;
  *left = *right = level;
  if (!instrument->panEnabled) return;
  // 64 is the centre, and only the far side is turned down: at level 200 a pan of 32 gives left
  // 200 and right 100, a pan of 96 gives left 100 and right 200.
  const int32_t p = instrument->pan;
  if (p <= 64)
    *right = level * p / 64;
  else
    *left = (128 - p) * level / 64;
}
