// Offscreen buffers, alpha, fills and gradients: plain loops over the
// blue, green, red bytes and the alpha bytes of an offscreen.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "toolbox/graphics/pixels/pixel_buffers.h"

namespace pixels {

// Gives a checked view of an offscreen's memory and uses it for single pixels, alpha edits, fills
// and gradients. Get clips the view to the bitmap behind the port, so loops over its width and
// height stay within the pixels, and fills cut their rectangle to that view with ClipToBuffers.
// Alpha sits in a separate buffer of one byte per pixel, made on demand and kept on the port;
// edits of the whole buffer take its size from the port's right and bottom. Colours arrive as red,
// green, blue and are stored as blue, green, red.
bool Get(GWorldPtr world, Buffers* b) {
  *b = Buffers{};
  if (!world) return false;
  uint8_t* base = GetPortPixelBase(world);
  const Rect& bounds = world->portBits.bounds;
  int32_t width = int32_t(bounds.right) - bounds.left;
  int32_t height = int32_t(bounds.bottom) - bounds.top;
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  b->alpha = world->alphaBuffer;
  // Taken before the width is clipped below: the alpha rows keep their full length even when fewer
  // pixel columns can be used.
  b->alphaRowBytes = width;
  b->width = width;
  b->height = height;
  // The top bit of rowBytes is a flag and not part of the length.
  b->rowBytes = world->portBits.rowBytes & 0x7FFF;
  // Pixels are handled as three bytes each, so lower depths are refused. The zero size makes a
  // loop over the view do nothing even if a caller ignores the result.
  if (!base || !world->dibBitmap || world->depth < 24) {
    b->width = b->height = 0;
    return false;
  }
  // Never walk past the bitmap that really backs the port.
  int32_t scale = world->portBits.baseAddr >= 1 && world->portBits.baseAddr <= 256
                      ? int32_t(world->portBits.baseAddr)
                      : 1;
  // A baseAddr from 1 to 256 is taken as a scale and not as an address. At scale 2 a bitmap 200
  // pixels wide leaves at most 100 columns.
  int32_t deviceW = world->dibWidth / scale, deviceH = world->dibHeight / scale;
  if (b->width > deviceW) b->width = deviceW;
  if (b->height > deviceH) b->height = deviceH;
  // A row must hold the whole width at three bytes per pixel; 300 bytes limit it to 100 columns.
  if (b->rowBytes < b->width * 3) b->width = b->rowBytes / 3;
  b->pixels = base;
  return b->width > 0 && b->height > 0;
}

// The caller owns the result. It can come back without an alpha buffer when that allocation fails,
// so callers test alpha as well as the pointer.
GWorldPtr NewAlphaWorld(int32_t width, int32_t height) {
  // Larger sizes would not survive the casts to 16 bits below. A size of 0 is let through.
  if (width < 0 || height < 0 || width > 32767 || height > 32767) return nullptr;
  GWorldPtr world = NewGWorldAtScaleOne(int16_t(width), int16_t(height), 24);
  if (!world) return nullptr;
  NewGWorldAlphaBuffer(world);
  return world;
}

}  // namespace pixels

using namespace pixels;

// Any of the output pointers may be null.
void GetGWorldBuffers(GWorldPtr world, Rect* bounds, uint8_t** pixelsOut, int32_t* rowBytes,
                      int16_t* bytesPerPixel, uint8_t** alpha, int32_t* alphaRowBytes,
                      int16_t* alphaBytesPerPixel) {
  Buffers b;
  Get(world, &b);
  // These are the port's own bounds, which can be larger than the part Get found to be backed by
  // pixels.
  if (bounds) *bounds = world ? world->portBits.bounds : Rect{0, 0, 0, 0};
  if (pixelsOut) *pixelsOut = b.pixels;
  if (rowBytes) *rowBytes = b.rowBytes;
  if (bytesPerPixel) *bytesPerPixel = 3;
  if (alpha) *alpha = b.alpha;
  if (alphaRowBytes) *alphaRowBytes = b.alphaRowBytes;
  if (alphaBytesPerPixel) *alphaBytesPerPixel = 1;
}

void NewGWorldAlphaBuffer(GWorldPtr world) {
  // An existing buffer is kept with its contents, so this can be called freely before alpha is
  // used.
  if (!world || world->alphaBuffer) return;
  // Right and bottom alone give the size, which matches the view from Get when the bounds begin at
  // 0, 0.
  int32_t width = world->portBits.bounds.right, height = world->portBits.bounds.bottom;
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  int64_t size = int64_t(width) * height;
  // An empty offscreen still gets one byte, so a null buffer means that there is no alpha and not
  // that the size is 0.
  Ptr buffer = NewPtrGuarded(Size(size > 0 ? size : 1));
  if (!buffer) return;
  // New alpha is 0, fully transparent, until something fills it.
  std::memset(buffer, 0, size_t(size > 0 ? size : 1));
  world->alphaBuffer = reinterpret_cast<uint8_t*>(buffer);
}

// The size comes from right and bottom; left and top are not subtracted.
GWorldPtr NewAlphaGWorld(const Rect* r) { return NewAlphaWorld(r->right, r->bottom); }

void SetGWorldPixelRGB(GWorldPtr world, int16_t column, int16_t row, int16_t red, int16_t green,
                       int16_t blue) {
  Buffers b;
  // Points outside the image are ignored. Colour values are cut to their low byte and alpha is not
  // touched.
  if (!Get(world, &b) || column < 0 || row < 0 || column >= b.width || row >= b.height) return;
  uint8_t* p = Pixel(b, column, row);
  p[0] = uint8_t(blue);
  p[1] = uint8_t(green);
  p[2] = uint8_t(red);
}

namespace {

// The alpha buffer of an offscreen, made when missing; null when it cannot be.
uint8_t* EnsureAlpha(GWorldPtr world, int64_t* count) {
  NewGWorldAlphaBuffer(world);
  // The count is not set on this path, so callers must test the pointer before they use it.
  if (!world || !world->alphaBuffer) return nullptr;
  int32_t width = world->portBits.bounds.right, height = world->portBits.bounds.bottom;
  *count = width > 0 && height > 0 ? int64_t(width) * height : 0;
  return world->alphaBuffer;
}

}  // namespace

// Gives the whole offscreen one alpha value: 50 percent becomes 50 * 255 / 100 = 127. Percentages
// outside 0 to 100 are clamped.
void SetGWorldAlpha(GWorldPtr world, int16_t percent) {
  int64_t count;
  if (uint8_t* a = EnsureAlpha(world, &count))
    std::memset(a, Clamp255(percent * 255 / 100), size_t(count));
}

void SetGWorldAlphaFromKeyColor(GWorldPtr world, const char* text) {
  int64_t count;
  uint8_t* a = EnsureAlpha(world, &count);
  if (!a) return;
  // Everything is made opaque before the text is read, so a null text, one that is not hexadecimal
  // or unreadable pixels leave a fully opaque image.
  std::memset(a, 255, size_t(count));
  unsigned long key = 0;
  if (!text || std::sscanf(text, "%lx", &key) != 1) return;
  Buffers b;
  if (!Get(world, &b)) return;
  // The text is red, green, blue in hexadecimal: FF8000 gives 255, 128 and 0. A pixel must match
  // all three bytes exactly to become transparent.
  uint8_t red = uint8_t(key >> 16), green = uint8_t(key >> 8), blue = uint8_t(key);
  for (int32_t y = 0; y < b.height; ++y)
    for (int32_t x = 0; x < b.width; ++x) {
      const uint8_t* p = Pixel(b, x, y);
      *Alpha(b, x, y) = (p[0] == blue && p[1] == green && p[2] == red) ? 0 : 255;
    }
}

void MakeAlphaFromGrey(GWorldPtr world) {
  int64_t count;
  uint8_t* a = EnsureAlpha(world, &count);
  if (!a) return;
  // Clearing first leaves pixels that Get does not cover transparent, along with black ones, which
  // are skipped below.
  std::memset(a, 0, size_t(count));
  Buffers b;
  if (!Get(world, &b)) return;
  for (int32_t y = 0; y < b.height; ++y)
    for (int32_t x = 0; x < b.width; ++x) {
      const uint8_t* p = Pixel(b, x, y);
      // Alpha is the plain average of the three bytes: 30, 60 and 90 give 60.
      int32_t sum = p[0] + p[1] + p[2];
      if (sum != 0) *Alpha(b, x, y) = uint8_t(sum / 3);
    }
}

// An offscreen without alpha first gets a buffer of zeros, so it comes out fully opaque.
void InvertGWorldAlpha(GWorldPtr world) {
  int64_t count;
  uint8_t* a = EnsureAlpha(world, &count);
  if (!a) return;
  for (int64_t i = 0; i < count; ++i) a[i] = uint8_t(255 - a[i]);
}

// Scales alpha that already exists and does not make a missing buffer. At 50 percent, 101 becomes
// 50, since fractions are dropped; large percentages stop at 255.
void ScaleGWorldAlpha(GWorldPtr world, double percent) {
  if (!world || !world->alphaBuffer) return;
  int32_t width = world->portBits.bounds.right, height = world->portBits.bounds.bottom;
  int64_t count = width > 0 && height > 0 ? int64_t(width) * height : 0;
  uint8_t* a = world->alphaBuffer;
  for (int64_t i = 0; i < count; ++i) {
    double v = a[i] * percent * 0.01;
    a[i] = v >= 255.0 ? 255 : (v <= 0.0 ? 0 : uint8_t(v));
  }
}

namespace {

struct Span {
  int32_t r0, r1, c0, c1;  // end exclusive
};

// Cuts the rectangle to the view and returns false when nothing is left, which also covers empty
// and reversed rectangles. In a view 10 wide, left -5 and right 20 give columns 0 up to, but not
// including, 10.
bool ClipToBuffers(const Buffers& b, const Rect* r, Span* s) {
  s->r0 = r->top > 0 ? r->top : 0;
  s->r1 = r->bottom < b.height ? r->bottom : b.height;
  s->c0 = r->left > 0 ? r->left : 0;
  s->c1 = r->right < b.width ? r->right : b.width;
  return s->r0 < s->r1 && s->c0 < s->c1;
}

}  // namespace

// Mode 2 replaces colour and alpha; the other modes blend the colour by percent and leave alpha
// alone.
void FillGWorldRectAlpha(GWorldPtr world, const Rect* r, int16_t red, int16_t green, int16_t blue,
                         int16_t percent, int16_t mode) {
  Buffers b;
  Span s;
  if (!Get(world, &b) || !ClipToBuffers(b, r, &s)) return;
  int32_t a = percent * 255 / 100;
  const uint8_t colour[3] = {uint8_t(blue), uint8_t(green), uint8_t(red)};
  // Checked before the loop so that no colour is written when the alpha cannot be.
  if (mode == 2 && !b.alpha) return;
  for (int32_t y = s.r0; y < s.r1; ++y)
    for (int32_t x = s.c0; x < s.c1; ++x) {
      uint8_t* p = Pixel(b, x, y);
      // At full strength mode 0 needs no blend and copies the bytes.
      if ((mode == 0 && a == 255) || mode == 2) {
        std::memcpy(p, colour, 3);
        if (mode == 2) *Alpha(b, x, y) = Clamp255(a);
      } else {
        // With percent 50, a is 127: black over white gives 255 * 128 / 255 = 128.
        for (int k = 0; k < 3; ++k) p[k] = Clamp255((p[k] * (255 - a) + colour[k] * a) / 255);
      }
    }
}

// Blends the four corner colours across the part of the rectangle inside the image. The corners
// are those of the clipped part, so clipping moves the colours with it.
void FillGWorldRectCornerGradient(GWorldPtr world, const Rect* r, GradientColor topLeft,
                                  GradientColor topRight, GradientColor bottomLeft,
                                  GradientColor bottomRight) {
  Buffers b;
  Span s;
  if (!Get(world, &b) || !ClipToBuffers(b, r, &s)) return;
  const int16_t tl[3] = {topLeft.blue, topLeft.green, topLeft.red};
  const int16_t tr[3] = {topRight.blue, topRight.green, topRight.red};
  const int16_t bl[3] = {bottomLeft.blue, bottomLeft.green, bottomLeft.red};
  const int16_t br[3] = {bottomRight.blue, bottomRight.green, bottomRight.red};
  // A single row or column takes the top or left colours.
  float rows = float(s.r1 - s.r0 - 1), columns = float(s.c1 - s.c0 - 1);
  for (int32_t y = s.r0; y < s.r1; ++y) {
    // Dividing by the count less one makes the last row reach exactly 1. In 11 rows, row 5 gets
    // 0.5.
    float ty = rows > 0 ? float(y - s.r0) / rows : 0.0f;
    for (int32_t x = s.c0; x < s.c1; ++x) {
      float tx = columns > 0 ? float(x - s.c0) / columns : 0.0f;
      uint8_t* p = Pixel(b, x, y);
      for (int k = 0; k < 3; ++k) {
        // The four weights add up to 1; in the middle each corner counts for a quarter.
        float v = tl[k] * (1 - tx) * (1 - ty) + tr[k] * tx * (1 - ty) + bl[k] * (1 - tx) * ty +
                  br[k] * tx * ty;
        p[k] = Clamp255(int32_t(v));
      }
    }
  }
}

// Runs from start to end over length pixels, centred on the clipped rectangle. Angle 0 goes from
// top to bottom and 90 from left to right; a negative length swaps the ends. A length of 0 draws
// nothing, as it is a divisor.
void FillGWorldRectAngleGradient(GWorldPtr world, int16_t length, double angle, const Rect* r,
                                 GradientColor start, GradientColor end) {
  Buffers b;
  Span s;
  if (!Get(world, &b) || !ClipToBuffers(b, r, &s) || length == 0) return;
  float theta = float(angle * 3.1415926535 / 180);
  float cx = float(s.c0 + s.c1) * 0.5f, cy = float(s.r0 + s.r1) * 0.5f;
  float sine = std::sin(theta), cosine = std::cos(theta);
  const int16_t from[3] = {start.blue, start.green, start.red};
  const int16_t to[3] = {end.blue, end.green, end.red};
  for (int32_t y = s.r0; y < s.r1; ++y)
    for (int32_t x = s.c0; x < s.c1; ++x) {
      // The distance from the centre along the gradient, as a share of the length, with 0.5 at the
      // centre. For angle 0 and length 100, a pixel 50 rows above the centre gets 0, the start
      // colour.
      float t = (float(x) - cx) * sine / length + (float(y) - cy) * cosine / length + 0.5f;
      // Beyond either end the colour stays flat.
      t = t < 0 ? 0 : (t > 1 ? 1 : t);
      uint8_t* p = Pixel(b, x, y);
      for (int k = 0; k < 3; ++k) p[k] = Clamp255(int32_t(from[k] * (1 - t) + to[k] * t));
    }
}
