// The theme brushes of windows: each window keeps the brush its content is
// erased with.
#pragma once

#include <cstdint>

#include "toolbox/ui/window_list.h"

// Stores the brush as the window's and makes it its port's background;
// with erase, the port rectangle is erased and invalidated. The current
// port is kept. True.
bool ApplyWindowBackgroundBrush(ToolboxWindow* window, int16_t brush, bool erase);
// Erases the rectangle of the current port with its window's brush (the
// current background when the port is no window's) and adds it to the
// update region; the drawing state is kept.
void EraseThemeBackground(const Rect* r);
// Every window's port takes its brush again (after a theme change emptied
// the brush cache).
void ReapplyWindowBackgrounds();
