// A native window's shape: the rectangle with rounded corners, and the
// shadow as the same shape moved and added.
#include <gtest/gtest.h>

#include "tests/toolbox_ui/frame_test_support.h"

namespace window_shapes_test {

class WindowShapes : public ::testing::Test {
 protected:
  void SetUp() override {
    InitQuickDrawGlobals();
    rgn_ = NewRgn();
    want_ = NewRgn();
  }
  void TearDown() override {
    DisposeRgn(rgn_);
    DisposeRgn(want_);
  }
  bool Inside(int16_t h, int16_t v) { return PtInRgn(Point{v, h}, rgn_); }
  RgnHandle rgn_ = nullptr;
  RgnHandle want_ = nullptr;
  const Rect box_ = {0, 0, 100, 200};
};

TEST_F(WindowShapes, NoRadiiAndNoShadowGiveThePlainRectangle) {
  const WindowShapeValues plain = {{0, 0, 0, 0}, 0, 0};
  BuildWindowShapeRegion(&box_, &plain, 1, rgn_);
  RectRgn(want_, &box_);
  EXPECT_TRUE(EqualRgn(rgn_, want_));
}

TEST_F(WindowShapes, AShadowAddsTheShapeMoved) {
  const WindowShapeValues shadowed = {{0, 0, 0, 0}, 3, 3};
  BuildWindowShapeRegion(&box_, &shadowed, 1, rgn_);
  RgnHandle moved = NewRgn();
  RectRgn(want_, &box_);
  Rect shifted = box_;
  OffsetRect(&shifted, 3, 3);
  RectRgn(moved, &shifted);
  UnionRgn(want_, moved, want_);
  EXPECT_TRUE(EqualRgn(rgn_, want_));
  DisposeRgn(moved);
}

TEST_F(WindowShapes, RoundedCornersLeaveTheCornerPixelsOut) {
  const WindowShapeValues round = {{20, 20, 20, 20}, 0, 0};
  BuildWindowShapeRegion(&box_, &round, 1, rgn_);
  EXPECT_FALSE(Inside(0, 0));
  EXPECT_FALSE(Inside(199, 0));
  EXPECT_FALSE(Inside(0, 99));
  EXPECT_FALSE(Inside(199, 99));
  EXPECT_TRUE(Inside(100, 0));   // the top edge between the corners
  EXPECT_TRUE(Inside(0, 50));    // the left edge between the corners
  EXPECT_TRUE(Inside(20, 20));   // the corner circle's centre
  EXPECT_TRUE(Inside(6, 6));     // inside the circle near the corner
  // Nothing beyond the rectangle.
  EXPECT_TRUE(Inside(100, 99));
  EXPECT_FALSE(Inside(100, 100));
  EXPECT_TRUE(Inside(199, 50));
  EXPECT_FALSE(Inside(200, 50));
}

TEST_F(WindowShapes, OnlyTheCornersWithARadiusAreRounded) {
  const WindowShapeValues topLeft = {{10, 0, 0, 0}, 0, 0};
  BuildWindowShapeRegion(&box_, &topLeft, 1, rgn_);
  EXPECT_FALSE(Inside(0, 0));
  EXPECT_TRUE(Inside(199, 0));
  EXPECT_TRUE(Inside(0, 99));
  EXPECT_TRUE(Inside(199, 99));
}

TEST_F(WindowShapes, ThePixelScaleMultipliesEveryValue) {
  const WindowShapeValues shadowed = {{0, 0, 0, 0}, 3, 3};
  BuildWindowShapeRegion(&box_, &shadowed, 2, rgn_);
  EXPECT_TRUE(Inside(405, 205));
  EXPECT_FALSE(Inside(406, 205));
  EXPECT_FALSE(Inside(405, 206));
  EXPECT_TRUE(Inside(0, 0));
  EXPECT_FALSE(Inside(0, 205));  // the shadow starts 6 pixels in
}

class NativeShapes : public FrameTest {};

TEST_F(NativeShapes, TheDesktopShowsThroughARoundedCorner) {
  OpenFrame(300, 200);
  GrafPtr previous = GetPort();
  SetPort(GetDesktopPort());
  RGBForeColorFromLong(0x123456);
  PaintRect(&GetDesktopPort()->portRect);
  SetPort(previous);
  ToolboxWindow* window = Window(Rect{50, 50, 150, 250}, 0xEEEEEE);
  ASSERT_NE(window, nullptr);
  const Rect own = {0, 0, 100, 200};
  const WindowShapeValues round = {{20, 20, 20, 20}, 0, 0};
  SetNativeWindowShape(window, &own, &round);
  int32_t width = 0, height = 0;
  const std::vector<uint32_t> screen = Screen(&width, &height);
  ASSERT_EQ(width, 300);
  EXPECT_EQ(screen[size_t(50) * 300 + 50], 0x123456u);
  EXPECT_EQ(screen[size_t(100) * 300 + 150], 0xEEEEEEu);
}

}  // namespace window_shapes_test
