// Thinning a glyph image into its skeleton: thin lines stay as they are,
// thick strokes become one pixel wide, and end-point pruning eats spurs a
// pixel per round while closed loops stay.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pdfcapture/identification/filter_evaluation.h"

namespace filter_thinning_test {

// An image drawn as text: '#' ink, '.' paper.
struct Picture {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;
  explicit Picture(const std::vector<std::string>& rows, uint8_t ink = 0, uint8_t paper = 255) {
    height = static_cast<int32_t>(rows.size());
    width = static_cast<int32_t>(rows[0].size());
    for (const std::string& row : rows)
      for (char c : row) pixels.push_back(c == '#' ? ink : paper);
  }
  Picture(int32_t w, int32_t h, uint8_t paper = 255) : width(w), height(h), pixels(static_cast<size_t>(w) * h, paper) {}
  void Fill(int32_t left, int32_t top, int32_t right, int32_t bottom, uint8_t value) {
    for (int32_t y = top; y <= bottom; ++y)
      for (int32_t x = left; x <= right; ++x) pixels[static_cast<size_t>(y) * width + x] = value;
  }
};

// The result as text: '#' for a skeleton pixel (below 128).
std::vector<std::string> Skeleton(const std::vector<uint8_t>& thinned, int32_t width, int32_t height) {
  std::vector<std::string> rows;
  for (int32_t y = 0; y < height; ++y) {
    std::string row;
    for (int32_t x = 0; x < width; ++x) row += thinned[static_cast<size_t>(y) * width + x] < 128 ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

TEST(ThinBitmap, OnePixelLinesStayWithoutEndPointPruning) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"horizontal", {"........", "..####..", "........", "........"}},
      {"vertical", {".....", "..#..", "..#..", "..#..", "..#..", "....."}},
      {"diagonal", {"......", ".#....", "..#...", "...#..", "....#.", "......"}},
      {"touching the border", {"######", "......", "......"}},
  };
  for (const Case& c : cases)
    for (int32_t rounds : {0, 5, -1}) {
      SCOPED_TRACE(std::string(c.name) + " rounds " + std::to_string(rounds));
      const Picture picture(c.rows);
      const std::vector<uint8_t> thinned = ThinBitmap(picture.pixels.data(), picture.width, picture.height, false,
                                                      false, rounds);
      EXPECT_EQ(Skeleton(thinned, picture.width, picture.height), c.rows);
    }
}

// Inverted, light pixels (192 and up) are the strokes.
TEST(ThinBitmap, InvertedRunThinsTheLightPixels) {
  const std::vector<std::string> rows = {"........", "........", "..####..", "........", "........"};
  const Picture picture(rows, 200, 100);
  const std::vector<uint8_t> thinned = ThinBitmap(picture.pixels.data(), picture.width, picture.height, true,
                                                  false, -1);
  EXPECT_EQ(Skeleton(thinned, picture.width, picture.height), rows);
}

TEST(ThinBitmap, ThickBarBecomesOnePixelWide) {
  Picture picture(30, 15);
  picture.Fill(5, 5, 24, 9, 0);
  const std::vector<uint8_t> thinned = ThinBitmap(picture.pixels.data(), 30, 15, false, false, 5);
  ASSERT_EQ(thinned.size(), 30u * 15u);
  const std::vector<std::string> skeleton = Skeleton(thinned, 30, 15);
  for (int32_t x = 0; x < 30; ++x) {
    int count = 0;
    for (int32_t y = 0; y < 15; ++y) {
      if (skeleton[y][x] != '#') continue;
      ++count;
      EXPECT_TRUE(x >= 5 && x <= 24 && y >= 5 && y <= 9) << "outside the bar at " << x << "," << y;
    }
    if (x >= 8 && x <= 21) {
      EXPECT_EQ(count, 1) << "column " << x;
    }
  }
  // Every result value is either ink 0 or one of the background marks.
  for (uint8_t v : thinned) EXPECT_TRUE(v == 0 || v >= 128);
}

// A loop with a spur of seven pixels: each round takes the spur's end; a
// loop has no end points. Corner pruning cuts the loop's corners.
TEST(ThinBitmap, EndPointPruningRemovesASpur) {
  struct Case {
    const char* name;
    bool pruneEndPoints;
    int32_t rounds;
    int spurLeft;  // pixels of the spur left
  };
  const Case cases[] = {
      {"no rounds", true, 0, 7},
      {"two rounds", true, 2, 5},
      {"until nothing changes", true, -1, 0},
      {"corners only", false, -1, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Picture picture(26, 20);
    picture.Fill(3, 3, 14, 3, 0);
    picture.Fill(3, 16, 14, 16, 0);
    picture.Fill(3, 3, 3, 16, 0);
    picture.Fill(14, 3, 14, 16, 0);
    picture.Fill(15, 9, 21, 9, 0);
    const std::vector<uint8_t> thinned = ThinBitmap(picture.pixels.data(), 26, 20, false, c.pruneEndPoints, c.rounds);
    const std::vector<std::string> skeleton = Skeleton(thinned, 26, 20);
    int spur = 0;
    for (int32_t x = 15; x <= 21; ++x) spur += skeleton[9][x] == '#';
    EXPECT_EQ(spur, c.spurLeft);
    // The loop's sides stay whole.
    for (int32_t i = 4; i <= 13; ++i) {
      EXPECT_EQ(skeleton[3][i], '#');
      EXPECT_EQ(skeleton[16][i], '#');
    }
    for (int32_t i = 4; i <= 15; ++i) {
      EXPECT_EQ(skeleton[i][3], '#');
      EXPECT_EQ(skeleton[i][14], '#');
    }
    EXPECT_EQ(skeleton[3][3], c.rounds == 0 ? '#' : '.') << "corner";
  }
}

TEST(ThinBitmap, BadSizesGiveNoImage) {
  const std::vector<uint8_t> pixels(16, 0);
  EXPECT_TRUE(ThinBitmap(pixels.data(), 0, 4, false, false, 5).empty());
  EXPECT_TRUE(ThinBitmap(pixels.data(), 4, -1, false, false, 5).empty());
  EXPECT_TRUE(ThinBitmap(nullptr, 4, 4, false, false, 5).empty());
  EXPECT_EQ(ThinBitmap(pixels.data(), 1, 1, true, true, -1).size(), 1u);
}

}  // namespace filter_thinning_test
