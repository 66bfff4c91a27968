// The pen set-up for thick curves that the drawing describes as short lists
// of points with a thickness each: the pen becomes solid black; nothing of
// the points is kept.
#pragma once

#include <cstdint>

struct CurvePoint {
  int16_t x;
  int16_t y;
  int16_t thickness;  // in tenths of the caller's unit
};
struct CurvePointF {
  float x;
  float y;
  float thickness;
};

constexpr int kMaxCurvePoints = 16;
constexpr int16_t kCurveEnd = -32768;  // an x that ends a list

// Reads the list up to its end mark or its 16th point; answers the count
// handed to PrepareCurve.
int SetCurvePoints(const CurvePoint* points);
void PrepareCurve(const CurvePointF* points, int count);
void PrepareCurveOfKind(int32_t kind, const CurvePointF points[3]);
