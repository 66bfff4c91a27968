// Text drawn into a port's pixels: colour, clip, pen advance, angle and the
// style effects.
#include <cmath>

#include "tests/toolbox_graphics/fonts_test_support.h"

namespace fonts_drawing_test {

// Draws into a 24-bit white world with one known font at 24 points, and skips the tests when that
// font is not installed.
class FontDrawing : public FontTableTest {
 protected:
  void SetUp() override {
    // The base class has to set up the font table before a font is added to it.
    FontTableTest::SetUp();
    if (!AddFileFont("Liberation Sans", kLiberationSansFile, 0xE200)) {
      GTEST_SKIP() << "fonts-liberation is not installed";
    }
    world_ = NewGWorld(kWidth, kHeight, 24);
    ASSERT_NE(world_, nullptr);
    SetPort(world_);
    Rect all{0, 0, kHeight, kWidth};
    EraseRect(&all);
    TextFont(int16_t(0xE200));
    TextSize(24);
    TextFace(0);
    TextMode(1);
  }
  void TearDown() override {
    // After a skip TearDown still runs, with no world made. Otherwise the port is cleared first,
    // so that the current port does not point at a disposed world.
    if (world_) {
      SetPort(nullptr);
      DisposeGWorld(world_);
    }
    FontTableTest::TearDown();
  }
  const uint8_t* At(int x, int y) {
    // The top bit of rowBytes is not part of the row length, so it is masked off before
    // multiplying.
    return GetPortPixelBase(world_) + y * (world_->portBits.rowBytes & 0x7FFF) + x * 3;
  }
  bool White(int x, int y) {
    const uint8_t* p = At(x, y);
    return p[0] == 255 && p[1] == 255 && p[2] == 255;
  }
  // Counts pixels that are not pure white, so faint smoothed edges count as ink. Right and bottom
  // are exclusive, and the area is cut to the port, so callers may pass limits beyond it.
  int InkIn(int left, int top, int right, int bottom) {
    int ink = 0;
    for (int y = std::max(top, 0); y < std::min<int>(bottom, kHeight); ++y) {
      for (int x = std::max(left, 0); x < std::min<int>(right, kWidth); ++x) ink += !White(x, y);
    }
    return ink;
  }
  static constexpr int16_t kWidth = 240, kHeight = 120;
  GWorldPtr world_ = nullptr;
};

TEST_F(FontDrawing, GlyphsTakeTheForeColourAndTheClip) {
  RGBColor red{0xFFFF, 0, 0};
  RGBForeColor(&red);
  Rect clip{0, 0, kHeight, 40};
  ClipRect(&clip);
  MoveTo(10, 60);
  int16_t width = TextWidth("HHHH", 0, 4, false);
  DrawTextRuns("HHHH", 0, 4, false);
  // The pen advances by the measured width of all four letters, even though the clip hides
  // whatever lies beyond column 40.
  EXPECT_EQ(world_->pnLoc.h, 10 + width);
  EXPECT_EQ(world_->pnLoc.v, 60);
  bool pureRed = false;
  for (int y = 30; y < 60; ++y) {
    for (int x = 10; x < 40; ++x) {
      const uint8_t* p = At(x, y);
      // Bytes are in blue, green, red order. Smoothed edges mix with the white background, so one
      // fully covered pixel is enough.
      pureRed = pureRed || (p[0] == 0 && p[1] == 0 && p[2] == 255);
    }
  }
  EXPECT_TRUE(pureRed);
  EXPECT_EQ(InkIn(40, 0, kWidth, kHeight), 0);   // outside the clip
  EXPECT_EQ(InkIn(0, 61, kWidth, kHeight), 0);   // "H" has nothing below the baseline
  EXPECT_GT(InkIn(10, 40, 40, 60), 0);
}

TEST_F(FontDrawing, ControlCharactersDrawNothing) {
  MoveTo(10, 60);
  DrawTextRuns("\t\r\n", 0, 3, false);
  // The pen must not advance either; a tab or line break has no width here.
  EXPECT_EQ(world_->pnLoc.h, 10);
  EXPECT_EQ(InkIn(0, 0, kWidth, kHeight), 0);
}

TEST_F(FontDrawing, NegativeTextModeMeasuresButDoesNotDraw) {
  TextMode(-1);
  MoveTo(10, 60);
  DrawTextRuns("HH", 0, 2, false);
  EXPECT_GT(world_->pnLoc.h, 10);
  EXPECT_EQ(InkIn(0, 0, kWidth, kHeight), 0);
}

TEST_F(FontDrawing, PenAdvanceFollowsTheAngle) {
  // A size at which "H" is exactly 100 pixels wide, when hinting gives one.
  int16_t size = 0;
  // Takes the first size from 120 to 159 whose run measures exactly 100, since the expected steps
  // below depend on that width.
  for (int16_t s = 120; s < 160 && !size; ++s) {
    TextSize(s);
    if (DrawTextRunGDI("H", 1, false, true) == 100.0f) size = s;
  }
  if (!size) GTEST_SKIP() << "no size gives a 100-pixel run";
  TextSize(size);
  const struct {
    float angle;
    // Up is negative. At 45 degrees 100 x 0.7071 = 70.71 becomes 70 and -70, so steps are
    // truncated toward zero; rounding would give 71. At 90 and 180 the expected step is 99, not
    // the full 100.
    int16_t dh, dv;
  } cases[] = {{0, 100, 0}, {90, 0, -99}, {45, 70, -70}, {180, -99, 0}};
  for (const auto& c : cases) {
    MoveTo(100, 100);
    DrawTextGDI(world_, "H", 0, 1, false, c.angle);
    EXPECT_EQ(world_->pnLoc.h - 100, c.dh) << c.angle;
    EXPECT_EQ(world_->pnLoc.v - 100, c.dv) << c.angle;
  }
  // The angle belongs to one call; the global must be back at 0 or later text would be turned too.
  EXPECT_EQ(TextAngle, 0.0f);
}

TEST_F(FontDrawing, TextAtNinetyDegreesRunsUpwards) {
  MoveTo(60, 110);
  DrawTextGDI(world_, "HHH", 0, 3, false, 90.0f);
  // The baseline runs up along column 60 with the tops of the letters pointing left, so the ink
  // lies left of the pen column.
  EXPECT_GT(InkIn(35, 50, 62, 110), 0);      // to the left of the pen, above it
  EXPECT_EQ(InkIn(64, 0, kWidth, kHeight), 0);  // nothing on the right side
}

TEST_F(FontDrawing, UnderlineDrawsBelowTheBaseline) {
  MoveTo(10, 60);
  DrawTextRuns("HH", 0, 2, false);
  // The plain text proves these rows empty first, so ink found there after the second draw comes
  // from the underline.
  EXPECT_EQ(InkIn(0, 61, kWidth, 70), 0);
  TextFace(4);
  MoveTo(10, 60);
  DrawTextRuns("HH", 0, 2, false);
  EXPECT_GT(InkIn(10, 61, 40, 70), 0);
}

TEST_F(FontDrawing, ShadowAndOutlineDrawAroundTheGlyphs) {
  MoveTo(10, 60);
  DrawTextRuns("I", 0, 1, false);
  int plain = InkIn(0, 0, kWidth, kHeight);
  for (uint8_t face : {uint8_t(0x10), uint8_t(8)}) {
    Rect all{0, 0, kHeight, kWidth};
    // Each style starts on a white world; otherwise ink from the previous draw would be counted as
    // well.
    EraseRect(&all);
    TextFace(face);
    MoveTo(10, 60);
    DrawTextRuns("I", 0, 1, false);
    EXPECT_GT(InkIn(0, 0, kWidth, kHeight), plain) << int(face);
  }
}

TEST(FontShadow, ColourFromTheBackground) {
  const struct {
    // Dark backgrounds get a lighter shadow and bright ones a darker one. Doubling 700 gives 1400,
    // below 1536 in all three channels, so the fixed grey 1536 is used. With 1000 the red reaches
    // 2000, so the doubled colour is kept and its hue survives.
    RGBColor background, shadow;
  } cases[] = {
      {{0, 0, 0}, {1536, 1536, 1536}},
      {{65535, 0, 0}, {51199, 0, 0}},
      {{1000, 100, 0}, {2000, 200, 0}},      // doubled, one doubled value reaches 1536
      {{700, 700, 700}, {1536, 1536, 1536}},
      {{65535, 65535, 65535}, {51199, 51199, 51199}},
  };
  for (const auto& c : cases) {
    RGBColor shadow;
    ShadowColor(&c.background, &shadow);
    EXPECT_EQ(shadow.red, c.shadow.red) << c.background.red;
    EXPECT_EQ(shadow.green, c.shadow.green) << c.background.red;
    EXPECT_EQ(shadow.blue, c.shadow.blue) << c.background.red;
  }
}

TEST(FontRotation, BoundsOfTurnedText) {
  Rect r{10, 20, 30, 120};  // top, left, bottom, right; ascent 15: pivot (20, 25)
  const struct {
    float angle;
    // The pivot is the left end of the baseline: x 20, y 10 + 15 = 25. After turning, the box
    // grows by one pixel on each side, as angle 0 shows. At 180 the corners span x -80 to 20 and y
    // 20 to 40, which gives left -81, top 19, right 21, bottom 41.
    Rect expected;
  } cases[] = {
      {0, {9, 19, 31, 121}},
      {90, {-76, 4, 26, 26}},  // corners at x 5..25, y -75..25
      {180, {19, -81, 41, 21}},
  };
  for (const auto& c : cases) {
    Rect out;
    RotateTextBounds(&r, c.angle, 15, &out);
    EXPECT_EQ(out.top, c.expected.top) << c.angle;
    EXPECT_EQ(out.left, c.expected.left) << c.angle;
    EXPECT_EQ(out.bottom, c.expected.bottom) << c.angle;
    EXPECT_EQ(out.right, c.expected.right) << c.angle;
  }
}

}  // namespace fonts_drawing_test
