#include "toolbox/ui/window_backgrounds.h"

#include <initializer_list>

#include "toolbox/appearance/theme_brushes.h"
#include "toolbox/appearance/theme_drawing_state.h"

namespace {

ToolboxWindow* WindowOfCurrentPort() {
  GrafPtr port = GetPort();
  if (!port) return nullptr;
  for (ToolboxWindow* list : {gWindowList, gMenuPaneList})
    for (ToolboxWindow* w = list; w; w = w->nextWindow)
      if (&w->record.port == port) return w;
  return nullptr;
}

}  // namespace

bool ApplyWindowBackgroundBrush(ToolboxWindow* window, int16_t brush, bool erase) {
  if (!window) return true;
  window->backgroundBrush = brush;
  GrafPtr previous = GetPort();
  SetPort(&window->record.port);
  SetThemeBackground(brush);
  if (erase) {
    EraseRect(&window->record.port.portRect);
    InvalRect(&window->record.port.portRect);
  }
  SetPort(previous);
  return true;
}

void EraseThemeBackground(const Rect* r) {
  if (!r || !GetPort()) return;
  ThemeDrawingState* saved = nullptr;
  GetThemeDrawingState(&saved);
  if (ToolboxWindow* window = WindowOfCurrentPort()) SetThemeBackground(window->backgroundBrush);
  EraseRect(r);
  InvalRect(r);
  SetThemeDrawingState(saved, true);
}

void ReapplyWindowBackgrounds() {
  GrafPtr previous = GetPort();
  for (ToolboxWindow* list : {gWindowList, gMenuPaneList}) {
    for (ToolboxWindow* w = list; w; w = w->nextWindow) {
      SetPort(&w->record.port);
      SetThemeBackground(w->backgroundBrush);
    }
  }
  SetPort(previous);
}
