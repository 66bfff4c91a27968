// The flag of a language: the numbered icon 10100 + number when there is
// no flag picture, else a dark frame around a grey box with a red question
// mark in its middle.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "audio/voice/sing_languages.h"
#include "tests/toolbox_graphics/test_font.h"
#include "toolbox/graphics/colors.h"
#include "toolbox/graphics/images.h"
#include "toolbox/graphics/offscreen.h"
#include "toolbox/graphics/pictures.h"
#include "toolbox/graphics/quickdraw.h"

namespace language_flag_test {

constexpr int16_t kSide = 40;
constexpr int16_t kQuestionMarkFont = 20;

// A white 40 x 40 port made current for one test, with the fixture languages.
struct FlagPort : ::testing::Test {
  GrafPtr saved = nullptr;
  GWorldPtr port = nullptr;
  void SetUp() override {
    ASSERT_EQ(LoadSingLanguagesIn((std::string(KORVALIN_FIXTURES) + "/sing-languages").c_str()), 3);
    saved = GetPort();
    port = NewGWorld(kSide, kSide, 24);
    ASSERT_NE(port, nullptr);
    SetPort(port);
    const RGBColor white = {0xFFFF, 0xFFFF, 0xFFFF};
    for (int16_t v = 0; v < kSide; ++v) {
      for (int16_t h = 0; h < kSide; ++h) SetPortPixel(h, v, &white);
    }
  }
  void TearDown() override {
    SetPort(saved);
    if (port) DisposeGWorld(port);
    FreeSingLanguages();
  }
  RGBColor Pixel(int16_t h, int16_t v) {
    RGBColor c = {0, 0, 0};
    GetPortPixel(h, v, &c);
    return c;
  }
  static bool IsRed(const RGBColor& c) { return c.red > 0xC000 && c.green < 0x4000 && c.blue < 0x4000; }
};

TEST_F(FlagPort, NoFlagDrawsTheGreyBoxWithARedQuestionMark) {
  const int32_t font = TestFontId();
  if (font == -1) GTEST_SKIP() << "no scalable Debian font installed";
  ASSERT_TRUE(AddFontAlias(kQuestionMarkFont, LookUpFontName(static_cast<int16_t>(font))));
  const Rect rect = {5, 5, 35, 35};
  DrawLanguageFlag(3, &rect);  // English has no FLAG key and no icon

  struct Case {
    int16_t h, v;
    uint16_t red, green;  // high bytes
  };
  const Case cases[] = {
      {5, 5, 0x20, 0x20},    // the dark frame
      {34, 34, 0x20, 0x20},
      {6, 6, 0x80, 0x80},    // the grey box inside it
      {33, 33, 0x80, 0x80},
      {2, 2, 0xFF, 0xFF},    // nothing outside the rectangle
      {37, 20, 0xFF, 0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.h) + "," + std::to_string(c.v));
    const RGBColor pixel = Pixel(c.h, c.v);
    EXPECT_EQ(pixel.red >> 8, c.red);
    EXPECT_EQ(pixel.green >> 8, c.green);
  }

  // The question mark: red, inside the grey box, centred on the box's middle
  // column and standing on a baseline below the middle row.
  int reds = 0, left = kSide, right = -1, top = kSide, bottom = -1;
  for (int16_t v = 0; v < kSide; ++v) {
    for (int16_t h = 0; h < kSide; ++h) {
      if (!IsRed(Pixel(h, v))) continue;
      ++reds;
      left = std::min<int>(left, h);
      right = std::max<int>(right, h);
      top = std::min<int>(top, v);
      bottom = std::max<int>(bottom, v);
    }
  }
  ASSERT_GT(reds, 10);
  EXPECT_GE(left, 6);
  EXPECT_LE(right, 33);
  EXPECT_GE(top, 6);
  EXPECT_LE(bottom, 33);
  EXPECT_NEAR((left + right) / 2.0, 20.0, 3.0);
  EXPECT_GT(bottom, 20);  // the dot sits below the middle
  EXPECT_LT(top, 20);     // the hook above it
}

TEST_F(FlagPort, NumberedIconStandsInForAMissingFlag) {
  char folder[] = "/tmp/flag-icons-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/10103.png";
  {
    GrafPtr drawing = GetPort();
    GWorldPtr icon = NewGWorld(4, 4, 24);
    ASSERT_NE(icon, nullptr);
    SetPort(icon);
    const RGBColor blue = {0, 0, 0xFFFF};
    RGBForeColor(&blue);
    Rect all = {0, 0, 4, 4};
    PaintRect(&all);
    SetPort(drawing);
    Handle png = EncodeGWorldImage("png", icon, 2);
    DisposeGWorld(icon);
    ASSERT_NE(png, nullptr);
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    const size_t size = static_cast<size_t>(GetHandleSize(png));
    EXPECT_EQ(std::fwrite(*png, 1, size, file), size);
    std::fclose(file);
    DisposeHandle(png);
  }
  Handle previous = SetIconTable(LoadMaskPicture(folder, nullptr, 1, 0));
  ASSERT_NE(FindIconEntry(10103), nullptr);

  const Rect rect = {5, 5, 35, 35};
  DrawLanguageFlag(3, &rect);  // English: no flag picture, icon 10103
  struct Case {
    int16_t h, v;
    uint16_t red, blue;  // high bytes
  };
  const Case cases[] = {
      {5, 5, 0x00, 0xFF},    // the icon scaled to the whole rectangle
      {34, 34, 0x00, 0xFF},
      {20, 20, 0x00, 0xFF},
      {2, 2, 0xFF, 0xFF},    // nothing outside it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.h) + "," + std::to_string(c.v));
    const RGBColor pixel = Pixel(c.h, c.v);
    EXPECT_EQ(pixel.red >> 8, c.red);
    EXPECT_EQ(pixel.blue >> 8, c.blue);
  }

  DisposeIconTable();
  SetIconTable(previous);
  unlink(path.c_str());
  rmdir(folder);
}

}  // namespace language_flag_test
