// Points and rectangles turned about the centre of a rotated text box:
// counter-clockwise for positive angles (screen v grows downwards), each
// offset truncated toward zero before the centre is added back.
#include <gtest/gtest.h>

#include "tests/toolbox_graphics/colors_test_palette.h"
#include "toolbox/graphics/unicode_text.h"

namespace unicode_rotated_box_test {

TEST(RotatePointInBox, TurnsAboutTheBoxCentre) {
  struct Case {
    RotatedTextBox box;
    Point in;
    Point out;  // v, h
  };
  const Case cases[] = {
      {{{0, 100, 0, 50}, 0}, {25, 100}, {25, 100}},   // angle 0: unchanged
      {{{0, 100, 0, 50}, 90}, {25, 100}, {-25, 50}},  // right of centre goes up
      {{{0, 100, 0, 50}, 180}, {25, 100}, {25, 0}},
      {{{0, 100, 0, 50}, -90}, {25, 100}, {75, 50}},
      {{{0, 100, 0, 50}, 45}, {25, 60}, {18, 57}},
      // Offsets are truncated toward zero, not floored.
      {{{0, 100, 0, 50}, 45}, {25, 40}, {32, 43}},
      // A half-pixel centre: the sum is truncated last.
      {{{0, 101, 0, 50}, 90}, {25, 60}, {16, 50}},
  };
  for (const Case& c : cases) {
    Point out{-1, -1};
    RotatePointInBox(c.in, &c.box, &out);
    EXPECT_EQ(out.h, c.out.h) << "angle " << c.box.angle << " h " << c.in.h;
    EXPECT_EQ(out.v, c.out.v) << "angle " << c.box.angle << " h " << c.in.h;
  }
}

TEST(RotatePointInBox, FarPointsStayInsideTheCoordinateRange) {
  RotatedTextBox box{{2000000000, 2000000000, 0, 0}, 90};
  Point out{0, 0};
  RotatePointInBox(Point{0, 0}, &box, &out);
  EXPECT_EQ(out.h, 32767);
  EXPECT_EQ(out.v, 32767);
}

class RotatedRegions : public ::testing::Test {
 protected:
  void SetUp() override {
    PrepareGraphics();
    saved_ = GetPort();
    port_ = NewGWorld(120, 120, 24);
    ASSERT_NE(port_, nullptr);
    SetPort(port_);
  }
  void TearDown() override {
    SetPort(saved_);
    DisposeGWorld(port_);
  }
  GrafPtr saved_ = nullptr;
  GWorldPtr port_ = nullptr;
};

TEST_F(RotatedRegions, QuarterTurnSwapsWidthAndHeight) {
  RotatedTextBox box{{30, 70, 40, 60}, 90};
  Rect r{40, 30, 60, 70};  // 40 wide, 20 high, centred on (50, 50)
  RgnHandle rgn = RotatedRectRgn(&box, &r);
  ASSERT_NE(rgn, nullptr);
  Rect bounds = GetRgnBBox(rgn);
  EXPECT_NEAR(bounds.right - bounds.left, 20, 1);
  EXPECT_NEAR(bounds.bottom - bounds.top, 40, 1);
  EXPECT_TRUE(PtInRgn(Point{35, 50}, rgn));   // above the centre: inside once turned
  EXPECT_FALSE(PtInRgn(Point{50, 35}, rgn));  // left of it: outside once turned
  DisposeRgn(rgn);
}

TEST_F(RotatedRegions, NoAngleGivesTheRectangleItself) {
  RotatedTextBox box{{30, 70, 40, 60}, 0};
  Rect r{40, 30, 60, 70};
  RgnHandle rgn = RotatedRectRgn(&box, &r);
  ASSERT_NE(rgn, nullptr);
  Rect bounds = GetRgnBBox(rgn);
  EXPECT_NEAR(bounds.left, 30, 1);
  EXPECT_NEAR(bounds.top, 40, 1);
  EXPECT_NEAR(bounds.right, 70, 1);
  EXPECT_NEAR(bounds.bottom, 60, 1);
  EXPECT_TRUE(PtInRgn(Point{50, 35}, rgn));
  DisposeRgn(rgn);
}

}  // namespace unicode_rotated_box_test
