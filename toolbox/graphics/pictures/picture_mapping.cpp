// Mapping coordinates, polygons and regions from a picture's frame to the
// rectangle it is drawn into, and text drawn at a scale.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "toolbox/graphics/pictures.h"

// Fits coordinates and shapes to a destination by the ratio of two extents. ScaleCoord is the base
// of the polygon and region mapping: it returns floor(a * b / c + 0.5), so 5 * 1 / 2 gives 3 and
// -5 * 1 / 2 gives -2, and a zero divisor gives 0. MapPoly and MapRgn return new handles that the
// caller must dispose, and do not dispose their input. StdTextScaled splits a scale between font
// size and horizontal stretch.
int32_t ScaleCoord(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return 0;
  return int32_t(std::floor(float(a) * float(b) / float(c) + 0.5f));
}

// Cuts off fractions where ScaleCoord rounds: from 0-200 to 50-150, h = 31 gives 50 + 15 = 65. A
// null point is passed over, and an axis of zero extent keeps its coordinate.
void MapRect(Point* a, Point* b, const Rect* from, const Rect* to) {
  int32_t fromWidth = int32_t(from->right) - from->left;
  int32_t fromHeight = int32_t(from->bottom) - from->top;
  int32_t toWidth = int32_t(to->right) - to->left;
  int32_t toHeight = int32_t(to->bottom) - to->top;
  for (Point* pt : {a, b}) {
    if (!pt) continue;
    if (fromWidth != 0) pt->h = int16_t(to->left + (int32_t(pt->h) - from->left) * toWidth / fromWidth);
    if (fromHeight != 0) pt->v = int16_t(to->top + (int32_t(pt->v) - from->top) * toHeight / fromHeight);
  }
}

namespace {

int16_t MapCoord(int32_t value, int32_t fromStart, int32_t toStart, int32_t fromExtent, int32_t toExtent) {
  if (fromExtent == 0) return int16_t(toStart);
  int32_t mapped = ScaleCoord(value - fromStart, toExtent, fromExtent) + toStart;
  // The limit leaves room for the + 1 of MapPoly's box inside int16_t.
  return int16_t(std::clamp(mapped, -32766, 32766));
}

}  // namespace

PolyHandle MapPoly(Handle poly, const Rect* from, const Rect* to, int32_t srcWidth, int32_t srcHeight,
                   int32_t dstWidth, int32_t dstHeight) {
  if (!poly || !*poly || GetHandleSize(poly) < 10) return nullptr;
  int16_t size;
  std::memcpy(&size, *poly, 2);
  // The size word counts itself, the 8-byte box and 4 bytes per point: 30 bytes hold 5 points.
  int32_t count = (int32_t(size) - 10) / 4;
  if (size < 10 || 10 + 4 * count > GetHandleSize(poly)) return nullptr;
  EnterMemoryLock();
  Handle out = NewHandle(10 + 4 * count);
  LeaveMemoryLock();
  if (!out) return nullptr;
  std::memcpy(*out, *poly, size_t(10 + 4 * count));
  auto* p = reinterpret_cast<Polygon*>(*out);
  p->polySize = int16_t(10 + 4 * count);
  int16_t top = 32000, left = 32000, bottom = -32000, right = -32000;
  for (int32_t i = 0; i < count; ++i) {
    Point pt;
    std::memcpy(&pt, reinterpret_cast<uint8_t*>(*out) + 10 + 4 * i, 4);
    pt.h = MapCoord(pt.h, from->left, to->left, srcWidth, dstWidth);
    pt.v = MapCoord(pt.v, from->top, to->top, srcHeight, dstHeight);
    std::memcpy(reinterpret_cast<uint8_t*>(*out) + 10 + 4 * i, &pt, 4);
    top = std::min(top, pt.v);
    left = std::min(left, pt.h);
    // Bottom and right lie one past the last point: a point at 10 needs an edge at 11.
    bottom = std::max<int16_t>(bottom, int16_t(pt.v + 1));
    right = std::max<int16_t>(right, int16_t(pt.h + 1));
  }
  p->polyBBox = Rect{top, left, bottom, right};
  return out;
}

RgnHandle MapRgn(RgnHandle rgn, const Rect* from, const Rect* to, int32_t srcWidth, int32_t srcHeight,
                 int32_t dstWidth, int32_t dstHeight) {
  if (!rgn) return nullptr;
  EnterMemoryLock();
  Handle bytes = NewHandle(0);
  LeaveMemoryLock();
  if (!bytes) return nullptr;
  if (!RgnToPictureBytes(rgn, bytes) || GetHandleSize(bytes) < kRectRgnSize) {
    DisposeHandle(bytes);
    return nullptr;
  }
  int32_t words = GetHandleSize(bytes) / 2;
  std::vector<int16_t> w(static_cast<size_t>(words));
  std::memcpy(w.data(), *bytes, size_t(words) * 2);
  DisposeHandle(bytes);
  auto h = [&](int16_t value) {
    // Values of 30000 and more in either direction are kept as they are, so a very wide region
    // does not shrink with the scale.
    return std::abs(int32_t(value)) >= 30000 ? value : MapCoord(value, from->left, to->left, srcWidth, dstWidth);
  };
  auto v = [&](int16_t value) {
    return std::abs(int32_t(value)) >= 30000 ? value : MapCoord(value, from->top, to->top, srcHeight, dstHeight);
  };
  w[1] = v(w[1]);
  w[2] = h(w[2]);
  w[3] = v(w[3]);
  w[4] = h(w[4]);
  bool expectLine = true;
  // Each scan line is a vertical coordinate, then horizontal ones up to kRgnEnd: in 10, 20, 40,
  // end the 10 is mapped by v and the others by h.
  for (int32_t i = 5; i < words; ++i) {
    if (w[size_t(i)] == kRgnEnd) {
      expectLine = true;
      continue;
    }
    if (expectLine) {
      w[size_t(i)] = v(w[size_t(i)]);
      expectLine = false;
    } else {
      w[size_t(i)] = h(w[size_t(i)]);
    }
  }
  RgnHandle out = RgnFromPictureBytes(reinterpret_cast<const uint8_t*>(w.data()), size_t(words) * 2);
  if (!out) {
    // Points that collapsed onto each other: keep the mapped outline box.
    out = NewRgn();
    Rect box{w[1], w[2], w[3], w[4]};
    if (out) RectRgn(out, &box);
  }
  return out;
}

Handle CopyBigEndianShape(const uint8_t* shape, size_t available) {
  if (!shape || available < 10) return nullptr;
  size_t size = size_t((shape[0] << 8) | shape[1]);
  if (size < 10 || size > available) return nullptr;
  // An odd size is rounded down, 13 to 12, because the copy converts whole words.
  size &= ~size_t(1);
  EnterMemoryLock();
  Handle out = NewHandle(Size(size));
  LeaveMemoryLock();
  if (!out) return nullptr;
  auto* to = reinterpret_cast<uint8_t*>(*out);
  for (size_t i = 0; i + 1 < size; i += 2) {
    int16_t word = int16_t((shape[i] << 8) | shape[i + 1]);
    std::memcpy(to + i, &word, 2);
  }
  return out;
}

void StdTextScaled(int16_t count, const void* text, Point numer, Point denom) {
  GrafPtr port = GetPort();
  if (!port || !text || count <= 0 || denom.v == 0 || numer.v == 0 || denom.h == 0) return;
  int16_t saved = port->txSize;
  // The vertical ratio goes into the font size and the rest into the stretch: twice as high at
  // equal width turns size 12 into 24 with a scale of 0.5.
  int32_t size = int32_t(saved ? saved : 12) * numer.v / denom.v;
  float previous = TextHorizontalScale == 0.0f ? 1.0f : TextHorizontalScale;
  float scale = previous * float(numer.h) * float(denom.v) / (float(denom.h) * float(numer.v));
  SetTextHorizontalScale(scale);
  TextSize(int16_t(size));
  DrawText(text, 0, count);
  TextSize(saved);
  SetTextHorizontalScale(previous);
}
