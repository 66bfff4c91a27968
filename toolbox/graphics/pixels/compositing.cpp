// One offscreen onto another: compositing modes, scaling (box then
// bilinear, both weighted by alpha), canvas changes, copies, and drawing
// an offscreen into the current port.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "toolbox/graphics/copybits.h"
#include "toolbox/graphics/pixels/pixel_buffers.h"

using namespace pixels;

namespace {

// One pixel of modes 0 and 8 (the modes that weigh by alpha).
void CompositePixel(int16_t mode, const uint8_t* s, uint8_t* d, int32_t sa, uint8_t* da) {
  switch (mode) {
    case kCompositeOver: {
      // Coverage is what the two transparencies leave uncovered, taken from 255. With both alphas
      // at 128 the product term is 127 * 127 / 255 = 63, so A is 192.
      int32_t A = 255 - (255 - *da) * (255 - sa) / 255;
      // A is zero just when both alphas are zero. Leaving here keeps the destination as it was and
      // protects the division below.
      if (A == 0) return;
      // The source's share of the combined colour. A is at least sa, so w stays within 0 to 255.
      // Over an empty destination, sa 128 gives A 128 and w 255, so the source colour replaces
      // whatever colour was stored there.
      int32_t w = sa * 255 / A;
      for (int k = 0; k < 3; ++k) d[k] = uint8_t((d[k] * (255 - w) + s[k] * w) / 255);
      *da = uint8_t(A);
      return;
    }
    case kCompositeCopy:
      std::memcpy(d, s, 3);
      *da = uint8_t(sa);
      return;
    case kCompositeCopyColor: std::memcpy(d, s, 3); return;
    case kCompositeAdd:
      for (int k = 0; k < 3; ++k) d[k] = uint8_t(std::min(d[k] + s[k], 255));
      return;
    case kCompositeSubtract:
      for (int k = 0; k < 3; ++k) d[k] = uint8_t(std::max(d[k] - s[k], 0));
      return;
    case kCompositeDarken:
      for (int k = 0; k < 3; ++k) d[k] = std::min(d[k], s[k]);
      return;
    case kCompositeLighten:
      for (int k = 0; k < 3; ++k) d[k] = std::max(d[k], s[k]);
      return;
    case kCompositeMultiply:
      for (int k = 0; k < 3; ++k) d[k] = uint8_t(d[k] * s[k] / 255);
      return;
    case kCompositeDoubleMultiply:
      if (sa == 0) return;
      for (int k = 0; k < 3; ++k) {
        // Dividing by 128 makes a source value of 128 neutral: d 100 with s 64 gives 50, and with
        // s 255 gives 199. Larger products stop at 255 before alpha blends the result with the old
        // colour.
        int32_t t = std::min(d[k] * s[k] / 128, 255);
        d[k] = uint8_t((t * sa + d[k] * (255 - sa)) / 255);
      }
      return;
    default: return;
  }
}

}  // namespace

// Places the source's top left pixel at (column, row) of the destination and works pixel by pixel
// on the overlap. There is no scaling, and either offset may be negative. Unsupported modes or
// missing alpha buffers leave the destination untouched.
void CompositeGWorld(GWorldPtr source, GWorldPtr destination, int16_t column, int16_t row,
                     int16_t mode) {
  Buffers s, d;
  if (!Get(source, &s) || !Get(destination, &d)) return;
  if (mode < kCompositeOver || mode > kCompositeDoubleMultiply) return;
  // These two modes read the source alpha and write the destination alpha, so both buffers must
  // exist. Double multiply reads the source alpha but leaves the destination's alone.
  bool needBoth = mode == kCompositeOver || mode == kCompositeCopy;
  if (needBoth && (!s.alpha || !d.alpha)) return;
  if (mode == kCompositeDoubleMultiply && !s.alpha) return;
  // The part cut off by a negative offset. With column -10 and a source 50 wide, x runs from 0 to
  // 39 and sx from 10 to 49.
  int32_t skipX = column < 0 ? -column : 0, skipY = row < 0 ? -row : 0;
  int32_t endX = std::min(d.width, int32_t(column) + s.width);
  int32_t endY = std::min(d.height, int32_t(row) + s.height);
  uint8_t unusedAlpha = 0;
  for (int32_t y = row + skipY; y < endY; ++y)
    for (int32_t x = column + skipX; x < endX; ++x) {
      int32_t sx = x - column, sy = y - row;
      int32_t sa = s.alpha ? *Alpha(s, sx, sy) : 255;
      // CompositePixel needs a valid pointer in every mode. The modes that write through it were
      // turned away above when the destination has no alpha, so the dummy byte is not modified.
      uint8_t* da = d.alpha ? Alpha(d, x, y) : &unusedAlpha;
      CompositePixel(mode, Pixel(s, sx, sy), Pixel(d, x, y), sa, da);
    }
}

// Copies without scaling. Matching layouts are copied as whole blocks; otherwise the images are
// centred on each other, which requires alpha in both.
void CopyGWorldCentered(GWorldPtr source, GWorldPtr destination) {
  Buffers s, d;
  if (!Get(source, &s) || !Get(destination, &d)) return;
  // Row strides must match as well as sizes, because the block copy takes the row padding along.
  if (s.width == d.width && s.height == d.height && s.rowBytes == d.rowBytes &&
      s.alphaRowBytes == d.alphaRowBytes) {
    std::memcpy(d.pixels, s.pixels, size_t(s.rowBytes) * size_t(s.height));
    if (d.alpha) {
      size_t count = size_t(d.alphaRowBytes) * size_t(d.height);
      // A source without alpha counts as opaque, so the destination's old alpha must not survive
      // the copy.
      if (s.alpha)
        std::memcpy(d.alpha, s.alpha, count);
      else
        std::memset(d.alpha, 255, count);
    }
    return;
  }
  if (!s.alpha || !d.alpha) return;
  // Positive offsets crop the source and negative ones leave a border. From 100 to 60 wide, ox is
  // 20; from 60 to 100 it is -20, and the 20 columns on both sides become transparent black.
  // Division truncates toward zero, so an odd border is wider at the right and bottom.
  int32_t ox = (s.width - d.width) / 2, oy = (s.height - d.height) / 2;
  for (int32_t j = 0; j < d.height; ++j)
    for (int32_t i = 0; i < d.width; ++i) {
      int32_t sx = i + ox, sy = j + oy;
      uint8_t* p = Pixel(d, i, j);
      if (sx >= 0 && sy >= 0 && sx < s.width && sy < s.height) {
        std::memcpy(p, Pixel(s, sx, sy), 3);
        *Alpha(d, i, j) = *Alpha(s, sx, sy);
      } else {
        std::memset(p, 0, 3);
        *Alpha(d, i, j) = 0;
      }
    }
}

// Returns a new world that the caller must dispose. Its size comes from the right and bottom
// bounds alone, so the bounds are expected to start at 0.
GWorldPtr DuplicateGWorld(GWorldPtr world) {
  if (!world) return nullptr;
  int32_t width = world->portBits.bounds.right, height = world->portBits.bounds.bottom;
  GWorldPtr copy = NewGWorldAtScaleOne(int16_t(std::max(width, 0)), int16_t(std::max(height, 0)), 24);
  if (!copy) return nullptr;
  if (world->alphaBuffer) NewGWorldAlphaBuffer(copy);
  Buffers s, d;
  if (Get(world, &s) && Get(copy, &d)) {
    int32_t w = std::min(s.width, d.width), h = std::min(s.height, d.height);
    // Rows are copied singly because the two worlds may have different strides.
    for (int32_t y = 0; y < h; ++y) std::memcpy(Pixel(d, 0, y), Pixel(s, 0, y), size_t(w) * 3);
  }
  // Creating the alpha buffer can fail, so the copy's buffer is tested too. Alpha rows are taken
  // as packed, one byte per pixel and no padding.
  if (world->alphaBuffer && copy->alphaBuffer && width > 0 && height > 0)
    std::memcpy(copy->alphaBuffer, world->alphaBuffer, size_t(width) * size_t(height));
  return copy;
}

namespace {

// Each output pixel averages a block of fx x fy source pixels, weighted by alpha.
GWorldPtr BoxShrink(const Buffers& s, int32_t fx, int32_t fy) {
  // Rounded up so that leftover pixels get a block of their own: 10 columns with fx 3 make 4
  // blocks, the last one column wide.
  int32_t w = (s.width + fx - 1) / fx, h = (s.height + fy - 1) / fy;
  GWorldPtr out = NewAlphaWorld(w, h);
  Buffers d;
  if (!out || !Get(out, &d) || !d.alpha) return out;
  for (int32_t by = 0; by < d.height; ++by)
    for (int32_t bx = 0; bx < d.width; ++bx) {
      int32_t x0 = bx * fx, y0 = by * fy;
      int32_t x1 = std::min(x0 + fx, s.width), y1 = std::min(y0 + fy, s.height);
      int64_t sum = 0, c[3] = {0, 0, 0};
      for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) {
          int32_t a = *Alpha(s, x, y);
          if (a == 0) continue;
          sum += a;
          const uint8_t* p = Pixel(s, x, y);
          for (int k = 0; k < 3; ++k) c[k] += int64_t(p[k]) * a;
        }
      uint8_t* p = Pixel(d, bx, by);
      // A fully transparent block has no colour weight to divide by.
      if (sum == 0) {
        std::memset(p, 0, 3);
        *Alpha(d, bx, by) = 0;
        continue;
      }
      *Alpha(d, bx, by) = uint8_t(sum / (int64_t(x1 - x0) * (y1 - y0)));
      // Dividing by the alpha sum keeps transparent pixels from darkening edges. An opaque pixel
      // of value 200 beside a transparent one gives colour 200 and alpha 127.
      for (int k = 0; k < 3; ++k) p[k] = uint8_t(c[k] / sum);
    }
  return out;
}

// Blends the four nearest source pixels for an output of w by h. ScaleGWorld guarantees source
// alpha and at least two pixels per axis on both sides, which the step divisions rely on.
GWorldPtr Bilinear(const Buffers& s, int32_t w, int32_t h) {
  GWorldPtr out = NewAlphaWorld(w, h);
  Buffers d;
  if (!out || !Get(out, &d) || !d.alpha) return out;
  // Steps are 16.16 fixed point, sized so the last output pixel falls just short of the last
  // source pixel and its right neighbour still exists. From 2 to 4 columns the step is 21845;
  // column 3 lands at 65535, giving ix 0 and fx 255.
  int64_t stepX = (int64_t(s.width) * 65536 - 65537) / (w - 1);
  int64_t stepY = (int64_t(s.height) * 65536 - 65537) / (h - 1);
  for (int32_t j = 0; j < d.height; ++j) {
    int64_t y = j * stepY;
    int32_t iy = int32_t(y >> 16), fy = int32_t((y >> 8) & 0xFF);
    int32_t iy1 = std::min(iy + 1, s.height - 1);
    iy = std::min(iy, s.height - 1);
    for (int32_t i = 0; i < d.width; ++i) {
      int64_t x = i * stepX;
      int32_t ix = int32_t(x >> 16), fx = int32_t((x >> 8) & 0xFF);
      int32_t ix1 = std::min(ix + 1, s.width - 1);
      ix = std::min(ix, s.width - 1);
      int64_t a00 = *Alpha(s, ix, iy), a10 = *Alpha(s, ix1, iy);
      int64_t a01 = *Alpha(s, ix, iy1), a11 = *Alpha(s, ix1, iy1);
      // Corner alphas times their distance weights. W is also the divisor for the colours, so
      // transparent corners add no colour.
      int64_t W = a00 * (255 - fx) * (255 - fy) + a10 * fx * (255 - fy) +
                  a01 * (255 - fx) * fy + a11 * fx * fy;
      uint8_t* p = Pixel(d, i, j);
      if (W == 0) {
        std::memset(p, 0, 3);
        *Alpha(d, i, j) = 0;
        continue;
      }
      *Alpha(d, i, j) = uint8_t(std::min<int64_t>(W >> 16, 255));
      const uint8_t *c00 = Pixel(s, ix, iy), *c10 = Pixel(s, ix1, iy);
      const uint8_t *c01 = Pixel(s, ix, iy1), *c11 = Pixel(s, ix1, iy1);
      for (int k = 0; k < 3; ++k) {
        int64_t v = ((c01[k] * a01 * fy + c00[k] * a00 * (255 - fy)) * (255 - fx) +
                     (c11[k] * a11 * fy + c10[k] * a10 * (255 - fy)) * fx) /
                    W;
        p[k] = Clamp255(int32_t(v));
      }
    }
  }
  return out;
}

}  // namespace

// Returns a new world in which large reductions are done by whole-number box averaging and the
// remainder by Bilinear. The caller owns the result, even when the size does not change.
GWorldPtr ScaleGWorld(GWorldPtr world, double width, double height) {
  // Fractions round up, so 10.2 becomes 11. The cap of 40000 keeps a huge value within the integer
  // cast while still failing the 32767 test below.
  int32_t w = int32_t(std::floor(std::min(width, 40000.0) + 0.999));
  int32_t h = int32_t(std::floor(std::min(height, 40000.0) + 0.999));
  if (w <= 1 || h <= 1 || w > 32767 || h > 32767) {
    Rect empty{0, 0, 0, 0};
    return NewAlphaGWorld(&empty);
  }
  Buffers s;
  // Scaling needs alpha for its weights; without it the caller gets a copy at the original size.
  if (!Get(world, &s) || !s.alpha) return DuplicateGWorld(world);
  // From 100 to 30 columns fx is 3, so the box pass yields 34 columns and Bilinear takes them to
  // 30. When enlarging, both factors are 1 and the box pass is skipped.
  int32_t fx = std::max(s.width / w, 1), fy = std::max(s.height / h, 1);
  GWorldPtr box = nullptr;
  if (fx >= 2 || fy >= 2) {
    box = BoxShrink(s, fx, fy);
    if (!box) return nullptr;
  }
  Buffers in = s;
  if (box && !Get(box, &in)) return box;
  if (box && !in.alpha) return box;
  // The box result is handed over directly when it already fits. Otherwise a duplicate is made, so
  // the caller can dispose the result without losing its own world.
  if (in.width == w && in.height == h) return box ? box : DuplicateGWorld(world);
  GWorldPtr result;
  // Bilinear needs two source pixels per axis, so a one-pixel strip is centred instead of
  // stretched.
  if (in.width <= 1 || in.height <= 1) {
    result = NewAlphaWorld(w, h);
    if (result) CopyGWorldCentered(box ? box : world, result);
  } else {
    result = Bilinear(in, w, h);
  }
  // The input buffers point into box, so it must outlive the passes above.
  if (box) DisposeGWorld(box);
  return result;
}

GWorldPtr ScaleGWorldToRect(GWorldPtr world, const Rect* r) {
  return ScaleGWorld(world, double(r->right) - r->left, double(r->bottom) - r->top);
}

// The four values are margins added outside each edge; negative ones crop. A 100 wide world at 0
// with left 10 and right 20 becomes 130 wide, with the old pixels starting at column 10.
GWorldPtr ResizeGWorldCanvas(GWorldPtr world, int16_t top, int16_t left, int16_t bottom,
                             int16_t right) {
  if (!world) return nullptr;
  const Rect& b = world->portBits.bounds;
  int32_t t = b.top - top, l = b.left - left, bo = b.bottom + bottom, r = b.right + right;
  int32_t width = r - l, height = bo - t;
  GWorldPtr out = NewAlphaWorld(std::max(width, 0), std::max(height, 0));
  if (!out) return nullptr;
  Rect all{0, 0, int16_t(std::max(height, 0)), int16_t(std::max(width, 0))};
  // The whole canvas is filled first because the composite below writes just the area the old
  // image covers.
  FillGWorldRectAlpha(out, &all, 0, 0, 0, 0, 2);
  if (world->alphaBuffer) CompositeGWorld(world, out, left, top, kCompositeCopy);
  return out;
}

GWorldPtr CropGWorld(GWorldPtr world, const Rect* r) {
  if (!world) return nullptr;
  const Rect& b = world->portBits.bounds;
  // Turns the rectangle into margins. For a 100 by 100 world and a crop from (10, 20) to (60, 70),
  // left is -10, top -20, right -40 and bottom -30, leaving 50 by 50. Left and top count from 0,
  // so the bounds should start there.
  return ResizeGWorldCanvas(world, int16_t(-r->top), int16_t(-r->left),
                            int16_t(r->bottom - b.bottom), int16_t(r->right - b.right));
}

void DrawGWorld(GWorldPtr world, const Rect* sourceRect, const Rect* destinationRect,
                uint8_t useAlpha) {
  GrafPtr port = GetPort();
  if (!world || !port) return;
  if (!useAlpha) {
    // CopyBits builds a mask for a source port with alpha. Hiding the buffer during the call makes
    // it copy plainly, and the pointer must be put back afterwards or the world loses its alpha.
    uint8_t* saved = world->alphaBuffer;
    world->alphaBuffer = nullptr;
    CopyBits(&world->portBits, &port->portBits, sourceRect, destinationRect, kCopyExactMode);
    world->alphaBuffer = saved;
    return;
  }
  // Compositing over needs alpha on both sides, so the other cases go through CopyBits.
  if (!world->alphaBuffer || !port->alphaBuffer) {
    CopyBits(&world->portBits, &port->portBits, sourceRect, destinationRect, srcCopy);
    return;
  }
  int32_t w = destinationRect->right - destinationRect->left;
  int32_t h = destinationRect->bottom - destinationRect->top;
  GWorldPtr scaled;
  // A partial source is cropped before scaling so that pixels outside sourceRect cannot blend into
  // its edges.
  if (EqualRect(sourceRect, &world->portBits.bounds)) {
    scaled = ScaleGWorld(world, w, h);
  } else {
    GWorldPtr crop = CropGWorld(world, sourceRect);
    if (!crop) return;
    Rect target{0, 0, int16_t(h), int16_t(w)};
    scaled = ScaleGWorldToRect(crop, &target);
    DisposeGWorld(crop);
  }
  if (!scaled) return;
  CompositeGWorld(scaled, port, destinationRect->left, destinationRect->top, kCompositeOver);
  DisposeGWorld(scaled);
}
