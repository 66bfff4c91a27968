// Mouse state: StillDown, click counting and the double-click waits, with
// the button scripted over fake time.
#include <gtest/gtest.h>

#include <vector>

#include "tests/toolbox_core/events_fake_platform.h"
#include "toolbox/core/events.h"
#include "toolbox/core/window_layer.h"

namespace events_mouse {

// Button state and position from a given millisecond on.
struct MouseStep {
  // Counted from gScriptStart. Steps must be in ascending order, because ApplyScript stops at the
  // first one still in the future.
  uint64_t at;
  int16_t buttons;
  Point where;
};

std::vector<MouseStep> gScript;
uint64_t gScriptStart = 0;

// Replays the script from its start, so the last step already reached wins. A pause that jumps
// over several steps shows just the latest.
void ApplyScript() {
  for (const MouseStep& step : gScript) {
    if (FakePlatform::milliseconds - gScriptStart < step.at) break;
    gMouseButtonState = step.buttons;
    gGlobalMouse = step.where;
  }
}

// The start time must be set before the first ApplyScript, which puts step 0 in force before any
// pause. Call this after building FakePlatform, whose constructor clears afterSleep.
void Script(std::vector<MouseStep> steps) {
  gScript = std::move(steps);
  gScriptStart = FakePlatform::milliseconds;
  ApplyScript();
  FakePlatform::afterSleep = ApplyScript;
}

TEST(MouseButton, StillDownUntilReleasedOrAMouseUpIsQueued) {
  FakePlatform fake;
  EXPECT_FALSE(StillDown());
  gMouseButtonState = 0x1;
  EXPECT_TRUE(StillDown());
  // The button bit is still set here; the queued mouseUp alone makes StillDown false, and flushing
  // it makes it true again.
  PostEvent(mouseUp, 0);
  EXPECT_FALSE(StillDown());
  FlushEvents(mUpMask);
  EXPECT_TRUE(StillDown());
}

TEST(MouseButton, GetMouseIsInTheCurrentPortsCoordinates) {
  FakePlatform fake;
  const WindowLayerHooks saved = gWindowLayerHooks;
  gWindowLayerHooks.GlobalToLocal = [](Point* p) {
    p->v -= 100;
    p->h -= 10;
  };
  gGlobalMouse = Point{150, 40};
  Point local;
  GetMouse(&local);
  EXPECT_EQ(local.v, 50);
  EXPECT_EQ(local.h, 30);
  gWindowLayerHooks = saved;
}

TEST(MouseClicks, CountClicksNeedsTimeAndPlaceClose) {
  FakePlatform fake;
  struct Case {
    uint32_t ticksLater;
    Point where;
    int16_t count;
  };
  // The double-click time: 500 ms = 30 ticks.
  const Case cases[] = {
      {1000, {10, 10}, 0}, {10, {12, 14}, 1}, {10, {16, 18}, 2}, {29, {16, 18}, 3},
      {30, {16, 18}, 0},   {5, {16, 23}, 0},  {5, {20, 23}, 1}, {5, {25, 23}, 0},
  };
  // Each click is compared with the one before it, not with the first: the third is 6 and 8 away
  // from the first yet still counts. 29 ticks is close enough and 30 is not; a move of 4 passes
  // and one of 5 starts again at 0.
  for (const Case& c : cases) {
    FakePlatform::AdvanceTicks(c.ticksLater);
    gGlobalMouse = c.where;
    const Point where = CountClicks();
    EXPECT_EQ(where.v, c.where.v);
    EXPECT_EQ(gClickCount, c.count) << c.ticksLater << " ticks, at " << c.where.h;
  }
}

TEST(MouseClicks, DoubleClickIsSeen) {
  FakePlatform fake;
  PostEvent(mouseDown, 0);
  Script({{0, 1, {50, 50}}, {80, 0, {50, 51}}, {200, 1, {51, 52}}, {260, 0, {51, 52}}});
  EXPECT_TRUE(WaitDoubleClick());
  // The mouse events of the clicks are flushed.
  EXPECT_EQ(AnyEventPending(), nullptr);
}

TEST(MouseClicks, SlowSecondClickIsNoDoubleClick) {
  FakePlatform fake;
  Script({{0, 1, {50, 50}}, {80, 0, {50, 50}}, {700, 1, {50, 50}}});
  EXPECT_FALSE(WaitDoubleClick());
}

TEST(MouseClicks, DragIsNoDoubleClick) {
  FakePlatform fake;
  Script({{0, 1, {50, 50}}, {40, 1, {50, 55}}, {80, 0, {50, 55}}, {150, 1, {50, 55}}});
  EXPECT_FALSE(WaitDoubleClick());
  // The 5-pixel move at 40 ms must end the wait before the release at 80 ms.
  EXPECT_LT(FakePlatform::milliseconds - gScriptStart, 80u);
}

TEST(MouseClicks, SecondClickFarAwayIsRefused) {
  FakePlatform fake;
  // The button starts released, as after a first click. The press comes in time but lies 5 away
  // vertically.
  Script({{0, 0, {50, 50}}, {100, 1, {55, 54}}});
  EXPECT_FALSE(WaitSecondClick());
}

TEST(MouseMove, WaitMouseMoveOrUpReturnsTheNewPosition) {
  FakePlatform fake;
  Script({{0, 1, {20, 20}}, {30, 1, {21, 20}}});
  Point point = {20, 20};
  WaitMouseMoveOrUp(&point);
  EXPECT_EQ(point.v, 21);
  // Now the release ends the wait, and the point keeps its value.
  Script({{0, 1, {21, 20}}, {30, 0, {21, 20}}});
  WaitMouseMoveOrUp(&point);
  EXPECT_EQ(point.v, 21);
  EXPECT_GE(FakePlatform::milliseconds - gScriptStart, 30u);
}

int gCursorMoves = 0;

TEST(MouseMove, ThePlayCursorMovesWhileTheMouseIsHeldStill) {
  gGlobalMouse = {5, 5};
  gMouseButtonState = 1;
  gCursorMoves = 0;
  // The wait loop itself must call this hook: the third call moves the mouse, and without it the
  // wait would not end.
  gUpdatePlaybackCursor = [](bool) {
    if (++gCursorMoves == 3) gGlobalMouse = {7, 5};
  };
  Point point = {5, 5};
  WaitMouseMoveOrUp(&point);
  EXPECT_EQ(gCursorMoves, 3);
  EXPECT_EQ(point.v, 7);
  gUpdatePlaybackCursor = [](bool) {
    // The counter runs on from 3, so the release comes on the second call of this wait.
    if (++gCursorMoves == 5) gMouseButtonState = 0;
  };
  WaitMouseMoveOrUp(&point);
  EXPECT_EQ(gCursorMoves, 5) << "released: the wait ends";
  gUpdatePlaybackCursor = nullptr;
  gMouseButtonState = 0;
}

}  // namespace events_mouse
