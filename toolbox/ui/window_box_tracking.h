// Tracking the boxes of a window frame and collapsing windows, as the frame
// definition reaches them. Stand-in until window grow, zoom and collapse
// are built: a click already handled by the frame's part tracking counts
// as released inside; otherwise the box is released inside when the mouse
// is still over it once the button is up. Collapsing and the grow outline
// do nothing yet.
#pragma once

#include "toolbox/ui/window_list.h"

// Set when the part tracking of the frame handled the click; the next
// TrackBox clears it and reports the box released inside.
extern bool gFrameClickHandled;

bool TrackBox(ToolboxWindow* window, int16_t part, Point start);
// Collapses the window, or expands a collapsed one.
void CollapseWindow(ToolboxWindow* window);
// Shows or moves the outline of a window being resized (global).
void ShowGrowOutline(ToolboxWindow* window, const Rect* outline);
