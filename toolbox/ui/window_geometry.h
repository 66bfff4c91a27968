// Window geometry the window list calls: screen invalidation and drawers.
#pragma once

#include "toolbox/ui/window_list.h"

// Marks a global area of the screen to be composed again.
void InvalScreenRect(const Rect* r);
// Places the window's drawers after it; stand-in until drawers exist: a
// window has none.
void PositionDrawer(ToolboxWindow* window);
void CloseDrawersOf(ToolboxWindow* window);
