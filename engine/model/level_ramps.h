// The loudness of every staff along the played-bar order: level ramps laid
// out from its dynamics records, the factor they give at a played tick,
// the octave lines applied to the sounding pitches, and the dynamic level
// in force at a score tick.
#pragma once

#include <cstdint>

#include "engine/model/dynamics_records.h"
#include "engine/model/model_records.h"

constexpr uint8_t kRampLevel = 0;   // a level, or a ramp between two levels
constexpr uint8_t kRampReturn = 1;  // back to the level before the record

struct LevelRamp {
  const DynamicRecord* source;  // identity only, while the ramps are built
  uint8_t kind;
  uint8_t relative;  // levels are percentages of the previous ramp's
  int32_t start;     // played ticks
  int32_t end;
  int16_t startLevel;  // percent
  int16_t endLevel;
};

// The ramps a staff plays with (null and 0 before they are built).
const LevelRamp* LevelRamps(Portee staff);
int LevelRampCount(Portee staff);

// Sounding pitches from the written ones with the octave lines applied, and
// every staff's ramps built into new lists, then swapped in under the
// render lock; run when a score is loaded and before playback starts.
void RebuildLevelRamps(Partition score);
// pass 1: the records marked all-staves; pass 0: the others.
void BuildLevelRamps(Partition score, Portee staff, int pass);
void PlaceDynamicLevels(Partition score, Portee staff, const DynamicRecord* record);
void PlaceLevelRamps(Portee staff, const DynamicRecord* record, int32_t start, int32_t end);
void AddLevelRamp(Portee staff, const DynamicRecord* record, uint8_t kind, uint8_t relative, int startLevel,
                  int endLevel, int32_t start, int32_t end);
void FinishLevelRamps(Portee staff);
void FreeLevelRamps(Partition score);
void FreeStaffLevelRamps(Portee staff);

// Builds the score's ramps first when the staff has none.
float GetLevelFactorAt(Portee staff, int32_t tick);
// For the audio thread, which holds the render lock: stores each staff's
// factor at the played tick; a staff without ramps plays at 1.0.
void UpdateLevelFactors(Partition playing, int32_t tick);
int GetDynamicLevelAt(Portee staff, int32_t tick);
void ApplyOctaveMarks(Partition score, Portee staff, const DynamicRecord* record, int octaves);
