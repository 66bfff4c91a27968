// Growing, zooming and collapsing windows, and moving and sizing them in
// one step.
#include <algorithm>

#include "toolbox/appearance/theme_boxes.h"
#include "toolbox/appearance/theme_values.h"
#include "toolbox/appearance/theme_window_frames.h"
#include "toolbox/core/events.h"
#include "toolbox/core/window_layer.h"
#include "toolbox/ui/native_windows.h"
#include "toolbox/ui/window_box_tracking.h"
#include "toolbox/ui/window_frame_definition.h"
#include "toolbox/ui/window_geometry.h"

namespace {

constexpr uint32_t kGrowPeriod = 66;
// Bits that combine for corners: right and bottom together are 12.
constexpr uint16_t kLeft = 1, kTop = 2, kRight = 4, kBottom = 8;
// Used for both coordinates when a collapsed window finds no free place.
constexpr int16_t kNoRoomPlace = 30;

// Runs the definition in the window's own port and puts the caller's port back afterwards.
void Call(ToolboxWindow* window, int16_t message, intptr_t parameter = 0) {
  if (!window->windowDefProc) return;
  GrafPtr previous = GetPort();
  SetPort(&window->record.port);
  window->windowDefProc(window->procID, window, message, parameter);
  if (GetPort() != previous) SetPort(previous);
}

// Not forced, so a rectangle equal to the present one changes nothing. That is why zooming and
// collapsing call for the regions and the drawing themselves afterwards.
void Place(ToolboxWindow* window, const Rect& content) {
  MoveSizeWindowNative(window, &content, true, true, false, true);
}

// A zoomed window moved or sized by the program is no longer zoomed.
void Unzoom(ToolboxWindow* window) {
  // Callers place the window first, so the frame drawn here is already at its new size.
  if (!(window->attributes & kThemeWindowZoomed)) return;
  window->attributes &= ~uint32_t(kThemeWindowZoomed);
  Call(window, wDraw);
}

// One edge pair of a grow: the moving edge follows the mouse and the size
// stays within its limits; a low edge that moves alone keeps the high one.
void Limit(int16_t* low, int16_t* high, bool lowMoves, bool highMoves, int16_t minimum, int16_t maximum) {
  const int32_t size = int32_t(*high) - *low;
  int32_t wanted = size;
  if (size < minimum) wanted = minimum;
  else if (size > maximum) wanted = maximum;
  if (wanted == size) return;
  // With edges 100 and 180 and a minimum of 120, a moving low edge goes to 60; otherwise the high
  // edge goes to 220. The second case also covers a pair in which neither edge moves but the size
  // is out of range.
  if (lowMoves && !highMoves) *low = ClampCoordinate(int32_t(*high) - wanted);
  else *high = ClampCoordinate(int32_t(*low) + wanted);
}

Rect ScreenArea() {
  Rect r;
  GetDesktopRect(&r);
  return r;
}

}  // namespace

// Follows the mouse and returns the new size, height in the high 16 bits and width in the low 16;
// the caller does the sizing. A size of 300 x 200 comes back as 200 * 65536 + 300 = 13107500. In
// limits, left and right are the least and greatest width, top and bottom the least and greatest
// height.
int32_t GrowWindow(ToolboxWindow* window, const Rect* limits, Point start) {
  if (!window || !limits) return 0;
  Point local = start;
  OffsetPointToWindow(&local, window);
  const Rect localContent = window->record.port.portRect;
  uint16_t edges = GetThemeResizeEdges(int16_t(window->frameType), uint16_t(window->attributes), local, &localContent);
  // A start point on no resize edge grows from the bottom right corner.
  if (edges == 0) edges = kRight | kBottom;
  const Rect screen = ScreenArea();
  // Holds until the matching call after the loop, so no path may leave the loop without reaching
  // it.
  ConfineCursor(window->hwnd, &screen);
  const Rect original = WindowContentGlobal(window);
  Rect r = original;
  Point mouse = start;
  bool down = true;
  while (down) {
    down = WaitMouseMoveOrRelease(mouse, &mouse, kGrowPeriod, nullptr, nullptr);
    const int32_t dh = int32_t(mouse.h) - start.h, dv = int32_t(mouse.v) - start.v;
    // Each pass starts from the original rectangle and the total mouse distance. Once the limit is
    // reached, the edge therefore stays put until the mouse comes back to it, and no error adds
    // up. The pass that reports the release is worked out too, so the last position counts.
    r = original;
    if (edges & kLeft) r.left = ClampCoordinate(r.left + dh);
    if (edges & kRight) r.right = ClampCoordinate(r.right + dh);
    if (edges & kTop) r.top = ClampCoordinate(r.top + dv);
    if (edges & kBottom) r.bottom = ClampCoordinate(r.bottom + dv);
    Limit(&r.left, &r.right, edges & kLeft, edges & kRight, limits->left, limits->right);
    Limit(&r.top, &r.bottom, edges & kTop, edges & kBottom, limits->top, limits->bottom);
    Call(window, wGrow, reinterpret_cast<intptr_t>(&r));
  }
  ConfineCursor(0, nullptr);
  HideGrowOutline();
  const int32_t width = int32_t(r.right) - r.left, height = int32_t(r.bottom) - r.top;
  // Ending at the starting size reports 0 and leaves the origin untouched.
  if (width == int32_t(original.right) - original.left && height == int32_t(original.bottom) - original.top) return 0;
  // The result has no room for a position, so a moved left or top edge is passed on through the
  // origin. SizeWindow reads it from there, and MoveSizeWindowNative still sees the move by
  // comparing with the old structure.
  if (r.left != original.left || r.top != original.top) window->record.port.globalOrigin = Point{r.top, r.left};
  return int32_t((uint32_t(uint16_t(height)) << 16) | uint16_t(width));
}

// inZoomIn returns to savedRect; any other part zooms out to the desktop. Asking for the state the
// window already has does nothing.
void ZoomWindow(ToolboxWindow* window, int16_t part) {
  if (!window) return;
  const uint32_t zoomed = kThemeWindowZoomed, collapsed = kThemeWindowCollapsed;
  if (part == inZoomIn) {
    if (!(window->attributes & zoomed)) return;
    // The flags change before Place, because the definition draws the frame during it.
    window->attributes &= ~(zoomed | collapsed);
    Place(window, window->savedRect);
    Call(window, wCalcRgns);
    Call(window, wDraw);
    return;
  }
  if (window->attributes & zoomed) return;
  // A collapsed window shows only its small strip, so the rectangle saved when it collapsed is
  // kept instead.
  if (!(window->attributes & collapsed)) window->savedRect = WindowContentGlobal(window);
  window->attributes = (window->attributes | zoomed) & ~collapsed;
  ThemeFrameInsets insets;
  GetThemeWindowFrameInsets(0, &insets);
  const int16_t border = (window->attributes & kThemeWindowResizable) ? GetSystemBorderWidth() : 0;
  const Rect client = ScreenArea();
  // The frame, not just the content, has to fit below the menu bar. With a desktop top of 0, a top
  // inset of 22, a border of 4 and a menu bar of 20, the content starts at 46.
  const Rect zoom = {ClampCoordinate(int32_t(client.top) + insets.top + border + gMenuBarHeight),
                     ClampCoordinate(int32_t(client.left) + insets.left + border),
                     ClampCoordinate(int32_t(client.bottom) - insets.bottom - border),
                     ClampCoordinate(int32_t(client.right) - insets.right - border)};
  Place(window, zoom);
  Call(window, wCalcRgns);
  Call(window, wDraw);
}

// Works as a switch: a collapsed window goes back to savedRect, any other shrinks to a strip
// without content height in a free place along the bottom of the desktop.
void CollapseWindow(ToolboxWindow* window) {
  if (!window) return;
  const uint32_t zoomed = kThemeWindowZoomed, collapsed = kThemeWindowCollapsed;
  if (window->attributes & collapsed) {
    window->attributes &= ~(zoomed | collapsed);
    Place(window, window->savedRect);
    Call(window, wCalcRgns);
    Call(window, wDraw);
    // The content had no height while collapsed, so all of it has to be drawn again.
    InvalWindowRect(window, &window->record.port.portRect);
    return;
  }
  // A zoomed window keeps the rectangle from before the zoom, so expanding it later gives that
  // size and not the zoomed one.
  if (!(window->attributes & zoomed)) window->savedRect = WindowContentGlobal(window);
  const int16_t* m = window->record.port.frameInsets;
  const int32_t outerWidth = kCollapsedWidth + m[1] + m[3], outerHeight = int32_t(m[0]) + m[2];
  const Rect screen = ScreenArea();
  Point place = {kNoRoomPlace, kNoRoomPlace};
  bool found = false;
  // Rows are tried from the bottom up, each from left to right. With a desktop bottom of 768 and a
  // strip 26 high, the tops are 742, 716 and so on. A height of 0 would never move to another row,
  // hence the test for it.
  for (int32_t top = int32_t(screen.bottom) - outerHeight; !found && outerHeight > 0 && top >= screen.top;
       top -= outerHeight) {
    for (int32_t left = screen.left; !found && left + outerWidth <= screen.right; left += outerWidth) {
      const Rect strip = {ClampCoordinate(top), ClampCoordinate(left), ClampCoordinate(top + outerHeight), ClampCoordinate(left + outerWidth)};
      bool free = true;
      for (ToolboxWindow* w = gWindowList; w && free; w = w->nextWindow) {
        Rect meet;
        // Only other collapsed windows block a place, hidden ones included; ordinary windows may
        // be covered.
        if (w != window && (w->attributes & collapsed) && SectRect(&strip, &w->strucBox, &meet)) free = false;
      }
      if (free) {
        place = Point{strip.top, strip.left};
        found = true;
      }
    }
  }
  window->attributes = (window->attributes | collapsed) & ~zoomed;
  // The place found is the structure's corner, so the insets are added to get the content. Top and
  // bottom are equal: only the frame remains.
  const Rect content = {ClampCoordinate(int32_t(place.v) + m[0]), ClampCoordinate(int32_t(place.h) + m[1]),
                        ClampCoordinate(int32_t(place.v) + m[0]), ClampCoordinate(int32_t(place.h) + m[1] + kCollapsedWidth)};
  Place(window, content);
  Call(window, wCalcRgns);
  Call(window, wDraw);
}

void MoveSizeWindow(ToolboxWindow* window, int16_t h, int16_t v, int16_t width, int16_t height) {
  if (!window) return;
  const Rect content = {v, h, ClampCoordinate(int32_t(v) + height), ClampCoordinate(int32_t(h) + width)};
  Place(window, content);
  Unzoom(window);
}

// The top-left comes from the port's origin, where GrowWindow leaves a moved corner. The update
// flag decides only whether the changed screen area is invalidated.
void SizeWindow(ToolboxWindow* window, int16_t width, int16_t height, bool update) {
  if (!window) return;
  const Point origin = window->record.port.globalOrigin;
  const Rect content = {origin.v, origin.h, ClampCoordinate(int32_t(origin.v) + height), ClampCoordinate(int32_t(origin.h) + width)};
  MoveSizeWindowNative(window, &content, update, true, false, true);
  Unzoom(window);
}
