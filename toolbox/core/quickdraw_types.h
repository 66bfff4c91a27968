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

// A point packed into a definition's 32-bit parameter: window definitions
// take the vertical in the high half, control definitions and list cells
// in the low half.
constexpr int32_t PackWindowDefPoint(Point p) {
  return int32_t(uint32_t(uint16_t(p.v)) << 16 | uint16_t(p.h));
}
constexpr Point UnpackWindowDefPoint(int32_t packed) {
  return Point{int16_t(uint16_t(uint32_t(packed) >> 16)), int16_t(uint16_t(uint32_t(packed) & 0xFFFF))};
}
constexpr int32_t PackControlDefPoint(Point p) {
  return int32_t(uint32_t(uint16_t(p.h)) << 16 | uint16_t(p.v));
}
constexpr Point UnpackControlDefPoint(int32_t packed) {
  return Point{int16_t(uint16_t(uint32_t(packed) & 0xFFFF)), int16_t(uint16_t(uint32_t(packed) >> 16))};
}

// 16-bit components; 8-bit values are widened by shifting them 8 bits left.
struct RGBColor {
  uint16_t red, green, blue;
};
