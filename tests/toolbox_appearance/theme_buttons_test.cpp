// Theme buttons: the erased background, the marks of check boxes and radio
// buttons, where labels and pop-up arrows go, and the push-button label.
#include <string>
#include <vector>

#include "tests/toolbox_appearance/theme_drawing_fixture.h"
#include "toolbox/appearance/theme_buttons.h"

namespace theme_buttons_test {

using theme_drawing_fixture::SolidImage;
using theme_drawing_fixture::ThemeDrawing;

// Tests draw into the fixture's offscreen port or ask for a rectangle, then compare pixels or the
// rectangles that the callbacks recorded. The theme starts out empty, so the built-in geometry
// applies until a test adds mark images, margins or text effects under the ids that the drawing
// looks up. RecordErase and RecordLabel append to two globals, which SetUp empties. A test that
// draws in several rounds has to empty them itself between the rounds. Text turns a rectangle into
// "top,left,bottom,right", so a failed check shows all four edges at once.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

std::vector<Rect> gErased, gLabels;
void RecordErase(const Rect* r, int16_t, uint8_t, void*) { gErased.push_back(*r); }
void RecordLabel(const Rect* r, int32_t, const ThemeButtonDrawInfo*, void*, int16_t, uint8_t) { gLabels.push_back(*r); }

std::string Text(const Rect& r) {
  return std::to_string(r.top) + "," + std::to_string(r.left) + "," + std::to_string(r.bottom) + "," +
         std::to_string(r.right);
}

class ThemeButtons : public ThemeDrawing {
 protected:
  void SetUp() override {
    ThemeDrawing::SetUp();
    gErased.clear();
    gLabels.clear();
  }
  // The id packs the mark into its high byte and the state into its low byte: 0x22 * 256 + 1 is
  // the image 0x2201.
  void AddImage(int32_t id, uint32_t colour, int16_t side = 12) {
    const ThemeImage image = SolidImage(colour, side, side);
    Add(kThemeWidgetTag, id, image.bytes.data(), Size(image.bytes.size()));
  }
};

// A value of 2 shows the image for 0, and an inactive radio button ignores the image the theme has
// for it, while an inactive check box uses its own.
TEST_F(ThemeButtons, MarksShowTheImageOfTheirValueAndState) {
  AddImage(0x21 * 256 + 1, kGreen);  // check box off, active
  AddImage(0x22 * 256 + 1, kRed);    // check box on, active
  AddImage(0x22 * 256 + 0, kRed);    // check box on, inactive
  AddImage(0x25 * 256 + 0, kRed);    // radio on, inactive
  AddImage(0x25 * 256 + 4, kBlue);   // radio on, under the mouse
  struct Case {
    const char* name;
    int32_t kind, state;
    int16_t value, adornment;
    uint32_t colour;
  };
  const Case cases[] = {
      {"check box on", kThemeCheckBox, 1, 1, 0, kRed},
      {"check box off", kThemeCheckBox, 1, 0, 0, kGreen},
      {"mixed check box draws off", kThemeCheckBox, 1, 2, 0, kGreen},
      {"inactive check box keeps its image", kThemeCheckBox, 0, 1, 0, kRed},
      {"inactive radio is an erased mark", kThemeRadioButton, 0, 1, 0, kWhite},
      {"radio under the mouse", kThemeRadioButton, 1, 1, kThemeAdornmentUnderMouse, kBlue},
  };
  const Rect r = {10, 10, 30, 100};
  for (const Case& c : cases) {
    // Grey is neither an image colour nor the white an erase leaves, so each check can tell drawn,
    // erased and untouched pixels apart.
    Clear(0x808080);
    const ThemeButtonDrawInfo info{c.state, c.value, c.adornment};
    ASSERT_EQ(DrawThemeButton(&r, c.kind, &info, nullptr, nullptr, nullptr, nullptr), noErr);
    // The 12 x 12 mark at the left, centred down the rectangle.
    EXPECT_EQ(Pixel(15, 19), c.colour) << c.name;
    // The mark covers x from 10 to 22, so x = 50 lies in the label area, which has to stay as it
    // was when no callbacks are passed.
    EXPECT_EQ(Pixel(50, 19), 0x808080u) << c.name;
  }
}

TEST_F(ThemeButtons, ThePressedPushButtonLabelMovesOnePixel) {
  const Rect r = {10, 10, 30, 100};
  for (int32_t state : {1, 2}) {
    const ThemeButtonDrawInfo info{state, 0, 0};
    DrawThemeButton(&r, kThemePushButton, &info, nullptr, nullptr, RecordLabel, nullptr);
  }
  ASSERT_EQ(gLabels.size(), 2u);
  // Grown by 4 without a caption margin; then one right and down.
  EXPECT_EQ(Text(gLabels[0]), "6,6,34,104");
  EXPECT_EQ(Text(gLabels[1]), "7,7,35,105");
  // A theme's caption margin, and no move with a text effect.
  const Rect margin = {1, 2, 3, 4};
  // The margin must be in the theme before the draw, which otherwise falls back to growing the
  // rectangle by 4.
  Add(kThemeExtraMarginTag, 2, &margin, sizeof margin);
  ThemeTextEffect effect{};
  effect.count = 1;
  // The low byte is the pressed state, 2. An effect with one display is enough to stop the
  // one-pixel move.
  Add(kThemeTextEffectTag, 0 * 256 + 2, &effect, sizeof effect);
  gLabels.clear();
  const ThemeButtonDrawInfo pressed{2, 0, 0};
  DrawThemeButton(&r, kThemePushButton, &pressed, nullptr, nullptr, RecordLabel, nullptr);
  ASSERT_EQ(gLabels.size(), 1u);
  // Each edge moves out by its own margin: 10 - 1 = 9, 10 - 2 = 8, 30 + 3 = 33 and 100 + 4 = 104.
  // With the pressed move it would be 10,9,34,105.
  EXPECT_EQ(Text(gLabels[0]), "9,8,33,104");
}

// The state alone decides: the default adornment changes nothing, and each state but 0 erases one
// pixel more on each side.
TEST_F(ThemeButtons, TheDefaultMarginIsErasedInEveryStateButInactive) {
  const Rect r = {10, 10, 30, 100};
  struct Case {
    int32_t state;
    int16_t adornment;
    const char* erased;
  };
  const Case cases[] = {
      {0, 0, "10,10,30,100"}, {0, kThemeAdornmentDefault, "10,10,30,100"},
      {1, 0, "9,9,31,101"},   {1, kThemeAdornmentDefault, "9,9,31,101"},
      {2, 0, "9,9,31,101"},   {4, 0, "9,9,31,101"},
      {5, 0, "9,9,31,101"},
  };
  for (const Case& c : cases) {
    // Emptied for each case, so the count of one proves a single erase per draw.
    gErased.clear();
    const ThemeButtonDrawInfo info{c.state, 0, c.adornment};
    DrawThemeButton(&r, kThemePushButton, &info, nullptr, RecordErase, nullptr, nullptr);
    ASSERT_EQ(gErased.size(), 1u) << c.state;
    EXPECT_EQ(Text(gErased[0]), c.erased) << c.state << " " << c.adornment;
  }
}

// Marks push the left edge in by their side plus a gap of 4: 10 + 12 + 4 = 26, then 24 for the
// 10-pixel mark and 22 for the 8-pixel one. The pop-up button gives up 11 pixels at the right for
// its arrow: 100 - 11 = 89.
TEST_F(ThemeButtons, LabelRectanglesByKind) {
  const Rect r = {10, 10, 30, 100};
  const ThemeButtonDrawInfo info{1, 0, 0};
  struct Case {
    int32_t kind;
    const char* content;
  };
  const Case cases[] = {
      {kThemePushButton, "6,6,34,104"},   {kThemePushButtonInset4, "6,6,34,104"},
      {kThemeCheckBox, "10,26,30,100"},   {kThemeSmallRadioButton, "10,24,30,100"},
      {kThemeMiniCheckBox, "10,22,30,100"}, {kThemePopupButton, "10,10,30,89"},
      {kThemeBevelButton, "10,10,30,100"},
  };
  for (const Case& c : cases) {
    Rect content{};
    ASSERT_EQ(GetThemeButtonContentBounds(&r, c.kind, &info, &content), noErr);
    EXPECT_EQ(Text(content), c.content) << c.kind;
  }
}

TEST_F(ThemeButtons, MarkSizesAndThePopupArrow) {
  struct Case {
    int32_t kind;
    int16_t side;
  };
  for (const Case& c : {Case{1, 12}, Case{13, 10}, Case{14, 10}, Case{19, 8}, Case{20, 8}}) {
    int16_t h = 0, w = 0;
    GetCheckMarkSize(&h, &w, c.kind);
    EXPECT_EQ(h, c.side) << c.kind;
    EXPECT_EQ(w, c.side) << c.kind;
  }
  // A theme's 3 x 3 mark: the mini kinds never go below 2.
  AddImage(0x2201, kRed, 3);
  int16_t h = 0, w = 0;
  GetCheckMarkSize(&h, &w, 19);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(w, 2);
  // The built-in arrow: 11 pixels at the right, inset by one.
  const Rect button = {10, 10, 30, 100};
  const ThemeButtonDrawInfo info{1, 0, 0};
  Rect arrow;
  GetPopupArrowRect(&button, &info, &arrow);
  // The 11 pixels run from 89 to 100, and the inset of one on each side leaves 90 to 99 across and
  // 11 to 29 down.
  EXPECT_EQ(Text(arrow), "11,90,29,99");
  // With its image and margin.
  AddImage(0x2601, kGreen, 7);
  const Rect margin = {2, 3, 4, 5};
  Add(kThemeExtraMarginTag, 1, &margin, sizeof margin);
  GetPopupArrowRect(&button, &info, &arrow);
  // The 7-pixel image sets the width: 100 - 7 = 93. The margin then widens each side: 10 - 2 = 8,
  // 93 - 3 = 90, 30 + 4 = 34 and 100 + 5 = 105.
  EXPECT_EQ(Text(arrow), "8,90,34,105");
}

// The prefix goes only when a comma ends it, so "ICON:12" stays whole while "ICON:1," leaves an
// empty label. The match is case-sensitive.
TEST_F(ThemeButtons, PushButtonLabelsDropTheirIconPrefix) {
  struct Case {
    const char* title;
    const char* shown;
  };
  const Case cases[] = {{"OK", "OK"}, {"ICON:128,Play", "Play"}, {"ICON:", "ICON:"}, {"ICON:12", "ICON:12"},
                        {"ICON:1,", ""}, {"Icon:1,x", "Icon:1,x"}};
  for (const Case& c : cases) EXPECT_STREQ(PushButtonLabelText(c.title), c.shown) << c.title;
}

TEST_F(ThemeButtons, UnsupportedKindsStillDrawTheirLabel) {
  const Rect r = {10, 10, 30, 100};
  const ThemeButtonDrawInfo info{1, 0, 0};
  for (int32_t kind : {4, 6, 7, 21, 24, 99, -1}) {
    gLabels.clear();
    DrawThemeButton(&r, kind, &info, nullptr, RecordErase, RecordLabel, nullptr);
    EXPECT_EQ(gLabels.size(), 1u) << kind;
  }
  // Rectangles far out do not wrap.
  const Rect far = {-32768, -32768, 32767, 32767};
  // Growing these edges by 4 would give -32772 and 32771, which do not fit in 16 bits, so the
  // results have to stop at the limits.
  Rect content;
  GetThemeButtonContentBounds(&far, kThemePushButton, &info, &content);
  EXPECT_EQ(content.top, -32768);
  EXPECT_EQ(content.right, 32767);
  DrawThemeButton(&far, kThemePopupButton, &info, nullptr, RecordErase, RecordLabel, nullptr);
}

}  // namespace theme_buttons_test
