// The inputs of a decision filter, computed from the filter input by the
// kind of classifier: ink values, the glyph's proportions, raw pixels with
// the glyph's attributes, skeleton neighbour histograms, or the profiles
// and transition counts of a neural filter.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "pdfcapture/identification/filter_evaluation.h"

namespace {

// Reads the W x H window of a filter input, rows from the top.
struct Window {
  const uint8_t* pixels;
  int32_t width;
  int32_t height;
  int At(int32_t x, int32_t y) const {
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
};

// The ink box's extents as pixel differences; a box turned inside out
// counts as a single pixel.
int32_t BoxDx(const FilterInput& input) { return std::max(0, input.right - input.left); }
int32_t BoxDy(const FilterInput& input) { return std::max(0, input.bottom - input.top); }

void AppendInkValues(const FilterInput& input, std::vector<float>* out) {
  for (uint8_t p : input.pixels) out->push_back(1.0f - static_cast<float>(p) / 255.0f);
}

// The glyph's proportions as two bars of W and H inputs, filled to the
// glyph's relative width and height; each bar ends in its own fraction, so
// every input stays within 0 to 1 like the ink values.
void AppendProportions(const FilterInput& input, std::vector<float>* out) {
  const float dx = static_cast<float>(BoxDx(input)), dy = static_cast<float>(BoxDy(input));
  float rx = 1, ry = 1;
  if (dx > dy)
    ry = dy / dx;
  else if (dy > 0)
    rx = dx / dy;
  const float gx = static_cast<float>(input.width) * rx, gy = static_cast<float>(input.height) * ry;
  const float fx = std::floor(gx), fy = std::floor(gy);
  for (int32_t k = 0; k < input.width; ++k) {
    const float kf = static_cast<float>(k);
    out->push_back(kf < fx ? 1.0f : kf == fx ? gx - fx : 0.0f);
  }
  for (int32_t k = 0; k < input.height; ++k) {
    const float kf = static_cast<float>(k);
    out->push_back(kf < fy ? 1.0f : kf == fy ? gy - fy : 0.0f);
  }
}

// 50 for a square glyph, towards 100 for a wide one, towards 0 for a tall one.
int32_t AspectCode(const FilterInput& input) {
  const int32_t dx = BoxDx(input), dy = BoxDy(input);
  if (dx == 0 && dy == 0) return 50;
  if (dx > dy) return 100 - dy * 50 / dx;
  return dx * 50 / dy;
}

void AppendMixteInputs(const FilterInput& input, std::vector<float>* out) {
  out->push_back(static_cast<float>(AspectCode(input)));
  for (int8_t attribute : input.attributes) out->push_back(static_cast<float>(attribute));
  for (uint8_t p : input.pixels) out->push_back(static_cast<float>(p));
}

// ---- Bayesian skeleton features ----

// Ten inputs per counter of skeleton pixels with 0 to 4 (or more)
// skeleton neighbours in each of 16 overlapping zones.
void AppendNeighbourHistogram(const std::vector<uint8_t>& skeleton, int32_t W, int32_t H, std::vector<float>* out) {
  constexpr int kCounts = 5;
  int32_t counters[kCounts][4][4] = {};
  auto skeletal = [&](int32_t x, int32_t y) {
    return x >= 0 && y >= 0 && x < W && y < H &&
           skeleton[static_cast<size_t>(y) * static_cast<size_t>(W) + static_cast<size_t>(x)] < 128;
  };
  const int32_t stepX = W / 5, stepY = H / 5, sizeX = W / 4, sizeY = H / 4;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      for (int32_t y = r * stepY; y < r * stepY + sizeY; ++y)
        for (int32_t x = c * stepX; x < c * stepX + sizeX; ++x) {
          if (!skeletal(x, y)) continue;
          int count = 0;
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
              if ((dx || dy) && skeletal(x + dx, y + dy)) ++count;
          ++counters[std::min(count, kCounts - 1)][r][c];
        }
  for (int count = 0; count < kCounts; ++count)
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 5; ++k) {
          const bool below = k < counters[count][r][c];
          out->push_back(below ? 1.0f : 0.0f);
          out->push_back(below ? 0.0f : 1.0f);
        }
}

// The skeleton of the strokes, then the skeleton of the background around
// the strokes made one pixel thicker.
void AppendSkeletonFeatures(const FilterInput& input, std::vector<float>* out) {
  const int32_t W = input.width, H = input.height;
  const std::vector<uint8_t> strokes = ThinBitmap(input.pixels.data(), W, H, false, false, 5);
  if (strokes.empty()) return;
  AppendNeighbourHistogram(strokes, W, H, out);

  std::vector<uint8_t> thick = strokes;
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      const size_t i = static_cast<size_t>(y) * static_cast<size_t>(W) + static_cast<size_t>(x);
      if (strokes[i] < 127) continue;
      bool touches = false;
      for (int32_t ny = std::max(0, y - 1); ny <= std::min(H - 1, y + 1) && !touches; ++ny)
        for (int32_t nx = std::max(0, x - 1); nx <= std::min(W - 1, x + 1); ++nx)
          if (strokes[static_cast<size_t>(ny) * static_cast<size_t>(W) + static_cast<size_t>(nx)] < 127) {
            touches = true;
            break;
          }
      if (touches) thick[i] = 0;
    }
  const std::vector<uint8_t> background = ThinBitmap(thick.data(), W, H, true, true, -1);
  if (background.empty()) return;
  AppendNeighbourHistogram(background, W, H, out);
}

// ---- Neural feeds ----

// Colour changes along a line with a hysteresis of 50, so that grey
// anti-aliasing at a stroke's edge does not count twice.
int CountTransitions(const Window& window, int32_t x, int32_t y, int32_t stepX, int32_t stepY, int32_t length) {
  bool dark = false;
  int reference = 255, transitions = 0;
  for (int32_t i = 0; i < length; ++i, x += stepX, y += stepY) {
    const int v = window.At(x, y);
    if (!dark) {
      if (v <= reference - 50) {
        dark = true;
        reference = v;
        ++transitions;
      } else if (v > reference) {
        reference = v;
      }
    } else {
      if (v >= reference + 50) {
        dark = false;
        reference = v;
        ++transitions;
      } else if (v < reference) {
        reference = v;
      }
    }
  }
  return transitions;
}

// How far the glyph lies from one side along a line: the white pixels
// before the first dark one, plus that pixel's grey; -1 when the line is
// white throughout.
float WhiteRun(const Window& window, int32_t x, int32_t y, int32_t stepX, int32_t stepY, int32_t length,
               bool withGrey) {
  for (int32_t n = 0; n < length; ++n, x += stepX, y += stepY) {
    const int v = window.At(x, y);
    if (v <= 250) return static_cast<float>(n) + (withGrey ? static_cast<float>(v) / 255.0f : 0.0f);
  }
  return -1;
}

void AppendProfile(const Window& w, bool rows, bool fromEnd, bool withGrey, std::vector<float>* out) {
  const int32_t lines = rows ? w.height : w.width, length = rows ? w.width : w.height;
  for (int32_t line = 0; line < lines; ++line) {
    int32_t x = rows ? (fromEnd ? w.width - 1 : 0) : line;
    int32_t y = rows ? line : (fromEnd ? w.height - 1 : 0);
    const int32_t step = fromEnd ? -1 : 1;
    const float run = WhiteRun(w, x, y, rows ? step : 0, rows ? 0 : step, length, withGrey);
    out->push_back(run < 0 ? 0.0f : run / static_cast<float>(length));
  }
}

void AppendProfilesAndTransitions(const FilterInput& input, std::vector<float>* out) {
  const Window w{input.pixels.data(), input.width, input.height};
  const int32_t dx = BoxDx(input), dy = BoxDy(input);
  out->push_back(dy == 0 ? 0.0f
                         : std::min(1.0f, static_cast<float>(dx) / (2.0f * static_cast<float>(dy))));
  out->push_back(0.0f);
  AppendProfile(w, true, false, true, out);    // left
  AppendProfile(w, true, true, true, out);     // right
  AppendProfile(w, false, false, true, out);   // top
  AppendProfile(w, false, true, false, out);   // bottom, without the grey
  for (int32_t y = 0; y < w.height; ++y)
    out->push_back(std::min(1.0f, static_cast<float>(CountTransitions(w, 0, y, 1, 0, w.width)) * 0.125f));
  for (int32_t x = 0; x < w.width; ++x)
    out->push_back(std::min(1.0f, static_cast<float>(CountTransitions(w, x, 0, 0, 1, w.height)) * 0.125f));
}

void AppendQuartersAndRowBalance(const FilterInput& input, std::vector<float>* out) {
  const Window w{input.pixels.data(), input.width, input.height};
  const int32_t W = w.width, H = w.height;
  long quarters[4] = {0, 0, 0, 0};
  for (int32_t y = 0; y < H / 2; ++y)
    for (int32_t x = 0; x < W / 2; ++x) {
      quarters[0] += w.At(x, y);
      quarters[1] += w.At(x + W / 2, y);
      quarters[2] += w.At(x, y + H / 2);
      quarters[3] += w.At(x + W / 2, y + H / 2);
    }
  const float area = static_cast<float>(W) * static_cast<float>(H);
  for (long sum : quarters) out->push_back(static_cast<float>(sum) * 4.0f / area);
  for (int32_t y = 0; y < H; ++y) {
    long sum = 0;
    for (int32_t x = 0; x < W; ++x) sum += w.At(x, y);
    float position = 0.5f;
    if (sum <= 254L * W) {
      // Where half of the row's whiteness is used up, from the left.
      float half = static_cast<float>(sum) / 2.0f;
      int32_t count = 0;
      while (half > 0 && count < W) half -= static_cast<float>(w.At(count++, y));
      position = static_cast<float>(count) / static_cast<float>(W);
    }
    out->push_back(position);
    out->push_back(1.0f - static_cast<float>(sum) / (255.0f * static_cast<float>(W)));
  }
}

void AppendLineSums(const FilterInput& input, std::vector<float>* out) {
  const Window w{input.pixels.data(), input.width, input.height};
  std::vector<long> rows(static_cast<size_t>(w.height), 0), columns(static_cast<size_t>(w.width), 0);
  for (int32_t y = 0; y < w.height; ++y)
    for (int32_t x = 0; x < w.width; ++x) {
      rows[static_cast<size_t>(y)] += w.At(x, y);
      columns[static_cast<size_t>(x)] += w.At(x, y);
    }
  const long rowMax = std::max(1L, *std::max_element(rows.begin(), rows.end()));
  const long columnMax = std::max(1L, *std::max_element(columns.begin(), columns.end()));
  for (long sum : rows) out->push_back(static_cast<float>(sum) / static_cast<float>(rowMax));
  for (long sum : columns) out->push_back(static_cast<float>(sum) / static_cast<float>(columnMax));
}

}  // namespace

std::vector<float> FilterFeatureInputs(const OCRFilter& filter, const FilterInput& input) {
  const int32_t W = input.width, H = input.height;
  if (!filter.dfilter || W <= 0 || H <= 0 ||
      input.pixels.size() != static_cast<size_t>(W) * static_cast<size_t>(H))
    return {};
  std::vector<float> inputs;
  switch (filter.dfilter->type) {
    case kMeanSquareFilter:
      AppendInkValues(input, &inputs);
      if (filter.ScalingType == 0) AppendProportions(input, &inputs);
      break;
    case kMeanPondFilter:
      AppendInkValues(input, &inputs);
      AppendProportions(input, &inputs);
      break;
    case kMovementFilter:
      inputs.push_back(static_cast<float>(W));
      inputs.push_back(static_cast<float>(H));
      AppendInkValues(input, &inputs);
      break;
    case kMixteFilter:
      AppendMixteInputs(input, &inputs);
      break;
    case kBayesianFilter:
      AppendSkeletonFeatures(input, &inputs);
      break;
    default:  // neural, and any other kind
      switch (filter.NeuralFeed) {
        case 1:
          AppendProfilesAndTransitions(input, &inputs);
          break;
        case 2:
          AppendQuartersAndRowBalance(input, &inputs);
          break;
        case 3:
          AppendLineSums(input, &inputs);
          break;
        default:
          AppendInkValues(input, &inputs);
          break;
      }
      break;
  }
  return inputs;
}
