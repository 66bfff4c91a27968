#include "toolbox/ui/window_box_tracking.h"

#include "toolbox/core/events.h"

bool gFrameClickHandled = false;

namespace {

constexpr uint8_t kWidgetHandled = 0x10;

}  // namespace

bool TrackBox(ToolboxWindow* window, int16_t part, Point) {
  if (gFrameClickHandled) {
    gFrameClickHandled = false;
    return true;
  }
  if (window && (window->widgetState & kWidgetHandled)) {
    window->widgetState = uint8_t(window->widgetState & ~kWidgetHandled);
    return true;
  }
  while (StillDown()) PumpMessages(false);
  ToolboxWindow* found = nullptr;
  return FindWindow(&found, gGlobalMouse) == part && found == window;
}

void CollapseWindow(ToolboxWindow*) {}
void ShowGrowOutline(ToolboxWindow*, const Rect*) {}
