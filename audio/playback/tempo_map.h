// Conversion between score ticks (40320 to the quarter note) and
// milliseconds through a score's tempo maps: lists of segments of constant
// tempo, one over the played order of bars and one over the score order,
// built on first use.
#pragma once

#include <cstdint>

#include "engine/model/score_model.h"  // ClearTempoMaps

struct TempoSegment {
  int32_t startTick;
  float startMs;     // when the previous segment reaches startTick
  double msPerTick;  // 60000 / (tempo x 40320)
};

// The tempo, in quarter notes per minute, at a tick.
using TempoAtTick = float (*)(Partition score, int32_t tick);

// A new handle of segments; null without memory.
Handle BuildTempoMap(Partition score, bool playedOrder);
// The same, sampling the tempo through the given function.
Handle BuildTempoMapFrom(Partition score, bool playedOrder, TempoAtTick tempoAt);
// Results saturate at the 32-bit limits; 0 when no map can be built.
int32_t TicksToMilliseconds(Partition score, int32_t tick, bool playedOrder);
int32_t MillisecondsToTicks(Partition score, int32_t ms, bool playedOrder);
// Appends, or replaces the last segment when it starts at the same tick.
bool AppendTempoSegment(Handle map, int32_t startTick, float startMs, double msPerTick);
