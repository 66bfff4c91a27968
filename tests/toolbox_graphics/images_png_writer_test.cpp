// The PNG writer: the colour type chosen for each kind of image, its
// palette, the text chunks, decode(encode(x)) = x, and files that pngcheck
// accepts.
#include <gtest/gtest.h>

#include <random>

#include "tests/toolbox_graphics/images_test_support.h"

namespace images_png_writer_test {

using namespace images_test;

class PNGWriter : public ::testing::Test {
 protected:
  void SetUp() override { PrepareGraphics(); }
};

// Keeps neither length nor CRC; whether the sums are right is left to the reader and to pngcheck.
struct Chunk {
  std::string type;
  std::vector<uint8_t> data;
};

std::vector<Chunk> ChunksOf(const std::vector<uint8_t>& png) {
  std::vector<Chunk> chunks;
  // Starts behind the 8-byte signature and stops when fewer than 12 bytes, the size of an empty
  // chunk, are left.
  for (size_t at = 8; at + 12 <= png.size();) {
    uint32_t length = uint32_t(png[at]) << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
    // A length that points past the end of the file stops the walk, so the copies below stay in
    // range; the chunks found so far are returned.
    if (at + 12 + length > png.size()) break;
    chunks.push_back(
        Chunk{std::string(png.begin() + at + 4, png.begin() + at + 8),
              std::vector<uint8_t>(png.begin() + at + 8, png.begin() + at + 8 + length)});
    at += 12 + length;
  }
  return chunks;
}

// width x height pixels with `colors` distinct colours (grey when asked),
// alpha varying when asked.
std::vector<RGBA> Image(int width, int height, int colors, bool grey, bool alpha) {
  std::vector<RGBA> pixels;
  for (int i = 0; i < width * height; ++i) {
    // The colours repeat in a cycle, so the image needs at least `colors` pixels for all of them
    // to appear: 20 x 20 is enough for 300.
    int c = i % colors;
    // As 37 is odd, its multiples modulo 256 differ for c below 256, so greys stay distinct up to
    // that number. Beyond it red repeats and green tells the colours apart: c = 0 and c = 256 both
    // have red 0, but green 0 and 140.
    uint8_t r = uint8_t(c * 37), g = grey ? r : uint8_t(c / 7 * 11),
            b = grey ? r : uint8_t(c % 7 * 30 + c / 200);
    pixels.push_back(RGBA{r, g, b, alpha ? uint8_t(i * 13) : uint8_t(255)});
  }
  return pixels;
}

TEST_F(PNGWriter, ColourTypeFollowsTheImage) {
  // Alpha rules out a palette, and keepRGB rules out both grey and palette: its three-colour image
  // is still written as type 2. Without either, 256 colours are the most a palette can take, 768
  // bytes at three a colour, and 300 fall back to RGB.
  const struct {
    const char* name;
    int colors;
    bool grey, alpha, keepRGB;
    uint8_t type;
    size_t paletteBytes;
  } cases[] = {
      {"grey opaque", 50, true, false, false, 0, 0},
      {"grey with alpha", 50, true, true, false, 4, 0},
      {"colour with alpha", 50, false, true, false, 6, 0},
      {"keep RGB with alpha", 50, true, true, true, 6, 0},
      {"keep RGB opaque", 3, false, false, true, 2, 0},
      {"200 colours", 200, false, false, false, 3, 600},
      {"256 colours", 256, false, false, false, 3, 768},
      {"300 colours", 300, false, false, false, 2, 0},
  };
  for (const auto& c : cases) {
    const int width = 20, height = 20;
    std::vector<RGBA> pixels = Image(width, height, c.colors, c.grey, c.alpha);
    GWorldPtr world = WorldOf(width, height, pixels);
    Handle png = EncodePNGHandle(world, c.alpha, c.keepRGB, nullptr, nullptr, nullptr, nullptr);
    DisposeGWorld(world);
    ASSERT_NE(png, nullptr) << c.name;
    std::vector<Chunk> chunks = ChunksOf(BytesOf(png));
    ASSERT_FALSE(chunks.empty());
    EXPECT_EQ(chunks[0].type, "IHDR");
    // In IHDR the width and height take bytes 0 to 7, the depth is byte 8 and the colour type byte
    // 9.
    EXPECT_EQ(chunks[0].data[8], 8) << c.name;
    EXPECT_EQ(chunks[0].data[9], c.type) << c.name;
    // Stays 0 when there is no PLTE, which is what the other colour types expect.
    size_t paletteBytes = 0;
    for (const Chunk& chunk : chunks)
      if (chunk.type == "PLTE") paletteBytes = chunk.data.size();
    EXPECT_EQ(paletteBytes, c.paletteBytes) << c.name;
    EXPECT_EQ(chunks.back().type, "IEND");

    GWorldPtr decoded = DecodePNGToGWorld(png);
    ASSERT_NE(decoded, nullptr) << c.name;
    // Colour must survive even under alpha 0: in the grey image with alpha, pixel 256 has alpha 0
    // but grey 222.
    EXPECT_TRUE(PixelsOf(decoded) == pixels) << c.name;
    DisposeGWorld(decoded);
    DisposeHandleGuarded(png);
  }
}

// Three colours, each used twice. The expected order is that of first use in reading order, not a
// sorted one, as (9, 9, 1) comes before (5, 5, 2).
TEST_F(PNGWriter, PaletteFollowsFirstAppearance) {
  GWorldPtr world = WorldOf(3, 2,
                            {{9, 9, 1, 255},
                             {5, 5, 2, 255},
                             {9, 9, 1, 255},
                             {7, 7, 3, 255},
                             {5, 5, 2, 255},
                             {7, 7, 3, 255}});
  Handle png = EncodePNGHandle(world, false, false, nullptr, nullptr, nullptr, nullptr);
  DisposeGWorld(world);
  for (const Chunk& chunk : ChunksOf(BytesOf(png))) {
    if (chunk.type == "PLTE") {
      EXPECT_EQ(chunk.data, (std::vector<uint8_t>{9, 9, 1, 5, 5, 2, 7, 7, 3}));
    }
  }
  DisposeHandleGuarded(png);
}

TEST_F(PNGWriter, TextsBecomeLatinTextChunksInOrder) {
  GWorldPtr world = WorldOf(1, 1, {{1, 2, 3, 255}});
  const struct {
    const char *comment, *title, *author, *description;
    std::vector<std::string> keywords;
  } cases[] = {
      {"", "", nullptr, "", {"Software", "Copyright"}},
      {"c", "t", "a", "d", {"Software", "Copyright", "Title", "Author", "Description", "Comment"}},
      {nullptr, "t", nullptr, nullptr, {"Software", "Copyright", "Title"}},
  };
  for (const auto& c : cases) {
    Handle png = EncodePNGHandle(world, false, false, c.comment, c.title, c.author, c.description);
    std::vector<std::string> keywords;
    // In a tEXt chunk a zero byte parts the keyword from the text, so reading the data as a C
    // string gives just the keyword.
    for (const Chunk& chunk : ChunksOf(BytesOf(png)))
      if (chunk.type == "tEXt")
        keywords.push_back(reinterpret_cast<const char*>(chunk.data.data()));
    EXPECT_EQ(keywords, c.keywords);
    DisposeHandleGuarded(png);
  }
  // The two UTF-8 bytes C3 A9 must become the single Latin-1 byte E9.
  Handle png = EncodePNGHandle(world, false, false, nullptr, "Caf\xC3\xA9", nullptr, nullptr);
  for (const Chunk& chunk : ChunksOf(BytesOf(png))) {
    // Of the keywords expected here only Title begins with T, so the first letter is enough to
    // find it.
    if (chunk.type == "tEXt" && chunk.data[0] == 'T') {
      EXPECT_EQ(chunk.data,
                (std::vector<uint8_t>{'T', 'i', 't', 'l', 'e', 0, 'C', 'a', 'f', 0xE9}));
    }
  }
  DisposeHandleGuarded(png);
  // One world serves all the encodings above, so it is disposed of only here.
  DisposeGWorld(world);
}

TEST_F(PNGWriter, RandomImagesSurviveTheRoundTrip) {
  std::mt19937 rng(5);
  for (int round = 0; round < 20; ++round) {
    // Sizes run from 1 x 1 to 40 x 30. Opaque images of up to 256 pixels cannot have too many
    // colours for a palette, while larger ones can, so both ways of writing are tried.
    int width = 1 + int(rng() % 40), height = 1 + int(rng() % 30);
    bool alpha = rng() % 2;
    std::vector<RGBA> pixels;
    // Values in braces are evaluated from left to right, so the draws come in a fixed order and
    // the fixed seed gives the same images on each run.
    for (int i = 0; i < width * height; ++i)
      pixels.push_back(RGBA{uint8_t(rng()), uint8_t(rng() % 3), uint8_t(rng()),
                            alpha ? uint8_t(rng()) : uint8_t(255)});
    GWorldPtr world = WorldOf(int16_t(width), int16_t(height), pixels);
    Handle png = EncodePNGHandle(world, alpha, false, nullptr, nullptr, nullptr, nullptr);
    DisposeGWorld(world);
    GWorldPtr decoded = DecodePNGToGWorld(png);
    DisposeHandleGuarded(png);
    ASSERT_NE(decoded, nullptr) << round;
    EXPECT_TRUE(PixelsOf(decoded) == pixels) << round;
    DisposeGWorld(decoded);
  }
}

TEST_F(PNGWriter, PngcheckAcceptsWrittenFiles) {
  // Without the tool the test is reported as skipped and not as passed.
  if (!ToolPresent("pngcheck")) GTEST_SKIP() << "pngcheck is not installed";
  // By the rules tested in ColourTypeFollowsTheImage, these five give the colour types 0, 4, 3, 2
  // and 6 in turn.
  const struct {
    int colors;
    bool grey, alpha;
  } cases[] = {{20, true, false},
               {20, true, true},
               {100, false, false},
               {300, false, false},
               {300, false, true}};
  int n = 0;
  for (const auto& c : cases) {
    GWorldPtr world = WorldOf(40, 30, Image(40, 30, c.colors, c.grey, c.alpha));
    // All four texts are given, so the tool also checks the text chunks.
    Handle png = EncodePNGHandle(world, c.alpha, false, "comment", "title", "author", "desc");
    DisposeGWorld(world);
    // The counter gives each case a file of its own, so a rejected one is not overwritten by the
    // next.
    std::string path = TempFolder() + "/written" + std::to_string(n++) + ".png";
    ASSERT_TRUE(WriteBytes(path, BytesOf(png)));
    DisposeHandleGuarded(png);
    std::string output;
    // Acceptance is judged by the exit status alone; what the tool printed is shown only on
    // failure.
    EXPECT_EQ(RunTool({"pngcheck", "-v", path}, &output), 0) << output;
  }
}

}  // namespace images_png_writer_test
