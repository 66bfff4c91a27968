// The tempo map of a score: points and linear ramps of tempo by score tick,
// built from the tempo staff, the tempo marks and the held notes, and the
// tempo it gives at a tick.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"

struct TempoMapEntry {
  int32_t tick;
  float tempo;          // quarter notes per minute
  uint8_t interpolate;  // 1: moves linearly to the next entry
};

// The entries and their count (null and 0 before the map is built).
const TempoMapEntry* TempoMapEntries(Partition score);
int TempoMapCount(Partition score);

// Builds a new map and swaps it in under the render lock; the millisecond
// tables are dropped and, when the map changed, the sung staves invalidated.
void RebuildTempoMap(Partition score);
// Quarter notes per minute; 120 without a score. Builds the map on first use.
float GetTempoAtTime(Partition score, int32_t tick);
// The first score tick after TICK from which GetTempoAtTime may answer
// another tempo (never earlier); INT32_MAX when none will.
int32_t NextTempoChangeAfter(Partition score, int32_t tick);
void ResetTempoMap(Partition score);
int FindTempoPoint(Partition score, int32_t tick);
void InsertTempoPoint(Partition score, int index, float tempo, int32_t tick, bool interpolate);
void DeleteTempoPoint(Partition score, int index);
int AddTempoPoint(Partition score, int32_t tick, float tempo);
int AddTempoRamp(Partition score, int32_t start, float startTempo, int32_t end, float endTempo);
int ScaleTempoRange(Partition score, int32_t start, float percent, int32_t end);
// A tempo mark record on the staff (the first staff when null); its index,
// or the negative result of the table that could not grow.
int AddTempoMark(Partition score, Portee staff, double tempo, int32_t tick);
void FreeTempoMap(Partition score);
