// The scene "boxes": one window filled with brush 1 showing every box type
// in the states inactive, active and pressed, a tab pane with its tabs,
// and an image drawn whole, in halves, as rows and as a column.
#pragma once

#include "toolbox/ui/window_list.h"

// The window, shown; null when it cannot be made.
ToolboxWindow* OpenBoxesWindow(const Rect* structure);
// The packed colour of brush 1 when it is a colour (a theme's tile gives
// its first pixel).
uint32_t BoxesBackgroundColour();
