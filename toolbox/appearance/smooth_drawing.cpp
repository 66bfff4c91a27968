// Smooth drawing: shapes become paths of cubic Bezier nodes; solid shapes
// go straight to the anti-aliased path drawer, gradient shapes are covered
// in an offscreen whose coverage becomes its transparency, coloured there
// and blended into the port.
#include "toolbox/appearance/smooth_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "toolbox/graphics/antialiased_path.h"
#include "toolbox/graphics/colors.h"
#include "toolbox/graphics/images.h"
#include "toolbox/graphics/offscreen.h"

namespace {

// 1 minus the circle constant of cubic Beziers.
constexpr float kCircleKappa = 0.447771526f;
constexpr float kPNGScale = 1.3f;
constexpr size_t kPNGPiece = 1024;
// Larger offscreens than this are not made for one shape.
constexpr int32_t kLargestSide = 8192;

int32_t NodeCount(Handle path) { return path && *path ? int32_t(GetHandleSize(path) / Size(sizeof(PathNode))) : 0; }

PathNode* Nodes(Handle path) { return reinterpret_cast<PathNode*>(*path); }

// The port in its frame-included coordinates for one drawing.
class FrameCoordinates {
 public:
  FrameCoordinates() : port_(GetPort()), was_(port_ && port_->frameMode) {
    if (port_) SetPortFrameMode(port_, true);
  }
  ~FrameCoordinates() {
    if (port_) SetPortFrameMode(port_, was_);
  }
  FrameCoordinates(const FrameCoordinates&) = delete;
  FrameCoordinates& operator=(const FrameCoordinates&) = delete;

 private:
  GrafPtr port_;
  bool was_;
};

std::vector<BezierPoint> Segments(Handle path) {
  std::vector<BezierPoint> segments;
  const int32_t count = NodeCount(path);
  const PathNode* nodes = count ? Nodes(path) : nullptr;
  for (int32_t i = 0; i < count; ++i) {
    const PathNode& n = nodes[i];
    segments.push_back(BezierPoint{n.x, n.y, n.inX, n.inY, n.outX, n.outY});
  }
  return segments;
}

uint16_t Component(float fraction) { return uint16_t(std::clamp(fraction, 0.0f, 1.0f) * 65535.0f); }

RGBColor ColourOf(float r, float g, float b) { return RGBColor{Component(r), Component(g), Component(b)}; }

RGBColor ColourOfPacked(uint32_t rgb) {
  return ColourOf(float((rgb >> 16) & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f, float(rgb & 0xFF) / 255.0f);
}

// Fills or strokes the path in one colour through the path drawer.
void DrawSolid(Handle path, int16_t mode, float width, const RGBColor& colour) {
  GrafPtr port = GetPort();
  if (!port || !path) return;
  const std::vector<BezierPoint> segments = Segments(path);
  FrameCoordinates frame;
  const RGBColor saved = port->rgbFgColor;
  RGBForeColor(&colour);
  DrawAntialiasedPath(segments.data(), int32_t(segments.size()), mode, 1, 0, 0, 4.0f, width, true);
  RGBForeColor(&saved);
}

void DrawShapeSolid(int16_t kind, const ShapeGeometry& g, int16_t mode, float width, const RGBColor& colour) {
  Handle path = NewShapePath(kind, &g);
  DrawSolid(path, mode, width, colour);
  if (path) DisposeHandle(path);
}

// Integer coordinates address pixel centres.
ShapeGeometry CentredGeometry(float left, float top, float right, float bottom, float radius) {
  return ShapeGeometry{left + 0.5f, top + 0.5f, right + 0.5f, bottom + 0.5f, radius};
}

bool HasArea(float left, float top, float right, float bottom) { return right > left && bottom > top; }
bool HasArea(const Rect* r) { return r && HasArea(r->left, r->top, r->right, r->bottom); }

GradientColor HighBytes(const RGBColor& c) {
  return GradientColor{int16_t(c.red >> 8), int16_t(c.green >> 8), int16_t(c.blue >> 8)};
}

RGBColor Average(const RGBColor& a, const RGBColor& b) {
  return RGBColor{uint16_t((uint32_t(a.red) + b.red) / 2), uint16_t((uint32_t(a.green) + b.green) / 2),
                  uint16_t((uint32_t(a.blue) + b.blue) / 2)};
}

// Blends an offscreen (opaque without alpha) into the current port at (top, left).
void BlendOffscreen(GWorldPtr world, int16_t top, int16_t left) {
  Rect bounds{};
  uint8_t *pixels = nullptr, *alpha = nullptr;
  int32_t rowBytes = 0, alphaRowBytes = 0;
  GetGWorldBuffers(world, &bounds, &pixels, &rowBytes, nullptr, &alpha, &alphaRowBytes, nullptr);
  const int32_t width = int32_t(bounds.right) - bounds.left, height = int32_t(bounds.bottom) - bounds.top;
  if (!pixels || width <= 0 || height <= 0) return;
  std::vector<uint8_t> coverage(size_t(width) * size_t(height)), colours(size_t(width) * size_t(height) * 3);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const size_t i = size_t(y) * size_t(width) + size_t(x);
      const uint8_t* p = pixels + intptr_t(y) * rowBytes + intptr_t(x) * 3;
      coverage[i] = alpha ? alpha[intptr_t(y) * alphaRowBytes + x] : 255;
      colours[i * 3] = p[2];
      colours[i * 3 + 1] = p[1];
      colours[i * 3 + 2] = p[0];
    }
  }
  const Rect box{top, left, int16_t(std::min<int32_t>(top + height, 32767)),
                 int16_t(std::min<int32_t>(left + width, 32767))};
  CompositeOntoPort(&box, coverage.data(), colours.data(), RGBColor{0, 0, 0}, 255);
}

// A new offscreen of w x h port pixels with a cleared alpha buffer.
GWorldPtr NewShapeOffscreen(int32_t width, int32_t height) {
  const int16_t saved = PixelScale;
  PixelScale = 1;
  const Rect r{0, 0, int16_t(height), int16_t(width)};
  GWorldPtr world = NewAlphaGWorld(&r);
  PixelScale = saved;
  return world;
}

}  // namespace

void AppendPathNode(Handle path, float inX, float inY, float x, float y, float outX, float outY) {
  const PathNode node{x, y, inX, inY, outX, outY};
  PtrAndHand(&node, path, Size(sizeof node));
}

void OffsetPath(Handle path, float dx, float dy) {
  const int32_t count = NodeCount(path);
  for (int32_t i = 0; i < count; ++i) {
    PathNode& n = Nodes(path)[i];
    n.x += dx, n.inX += dx, n.outX += dx;
    n.y += dy, n.inY += dy, n.outY += dy;
  }
}

Handle NewShapePath(int16_t kind, const ShapeGeometry* g) {
  Handle path = NewHandle(0);
  if (!path || !g) return path;
  const float left = g->left, top = g->top, right = g->right, bottom = g->bottom;
  const float w = right - left, h = bottom - top;
  if (kind == kShapeRoundRect && g->radius == 0) kind = kShapeRectangle;
  switch (kind) {
    case kShapeRectangle: {
      const float b = w * 0.25f, d = h * 0.25f;
      AppendPathNode(path, left, top + d, left, top, left + b, top);
      AppendPathNode(path, right - b, top, right, top, right, top + d);
      AppendPathNode(path, right, bottom - d, right, bottom, right - b, bottom);
      AppendPathNode(path, left + b, bottom, left, bottom, left, bottom - d);
      break;
    }
    case kShapeRoundRect: {
      float o = g->radius < 0 ? 999999.0f : g->radius;
      o = std::min(o, w / 2);
      o = std::min(o, h / 2);
      const float u = o * kCircleKappa, v = (w - o) * 0.25f, d = (h - o) * 0.25f;
      AppendPathNode(path, left + u, top, left + o, top, left + o + v, top);
      AppendPathNode(path, right - o - v, top, right - o, top, right - u, top);
      AppendPathNode(path, right, top + u, right, top + o, right, top + o + d);
      AppendPathNode(path, right, bottom - o - d, right, bottom - o, right, bottom - u);
      AppendPathNode(path, right - u, bottom, right - o, bottom, right - o - v, bottom);
      AppendPathNode(path, left + o + v, bottom, left + o, bottom, left + u, bottom);
      AppendPathNode(path, left, bottom - u, left, bottom - o, left, bottom - o - d);
      AppendPathNode(path, left, top + o + d, left, top + o, left, top + u);
      break;
    }
    case kShapeOval: {
      const float t = w * kCircleKappa * 0.5f, e = h * kCircleKappa * 0.5f;
      const float cx = left + w / 2, cy = top + h / 2;
      AppendPathNode(path, left + t, top, cx, top, right - t, top);
      AppendPathNode(path, right, top + e, right, cy, right, bottom - e);
      AppendPathNode(path, right - t, bottom, cx, bottom, left + t, bottom);
      AppendPathNode(path, left, bottom - e, left, cy, left, top + e);
      break;
    }
    case kShapeLine:
      AppendPathNode(path, left, top, left, top, left, top);
      AppendPathNode(path, right, bottom, right, bottom, right, bottom);
      break;
    default: break;
  }
  return path;
}

void GradientFillPath(Handle path, const ShapeGeometry* g, const ShapePaint* paint) {
  GrafPtr port = GetPort();
  if (!port || !g || !paint || NodeCount(path) < 2) return;
  const float L = std::floor(g->left), T = std::floor(g->top);
  const float R = std::floor(g->right + 1), B = std::floor(g->bottom + 1);
  const float width = R - L, height = B - T;
  if (!(width > 0 && height > 0 && width <= kLargestSide && height <= kLargestSide)) return;
  if (!(L >= -32768 && T >= -32768 && L + width <= 32767 && T + height <= 32767)) return;
  const int32_t w = int32_t(width), h = int32_t(height);
  GWorldPtr world = NewShapeOffscreen(w, h);
  if (!world) return;
  Rect bounds{};
  uint8_t* alpha = nullptr;
  int32_t alphaRowBytes = 0;
  GetGWorldBuffers(world, &bounds, nullptr, nullptr, nullptr, &alpha, &alphaRowBytes, nullptr);
  if (!alpha || bounds.right - bounds.left != w || bounds.bottom - bounds.top != h) {
    DisposeGWorld(world);
    return;
  }
  // The shape's coverage is the offscreen's transparency.
  OffsetPath(path, -L, -T);
  const std::vector<BezierPoint> segments = Segments(path);
  OffsetPath(path, L, T);
  std::vector<uint8_t> coverage(size_t(w) * size_t(h));
  const OutlineStyle fill{kOutlineFill, 1, 0, 0, 4.0f, 1.0f};
  const Rect box{0, 0, int16_t(h), int16_t(w)};
  OutlineCoverage(segments.data(), int32_t(segments.size()), &fill, &box, coverage.data());
  for (int32_t y = 0; y < h; ++y) std::copy_n(&coverage[size_t(y) * size_t(w)], w, alpha + intptr_t(y) * alphaRowBytes);

  RGBColor stops[4] = {paint->colours[0], paint->colours[1], paint->colours[2], paint->colours[3]};
  if (paint->colourCount <= 2) {
    stops[3] = paint->colourCount == 2 ? paint->colours[1] : paint->colours[0];
    stops[1] = stops[2] = Average(paint->colours[0], stops[3]);
  } else if (paint->colourCount == 3) {
    stops[3] = paint->colours[2];
    stops[2] = paint->colours[1];
  }
  const GradientColor s1 = HighBytes(stops[0]), s2 = HighBytes(stops[1]), s3 = HighBytes(stops[2]),
                      s4 = HighBytes(stops[3]);
  if (paint->horizontal) {
    const int16_t mid = int16_t(w / 2);
    const Rect first{0, 0, int16_t(h), mid}, second{0, mid, int16_t(h), int16_t(w)};
    FillGWorldRectCornerGradient(world, &first, s1, s2, s1, s2);
    FillGWorldRectCornerGradient(world, &second, s3, s4, s3, s4);
  } else {
    const int16_t mid = int16_t(h / 2);
    const Rect first{0, 0, mid, int16_t(w)}, second{mid, 0, int16_t(h), int16_t(w)};
    FillGWorldRectCornerGradient(world, &first, s1, s1, s2, s2);
    FillGWorldRectCornerGradient(world, &second, s3, s3, s4, s4);
  }
  SetPort(port);
  {
    FrameCoordinates frame;
    BlendOffscreen(world, int16_t(T), int16_t(L));
  }
  DisposeGWorld(world);
}

void FillShape(int16_t kind, const ShapeGeometry* g, const ShapePaint* paint) {
  if (!g || !paint) return;
  Handle path = NewShapePath(kind, g);
  if (!path) return;
  if (paint->colourCount <= 1) DrawSolid(path, kOutlineFill, paint->penWidth, paint->colours[0]);
  else GradientFillPath(path, g, paint);
  DisposeHandle(path);
}

void GradientFillShape(int16_t kind, const float rect[4], float radius, uint8_t horizontal, const float colour1[3],
                       const float colour2[3]) {
  if (!HasArea(rect[0], rect[1], rect[2], rect[3])) return;
  const ShapeGeometry g = CentredGeometry(rect[0], rect[1], rect[2], rect[3], radius);
  ShapePaint paint{1.0f, horizontal, 2, {}};
  paint.colours[0] = ColourOf(colour1[0], colour1[1], colour1[2]);
  paint.colours[1] = ColourOf(colour2[0], colour2[1], colour2[2]);
  FillShape(kind, &g, &paint);
}

void GradientRoundRect3(const float rect[4], float radius, const float colours[3][3]) {
  if (!HasArea(rect[0], rect[1], rect[2], rect[3])) return;
  const ShapeGeometry g = CentredGeometry(rect[0], rect[1], rect[2], rect[3], radius);
  ShapePaint paint{1.0f, 0, 3, {}};
  for (int i = 0; i < 3; ++i) paint.colours[i] = ColourOf(colours[i][0], colours[i][1], colours[i][2]);
  FillShape(kShapeRoundRect, &g, &paint);
}

void GradientRoundRect4(const float rect[4], float radius, const float colours[4][3]) {
  if (!HasArea(rect[0], rect[1], rect[2], rect[3])) return;
  const ShapeGeometry g = CentredGeometry(rect[0], rect[1], rect[2], rect[3], radius);
  ShapePaint paint{1.0f, 0, 4, {}};
  for (int i = 0; i < 4; ++i) paint.colours[i] = ColourOf(colours[i][0], colours[i][1], colours[i][2]);
  FillShape(kShapeRoundRect, &g, &paint);
}

void SmoothStrokeLine(float x1, float y1, float x2, float y2, float width, float r, float g, float b) {
  const ShapeGeometry geometry = CentredGeometry(x1, y1, x2, y2, 0);
  DrawShapeSolid(kShapeLine, geometry, kOutlineOpenStroke, width, ColourOf(r, g, b));
}

void SmoothStrokeRect(const Rect* rect, float width, float r, float g, float b) {
  if (!HasArea(rect)) return;
  const ShapeGeometry geometry = CentredGeometry(rect->left, rect->top, rect->right, rect->bottom, 0);
  DrawShapeSolid(kShapeRectangle, geometry, kOutlineClosedStroke, width, ColourOf(r, g, b));
}

void SmoothStrokeRoundRect(const Rect* rect, float width, float radius, float r, float g, float b) {
  if (!HasArea(rect)) return;
  const ShapeGeometry geometry = CentredGeometry(rect->left, rect->top, rect->right, rect->bottom, radius);
  DrawShapeSolid(kShapeRoundRect, geometry, kOutlineClosedStroke, width, ColourOf(r, g, b));
}

void SmoothFillRect(const Rect* rect, float r, float g, float b) {
  if (!HasArea(rect)) return;
  const ShapeGeometry geometry = CentredGeometry(rect->left, rect->top, rect->right, rect->bottom, 0);
  DrawShapeSolid(kShapeRectangle, geometry, kOutlineFill, 1.0f, ColourOf(r, g, b));
}

void SmoothFillRoundRect(const Rect* rect, float r, float g, float b) {
  if (!HasArea(rect)) return;
  const ShapeGeometry geometry = CentredGeometry(rect->left, rect->top, rect->right, rect->bottom, 3);
  DrawShapeSolid(kShapeRoundRect, geometry, kOutlineFill, 1.0f, ColourOf(r, g, b));
}

void SmoothFillOval(const Rect* rect) {
  if (!HasArea(rect)) return;
  const ShapeGeometry geometry = CentredGeometry(rect->left, rect->top, rect->right, rect->bottom, 0);
  DrawShapeSolid(kShapeOval, geometry, kOutlineFill, 1.0f, RGBColor{0, 0, 0});
}

void SmoothGradientRoundRect(const Rect* rect, float radius, uint32_t colour1, uint32_t colour2, uint32_t colour3) {
  if (!HasArea(rect)) return;
  const float r[4] = {float(rect->left), float(rect->top), float(rect->right), float(rect->bottom)};
  float colours[3][3];
  const uint32_t packed[3] = {colour1, colour2, colour3};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) colours[i][k] = float((packed[i] >> (16 - 8 * k)) & 0xFF) / 255.0f;
  GradientRoundRect3(r, radius, colours);
}

void SmoothStrokeRoundRectRGB(const Rect* rect, uint32_t colour, float width, float radius) {
  const RGBColor c = ColourOfPacked(colour);
  SmoothStrokeRoundRect(rect, width, radius, float(c.red) / 65535.0f, float(c.green) / 65535.0f,
                        float(c.blue) / 65535.0f);
}

void SmoothGreyGradientRect(uint8_t horizontal, const Rect* rect, float grey1, float grey2) {
  if (!HasArea(rect)) return;
  const float r[4] = {float(rect->left), float(rect->top), float(rect->right), float(rect->bottom)};
  const float c1[3] = {grey1, grey1, grey1}, c2[3] = {grey2, grey2, grey2};
  GradientFillShape(kShapeRectangle, r, 0, horizontal, c1, c2);
}

void SmoothGreyGradientRoundRect(const Rect* rect, float radius, float grey1, float grey2, float grey3, float grey4) {
  if (!rect) return;
  const float r[4] = {float(rect->left), float(rect->top), float(rect->right), float(rect->bottom)};
  if (grey3 < 0) {
    const float c1[3] = {grey1, grey1, grey1}, c2[3] = {grey2, grey2, grey2};
    GradientFillShape(kShapeRoundRect, r, radius, 0, c1, c2);
    return;
  }
  const float colours[4][3] = {{grey1, grey1, grey1}, {grey2, grey2, grey2}, {grey3, grey3, grey3}, {grey4, grey4, grey4}};
  GradientRoundRect4(r, radius, colours);
}

void GetScaledPNGPlacement(const Rect* rect, int16_t scale, double* width, double* height, Rect* drawn) {
  const float s = float(scale);
  const float w = float(int32_t(rect->right) - rect->left) * s * kPNGScale;
  const float h = float(int32_t(rect->bottom) - rect->top) * s * kPNGScale;
  *width = w;
  *height = h;
  *drawn = Rect{rect->top, rect->left, int16_t(std::clamp(float(rect->top) + h / s + 0.5f, -32768.0f, 32767.0f)),
                int16_t(std::clamp(float(rect->left) + w / s + 0.5f, -32768.0f, 32767.0f))};
}

bool DrawPNGFileScaled(const Rect* rect, const char* path) {
  GrafPtr port = GetPort();
  if (!rect || !path || !port) return false;
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  Handle bytes = NewHandle(0);
  uint8_t piece[kPNGPiece];
  size_t got = 0;
  bool ok = bytes != nullptr;
  while (ok && (got = std::fread(piece, 1, sizeof piece, file)) > 0) ok = PtrAndHand(piece, bytes, Size(got)) == noErr;
  std::fclose(file);
  GWorldPtr picture = ok ? NewGWorldFromImageData(bytes) : nullptr;
  if (bytes) DisposeHandle(bytes);
  SetPort(port);
  if (!picture) return false;
  int16_t s = GetPortPixelScale(port);
  if (PortRecords(port) || s < 1 || s > 256) s = 1;
  double width = 0, height = 0;
  Rect drawn{};
  GetScaledPNGPlacement(rect, s, &width, &height, &drawn);
  GWorldPtr scaled = ScaleGWorld(picture, width, height);
  DisposeGWorld(picture);
  SetPort(port);
  if (!scaled) return true;
  // The port is blended in its own units: a finer picture is brought to
  // them first.
  GWorldPtr placed = scaled;
  if (s != 1) {
    placed = ScaleGWorld(scaled, int32_t(drawn.right) - drawn.left, int32_t(drawn.bottom) - drawn.top);
    DisposeGWorld(scaled);
    SetPort(port);
  }
  if (placed) {
    FrameCoordinates frame;
    BlendOffscreen(placed, drawn.top, drawn.left);
    DisposeGWorld(placed);
  }
  return true;
}
