// The two geometry records that the events and the graphics share.
#pragma once

#include <cstdint>

// Four signed 16-bit coordinates; empty when bottom is not below top or
// right not right of left.
struct Rect {
  int16_t top, left, bottom, right;
};

// Vertical first.
struct Point {
  int16_t v, h;
};
