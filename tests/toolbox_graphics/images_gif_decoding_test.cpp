// GIF data decoded into offscreens: colours from the colour table,
// interlaced rows back in order, transparent pixels as white with alpha 0,
// only the first image of an animation, placed on its logical screen, and
// cut or garbled files refused without harm. The fixtures were written by
// ImageMagick from the pixels listed here.
#include <gtest/gtest.h>

#include <random>

#include "tests/toolbox_graphics/images_test_support.h"

namespace images_gif_decoding_test {

using namespace images_test;

class GIFDecoding : public ::testing::Test {
 protected:
  // Runs before each test, since Decode needs the graphics set up before it can make or read an
  // offscreen.
  void SetUp() override { PrepareGraphics(); }
};

std::vector<uint8_t> Fixture(const char* name) {
  return ReadBytes(std::string(KORVALIN_FIXTURES) + "/graphics/" + name);
}

// Decodes the bytes; an empty list and 0 x 0 when nothing was decoded.
std::vector<RGBA> Decode(const std::vector<uint8_t>& bytes, int* width = nullptr,
                         int* height = nullptr) {
  // The test disposes of the handle itself right after decoding, so the offscreen must not depend
  // on it: the pixels are read only once the handle is gone.
  Handle h = HandleOf(bytes);
  GWorldPtr world = NewGWorldFromImageData(h);
  DisposeHandleGuarded(h);
  // Both sizes are zeroed before the null check, because the callers pass uninitialised ints and
  // compare them even after a refusal.
  if (width) *width = 0;
  if (height) *height = 0;
  if (!world) return {};
  Rect bounds;
  GetGWorldBuffers(world, &bounds, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (width) *width = bounds.right - bounds.left;
  if (height) *height = bounds.bottom - bounds.top;
  // PixelsOf has to run before DisposeGWorld, as the pixels belong to the offscreen.
  std::vector<RGBA> pixels = PixelsOf(world);
  DisposeGWorld(world);
  return pixels;
}

// Stands for a transparent pixel and equally for any part of the screen that the image does not
// cover.
constexpr RGBA kClear{255, 255, 255, 0};

// Each row has one colour of its own, so a row put back in the wrong place shows up. Row 3 is (35,
// 195, 111); row 9 is (95, 75, 77), its blue being 333 modulo 256. Ten rows are enough to use all
// four GIF passes, which store them as 0 and 8, then 4, then 2 and 6, then the odd ones.
std::vector<RGBA> InterlacedRows() {
  std::vector<RGBA> pixels;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 3; ++x)
      pixels.push_back(RGBA{uint8_t(10 * y + 5), uint8_t(255 - 20 * y), uint8_t(37 * y % 256), 255});
  return pixels;
}

// Off the diagonal, red tells the column and green the row: the pixel at (3, 1) is (180, 40, 90,
// 255), so swapped axes would be noticed.
std::vector<RGBA> TransparentDiagonal() {
  std::vector<RGBA> pixels;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      pixels.push_back(x == y ? kClear : RGBA{uint8_t(60 * x), uint8_t(40 * y), 90, 255});
  return pixels;
}

// Screen 6 x 5: a red 2 x 2 first image at (3, 2), then a blue full-screen one.
std::vector<RGBA> FirstImageOnItsScreen() {
  std::vector<RGBA> pixels(30, kClear);
  // Sets the indexes 15, 16, 21 and 22 of the 30; the others stay clear. If the second image were
  // drawn too, every pixel would be blue.
  for (int y = 2; y < 4; ++y)
    for (int x = 3; x < 5; ++x) pixels[size_t(y) * 6 + x] = RGBA{255, 0, 0, 255};
  return pixels;
}

TEST_F(GIFDecoding, FixturesDecodeToTheirPixels) {
  const struct {
    const char* file;
    int width, height;
    std::vector<RGBA> pixels;
  } cases[] = {
      {"gif_colours.gif", 4, 3,
       {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255},
        {0, 255, 255, 255}, {255, 0, 255, 255}, {17, 34, 51, 255}, {200, 100, 50, 255},
        {5, 150, 77, 255}, {128, 128, 128, 255}, {0, 0, 0, 255}, {250, 240, 230, 255}}},
      {"gif_interlaced.gif", 3, 10, InterlacedRows()},
      {"gif_transparent.gif", 4, 4, TransparentDiagonal()},
      {"gif_animation_offset_frame.gif", 6, 5, FirstImageOnItsScreen()},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes = Fixture(c.file);
    // Stops here with the file's name when a fixture yields no bytes, so that it is not mistaken
    // for a decoding failure.
    ASSERT_FALSE(bytes.empty()) << c.file;
    int width, height;
    std::vector<RGBA> got = Decode(bytes, &width, &height);
    EXPECT_EQ(width, c.width) << c.file;
    EXPECT_EQ(height, c.height) << c.file;
    // An assertion and not an expectation, since the loop below indexes both lists by the same i
    // and would run past the shorter one.
    ASSERT_EQ(got.size(), c.pixels.size()) << c.file;
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_EQ(got[i], c.pixels[i]) << c.file << " pixel " << i;
  }
}

// A GIF built by hand: screen, an optional global colour table of two
// entries (black, white), one image with the given LZW data.
std::vector<uint8_t> HandMadeGIF(uint16_t screenWidth, uint16_t screenHeight, bool globalTable,
                                 uint16_t left, uint16_t top, uint16_t width, uint16_t height,
                                 const std::vector<uint8_t>& lzw) {
  std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a'};
  // GIF stores its 16-bit numbers low byte first: 40000, which is 0x9C40, becomes 0x40, 0x9C.
  auto put16 = [&gif](uint16_t v) {
    gif.push_back(uint8_t(v & 0xFF));
    gif.push_back(uint8_t(v >> 8));
  };
  put16(screenWidth);
  put16(screenHeight);
  // The top bit of the flags announces the global table, and the size bits left at 0 mean two
  // entries, which must agree with the six bytes added next. The other two bytes are the
  // background index and the aspect ratio.
  gif.insert(gif.end(), {uint8_t(globalTable ? 0x80 : 0x00), 0, 0});
  if (globalTable) gif.insert(gif.end(), {0, 0, 0, 255, 255, 255});
  gif.push_back(0x2C);
  put16(left);
  put16(top);
  put16(width);
  put16(height);
  // No flags for the image: it has no colour table of its own and is not interlaced, so without
  // the global table there are no colours at all.
  gif.push_back(0);
  // With 2 here, clear is 4, end is 5 and codes start at three bits, packed from the low bit up.
  // In 0x4C, 0x01 the low three bits give 4, the next three give 1, and the top two together with
  // the low bit of the second byte give 5.
  gif.push_back(2);  // LZW minimum code size
  // All the data goes into one sub-block whose length is a single byte, so lzw may hold at most
  // 255 bytes.
  gif.push_back(uint8_t(lzw.size()));
  gif.insert(gif.end(), lzw.begin(), lzw.end());
  // The zero-length sub-block ends the image data, and 0x3B is the trailer that ends the file.
  gif.insert(gif.end(), {0, 0x3B});
  return gif;
}

// Clear (4), white (1), end (5), three bits each: one white pixel.
const std::vector<uint8_t> kOneWhitePixel = {0x4C, 0x01};

TEST_F(GIFDecoding, TheImageIsPlacedOnItsScreen) {
  constexpr RGBA kWhite{255, 255, 255, 255};
  // The image is a single white pixel in every case; only the screen and the position change. On
  // the 2 x 1 screen, left = 2 is one past the last column, so nothing of it shows, yet the file
  // still decodes. The screen sets the size of the result except when it is 0 x 0.
  const struct {
    const char* name;
    uint16_t screenWidth, screenHeight, left, top;
    int width, height;
    std::vector<RGBA> pixels;
  } cases[] = {
      {"screen and image alike", 1, 1, 0, 0, 1, 1, {kWhite}},
      {"image inside the screen", 2, 2, 1, 1, 2, 2, {kClear, kClear, kClear, kWhite}},
      {"empty screen grown to the image", 0, 0, 0, 0, 1, 1, {kWhite}},
      {"image past the screen's edge is clipped", 2, 1, 2, 0, 2, 1, {kClear, kClear}},
      {"image far away", 1, 2, 30000, 30000, 1, 2, {kClear, kClear}},
  };
  for (const auto& c : cases) {
    int width, height;
    std::vector<RGBA> got = Decode(
        HandMadeGIF(c.screenWidth, c.screenHeight, true, c.left, c.top, 1, 1, kOneWhitePixel),
        &width, &height);
    EXPECT_EQ(width, c.width) << c.name;
    EXPECT_EQ(height, c.height) << c.name;
    EXPECT_EQ(got, c.pixels) << c.name;
  }
}

TEST_F(GIFDecoding, BadFilesAreRefused) {
  const std::vector<uint8_t> colours = Fixture("gif_colours.gif");
  const std::vector<uint8_t> interlaced = Fixture("gif_interlaced.gif");
  // Makes sure that the cuts below at 6, 10 and 30 bytes, and 12 bytes before the end, really fall
  // inside the file.
  ASSERT_GT(colours.size(), 80u);
  auto cut = [](const std::vector<uint8_t>& bytes, size_t n) {
    return std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::min(n, bytes.size()));
  };
  // A 1 x 1 screen without a colour table, followed at once by the trailer. The next case differs
  // only in that last byte.
  std::vector<uint8_t> noImage = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B};
  std::vector<uint8_t> unknownRecord = noImage;
  unknownRecord.back() = 0x77;
  // The image claims four pixels, but its data gives one and then the end code.
  std::vector<uint8_t> shortData = HandMadeGIF(2, 2, true, 0, 0, 2, 2, kOneWhitePixel);
  // A width of 40000 does not fit the signed 16-bit coordinates of a Rect, whose limit is 32767. A
  // side of 30000 does fit, but two bytes of data cannot give 900 million pixels.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"signature only", cut(colours, 6)},
      {"cut in the screen descriptor", cut(colours, 10)},
      {"cut in the colour table", cut(colours, 30)},
      {"cut in the image data", cut(colours, colours.size() - 12)},
      {"interlaced, cut in its image data", cut(interlaced, interlaced.size() - 10)},
      {"no image before the trailer", noImage},
      {"unknown record", unknownRecord},
      {"image data ends before its pixels", shortData},
      {"no colour table", HandMadeGIF(1, 1, false, 0, 0, 1, 1, kOneWhitePixel)},
      {"screen too large for an offscreen", HandMadeGIF(40000, 2, true, 0, 0, 1, 1, kOneWhitePixel)},
      {"empty image", HandMadeGIF(1, 1, true, 0, 0, 0, 0, kOneWhitePixel)},
      {"image far larger than its data could hold",
       HandMadeGIF(30000, 30000, true, 0, 0, 30000, 30000, kOneWhitePixel)},
      {"garbage after the signature",
       {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const auto& c : cases) EXPECT_TRUE(Decode(c.bytes).empty()) << c.name;
}

TEST_F(GIFDecoding, MutatedFilesNeverCrash) {
  std::vector<std::vector<uint8_t>> files = {
      Fixture("gif_colours.gif"), Fixture("gif_interlaced.gif"), Fixture("gif_transparent.gif"),
      Fixture("gif_animation_offset_frame.gif")};
  // The screen's size (bytes 6 to 9) is left alone: a good image on a vast
  // screen is a vast result, not a fault, and is tested above.
  std::mt19937 rng(31);
  // The generator has a fixed seed, so a failing round can be repeated. The files take turns, 750
  // rounds each.
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> bad = files[size_t(round) % files.size()];
    // Keeps the modulus in the next line above zero.
    ASSERT_GT(bad.size(), 10u);
    // The limit is drawn anew at each check: the first change is always made, and a second, third
    // and fourth follow with chances of 3/4, 1/2 and 1/4. Offsets start at 10, so the signature
    // stays whole as well.
    for (int i = 0; i < 1 + int(rng() % 4); ++i) bad[10 + rng() % (bad.size() - 10)] = uint8_t(rng());
    // One round in four also cuts the file, to a length from 6 bytes up to one less than the
    // whole, so the signature is still there and the decoder gets past it.
    if (rng() % 4 == 0) bad.resize(6 + rng() % (bad.size() - 6));
    Handle h = HandleOf(bad);
    // The result is not looked at, since a changed file may decode or be refused. After a refusal
    // DisposeGWorld is handed null.
    DisposeGWorld(NewGWorldFromImageData(h));
    DisposeHandleGuarded(h);
  }
}

}  // namespace images_gif_decoding_test
