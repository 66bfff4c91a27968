// Dragging: a window by its title bar, live, and a thumb's grey outline
// along an axis.
#include <algorithm>

#include "platform/clock_table.h"
#include "toolbox/appearance/theme_drawing_state.h"
#include "toolbox/appearance/theme_window_frames.h"
#include "toolbox/core/events.h"
#include "toolbox/core/window_layer.h"
#include "toolbox/ui/native_windows.h"
#include "toolbox/ui/window_box_tracking.h"
#include "toolbox/ui/window_frame_definition.h"
#include "toolbox/ui/window_geometry.h"

void (*gTrackingHook)() = nullptr;

namespace {

constexpr uint32_t kDragPeriod = 16;
constexpr uint32_t kActionTicks = 5;

bool Same(Point a, Point b) { return a.h == b.h && a.v == b.v; }

Point Mouse() { return gWindowLayerHooks.MousePosition(); }

struct ThumbPass {
  void (*action)();
  uint32_t since;
  const Rect* shown;  // null while no outline is on the screen
};

void RunThumbAction(void* data) {
  auto* pass = static_cast<ThumbPass*>(data);
  if (!pass->action || TickCount() - pass->since <= kActionTicks) return;
  if (pass->shown) FrameGrayRect(pass->shown);
  pass->action();
  if (pass->shown) FrameGrayRect(pass->shown);
  pass->since = TickCount();
}

}  // namespace

bool WaitMouseMoveOrRelease(Point was, Point* now, uint32_t periodMs, void (*pass)(void*), void* data) {
  for (;;) {
    *now = Mouse();
    if (gTrackingHook) gTrackingHook();
    if (pass) pass(data);
    if (!Same(*now, was)) return true;
    PlatformClock()->Sleep(periodMs);
    if (!StillDown()) {
      *now = Mouse();
      return false;
    }
  }
}

int16_t DragWindowFrame(ToolboxWindow* window, Point start, const Rect* limitIn) {
  if (!window) return 1;
  Rect limit = limitIn ? *limitIn : Rect{0, 0, 0, 0};
  if (!limitIn) {
    if (GrafPtr desk = GetDesktopPort()) limit = desk->portRect;
    else GetDesktopRect(&limit);
  }
  if (limit.top == 0) limit.top = gMenuBarHeight;
  ConfineCursor(window->hwnd, &limit);
  GrafPtr previous = GetPort();
  if (GrafPtr desk = GetDesktopPort()) SetPort(desk);
  const Rect origin = WindowContentGlobal(window);
  Point last = start;
  auto follow = [&](Point now) {
    Rect r = origin;
    const int32_t dh = int32_t(now.h) - start.h, dv = int32_t(now.v) - start.v;
    for (int16_t* edge : {&r.left, &r.right})
      if (*edge > -32000 && *edge < 32000) *edge = ClampCoordinate(*edge + dh);
    for (int16_t* edge : {&r.top, &r.bottom})
      if (*edge > -32000 && *edge < 32000) *edge = ClampCoordinate(*edge + dv);
    if (r.top < limit.top) {
      const int32_t height = int32_t(r.bottom) - r.top;
      r.top = limit.top;
      r.bottom = ClampCoordinate(int32_t(r.top) + height);
    }
    MoveSizeWindowNative(window, &r, false, true, false, true);
  };
  while (StillDown()) {
    const Point now = Mouse();
    if (!Same(now, last)) {
      follow(now);
      last = now;
    }
    if (gTrackingHook) gTrackingHook();
    PlatformClock()->Sleep(kDragPeriod);
  }
  // The release may come with the last move.
  const Point end = Mouse();
  if (!Same(end, last)) follow(end);
  SetPort(previous);
  ConfineCursor(0, nullptr);
  if (!Same(end, start) && (window->attributes & kThemeWindowZoomed)) {
    window->attributes &= ~uint32_t(kThemeWindowZoomed);
    GrafPtr before = GetPort();
    SetPort(&window->record.port);
    if (window->windowDefProc) window->windowDefProc(window->procID, window, wDraw, 0);
    SetPort(before);
  }
  return 1;
}

int32_t TrackThumbOutline(RgnHandle outline, const Rect* limit, Point start, const Rect* slop, int16_t axis,
                          void (*action)()) {
  if (!outline || !limit || !slop) return kOutsideSlop;
  const Rect bounds = GetRgnBBox(outline);
  ThemeDrawingState* state = nullptr;
  GetThemeDrawingState(&state);
  PenMode(patXor);
  ForeColor(blackColor);
  ThumbPass pass = {action, TickCount(), nullptr};
  Point mouse = Mouse();
  Point point = start;
  bool down = StillDown();
  while (down) {
    point = mouse;
    if (axis == 1) point.v = start.v;
    else if (axis == 2) point.h = start.h;
    if (!PtInRect(point, slop)) {
      pass.shown = nullptr;
      down = WaitMouseMoveOrRelease(mouse, &mouse, kDragPeriod, RunThumbAction, &pass);
      continue;
    }
    point.h = std::max(limit->left, std::min<int16_t>(point.h, limit->right));
    point.v = std::max(limit->top, std::min<int16_t>(point.v, limit->bottom));
    Rect r = bounds;
    OffsetRect(&r, ClampCoordinate(int32_t(point.h) - start.h), ClampCoordinate(int32_t(point.v) - start.v));
    FrameGrayRect(&r);
    pass.shown = &r;
    down = WaitMouseMoveOrRelease(mouse, &mouse, kDragPeriod, RunThumbAction, &pass);
    FrameGrayRect(&r);
    pass.shown = nullptr;
  }
  // Where the button came up.
  point = mouse;
  if (axis == 1) point.v = start.v;
  else if (axis == 2) point.h = start.h;
  const bool inside = PtInRect(point, slop);
  point.h = std::max(limit->left, std::min<int16_t>(point.h, limit->right));
  point.v = std::max(limit->top, std::min<int16_t>(point.v, limit->bottom));
  SetThemeDrawingState(state, true);
  if (!inside) return kOutsideSlop;
  const uint16_t dv = uint16_t(int32_t(point.v) - start.v), dh = uint16_t(int32_t(point.h) - start.h);
  return int32_t((uint32_t(dv) << 16) | dh);
}
