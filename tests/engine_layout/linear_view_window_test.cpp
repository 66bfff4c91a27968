/*
 * Checks how staff and score coordinates become window coordinates in a linear view, and where the
 * top of that view lies. A staff point is shifted by the staff's own left and top; a score point
 * first picks its staff by height and then goes the same way, while a score rectangle takes the
 * window's scroll and margins instead. Results are 16-bit, so far values stop at 32000 either way.
 * A refused conversion answers false and leaves -1 in the output, which the tests check along with
 * the answer.
 */
#include "engine/layout/staff_geometry.h"
#include "tests/engine_layout/layout_fixture.h"

namespace linear_view_window_test {

// A linear view scrolled down by 40, its tallest staff 72, and a staff whose
// band starts at 100 and is drawn from (5, 30) of the window.
struct LinearViewFixture : LayoutFixture {
  Portee staff = nullptr;
  // The margins are a global that some cases change; without this copy and the destructor, later
  // tests would see their view tops moved.
  uint8_t savedMargins = gLargeViewMargins;
  LinearViewFixture() {
    // PointToWindow and RectToWindow are handed the document and no score, so the score must be
    // its current one for the view mode and height set below to count.
    document.currentScore = score;
    (*score)->viewMode = 0;
    (*score)->largestStaffHeight = 72;
    document.windowOffset[1] = 40;
    staff = Staff();
    (*staff)->metrics.frame[kFrameTop] = 100;
    (*staff)->metrics.leftLayout = 5;
    (*staff)->metrics.topLayout = 30;
  }
  ~LinearViewFixture() { gLargeViewMargins = savedMargins; }
};

TEST(LinearViewWindow, StaffPointsLandOffsetAndClamped) {
  // With 1000 as the origin across, h is x - 1000 + 5 + 72 and v is y - 100 + 30, so (1010, 110)
  // gives (87, 40). The scroll of 40 plays no part, as topLayout is already a window position. A y
  // of 40000 would give 39930 and stops at 32000.
  const struct {
    int32_t x, y;
    int16_t h, v;
  } cases[] = {
      {1010, 110, 87, 40},
      {1000, 100, 77, 30},
      {kPorteeFrameRight, 110, 32000, 40},   // the band's far end
      {-2000000000, -2000000000, -32000, -32000},  // no wrap-around
      {1000, 40000, 77, 32000},
  };
  LinearViewFixture f;
  for (const auto& c : cases) {
    Point p{};
    ASSERT_TRUE(StaffPointToWindow(&f.document, f.staff, 1000, c.x, c.y, &p));
    EXPECT_EQ(p.h, c.h) << c.x << "," << c.y;
    EXPECT_EQ(p.v, c.v) << c.x << "," << c.y;
  }
  // The lower limit as a 16-bit pattern: 65536 - 32000 = 33536, which is 0x8300.
  EXPECT_EQ(static_cast<uint16_t>(-32000), 0x8300);
}

TEST(LinearViewWindow, ARectangleKeepsItsSize) {
  LinearViewFixture f;
  Rect r{};
  // The corners go in as left, top, right, bottom, while Rect lists top, left, bottom, right. Both
  // corners get the same shift, so 10 by 10 stays 10 by 10.
  ASSERT_TRUE(StaffRectToWindow(&f.document, f.staff, 1000, 1010, 110, 1020, 120, &r));
  EXPECT_EQ(r.top, 40);
  EXPECT_EQ(r.left, 87);
  EXPECT_EQ(r.bottom, 50);
  EXPECT_EQ(r.right, 97);
}

TEST(LinearViewWindow, PageViewsAreNotConverted) {
  LinearViewFixture f;
  (*f.score)->viewMode = 2;
  Point p{};
  EXPECT_FALSE(StaffPointToWindow(&f.document, f.staff, 0, 10, 10, &p));
  // The point starts at 0, so -1 shows that a refusal writes it. A converted point can also be -1,
  // so only the answer tells the two apart.
  EXPECT_EQ(p.h, -1);
  EXPECT_EQ(p.v, -1);
  Rect r{};
  EXPECT_FALSE(StaffRectToWindow(&f.document, f.staff, 0, 0, 0, 10, 10, &r));
  EXPECT_EQ(r.top, -1);
}

TEST(LinearViewWindow, TheViewTopLeavesRoomAboveTheStaves) {
  // The sum is the top passed in, the tallest staff, the scroll and a margin of 12, or 24 when
  // large: 134 or 146. Mode 2 gets the same sum, though the staff conversions refuse it.
  const struct {
    int32_t viewMode;
    uint8_t largeMargins;
    int32_t top;
  } cases[] = {
      {0, 0, 10 + 72 + 40 + 12},
      {0, 1, 10 + 72 + 40 + 24},
      {2, 0, 10 + 72 + 40 + 12},
      {1, 1, 10},  // view mode 1 is left as it is
  };
  for (const auto& c : cases) {
    LinearViewFixture f;
    (*f.score)->viewMode = c.viewMode;
    gLargeViewMargins = c.largeMargins;
    EXPECT_EQ(GetBaseViewTop(&f.document, 10), c.top) << c.viewMode << "," << int{c.largeMargins};
  }
}

// Two stacked bands, 100..200 and 200..300: a score point goes through the
// staff at its height.
TEST(LinearViewWindow, ScorePointsGoThroughTheStaffAtTheirHeight) {
  LinearViewFixture f;
  (*f.staff)->metrics.frame[kFrameBottom] = 200;
  // The lower band starts at 200 but is drawn at 300, with a left of 7 instead of 5, so each
  // answer tells which staff was used: y 250 gives 350 through this one and would give 180 through
  // the upper.
  Portee lower = f.Staff();
  (*lower)->metrics.frame[kFrameTop] = 200;
  (*lower)->metrics.frame[kFrameBottom] = 300;
  (*lower)->metrics.leftLayout = 7;
  (*lower)->metrics.topLayout = 300;
  const struct {
    int32_t x, y;
    bool found;
    int16_t h, v;
  } cases[] = {
      {10, 150, true, 72 + 5 + 10, 150 + 30 - 100},
      {10, 250, true, 72 + 7 + 10, 250 + 300 - 200},
      {10, 900, true, 72 + 7 + 10, 900 + 300 - 200},  // past the last band: the last staff
      {10, -5, false, -1, -1},
  };
  for (const auto& c : cases) {
    Point p{};
    EXPECT_EQ(PointToWindow(&f.document, c.x, c.y, &p), c.found) << c.y;
    EXPECT_EQ(p.h, c.h) << c.y;
    EXPECT_EQ(p.v, c.v) << c.y;
  }
  (*f.score)->viewMode = 3;
  Point p{};
  EXPECT_FALSE(PointToWindow(&f.document, 10, 150, &p));
  EXPECT_EQ(p.h, -1);
  EXPECT_FALSE(PointToWindow(nullptr, 10, 150, &p));
}

// A score rectangle lands below the view's top margin, scrolled with the
// window (5 across, 40 down), and keeps its size.
TEST(LinearViewWindow, ScoreRectanglesKeepTheirSize) {
  // Down, a value gains 72, the margin and the scroll, so 20 becomes 144 with small margins;
  // across, it gains only the scroll of 5. Each edge is clamped by itself, so the last rectangle,
  // 1 high, ends up with no height.
  const struct {
    uint8_t largeMargins;
    int32_t left, top, right, bottom;
    Rect window;
  } cases[] = {
      {0, 10, 20, 30, 50, {20 + 72 + 12 + 40, 15, 50 + 72 + 12 + 40, 35}},
      {1, 10, 20, 30, 50, {20 + 72 + 24 + 40, 15, 50 + 72 + 24 + 40, 35}},
      {0, 0, 0, 0, 0, {124, 5, 124, 5}},
      {0, -2000000000, 2000000000, 2000000000, 2000000001, {32000, -32000, 32000, 32000}},  // no wrap-around
  };
  for (const auto& c : cases) {
    LinearViewFixture f;
    f.document.windowOffset[0] = 5;
    gLargeViewMargins = c.largeMargins;
    Rect r{};
    ASSERT_TRUE(RectToWindow(&f.document, c.left, c.top, c.right, c.bottom, &r));
    EXPECT_EQ(r.top, c.window.top) << c.left << "," << c.top;
    EXPECT_EQ(r.left, c.window.left) << c.left << "," << c.top;
    EXPECT_EQ(r.bottom, c.window.bottom) << c.left << "," << c.top;
    EXPECT_EQ(r.right, c.window.right) << c.left << "," << c.top;
  }
  LinearViewFixture f;
  (*f.score)->viewMode = 1;
  Rect r{};
  EXPECT_FALSE(RectToWindow(&f.document, 0, 0, 10, 10, &r));
  EXPECT_EQ(r.left, -1);
  EXPECT_FALSE(RectToWindow(nullptr, 0, 0, 10, 10, &r));
}

}  // namespace linear_view_window_test
