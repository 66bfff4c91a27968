// Theme text of a C string or UTF-8 text in a rectangle, left-justified,
// drawn in grey when its item is disabled; the fore colour is left as it
// was.
#pragma once

#include <cstdint>

#include "toolbox/graphics/quickdraw.h"

// wideText: the text is UTF-8, else Windows Latin 1. Theme font 1.
void DrawThemeTextCString(const char* text, const Rect* rect, bool enabled, bool wideText);
void DrawThemeTextUnicode(const char* utf8, const Rect* rect, int16_t themeFont, bool enabled);
// The height the text needs in the theme font; 0 when it cannot be read.
int16_t ThemeTextHeightCString(const char* text, int16_t themeFont, bool wideText);
