// Theme menu drawing: the bar and title cells in the built-in colours or
// the theme's effect, item cells with their check mark, submenu arrow,
// icons and separators, and the vertical separator between columns.
#include <string>
#include <vector>

#include "tests/toolbox_appearance/theme_drawing_fixture.h"
#include "toolbox/appearance/theme_fonts.h"
#include "toolbox/appearance/theme_menus.h"
#include "toolbox/graphics/pictures.h"

namespace theme_menus_test {

using theme_drawing_fixture::ThemeDrawing;

constexpr uint32_t kCream = 0xECE9D8, kBlue = 0x0000FF, kHover = 0xC0C0FF, kRule = 0x7F9DB9, kGrey = 0xA0A0A0;
constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000;

// What the text procedure was given on each call.
struct TextCall {
  Rect r;
  uint32_t fore;
};
std::vector<TextCall> gCalls;

uint32_t ForeColour() {
  const RGBColor c = GetPort()->rgbFgColor;
  return uint32_t(c.red >> 8) << 16 | uint32_t(c.green >> 8) << 8 | (c.blue >> 8);
}

void RecordText(const Rect* r, int16_t, uint8_t, void*) { gCalls.push_back({*r, ForeColour()}); }

class ThemeMenus : public ThemeDrawing {
 protected:
  void SetUp() override {
    ThemeDrawing::SetUp();
    gCalls.clear();
    AddText(kThemeFontTag, kThemeMenuItemFont, "Tahoma,8px");
  }
  // An item of the text, its rectangle r.
  static MenuItemRecord Item(const char* text, const Rect& r) {
    MenuItemRecord item{};
    item.text = const_cast<char*>(text);
    item.enabled = 1;
    item.shortcutPosition = -1;
    item.rect = r;
    return item;
  }
  int16_t Baseline(const Rect& r) {
    UseThemeFont(kThemeMenuItemFont);
    FontInfo info{};
    GetFontInfo(&info);
    return int16_t(r.top + (r.bottom - r.top - info.descent - info.ascent) / 2 + info.ascent);
  }
};

TEST_F(ThemeMenus, WithoutImagesTheBarIsCreamWithTwoLinesAtItsFoot) {
  struct Case {
    int16_t state;
    uint32_t cell;
  };
  for (const Case& c : {Case{0, kCream}, Case{1, kBlue}, Case{3, kCream}, Case{4, kHover}}) {
    Clear(kBlack);
    const Rect r = {0, 0, 20, 100};
    DrawThemeMenuBarBackground(&r, c.state);
    EXPECT_EQ(Pixel(50, 5), c.cell) << c.state;
    EXPECT_EQ(Pixel(0, 17), c.cell) << c.state;
    EXPECT_EQ(Pixel(50, 18), kWhite) << "two rows above the bottom, state " << c.state;
    EXPECT_EQ(Pixel(99, 19), kRule) << "the last row, state " << c.state;
    EXPECT_EQ(Pixel(50, 20), kBlack) << "nothing below, state " << c.state;
  }
  // A theme image of the state takes the place of the colours.
  const ThemeImage image = theme_drawing_fixture::SolidImage(0x00FF00, 8, 8);
  Add(kThemeWidgetTag, 0x2700, image.bytes.data(), Size(image.bytes.size()));
  const Rect r = {0, 0, 20, 100};
  DrawThemeMenuBarBackground(&r, 0);
  EXPECT_EQ(Pixel(50, 18), 0x00FF00u);
}

TEST_F(ThemeMenus, TitleTextTakesTheColourOfItsState) {
  struct Case {
    int16_t state;
    uint32_t cell, text;
  };
  const Rect r = {0, 10, 20, 60};
  for (const Case& c : {Case{0, kCream, kBlack}, Case{1, kBlue, kWhite}, Case{3, kCream, kGrey}}) {
    gCalls.clear();
    DrawThemeMenuTitle(&r, c.state, RecordText, nullptr);
    ASSERT_EQ(gCalls.size(), 1u) << c.state;
    EXPECT_EQ(gCalls[0].fore, c.text) << c.state;
    EXPECT_TRUE(EqualRect(&gCalls[0].r, &r));
    EXPECT_EQ(Pixel(30, 5), c.cell) << c.state;
  }
  EXPECT_EQ(ForeColour(), kBlack) << "the drawing state comes back";
  EXPECT_EQ(gThemeTextDepth, 0);
  // Without a procedure only the cell is painted.
  gCalls.clear();
  DrawThemeMenuTitle(&r, 1, nullptr, nullptr);
  EXPECT_TRUE(gCalls.empty());
}

TEST_F(ThemeMenus, ASelectedTitleWithAnEffectIsDrawnOnlyThroughIt) {
  ThemeTextEffect effect{};
  effect.count = 2;
  effect.displays[0] = {{0xFF00, 0, 0}, {1, 1}};
  effect.displays[1] = {{0, 0xFF00, 0}, {0, 0}};
  Add(kThemeTextEffectTag, kEffectElementMenuTitle * 256 + 1, &effect, Size(sizeof effect));
  const Rect r = {0, 10, 20, 60};
  DrawThemeMenuTitle(&r, 1, RecordText, nullptr);
  ASSERT_EQ(gCalls.size(), 2u);
  EXPECT_EQ(gCalls[0].fore, 0xFF0000u);
  EXPECT_EQ(gCalls[1].fore, 0x00FF00u);
  for (const TextCall& call : gCalls) EXPECT_NE(call.fore, kWhite);
}

TEST_F(ThemeMenus, TheCheckMarkAndTheSubmenuArrowAtSizeEight) {
  const Rect r = {10, 0, 30, 100};
  MenuItemRecord item = Item("Word", r);
  item.mark = kCheckMark;
  DrawThemeMenuItem(&r, 0, 0, RecordText, &item);
  const int16_t base = Baseline(r);
  // Down-right by 2 from (5, -2) with a 2-pixel pen, then up-right by (2, -6).
  EXPECT_EQ(Pixel(5, int16_t(base - 2)), kBlack);
  EXPECT_EQ(Pixel(8, base), kBlack);
  EXPECT_EQ(Pixel(9, int16_t(base - 6)), kBlack);
  EXPECT_EQ(Pixel(4, int16_t(base - 2)), kWhite);
  EXPECT_EQ(Pixel(10, int16_t(base - 6)), kWhite);

  Clear();
  item.mark = 0;
  DrawThemeMenuItem(&r, 0, kThemeMenuItemHierarchical, RecordText, &item);
  const int16_t middle = 20;
  // Five strokes from right - 6 to right - 2, the leftmost the longest
  // (a line by (0, n) covers both of its ends).
  EXPECT_EQ(Pixel(94, int16_t(middle - 4)), kBlack);
  EXPECT_EQ(Pixel(94, int16_t(middle + 5)), kBlack);
  EXPECT_EQ(Pixel(94, int16_t(middle - 5)), kWhite);
  EXPECT_EQ(Pixel(94, int16_t(middle + 6)), kWhite);
  EXPECT_EQ(Pixel(98, middle), kBlack);
  EXPECT_EQ(Pixel(98, int16_t(middle + 1)), kBlack);
  EXPECT_EQ(Pixel(98, int16_t(middle - 1)), kWhite);
  EXPECT_EQ(Pixel(98, int16_t(middle + 2)), kWhite);
  EXPECT_EQ(Pixel(99, middle), kWhite);
  EXPECT_EQ(Pixel(93, middle), kWhite);
  // Selected, the arrow is white on blue.
  DrawThemeMenuItem(&r, 1, kThemeMenuItemHierarchical, RecordText, &item);
  EXPECT_EQ(Pixel(94, middle), kWhite);
  EXPECT_EQ(Pixel(93, middle), kBlue);
  EXPECT_EQ(gCalls.back().fore, kWhite);
}

TEST_F(ThemeMenus, SeparatorsAreAGreyAndAWhiteLine) {
  // A "-" item in state 3: the menu brush and the lines, no text.
  Clear(kBlack);
  const Rect r = {10, 0, 20, 100};
  MenuItemRecord item = Item("-", r);
  DrawThemeMenuItem(&r, 3, 0, RecordText, &item);
  EXPECT_TRUE(gCalls.empty());
  EXPECT_EQ(Pixel(4, 15), kGrey);
  EXPECT_EQ(Pixel(96, 15), kGrey);
  EXPECT_EQ(Pixel(3, 15), Pixel(50, 12)) << "inset by 4";
  EXPECT_EQ(Pixel(97, 15), Pixel(50, 12));
  EXPECT_EQ(Pixel(4, 16), kWhite);
  EXPECT_NE(Pixel(50, 12), kBlack) << "the brush fills the cell";
  EXPECT_NE(Pixel(50, 20), kBlack) << "and the first row below it";

  // Two pixels wide and a pane high: the columns' separator.
  Clear(kBlack);
  const Rect column = {0, 30, 80, 32};
  DrawThemeMenuSeparator(&column);
  EXPECT_EQ(Pixel(30, 0), kGrey);
  EXPECT_EQ(Pixel(30, 79), kGrey);
  EXPECT_EQ(Pixel(31, 40), kWhite);
  EXPECT_EQ(Pixel(32, 40), kBlack);
}

TEST_F(ThemeMenus, IconsAndMarksOfSpecialKeys) {
  const Rect r = {10, 0, 30, 100};
  struct Case {
    const char* name;
    uint8_t icon, key, mark;
    int16_t textLeft;
  };
  const Case cases[] = {
      {"no icon", 0, 0, 0, 16},
      {"a small icon without its 'SICN'", 1, kSmallIconKey, 0, 16},
      {"an icon of its own size", 1, 'K', 0, 16 + 32},
      {"a large-icon item", 1, kLargeIconKey, 0, 16 + 16},
  };
  for (const Case& c : cases) {
    gCalls.clear();
    MenuItemRecord item = Item("Word", r);
    item.iconNumber = c.icon;
    item.keyEquivalent = c.key;
    DrawThemeMenuItem(&r, 0, 0, RecordText, &item);
    ASSERT_EQ(gCalls.size(), 1u) << c.name;
    EXPECT_EQ(gCalls[0].r.left, c.textLeft) << c.name;
    EXPECT_EQ(gCalls[0].r.right, r.right) << c.name;
  }
  // A hierarchical item keeps its submenu id in the mark: no mark.
  Clear();
  MenuItemRecord plain = Item("Word", r);
  DrawThemeMenuItem(&r, 0, 0, RecordText, &plain);
  const int32_t without = Painted();
  MenuItemRecord hierarchical = Item("Word", r);
  hierarchical.keyEquivalent = kHierarchicalKey;
  hierarchical.mark = kCheckMark;
  Clear();
  DrawThemeMenuItem(&r, 0, 0, RecordText, &hierarchical);
  EXPECT_EQ(Painted(), without);
  hierarchical.keyEquivalent = 0;
  Clear();
  DrawThemeMenuItem(&r, 0, 0, RecordText, &hierarchical);
  EXPECT_GT(Painted(), without) << "the same mark with a plain key is drawn";
}

// A pane erased while a picture records: the EraseRect opcode with the
// rectangle goes into the picture, the pen hidden or not.
TEST_F(ThemeMenus, AnErasedPaneIsRecordedInAPicture) {
  const Rect r = {2, 3, 40, 50};
  const std::string opcode = {0, 0x32, 0, 2, 0, 3, 0, 40, 0, 50};
  for (bool hidden : {false, true}) {
    PicHandle picture = OpenPicture(&port_->portRect);
    ASSERT_NE(picture, nullptr);
    if (hidden) HidePen();
    EraseMenuPaneBackground(&r);
    if (hidden) ShowPen();
    ClosePicture();
    const Handle h = reinterpret_cast<Handle>(picture);
    const std::string bytes(*h, size_t(GetHandleSize(h)));
    EXPECT_NE(bytes.find(opcode), std::string::npos) << (hidden ? "pen hidden" : "pen shown");
    DisposeHandle(h);
  }
}

}  // namespace theme_menus_test
