// Rectangles inverted or out of range, scales outside 1 to 256, missing
// windows: nothing is drawn outside what exists and nothing breaks.
#include <gtest/gtest.h>

#include "platform/pixels_memory.h"
#include "tests/toolbox_ui/frame_test_support.h"

namespace bad_input_test {

class UiBadInput : public FrameTest {};

TEST_F(UiBadInput, BlitsOfInvertedOrFarRectanglesDrawNothingOutside) {
  OpenFrame(200, 150);
  ToolboxWindow* window = Window(Rect{10, 10, 60, 60}, 0x445566);
  ASSERT_NE(window, nullptr);
  int32_t width = 0, height = 0;
  Screen(&width, &height);
  BlitWindowImage(window, 40, 40, -30, -30, 0, 0, true);
  BlitWindowImage(window, 0, 0, 32767, 32767, 32000, -32000, true);
  BlitWindowImage(window, -32768, -32768, 100, 100, -32768, -32768, false);
  BlitWindowImage(nullptr, 0, 0, 10, 10, 0, 0, true);
  InvalidateNativeRect(window->hwnd, nullptr);
  const Rect inverted = {40, 40, 0, 0};
  InvalidateNativeRect(window->hwnd, &inverted);
  AddDirtyRect(&window->record.port, 32767, 32767, -32768, -32768);
  const std::vector<uint32_t> screen = Screen(&width, &height);
  EXPECT_EQ(screen[size_t(30) * 200 + 30], 0x445566u);
}

TEST_F(UiBadInput, BlitScaledStaysInsideBothImages) {
  OpenFrame(100, 100);
  GrafPtr a = NewGWorld(20, 20, 24);
  GrafPtr b = NewGWorld(10, 10, 24);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  BlitScaled(a->dc, 1, -5, -5, 40, 40, b->dc, 3, -7, 9);
  BlitScaled(a->dc, 0, 0, 0, 10, 10, b->dc, 300, 0, 0);
  BlitScaled(a->dc, 2, 0, 0, -10, 10, b->dc, 1, 0, 0);
  BlitScaled(nullptr, 1, 0, 0, 10, 10, b->dc, 1, 0, 0);
  BlitScaled(a->dc, 1, 0, 0, 10, 10, nullptr, 1, 0, 0);
  DisposeGWorld(a);
  DisposeGWorld(b);
}

class UiBadScales : public FrameTest, public ::testing::WithParamInterface<int16_t> {};

TEST_P(UiBadScales, CountAsOne) {
  OpenFrame(120, 80);
  ToolboxWindow* window = Window(Rect{10, 10, 30, 30}, 0x00FF00);
  ASSERT_NE(window, nullptr);
  PixelScale = GetParam();
  EXPECT_EQ(ScreenDivisor(), 1);
  UpdatePixelScale();
  ShowToolboxWindow(window, false);
  ShowToolboxWindow(window, true);
  int32_t width = 0, height = 0;
  const std::vector<uint32_t> screen = Screen(&width, &height);
  ASSERT_EQ(width, 120);
  EXPECT_EQ(screen[size_t(20) * 120 + 20], 0x00FF00u);
}

INSTANTIATE_TEST_SUITE_P(Scales, UiBadScales, ::testing::Values(int16_t(0), int16_t(300), int16_t(-4)));

TEST_F(UiBadInput, ShapesWithRadiiLargerThanTheWindowOrNegative) {
  OpenFrame(100, 100);
  ToolboxWindow* window = Window(Rect{10, 10, 30, 30}, 0x00FF00);
  ASSERT_NE(window, nullptr);
  const Rect own = {0, 0, 20, 20};
  const WindowShapeValues huge = {{500, 500, -20, 32767}, -32768, 32767};
  SetNativeWindowShape(window, &own, &huge);
  SetNativeWindowShape(window, nullptr, &huge);
  SetNativeWindowShape(nullptr, &own, &huge);
  int32_t width = 0, height = 0;
  Screen(&width, &height);
}

TEST_F(UiBadInput, ChangingTheScaleCarriesTheWindowsOver) {
  OpenFrame(100, 80);
  ToolboxWindow* window = Window(Rect{10, 10, 30, 30}, 0x0000FF);
  ASSERT_NE(window, nullptr);
  PixelScale = 2;
  UpdatePixelScale();
  EXPECT_EQ(GetPortPixelScale(&window->record.port), 2);
  int32_t x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(PlatformWindowSystem()->GetWindowRect(window->hwnd, &x, &y, &w, &h));
  EXPECT_EQ(x, 20);
  EXPECT_EQ(w, 40);
  RgnHandle gray = GetGrayRgn();
  EXPECT_FALSE(EmptyRgn(gray));
}

}  // namespace bad_input_test
