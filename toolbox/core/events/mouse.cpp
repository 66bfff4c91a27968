// The mouse in the classic model: position, button, clicks.
#include <cstdlib>

#include "platform/clock_table.h"
#include "platform/input_table.h"
#include "toolbox/core/events.h"
#include "toolbox/core/window_layer.h"

// Serves callers that poll the mouse instead of waiting for events. The polling loops pump
// messages, since that is how gMouseButtonState changes, and sleep a millisecond between rounds.
// WaitDoubleClick follows the first press and then hands over to WaitSecondClick, while
// CountClicks compares separate clicks by time and place. The state holds bit 0x1 for the left
// button, 0x2 for the right and 0x4 for the middle.
int16_t gMouseButtonState = 0;
Point gGlobalMouse = {0, 0};
int16_t gClickCount = 0;

namespace {

uint32_t gLastClickTicks = 0;
Point gLastClickWhere = {0, 0};

// The double-click time in ticks (milliseconds x 6 / 100).
uint32_t DoubleClickTicks() {
  // For 500 ms this gives 3000 / 100 = 30 ticks.
  return static_cast<uint32_t>(uint64_t{PlatformInput()->DoubleClickMilliseconds()} * 6 / 100);
}

Point MouseNow() { return gWindowLayerHooks.MousePosition(); }

void PauseOneMillisecond() { PlatformClock()->Sleep(1); }

bool MouseUpQueued() {
  EventRecord record;
  EnterEventLock();
  const bool queued = FindNextEvent(mUpMask, &record) != nullptr;
  LeaveEventLock();
  return queued;
}

}  // namespace

void GetMouse(Point* point) {
  if (!point) return;
  *point = MouseNow();
  gWindowLayerHooks.GlobalToLocal(point);
}

bool StillDown() {
  PumpMessages(false);
  if (gMouseButtonState == 0) return false;
  PumpMessages(false);
  // A queued mouse-up means the button was let go and pressed again, so the old press is over.
  return !MouseUpQueued();
}

bool WaitDoubleClick() {
  const Point start = MouseNow();
  const uint32_t startTicks = TickCount();
  const uint32_t limit = DoubleClickTicks();
  // Unsigned subtraction keeps the elapsed time right when TickCount wraps.
  while (StillDown() && TickCount() - startTicks < limit) {
    const Point now = MouseNow();
    // A drag, not a click.
    if (std::abs(now.h - start.h) > 4 || std::abs(now.v - start.v) > 4) return false;
    PauseOneMillisecond();
  }
  PauseOneMillisecond();
  return WaitSecondClick();
}

bool WaitSecondClick() {
  const uint32_t startTicks = TickCount();
  const uint32_t limit = DoubleClickTicks();
  const Point start = MouseNow();
  // 0 held, 1 released, 2 released and seen up, 3 pressed again.
  int state = gMouseButtonState == 0 ? 1 : 0;
  while (state != 3 && TickCount() - startTicks < limit) {
    PumpMessages(false);
    const bool down = gMouseButtonState != 0;
    // A new press counts only after a poll has seen the button up.
    if (down && (state == 0 || state == 2)) ++state;
    else if (!down && state == 1) state = 2;
    const Point now = MouseNow();
    if (std::abs(now.h - start.h) + std::abs(now.v - start.v) > 8) return false;
    if (state != 3) PauseOneMillisecond();
  }
  // Removes the clicks from the queue, even after a timeout, so they are not handled twice.
  FlushEvents(mDownMask | mUpMask);
  return state == 3;
}

Point CountClicks() {
  const Point where = MouseNow();
  const uint32_t now = TickCount();
  if (now - gLastClickTicks < DoubleClickTicks() &&
      std::abs(where.h - gLastClickWhere.h) <= 4 && std::abs(where.v - gLastClickWhere.v) <= 4)
    ++gClickCount;
  else
    gClickCount = 0;
  // Each click is measured against the one before it, not against the first.
  gLastClickTicks = now;
  gLastClickWhere = where;
  return where;
}

void (*gUpdatePlaybackCursor)(bool flag) = nullptr;

void WaitMouseMoveOrUp(Point* point) {
  if (!point) return;
  Point now;
  GetMouse(&now);
  while (StillDown() && now.h == point->h && now.v == point->v) {
    // The score goes on playing while the mouse is held still.
    if (gUpdatePlaybackCursor) gUpdatePlaybackCursor(true);
    PauseOneMillisecond();
    GetMouse(&now);
  }
  *point = now;
}
