// The sharing thumbnail: grey levels averaged from a picture, their bit
// stream of differences and runs, and its decoding back into a picture,
// with the streams a server may send broken.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "net/share_package.h"
#include "toolbox/graphics/offscreen.h"

namespace thumbnail_test {

// Both sizes are 16 bits with the low byte first, so 1025 rows are written as 01 04.
std::vector<uint8_t> Header(int rows, int columns) {
  return {static_cast<uint8_t>(rows), static_cast<uint8_t>(rows >> 8), static_cast<uint8_t>(columns),
          static_cast<uint8_t>(columns >> 8)};
}

std::vector<uint8_t> Coded(int rows, int columns, const std::vector<uint8_t>& bits) {
  std::vector<uint8_t> bytes = Header(rows, columns);
  bytes.reserve(bytes.size() + bits.size());
  for (const uint8_t b : bits) bytes.push_back(b);
  return bytes;
}

// The picture has three bytes a pixel, and the caller disposes of it.
GWorldPtr GreyPicture(int16_t width, int16_t height, uint8_t grey) {
  GWorldPtr world = NewGWorldAtScaleOne(width, height, 24);
  uint8_t* pixels = nullptr;
  int32_t rowBytes = 0;
  GetGWorldBuffers(world, nullptr, &pixels, &rowBytes, nullptr, nullptr, nullptr, nullptr);
  // Rows are found through rowBytes, since a row may be longer than its pixels.
  for (int y = 0; y < height; ++y) std::memset(pixels + y * rowBytes, grey, width * 3u);
  return world;
}

// The level before the first pixel counts as white, 15. A change is a 0, a sign bit (1 for down),
// one zero less than the step, and a closing 1, so one down is 011. A run of equal levels writes
// its length in binary from the lowest digit: each set digit is a 1, a zero for every clear digit
// skipped, and a closing 1. Five is 1 + 4, hence 11 and 101. After a closing 1, another 1
// continues the run and a 0 starts a change.
TEST(ThumbnailCode, LevelsCodeAsDifferencesAndRuns) {
  struct Case {
    const char* what;
    int rows, columns;
    std::vector<uint8_t> levels;
    std::vector<uint8_t> bits;
  };
  const Case cases[] = {
      {"a run of one, a step down and a step up", 1, 3, {15, 14, 15}, {0xD9}},  // 11 011 001
      {"five whites: one, then four", 1, 5, {15, 15, 15, 15, 15}, {0xE8}},      // 11 101
      {"four whites: one group", 1, 4, {15, 15, 15, 15}, {0x90}},               // 1001
      {"black at once", 1, 1, {0}, {0x40, 0x00, 0x80}},                         // 01, 14 zeros, 1
      {"a run across rows", 2, 2, {14, 14, 14, 14}, {0x7E}},                    // 011 11 11
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> coded = EncodeThumbnail(c.levels, c.rows, c.columns);
    EXPECT_EQ(coded, Coded(c.rows, c.columns, c.bits)) << c.what;
    int32_t rows = 0, columns = 0;
    std::vector<uint8_t> levels;
    // The stream has no end mark. The decoder stops at rows x columns pixels, so the zero bits
    // that fill the last byte are not read as a change.
    EXPECT_TRUE(DecodeThumbnail(coded.data(), coded.size(), &rows, &columns, &levels)) << c.what;
    EXPECT_EQ(levels, c.levels) << c.what;
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(columns, c.columns);
  }
}

TEST(ThumbnailCode, PatternsComeBackWhole) {
  struct Case {
    const char* what;
    int rows, columns;
    uint8_t (*level)(int i);
  };
  // The patterns strain different parts of the code: single long runs, full steps of 15 at nearly
  // each pixel, and a run of 2047, whose eleven set binary digits need eleven groups before the
  // change.
  const Case cases[] = {
      {"white", 110, 220, [](int) -> uint8_t { return 15; }},
      {"black", 220, 220, [](int) -> uint8_t { return 0; }},
      {"alternating extremes", 7, 9, [](int i) -> uint8_t { return i % 2 ? 0 : 15; }},
      {"ramps", 16, 33, [](int i) -> uint8_t { return static_cast<uint8_t>(i % 16); }},
      {"noise", 50, 31, [](int i) -> uint8_t { return static_cast<uint8_t>((i * 7919 + i / 3) % 16); }},
      {"long runs then a change", 3, 1000, [](int i) -> uint8_t { return i < 2047 ? 15 : 3; }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> levels(static_cast<size_t>(c.rows * c.columns));
    for (size_t i = 0; i < levels.size(); ++i) levels[i] = c.level(static_cast<int>(i));
    const std::vector<uint8_t> coded = EncodeThumbnail(levels, c.rows, c.columns);
    int32_t rows = 0, columns = 0;
    std::vector<uint8_t> decoded;
    EXPECT_TRUE(DecodeThumbnail(coded.data(), coded.size(), &rows, &columns, &decoded)) << c.what;
    EXPECT_EQ(decoded, levels) << c.what;
  }
}

TEST(ThumbnailCode, AnAllWhitePictureIsRunsOnly) {
  const std::vector<uint8_t> levels(220 * 110, 15);
  const std::vector<uint8_t> coded = EncodeThumbnail(levels, 110, 220);
  // 24200 pixels: a group per 1 bit, a bit per 0 bit between them.
  ASSERT_GT(coded.size(), 4u);
  // 24200 has 15 binary digits, 7 of them set. At two bits for a set digit and one for a clear
  // digit that is 22 bits, which fits in the four bytes allowed after the head.
  EXPECT_LE(coded.size(), 4u + 4u);
  EXPECT_TRUE(coded[4] & 0x80) << "the first pixel is part of the run";
}

TEST(ThumbnailCode, BrokenStreamsAreRefusedWithoutReadingPastThem) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int rows, columns;  // as read from the head; 0 when refused there
  };
  // The first four are refused by their head, the others while their bits are read. 0x40 begins a
  // step down and ends before its closing 1. In the row below black, the first 17 bits go from 15
  // to 0, and 011 then asks for -1.
  const Case cases[] = {
      {"60000 x 60000 declared", Coded(60000, 60000, {0x80}), 0, 0},
      {"1025 rows", Coded(1025, 1, {0x80}), 0, 0},
      {"no pixels", Coded(0, 5, {0x80}), 0, 0},
      {"shorter than its head", {1, 0, 1}, 0, 0},
      {"a stream that ends early", Coded(4, 4, {0x40}), 4, 4},
      {"a run past the last pixel", Coded(1, 2, {0x90}), 1, 2},       // 1001: four pixels
      {"a level past white", Coded(1, 1, {0x20}), 1, 1},              // 001: 15 + 1
      {"a level below black", Coded(1, 2, {0x40, 0x00, 0xB0}), 1, 2},  // black, then 011
      {"zeros to the end", Coded(1, 1, std::vector<uint8_t>(4096, 0)), 1, 1},
  };
  for (const Case& c : cases) {
    // Starting from -1 shows that the sizes are written even when the stream is refused.
    int32_t rows = -1, columns = -1;
    std::vector<uint8_t> levels;
    EXPECT_FALSE(DecodeThumbnail(c.bytes.data(), c.bytes.size(), &rows, &columns, &levels)) << c.what;
    EXPECT_EQ(rows, c.rows) << c.what;
    EXPECT_EQ(columns, c.columns) << c.what;
    // A stream that fails after a good head still leaves a full set of levels. A refused head
    // leaves none, so a declared 60000 x 60000 causes no huge allocation.
    EXPECT_EQ(levels.size(), static_cast<size_t>(c.rows * c.columns)) << c.what;
  }
}

TEST(ThumbnailPicture, LevelsBecomeGreysAndACutStreamStaysWhite) {
  // 1 x 3: black, then the stream ends.
  const std::vector<uint8_t> coded = Coded(1, 3, {0x40, 0x00, 0x80});
  Handle h = NewHandle(static_cast<Size>(coded.size()));
  std::memcpy(*h, coded.data(), coded.size());
  // A picture is made although decoding fails here, because the head was valid.
  GWorldPtr picture = PictureToBitmap24(h);
  DisposeHandle(h);
  ASSERT_NE(picture, nullptr);
  Rect bounds{0, 0, 0, 0};
  uint8_t* pixels = nullptr;
  GetGWorldBuffers(picture, &bounds, &pixels, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(bounds.right, 3);
  EXPECT_EQ(bounds.bottom, 1);
  const std::vector<uint8_t> row(pixels, pixels + 9);
  // The first pixel was decoded as black, and the two that the stream did not reach are white.
  EXPECT_EQ(row, (std::vector<uint8_t>{0, 0, 0, 255, 255, 255, 255, 255, 255}));
  DisposeGWorld(picture);

  const std::vector<uint8_t> greys = EncodeThumbnail({1, 7}, 1, 2);
  h = NewHandle(static_cast<Size>(greys.size()));
  std::memcpy(*h, greys.data(), greys.size());
  picture = PictureToBitmap24(h);
  DisposeHandle(h);
  ASSERT_NE(picture, nullptr);
  GetGWorldBuffers(picture, nullptr, &pixels, nullptr, nullptr, nullptr, nullptr, nullptr);
  // A level is multiplied by 17, so 1 gives 17, 7 gives 119 and 15 would give the full 255.
  EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 6), (std::vector<uint8_t>{17, 17, 17, 119, 119, 119}));
  DisposeGWorld(picture);

  const std::vector<uint8_t> huge = Coded(60000, 60000, {0x80});
  h = NewHandle(static_cast<Size>(huge.size()));
  std::memcpy(*h, huge.data(), huge.size());
  // With a refused head there are no sizes to make a picture from, so the result is null.
  EXPECT_EQ(PictureToBitmap24(h), nullptr);
  DisposeHandle(h);
  EXPECT_EQ(PictureToBitmap24(nullptr), nullptr);
}

TEST(ThumbnailLevels, BoxesAverageTheirGreysAndSquareTheMean) {
  struct Case {
    uint8_t grey;
    uint8_t inside;  // a box inside the picture
    uint8_t corner;  // the first box, a tenth of it outside and white
  };
  // Squaring darkens the middle greys: 128 is about half of white, and its square about a quarter,
  // which gives 4 of 15 where plain scaling would give 7 or 8. The white margin raises the corner
  // from 9 to 10 and from 4 to 5, but is too little to lift black above 0.
  const Case cases[] = {{255, 15, 15}, {192, 9, 10}, {128, 4, 5}, {0, 0, 0}};
  for (const Case& c : cases) {
    GWorldPtr picture = GreyPicture(10, 10, c.grey);
    const std::vector<uint8_t> levels = ThumbnailLevels(picture, 10, 10);
    DisposeGWorld(picture);
    ASSERT_EQ(levels.size(), 100u);
    // Index 55 is row 5, column 5 of the 10 x 10 levels, well away from the edges.
    EXPECT_EQ(levels[55], c.inside) << int(c.grey);
    EXPECT_EQ(levels[0], c.corner) << int(c.grey);
  }
  GWorldPtr picture = GreyPicture(440, 220, 0);
  // Rows come before columns here, the reverse of the width and height given to the picture.
  const std::vector<uint8_t> levels = ThumbnailLevels(picture, 110, 220);
  DisposeGWorld(picture);
  EXPECT_EQ(levels.size(), 110u * 220u);
}

TEST(ThumbnailLevels, PicturesFitInto220KeepingTheirProportions) {
  struct Case {
    int32_t width, height;
    int32_t columns, rows;
  };
  // The longer side becomes 220 and the other follows in proportion, so 110 x 440 gives 55 x 220.
  // For 1 x 5000 the width would shrink to 0.044 and is held at 1. An empty picture gives 0 for
  // both sizes.
  const Case cases[] = {{440, 220, 220, 110}, {220, 220, 220, 220}, {110, 440, 55, 220},
                        {1, 5000, 1, 220}, {0, 10, 0, 0}};
  for (const Case& c : cases) {
    int32_t columns = -1, rows = -1;
    FitThumbnail(c.width, c.height, &columns, &rows);
    EXPECT_EQ(columns, c.columns) << c.width << "x" << c.height;
    EXPECT_EQ(rows, c.rows) << c.width << "x" << c.height;
  }
}

}  // namespace thumbnail_test
