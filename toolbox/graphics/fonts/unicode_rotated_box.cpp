// Points and rectangles turned about the centre of a rotated text box.
#include <cmath>
#include <cstdint>

#include "toolbox/graphics/quickdraw.h"
#include "toolbox/graphics/unicode_text.h"

namespace {

// Limits the value before the cast, which is undefined outside the 16-bit range. The negated test
// also sends NaN to -32768.
int16_t ToCoordinate(double value) {
  if (!(value > -32768.0)) return -32768;
  if (value > 32767.0) return 32767;
  return int16_t(value);
}

}  // namespace

void RotatePointInBox(Point pt, const RotatedTextBox* box, Point* out) {
  if (!out) return;
  if (!box || box->angle == 0) {
    *out = pt;
    return;
  }
  // The 64-bit sum keeps two large bounds from overflowing.
  float cx = float(box->bounds[0] + int64_t(box->bounds[1])) * 0.5f;
  float cy = float(box->bounds[2] + int64_t(box->bounds[3])) * 0.5f;
  float dx = float(pt.h) - cx;
  float dy = float(pt.v) - cy;
  // dy is negated because v grows downwards, so positive angles turn counterclockwise on screen.
  // With centre (50,50) and angle 90, the point h 100, v 50 moves to h 50, v 0.
  double theta = std::atan2(double(-dy), double(dx)) + box->angle * 3.14159265358979 / 180.0;
  double r = std::sqrt(double(dx) * dx + double(dy) * dy);
  out->h = ToCoordinate(std::trunc(std::cos(theta) * r) + cx);
  out->v = ToCoordinate(cy - std::trunc(std::sin(theta) * r));
}

RgnHandle RotatedRectRgn(const RotatedTextBox* box, const Rect* r) {
  if (!box || !r) return nullptr;
  const Point corners[4] = {
      {r->top, r->left}, {r->top, r->right}, {r->bottom, r->right}, {r->bottom, r->left}};
  Point turned[4];
  for (int i = 0; i < 4; ++i) RotatePointInBox(corners[i], box, &turned[i]);
  OpenRgnPicture();
  MoveTo(turned[0].h, turned[0].v);
  // The fourth step wraps to corner 0 and closes the outline.
  for (int i = 1; i <= 4; ++i) LineTo(turned[i % 4].h, turned[i % 4].v);
  RgnHandle rgn = NewRgn();
  PictureToRgn(rgn);
  return rgn;
}
