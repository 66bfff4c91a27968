// Reading a rectangle of any bitmap into a 24-bit area of a given size:
// in place when nothing changes, else scaled by averaging, nearest pixel or
// bilinear steps in 16.16 fixed point.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "toolbox/graphics/pixels/pixel_areas.h"

// Reads a rectangle of a bitmap into a 24-bit area of the wanted size and scale. Describe resolves
// the bitmap record into memory, depth and device size; LoadArea then borrows that memory when
// nothing has to change, or fills a new buffer with resampled pixels. LoadAreaWithMask reads
// source and mask together so that masked-out colours stay out of a smooth blend. The public
// functions wrap these and return a PixelArea, which may or may not own its memory and can go to
// DisposePixelArea either way. While this flag is nonzero, shrinking averages blocks of source
// pixels.
uint8_t CopyBitsAverageShrink = 1;
// When 0, LoadArea takes the nearest pixel wherever it does not average. The bilinear loop in
// LoadAreaWithMask does not look at this flag.
uint8_t CopyBitsSmoothScaling = 1;

namespace pixels {

// Fills in where and how the pixels of a bitmap are stored. On failure the pixel pointer is null,
// which the loading functions test.
bool Describe(const BitMap* record, Bits* b) {
  *b = Bits{};
  if (!record) return false;
  b->bounds = record->bounds;
  int32_t unitsW = std::max(int32_t(record->bounds.right) - record->bounds.left, 0);
  int32_t unitsH = std::max(int32_t(record->bounds.bottom) - record->bounds.top, 0);
  // A baseAddr this small is a scale and marks the record as the portBits inside a GrafPort. The
  // port is found by stepping back from the field, so a loose copy of such a record must not be
  // passed in.
  if (record->baseAddr >= 1 && record->baseAddr <= 256) {
    GrafPtr port = reinterpret_cast<GrafPtr>(reinterpret_cast<char*>(const_cast<BitMap*>(record)) -
                                             offsetof(GrafPort, portBits));
    b->port = port;
    b->pixels = port->firstPixel;
    b->rowBytes = record->rowBytes & 0x7FFF;
    b->depth = port->depth;
    b->scale = port->picSave ? 1 : int32_t(record->baseAddr);
    b->table = port->depth == 8 ? (port->device == kGreyDevice ? GreyColorTable : StandardColorTable)
                                : nullptr;
    b->alpha = port->alphaBuffer;
    // The port's first pixel can lie inside a larger bitmap. The byte distance is split into rows
    // and columns: with 3000 bytes per row, 3060 bytes at 24 bits are 1 row and 20 columns.
    int64_t inset = port->firstPixel && port->dibBase ? port->firstPixel - port->dibBase : 0;
    int32_t insetRows = b->rowBytes > 0 ? int32_t(inset / b->rowBytes) : 0;
    int32_t bpp = b->depth >= 24 ? 3 : std::max(b->depth / 8, 1);
    int32_t insetColumns = b->rowBytes > 0 ? int32_t((inset % b->rowBytes) / bpp) : 0;
    // What remains to the right of and below that first pixel limits the size, so reads stay
    // inside the bitmap.
    b->deviceWidth = std::min(unitsW * b->scale, port->dibWidth - insetColumns);
    b->deviceHeight = std::min(unitsH * b->scale, port->dibHeight - insetRows);
    if (!port->dibBitmap) b->deviceWidth = b->deviceHeight = 0;
  } else {
    b->pixels = reinterpret_cast<uint8_t*>(record->baseAddr);
    b->rowBytes = record->rowBytes & 0x7FFF;
    b->scale = 1;
    // The top bit of rowBytes tells a PixMap, which has its own depth and colour table, from a
    // plain one-bit BitMap.
    if (record->rowBytes & 0x8000) {
      const PixMap* map = reinterpret_cast<const PixMap*>(record);
      b->depth = map->pixelSize;
      b->table = reinterpret_cast<CTabHandle>(map->pmTable);
    } else {
      b->depth = 1;
    }
    b->deviceWidth = unitsW;
    b->deviceHeight = unitsH;
  }
  if (b->deviceWidth < 0) b->deviceWidth = 0;
  if (b->deviceHeight < 0) b->deviceHeight = 0;
  if (!b->pixels || b->deviceWidth == 0 || b->deviceHeight == 0) {
    b->pixels = nullptr;
    return false;
  }
  return true;
}

// Borrowed memory is left alone. The reset drops the pointer, so releasing the same area again
// frees nothing.
void ReleaseArea(Area* a) {
  if (a->owned && a->memory) DisposePtr(a->memory);
  *a = Area{};
}

// The result borrows the pixels and does not own them, so the PixelArea must outlive it. Right and
// bottom are taken as the size in units, which fits bounds that begin at 0, 0.
Area FromPixelArea(const PixelArea& p) {
  Area a{};
  a.memory = p.baseAddr;
  a.rowBytes = p.rowBytes;
  a.scale = p.scale > 0 ? p.scale : 1;
  a.unitsWide = p.bounds.right;
  a.unitsHigh = p.bounds.bottom;
  a.width = a.unitsWide * a.scale;
  a.height = a.unitsHigh * a.scale;
  a.validRight = a.width;
  a.validBottom = a.height;
  return a;
}

namespace {

// One device pixel of a bitmap as blue, green, red; coordinates are
// limited to the bitmap.
void Fetch(const Bits& b, int32_t x, int32_t y, uint8_t* bgr) {
  // Coordinates outside repeat the edge pixel. This needs a size of at least 1, which a successful
  // Describe ensures.
  x = std::min(std::max(x, 0), b.deviceWidth - 1);
  y = std::min(std::max(y, 0), b.deviceHeight - 1);
  if (b.depth >= 24) {
    std::memcpy(bgr, b.pixels + intptr_t(y) * b.rowBytes + intptr_t(x) * 3, 3);
    return;
  }
  Rect device{0, 0, int16_t(std::min(b.deviceHeight, 32767)), int16_t(std::min(b.deviceWidth, 32767))};
  GetPixelRGB(b.pixels, b.rowBytes, b.depth, b.table, int16_t(x), int16_t(y), &device, &bgr[2],
              &bgr[1], &bgr[0]);
}

void AverageBlock(const Bits& b, int32_t x0, int32_t x1, int32_t y0, int32_t y1, uint8_t* bgr) {
  // The ends are exclusive, and an empty block is widened to one pixel so that there is something
  // to average.
  if (x1 <= x0) x1 = x0 + 1;
  if (y1 <= y0) y1 = y0 + 1;
  if (b.depth >= 24) {
    Rect device{0, 0, int16_t(std::min(b.deviceHeight, 32767)),
                int16_t(std::min(b.deviceWidth, 32767))};
    AverageAreaRGB(x0, x1, y0, y1, b.pixels, b.rowBytes, &device, bgr);
    return;
  }
  // Lower depths go through the slower Fetch, so large blocks are sampled with at most 8 points
  // per axis. A block 20 wide has step 3 and reads 7 columns.
  int32_t sx = (x1 - x0) / 8 + 1, sy = (y1 - y0) / 8 + 1;
  int64_t sum[3] = {0, 0, 0}, count = 0;
  for (int32_t y = y0; y < y1; y += sy)
    for (int32_t x = x0; x < x1; x += sx) {
      uint8_t p[3];
      Fetch(b, x, y, p);
      for (int k = 0; k < 3; ++k) sum[k] += p[k];
      ++count;
    }
  for (int k = 0; k < 3; ++k) bgr[k] = uint8_t(sum[k] / count);
}

// The mapping of one direction from target pixels to source pixels, worked out by MakeAxis. The
// step is in 16.16 fixed point, where 65536 is one source pixel per target pixel.
struct Axis {
  int64_t start;     // device coordinate of the rectangle's first pixel
  int32_t source;    // device pixels read along the axis
  int32_t target;    // target pixels filled
  int64_t step;      // 16.16
};

// The rectangle's device extent along one axis, its part inside the
// bitmap's far edge stretched over a proportional part of the target.
Axis MakeAxis(int64_t first, int64_t last, int32_t extent, int32_t units, int32_t scale) {
  Axis a{};
  a.start = first;
  int64_t source = last - first;
  int64_t target = int64_t(units) * scale;
  // A rectangle that runs past the far edge keeps its scale: the target is shortened in
  // proportion. With 200 pixels asked for, 100 present and a target of 50, 100 source pixels fill
  // 25 target pixels and the rest stays white.
  if (last > extent && source > 0) {
    int64_t inside = std::max<int64_t>(extent - first, 0);
    target = target * inside / source;
    source = inside;
  }
  a.source = int32_t(std::max<int64_t>(source, 0));
  a.target = int32_t(std::max<int64_t>(target, 0));
  // The step joins the first pixels and the last pixels of both sides, hence the counts less one.
  // Source 100 and target 50 give 99 / 49, about 2.02. A single target pixel keeps step 0 and
  // reads from the start.
  if (units > 1 && a.target > 1)
    a.step = ((int64_t(a.source) - 1) * 65536 + (a.target - 1) / 2) / (a.target - 1);
  return a;
}

// A buffer for the window's part of an area of unitsWide x unitsHigh units.
bool AllocateArea(int32_t unitsWide, int32_t unitsHigh, int32_t scale, Window window,
                  Area* area) {
  int64_t width = int64_t(unitsWide) * scale, height = int64_t(unitsHigh) * scale;
  // The window is limited to the area, with right and bottom no less than left and top, so the
  // sizes below cannot be negative.
  int64_t left = std::clamp<int64_t>(window.left, 0, width);
  int64_t top = std::clamp<int64_t>(window.top, 0, height);
  int64_t right = std::clamp<int64_t>(window.right, left, width);
  int64_t bottom = std::clamp<int64_t>(window.bottom, top, height);
  // Rows are padded to a multiple of four bytes: 5 pixels take 15 bytes, stored as 16.
  int64_t rowBytes = ((right - left) * 3 + 3) & ~int64_t(3);
  int64_t bytes = rowBytes * (bottom - top);
  // The sums are done in 64 bits and checked here, before anything is allocated or narrowed to 32
  // bits.
  if (width <= 0 || height <= 0 || width > INT32_MAX / 4 || height > INT32_MAX / 4 ||
      bytes > 0x7FFFFFF0)
    return false;
  Ptr memory = NewPtrGuarded(Size(bytes > 0 ? bytes : 4));
  if (!memory) return false;
  // The buffer starts white, which is what target pixels outside the bitmap keep.
  std::memset(memory, 255, size_t(bytes > 0 ? bytes : 4));
  *area = Area{};
  area->memory = reinterpret_cast<uint8_t*>(memory);
  area->rowBytes = int32_t(rowBytes);
  // The negative origin lets callers use coordinates of the whole area although memory begins at
  // the window's corner.
  area->originX = -left;
  area->originY = -top;
  area->width = int32_t(width);
  area->height = int32_t(height);
  area->unitsWide = unitsWide;
  area->unitsHigh = unitsHigh;
  area->scale = scale;
  area->validLeft = int32_t(left);
  area->validTop = int32_t(top);
  area->validRight = int32_t(right);
  area->validBottom = int32_t(bottom);
  area->owned = true;
  return true;
}

// A rectangle in device pixels counted from the bitmap's first pixel; inside tells whether it lies
// wholly within the bounds.
struct DeviceRect {
  int64_t left, top, right, bottom;
  bool inside;
};

DeviceRect ToDevice(const Bits& b, const Rect& r) {
  int64_t l = int64_t(r.left) - b.bounds.left, t = int64_t(r.top) - b.bounds.top;
  int64_t rr = int64_t(r.right) - b.bounds.left, bb = int64_t(r.bottom) - b.bounds.top;
  // With bounds that begin at 10 and scale 2, a left edge of 30 becomes (30 - 10) * 2 = 40.
  DeviceRect d{l * b.scale, t * b.scale, rr * b.scale, bb * b.scale, false};
  d.inside = l >= 0 && t >= 0 && rr <= b.bounds.right - b.bounds.left &&
             bb <= b.bounds.bottom - b.bounds.top;
  return d;
}

}  // namespace

// Returns false when there are no pixels, the size is not positive or memory runs out. On success
// the area goes to ReleaseArea, whether it was borrowed or allocated.
bool LoadArea(const Bits& b, const Rect& r, int32_t unitsWide, int32_t unitsHigh, int32_t scale,
              bool clip, Area* area, Window window) {
  *area = Area{};
  if (!b.pixels || unitsWide <= 0 || unitsHigh <= 0) return false;
  DeviceRect d = ToDevice(b, r);
  // Same depth, size and scale need no copy, so the area points into the bitmap. Without clip this
  // holds even for a rectangle that leaves the bitmap, and then the caller must stay within the
  // valid range set below. The window is not used here.
  if ((!clip || d.inside) && b.depth >= 24 && r.right - r.left == unitsWide &&
      r.bottom - r.top == unitsHigh && b.scale == scale) {
    area->memory = b.pixels;
    area->rowBytes = b.rowBytes;
    area->originX = d.left;
    area->originY = d.top;
    area->unitsWide = unitsWide;
    area->unitsHigh = unitsHigh;
    area->scale = scale;
    area->width = unitsWide * scale;
    area->height = unitsHigh * scale;
    // The valid range is the part of the area that the bitmap covers. A rectangle that starts 10
    // pixels before the bitmap has validLeft 10; one 80 wide that starts at 40 in a bitmap 100
    // wide has validRight 60.
    area->validLeft = int32_t(std::clamp<int64_t>(-d.left, 0, area->width));
    area->validTop = int32_t(std::clamp<int64_t>(-d.top, 0, area->height));
    area->validRight = int32_t(std::clamp<int64_t>(b.deviceWidth - d.left, 0, area->width));
    area->validBottom = int32_t(std::clamp<int64_t>(b.deviceHeight - d.top, 0, area->height));
    return true;
  }
  if (!AllocateArea(unitsWide, unitsHigh, scale, window, area)) return false;
  Axis ax = MakeAxis(d.left, d.right, b.deviceWidth, unitsWide, scale);
  Axis ay = MakeAxis(d.top, d.bottom, b.deviceHeight, unitsHigh, scale);
  if (ax.source <= 0 || ay.source <= 0) return true;  // nothing of the bitmap: white
  // Both directions must shrink or stay at the same size, since a step of 65536 is one to one. If
  // either one grows, neither is averaged.
  bool shrink = ax.step >= 65536 && ay.step >= 65536 && CopyBitsAverageShrink;
  for (int32_t j = area->validTop; j < ay.target && j < area->validBottom; ++j) {
    // Positions are worked out from the index in the whole area, so a window gets the same pixels
    // as a full load would.
    int64_t y = j * ay.step;
    int32_t row = int32_t(y >> 16);
    for (int32_t i = area->validLeft; i < ax.target && i < area->validRight; ++i) {
      int64_t x = i * ax.step;
      int32_t column = int32_t(x >> 16);
      uint8_t* out = AreaPixel(*area, i, j);
      if (shrink) {
        // Each block ends where the next one starts, so neighbouring blocks leave no gap.
        AverageBlock(b, int32_t(ax.start + column), int32_t(ax.start + ((x + ax.step) >> 16)),
                     int32_t(ay.start + row), int32_t(ay.start + ((y + ay.step) >> 16)), out);
      } else if (!CopyBitsSmoothScaling) {
        Fetch(b, int32_t(ax.start + column), int32_t(ay.start + row), out);
      } else {
        // The top 8 bits of the fraction weight the next pixel. The four weights add up to 65536,
        // hence the final shift by 16: values 100 and 200 with fx = 64 and fy = 0 give 125.
        int32_t fx = int32_t((x >> 8) & 0xFF), fy = int32_t((y >> 8) & 0xFF);
        int32_t x0 = int32_t(ax.start + column), y0 = int32_t(ay.start + row);
        // At the last source pixel the neighbour is the pixel itself, so nothing from outside the
        // rectangle blends in.
        int32_t x1 = column + 1 < ax.source ? x0 + 1 : x0;
        int32_t y1 = row + 1 < ay.source ? y0 + 1 : y0;
        uint8_t c00[3], c10[3], c01[3], c11[3];
        Fetch(b, x0, y0, c00);
        Fetch(b, x1, y0, c10);
        Fetch(b, x0, y1, c01);
        Fetch(b, x1, y1, c11);
        for (int k = 0; k < 3; ++k)
          out[k] = uint8_t((c00[k] * (256 - fx) * (256 - fy) + c10[k] * fx * (256 - fy) +
                            c01[k] * (256 - fx) * fy + c11[k] * fx * fy) >> 16);
      }
    }
  }
  return true;
}

// Loads a source and its mask at the same size. On success both areas must be released; on failure
// neither holds memory.
bool LoadAreaWithMask(const Bits& src, const Bits& mask, const Rect& r, int32_t unitsWide,
                      int32_t unitsHigh, int32_t scale, Area* srcArea, Area* maskArea,
                      Window window) {
  *srcArea = Area{};
  *maskArea = Area{};
  if (!src.pixels || !mask.pixels) return false;
  DeviceRect d = ToDevice(src, r);
  Axis ax = MakeAxis(d.left, d.right, src.deviceWidth, unitsWide, scale);
  Axis ay = MakeAxis(d.top, d.bottom, src.deviceHeight, unitsHigh, scale);
  // When averaging applies, the two are loaded independently with the same rectangle and size.
  if (ax.step >= 65536 && ay.step >= 65536 && CopyBitsAverageShrink) {
    if (!LoadArea(src, r, unitsWide, unitsHigh, scale, true, srcArea, window)) return false;
    if (LoadArea(mask, r, unitsWide, unitsHigh, scale, true, maskArea, window)) return true;
    // The source was already loaded, so it has to be released before reporting failure.
    ReleaseArea(srcArea);
    return false;
  }
  if (!AllocateArea(unitsWide, unitsHigh, scale, window, srcArea)) return false;
  if (!AllocateArea(unitsWide, unitsHigh, scale, window, maskArea)) {
    ReleaseArea(srcArea);
    return false;
  }
  // The mask is placed by its own bounds but stepped with the source's axes, so both advance by
  // the same number of device pixels and should have the same scale.
  DeviceRect m = ToDevice(mask, r);
  // Both buffers are still white here, and white in the mask means that nothing is shown.
  if (ax.source <= 0 || ay.source <= 0) return true;
  for (int32_t j = srcArea->validTop; j < ay.target && j < srcArea->validBottom; ++j) {
    int64_t y = j * ay.step;
    int32_t row = int32_t(y >> 16), fy = int32_t((y >> 8) & 0xFF);
    int32_t y0 = int32_t(ay.start + row), y1 = row + 1 < ay.source ? y0 + 1 : y0;
    int32_t my0 = int32_t(m.top + row), my1 = row + 1 < ay.source ? my0 + 1 : my0;
    for (int32_t i = srcArea->validLeft; i < ax.target && i < srcArea->validRight; ++i) {
      int64_t x = i * ax.step;
      int32_t column = int32_t(x >> 16), fx = int32_t((x >> 8) & 0xFF);
      int32_t x0 = int32_t(ax.start + column), x1 = column + 1 < ax.source ? x0 + 1 : x0;
      int32_t mx0 = int32_t(m.left + column), mx1 = column + 1 < ax.source ? mx0 + 1 : mx0;
      uint8_t c[4][3], k4[4][3];
      Fetch(src, x0, y0, c[0]);
      Fetch(src, x1, y0, c[1]);
      Fetch(src, x0, y1, c[2]);
      Fetch(src, x1, y1, c[3]);
      Fetch(mask, mx0, my0, k4[0]);
      Fetch(mask, mx1, my0, k4[1]);
      Fetch(mask, mx0, my1, k4[2]);
      Fetch(mask, mx1, my1, k4[3]);
      const int64_t spatial[4] = {int64_t(256 - fx) * (256 - fy), int64_t(fx) * (256 - fy),
                                  int64_t(256 - fx) * fy, int64_t(fx) * fy};
      int64_t w[4], W = 0;
      for (int n = 0; n < 4; ++n) {
        // Black in the mask, 0, gives a source pixel its full weight, and white, 255, removes it.
        // The first byte of the mask pixel decides.
        w[n] = (255 - k4[n][0]) * spatial[n];
        W += w[n];
      }
      uint8_t* out = AreaPixel(*srcArea, i, j);
      uint8_t* outMask = AreaPixel(*maskArea, i, j);
      // With all four neighbours masked out there is no colour to average, and W is the divisor
      // below.
      if (W == 0) {
        std::memset(out, 0, 3);
        std::memset(outMask, 255, 3);
        continue;
      }
      for (int k = 0; k < 3; ++k) {
        int64_t sum = 0;
        for (int n = 0; n < 4; ++n) sum += c[n][k] * w[n];
        // Dividing by the weight that was let through keeps the colour at full strength at the
        // edge of a mask; the partial cover goes into the mask instead.
        out[k] = uint8_t(sum / W);
      }
      // W reaches 255 * 65536 when nothing is masked, which gives 0. With half of the weight
      // masked out, W >> 16 is 127 and the mask becomes 128.
      std::memset(outMask, 255 - int(std::min<int64_t>(W >> 16, 255)), 3);
    }
  }
  return true;
}

}  // namespace pixels

// Frees memory the area owns and resets it; for a borrowed area the bitmap is left untouched.
void DisposePixelArea(PixelArea* area) {
  if (area->owned && area->baseAddr) DisposePtr(area->baseAddr);
  *area = PixelArea{};
}

namespace {

PixelArea ToPublic(const pixels::Area& a) {
  PixelArea p{};
  // This is the address of the area's first pixel. For a buffer that covers the whole area both
  // origins are 0, so it is also the allocated pointer that DisposePixelArea has to free.
  p.baseAddr = a.memory + a.originY * a.rowBytes + a.originX * 3;
  p.rowBytes = a.rowBytes;
  p.bounds = Rect{0, 0, int16_t(a.unitsHigh), int16_t(a.unitsWide)};
  p.scale = a.scale;
  p.owned = a.owned;
  return p;
}

}  // namespace

// The area keeps the size of the rectangle in units, so pixels are resampled when the depth or the
// scale differs. If it borrows the bitmap's memory, it must not be used after the bitmap is gone.
// On failure it is left empty.
bool LoadPixelArea(const BitMap* bits, const Rect* r, PixelArea* area, int32_t targetScale,
                   bool clip) {
  *area = PixelArea{};
  pixels::Bits b;
  pixels::Area a;
  // The public form never points into a bitmap past its edges: a
  // rectangle that leaves the bitmap is always read into a buffer.
  (void)clip;
  if (!pixels::Describe(bits, &b) || !pixels::LoadArea(b, *r, r->right - r->left,
                                                       r->bottom - r->top, targetScale, true, &a))
    return false;
  *area = ToPublic(a);
  return true;
}

// The rectangle is read from both bitmaps and scaled to the size of dstRect, whose position does
// not matter. On failure both areas are left empty.
bool LoadPixelAreaWithMask(const BitMap* srcBits, const BitMap* maskBits, const Rect* r,
                           const Rect* dstRect, PixelArea* srcArea, PixelArea* maskArea,
                           int32_t targetScale) {
  *srcArea = PixelArea{};
  *maskArea = PixelArea{};
  pixels::Bits s, m;
  pixels::Area sa, ma;
  // Both bitmaps must have readable pixels before anything is allocated.
  if (!pixels::Describe(srcBits, &s) || !pixels::Describe(maskBits, &m)) return false;
  if (!pixels::LoadAreaWithMask(s, m, *r, dstRect->right - dstRect->left,
                                dstRect->bottom - dstRect->top, targetScale, &sa, &ma))
    return false;
  *srcArea = ToPublic(sa);
  *maskArea = ToPublic(ma);
  return true;
}
