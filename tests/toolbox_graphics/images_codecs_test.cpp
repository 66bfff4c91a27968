// Codecs for other formats: the encoder chosen by type, JPEG quality as
// ImageMagick reports it, colour depth with and without alpha, decoding
// PNG, JPEG and BMP data, and refusal of data no decoder reads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "tests/toolbox_graphics/images_test_support.h"

namespace images_codecs_test {

using namespace images_test;

// Encodes small offscreens with EncodeGWorldImage and decodes the bytes with
// NewGWorldFromImageData, comparing signatures, header fields and pixels along the way. PNG must
// return the exact pixels, while JPEG is held to a tolerance and to full opacity. Encoded data
// travels in handles, which the tests copy out with BytesOf. The last test feeds truncated and
// randomly damaged data to the decoder.
class ImageCodecs : public ::testing::Test {
 protected:
  void SetUp() override { PrepareGraphics(); }
};

// Slow ramps suit JPEG, which would blur sharp edges beyond the tolerance used here. Steps of 8
// stay within a byte up to 32 pixels a side: 31 * 8 = 248.
std::vector<RGBA> Smooth(int width, int height, bool alpha) {
  std::vector<RGBA> pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels.push_back(
          RGBA{uint8_t(x * 8), uint8_t(y * 8), 128, alpha ? uint8_t(x * 4 + y) : uint8_t(255)});
  return pixels;
}

// The world without its alpha buffer.
GWorldPtr Opaque(GWorldPtr world) {
  DisposePtr(world->alphaBuffer);
  world->alphaBuffer = nullptr;
  return world;
}

TEST_F(ImageCodecs, TypeChoosesTheEncoder) {
  GWorldPtr world = WorldOf(8, 8, Smooth(8, 8, false));
  const struct {
    const char* type;
    std::vector<uint8_t> start;  // empty: no encoder
  } cases[] = {
      {"jpg", {0xFF, 0xD8, 0xFF}},
      {"png", {0x89, 'P', 'N', 'G'}},
      {"jpeg", {0xFF, 0xD8, 0xFF}},
      {"gif", {}},
      {"PNG", {}},  // MIME types compare exactly
      {"", {}},
  };
  for (const auto& c : cases) {
    Handle h = EncodeGWorldImage(c.type, world, 2);
    // Refused types must give a null handle, so there is nothing to compare or dispose of.
    if (c.start.empty()) {
      EXPECT_EQ(h, nullptr) << c.type;
      continue;
    }
    ASSERT_NE(h, nullptr) << c.type;
    std::vector<uint8_t> bytes = BytesOf(h);
    // Compares just the leading signature, which is enough to tell the formats apart.
    EXPECT_TRUE(std::equal(c.start.begin(), c.start.end(), bytes.begin())) << c.type;
    DisposeHandleGuarded(h);
  }
  EXPECT_EQ(EncodeGWorldImage("png", nullptr, 2), nullptr);
  DisposeGWorld(world);
}

TEST_F(ImageCodecs, PNGKeepsAlphaOnlyWhenTheOffscreenHasIt) {
  const std::vector<RGBA> pixels = Smooth(9, 7, true);
  for (bool alpha : {true, false}) {
    GWorldPtr world = WorldOf(9, 7, pixels);
    if (!alpha) Opaque(world);
    Handle h = EncodeGWorldImage("png", world, 2);
    DisposeGWorld(world);
    ASSERT_NE(h, nullptr);
    std::vector<uint8_t> bytes = BytesOf(h);
    // The colour type follows the 8-byte signature, chunk length and type (8), width and height
    // (8) and the bit depth (1), which makes offset 25. 6 is colour with alpha, 2 colour alone.
    EXPECT_EQ(bytes[25], alpha ? 6 : 2);  // IHDR colour type: 32 or 24 bits
    GWorldPtr decoded = NewGWorldFromImageData(h);
    DisposeHandleGuarded(h);
    ASSERT_NE(decoded, nullptr);
    std::vector<RGBA> got = PixelsOf(decoded);
    DisposeGWorld(decoded);
    for (size_t i = 0; i < pixels.size(); ++i) {
      RGBA expected = pixels[i];
      // Without the buffer the alpha reads as 255 but the colours stay exactly as they were, so
      // they must not be scaled by the lost alpha.
      if (!alpha) expected.a = 255;
      EXPECT_EQ(got[i], expected) << i;
    }
  }
}

TEST_F(ImageCodecs, JPEGDecodesOpaqueAndClose) {
  // The source has varying alpha on purpose: JPEG cannot store it, so every decoded pixel must
  // come back at 255.
  const std::vector<RGBA> pixels = Smooth(16, 16, true);
  GWorldPtr world = WorldOf(16, 16, pixels);
  Handle h = EncodeGWorldImage("jpg", world, 2);
  DisposeGWorld(world);
  ASSERT_NE(h, nullptr);
  GWorldPtr decoded = NewGWorldFromImageData(h);
  DisposeHandleGuarded(h);
  ASSERT_NE(decoded, nullptr);
  std::vector<RGBA> got = PixelsOf(decoded);
  DisposeGWorld(decoded);
  ASSERT_EQ(got.size(), pixels.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].a, 255) << i;
    // JPEG is lossy even at its best quality, so each component may be off by up to 8.
    EXPECT_LE(std::abs(got[i].r - pixels[i].r), 8) << i;
    EXPECT_LE(std::abs(got[i].g - pixels[i].g), 8) << i;
    EXPECT_LE(std::abs(got[i].b - pixels[i].b), 8) << i;
  }
}

TEST_F(ImageCodecs, JPEGQualityShowsInIdentify) {
  if (!ToolPresent("identify")) GTEST_SKIP() << "ImageMagick's identify is not installed";
  GWorldPtr world = WorldOf(32, 32, Smooth(32, 32, false));
  const struct {
    int16_t step;
    const char* quality;
  } cases[] = {{1, "Quality: 50"}, {2, "Quality: 100"}};
  for (const auto& c : cases) {
    Handle h = EncodeGWorldImage("jpg", world, c.step);
    std::string path = TempFolder() + "/quality" + std::to_string(c.step) + ".jpg";
    ASSERT_TRUE(WriteBytes(path, BytesOf(h)));
    DisposeHandleGuarded(h);
    std::string output;
    ASSERT_EQ(RunTool({"identify", "-verbose", path}, &output), 0) << output;
    EXPECT_NE(output.find(c.quality), std::string::npos) << c.step;
  }
  DisposeGWorld(world);
}

TEST_F(ImageCodecs, WriteGWorldImageWritesTheBestQualityEncoding) {
  GWorldPtr world = WorldOf(8, 8, Smooth(8, 8, false));
  std::string path = TempFolder() + "/written.jpg";
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(WriteGWorldImage("jpg", world, file));
  std::fclose(file);
  Handle h = EncodeGWorldImage("jpg", world, 2);
  // Equal bytes show that WriteGWorldImage uses step 2 and adds nothing around the encoding.
  EXPECT_EQ(ReadBytes(path), BytesOf(h));
  DisposeHandleGuarded(h);
  file = std::fopen(path.c_str(), "wb");
  // The caller opens and closes the file, also when the type is refused.
  EXPECT_FALSE(WriteGWorldImage("tiff", world, file));
  std::fclose(file);
  DisposeGWorld(world);
}

TEST_F(ImageCodecs, BMPDataDecodesOpaque) {
  // 2 x 1, 24 bits, bottom-up: blue then red.
  std::vector<uint8_t> bmp = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  40,
                              0,   0,   0, 2, 0, 0, 0, 1, 0, 0, 0,  1, 0, 24, 0};
  // Pads to the full 14 + 40 header bytes. The zeros include the compression field, which means
  // plain pixels.
  bmp.resize(54, 0);
  // Two pixels take 6 bytes, and two more pad the row to a multiple of 4. Stored blue first, 255 0
  // 0 is the blue pixel and 0 0 255 the red one.
  bmp.insert(bmp.end(), {255, 0, 0, 0, 0, 255, 0, 0});
  Handle h = HandleOf(bmp);
  GWorldPtr decoded = NewGWorldFromImageData(h);
  DisposeHandleGuarded(h);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(PixelsOf(decoded), (std::vector<RGBA>{{0, 0, 255, 255}, {255, 0, 0, 255}}));
  DisposeGWorld(decoded);
}

TEST_F(ImageCodecs, DataNoDecoderReadsGivesNull) {
  GWorldPtr world = WorldOf(12, 12, Smooth(12, 12, true));
  std::vector<uint8_t> png = BytesOf(EncodeGWorldImage("png", world, 2));
  std::vector<uint8_t> jpeg = BytesOf(EncodeGWorldImage("jpg", world, 2));
  DisposeGWorld(world);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"GIF cut in its screen descriptor", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}},
      {"PNG cut in its header", std::vector<uint8_t>(png.begin(), png.begin() + 20)},
      {"JPEG cut in its header", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 30)},
  };
  for (const auto& c : cases) {
    Handle h = HandleOf(c.bytes);
    EXPECT_EQ(NewGWorldFromImageData(h), nullptr) << c.name;
    DisposeHandleGuarded(h);
  }
  EXPECT_EQ(NewGWorldFromImageData(nullptr), nullptr);

  // Mutated files: whatever the libraries make of them, never a crash.
  std::mt19937 rng(23);
  for (int round = 0; round < 600; ++round) {
    std::vector<uint8_t> bad = round % 2 ? png : jpeg;
    // The first four bytes are never changed or cut off, so the data still looks like its format
    // and the damage reaches the decoder behind that check.
    for (int i = 0; i < 3; ++i) bad[4 + rng() % (bad.size() - 4)] = uint8_t(rng());
    if (rng() % 4 == 0) bad.resize(4 + rng() % (bad.size() - 4));
    Handle h = HandleOf(bad);
    // Damaged data may decode to a world or give null, and either goes straight to DisposeGWorld.
    DisposeGWorld(NewGWorldFromImageData(h));
    DisposeHandleGuarded(h);
  }
}

}  // namespace images_codecs_test
