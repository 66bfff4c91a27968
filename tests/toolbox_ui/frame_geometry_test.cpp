// The frame's start rectangle, the scroll bars that windows beyond the
// desktop bring, the reported resolution, titles and the input method.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/toolbox_ui/frame_test_support.h"
#include "toolbox/core/startup.h"
#include "toolbox/core/toolbox_init.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace frame_geometry_test {

// Checks the frame's placement and scroll bar arithmetic on fixed numbers, and then the same layer
// through an opened headless frame. Most frame tests call OpenFrame, add windows and read the
// result back from the platform table or the frame's globals. FirstRun instead lets
// InitWindowClasses choose the placement on a replaced screen size and reads the saved preferences
// after shutdown. Rect values are written top, left, bottom, right, whereas the platform's boxes
// run left, top, right, bottom.
struct StartCase {
  int16_t width, height;
  Rect normal;
};

class FrameStart : public ::testing::TestWithParam<StartCase> {};

// On 1920 x 1080 the excess over 640 x 400 is 1280 and 680, so the sides move in by 320 and the
// top and bottom by 170. On 602 x 398 the width falls short by 38; -38 / 4 is cut to -9 and the
// rectangle reaches from -9 to 611, while -2 / 4 becomes 0 and leaves the height alone.
TEST_P(FrameStart, ShrinksEachSideByAQuarterOfTheExcess) {
  const StartCase c = GetParam();
  const Rect screen = {0, 0, c.height, c.width};
  const Rect got = FrameStartRect(&screen, 640, 400);
  EXPECT_TRUE(EqualRect(&got, &c.normal)) << got.left << "," << got.top << " to " << got.right << "," << got.bottom;
}

INSTANTIATE_TEST_SUITE_P(Screens, FrameStart,
                         ::testing::Values(StartCase{1920, 1080, {170, 320, 910, 1600}},
                                           StartCase{1024, 768, {92, 96, 676, 928}},
                                           StartCase{640, 400, {0, 0, 400, 640}},
                                           // Smaller than the default: rounded toward zero, grown.
                                           StartCase{602, 398, {0, -9, 398, 611}}));

struct BarsCase {
  const char* name;
  Rect extent;
  bool horizontal, vertical;
};

class FrameBars : public ::testing::TestWithParam<BarsCase> {};

TEST_P(FrameBars, AppearMoreThanSixUnitsBeyondAnEdge) {
  const Rect area = {0, 0, 600, 800};
  const FrameBarsNeeded need = FrameScrollBarsNeeded(&area, &GetParam().extent, 1);
  EXPECT_EQ(need.horizontal, GetParam().horizontal);
  EXPECT_EQ(need.vertical, GetParam().vertical);
}

// The last two cases fit a vertical bar 16 units wide: the right edge drops from 800 to 784, so
// 790 is six beyond and still tolerated, while 791 is seven beyond and brings the horizontal bar
// as well. Each bar can therefore call for the other, and testing both edges only once would miss
// that.
INSTANTIATE_TEST_SUITE_P(
    Extents, FrameBars,
    ::testing::Values(BarsCase{"Inside", {10, 10, 500, 700}, false, false},
                      BarsCase{"SixBeyondTheRight", {10, 10, 500, 806}, false, false},
                      BarsCase{"SevenBeyondTheRight", {10, 10, 500, 807}, true, false},
                      BarsCase{"SevenBeyondTheLeft", {10, -7, 500, 700}, true, false},
                      BarsCase{"SevenBelow", {10, 10, 607, 700}, false, true},
                      BarsCase{"SevenAbove", {-7, 10, 500, 700}, false, true},
                      // The horizontal bar raises the bottom edge by its height.
                      BarsCase{"BelowTheRaisedBottom", {10, -20, 591, 700}, true, true},
                      // The vertical bar narrows the area: the right edge is tested again.
                      BarsCase{"RightOfTheNarrowedArea", {10, 10, 700, 791}, true, true},
                      BarsCase{"InsideTheNarrowedArea", {10, 10, 700, 790}, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

class FrameScrollBars : public FrameTest {};

TEST_F(FrameScrollBars, BothBarsBringTheSizeBoxAndHidingTheWindowRemovesAllThree) {
  OpenFrame(400, 300);
  EXPECT_EQ(gFrameHorizontalBar, 0u);
  // The window reaches 20 units past both the right and the bottom edge, enough for both bars at
  // once.
  ToolboxWindow* far = Window(Rect{250, 350, 320, 420}, 0x808080);
  ASSERT_NE(far, nullptr);
  EXPECT_NE(gFrameHorizontalBar, 0u);
  EXPECT_NE(gFrameVerticalBar, 0u);
  EXPECT_NE(gFrameSizeBox, 0u);
  ShowToolboxWindow(far, false);
  // No pump runs in between, so hiding the window has to update the bars before it returns.
  EXPECT_EQ(gFrameHorizontalBar, 0u);
  EXPECT_EQ(gFrameVerticalBar, 0u);
  EXPECT_EQ(gFrameSizeBox, 0u);
}

TEST_F(FrameScrollBars, ScrollingMovesTheWindowsBackIntoView) {
  OpenFrame(400, 300);
  ToolboxWindow* far = Window(Rect{10, 350, 60, 450}, 0x808080);
  ASSERT_NE(far, nullptr);
  ASSERT_NE(gFrameHorizontalBar, 0u);
  ScrollFrameByScrollBar(true, 1, 1);  // a page right
  // The window began 50 units beyond the right edge, so a page has to move it left by at least
  // that much.
  EXPECT_LE(far->strucBox.right, 400);
  int32_t x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(PlatformWindowSystem()->GetWindowRect(far->hwnd, &x, &y, &width, &height));
  // The native window has to move along with the stored structure box; at scale 1 both use the
  // same numbers.
  EXPECT_EQ(x, far->strucBox.left);
}

class ReportedResolution : public ::testing::TestWithParam<std::pair<int32_t, int16_t>> {};

// Both ends belong to the range, and a value outside it becomes 72 rather than the nearer end: 201
// gives 72, not 200.
TEST_P(ReportedResolution, OutsideFiftyToTwoHundredIsSeventyTwo) {
  EXPECT_EQ(ReportedDPI(GetParam().first), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(Values, ReportedResolution,
                         ::testing::Values(std::make_pair(240, int16_t(72)), std::make_pair(96, int16_t(96)),
                                           std::make_pair(200, int16_t(200)), std::make_pair(201, int16_t(72)),
                                           std::make_pair(50, int16_t(50)), std::make_pair(49, int16_t(72)),
                                           std::make_pair(0, int16_t(72))));

class FrameScreen : public FrameTest {};

TEST_F(FrameScreen, WithoutADisplayTheResolutionIsSeventyTwo) {
  OpenFrame(300, 200);
  int16_t h = 0, v = 0;
  EXPECT_EQ(GetScreenDPI(&h, &v), 72);
  EXPECT_EQ(v, 72);
}

TEST_F(FrameScreen, TheDesktopIsTheFramesClientAreaInLayerUnits) {
  OpenFrame(300, 200, 2);
  Rect desktop;
  GetDesktopRect(&desktop);
  const Rect want = {0, 0, 200, 300};
  EXPECT_TRUE(EqualRect(&desktop, &want));
  int32_t x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(PlatformWindowSystem()->GetWindowRect(gFrameWindow, &x, &y, &width, &height));
  // The native window is counted in pixels, twice the 300 x 200 units, while the desktop rectangle
  // above stays in units.
  EXPECT_EQ(width, 600);
  EXPECT_EQ(height, 400);
}

TEST_F(FrameScreen, ARefreshInvalidatesTheFrameAndEveryWindowWhole) {
  OpenFrame(300, 200);
  ToolboxWindow* window = Window(Rect{10, 10, 50, 70}, 0x808080);
  ASSERT_NE(window, nullptr);
  int32_t width = 0, height = 0;
  // The capture itself isn't used. The call is here for its pump, which uses up what opening the
  // frame and window had invalidated, so that the boxes below come from the refresh.
  Screen(&width, &height);
  RefreshFrameWindow();
  int32_t box[4] = {0, 0, 0, 0};
  ASSERT_TRUE(PlatformWindowSystem()->TakeInvalidRect(gFrameWindow, box));
  EXPECT_EQ(box[2], 300);
  EXPECT_EQ(box[3], 200);
  ASSERT_TRUE(PlatformWindowSystem()->TakeInvalidRect(window->hwnd, box));
  EXPECT_EQ(box[2], 60);
  EXPECT_EQ(box[3], 40);
}

TEST_F(FrameScreen, WhatANewRectangleLeavesUncoveredIsInvalidated) {
  OpenFrame(300, 200);
  ToolboxWindow* window = Window(Rect{0, 0, 100, 100}, 0x808080);
  ASSERT_NE(window, nullptr);
  int32_t width = 0, height = 0;
  Screen(&width, &height);
  const Rect before = {10, 10, 60, 60}, after = {10, 30, 60, 80};
  // Both rectangles span rows 10 to 60, and the new one starts 20 further right, so only the strip
  // from column 10 to 30 is uncovered. The window lies at 0, 0, which makes its box and the
  // frame's agree.
  InvalidateScreenDifference(&before, &after);
  int32_t box[4] = {0, 0, 0, 0};
  ASSERT_TRUE(PlatformWindowSystem()->TakeInvalidRect(window->hwnd, box));
  EXPECT_EQ(box[0], 10);
  EXPECT_EQ(box[1], 10);
  EXPECT_EQ(box[2], 30);
  EXPECT_EQ(box[3], 60);
  ASSERT_TRUE(PlatformWindowSystem()->TakeInvalidRect(gFrameWindow, box));
  EXPECT_EQ(box[2], 30);
}

TEST_F(FrameScreen, ANegativeCompositionPositionLeavesThePlacementToTheInputMethod) {
  OpenFrame(300, 200);
  // A real position comes first, so the default placement reported later can only be due to the
  // negative pair.
  SetInputMethodPosition(40, 50, nullptr);
  EXPECT_FALSE(CompositionUsesDefaultPlacement());
  SetInputMethodPosition(-1, -1, nullptr);
  EXPECT_TRUE(CompositionUsesDefaultPlacement());
}

// A first run on a 1920 x 1080 screen, with its own preferences folder.
class FirstRun : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    char pattern[] = "/tmp/kv-first-run-XXXXXX";
    // mkdtemp writes the folder's final name over the X's, so the pattern has to be a writable
    // array.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home_ = pattern;
    const char* previous = std::getenv("XDG_CONFIG_HOME");
    // The value is copied because setenv below may invalidate the pointer getenv returned.
    if (previous) previous_ = previous, hadPrevious_ = true;
    setenv("XDG_CONFIG_HOME", home_.c_str(), 1);
    savedPortable_ = gPortableMode;
    gPortableMode = 0;
    std::snprintf(savedName_, sizeof savedName_, "%s", gApplicationName);
    SetApplicationName("Korvalin Frame Test");
    ForgetIniFile();
    // The table is copied and only ScreenSize replaced, so the other calls still reach the
    // headless system. The installed table is this member, so TearDown has to put the previous one
    // back before the fixture goes away.
    screen_ = *PlatformWindowSystem();
    screen_.ScreenSize = [](int32_t* width, int32_t* height) {
      *width = 1920;
      *height = 1080;
    };
    previousSystem_ = SetPlatformWindowSystem(&screen_);
    // FrameTest::SetUp marked the placement as given; with that cleared, InitWindowClasses works
    // out the start rectangle itself.
    gWindowLayerConfig.placementGiven = false;
  }
  void TearDown() override {
    // Shutting the frame down can save preferences, so this runs while the folder, the name and
    // the screen table are still the test's own.
    FrameTest::TearDown();
    SetPlatformWindowSystem(previousSystem_);
    SetApplicationName(savedName_);
    gPortableMode = savedPortable_;
    ForgetIniFile();
    if (hadPrevious_) setenv("XDG_CONFIG_HOME", previous_.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(home_);
  }
  std::string home_, previous_;
  bool hadPrevious_ = false;
  uint8_t savedPortable_ = 0;
  char savedName_[256] = {};
  PlatformWindowSystemOps screen_{};
  const PlatformWindowSystemOps* previousSystem_ = nullptr;
};

TEST_F(FirstRun, StartsMaximisedAndKeepsTheShrunkNormalRectangle) {
  ASSERT_TRUE(InitWindowClasses(1));
  int32_t x = -1, y = -1, width = 0, height = 0;
  ASSERT_TRUE(PlatformWindowSystem()->GetWindowRect(gFrameWindow, &x, &y, &width, &height));
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(width, 1920);
  EXPECT_EQ(height, 1080);
  ShutdownWindows();
  // Dropping what is held of the preferences makes the next call read what the shutdown saved.
  ForgetIniFile();
  char aire[64] = {};
  ASSERT_NE(GetIniString("Korvalin Frame Test", "Aire", "", aire, sizeof aire), 0);
  // Left, top, right and bottom of the normal rectangle, not of the full screen the frame covered:
  // 1920 - 320 = 1600 and 1080 - 170 = 910.
  EXPECT_EQ(std::string(aire), "320 170 1600 910 1");
}

TEST(NativeTitles, AreCutOnACharacterBoundaryWithControlsBlanked) {
  std::string accents;
  for (int i = 0; i < 200; ++i) accents += "\xC3\xA9";  // 400 bytes of two-byte characters
  char out[256];
  NativeTitleText(accents.c_str(), out, 255);
  // The limit of 255 bytes would split the 128th letter, so 127 whole letters of two bytes remain.
  // The limit leaves out the ending zero, for which out has one byte more.
  EXPECT_EQ(std::strlen(out), 254u);
  EXPECT_EQ(std::string(out), accents.substr(0, 254));
  // The literal is split because a hex escape takes in every hex digit that follows, and "\x01c"
  // would be one character.
  NativeTitleText("a\tb\x01" "c", out, 255);
  EXPECT_STREQ(out, "a b c");
  std::string euros;
  for (int i = 0; i < 100; ++i) euros += "\xE2\x82\xAC";  // three bytes each
  NativeTitleText(euros.c_str(), out, 255);
  EXPECT_EQ(std::strlen(out), 255u);
  NativeTitleText(euros.c_str(), out, 254);
  // 254 bytes hold 84 whole three-byte characters; the 85th would need byte 255.
  EXPECT_EQ(std::strlen(out), 252u);
}

}  // namespace frame_geometry_test
