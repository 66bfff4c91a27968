// The vertical stacking of a score's staves in the linear view: each
// staff's metrics and its band, and which staff lies at a height.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"

// The right edge of every band: the linear view has no horizontal end.
constexpr int32_t kPorteeFrameRight = 268435455;

enum PorteeFrameSide { kFrameLeft, kFrameRight, kFrameTop, kFrameBottom };

// The staff's sizes at the score's resolution and the drawing zoom.
void ComputePorteeMetrics(Partition score, Portee staff);
// Gives a grouped staff the sizes and band of its group's first staff.
void CopyPorteeMetrics(Portee from, Portee to);
// Metrics and bands of every staff, from y 0 downwards. A hidden staff takes
// no height; the staves of a group share the band of its first staff.
void LayoutPorteesVertically(Partition score);
// The staff whose band reaches below y (a group answers its closing staff),
// the last shown staff past the end, or -1.
int GetPorteeAtY(Partition score, int32_t y);
