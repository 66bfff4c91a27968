// Preparing a filter input: the ink box of the inverted glyph bitmap, its
// widening to the window's proportions, and the resampling of the box into
// the filter window (box means, B-spline, contrast stretch, white outside).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pdfcapture/identification/filter_evaluation.h"

namespace filter_input_test {

// A glyph bitmap in the capture's sense: 0 is paper, 255 full ink.
struct GlyphBitmap {
  int32_t width, height, rowBytes;
  std::vector<uint8_t> bytes;
  GlyphBitmap(int32_t w, int32_t h, int32_t stride = 0)
      : width(w), height(h), rowBytes(stride ? stride : w), bytes(static_cast<size_t>(rowBytes) * h, 0) {}
  void Fill(int32_t left, int32_t top, int32_t right, int32_t bottom, uint8_t value) {
    for (int32_t y = top; y <= bottom; ++y)
      for (int32_t x = left; x <= right; ++x) bytes[static_cast<size_t>(y) * rowBytes + x] = value;
  }
  bool Prepare(int32_t scalingType, FilterInput* out, int32_t W = 20, int32_t H = 20) const {
    return PrepareFilterInput(scalingType, out, W, H, width, height, rowBytes, nullptr, bytes.data());
  }
};

// A recognition-grey source image (0 black, 255 white), columns before
// `edge` black and the rest white.
std::vector<uint8_t> VerticalEdge(int32_t size, int32_t edge) {
  std::vector<uint8_t> pixels(static_cast<size_t>(size) * size, 255);
  for (int32_t y = 0; y < size; ++y)
    for (int32_t x = 0; x < edge; ++x) pixels[static_cast<size_t>(y) * size + x] = 0;
  return pixels;
}

// Ink is what is darker than 230 after inversion; bytes past the width in
// a row are padding and never ink.
TEST(FilterInputInkBox, IsTheBoxOfPixelsDarkerThan230) {
  struct Case {
    const char* name;
    uint8_t glyphValue;  // 255 - value is the recognition grey
    bool inkFound;
  };
  const Case cases[] = {
      {"grey 229 is ink", 26, true},
      {"darkest grey 230 is not", 25, false},
      {"full ink", 255, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GlyphBitmap bitmap(20, 12, 24);
    for (int32_t y = 0; y < 12; ++y)
      for (int32_t x = 20; x < 24; ++x) bitmap.bytes[static_cast<size_t>(y) * 24 + x] = 255;
    bitmap.Fill(7, 5, 7, 5, c.glyphValue);
    FilterInput input;
    ASSERT_EQ(bitmap.Prepare(0, &input), c.inkFound);
    if (!c.inkFound) continue;
    EXPECT_EQ(input.left, 7);
    EXPECT_EQ(input.right, 7);
    EXPECT_EQ(input.top, 5);
    EXPECT_EQ(input.bottom, 5);
    EXPECT_EQ(input.width, 20);
    EXPECT_EQ(input.height, 20);
    EXPECT_EQ(input.pixels.size(), 400u);
  }
}

TEST(FilterInputInkBox, ScalingType1WidensTheBoxToTheWindowProportions) {
  struct Case {
    const char* name;
    int32_t scalingType, W, H;
    int16_t inkLeft, inkTop, inkRight, inkBottom;
    int16_t left, top, right, bottom;
  };
  const Case cases[] = {
      // dx 9, dy 39: A = (int)(20 / (20/39) - 9) = 30, 15 on each side.
      {"tall glyph widens", 1, 20, 20, 25, 10, 34, 49, 10, 10, 49, 49},
      {"wide glyph grows in height", 1, 20, 20, 10, 25, 49, 34, 10, 10, 49, 49},
      {"stretching keeps the box", 0, 20, 20, 25, 10, 34, 49, 25, 10, 34, 49},
      {"other scaling types stretch", 2, 20, 20, 25, 10, 34, 49, 25, 10, 34, 49},
      // dx 0: A = (int)(20 / (20/39)) = 39, widened by 19 on each side.
      {"one column", 1, 20, 20, 30, 10, 30, 49, 11, 10, 49, 49},
      {"one pixel stays one pixel", 1, 20, 20, 30, 30, 30, 30, 30, 30, 30, 30},
      // A window twice as wide as high: dy 9 becomes 19 for dx 39.
      {"wide window", 1, 40, 20, 10, 25, 49, 34, 10, 20, 49, 39},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GlyphBitmap bitmap(60, 60);
    bitmap.Fill(c.inkLeft, c.inkTop, c.inkRight, c.inkBottom, 255);
    FilterInput input;
    ASSERT_TRUE(bitmap.Prepare(c.scalingType, &input, c.W, c.H));
    EXPECT_EQ(input.left, c.left);
    EXPECT_EQ(input.top, c.top);
    EXPECT_EQ(input.right, c.right);
    EXPECT_EQ(input.bottom, c.bottom);
  }
}

// Widening past the bitmap's edges reads white there.
TEST(FilterInputResampling, PixelsOutsideTheBitmapAreWhite) {
  GlyphBitmap bitmap(12, 40);
  bitmap.Fill(1, 0, 10, 39, 255);
  FilterInput input;
  ASSERT_TRUE(bitmap.Prepare(1, &input));
  EXPECT_EQ(input.left, -14);
  EXPECT_EQ(input.right, 25);
  // Box means with steps of 40/19: window columns 0 to 6 and 19 sample
  // only columns outside the bitmap or its blank first column.
  const int32_t row = 5;
  for (int32_t x : {0, 3, 6, 19}) EXPECT_EQ(input.pixels[row * 20 + x], 255) << "column " << x;
  EXPECT_EQ(input.pixels[row * 20 + 8], 0);
  // The last row samples two rows below the bitmap for one inside it.
  EXPECT_EQ(input.pixels[19 * 20 + 8], 170);
}

// The mode follows the steps u = sw / (W - 1) and t = sh / (H - 1): box
// means above 2 in both directions, else B-spline; an enlargement also
// stretches the contrast by D = (int)(128 - 128 / B).
TEST(FilterInputResampling, ModeFollowsTheScale) {
  struct Probe {
    int32_t row, column;
    int value;
  };
  struct Case {
    const char* name;
    int32_t size, edge;
    std::vector<Probe> probes;
  };
  const Case cases[] = {
      // u = 100/19: window pixel (0, 0) averages columns 0, 0, 1, 2, 3, 4
      // of six rows; column 0 is black, so 4/6 of 255. B-spline would give 10.
      {"100 x 100 box means", 100, 1, {{0, 0, 170}, {0, 1, 255}, {10, 0, 170}}},
      // x = 15.289: weights 0.595, 0.341 and 0.004 fall on white columns.
      // At x = -0.5 the weight 1/48 falls left of the bitmap, on white.
      {"30 x 30 B-spline", 30, 15, {{10, 10, 239}, {10, 2, 0}, {10, 0, 5}}},
      // Unstretched 78 and 176; with D = 64, (v - 64) × 255 / 127.
      {"10 x 10 B-spline and stretch", 10, 5, {{3, 9, 28}, {3, 10, 224}, {3, 0, 0}, {3, 19, 255}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> source = VerticalEdge(c.size, c.edge);
    const std::vector<uint8_t> out =
        ResampleGlyph(source.data(), c.size, c.size, 0, 0, c.size - 1, c.size - 1, c.size, 20, 20);
    ASSERT_EQ(out.size(), 400u);
    for (const Probe& p : c.probes)
      EXPECT_EQ(out[p.row * 20 + p.column], p.value) << "row " << p.row << " column " << p.column;
  }
}

// The row length is the stride of the source; bytes past the box's width
// are not read as pixels of the next row.
TEST(FilterInputResampling, ReadsRowsByTheirLength) {
  std::vector<uint8_t> source(30 * 40, 0);  // padding is black
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 30; ++x) source[y * 40 + x] = x < 15 ? 0 : 255;
  const std::vector<uint8_t> out = ResampleGlyph(source.data(), 30, 30, 0, 0, 29, 29, 40, 20, 20);
  ASSERT_EQ(out.size(), 400u);
  EXPECT_EQ(out[10 * 20 + 10], 239);
  // The last column reads past the width: white, not the black padding.
  EXPECT_GT(out[10 * 20 + 19], 200);
}

TEST(FilterInputBadInput, GivesNoInput) {
  const std::vector<uint8_t> glyph(20 * 20, 255);
  struct Case {
    const char* name;
    int32_t W, H, width, height, rowBytes;
    bool pixels;
  };
  const Case cases[] = {
      {"window one pixel wide", 1, 20, 20, 20, 20, true},
      {"window one pixel high", 20, 1, 20, 20, 20, true},
      {"empty window", 0, 0, 20, 20, 20, true},
      {"negative window", -20, 20, 20, 20, 20, true},
      {"window beyond any filter", 5000, 5000, 20, 20, 20, true},
      {"zero bitmap width", 20, 20, 0, 20, 20, true},
      {"negative bitmap height", 20, 20, 20, -3, 20, true},
      {"row bytes below the width", 20, 20, 20, 20, 19, true},
      {"no pixels", 20, 20, 20, 20, 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FilterInput input;
    EXPECT_FALSE(PrepareFilterInput(1, &input, c.W, c.H, c.width, c.height, c.rowBytes, nullptr,
                                    c.pixels ? glyph.data() : nullptr));
    EXPECT_TRUE(input.pixels.empty());
    EXPECT_TRUE(ResampleGlyph(c.pixels ? glyph.data() : nullptr, c.width, c.height, 0, 0, 19, 19, c.rowBytes,
                              c.W, c.H)
                    .empty());
  }
  EXPECT_FALSE(PrepareFilterInput(1, nullptr, 20, 20, 20, 20, 20, nullptr, glyph.data()));
  EXPECT_TRUE(ResampleGlyph(glyph.data(), 20, 20, 10, 0, 9, 19, 20, 20, 20).empty()) << "box inside out";
}

// A window far out of proportion with a tall glyph would widen the box
// beyond 16 bits: no input rather than a wrapped box.
TEST(FilterInputBadInput, WideningBeyondSixteenBitsGivesNoInput) {
  GlyphBitmap bitmap(1, 400);
  bitmap.Fill(0, 0, 0, 399, 255);
  FilterInput input;
  EXPECT_FALSE(bitmap.Prepare(1, &input, 1024, 2));
  EXPECT_TRUE(bitmap.Prepare(0, &input, 1024, 2));
}

}  // namespace filter_input_test
