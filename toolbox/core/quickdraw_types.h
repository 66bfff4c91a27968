// The QuickDraw records that the core services share with the graphics:
// events carry points, settings files store rectangles and colours.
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

// 16-bit components; 8-bit values are widened by shifting them 8 bits left.
struct RGBColor {
  uint16_t red, green, blue;
};
