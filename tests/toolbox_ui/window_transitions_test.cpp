// Show and hide transitions on a virtual clock: the step counts of the
// slides, the kinds shown at once, the speed factor's calibration, and the
// transparency a fade leaves.
#include <gtest/gtest.h>

#include <vector>

#include "platform/clock_table.h"
#include "tests/toolbox_ui/window_manager_support.h"
#include "toolbox/ui/window_kinds.h"
#include "toolbox/ui/window_transitions.h"

namespace window_transitions_test {

// The virtual clock moves only when the native window is moved: each step
// of a slide takes gStepMilliseconds.
uint64_t gNow = 0;
uint64_t gStepMilliseconds = 0;
int32_t gMoves = 0;
std::vector<int32_t> gHeights;
const PlatformWindowSystemOps* gReal = nullptr;

uint64_t Now() { return gNow; }
void Moved(PlatformWindow window, int32_t x, int32_t y, int32_t width, int32_t height) {
  ++gMoves;
  gHeights.push_back(height);
  gNow += gStepMilliseconds;
  gReal->MoveWindow(window, x, y, width, height);
}

class Transitions : public WindowManagerTest {
 protected:
  void SetUp() override {
    WindowManagerTest::SetUp();
    clock_ = *PlatformClock();
    clock_.Milliseconds = Now;
    previousClock_ = SetPlatformClock(&clock_);
    gReal = PlatformWindowSystem();
    counting_ = *gReal;
    counting_.MoveWindow = Moved;
    SetPlatformWindowSystem(&counting_);
    gNow = 1000;
    gStepMilliseconds = 0;
    gMoves = 0;
    gHeights.clear();
    gTransitionSpeed = 1.0;
  }
  void TearDown() override {
    SetPlatformWindowSystem(gReal);
    SetPlatformClock(previousClock_);
    gTransitionSpeed = 1.0;
    WindowManagerTest::TearDown();
  }
  // A hidden document, 400 x 300 unless told, with its transitions.
  ToolboxWindow* Window(int16_t showKind, int16_t hideKind, Rect bounds = Rect{50, 50, 350, 450}) {
    ToolboxWindow* w = Make("T", kDocumentProc, kFrontOfAll, false, bounds);
    if (!w) return nullptr;
    w->showTransition = showKind;
    w->hideTransition = hideKind;
    w->showDuration = w->hideDuration = 200;
    return w;
  }

 private:
  PlatformClockOps clock_{};
  const PlatformClockOps* previousClock_ = nullptr;
  PlatformWindowSystemOps counting_{};
};

TEST_F(Transitions, PlannedTimeAndStepCounts) {
  struct Case {
    int16_t duration, speedSetting;
    double planned;
  } const cases[] = {
      {200, 100, 0.025}, {200, 50, 0.1}, {200, 10, 0.34}, {5, 50, 3.0},  // 20 / 5 = 4 is cut to 3
      {0, 50, 3.0},      {-7, 100, 0.75}, {20, 100, 0.25},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(TransitionPlannedTime(c.duration, c.speedSetting), c.planned, 1e-9) << c.duration << " " << c.speedSetting;
  EXPECT_EQ(SlideStepCount(0.025, 1.0, 400, 300, 1), 35);
  EXPECT_EQ(SlideStepCount(0.025, 1.25, 400, 300, 1), 28);
  EXPECT_EQ(SlideStepCount(0.025, 1.0, 4000, 3000, 2), 1);  // at least one
  EXPECT_EQ(FadeStepCount(0.025, 1.0, 10, 10, 1), 249);
  EXPECT_GE(FadeStepCount(0.025, 1.0, 400, 300, 1), 1);
}

TEST_F(Transitions, CalibrationAfterAnAnimation) {
  // Planned 0.5 s; the ratio is kept within 0.75 and 1.25.
  struct Case {
    uint32_t elapsedTicks;
    double factor;
  } const cases[] = {{59, 1.25}, {2, 0.75}, {29, 1.0}, {32, 1.1}, {0, 0.75}, {100000, 1.25}};
  for (const Case& c : cases) EXPECT_NEAR(CalibratedSpeed(2.0, c.elapsedTicks, 0.5), 2.0 * c.factor, 1e-9) << c.elapsedTicks;
  EXPECT_NEAR(CalibratedSpeed(1.0, 0, 0), 1.0 * 1.25, 1e-9);  // no planned time counts as 0.01
}

TEST_F(Transitions, ASlideTakesItsStepsOnTheVirtualClock) {
  ToolboxWindow* w = Window(kTransitionFromTop, kTransitionFromTop);
  ASSERT_NE(w, nullptr);
  // 34 moves of 1 ms: 2 ticks, twice the 0.025 s planned; the frame
  // counts in the window's size.
  gStepMilliseconds = 1;
  ShowWindow(w);
  EXPECT_EQ(gMoves, 32 + 2);  // the start, 32 steps, the end
  ASSERT_FALSE(gHeights.empty());
  EXPECT_EQ(gHeights.front(), 1);
  EXPECT_EQ(gHeights.back(), 328);
  for (size_t i = 1; i < gHeights.size(); ++i) EXPECT_GE(gHeights[i], gHeights[i - 1]);
  EXPECT_DOUBLE_EQ(gTransitionSpeed, 1.25);
  EXPECT_TRUE(w->visible);
  EXPECT_FALSE(w->animating);
  // A hide that took no time at all: the factor shrinks by a quarter; the
  // next slide, at G = 1.25, takes fewer steps.
  gMoves = 0;
  gHeights.clear();
  gStepMilliseconds = 0;
  HideWindow(w);
  EXPECT_EQ(gMoves, 26 + 2);
  EXPECT_EQ(gHeights.back(), 1);
  EXPECT_DOUBLE_EQ(gTransitionSpeed, 1.25 * 0.75);
  EXPECT_FALSE(w->visible);
}

TEST_F(Transitions, KindsWithoutAnimationShowAtOnce) {
  const int16_t kinds[] = {kTransitionNone, kTransitionFromBottom, kTransitionFromBottomRight, 3, 99, -1};
  for (int16_t kind : kinds) {
    ToolboxWindow* w = Window(kind, kind);
    ASSERT_NE(w, nullptr);
    gMoves = 0;
    ShowWindow(w);
    HideWindow(w);
    EXPECT_EQ(gMoves, 0) << kind;
    EXPECT_FALSE(w->visible);
    EXPECT_DOUBLE_EQ(gTransitionSpeed, 1.0) << kind;
  }
  // With noTransition, even a slide shows at once.
  ToolboxWindow* w = Window(kTransitionFromLeft, kTransitionFromRight);
  w->noTransition = 1;
  ShowWindow(w);
  HideWindow(w);
  EXPECT_EQ(gMoves, 0);
  EXPECT_DOUBLE_EQ(gTransitionSpeed, 1.0);
}

TEST_F(Transitions, SidewaysSlidesEndAtTheirSizes) {
  struct Case {
    int16_t kind;
  } const cases[] = {{kTransitionFromLeft}, {kTransitionFromRight}};
  for (const Case& c : cases) {
    ToolboxWindow* w = Window(c.kind, c.kind);
    ASSERT_NE(w, nullptr);
    ShowWindow(w);
    int32_t x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(PlatformWindowSystem()->GetWindowRect(w->hwnd, &x, &y, &width, &height));
    // The content and its frame.
    EXPECT_EQ(width, 408) << c.kind;
    EXPECT_EQ(height, 328);
    EXPECT_EQ(x, 46);
    HideWindow(w);
    EXPECT_FALSE(w->visible);
  }
}

TEST_F(Transitions, AFadeLeavesTheTransparency) {
  // Small: every step of a fade composes the whole window.
  ToolboxWindow* w = Window(kTransitionFade, kTransitionFade, Rect{50, 50, 110, 130});
  ASSERT_NE(w, nullptr);
  SetPortBackingStore(&w->record.port, 200);
  ShowWindow(w);
  EXPECT_EQ(w->transparency, 200);  // a show ends at the port's own
  HideWindow(w);
  EXPECT_EQ(w->transparency, 1000);
  // Shown again, it comes back as it was, not invisible.
  ShowWindow(w);
  EXPECT_EQ(w->transparency, 200);
  // A transparency set while hidden is the one a show ends at.
  HideWindow(w);
  SetPortBackingStore(&w->record.port, 400);
  ShowWindow(w);
  EXPECT_EQ(w->transparency, 400);
  // An opaque window fades out and comes back opaque.
  HideWindow(w);
  SetPortBackingStore(&w->record.port, 0);
  ShowWindow(w);
  HideWindow(w);
  EXPECT_EQ(w->transparency, 1000);
  ShowWindow(w);
  EXPECT_EQ(w->transparency, 0);
}

}  // namespace window_transitions_test
