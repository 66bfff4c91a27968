// Sustain-pedal presses and releases as marks in a staff's dynamics list,
// and the conversion of the older per-note pedal flags into such marks.
#pragma once

#include <cstdint>

#include "engine/model/score_model.h"

// Ticks within which a second press (or release) replaces the first one's
// amount instead of adding a mark.
constexpr int32_t kPedalMergeTicks = 10080;

// A press is amount > 0. Returns the new mark's index in the (tick-sorted)
// table, -1 when an existing mark took the amount, or NewDynamic's negative
// result.
int AddPedalMark(Portee staff, int32_t tick, int amount, int offset);

// Every staff's objects whose effect record carries a pedal flag get a
// press of 100 or a release at their start tick.
void ConvertPedalFlags(Partition score);
