// What is heard now: rendering runs ahead by the output's lead time, so
// every 5-ms step the refill records the sequencer position and the levels
// of every staff and of the master, stamped with the time of the step; the
// windows read the entry stamped the lead time ago. The refill writes, the
// interface thread reads without a lock: every field is atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/model/model_records.h"

struct MarkerEntry {
  std::atomic<int32_t> values[4];
  std::atomic<int32_t> stamp;  // TickCount, -1 unused
};

// Flags per value k, shifted left by 4k: 1 store, 2 keep the maximum,
// 4 keep the minimum.
struct MarkerRing {
  std::atomic<uint16_t> flags{0};
  std::atomic<int16_t> size{0};
  std::atomic<int16_t> current{0};
  std::unique_ptr<MarkerEntry[]> entries;
};

constexpr uint16_t kPositionRingFlags = 0x55;
constexpr uint16_t kStaffRingFlags = 0x33;
constexpr uint16_t kMasterRingFlags = 0x3333;

void ResetMarkerRing(MarkerRing* ring, int size, uint16_t flags);
void ResetStaffMarkerRings(int size, int count);
void StoreMarker(MarkerRing* ring, int32_t stamp, int32_t v0, int32_t v1, int32_t v2, int32_t v3);
// The entry heard now, or -1 for an empty ring.
int FindAudibleMarker(const MarkerRing* ring);

// Entries per ring: 16 per 1/60 s of the lead time (0 without digital staves).
int MarkerRingSize(int32_t leadMilliseconds);
void ResetPlayPositionMarkers();
// Frees the staff rings and empties the position and master rings.
void FreePlayPositionMarkers();
void RecordPlayPositionMarker(int32_t stamp);

MarkerRing& PositionMarkerRing();
MarkerRing& MasterMarkerRing();
MarkerRing* StaffMarkerRing(int staffIndex);
int StaffMarkerRingCount();

// The played tick heard now, less the lead-in delay; 0 when nothing plays.
int32_t GetPlayPositionTick();
// The same from the bar frame's position, usable without a playing score.
int32_t GetPlayCursorTick();
int GetPlayBarIndex();
int32_t MapPlayedTickToScoreTick(int32_t tick, int* pass);

// Levels 0..255: left, right and two more (the master's rear pair).
void GetAudibleStaffLevels(Portee staff, int32_t levels[4]);
void GetStaffLevels(int32_t levels[4], Portee staff);
void ComputeStaffLevel(Portee staff, int32_t* left, int32_t* right);
