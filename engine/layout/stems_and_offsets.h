// A note's stem length, its horizontal shift inside its bar, and the colour
// a staff draws with.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"
#include "toolbox/core/quickdraw_types.h"

constexpr int16_t kDefaultStemLength = 21;  // in units where a staff space is 6.2

int16_t ComputeStemEnd(Portee staff, const PorteeObjet* object, int i, bool defaultOnly);
// With a score: the shift in that score's base layout; without one, in the
// current view of the staff's score.
int32_t GetObjetXOffset(Partition score, Portee staff, int i);
int32_t ComputeObjetXOffsetView(Partition score, Portee staff, const PorteeObjet* objects, int i, int16_t percent,
                                int32_t tick, int16_t bar, int32_t toBarEnd);
int32_t ComputeObjetXOffsetBase(Partition score, Portee staff, const PorteeObjet* objects, int i, int16_t percent,
                                int32_t tick, int16_t bar, int32_t toBarEnd);
void SetPorteeForeColor(Portee staff, RGBColor color);
