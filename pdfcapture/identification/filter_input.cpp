// The filter input: a glyph bitmap inverted into recognition grey, cropped
// to its ink, fitted into the filter window and resampled to W x H pixels.
// The trained data was made from exactly these pixels, so the float steps
// and truncations below are kept as they are.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "pdfcapture/identification/filter_evaluation.h"

namespace {

// A pixel darker than this belongs to the glyph's ink box.
constexpr int kInkBelow = 230;
// Window sides come from the filter file; a side beyond this is taken as a
// damaged file rather than allocated (real windows are a few dozen pixels).
constexpr int32_t kMaxWindowSide = 1024;

bool WindowIsUsable(int32_t windowWidth, int32_t windowHeight) {
  // The resampling steps divide by W - 1 and H - 1.
  return windowWidth >= 2 && windowHeight >= 2 && windowWidth <= kMaxWindowSide &&
         windowHeight <= kMaxWindowSide;
}

bool FitsInt16(int64_t value) { return value >= INT16_MIN && value <= INT16_MAX; }

uint8_t SourcePixel(const uint8_t* pixels, int32_t width, int32_t height, int32_t rowLength, int32_t x,
                    int32_t y) {
  if (x < 0 || y < 0 || x >= width || y >= height) return 255;
  return pixels[static_cast<size_t>(y) * static_cast<size_t>(rowLength) + static_cast<size_t>(x)];
}

float PositivePart(float v) { return v > 0 ? v : 0.0f; }

// The cubic B-spline basis at offset d from the sample point.
float BSplineWeight(float d) {
  float a = PositivePart(d + 2), b = PositivePart(d + 1), c = PositivePart(d), e = PositivePart(d - 1);
  return (a * a * a - 4 * b * b * b + 6 * c * c * c - 4 * e * e * e) / 6;
}

uint8_t ClampPixel(long v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace

std::vector<uint8_t> ResampleGlyph(const uint8_t* pixels, int32_t width, int32_t height, int32_t left, int32_t top,
                                   int32_t right, int32_t bottom, int32_t rowLength, int32_t windowWidth,
                                   int32_t windowHeight) {
  if (!pixels || width <= 0 || height <= 0 || rowLength < width || !WindowIsUsable(windowWidth, windowHeight))
    return {};
  if (!FitsInt16(left) || !FitsInt16(top) || !FitsInt16(right) || !FitsInt16(bottom) || right < left ||
      bottom < top)
    return {};
  const int32_t W = windowWidth, H = windowHeight;
  const float sw = static_cast<float>(right - left + 1);
  const float sh = static_cast<float>(bottom - top + 1);
  // s / (n - 1), in the form the trained data was made with.
  const float u = (1.0f / static_cast<float>(W - 1) + 1.0f) * sw / static_cast<float>(W);
  const float t = (1.0f / static_cast<float>(H - 1) + 1.0f) * sh / static_cast<float>(H);
  const bool boxMeans = u > 2 && t > 2;

  std::vector<uint8_t> out(static_cast<size_t>(W) * static_cast<size_t>(H));
  for (int32_t i = 0; i < H; ++i) {
    const float y = static_cast<float>(top) - 0.5f + static_cast<float>(i) * t;
    for (int32_t j = 0; j < W; ++j) {
      const float x = static_cast<float>(left) - 0.5f + static_cast<float>(j) * u;
      long value;
      if (boxMeans) {
        long sum = 0, count = 0;
        for (int32_t m = 0; m < t; ++m) {
          const int32_t sy = static_cast<int32_t>(y + static_cast<float>(m));
          for (int32_t k = 0; k < u; ++k) {
            sum += SourcePixel(pixels, width, height, rowLength, static_cast<int32_t>(x + static_cast<float>(k)), sy);
            ++count;
          }
        }
        value = sum / count;
      } else {
        const float fx = x - std::floor(x), fy = y - std::floor(y);
        float wx[4], wy[4];
        for (int d = -1; d <= 2; ++d) {
          wx[d + 1] = BSplineWeight(static_cast<float>(d) - fx);
          wy[d + 1] = BSplineWeight(static_cast<float>(d) - fy);
        }
        float acc = 0;
        for (int m = -1; m <= 2; ++m) {
          const int32_t sy = static_cast<int32_t>(y + static_cast<float>(m));
          for (int k = -1; k <= 2; ++k) {
            const int32_t sx = static_cast<int32_t>(x + static_cast<float>(k));
            acc += wy[m + 1] * wx[k + 1] * static_cast<float>(SourcePixel(pixels, width, height, rowLength, sx, sy));
          }
        }
        value = static_cast<long>(acc);
      }
      out[static_cast<size_t>(i) * static_cast<size_t>(W) + static_cast<size_t>(j)] = ClampPixel(value);
    }
  }

  // An enlarged glyph is blurred by the interpolation; the stretch gives its
  // strokes back their contrast.
  const float B = std::max(static_cast<float>(W) / sw, static_cast<float>(H) / sh);
  if (B > 1) {
    const int D = static_cast<int>(128 - 128 / B);
    for (uint8_t& v : out) {
      if (v < D)
        v = 0;
      else if (v > 255 - D)
        v = 255;
      else
        v = ClampPixel((v - D) * 255 / (255 - 2 * D));
    }
  }
  return out;
}

bool PrepareFilterInput(int32_t scalingType, FilterInput* out, int32_t windowWidth, int32_t windowHeight,
                        int32_t bitmapWidth, int32_t bitmapHeight, int32_t rowBytes, const OCRFilter* filter,
                        const uint8_t* pixels) {
  if (!out || !pixels || bitmapWidth <= 0 || bitmapHeight <= 0 || rowBytes < bitmapWidth ||
      !WindowIsUsable(windowWidth, windowHeight))
    return false;

  // The glyph bitmap holds ink as 255: invert it into recognition grey.
  const size_t width = static_cast<size_t>(bitmapWidth);
  std::vector<uint8_t> copy(width * static_cast<size_t>(bitmapHeight));
  int64_t left = bitmapWidth, top = bitmapHeight, right = -1, bottom = -1;
  for (int32_t y = 0; y < bitmapHeight; ++y) {
    const uint8_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(rowBytes);
    uint8_t* target = &copy[static_cast<size_t>(y) * width];
    for (int32_t x = 0; x < bitmapWidth; ++x) {
      target[x] = static_cast<uint8_t>(255 - row[x]);
      if (target[x] < kInkBelow) {
        left = std::min<int64_t>(left, x);
        right = std::max<int64_t>(right, x);
        top = std::min<int64_t>(top, y);
        bottom = std::max<int64_t>(bottom, y);
      }
    }
  }
  if (right < 0) return false;

  if (scalingType == 1) {
    // Widen the box to the window's proportions so the glyph keeps its
    // aspect; in double, so that a box 39 high in a square window of 20
    // widens to exactly 39. A box one pixel wide or high has an infinite
    // scale that way.
    const int64_t dx = right - left, dy = bottom - top;
    const double W = windowWidth, H = windowHeight;
    const double sx = dx > 0 ? W / static_cast<double>(dx) : HUGE_VAL;
    const double sy = dy > 0 ? H / static_cast<double>(dy) : HUGE_VAL;
    if (sy > sx) {
      const double a = H / sx - static_cast<double>(dy);
      if (!(a < 65536.0)) return false;
      const int64_t A = static_cast<int64_t>(a);
      top -= A / 2;
      bottom += A / 2;
    } else {
      const double a = W / sy - static_cast<double>(dx);
      if (!(a < 65536.0)) return false;
      const int64_t A = static_cast<int64_t>(a);
      left -= A / 2;
      right += A / 2;
    }
  }
  // The box is kept in 16 bits; a window far out of proportion with the
  // glyph cannot be fitted.
  if (!FitsInt16(left) || !FitsInt16(top) || !FitsInt16(right) || !FitsInt16(bottom)) return false;

  std::vector<uint8_t> window =
      ResampleGlyph(copy.data(), bitmapWidth, bitmapHeight, static_cast<int32_t>(left), static_cast<int32_t>(top),
                    static_cast<int32_t>(right), static_cast<int32_t>(bottom), bitmapWidth, windowWidth,
                    windowHeight);
  if (window.empty()) return false;
  out->left = static_cast<int16_t>(left);
  out->top = static_cast<int16_t>(top);
  out->right = static_cast<int16_t>(right);
  out->bottom = static_cast<int16_t>(bottom);
  out->width = static_cast<int16_t>(windowWidth);
  out->height = static_cast<int16_t>(windowHeight);
  out->pixels = std::move(window);
  return true;
}
