// Image effects on offscreens with alpha: rotation, shadows, box blur and
// colour adjustments.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "toolbox/graphics/pixels/pixel_buffers.h"

using namespace pixels;

namespace {

// Turns, blurs, shadows and recolours offscreens through their blue, green, red bytes and separate
// alpha bytes. The public effects take a Buffers view from Get and stop, leaving the image as it
// was, when it fails. Rotation and the outer shadow hand a new offscreen to the caller; the other
// effects work in place. Both shadows shift an alpha channel and then run the horizontal and the
// vertical blur over it, which together make a two-dimensional box blur built on one line routine.
// Sample holds a pixel in wide integers so that products of colour, alpha and weight fit.
struct Sample {
  int32_t c[3];
  int32_t a;
};

// Points outside the image read as transparent black, so shapes fade out at their border. The
// offscreen must have an alpha buffer; RotateGWorld checks this before sampling.
Sample At(const Buffers& s, int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x >= s.width || y >= s.height) return Sample{{0, 0, 0}, 0};
  const uint8_t* p = Pixel(s, x, y);
  return Sample{{p[0], p[1], p[2]}, *Alpha(s, x, y)};
}

// Two samples mixed by their alpha; weight f (0..255) towards the second.
Sample Mix(const Sample& s0, const Sample& s1, int32_t f) {
  // Weighting by alpha keeps the colour of transparent pixels out of the mix. With alphas 255 and
  // 0 and f = 128, w0 is 127 * 255 = 32385 and w1 is 0: the colour stays that of s0 and the alpha
  // becomes 32385 >> 8 = 126.
  int32_t w1 = s1.a * f, w0 = (255 - f) * s0.a, T = w0 + w1;
  // Two transparent samples have no weight at all, and T is the divisor below.
  if (T == 0) return Sample{{0, 0, 0}, 0};
  Sample out;
  for (int k = 0; k < 3; ++k) out.c[k] = (s0.c[k] * w0 + s1.c[k] * w1) / T;
  out.a = T >> 8;
  return out;
}

Sample RowSample(const Buffers& s, int32_t ix, int32_t row, int32_t fx) {
  // Column -1 is let through because its right neighbour is column 0; the pair then blends from
  // transparent into the first pixel. The last column does the same on the other side.
  if (row < 0 || row >= s.height || ix < -1 || ix >= s.width) return Sample{{0, 0, 0}, 0};
  return Mix(At(s, ix, row), At(s, ix + 1, row), fx);
}

}  // namespace

// Returns a new offscreen that the caller must dispose of, or null when the source has no readable
// pixels or no alpha. The source is not changed.
GWorldPtr RotateGWorld(GWorldPtr world, double angle) {
  Buffers s;
  if (!Get(world, &s) || !s.alpha) return nullptr;
  bool exact = angle == 90 || angle == -90 || angle == 180;
  float theta = float(angle * 3.1415926 / 180);
  float c = std::cos(theta), sn = std::sin(theta);
  // The quarter turns are copied pixel for pixel: their sine and cosine are exact.
  if (angle == 90) c = 0, sn = 1;
  if (angle == -90) c = 0, sn = -1;
  if (angle == 180) c = -1, sn = 0;
  // The four corners are turned about the centre of the image, and their extremes give the box
  // that the result has to cover.
  float cx = s.width / 2.0f, cy = s.height / 2.0f;
  float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
  const float corners[4][2] = {{0, 0}, {float(s.width), 0}, {0, float(s.height)},
                               {float(s.width), float(s.height)}};
  for (const auto& p : corners) {
    float x = cx + (p[0] - cx) * c - (p[1] - cy) * sn;
    float y = cy + (p[0] - cx) * sn + (p[1] - cy) * c;
    minX = std::min(minX, x), maxX = std::max(maxX, x);
    minY = std::min(minY, y), maxY = std::max(maxY, y);
  }
  int32_t newW = int32_t(maxX + 0.5f) - int32_t(minX + 0.5f);
  int32_t newH = int32_t(maxY + 0.5f) - int32_t(minY + 0.5f);
  GWorldPtr out = NewAlphaWorld(std::max(newW, 0), std::max(newH, 0));
  Buffers d;
  if (!out || !Get(out, &d) || !d.alpha) return out;
  // The loops run over the result and look up the source, so no target pixel is left without a
  // value. This is the source point for target pixel (0, 0), lined up through the two centres. For
  // a 4 x 4 image at 90 degrees it is (3, 0), and the first target row then reads the rightmost
  // source column downwards: positive angles turn counterclockwise.
  float startX = (s.width - 1) / 2.0f - (newW - 1) / 2.0f * c + (newH - 1) / 2.0f * sn;
  float startY = (s.height - 1) / 2.0f - (newW - 1) / 2.0f * sn - (newH - 1) / 2.0f * c;
  for (int32_t j = 0; j < d.height; ++j) {
    // Starting afresh from j on each row keeps the rounding of the repeated additions below from
    // building up over the rows.
    float sx = startX - j * sn, sy = startY + j * c;
    for (int32_t i = 0; i < d.width; ++i, sx += c, sy += sn) {
      Sample r;
      if (exact) {
        // The test comes before the casts because a cast truncates towards zero: -0.5 would become
        // column 0 and look as if it were inside.
        bool inside = sx >= 0 && sy >= 0 && sx < s.width && sy < s.height;
        r = inside ? At(s, int32_t(sx), int32_t(sy)) : Sample{{0, 0, 0}, 0};
      } else {
        // Floor, unlike a cast, takes -0.3 to -1, leaving the fraction 0.7 towards column 0.
        int32_t iy = int32_t(std::floor(sy)), ix = int32_t(std::floor(sx));
        int32_t fy = int32_t((sy - iy) * 256), fx = int32_t((sx - ix) * 256);
        // For a coordinate just below a whole number the float difference can round up to 1, which
        // gives 256; the weights go no higher than 255.
        fx = std::min(fx, 255), fy = std::min(fy, 255);
        Sample a = RowSample(s, ix, iy, fx);
        // On an exact row the second row has no share. Skipping the mix also avoids another T >>
        // 8, which would take an alpha of 254 down to 253.
        if (fy == 0) {
          r = a;
        } else {
          Sample b = RowSample(s, ix, iy + 1, fx);
          // The same alpha-weighted mix as in Mix, now between the two row results.
          int32_t w1 = b.a * fy, w0 = (255 - fy) * a.a, T = w0 + w1;
          if (T == 0) {
            r = Sample{{0, 0, 0}, 0};
          } else {
            for (int k = 0; k < 3; ++k) r.c[k] = (a.c[k] * w0 + b.c[k] * w1) / T;
            r.a = T >> 8;
          }
        }
      }
      uint8_t* p = Pixel(d, i, j);
      for (int k = 0; k < 3; ++k) p[k] = Clamp255(r.c[k]);
      *Alpha(d, i, j) = Clamp255(r.a);
    }
  }
  return out;
}

namespace {

// One line of the box blur over n values `stride` apart: window x - r ..
// x + r - 1; colour repeats the end pixels, alpha counts 0 outside.
void BlurLine(uint8_t* first, intptr_t stride, int32_t n, int32_t r, int channels, bool edgeRepeat,
              std::vector<int32_t>& scratch) {
  if (n <= 0) return;
  // The results wait here until the line is done, since the running sum still needs the old values
  // behind x. Reusing the vector saves an allocation for each line.
  scratch.assign(size_t(n) * channels, 0);
  for (int ch = 0; ch < channels; ++ch) {
    auto value = [&](int64_t x) -> int32_t {
      if (x < 0) return edgeRepeat ? first[ch] : 0;
      if (x >= n) return edgeRepeat ? first[(n - 1) * stride + ch] : 0;
      return first[x * stride + ch];
    };
    int64_t sum = 0;
    // This is the window for x = 0. Each step below drops the value at x - r and adds the one at x
    // + r, so the cost per pixel does not depend on the radius. Alphas 0, 0, 200, 0 with r = 1
    // become 0, 0, 100, 100.
    for (int64_t x = -r; x < r; ++x) sum += value(x);
    for (int32_t x = 0; x < n; ++x) {
      scratch[size_t(x) * channels + ch] = int32_t(sum / (2 * r));
      sum -= value(int64_t(x) - r);
      sum += value(int64_t(x) + r);
    }
  }
  for (int32_t x = 0; x < n; ++x)
    for (int ch = 0; ch < channels; ++ch)
      first[x * stride + ch] = Clamp255(scratch[size_t(x) * channels + ch]);
}

void Blur(GWorldPtr world, int16_t radius, uint8_t blurAlpha, uint8_t blurColor, bool vertical) {
  Buffers b;
  // A radius below 1 must stop here, because BlurLine divides by 2 * r.
  if (!Get(world, &b) || radius < 1) return;
  std::vector<int32_t> scratch;
  int32_t lines = vertical ? b.width : b.height, n = vertical ? b.height : b.width;
  for (int32_t line = 0; line < lines; ++line) {
    // Colour repeats its end pixels so that the borders do not darken, while alpha takes 0 from
    // outside so that shapes fade out. Colour is averaged without regard to alpha.
    if (blurColor) {
      uint8_t* first = vertical ? Pixel(b, line, 0) : Pixel(b, 0, line);
      BlurLine(first, vertical ? b.rowBytes : 3, n, radius, 3, true, scratch);
    }
    if (blurAlpha && b.alpha) {
      uint8_t* first = vertical ? Alpha(b, line, 0) : Alpha(b, 0, line);
      BlurLine(first, vertical ? b.alphaRowBytes : 1, n, radius, 1, false, scratch);
    }
  }
}

}  // namespace

// Blurs along the rows; a nonzero blurAlpha or blurColor selects the channels. Follow it with the
// vertical pass for a blur in both directions.
void BlurGWorldHorizontal(GWorldPtr world, int16_t radius, uint8_t blurAlpha, uint8_t blurColor) {
  Blur(world, radius, blurAlpha, blurColor, false);
}

void BlurGWorldVertical(GWorldPtr world, int16_t radius, uint8_t blurAlpha, uint8_t blurColor) {
  Blur(world, radius, blurAlpha, blurColor, true);
}

// Returns a new offscreen with the image over its shadow, or null without pixels or alpha in the
// source. Opacity is a percentage, a negative radius counts as 0, and imageColumn and imageRow may
// be null.
GWorldPtr MakeBlurredShadow(GWorldPtr world, int16_t dx, int16_t dy, int16_t red, int16_t green,
                            int16_t blue, int16_t radius, int16_t opacity, int16_t* imageColumn,
                            int16_t* imageRow) {
  Buffers s;
  if (!Get(world, &s) || !s.alpha) return nullptr;
  int32_t r = std::max<int32_t>(radius, 0);
  int32_t shadowLeft = dx - r, shadowTop = dy - r;
  int32_t shadowRight = s.width + dx + r, shadowBottom = s.height + dy + r;
  // The result covers both the image at 0, 0 and the shadow with its blur margin. A 100 x 50 image
  // with dx = dy = 5 and radius 10 has its shadow from -5 to 115 across and -5 to 65 down, which
  // makes 120 x 70 with the image at column 5, row 5.
  int32_t left = std::min(0, shadowLeft), top = std::min(0, shadowTop);
  int32_t right = std::max(s.width, shadowRight), bottom = std::max(s.height, shadowBottom);
  int32_t ox = std::max(0, -shadowLeft), oy = std::max(0, -shadowTop);
  GWorldPtr out = NewAlphaWorld(right - left, bottom - top);
  Buffers d;
  if (!out || !Get(out, &d) || !d.alpha) return out;
  Rect all{0, 0, int16_t(d.height), int16_t(d.width)};
  // The shadow colour goes everywhere at alpha 0 first. From here on only alpha is shifted and
  // blurred, so wherever the blur spreads the right colour is already there.
  FillGWorldRectAlpha(out, &all, red, green, blue, 0, 2);
  for (int32_t y = 0; y < s.height; ++y)
    for (int32_t x = 0; x < s.width; ++x) {
      int32_t a = *Alpha(s, x, y);
      int32_t tx = x + dx + ox, ty = y + dy + oy;
      if (a != 0 && tx >= 0 && ty >= 0 && tx < d.width && ty < d.height)
        *Alpha(d, tx, ty) = Clamp255(a * opacity / 100);
    }
  if (r > 0) {
    BlurGWorldHorizontal(out, int16_t(r), 1, 0);
    BlurGWorldVertical(out, int16_t(r), 1, 0);
  }
  // The image goes on after the blur, so it stays sharp over its shadow.
  CompositeGWorld(world, out, int16_t(ox), int16_t(oy), kCompositeOver);
  if (imageColumn) *imageColumn = int16_t(ox);
  if (imageRow) *imageRow = int16_t(oy);
  return out;
}

// Darkens or tints the image inside its own shape, where a shifted copy of that shape does not
// reach. The alpha of the image is left as it is.
void ApplyInnerShadow(GWorldPtr world, int16_t dx, int16_t dy, int16_t red, int16_t green,
                      int16_t blue, int16_t radius, int16_t opacity) {
  Buffers s;
  if (!Get(world, &s) || !s.alpha) return;
  // The shifted alpha needs its own buffer because the original is read again below as the mask.
  // Places that nothing is shifted onto keep alpha 0 and so get the full shadow.
  GWorldPtr temp = NewAlphaWorld(s.width, s.height);
  Buffers t;
  if (!temp || !Get(temp, &t) || !t.alpha) {
    DisposeGWorld(temp);
    return;
  }
  for (int32_t y = 0; y < s.height; ++y)
    for (int32_t x = 0; x < s.width; ++x) {
      int32_t tx = x + dx, ty = y + dy;
      if (tx >= 0 && ty >= 0 && tx < t.width && ty < t.height) *Alpha(t, tx, ty) = *Alpha(s, x, y);
    }
  if (radius > 0) {
    BlurGWorldHorizontal(temp, radius, 1, 0);
    BlurGWorldVertical(temp, radius, 1, 0);
  }
  const int32_t colour[3] = {blue, green, red};
  for (int32_t y = 0; y < s.height; ++y)
    for (int32_t x = 0; x < s.width; ++x) {
      // The shadow's share is 0 to 255 for an opacity of 0 to 100. With shifted alpha 0, own alpha
      // 255 and opacity 50 it is 255 * 255 * 50 / 25500 = 127.
      int32_t k = (255 - *Alpha(t, x, y)) * *Alpha(s, x, y) * opacity / 25500;
      uint8_t* p = Pixel(s, x, y);
      for (int c = 0; c < 3; ++c) p[c] = Clamp255((p[c] * (255 - k) + colour[c] * k) / 255);
    }
  DisposeGWorld(temp);
}

void AdjustGWorldBrightnessSaturation(GWorldPtr world, double brightness, double saturation) {
  Buffers b;
  if (!Get(world, &b)) return;
  // Saturation is a percentage change: 0 gives factor 1, and -100 gives factor 0, which is grey.
  float bright = float(brightness), factor = (float(saturation) + 100) * 0.01f;
  for (int32_t y = 0; y < b.height; ++y)
    for (int32_t x = 0; x < b.width; ++x) {
      uint8_t* p = Pixel(b, x, y);
      float c[3];
      for (int k = 0; k < 3; ++k) c[k] = p[k] + bright;
      // L is the midpoint between the largest and smallest channel, and spreading the channels
      // about it changes saturation without moving it. Channels 100, 150, 200 at saturation -50
      // give L = 150 and become 125, 150, 175.
      float L = (std::max({c[0], c[1], c[2]}) + std::min({c[0], c[1], c[2]})) / 2;
      for (int k = 0; k < 3; ++k) c[k] = (c[k] - L) * factor + L;
      float L2 = (std::max({c[0], c[1], c[2]}) + std::min({c[0], c[1], c[2]})) / 2;
      for (int k = 0; k < 3; ++k) {
        // L2 is the divisor below, so a midpoint of 0 is written as black.
        if (L2 == 0) {
          p[k] = 0;
          continue;
        }
        float v = L * c[k] / L2;
        // The limit comes before the cast, since a float outside the byte range has no defined
        // conversion.
        v = v < 0 ? 0 : (v > 255 ? 255 : v);
        p[k] = uint8_t(v + 0.5f);
      }
    }
}

void RotateGWorldHue(GWorldPtr world, int16_t angle) {
  Buffers b;
  if (!Get(world, &b)) return;
  // The large addend is a multiple of 360 plus 180, which keeps the remainder positive for any
  // 16-bit angle. The turn ends up in -180 to 179; 190 becomes -170.
  int32_t turn = ((int32_t(angle) + 36000180) % 360) - 180;
  // The hue circle has 1536 steps, six sectors of 256, so 60 degrees is 256 steps.
  int32_t shift = turn * 1536 / 360;
  for (int32_t y = 0; y < b.height; ++y)
    for (int32_t x = 0; x < b.width; ++x) {
      uint8_t* p = Pixel(b, x, y);
      int32_t c0 = p[0], c1 = p[1], c2 = p[2];
      int32_t max = std::max({c0, c1, c2}), min = std::min({c0, c1, c2});
      int32_t sum = max + min, d = max - min;
      // Grey has no hue to turn, and d is a divisor below.
      if (d == 0) {
        p[0] = p[1] = p[2] = uint8_t(sum / 2);
        continue;
      }
      // With d above 0 the sum lies between 1 and 509, so neither divisor can be 0.
      int32_t S = (d * 256) / (sum < 256 ? sum : 510 - sum);
      S = std::clamp(S, 0, 256);
      int32_t H;
      if (c0 == max)
        H = (c1 - c2) * 256 / d;
      else if (c1 == max)
        H = (c2 - c0) * 256 / d + 512;
      else
        H = (c0 - c1) * 256 / d + 1024;
      // The second remainder brings a negative hue back into 0 to 1535. Pure red has hue 1024; a
      // turn of 120 degrees adds 512 and wraps to 0, which comes out as pure blue.
      H = ((H + shift) % 1536 + 1536) % 1536;
      // C is the spread between the largest and smallest channel, m the smallest, and X the middle
      // one, which rises and falls over each pair of sectors. The old sum of largest and smallest
      // is kept, up to rounding.
      int32_t C = ((255 - std::abs(sum - 255)) * S) >> 8;
      int32_t m = (sum - C) / 2;
      int32_t X = (((256 - std::abs((H & 511) - 256)) * C) >> 8) + m;
      int32_t M = C + m;
      int32_t out[3];
      switch (H >> 8) {
        case 0: out[0] = M, out[1] = X, out[2] = m; break;
        case 1: out[0] = X, out[1] = M, out[2] = m; break;
        case 2: out[0] = m, out[1] = M, out[2] = X; break;
        case 3: out[0] = m, out[1] = X, out[2] = M; break;
        case 4: out[0] = X, out[1] = m, out[2] = M; break;
        default: out[0] = M, out[1] = m, out[2] = X; break;
      }
      for (int k = 0; k < 3; ++k) p[k] = Clamp255(out[k]);
    }
}

// Multiplies the colour bytes and leaves alpha alone. Results are cut off to whole numbers and
// held to 0 to 255; a factor of 0 or less gives black.
void ScaleGWorldColors(GWorldPtr world, double factor) {
  Buffers b;
  if (!Get(world, &b)) return;
  for (int32_t y = 0; y < b.height; ++y)
    for (int32_t x = 0; x < b.width; ++x) {
      uint8_t* p = Pixel(b, x, y);
      for (int k = 0; k < 3; ++k) {
        double v = p[k] * factor;
        p[k] = v >= 255 ? 255 : (v <= 0 ? 0 : uint8_t(v));
      }
    }
}
