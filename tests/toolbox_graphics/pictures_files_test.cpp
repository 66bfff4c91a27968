// Picture files: pictures another program wrote (a gradient, a two-colour
// drawing, noise) drawn as that program reads them, files too short to
// hold a picture, and broken pictures walked without harm.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/toolbox_graphics/colors_test_palette.h"
#include "tests/toolbox_graphics/images_test_support.h"
#include "toolbox/graphics/images.h"

namespace pictures_files_test {

using images_test::HandleOf;
using images_test::ReadBytes;
using images_test::WriteBytes;

std::string FixturePath(const char* name) { return std::string(KORVALIN_FIXTURES) + "/graphics/" + name; }

class PictureFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    PrepareGraphics();
    saved_ = GetPort();
  }
  void TearDown() override { SetPort(saved_); }
  GrafPtr saved_ = nullptr;
};

// The picture drawn into a white offscreen of its frame.
GWorldPtr Play(PicHandle pic) {
  Rect frame;
  GetPictFrame(pic, &frame);
  int16_t width = int16_t(frame.right - frame.left), height = int16_t(frame.bottom - frame.top);
  GWorldPtr world = NewGWorldAtScaleOne(width, height, 24);
  if (!world) return nullptr;
  SetPort(world);
  BackColor(whiteColor);
  Rect all{0, 0, height, width};
  EraseRect(&all);
  DrawPicture(pic, &all);
  return world;
}

TEST_F(PictureFiles, PicturesOfAnotherProgramLookAsItReadsThem) {
  // Each .pict was written by ImageMagick from a generated image; the .png
  // beside it is ImageMagick's own reading of that file.
  const char* const names[] = {"pict_gradient", "pict_two_colours", "pict_noise"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    PicHandle pic = ReadPICTFile(FixturePath((std::string(name) + ".pict").c_str()).c_str());
    ASSERT_NE(pic, nullptr);
    GWorldPtr played = Play(pic);
    ASSERT_NE(played, nullptr);
    Handle png = HandleOf(ReadBytes(FixturePath((std::string(name) + ".png").c_str())));
    GWorldPtr expected = DecodePNGToGWorld(png);
    ASSERT_NE(expected, nullptr);
    ASSERT_EQ(expected->portRect.right, played->portRect.right);
    ASSERT_EQ(expected->portRect.bottom, played->portRect.bottom);
    int differing = 0;
    for (int16_t v = 0; v < played->portRect.bottom; ++v) {
      for (int16_t h = 0; h < played->portRect.right; ++h) {
        RGBColor a{}, b{};
        SetPort(played);
        GetPortPixel(h, v, &a);
        SetPort(expected);
        GetPortPixel(h, v, &b);
        auto near = [](uint16_t x, uint16_t y) { return std::abs((x >> 8) - (y >> 8)) <= 2; };
        if (!near(a.red, b.red) || !near(a.green, b.green) || !near(a.blue, b.blue)) ++differing;
      }
    }
    EXPECT_EQ(differing, 0);
    SetPort(saved_);
    DisposeGWorld(played);
    DisposeGWorld(expected);
    DisposeHandle(png);
    DisposeHandle(pic);
  }
}

TEST_F(PictureFiles, FilesWithoutAPictureAreRefused) {
  std::vector<uint8_t> good = ReadBytes(FixturePath("pict_gradient.pict"));
  ASSERT_GT(good.size(), 512u);
  std::string folder = NewTestFolder();
  ASSERT_FALSE(folder.empty());
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 512)},
      {"empty", {}},
      {"bare picture", std::vector<uint8_t>(good.begin() + 512, good.end())},
      {"cut in the rows", std::vector<uint8_t>(good.begin(), good.end() - 40)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = folder + "/case.pict";
    ASSERT_TRUE(WriteBytes(path, c.bytes));
    PicHandle pic = ReadPICTFile(path.c_str());
    EXPECT_EQ(pic, nullptr);
    if (pic) DisposeHandle(pic);
  }
  EXPECT_EQ(ReadPICTFile((folder + "/missing.pict").c_str()), nullptr);
}

TEST_F(PictureFiles, FrameComesOutInMachineOrderForEveryVariant) {
  const std::vector<uint8_t> big = {0, 0, 0, 1, 0, 2, 0, 30, 0, 40, 0x00, 0x11, 0x02, 0xFF};
  const std::vector<uint8_t> own = {0, 0, 1, 0, 2, 0, 30, 0, 40, 0, 0x00, 0x11, 0xCA, 0xFE};
  for (const auto& bytes : {big, own}) {
    Handle h = HandleOf(bytes);
    Rect frame{};
    GetPictFrame(h, &frame);
    EXPECT_EQ(frame.top, 1);
    EXPECT_EQ(frame.left, 2);
    EXPECT_EQ(frame.bottom, 30);
    EXPECT_EQ(frame.right, 40);
    DisposeHandle(h);
  }
}

// Playback and information of the bytes given; they must neither crash
// nor read outside the handle (the sanitizers watch).
void Walk(const std::vector<uint8_t>& bytes) {
  Handle h = HandleOf(bytes);
  PictInfo info{};
  GetPictInfo(h, &info);
  Rect dst{0, 0, 30, 40};
  DrawPicture(h, &dst);
  DisposeHandle(h);
}

TEST_F(PictureFiles, BrokenPicturesAreWalkedWithoutHarm) {
  std::vector<uint8_t> file = ReadBytes(FixturePath("pict_two_colours.pict"));
  ASSERT_GT(file.size(), 512u);
  std::vector<uint8_t> pic(file.begin() + 512, file.end());
  GWorldPtr port = NewGWorld(40, 30, 24);
  SetPort(port);
  // Cut at every byte.
  for (size_t n = 0; n <= pic.size(); ++n) Walk(std::vector<uint8_t>(pic.begin(), pic.begin() + long(n)));
  // Every byte set to values that make sizes and opcodes large.
  for (size_t at = 10; at < pic.size(); ++at) {
    for (uint8_t value : {uint8_t(0x00), uint8_t(0x7F), uint8_t(0xFF)}) {
      std::vector<uint8_t> mutated = pic;
      mutated[at] = value;
      Walk(mutated);
    }
  }
  // Opcodes whose stated lengths run past the end, and a region that
  // claims 32767 bytes.
  auto version2 = [](std::vector<uint8_t> ops) {
    std::vector<uint8_t> p = {0, 0, 0, 0, 0, 0, 0, 30, 0, 40, 0x00, 0x11, 0x02, 0xFF, 0x0C, 0x00};
    p.insert(p.end(), 24, 0);
    p.insert(p.end(), ops.begin(), ops.end());
    return p;
  };
  const std::vector<uint8_t> cases[] = {
      version2({0x00, 0xA1, 0x00, 0x01, 0x7F, 0xFF, 1, 2}),
      version2({0x00, 0x01, 0x7F, 0xFF, 0, 0, 0, 0, 0, 30, 0, 40}),
      version2({0x00, 0x81, 0x7F, 0xFF, 0, 0, 0, 0, 0, 30, 0, 40, 0, 1}),
      version2({0x00, 0x71, 0x7F, 0xFF, 0, 0, 0, 0}),
      version2({0x00, 0x2C, 0x7F, 0xFF, 0x01, 0x2C, 0xF0, 'a'}),
      version2({0x00, 0x28, 0, 5, 0, 5, 200, 'a', 'b'}),
      version2({0x82, 0x00, 0x7F, 0xFF, 0xFF, 0xFF}),
      version2({0x00, 0x9A, 0, 0, 0, 0, 0x80, 0x10, 0, 0, 0, 0, 0x7F, 0xFF, 0x7F, 0xFF}),
  };
  for (const auto& bytes : cases) Walk(bytes);
  SetPort(saved_);
  DisposeGWorld(port);
}

}  // namespace pictures_files_test
