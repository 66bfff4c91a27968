// Tracking a box of the window frame: its widget drawn pressed while the
// mouse is over it, until the button comes up.
#include "platform/clock_table.h"
#include "toolbox/core/events.h"
#include "toolbox/core/window_layer.h"
#include "toolbox/ui/window_box_tracking.h"
#include "toolbox/ui/window_frame_definition.h"

bool gFrameClickHandled = false;

namespace {

constexpr uint8_t kWidgetPressed = 0x02;
constexpr uint8_t kWidgetHandled = 0x10;
constexpr uint32_t kBoxPeriod = 16;

void RedrawWidget(ToolboxWindow* window, int16_t widget) {
  if (!window->windowDefProc) return;
  GrafPtr previous = GetPort();
  SetPort(&window->record.port);
  window->windowDefProc(window->procID, window, wDraw, widget);
  if (GetPort() != previous) SetPort(previous);
}

bool Over(ToolboxWindow* window, int16_t part, Point where) {
  ToolboxWindow* found = nullptr;
  return FindWindow(&found, where) == part && found == window;
}

}  // namespace

bool TrackBox(ToolboxWindow* window, int16_t part, Point start) {
  if (gFrameClickHandled) {
    gFrameClickHandled = false;
    return true;
  }
  if (!window) return false;
  if (window->widgetState & kWidgetHandled) {
    window->widgetState = uint8_t(window->widgetState & ~kWidgetHandled);
    return true;
  }
  const int16_t widget = part >= inGoAway && part <= inCollapseBox ? int16_t(part - 2) : 0;
  bool over = false;
  Point mouse = start;
  auto follow = [&](Point where) {
    if (Over(window, part, where) == over) return;
    over = !over;
    window->widgetState ^= kWidgetPressed;
    RedrawWidget(window, widget);
  };
  follow(start);
  while (WaitMouseMoveOrRelease(mouse, &mouse, kBoxPeriod, nullptr, nullptr)) follow(mouse);
  follow(mouse);
  if (window->widgetState & kWidgetPressed) {
    window->widgetState = uint8_t(window->widgetState & ~kWidgetPressed);
    RedrawWidget(window, widget);
  }
  return over;
}
