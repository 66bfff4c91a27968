// The BMP reader and RLE8 writer: every bit depth drawn upright, the
// extended headers, RLE8 and RLE4 with their escapes, the refusals with
// their texts, runs that try to leave the image, mutated files, and
// written files that read back and that ImageMagick accepts.
#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "toolbox/core/files.h"

#include "tests/toolbox_graphics/images_test_support.h"

namespace images_bmp_test {

using namespace images_test;

// Checks BMP reading and writing at the level of single bytes. For reading, a BMPSpec describes a
// file, BuildBMP lays it out in memory, and Draw passes it to ReadBMP over a fresh white 24-bit
// port and returns the pixels for comparison. For writing, IndexedPort fills an 8-bit port,
// SaveGWorldAsBMP stores it, and the tests inspect the file's bytes or send them back through
// Draw. PrepareGraphics runs before each test, since the fixture calls it in SetUp.
class BMP : public ::testing::Test {
 protected:
  void SetUp() override { PrepareGraphics(); }
};

// Low byte first, as BMP stores its numbers: 0x1234 becomes 34 12. Bits above the sixteenth are
// dropped.
void U16(std::vector<uint8_t>* out, uint32_t v) {
  out->push_back(uint8_t(v));
  out->push_back(uint8_t(v >> 8));
}
void U32(std::vector<uint8_t>* out, uint32_t v) {
  for (int s = 0; s < 32; s += 8) out->push_back(uint8_t(v >> s));
}

// The two fields with defaults stand last, so a brace list can stop at the pixels. headerSize must
// be at least 40, because BuildBMP subtracts 40 from it without a sign. The pixels are copied as
// given, so row padding and row order are up to the caller.
struct BMPSpec {
  int32_t width, height;
  uint16_t bits;
  uint32_t compression;
  std::vector<uint32_t> colors;  // 0xRRGGBB
  std::vector<uint8_t> pixels;   // as stored
  uint32_t headerSize = 40;
  uint32_t colorsUsed = 0;
};

// Follows the spec even where its fields contradict each other, which is how the refusal tests get
// their broken files.
std::vector<uint8_t> BuildBMP(const BMPSpec& s) {
  std::vector<uint8_t> b = {'B', 'M'};
  U32(&b, 0);
  U32(&b, 0);
  // Offset of the pixel data: 14 bytes of file header, the info header, then 4 bytes a colour.
  // Four colours after a 40-byte header give 14 + 40 + 16 = 70.
  U32(&b, 14 + s.headerSize + uint32_t(s.colors.size()) * 4);
  U32(&b, s.headerSize);
  U32(&b, uint32_t(s.width));
  // A negative height keeps its two's complement bits, which is how BMP marks rows stored top
  // first.
  U32(&b, uint32_t(s.height));
  U16(&b, 1);
  U16(&b, s.bits);
  U32(&b, s.compression);
  U32(&b, uint32_t(s.pixels.size()));
  U32(&b, 2834);
  U32(&b, 2834);
  // A nonzero colorsUsed replaces the true count, so a file can claim more colours than it holds.
  U32(&b, s.colorsUsed ? s.colorsUsed : uint32_t(s.colors.size()));
  U32(&b, 0);
  // Fills the part of a longer header beyond the first 40 bytes. The filler is not zero, so a
  // reader that took it for colours would give visibly wrong pixels.
  b.resize(b.size() + (s.headerSize - 40), 0xEE);
  // Written low byte first, 0xRRGGBB lands in the file as blue, green, red and a zero byte, the
  // order of a BMP colour entry.
  for (uint32_t c : s.colors) U32(&b, c & 0xFFFFFF);
  b.insert(b.end(), s.pixels.begin(), s.pixels.end());
  return b;
}

// Reads the BMP into a fresh white 24-bit port of its size: the pixels as
// 0xRRGGBB row by row, empty on failure (text then holds the reason).
std::vector<uint32_t> Draw(const std::vector<uint8_t>& bmp, int16_t width, int16_t height,
                           std::string* reason = nullptr) {
  GWorldPtr world = NewGWorldAtScaleOne(width, height, 24);
  GrafPtr previous = GetPort();
  SetPort(world);
  Rect all{0, 0, height, width};
  // Starts from white, so a pixel the reader leaves untouched differs from one it sets to entry 0,
  // which is black in kColors.
  EraseRect(&all);
  // Filled beforehand so that a refusal which leaves the text alone shows up as "junk" in the
  // comparison.
  char text[kBMPTextSize] = "junk";
  Handle h = HandleOf(bmp);
  bool ok = ReadBMP(h, &all, text);
  DisposeHandleGuarded(h);
  if (reason) *reason = text;
  std::vector<uint32_t> out;
  if (ok) {
    uint8_t* pixels;
    int32_t rowBytes;
    GetGWorldBuffers(world, nullptr, &pixels, &rowBytes, nullptr, nullptr, nullptr, nullptr);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        // Rows are rowBytes apart, which need not be width * 3. Within a pixel the bytes are blue,
        // green, red, hence p[2] for the high part.
        const uint8_t* p = pixels + y * rowBytes + x * 3;
        out.push_back(uint32_t(p[2]) << 16 | p[1] << 8 | p[0]);
      }
  }
  // The earlier port becomes current again before the world goes, so the current port never points
  // at a disposed one.
  SetPort(previous);
  DisposeGWorld(world);
  return out;
}

const std::vector<uint32_t> kColors = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};

TEST_F(BMP, EveryDepthIsDrawnUpright) {
  // 3 x 2; the expected image is top row {R, G, B}, bottom row {B, black, R}.
  const std::vector<uint32_t> expected = {0xFF0000, 0x00FF00, 0x0000FF,
                                          0x0000FF, 0x000000, 0xFF0000};
  // At 4 bits, 0x12 0x30 holds the indexes 1, 2, 3 and one spare nibble. At 24 bits, three pixels
  // take 9 bytes and 3 of padding. The 9 in each 32-bit pixel is the fourth byte, which must not
  // affect the colour.
  const struct {
    const char* name;
    uint16_t bits;
    std::vector<uint8_t> topRow, bottomRow;  // stored rows, padded to 4 bytes
    std::vector<uint32_t> colors;
  } cases[] = {
      {"4-bit", 4, {0x12, 0x30, 0, 0}, {0x30, 0x10, 0, 0}, kColors},
      {"8-bit", 8, {1, 2, 3, 0}, {3, 0, 1, 0}, kColors},
      {"24-bit",
       24,
       {0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0},
       {255, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0},
       {}},
      {"32-bit",
       32,
       {0, 0, 255, 9, 0, 255, 0, 9, 255, 0, 0, 9},
       {255, 0, 0, 9, 0, 0, 0, 9, 0, 0, 255, 9},
       {}},
  };
  for (const auto& c : cases) {
    for (bool topDown : {false, true}) {
      // Height and row order change together: 2 with the bottom row first, -2 with the top row
      // first. Both have to give the same picture.
      BMPSpec s{3, topDown ? -2 : 2, c.bits, 0, c.colors, {}};
      const auto& first = topDown ? c.topRow : c.bottomRow;
      const auto& second = topDown ? c.bottomRow : c.topRow;
      s.pixels = first;
      s.pixels.insert(s.pixels.end(), second.begin(), second.end());
      EXPECT_EQ(Draw(BuildBMP(s), 3, 2), expected)
          << c.name << (topDown ? " top-down" : " bottom-up");
    }
  }
}

TEST_F(BMP, OneBitTakesEntriesZeroAndOne) {
  // The highest bit is the leftmost pixel: 0xA5 is 1010 0101, and the top two bits of 0x80 add 1
  // and 0. The other six bits lie beyond the width of 10.
  BMPSpec s{10, 1, 1, 0, {0x112233, 0xAABBCC}, {0xA5, 0x80, 0, 0}};
  std::vector<uint32_t> got = Draw(BuildBMP(s), 10, 1);
  std::vector<uint32_t> expected = {0xAABBCC, 0x112233, 0xAABBCC, 0x112233, 0x112233,
                                    0xAABBCC, 0x112233, 0xAABBCC, 0xAABBCC, 0x112233};
  EXPECT_EQ(got, expected);
}

TEST_F(BMP, SixteenColoursInBothNibbles) {
  std::vector<uint32_t> colors;
  for (uint32_t i = 0; i < 16; ++i) colors.push_back(i * 0x101010);
  // The high nibble is the left pixel, so the bytes spell the indexes 0 to 15 in order and pixel i
  // must show colour i.
  BMPSpec s{16, 1, 4, 0, colors, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
  std::vector<uint32_t> got = Draw(BuildBMP(s), 16, 1);
  for (uint32_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], i * 0x101010) << i;
}

TEST_F(BMP, ExtendedHeadersAreSkipped) {
  // The colour table has to be found by the stored header size, not at a fixed 40 bytes. Indexes 2
  // and 3 then give green and blue.
  for (uint32_t size : {108u, 124u}) {
    BMPSpec s{2, 1, 8, 0, kColors, {2, 3, 0, 0}};
    s.headerSize = size;
    EXPECT_EQ(Draw(BuildBMP(s), 2, 1), (std::vector<uint32_t>{0x00FF00, 0x0000FF})) << size;
  }
}

TEST_F(BMP, RunLengthCodes) {
  const uint32_t k = 0, R = 0xFF0000, G = 0x00FF00, B = 0x0000FF;
  // Codes come in pairs: a count and a value, or 0 followed by 0 (end of row), 1 (end of image), 2
  // (move by the next two bytes) or a literal count. Rows are stored bottom first. In "delta", 0 2
  // 2 1 moves two right and one up, so the two blue pixels end the top row. In "absolute mode",
  // the 0 after 1 2 3 pads the literals to an even length.
  const struct {
    const char* name;
    uint32_t compression;
    int32_t width, height;
    std::vector<uint8_t> codes;
    std::vector<uint32_t> expected;  // top row first
  } cases[] = {
      // Runs covering part of a row leave the rest at entry 0.
      {"partial row", 1, 4, 1, {2, 1, 0, 0, 0, 1}, {R, R, k, k}},
      {"absolute mode, padded",
       1,
       4,
       2,
       {0, 3, 1, 2, 3, 0, 0, 0, 1, 3, 0, 1},
       {B, k, k, k, R, G, B, k}},
      {"delta", 1, 4, 2, {0, 2, 2, 1, 2, 3, 0, 1}, {k, k, B, B, k, k, k, k}},
      {"RLE4 run", 2, 4, 1, {4, 0x12, 0, 1}, {R, G, R, G}},
      {"RLE4 absolute", 2, 4, 1, {0, 3, 0x32, 0x10, 1, 0x30, 0, 1}, {B, G, R, B}},
      // Codes that would leave the image end it; what was decoded stays.
      {"run past the row", 1, 2, 1, {5, 1, 0, 1}, {R, R}},
      {"delta past the image", 1, 2, 1, {1, 2, 0, 2, 0, 9, 1, 3}, {G, k}},
      {"rows past the image", 1, 2, 1, {0, 0, 0, 0, 0, 0, 2, 3, 0, 1}, {k, k}},
      {"no end code", 1, 2, 1, {1, 3}, {B, k}},
      {"absolute run cut short", 1, 4, 1, {0, 200, 1, 2}, {k, k, k, k}},
  };
  for (const auto& c : cases) {
    BMPSpec s{c.width,       c.height, uint16_t(c.compression == 1 ? 8 : 4),
              c.compression, kColors,  c.codes};
    EXPECT_EQ(Draw(BuildBMP(s), int16_t(c.width), int16_t(c.height)), c.expected) << c.name;
  }
}

// Starts from one good file and spoils a single property at a time, so each expected text belongs
// to that property.
TEST_F(BMP, BadFilesAreRefusedWithTheirText) {
  BMPSpec good{2, 2, 8, 0, kColors, {1, 1, 0, 0, 1, 1, 0, 0}};
  const std::vector<uint8_t> whole = BuildBMP(good);
  std::vector<uint8_t> badType = whole;
  badType[0] = 'X';
  BMPSpec sixteen{2, 1, 16, 0, {}, {0, 0, 0, 0}};
  BMPSpec tooManyColors = good;
  // Four bytes a colour make this exactly 2^32, which wraps to 0 in 32-bit arithmetic, so a plain
  // size check would let it through.
  tooManyColors.colorsUsed = 0x40000000;
  BMPSpec shortData = good;
  // The image needs 8 bytes, two rows of 2 pixels padded to 4; 5 are left.
  shortData.pixels.resize(5);
  BMPSpec zeroWidth = good;
  zeroWidth.width = 0;
  BMPSpec hugeHeight = good;
  // INT_MIN has no positive counterpart in 32 bits, so it cannot be negated like other top-down
  // heights.
  hugeHeight.height = INT_MIN;
  BMPSpec wide = good;
  // Rect coordinates are 16-bit and end at 32767, so this width cannot be represented.
  wide.width = 40000;
  BMPSpec coreHeader = good;
  std::vector<uint8_t> core = BuildBMP(coreHeader);
  core[14] = 12;  // the old 12-byte header
  const struct {
    const char* name;
    std::vector<uint8_t> bmp;
    const char* text;
  } cases[] = {
      {"empty", {}, "BMP: Bad header."},
      {"bad type", badType, "BMP: Bad header."},
      {"header cut", std::vector<uint8_t>(whole.begin(), whole.begin() + 30),
       "Can't extract bitMapInfo."},
      {"colour table past the end", BuildBMP(tooManyColors), "Can't extract bitMapInfo."},
      {"zero width", BuildBMP(zeroWidth), "Can't extract bitMapInfo."},
      {"most negative height", BuildBMP(hugeHeight), "Can't extract bitMapInfo."},
      {"wider than 16 bits", BuildBMP(wide), "Can't extract bitMapInfo."},
      {"12-byte header", core, "Can't extract bitMapInfo."},
      {"16 bits", BuildBMP(sixteen), "Can't draw a 16 bits BMP to 24-bits"},
      {"pixel data short", BuildBMP(shortData), "BMP: pixel data is shorter than the image."},
  };
  for (const auto& c : cases) {
    std::string reason;
    EXPECT_TRUE(Draw(c.bmp, 2, 2, &reason).empty()) << c.name;
    EXPECT_EQ(reason, c.text) << c.name;
  }
}

TEST_F(BMP, SizeFromTheHeaders) {
  const struct { int32_t height; } cases[] = {{7}, {-7}};
  for (const auto& c : cases) {
    // The pixels are nothing but an end code: the size has to come from the headers alone, and
    // both signs of the height give a bottom of 7.
    BMPSpec s{300, c.height, 8, 1, kColors, {0, 1}};
    Handle h = HandleOf(BuildBMP(s));
    Rect r{};
    ASSERT_TRUE(GetBMPSize(h, &r));
    EXPECT_TRUE((r.top == 0 && r.left == 0 && r.bottom == 7 && r.right == 300));
    DisposeHandleGuarded(h);
  }
  Handle bad = HandleOf({'B', 'M', 0});
  Rect r;
  EXPECT_FALSE(GetBMPSize(bad, &r));
  DisposeHandleGuarded(bad);
}

TEST_F(BMP, MutatedFilesNeverCrash) {
  // The fixed seed repeats the same mutations on every run, so a crash can be reproduced.
  std::mt19937 rng(17);
  std::vector<std::vector<uint8_t>> seeds = {
      BuildBMP(
          BMPSpec{6, 4, 8, 1, kColors, {3, 1, 0, 4, 1, 2, 3, 0, 2, 1, 2, 0, 0, 2, 1, 1, 0, 1}}),
      BuildBMP(BMPSpec{
          6, 4, 4, 2, kColors, {3, 0x12, 0, 4, 0x12, 0x30, 0, 2, 1, 1, 0, 0, 6, 0x21, 0, 1}}),
      BuildBMP(BMPSpec{3, -2, 24, 0, {}, std::vector<uint8_t>(24, 0x80)}),
  };
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> bad = seeds[size_t(round) % seeds.size()];
    int changes = 1 + int(rng() % 4);
    for (int i = 0; i < changes; ++i) bad[rng() % bad.size()] = uint8_t(rng());
    // About one file in eight is also cut, to any length from 0 to one byte less than before.
    if (rng() % 8 == 0) bad.resize(rng() % bad.size());
    // The port stays 6 x 4 whatever size the damaged header claims. The result is ignored: reading
    // may succeed or fail, but must return.
    Draw(bad, 6, 4);
    Handle h = HandleOf(bad);
    Rect r;
    GetBMPSize(h, &r);
    DisposeHandleGuarded(h);
  }
}

// An 8-bit port whose pixel (x, y) holds index(x, y).
GWorldPtr IndexedPort(int16_t width, int16_t height, uint8_t (*index)(int, int)) {
  GWorldPtr port = NewGWorldAtScaleOne(width, height, 8);
  Rect bounds;
  int32_t rowBytes;
  int16_t depth;
  uint8_t* base = GetPortPixMapInfo(port, &bounds, &rowBytes, &depth);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) base[y * rowBytes + x] = index(x, y);
  return port;
}

TEST_F(BMP, OneColourRowsAreRunsOf255) {
  // A count is one byte, so 600 equal pixels split into 255 + 255 + 90. Each row is three pairs
  // and the row end 0 0, 8 bytes in all.
  GWorldPtr port = IndexedPort(600, 2, [](int, int) -> uint8_t { return 77; });
  std::string path = TempFolder() + "/plain.bmp";
  ASSERT_TRUE(SaveGWorldAsBMP(path.c_str(), port));
  DisposeGWorld(port);
  std::vector<uint8_t> file = ReadBytes(path);
  // 1078 is 14 + 40 + 256 * 4: both headers and a full palette. The two rows follow with no
  // separate end code, as the total shows.
  ASSERT_EQ(file.size(), 1078u + 2 * 8);
  const std::vector<uint8_t> row = {255, 77, 255, 77, 90, 77, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 1078, file.begin() + 1086), row);
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 1086, file.end()), row);
  EXPECT_EQ(file[2] | file[3] << 8, int(file.size()));
  EXPECT_EQ(file[34] | file[35] << 8, int(file.size()) - 1078);  // image size
  EXPECT_EQ(file[30], 1);                                        // RLE8
}

// Runs of three equal pixels, shifted by 7 a row so that swapped or slipped rows are noticed.
// Pixel (4, 2) holds 4 / 3 + 14 = 15.
uint8_t Pattern(int x, int y) { return uint8_t((x / 3 + y * 7) % 256); }

TEST_F(BMP, WrittenFilesReadBackAndPassIdentify) {
  GWorldPtr port = IndexedPort(37, 11, Pattern);
  std::string path = TempFolder() + "/pattern.bmp";
  ASSERT_TRUE(SaveGWorldAsBMP(path.c_str(), port));
  DisposeGWorld(port);
  std::vector<uint32_t> got = Draw(ReadBytes(path), 37, 11);
  ASSERT_EQ(got.size(), 37u * 11);
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 37; ++x) {
      // Table components have 16 bits; their high bytes are what a 24-bit port shows.
      RGBColor c = (*StandardColorTable)->ctTable[Pattern(x, y)].rgb;
      uint32_t expected = uint32_t(c.red >> 8) << 16 | (c.green >> 8) << 8 | (c.blue >> 8);
      EXPECT_EQ(got[size_t(y) * 37 + x], expected) << x << "," << y;
    }
  // Comes after the read-back checks, so those count even without the tool.
  if (!ToolPresent("identify")) GTEST_SKIP() << "ImageMagick's identify is not installed";
  std::string output;
  EXPECT_EQ(RunTool({"identify", path}, &output), 0) << output;
  EXPECT_NE(output.find("37x11"), std::string::npos) << output;
}

TEST_F(BMP, WriterRefusesWhatItCannotWrite) {
  GWorldPtr colour = NewGWorldAtScaleOne(4, 4, 24);
  std::string path = TempFolder() + "/never.bmp";
  EXPECT_FALSE(SaveGWorldAsBMP(path.c_str(), colour));
  EXPECT_FALSE(FileExists(path.c_str()));
  DisposeGWorld(colour);
  GWorldPtr port = IndexedPort(4, 4, Pattern);
  EXPECT_FALSE(SaveGWorldAsBMP((TempFolder() + "/no/such/folder/x.bmp").c_str(), port));
  DisposeGWorld(port);
}

// Before the colour tables are built (or when building them failed) a
// colour port cannot say what its indexes mean: the writer refuses rather
// than write an all-black palette. A grey port's palette is fixed.
TEST_F(BMP, PortsWithoutTheirColourTable) {
  const CTabHandle standard = StandardColorTable, grey = GreyColorTable;
  StandardColorTable = nullptr;
  GreyColorTable = nullptr;
  GWorldPtr port = IndexedPort(3, 1, [](int x, int) -> uint8_t { return uint8_t(x * 127); });
  const std::string path = TempFolder() + "/untabled.bmp";
  EXPECT_FALSE(SaveGWorldAsBMP(path.c_str(), port));
  EXPECT_FALSE(FileExists(path.c_str()));
  // The same port, now grey, can be saved while both tables are still null.
  port->device = kGreyDevice;
  const bool saved = SaveGWorldAsBMP(path.c_str(), port);
  // Restored before the assertions: a failing ASSERT returns at once and would leave later tests
  // without tables.
  StandardColorTable = standard;
  GreyColorTable = grey;
  DisposeGWorld(port);
  ASSERT_TRUE(saved);
  const std::vector<uint8_t> file = ReadBytes(path);
  ASSERT_GE(file.size(), 1078u);
  for (int index : {0, 127, 254, 255}) {
    // Index 0 is white and 255 black: 127 gives (65535 - 32639) >> 8 = 128, and in general v is
    // 255 - index.
    const uint8_t v = uint8_t((0xFFFF - 257 * index) >> 8);
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 54 + 4 * index, file.begin() + 58 + 4 * index),
              (std::vector<uint8_t>{v, v, v, 0}))
        << index;
  }
}

}  // namespace images_bmp_test
