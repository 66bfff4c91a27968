// The desktop's background, painted into the desktop port.
#pragma once

#include "toolbox/graphics/quickdraw.h"

// The desktop port the background is painted into; set by the window
// layer when it makes the port.
extern GrafPtr gDesktopBackgroundPort;

// Paints the desktop port's rectangle. Stand-in: the theme pictures are not
// read yet, so the background is always the pattern painted when a theme
// has no picture.
void DrawDesktopBackground();
