// The theme drawing state: what a drawer saves is what the port gets back,
// pixel patterns included; the plain state drawers start from; the theme's
// text colours.
#include "tests/toolbox_appearance/theme_drawing_fixture.h"
#include "toolbox/appearance/theme_drawing_state.h"

namespace theme_drawing_state_test {

using theme_drawing_fixture::ThemeDrawing;

// Each test puts unusual values into the fixture's port, makes the call under test and reads the
// port's fields back. Same compares colours channel by channel at full 16-bit width. The tests own
// the pixel patterns they make and store them straight into the port's fields, so the port must no
// longer refer to a pattern when it is disposed.
bool Same(const RGBColor& a, const RGBColor& b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

TEST_F(ThemeDrawing, ARestoredStateKeepsEveryFieldAndBothPixelPatterns) {
  const RGBColor tan = {0xD200, 0xB400, 0x8C00}, navy = {0, 0, 0x8000};
  PixPatHandle penPattern = NewSolidBrushPixPat(&tan);
  PixPatHandle backPattern = NewSolidBrushPixPat(&navy);
  ASSERT_TRUE(penPattern && backPattern);
  RGBForeColor(&tan);
  RGBBackColor(&navy);
  PenMode(patXor);
  TextMode(srcBic);
  TextFont(4);
  TextFace(5);
  TextSize(17);
  BackPat(&qdLtGray);
  PenPat(&qdDkGray);
  // The pixel patterns go in after BackPat and PenPat, because setting a plain pattern drops the
  // pixel pattern.
  port_->pnPixPat = penPattern;
  port_->bkPixPat = backPattern;
  MoveTo(31, 47);
  PenSize(3, 2);

  ThemeDrawingState* saved = nullptr;
  ASSERT_EQ(GetThemeDrawingState(&saved), noErr);
  ASSERT_NE(saved, nullptr);
  // The port is moved away from the saved values, font, size and pen position included, so the
  // checks cannot pass just because nothing changed.
  NormalizeThemeDrawingState();
  TextFont(9);
  TextSize(40);
  MoveTo(1, 1);
  ASSERT_EQ(SetThemeDrawingState(saved, true), noErr);

  EXPECT_TRUE(Same(port_->rgbFgColor, tan));
  EXPECT_TRUE(Same(port_->rgbBkColor, navy));
  EXPECT_EQ(port_->pnMode, patXor);
  EXPECT_EQ(port_->txMode, srcBic);
  EXPECT_EQ(port_->txFont, 4);
  EXPECT_EQ(port_->txFace, 5);
  EXPECT_EQ(port_->txSize, 17);
  EXPECT_EQ(std::memcmp(&port_->bkPat, &qdLtGray, 8), 0);
  EXPECT_EQ(std::memcmp(&port_->pnPat, &qdDkGray, 8), 0);
  // Putting the patterns back drops the pixel patterns; they come back after.
  EXPECT_EQ(port_->pnPixPat, penPattern);
  EXPECT_EQ(port_->bkPixPat, backPattern);
  EXPECT_EQ(port_->pnLoc.h, 31);
  EXPECT_EQ(port_->pnLoc.v, 47);
  // The pen size is no part of the state: a drawer leaves it at 1 x 1.
  EXPECT_EQ(port_->pnSize.h, 1);
  EXPECT_EQ(port_->pnSize.v, 1);
  // The restored port still refers to both patterns, so its fields are cleared before the patterns
  // are disposed.
  port_->pnPixPat = port_->bkPixPat = nullptr;
  DisposeThemeBrushPixPat(penPattern);
  DisposeThemeBrushPixPat(backPattern);
}

TEST_F(ThemeDrawing, TheNormalStateIsBlackOnWhiteWithPlainPatterns) {
  const RGBColor red = {0xFFFF, 0, 0};
  PixPatHandle pattern = NewSolidBrushPixPat(&red);
  port_->bkPixPat = pattern;
  RGBForeColor(&red);
  RGBBackColor(&red);
  PenSize(4, 4);
  PenMode(patOr);
  PenPat(&qdGray);
  TextMode(srcXor);
  NormalizeThemeDrawingState();
  EXPECT_TRUE(Same(port_->rgbFgColor, RGBColor{0, 0, 0}));
  EXPECT_TRUE(Same(port_->rgbBkColor, RGBColor{0xFFFF, 0xFFFF, 0xFFFF}));
  EXPECT_EQ(port_->bkPixPat, nullptr);
  EXPECT_EQ(std::memcmp(&port_->bkPat, &qdWhite, 8), 0);
  EXPECT_EQ(std::memcmp(&port_->pnPat, &qdBlack, 8), 0);
  EXPECT_EQ(port_->pnMode, patCopy);
  EXPECT_EQ(port_->pnSize.h, 1);
  EXPECT_EQ(port_->txMode, srcOr);
  DisposeThemeBrushPixPat(pattern);
}

// An empty theme does not have the Mac look. Adding the value again under the same tag and id
// replaces it, so the look can be switched back off.
TEST_F(ThemeDrawing, TheDrawByHandValueChoosesTheMacLook) {
  EXPECT_FALSE(IsMacLookTheme());
  MacLook(true);
  EXPECT_TRUE(IsMacLookTheme());
  MacLook(false);
  EXPECT_FALSE(IsMacLookTheme());
}

TEST_F(ThemeDrawing, TextColourIsTheLastDisplayOfTheStatesEffect) {
  ThemeTextEffect effect{};
  effect.count = 2;
  effect.displays[0].color = RGBColor{0x1100, 0x2200, 0x3300};
  effect.displays[1].color = RGBColor{0xAA00, 0xBB00, 0xCC00};
  // The low byte of the id is the state: 0x7F01 serves state 1 and 0x7F02 state 2. With a count of
  // 2, the colour comes from displays[1].
  Add(kThemeTextEffectTag, 0x7F01, &effect, sizeof effect);
  ThemeTextEffect none{};
  Add(kThemeTextEffectTag, 0x7F02, &none, sizeof none);
  struct Case {
    int16_t state;
    RGBColor colour;
  } const cases[] = {
      {1, {0xAA00, 0xBB00, 0xCC00}},
      {0, {0, 0, 0}},  // no effect for the state
      {2, {0, 0, 0}},  // an effect without displays
  };
  for (const Case& c : cases) {
    // White is set first, so the black expected for a missing or empty effect must have been
    // written by the call and is not left over from the case before.
    ForeColor(whiteColor);
    SetThemeTextColor(c.state);
    EXPECT_TRUE(Same(port_->rgbFgColor, c.colour)) << c.state;
  }
}

}  // namespace theme_drawing_state_test
