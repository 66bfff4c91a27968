// The annotation drawing context: its state, the polygon being built and
// the two polygons every back end draws the same way.
#include "app/annotations/annotation_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/preferences/annotation_drawing_mode.h"

// One shared context carries the pen, colours, rotation and operation table to whichever back end
// is installed, and starts ready for the screen. A polygon is built by starting an empty list,
// moving the pen to each corner and appending it, then handing the list to the Polygon operation
// and disposing of it; DrawPolygonOf does this for the triangle and the octagon. The geometry
// helpers use no shared state.
AnnotationDrawingContext gAnnotationDrawing = [] {
  AnnotationDrawingContext c{};
  c.penWidth = c.penHeight = 1;
  c.opacity = 1;
  c.font = 3;
  c.textSize = 12;
  c.polygonBounds = Rect{32767, 32767, -32767, -32767};
  c.ops = ScreenAnnotationDrawingOps();
  c.mode = kDrawScreen;
  return c;
}();

// Colours, font settings, the polygon and the operation table are left as they are.
void ResetAnnotationDrawingState() {
  AnnotationDrawingContext& c = gAnnotationDrawing;
  c.penWidth = c.penHeight = 1;
  c.opacity = 1;
  c.rotation = 0;
  c.centreH = c.centreV = 0;
}

void InstallAnnotationScreenBackEnd() {
  // Static because the two global pointers keep referring to these tables after the call; the
  // context gets its own copy.
  static const AnnotationDrawingOps screen = ScreenAnnotationDrawingOps();
  static const AnnotationDrawingOps svg = SvgAnnotationDrawingOps();
  gScreenDrawingOps = &screen;
  gSvgDrawingOps = &svg;
  gAnnotationDrawing.ops = screen;
}

void BeginAnnotationPolygon() {
  AnnotationDrawingContext& c = gAnnotationDrawing;
  // Replaces the handle without looking at the old one, so the previous list must already have
  // been disposed of.
  c.polygonPoints = NewHandle(0);
  // Inverted on purpose: the first point lies inside neither limit, so it sets all four edges.
  c.polygonBounds = Rect{32767, 32767, -32767, -32767};
}

void AddAnnotationPolygonPoint() {
  AnnotationDrawingContext& c = gAnnotationDrawing;
  if (!c.polygonPoints) return;
  const Size size = GetHandleSize(c.polygonPoints);
  SetHandleSize(c.polygonPoints, size + Size(2 * sizeof(float)));
  // When memory runs out the point is dropped before the bounds change, so they never cover a
  // point missing from the list.
  if (MemError() != noErr) return;
  const float pair[2] = {c.penH, c.penV};
  // The handle is dereferenced only after the resize, which may have moved its block.
  std::memcpy(*c.polygonPoints + size, pair, sizeof pair);
  auto whole = [](float value) {
    // The negated test sends NaN to the lower limit as well.
    if (!(value > -32767.0f)) return int16_t(-32767);
    return int16_t(std::min(value, 32767.0f));
  };
  Rect& b = c.polygonBounds;
  b.left = std::min(b.left, whole(c.penH));
  b.right = std::max(b.right, whole(c.penH));
  b.top = std::min(b.top, whole(c.penV));
  b.bottom = std::max(b.bottom, whole(c.penV));
}

namespace {

void DrawPolygonOf(const float (*points)[2], int count, int16_t mode, AnnotationPathOptions options) {
  AnnotationDrawingContext& c = gAnnotationDrawing;
  // The corners pass through the context's pen, so the caller's position is kept and put back
  // before the drawing.
  const float penH = c.penH, penV = c.penV;
  BeginAnnotationPolygon();
  for (int i = 0; i < count; ++i) {
    c.penH = points[i][0];
    c.penV = points[i][1];
    AddAnnotationPolygonPoint();
  }
  c.penH = penH;
  c.penV = penV;
  if (c.polygonPoints) {
    c.ops.Polygon(c.polygonPoints, mode, options);
    DisposeHandle(c.polygonPoints);
    c.polygonPoints = nullptr;
  }
}

}  // namespace

void AnnotationTriangle(const Rect* r, int16_t mode) {
  const float m = float((r->left + r->right) / 2);
  // The fourth point repeats the first to close the outline.
  const float points[][2] = {{m, float(r->top)}, {float(r->right), float(r->bottom)},
                             {float(r->left), float(r->bottom)}, {m, float(r->top)}};
  DrawPolygonOf(points, 4, mode, AnnotationPathOptions{1, 0, 2, 0});
}

void AnnotationOctagon(const Rect* r, int16_t mode) {
  // Corners are cut at a third of each side: a 90 by 90 square at the origin has its top edge from
  // 30 to 60.
  const float w = float(r->right - r->left) / 3, t = float(r->bottom - r->top) / 3;
  const float left = r->left, top = r->top;
  const float points[][2] = {{left + w, top},         {left + 2 * w, top},         {left + 3 * w, top + t},
                             {left + 3 * w, top + 2 * t}, {left + 2 * w, top + 3 * t}, {left + w, top + 3 * t},
                             {left, top + 2 * t},     {left, top + t},             {left + w, top}};
  DrawPolygonOf(points, 9, mode, AnnotationPathOptions{1, 0, 1, 0});
}

void RotateAnnotationPoint(float degrees, float ch, float cv, float* h, float* v) {
  if (degrees == 0) return;
  // Negated because v grows downward: a point 10 to the right of the centre, turned by 90, ends up
  // 10 above it.
  const double a = -double(degrees) * M_PI / 180.0;
  // Both offsets are taken before h is overwritten, since the new v needs the old h.
  const double dx = *h - ch, dy = *v - cv;
  *h = float(ch + dx * std::cos(a) - dy * std::sin(a));
  *v = float(cv + dx * std::sin(a) + dy * std::cos(a));
}

BezierPoint StraightSegment(float h, float v, float previousH, float previousV, float nextH, float nextV) {
  return BezierPoint{h, v, (h + previousH) / 2, (v + previousV) / 2, (h + nextH) / 2, (v + nextV) / 2};
}

Rect TurnedRectBounds(const Rect* r, float degrees, float ch, float cv) {
  float xs[4] = {float(r->left), float(r->right), float(r->right), float(r->left)};
  float ys[4] = {float(r->top), float(r->top), float(r->bottom), float(r->bottom)};
  float left = 1e30f, top = 1e30f, right = -1e30f, bottom = -1e30f;
  for (int i = 0; i < 4; ++i) {
    RotateAnnotationPoint(degrees, ch, cv, &xs[i], &ys[i]);
    left = std::min(left, xs[i]), right = std::max(right, xs[i]);
    top = std::min(top, ys[i]), bottom = std::max(bottom, ys[i]);
  }
  auto whole = [](float value) { return int16_t(std::clamp(value, -32767.0f, 32767.0f)); };
  // Rounded outward so that the turned corners stay covered: 10.2 to 20.1 becomes 10 to 21.
  return Rect{whole(std::floor(top)), whole(std::floor(left)), whole(std::ceil(bottom)), whole(std::ceil(right))};
}
