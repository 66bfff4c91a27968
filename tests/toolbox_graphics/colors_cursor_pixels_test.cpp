// Reading the pixels of a colour cursor's source image as palette indexes:
// the bit order of each depth, pixels outside the source, and the error
// diffusion that carries half the error from the left and half from above,
// leaves near-black and near-white alone and restarts after a row jump.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "tests/toolbox_graphics/colors_test_palette.h"

namespace colors_cursor_pixels_test {

class CursorPixels : public ::testing::Test {
 protected:
  void SetUp() override {
    PrepareGraphics();
    UseComputedInverseTable();
    saved_ = GetPort();
    port_ = NewGWorld(4, 4, 24);
    ASSERT_NE(port_, nullptr);
    SetPort(port_);
    // The map turns each value round, 3 into 252 for instance, so an index returned without
    // mapping would be noticed. It also sends 0 to 255, which keeps a pixel of value 0 apart from
    // the 0 returned for a refused read.
    for (int v = 0; v < 256; ++v) map_[v] = uint8_t(255 - v);
  }
  void TearDown() override {
    // The source refers to this fixture's rows and map, so it is withdrawn before they are
    // destroyed.
    SetCursorPixelSource(nullptr);
    SetPort(saved_);
    DisposeGWorld(port_);
  }
  void Use(const std::vector<uint8_t>& rows, int32_t rowBytes, int32_t width, int32_t height,
           int16_t depth, const RGBColor* colours = nullptr) {
    // Kept in a member because the source holds a pointer to the bytes and pixels are read long
    // after this call.
    rows_ = rows;
    // Passing colours also sets the last field, and the reads are then dithered; without colours a
    // pixel value simply goes through the map.
    CursorPixelSource source{rows_.data(), rowBytes, width, height, depth, map_, colours,
                             colours != nullptr};
    SetCursorPixelSource(&source);
  }
  // Reads from left to right. The order matters with dithering, where each pixel leaves an error
  // for the next.
  std::vector<int32_t> ReadRow(int32_t row, int32_t width) {
    std::vector<int32_t> out;
    for (int32_t x = 0; x < width; ++x) out.push_back(ReadCursorPixelIndex(x, row));
    return out;
  }
  GrafPtr saved_ = nullptr;
  GWorldPtr port_ = nullptr;
  uint8_t map_[256];
  std::vector<uint8_t> rows_;
};

TEST_F(CursorPixels, EachDepthIsReadHighBitsFirstAndMapped) {
  // The leftmost pixel sits in the highest bits: at 1 bit 0xB0 is 1, 0, 1, 1 and four zeros, at 2
  // bits 0x1B is 0, 1, 2, 3, and at 4 bits 0xA5 is 10, 5.
  const struct {
    int16_t depth;
    std::vector<uint8_t> row;
    std::vector<int32_t> values;
  } cases[] = {
      {1, {0xB0, 0x01}, {1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
      {2, {0x1B, 0xE4}, {0, 1, 2, 3, 3, 2, 1, 0}},
      {4, {0x1F, 0xA5}, {1, 15, 10, 5}},
      {8, {3, 250}, {3, 250}},
  };
  for (const auto& c : cases) {
    int32_t width = int32_t(c.values.size());
    Use(c.row, 2, width, 1, c.depth);
    std::vector<int32_t> expected;
    for (int32_t v : c.values) expected.push_back(map_[v]);
    EXPECT_EQ(ReadRow(0, width), expected) << "depth " << c.depth;
  }
}

TEST_F(CursorPixels, OutsideTheSourceOrWithABadSourceReadsZero) {
  Use({0x12, 0x34, 0x56, 0x78}, 2, 2, 2, 8);
  // A good read first: row 1, column 1 is the fourth byte, 0x78 or 120, which maps to 135. The
  // zeros below are then refusals and not a source that never worked.
  EXPECT_EQ(ReadCursorPixelIndex(1, 1), map_[0x78]);
  for (auto [x, y] : {std::pair{2, 0}, {0, 2}, {-1, 0}, {0, -1}, {100000, 100000}})
    EXPECT_EQ(ReadCursorPixelIndex(x, y), 0) << x << "," << y;

  // Each row breaks one rule. Five pixels of 4 bits are 20 bits, which need three bytes where the
  // row has only two.
  const struct {
    const char* name;
    int32_t rowBytes, width;
    int16_t depth;
  } bad[] = {
      {"depth 3", 2, 2, 3},
      {"depth 16", 4, 2, 16},
      {"rows narrower than the width", 1, 2, 8},
      {"4 bits: 5 pixels need 3 bytes", 2, 5, 4},
      {"no width", 2, 0, 8},
  };
  for (const auto& b : bad) {
    Use({0x12, 0x34, 0x56, 0x78}, b.rowBytes, b.width, 2, b.depth);
    EXPECT_EQ(ReadCursorPixelIndex(0, 0), 0) << b.name;
  }
  // A source without an index map is refused too, although its size and depth are good.
  CursorPixelSource noMap{rows_.data(), 2, 2, 2, 8, nullptr, nullptr, false};
  SetCursorPixelSource(&noMap);
  EXPECT_EQ(ReadCursorPixelIndex(0, 0), 0);
  SetCursorPixelSource(nullptr);
  EXPECT_EQ(ReadCursorPixelIndex(0, 0), 0);
}

// A colour between the test palette's levels, so that every pixel has an error.
constexpr RGBColor kBetween{0x2000, 0x5000, 0xA000};

TEST_F(CursorPixels, DitheringCarriesHalfTheErrorToTheRight) {
  RGBColor colours[2] = {kBetween, kBetween};
  // All pixels have value 0 and so the same colour; a change of index along the row can only come
  // from the carried error.
  Use(std::vector<uint8_t>(8, 0), 8, 8, 1, 8, colours);
  int32_t first = ReadCursorPixelIndex(0, 0);
  EXPECT_EQ(first, Color2Index(&kBetween));  // nothing carried yet
  RGBColor got;
  Index2Color(first, &got);
  // Adds half the difference between the wanted and the received component. It works in 32 bits
  // because the difference may be negative, and clamps to the 16-bit range. A wanted 0x2000
  // received as 0 would become 0x3000.
  auto plusHalf = [](uint16_t c, uint16_t g) {
    int32_t v = c + (int32_t(c) - g) / 2;
    return uint16_t(v < 0 ? 0 : (v > 65535 ? 65535 : v));
  };
  RGBColor second{plusHalf(kBetween.red, got.red), plusHalf(kBetween.green, got.green),
                  plusHalf(kBetween.blue, got.blue)};
  // Has to be read straight after the pixel to its left, whose error it takes. This is the first
  // row, so nothing comes from above.
  EXPECT_EQ(ReadCursorPixelIndex(1, 0), Color2Index(&second));
}

TEST_F(CursorPixels, DitheredAreaAveragesToItsColour) {
  RGBColor colours[4] = {kBetween, kBetween, kBetween, kBetween};
  const int32_t side = 32;
  // Each byte 0x55 is four 2-bit pixels of value 1, so 32 x 32 pixels take 256 bytes in rows of 8.
  Use(std::vector<uint8_t>(size_t(side) * side / 4, 0x55), side / 4, side, side, 2, colours);
  int64_t sum[3] = {0, 0, 0};
  std::vector<int32_t> seen;
  for (int32_t y = 0; y < side; ++y)
    for (int32_t index : ReadRow(y, side)) {
      RGBColor c;
      Index2Color(index, &c);
      sum[0] += c.red, sum[1] += c.green, sum[2] += c.blue;
      if (std::find(seen.begin(), seen.end(), index) == seen.end()) seen.push_back(index);
    }
  EXPECT_GT(seen.size(), 1u);  // a mix of entries, not the one nearest entry
  const int32_t n = side * side;
  RGBColor nearest;
  Index2Color(Color2Index(&kBetween), &nearest);
  const int32_t want[3] = {kBetween.red, kBetween.green, kBetween.blue};
  const int32_t plain[3] = {nearest.red, nearest.green, nearest.blue};
  for (int k = 0; k < 3; ++k) {
    int32_t average = int32_t(sum[k] / n);
    // The average may miss the wanted component by a quarter of what the nearest single entry
    // misses it by. The floor of 0x400 keeps the test fair where that entry is already close.
    EXPECT_LE(std::abs(average - want[k]), std::max(0x400, std::abs(plain[k] - want[k]) / 4))
        << "component " << k << ": average " << average;
  }
}

TEST_F(CursorPixels, NearBlackAndNearWhiteTakeNoError) {
  // Source value 0 is the colour between levels, 1 near white, 2 near black.
  RGBColor colours[4] = {kBetween, {0xFE00, 0xFF00, 0xFFFF}, {0x0200, 0, 0x0100}, kBetween};
  // 2 bits: 0, 1, 0, 2 in every byte.
  Use(std::vector<uint8_t>(4 * 4, 0x12), 4, 16, 4, 2, colours);
  // The plain lookups, with no error added, are what these pixels must give wherever they stand.
  const int32_t white = Color2Index(&colours[1]), black = Color2Index(&colours[2]);
  // The rows are read in sequence, so errors from above are in play as well as those from the
  // left. Only columns 1 and 3 of every four are checked; the pixels between them exist to produce
  // errors.
  for (int32_t y = 0; y < 4; ++y) {
    std::vector<int32_t> row = ReadRow(y, 16);
    for (int32_t x = 0; x < 16; ++x) {
      if (x % 4 == 1) {
        EXPECT_EQ(row[size_t(x)], white) << x << "," << y;
      } else if (x % 4 == 3) {
        EXPECT_EQ(row[size_t(x)], black) << x << "," << y;
      }
    }
  }
}

TEST_F(CursorPixels, ARowThatDoesNotFollowStartsWithoutErrors) {
  RGBColor colours[2] = {kBetween, kBetween};
  const int32_t width = 12;
  Use(std::vector<uint8_t>(size_t(width) * 8, 0), width, width, 8, 8, colours);
  // Every pixel has the same colour, so two rows can differ only through errors passed down. This
  // first row had nothing above it and serves as the pattern of a fresh start.
  std::vector<int32_t> fresh = ReadRow(0, width);
  std::vector<int32_t> next = ReadRow(1, width);
  EXPECT_NE(next, fresh);  // the row above passed its errors down
  // Row 5 doesn't follow row 1, so the stored errors are dropped and the fresh pattern returns.
  std::vector<int32_t> jumped = ReadRow(5, width);
  EXPECT_EQ(jumped, fresh);
  // Reading the same row again is no jump either: it keeps the errors.
  EXPECT_NE(ReadRow(5, width), fresh);
}

}  // namespace colors_cursor_pixels_test
