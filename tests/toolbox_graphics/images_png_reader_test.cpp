// The PNG reader: each colour type and filter decoded to the right pixels,
// the refusals (CRC, depths, interlacing, palettes, sizes, filters,
// overlong data), the size queries, and mutated files under the sanitizers.
#include <gtest/gtest.h>

#include <random>

#include "tests/toolbox_graphics/images_test_support.h"

namespace images_png_reader_test {

using namespace images_test;

class PNGReader : public ::testing::Test {
 protected:
  void SetUp() override { PrepareGraphics(); }
};

// Decodes and returns the pixels; empty when the reader refuses.
std::vector<RGBA> Decode(const std::vector<uint8_t>& png, int* width = nullptr) {
  Handle h = HandleOf(png);
  GWorldPtr world = DecodePNGToGWorld(h);
  DisposeHandleGuarded(h);
  // A refusal returns before width is written, so a caller that wants to read it has to initialise
  // it.
  if (!world) return {};
  // The right edge equals the width only because the decoded world starts at column 0.
  if (width) *width = world->portBits.bounds.right;
  std::vector<RGBA> pixels = PixelsOf(world);
  DisposeGWorld(world);
  return pixels;
}

// Rows with a filter byte 0 before each.
std::vector<uint8_t> Unfiltered(const std::vector<std::vector<uint8_t>>& rows) {
  std::vector<uint8_t> raw;
  for (const auto& row : rows) {
    raw.push_back(0);
    raw.insert(raw.end(), row.begin(), row.end());
  }
  return raw;
}

// A known answer for the CRC by itself: a wrong polynomial, starting value or final inversion
// would each change it. When other tests fail too, look here first, as chunks are accepted or
// refused by this sum.
TEST_F(PNGReader, CrcOfAbc) { EXPECT_EQ(PNGCrc32("abc", 3), 0x352441C2u); }

TEST_F(PNGReader, EachColourTypeGivesItsPixels) {
  const std::vector<uint8_t> palette = {255, 0, 0, 0, 255, 0, 0, 0, 255};
  // Types 0, 2, 3, 4 and 6 are grey, RGB, indexed, grey with alpha and RGBA, taking 1, 3, 1, 2 and
  // 4 samples a pixel. In the 4-bit cases one byte is a whole row. The grey 0x58 holds 5 and 8,
  // which times 17 give 85 and 136; the indexed 0x20 holds the indexes 2 and 0, which are not
  // scaled and give blue and red.
  const struct {
    const char* name;
    uint8_t depth, type;
    std::vector<std::vector<uint8_t>> rows;  // 2 x 2 pixels
    std::vector<uint8_t> palette;
    std::vector<RGBA> expected;
  } cases[] = {
      {"grey",
       8,
       0,
       {{0, 100}, {200, 255}},
       {},
       {{0, 0, 0, 255}, {100, 100, 100, 255}, {200, 200, 200, 255}, {255, 255, 255, 255}}},
      {"RGB",
       8,
       2,
       {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}},
       {},
       {{1, 2, 3, 255}, {4, 5, 6, 255}, {7, 8, 9, 255}, {10, 11, 12, 255}}},
      {"indexed",
       8,
       3,
       {{0, 1}, {2, 0}},
       palette,
       {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 0, 0, 255}}},
      {"grey with alpha",
       8,
       4,
       {{10, 0, 20, 128}, {30, 255, 40, 1}},
       {},
       {{10, 10, 10, 0}, {20, 20, 20, 128}, {30, 30, 30, 255}, {40, 40, 40, 1}}},
      {"RGBA",
       8,
       6,
       {{1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15, 16}},
       {},
       {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}}},
      // 4-bit samples, high nibble first; grey scaled to 0..255.
      {"4-bit grey",
       4,
       0,
       {{0x0F}, {0x58}},
       {},
       {{0, 0, 0, 255}, {255, 255, 255, 255}, {85, 85, 85, 255}, {136, 136, 136, 255}}},
      {"4-bit indexed",
       4,
       3,
       {{0x01}, {0x20}},
       palette,
       {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 0, 0, 255}}},
  };
  for (const auto& c : cases) {
    std::vector<RGBA> got = Decode(BuildPNG(2, 2, c.depth, c.type, Unfiltered(c.rows), c.palette));
    EXPECT_TRUE(got == c.expected) << c.name;
  }
}

// Filters each row of an RGB image with the given filter, as a writer would.
std::vector<uint8_t> Filtered(const std::vector<std::vector<uint8_t>>& rows, int bpp,
                              const std::vector<int>& filters) {
  std::vector<uint8_t> raw;
  // The row above the first counts as zeros. Its length comes from rows[0], so there must be at
  // least one row and all must be equally long.
  std::vector<uint8_t> previous(rows[0].size(), 0);
  for (size_t y = 0; y < rows.size(); ++y) {
    raw.push_back(uint8_t(filters[y]));
    const auto& row = rows[y];
    for (size_t i = 0; i < row.size(); ++i) {
      // Here a is the same channel of the pixel to the left, b the byte above, c the one above to
      // the left, with zeros outside the image. They are taken from the original rows and not from
      // the filtered output, because the reader has already restored those bytes when it needs
      // them.
      int a = i >= size_t(bpp) ? row[i - bpp] : 0, b = previous[i],
          c = i >= size_t(bpp) ? previous[i - bpp] : 0;
      // Stays 0 for filter 0, whose rows go out unchanged.
      int predictor = 0;
      switch (filters[y]) {
        case 1:
          predictor = a;
          break;
        case 2:
          predictor = b;
          break;
        case 3:
          // The sum is made in int, before any wrap to a byte: 200 and 100 give 150, where an
          // 8-bit sum would give 22.
          predictor = (a + b) / 2;
          break;
        case 4: {
          int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
          // Ties go to a, then b, then c, and the reader must break them alike. With a = 0, b =
          // 180 and c = 120, p is 60 and the distances are 60, 120 and 60: a wins over c, and the
          // other choice would predict 120 instead of 0.
          predictor = pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
          break;
        }
      }
      // The difference wraps modulo 256: 10 with a predictor of 60 is stored as 206, and the
      // reader's 206 + 60 = 266 wraps back to 10.
      raw.push_back(uint8_t(row[i] - predictor));
    }
    previous = row;
  }
  return raw;
}

TEST_F(PNGReader, EveryFilterUnfiltersToTheSameImage) {
  std::mt19937 rng(3);
  std::vector<std::vector<uint8_t>> rows(6, std::vector<uint8_t>(5 * 3));
  // Few distinct values, so that Paeth's ties are met often.
  for (auto& row : rows)
    for (auto& b : row) b = uint8_t(rng() % 5 * 60);
  // The unfiltered decoding is the reference for all the others.
  std::vector<RGBA> expected = Decode(BuildPNG(5, 6, 8, 2, Filtered(rows, 3, {0, 0, 0, 0, 0, 0})));
  ASSERT_EQ(expected.size(), 30u);
  // Ties the reference to the source bytes, since otherwise a fault common to all filters would go
  // unseen. Pixel 7 of a 5-wide image is column 2 of row 1, so its bytes start at 6.
  EXPECT_EQ(expected[7], (RGBA{rows[1][6], rows[1][7], rows[1][8], 255}));
  for (int filter = 1; filter <= 4; ++filter) {
    std::vector<RGBA> got =
        Decode(BuildPNG(5, 6, 8, 2, Filtered(rows, 3, std::vector<int>(6, filter))));
    EXPECT_TRUE(got == expected) << "filter " << filter;
  }
  // With mixed filters each row must be predicted from the restored row above, whatever filter
  // that one had. Paeth comes first here, where the row above is all zeros.
  EXPECT_TRUE(Decode(BuildPNG(5, 6, 8, 2, Filtered(rows, 3, {4, 3, 2, 1, 0, 4}))) == expected);
}

TEST_F(PNGReader, IndexPastThePaletteRepeatsThePreviousColour) {
  std::vector<uint8_t> palette = {10, 20, 30, 40, 50, 60};
  // The palette has entries 0 and 1 only. Index 9 comes first and has no colour before it, so it
  // gives black; index 7 repeats the colour that index 1 gave.
  std::vector<RGBA> got = Decode(BuildPNG(4, 1, 8, 3, Unfiltered({{9, 1, 7, 0}}), palette));
  std::vector<RGBA> expected = {
      {0, 0, 0, 255}, {40, 50, 60, 255}, {40, 50, 60, 255}, {10, 20, 30, 255}};
  EXPECT_TRUE(got == expected);
}

TEST_F(PNGReader, ShortDataLeavesTheRemainingRowsBlack) {
  // One row of the three that the header promises. Missing rows are accepted, unlike surplus data,
  // which BadFilesAreRefused expects to fail.
  std::vector<uint8_t> raw = Unfiltered({{200, 200}});
  std::vector<RGBA> got = Decode(BuildPNG(2, 3, 8, 0, raw));
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[1], (RGBA{200, 200, 200, 255}));
  EXPECT_EQ(got[5], (RGBA{0, 0, 0, 255}));
}

// Replaces the chunk of the given type (first one) by new data, CRC redone.
std::vector<uint8_t> WithCorruptCrc(std::vector<uint8_t> png, const char* type) {
  // Walks the chunks from behind the 8-byte signature. Each takes 12 bytes besides its data:
  // length, type and CRC, four each. If the type is not found, the file comes back unchanged.
  for (size_t at = 8; at + 12 <= png.size();) {
    uint32_t length = uint32_t(png[at]) << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
    if (std::memcmp(&png[at + 4], type, 4) == 0) {
      // Flips bits in the last byte of the CRC and leaves the data alone, so nothing but the CRC
      // check can refuse the file.
      png[at + 8 + length + 3] ^= 0x55;
      return png;
    }
    at += 12 + length;
  }
  return png;
}

TEST_F(PNGReader, BadFilesAreRefused) {
  const std::vector<uint8_t> grey = Unfiltered({{1, 2}, {3, 4}});
  const std::vector<uint8_t> good = BuildPNG(2, 2, 8, 0, grey);
  std::vector<uint8_t> withText = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  AddChunk(&withText, "IHDR", Header(2, 2, 8, 0));
  AddChunk(&withText, "tEXt", {'a', 0, 'b'});
  AddChunk(&withText, "IDAT", Deflate(grey));
  AddChunk(&withText, "IEND", {});
  // Shows that a file with a text chunk is accepted, so the later refusal of its corrupted copy is
  // due to the CRC and not to the chunk being there.
  ASSERT_FALSE(Decode(withText).empty());

  // Both palettes are valid and every index is 0, so the repeated PLTE is the only thing to
  // refuse.
  std::vector<uint8_t> twoPalettes = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  AddChunk(&twoPalettes, "IHDR", Header(2, 2, 8, 3));
  AddChunk(&twoPalettes, "PLTE", {1, 2, 3});
  AddChunk(&twoPalettes, "PLTE", {1, 2, 3});
  AddChunk(&twoPalettes, "IDAT", Deflate(Unfiltered({{0, 0}, {0, 0}})));
  AddChunk(&twoPalettes, "IEND", {});

  std::vector<uint8_t> interlaced = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  // The last argument sets the interlace method to 1; the pixel data is the same as in the good
  // file.
  AddChunk(&interlaced, "IHDR", Header(2, 2, 8, 0, 1));
  AddChunk(&interlaced, "IDAT", Deflate(grey));
  AddChunk(&interlaced, "IEND", {});

  std::vector<uint8_t> badSignature = good;
  badSignature[1] = 'Q';
  // The image needs 6 bytes, two rows of a filter byte and two samples; 1000 more follow.
  std::vector<uint8_t> overlong = grey;
  overlong.insert(overlong.end(), 1000, 0);

  // The filters end at 4, so 5 is unknown. 40000 is above 32767, the largest 16-bit coordinate. At
  // 32767 x 32767 RGBA each side still fits, but a row takes 131069 bytes with its filter byte,
  // and all rows together about 4.29 billion, far more than a signed 32-bit count can hold.
  const struct {
    const char* name;
    std::vector<uint8_t> png;
  } cases[] = {
      {"bad signature", badSignature},
      {"bad CRC on IHDR", WithCorruptCrc(good, "IHDR")},
      {"bad CRC on IDAT", WithCorruptCrc(good, "IDAT")},
      {"bad CRC on an ancillary chunk", WithCorruptCrc(withText, "tEXt")},
      {"16-bit", BuildPNG(2, 2, 16, 0, Unfiltered({{1, 2, 3, 4}, {5, 6, 7, 8}}))},
      {"1-bit", BuildPNG(2, 2, 1, 0, Unfiltered({{0x80}, {0x40}}))},
      {"4-bit RGB does not exist", BuildPNG(2, 2, 4, 2, Unfiltered({{1, 2, 3}, {4, 5, 6}}))},
      {"interlaced", interlaced},
      {"second PLTE", twoPalettes},
      {"indexed without PLTE", BuildPNG(2, 2, 8, 3, Unfiltered({{0, 0}, {0, 0}}))},
      {"unknown filter", BuildPNG(2, 1, 8, 0, {5, 1, 2})},
      {"zero width", BuildPNG(0, 2, 8, 0, {0, 0})},
      {"wider than 16 bits", BuildPNG(40000, 1, 8, 0, Unfiltered({std::vector<uint8_t>(40000)}))},
      {"rows past 32 bits", BuildPNG(32767, 32767, 8, 6, grey)},
      {"more data than rows", BuildPNG(2, 2, 8, 0, overlong)},
      {"IDAT not zlib",
       [&] {
         std::vector<uint8_t> png = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
         AddChunk(&png, "IHDR", Header(2, 2, 8, 0));
         // Read as a zlib header, 1 and 2 make 258, which is not a multiple of 31.
         AddChunk(&png, "IDAT", {1, 2, 3, 4});
         AddChunk(&png, "IEND", {});
         return png;
       }()},
  };
  for (const auto& c : cases) {
    // Catches whatever the reader prints when it refuses, to keep it out of the test log; the text
    // itself is not checked.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(Decode(c.png).empty()) << c.name;
    testing::internal::GetCapturedStdout();
  }
}

TEST_F(PNGReader, TruncatedFilesAreRefused) {
  std::vector<uint8_t> png =
      BuildPNG(3, 3, 8, 2,
               Unfiltered({std::vector<uint8_t>(9, 7), std::vector<uint8_t>(9, 8),
                           std::vector<uint8_t>(9, 9)}));
  // Cut before IEND: the image is whole, so only shorter cuts must fail.
  size_t withoutEnd = png.size() - 12;
  // Tries every length from the empty file up to one byte short of where the 12-byte IEND chunk
  // starts, so a cut falls inside each field of the earlier chunks.
  for (size_t n = 0; n < withoutEnd; ++n) {
    testing::internal::CaptureStdout();
    EXPECT_TRUE(Decode(std::vector<uint8_t>(png.begin(), png.begin() + n)).empty()) << n;
    testing::internal::GetCapturedStdout();
  }
}

TEST_F(PNGReader, SizeQueries) {
  // 300 is 0x012C and needs two bytes, so a width read in the wrong byte order would show.
  std::vector<uint8_t> png = BuildPNG(300, 20, 8, 0, Unfiltered({std::vector<uint8_t>(300)}));
  Handle h = HandleOf(png);
  Rect r{};
  EXPECT_TRUE(IsPNGData(h));
  ASSERT_TRUE(GetPNGSize(h, &r));
  EXPECT_TRUE((r.top == 0 && r.left == 0 && r.bottom == 20 && r.right == 300));
  DisposeHandleGuarded(h);

  std::string path = TempFolder() + "/size.png";
  ASSERT_TRUE(WriteBytes(path, png));
  // Cleared so that the values left by GetPNGSize cannot pass for those of the file query.
  r = Rect{};
  // The stream is opened in the call and the test keeps no pointer to it, so closing it is left to
  // GetPNGFileSize.
  ASSERT_TRUE(GetPNGFileSize(std::fopen(path.c_str(), "rb"), &r));
  EXPECT_EQ(r.right, 300);
  EXPECT_EQ(r.bottom, 20);
  // Twenty bytes take in the signature, the chunk's length and type, and the width at 16 to 19,
  // but not the height that follows.
  ASSERT_TRUE(WriteBytes(path, std::vector<uint8_t>(png.begin(), png.begin() + 20)));
  EXPECT_FALSE(GetPNGFileSize(std::fopen(path.c_str(), "rb"), &r));

  Handle notPNG = HandleOf({'G', 'I', 'F', '8', '9', 'a', 0, 0, 0});
  EXPECT_FALSE(IsPNGData(notPNG));
  EXPECT_FALSE(GetPNGSize(notPNG, &r));
  DisposeHandleGuarded(notPNG);
  EXPECT_FALSE(IsPNGData(nullptr));
}

TEST_F(PNGReader, MutatedFilesNeverCrash) {
  std::mt19937 rng(11);
  std::vector<std::vector<uint8_t>> rows(8, std::vector<uint8_t>(8 * 4));
  for (auto& row : rows)
    for (auto& b : row) b = uint8_t(rng() % 4);
  // The rows use all five filters, so a mutated file that gets past the CRC checks could reach any
  // of them.
  std::vector<uint8_t> png = BuildPNG(8, 8, 8, 6, Filtered(rows, 4, {0, 1, 2, 3, 4, 0, 1, 2}));
  // Counts the rounds that still give an image. The test asks only that at least one was refused;
  // its main point is that all rounds finish.
  int decoded = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> bad = png;
    int changes = 1 + int(rng() % 4);
    // Any byte may be hit, signature and chunk lengths included. One may also be overwritten with
    // the value it already had, which leaves the file whole.
    for (int i = 0; i < changes; ++i) bad[rng() % bad.size()] = uint8_t(rng());
    // One round in eight is cut as well, possibly to nothing.
    if (rng() % 8 == 0) bad.resize(rng() % bad.size());
    testing::internal::CaptureStdout();
    decoded += Decode(bad).empty() ? 0 : 1;
    testing::internal::GetCapturedStdout();
  }
  // Almost every mutation breaks a CRC; those that do not (in the
  // signature's tail or a CRC-less cut after IEND) may still decode.
  EXPECT_LT(decoded, 3000);
}

TEST_F(PNGReader, ReadsAFileWrittenByAnotherProgram) {
  // Made once with ImageMagick (7 x 5 RGBA, its own filters and zlib
  // settings); the .rgba file holds the expected pixels.
  std::vector<uint8_t> png = ReadBytes(std::string(KORVALIN_FIXTURES) + "/images/magick_rgba.png");
  std::vector<uint8_t> rgba =
      ReadBytes(std::string(KORVALIN_FIXTURES) + "/images/magick_rgba.rgba");
  ASSERT_FALSE(png.empty());
  ASSERT_EQ(rgba.size(), 7u * 5 * 4);
  // Decode writes the width only on success, so it starts from a known value.
  int width = 0;
  std::vector<RGBA> got = Decode(png, &width);
  // The loop reads 35 pixels, four bytes each from rgba, so both sizes have to be settled first.
  ASSERT_EQ(got.size(), 35u);
  EXPECT_EQ(width, 7);
  for (size_t i = 0; i < 35; ++i)
    EXPECT_EQ(got[i], (RGBA{rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2], rgba[i * 4 + 3]})) << i;
}

}  // namespace images_png_reader_test
