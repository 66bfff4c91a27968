#include "toolbox/ui/window_kinds.h"

#include <initializer_list>

namespace {

// The window whose port this is, from either list.
ToolboxWindow* WindowOfPort(GrafPtr port) {
  if (!port) return nullptr;
  for (ToolboxWindow* list : {gWindowList, gMenuPaneList})
    for (ToolboxWindow* w = list; w; w = w->nextWindow)
      if (&w->record.port == port) return w;
  return nullptr;
}

}  // namespace

int16_t SetWindowKind(ToolboxWindow* window, int16_t kind) {
  if (!window) return 0;
  const int32_t old = window->windowKind;
  window->windowKind = kind;
  window->showTransition = window->hideTransition = 0;
  window->showDuration = window->hideDuration = 0;
  for (uint8_t& b : window->shadow) b = 0;
  if (kind > old) SendBehind(window, nullptr);
  else if (kind < old) BringToFront(window);
  return 0;
}

void SetPortBackingStore(GrafPtr port, int16_t transparency) {
  ToolboxWindow* window = WindowOfPort(port);
  if (!window) return;
  if (port->depth != 24) transparency = 0;
  window->transparency = transparency < 0 ? 0 : transparency > 1000 ? 1000 : transparency;
  if (window->transparency) CreatePortOffscreen(port);
}

void SetPortTransitionValue(GrafPtr port, int16_t value) {
  if (ToolboxWindow* window = WindowOfPort(port)) window->transitionValue = value;
}
