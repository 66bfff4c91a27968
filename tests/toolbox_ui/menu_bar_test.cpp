// The menu bar on a headless frame: its height, its titles laid out and
// drawn by the theme, the highlighted title, the underlined shortcut
// letter of menu texts and the text of window titles.
#include <algorithm>
#include <cstring>
#include <string>

#include "tests/toolbox_ui/frame_test_support.h"
#include "tests/toolbox_ui/menu_test_support.h"
#include "toolbox/appearance/theme_menus.h"
#include "toolbox/graphics/fonts.h"
#include "toolbox/graphics/offscreen.h"
#include "toolbox/ui/menu_bar.h"

namespace menu_bar_test {

using menu_test_support::ClearMenuList;

// A grey darker than any anti-aliased edge of the dimmed grey.
constexpr int kDarkText = 0x50;

// The frame here has a real menu bar, unlike the plain FrameTest one, and starts each test with no
// menus and nothing highlighted. Tests that need titles call MakeBar, then read pixels back from
// the bar's port.
class MenuBar : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    if (FontCount() == 0) BuildFontList(nullptr);
    // FrameTest::SetUp turns the bar off, so this comes after it, and before OpenFrame, which
    // creates the frame's windows from the configuration.
    gWindowLayerConfig.menuBarWindow = true;
    OpenFrame(640, 480);
    ClearMenuList();
    gHilitedMenuID = kNoHilitedMenu;
    InitMenuBarHeight();
  }
  void TearDown() override {
    ClearMenuList();
    gHilitedMenuID = kNoHilitedMenu;
    // FrameTest restores its hooks, services and configuration but not the bar's height or the
    // highlighted ID, so they are reset here for the tests that follow.
    gMenuBarHeight = 0;
    FrameTest::TearDown();
  }

  // A bar of menus File (1), Edit (5, disabled) and View (7), drawn.
  void MakeBar() {
    // The list is built by hand: a header that starts with the 16-bit count, then one entry per
    // menu that starts with its handle. Clearing the block leaves the other bytes zero.
    Handle bar = NewHandleClear(kMenuListHeaderSize + 3 * kMenuListEntrySize);
    const int16_t count = 3;
    std::memcpy(*bar, &count, 2);
    const int16_t ids[] = {1, 5, 7};
    const char* titles[] = {"File", "Edit", "View"};
    for (int i = 0; i < 3; ++i) {
      MenuHandle menu = NewMenu(ids[i], titles[i]);
      // The list's handle is dereferenced only after NewMenu has allocated, so a block that moved
      // meanwhile would still be written at its current place.
      std::memcpy(*bar + kMenuListHeaderSize + Size(i) * kMenuListEntrySize, &menu, sizeof menu);
    }
    SetMenuBar(bar);
    // The menus are looked up after this handle is gone, so the installed bar can't depend on it.
    DisposeHandle(bar);
    // Item 0 stands for the whole menu. Disabling it before the bar is drawn makes Edit appear
    // dimmed from the start.
    DisableMenuItem(GetMenuHandle(5), 0);
    DrawMenuBar();
  }

  static uint32_t BarPixel(int16_t h, int16_t v) {
    GrafPtr previous = GetPort();
    SetPort(GetMenuBarPort());
    RGBColor c{};
    GetPortPixel(h, v, &c);
    SetPort(previous);
    // Channels have 16 bits; their high bytes are packed as 0xRRGGBB, so high bytes 0xEC, 0xE9 and
    // 0xD8 give 0xECE9D8.
    return uint32_t(c.red >> 8) << 16 | uint32_t(c.green >> 8) << 8 | (c.blue >> 8);
  }
  // The darkest channel sum's pixel of a rectangle of the bar.
  static int Darkest(const Rect& r) {
    int darkest = 0xFF;
    // The two lowest rows are left out, so nothing drawn there can pass for text.
    for (int16_t v = r.top; v < r.bottom - 2; ++v)
      for (int16_t h = r.left; h < r.right; ++h) {
        const uint32_t p = BarPixel(h, v);
        // The smallest single channel counts, not a sum: a blue highlight pixel, 0x0000FF, would
        // already give 0. The result therefore says something about text only on a title that
        // isn't highlighted.
        darkest = std::min({darkest, int(p >> 16), int((p >> 8) & 0xFF), int(p & 0xFF)});
      }
    return darkest;
  }
  static uint32_t CellBackground(MenuHandle menu) {
    // The sample lies two pixels in from the cell's left edge, in row 2, where the tests expect
    // background rather than lettering.
    return BarPixel(int16_t((*menu)->titleRect.left + 2), 2);
  }
};

TEST_F(MenuBar, TheHeightComesFromTheTitleFontOr22) {
  struct Case {
    int16_t ascent, descent, height;
  };
  // The height is ascent plus descent plus 4, as in 12 + 3 + 4 = 19; a font that reports 0 for
  // both gets 22, not 4.
  for (const Case& c : {Case{0, 0, 22}, Case{12, 3, 19}, Case{9, 2, 15}})
    EXPECT_EQ(MenuBarHeightOf(c.ascent, c.descent), c.height) << c.ascent << "+" << c.descent;
  // The bar and its window take the measured height.
  EXPECT_GT(gMenuBarHeight, 4);
  ASSERT_NE(GetMenuBarPort(), nullptr);
  EXPECT_EQ(GetMenuBarPort()->portRect.bottom - GetMenuBarPort()->portRect.top, gMenuBarHeight);
  EXPECT_EQ(gMenuBarRect.bottom, gMenuBarHeight);
}

TEST_F(MenuBar, TitlesAreLaidOutFromTheLeftAndFoundByPoint) {
  MakeBar();
  MenuHandle file = GetMenuHandle(1), edit = GetMenuHandle(5), view = GetMenuHandle(7);
  EXPECT_EQ((*file)->titleRect.left, 0);
  EXPECT_EQ((*edit)->titleRect.left, (*file)->titleRect.right);
  EXPECT_EQ((*view)->titleRect.left, (*edit)->titleRect.right);
  EXPECT_EQ((*edit)->titleRect.bottom, gMenuBarHeight);
  const int16_t middle = int16_t(gMenuBarHeight / 2);
  // A Point takes the vertical coordinate first. This search returns the menu even when it is
  // disabled, while the hover search further down returns an ID, or -1 for a disabled title.
  EXPECT_EQ(FindMenuTitleAtPoint(Point{middle, int16_t((*edit)->titleRect.left + 1)}), edit);
  EXPECT_EQ(FindMenuTitleAtPoint(Point{middle, int16_t((*view)->titleRect.right + 5)}), nullptr);
  // Hover finds enabled titles only.
  EXPECT_EQ(FindMenuTitleAt(Point{middle, int16_t((*file)->titleRect.left + 1)}), 1);
  EXPECT_EQ(FindMenuTitleAt(Point{middle, int16_t((*edit)->titleRect.left + 1)}), -1);
  // The core's mnemonic search reads the bar.
  (*view)->titleShortcutLetter = 'V';
  Rect found{};
  EXPECT_TRUE(FindMenuByMnemonic('v', &found));
  EXPECT_TRUE(EqualRect(&found, &(*view)->titleRect));
  EXPECT_FALSE(FindMenuByMnemonic('q', &found));
}

TEST_F(MenuBar, HiliteTogglesOneTitleAndADisabledOneReturnsDimmed) {
  MakeBar();
  MenuHandle file = GetMenuHandle(1), edit = GetMenuHandle(5);
  EXPECT_EQ(CellBackground(file), 0xECE9D8u);
  EXPECT_LT(Darkest((*file)->titleRect), kDarkText) << "a normal title is black";
  EXPECT_GE(Darkest((*edit)->titleRect), kDarkText) << "a disabled title is grey";

  // Even a disabled menu's title can be highlighted.
  HiliteMenu(5);
  EXPECT_EQ(gHilitedMenuID, 5);
  EXPECT_EQ(CellBackground(edit), 0x0000FFu);
  HiliteMenu(1);
  EXPECT_EQ(CellBackground(edit), 0xECE9D8u) << "the previous highlight goes";
  EXPECT_EQ(CellBackground(file), 0x0000FFu);
  HiliteMenu(5);
  // The first of these calls moves the highlight from File to Edit; the second names the title
  // already highlighted and so switches it off.
  HiliteMenu(5);
  EXPECT_EQ(gHilitedMenuID, kNoHilitedMenu);
  EXPECT_EQ(CellBackground(edit), 0xECE9D8u);
  EXPECT_GE(Darkest((*edit)->titleRect), kDarkText) << "back to dimmed, not normal";

  // HiliteMenu (0) with nothing highlighted draws nothing.
  GrafPtr previous = GetPort();
  SetPort(GetMenuBarPort());
  // The bar is painted in a colour the theme doesn't use for it, so if that colour is still there
  // after the call, File's cell wasn't redrawn.
  RGBForeColorFromLong(0x123456);
  PaintRect(&GetMenuBarPort()->portRect);
  SetPort(previous);
  HiliteMenu(0);
  EXPECT_EQ(CellBackground(file), 0x123456u);
  EXPECT_EQ(gHilitedMenuID, kNoHilitedMenu);
  // With a title highlighted, 0 draws it again and keeps it.
  HiliteMenu(1);
  HiliteMenu(0);
  EXPECT_EQ(gHilitedMenuID, 1);
  EXPECT_EQ(CellBackground(file), 0x0000FFu);
}

// Drawing menu texts and window titles into a white offscreen port.
class MenuText : public ::testing::Test {
 protected:
  void SetUp() override {
    InitQuickDrawGlobals();
    InstallGraphicsServices();
    if (FontCount() == 0) BuildFontList(nullptr);
    port_ = NewGWorld(kWidth, kHeight, 24);
    ASSERT_NE(port_, nullptr);
    SetPort(port_);
    TextFont(GetThemeTextFont());
    TextSize(14);
  }
  void TearDown() override {
    // The port is about to be disposed of, so it must not stay the current one.
    SetPort(nullptr);
    DisposeGWorld(port_);
  }
  void Clear() {
    RGBForeColorFromLong(0xFFFFFF);
    PaintRect(&port_->portRect);
    RGBForeColorFromLong(0);
  }
  std::string Image() {
    std::string pixels;
    for (int16_t v = 0; v < kHeight; ++v)
      for (int16_t h = 0; h < kWidth; ++h) {
        RGBColor c{};
        GetPortPixel(h, v, &c);
        // Red alone is enough, as the text is black on white. Pixels are stored row by row, one
        // byte each, so index % kWidth gives the column again.
        pixels += char(c.red >> 8);
      }
    return pixels;
  }
  std::string MenuTextImage(bool underline, const char* text, int16_t position, uint8_t letter) {
    Clear();
    // Each image starts from the same pen position on a white port, so two images differ only if
    // the drawing did.
    MoveTo(4, 20);
    DrawMenuText(underline, text, position, letter);
    return Image();
  }
  std::string TitleImage(const char* title, uint32_t attributes) {
    Clear();
    ToolboxWindow window{};
    std::snprintf(window.title, sizeof window.title, "%s", title);
    window.attributes = attributes;
    const Rect r = {0, 0, kHeight, kWidth};
    DrawWindowTitleText(&r, 24, true, &window);
    return Image();
  }
  // The rightmost column with a dark pixel, -1 when none.
  static int RightmostInk(const std::string& image) {
    int right = -1;
    for (size_t i = 0; i < image.size(); ++i)
      if (uint8_t(image[i]) < 0x80) right = std::max(right, int(i % kWidth));
    return right;
  }

  static constexpr int16_t kWidth = 160, kHeight = 30;
  GWorldPtr port_ = nullptr;
};

TEST_F(MenuText, OnlyAMatchingLetterInsideTheTextIsUnderlined) {
  const std::string plain = MenuTextImage(false, "File", 0, 'F');
  // Without a font the images would all be blank and equal, and the cases that expect no underline
  // would pass for nothing.
  ASSERT_GE(RightmostInk(plain), 0) << "no font draws text here";
  struct Case {
    const char* name;
    bool underline;
    int16_t position;
    uint8_t letter;
    bool underlined;
  };
  const Case cases[] = {
      {"the letter at 0", true, 0, 'F', true},
      {"a lower-case byte matches its upper-case letter", true, 2, 'L', true},
      {"no underline wanted", false, 0, 'F', false},
      {"no shortcut", true, -1, 'F', false},
      {"a position past the end", true, 4, 'F', false},
      {"a differing letter", true, 0, 'X', false},
  };
  for (const Case& c : cases) {
    const std::string image = MenuTextImage(c.underline, "File", c.position, c.letter);
    EXPECT_EQ(image != plain, c.underlined) << c.name;
    // Bit 4 of the face is underline; it may be set for the one letter but has to be cleared
    // before DrawMenuText returns.
    EXPECT_EQ(GetPort()->txFace & 4, 0) << c.name << ": the face is left without underline";
  }
}

TEST_F(MenuText, WindowTitlesSkipTheIconReferenceAndMarkAModifiedWindow) {
  const std::string word = TitleImage("Word", 0);
  ASSERT_GE(RightmostInk(word), 0) << "no font draws text here";
  EXPECT_EQ(TitleImage("ICON:12,Word", 0), word);
  EXPECT_GT(RightmostInk(TitleImage("Word", 0x400)), RightmostInk(word) + 3) << "\" •\" follows the title";
  // A title wider than its rectangle ends in "..." inside it.
  const std::string longTitle = TitleImage("A title far too long for its little rectangle here", 0);
  EXPECT_LT(RightmostInk(longTitle), kWidth);
  // The shortened text has to reach column 146 or further, so no more may be cut off than the dots
  // need.
  EXPECT_GE(RightmostInk(longTitle), kWidth - 14);
}

TEST_F(MenuText, ControlCharactersAreBlanks) {
  char16_t units[] = {'a', 0x01, 0x1F, 0x20, 0x09, 'b'};
  // The units are changed in place and have no ending zero, so the count sets the limit.
  BlankControlChars16(units, 6);
  const char16_t expected[] = {'a', ' ', ' ', ' ', ' ', 'b'};
  EXPECT_EQ(std::memcmp(units, expected, sizeof units), 0);
  EXPECT_EQ(Utf8TextWidth("a\tb", 3), Utf8TextWidth("a b", 3));
  EXPECT_EQ(Utf8TextWidth("", 0), 0);
}

}  // namespace menu_bar_test

namespace side_title_test {

// A side-titled window's title runs upwards, centred along its bar.
TEST(SideTitle, RunsUpwardsCentredAlongTheBar) {
  InitQuickDrawGlobals();
  InstallGraphicsServices();
  if (FontCount() == 0) BuildFontList(nullptr);
  constexpr int16_t kWide = 30, kTall = 200;
  GWorldPtr port = NewGWorld(kWide, kTall, 24);
  ASSERT_NE(port, nullptr);
  SetPort(port);
  RGBForeColorFromLong(0xFFFFFF);
  PaintRect(&port->portRect);
  RGBForeColorFromLong(0);
  TextFont(GetThemeTextFont());
  TextSize(14);
  ToolboxWindow window{};
  std::snprintf(window.title, sizeof window.title, "%s", "Wording");
  // This frame type selects the sideways title; the test above leaves the field at zero and gets a
  // horizontal one.
  window.frameType = 9;
  const Rect r = {0, 0, kTall, kWide};
  DrawWindowTitleText(&r, 24, true, &window);
  // The bounds start inside out, so the first dark pixel sets all four, and bottom stays -1 if
  // nothing was drawn.
  int top = kTall, bottom = -1, left = kWide, right = -1;
  for (int16_t v = 0; v < kTall; ++v)
    for (int16_t h = 0; h < kWide; ++h) {
      RGBColor c{};
      GetPortPixel(h, v, &c);
      if ((c.red >> 8) >= 0x80) continue;
      top = std::min(top, int(v)), bottom = std::max(bottom, int(v));
      left = std::min(left, int(h)), right = std::max(right, int(h));
    }
  // The port is released before the checks, since a failing ASSERT leaves the function at once.
  SetPort(nullptr);
  DisposeGWorld(port);
  ASSERT_GE(bottom, 0) << "nothing drawn";
  EXPECT_GT(bottom - top, 2 * (right - left)) << "the text runs along the bar";
  // The middle of the ink should lie near row 100; the tolerance of 4 allows for letters that
  // don't fill their measured width evenly.
  EXPECT_NEAR((top + bottom) / 2, kTall / 2, 4) << "centred along it";
}

}  // namespace side_title_test
