// A see-through window shows its image blended over the desktop and the
// windows behind it, as (background × t + own × (255 − t)) / 256 with
// t = transparency × 255 / 1000.
#include <gtest/gtest.h>

#include "tests/toolbox_ui/frame_test_support.h"

namespace see_through_windows_test {

struct BlendCase {
  uint8_t background, own;
  int16_t transparency;
  uint8_t shown;
};

// Each BlendCase becomes its own test, so a wrong rounding is reported for the one row of values
// that shows it.
class SeeThroughBlendTable : public ::testing::TestWithParam<BlendCase> {};

TEST_P(SeeThroughBlendTable, WeighsBackgroundAndOwnByTheTransparency) {
  const BlendCase c = GetParam();
  EXPECT_EQ(SeeThroughBlend(c.background, c.own, c.transparency), c.shown);
}

// Both divisions drop the fraction. At 500, t is 127, so 100 behind 200 gives 38300 / 256 = 149.
// At 1, t is 0, yet 255 still comes out as 254 because the weights add up to 255 while the divisor
// is 256. For the same reason 17 over 17 gives 16.
INSTANTIATE_TEST_SUITE_P(Values, SeeThroughBlendTable,
                         ::testing::Values(BlendCase{100, 200, 500, uint8_t((100 * 127 + 200 * 128) / 256)},
                                           BlendCase{255, 0, 500, uint8_t(255 * 127 / 256)},
                                           BlendCase{0, 255, 1, 254},
                                           BlendCase{255, 0, 1000, 254},
                                           BlendCase{17, 17, 250, uint8_t((17 * 63 + 17 * 192) / 256)}));

class SeeThroughWindows : public FrameTest {
 protected:
  // Drawing goes to the current port, so the caller's port is saved and put back; without that,
  // later drawing would land on the desktop.
  void PaintDesktop(uint32_t colour) {
    GrafPtr previous = GetPort();
    SetPort(GetDesktopPort());
    RGBForeColorFromLong(colour);
    PaintRect(&GetDesktopPort()->portRect);
    SetPort(previous);
  }
  // Blends blue, green and red separately at shifts 0, 8 and 16 and leaves the top byte zero, as
  // in the plain colours the tests compare with.
  static uint32_t Blend(uint32_t background, uint32_t own, int16_t t) {
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8)
      out |= uint32_t(SeeThroughBlend(uint8_t(background >> shift), uint8_t(own >> shift), t)) << shift;
    return out;
  }
};

TEST_F(SeeThroughWindows, BlendOverTheDesktopAndTheWindowBehind) {
  OpenFrame(300, 200);
  PaintDesktop(0x3A6EA5);
  ToolboxWindow* behind = Window(Rect{0, 0, 100, 100}, 0xCC3333);
  ToolboxWindow* front = Window(Rect{50, 50, 150, 150}, 0x2255CC, 500);
  ASSERT_NE(behind, nullptr);
  ASSERT_NE(front, nullptr);
  int32_t width = 0, height = 0;
  const std::vector<uint32_t> screen = Screen(&width, &height);
  // The pixel indexes below use 300 as the row length, so another width must stop the test here.
  ASSERT_EQ(width, 300);
  // Row and column 75 lie in both windows, 125 only in the front one and 25 only in the one
  // behind. In the overlap, red is (204 × 127 + 34 × 128) / 256 = 118.
  EXPECT_EQ(screen[size_t(75) * 300 + 75], Blend(0xCC3333, 0x2255CC, 500));
  EXPECT_EQ(screen[size_t(125) * 300 + 125], Blend(0x3A6EA5, 0x2255CC, 500));
  EXPECT_EQ(screen[size_t(25) * 300 + 25], 0xCC3333u);
}

TEST_F(SeeThroughWindows, DrawingBehindChangesWhatShowsThrough) {
  OpenFrame(300, 200);
  PaintDesktop(0x000000);
  ToolboxWindow* behind = Window(Rect{0, 0, 100, 100}, 0xFF0000);
  ToolboxWindow* front = Window(Rect{50, 50, 150, 150}, 0x0000FF, 500);
  ASSERT_NE(behind, nullptr);
  ASSERT_NE(front, nullptr);
  int32_t width = 0, height = 0;
  // Reads the screen once before the repaint, so the second reading must pick up the new colour
  // and not repeat the first picture.
  Screen(&width, &height);
  GrafPtr previous = GetPort();
  SetPort(&behind->record.port);
  RGBForeColorFromLong(0x00FF00);
  PaintRect(&behind->record.port.portRect);
  SetPort(previous);
  const std::vector<uint32_t> screen = Screen(&width, &height);
  // Only the window behind was repainted, yet the overlap must turn from a red and blue mix to
  // green 126 and blue 127.
  EXPECT_EQ(screen[size_t(75) * 300 + 75], Blend(0x00FF00, 0x0000FF, 500));
}

TEST_F(SeeThroughWindows, HidingTheFrontWindowShowsWhatLayBehind) {
  OpenFrame(300, 200);
  PaintDesktop(0x101010);
  ToolboxWindow* front = Window(Rect{50, 50, 150, 150}, 0x0000FF, 500);
  ASSERT_NE(front, nullptr);
  int32_t width = 0, height = 0;
  Screen(&width, &height);
  ShowToolboxWindow(front, false);
  const std::vector<uint32_t> screen = Screen(&width, &height);
  // The desktop colour must return exactly, with no trace of the blend.
  EXPECT_EQ(screen[size_t(75) * 300 + 75], 0x101010u);
}

TEST_F(SeeThroughWindows, AMenuPaneBlendsOverTheWindowsBelowIt) {
  OpenFrame(300, 200);
  PaintDesktop(0x000000);
  ToolboxWindow* window = Window(Rect{0, 0, 100, 100}, 0xFF0000);
  ASSERT_NE(window, nullptr);
  const Rect r = {50, 50, 120, 120};
  ToolboxWindow* pane = NewMenuPaneWindow(&r, 10);
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(gMenuPaneList, pane);
  // A pane is kept on its own list, so code that walks gWindowList must not meet it.
  for (ToolboxWindow* w = gWindowList; w; w = w->nextWindow) EXPECT_NE(w, pane);
  // The transparency and the contents are set before the pane is shown.
  pane->transparency = 500;
  GrafPtr previous = GetPort();
  SetPort(&pane->record.port);
  RGBForeColorFromLong(0xFFFFFF);
  PaintRect(&pane->record.port.portRect);
  SetPort(previous);
  ShowToolboxWindow(pane, true);
  int32_t width = 0, height = 0;
  std::vector<uint32_t> screen = Screen(&width, &height);
  EXPECT_EQ(screen[size_t(75) * 300 + 75], Blend(0xFF0000, 0xFFFFFF, 500));
  // Outside the window the pane lies over the black desktop, so each channel is 255 × 128 / 256 =
  // 127.
  EXPECT_EQ(screen[size_t(110) * 300 + 110], Blend(0x000000, 0xFFFFFF, 500));
  DisposeMenuPaneWindow(pane);
  // The pane was the only entry, so disposing of it must leave the list empty; the pointer is not
  // used after this.
  EXPECT_EQ(gMenuPaneList, nullptr);
  screen = Screen(&width, &height);
  EXPECT_EQ(screen[size_t(75) * 300 + 75], 0xFF0000u);
}

}  // namespace see_through_windows_test
