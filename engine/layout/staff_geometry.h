// The vertical stacking of a score's staves in the linear view: each
// staff's metrics and its band, which staff lies at a height, and where a
// staff's point lands in the linear view's window.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"
#include "toolbox/core/quickdraw_types.h"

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

// The linear view leaves 24 instead of 12 units above its staves.
extern uint8_t gLargeViewMargins;

// y of the linear view in its window.
int32_t GetBaseViewTop(MusicDocument* document, int32_t y);
// A staff point (layout units, bars from barX) in the linear view's window,
// each coordinate clamped to +-32000. The page views are not converted:
// false and (-1, -1).
bool StaffPointToWindow(MusicDocument* document, Portee staff, int32_t barX, int32_t x, int32_t y, Point* out);
// A score point in the window: in the linear view through the staff at its
// height (bars from 0); (-1, -1) and false under no staff, and in the page
// views, which need the page layout's systems.
bool PointToWindow(MusicDocument* document, int32_t x, int32_t y, Point* out);
// The rectangle's right and bottom stay one past its last point.
bool StaffRectToWindow(MusicDocument* document, Portee staff, int32_t barX, int32_t left, int32_t top,
                       int32_t right, int32_t bottom, Rect* out);
// A score rectangle in the linear view's window, below the view's top
// margin and scrolled with the window, keeping its size; each side clamped
// to +-32000. The page views are not converted: false and (-1, -1, -1, -1).
bool RectToWindow(MusicDocument* document, int32_t left, int32_t top, int32_t right, int32_t bottom, Rect* out);
