// The desktop's background: the current theme's background picture,
// stretched or tiled, or a grey pattern when the theme has none.
#pragma once

#include "toolbox/graphics/quickdraw.h"

// The desktop port the background is painted into; set by the window
// layer when it makes the port.
extern GrafPtr gDesktopBackgroundPort;

// A new offscreen holding the current theme's background picture, or null;
// the caller disposes of it. The decoded picture is kept for the next call
// while the theme's background bytes stay the same.
GWorldPtr GetThemeBackgroundPicture();
// Paints the desktop port's rectangle.
void DrawDesktopBackground();
