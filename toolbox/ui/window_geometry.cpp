#include "toolbox/ui/window_geometry.h"

#include "toolbox/ui/port_images.h"

void InvalScreenRect(const Rect* r) {
  if (!r || EmptyRect(r)) return;
  InvalidateBehind(gWindowList, r);
}

void PositionDrawer(ToolboxWindow*) {}
void CloseDrawersOf(ToolboxWindow*) {}
