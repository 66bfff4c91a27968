// The scene "controls-look": one window filled with brush 1 showing scroll
// bars and sliders (horizontal, vertical, reversed, each part pressed or
// under the mouse, inactive, disabled) and every button kind in the states
// inactive, active, pressed, under the mouse and default.
#pragma once

#include "toolbox/ui/window_list.h"

// The window, shown; null when it cannot be made.
ToolboxWindow* OpenControlsLookWindow(const Rect* structure);
