// Theme brushes: numbered backgrounds (a tile of the theme, a colour of the
// theme, or a built-in grey) made once per theme into full-colour pixel
// patterns and set as the current port's back pixel pattern.
#pragma once

#include <cstdint>

#include "toolbox/graphics/quickdraw.h"

enum : int16_t {
  kThemeBrushDialogBackground = 1,
  kThemeBrushAlertBackground = 3,
  kThemeBrushMovableModalBackground = 5,
  kThemeBrushUtilityWindowBackground = 7,
  kThemeBrushDocumentWindowBackground = 15,
  kThemeBrushMenuBackground = 103,
  kThemeBrushBlack = -1,
  kThemeBrushWhite = -2,
};
// Brush ids 0 to 103 have a cache entry.
constexpr int16_t kThemeBrushCacheSize = 104;
// Side of the tile of a solid brush.
constexpr int16_t kSolidBrushTile = 64;

// Makes the brush the current port's background; true.
bool SetThemeBackground(int16_t brush);
// The colour of a brush without a theme tile: the theme's 'rgbb' item, else
// the built-in colour of the look.
RGBColor ThemeBrushColor(int16_t brush);
// Disposes and clears every cached brush pattern (the theme changed).
void DisposeThemeBrushCache();

// A full-colour pattern of the tile: width x height pixels of blue, green,
// red bytes; null when memory is short.
PixPatHandle NewThemeBrushPixPat(int16_t width, int16_t height, const uint8_t* pixels);
// A 64 x 64 tile of one colour; null when memory is short.
PixPatHandle NewSolidBrushPixPat(const RGBColor* color);
void DisposeThemeBrushPixPat(PixPatHandle pattern);

// The erase procedure handed to button and track drawers, called as
// (rectangle, 24, true, null): erases the rectangle with the current back
// pixel pattern or back pattern.
using ThemeEraseProc = void (*)(const Rect* r, int16_t depth, uint8_t colorDevice, void* userData);
void ThemeEraseCallback(const Rect* r, int16_t depth, uint8_t colorDevice, void* userData);
