// The shared ground of every theme drawing: the current port's drawing
// settings saved on entry and put back on exit, the plain state drawers
// start from, the choice of renderer, and the theme's text colours.
#pragma once

#include <cstdint>

#include "toolbox/core/memory.h"
#include "toolbox/graphics/quickdraw.h"

struct ThemeDrawingState {
  RGBColor foreColor;
  RGBColor backColor;
  int16_t penMode;
  int16_t textMode;
  int16_t textFont;
  uint16_t textFace;
  int16_t textSize;
  Pattern backPattern;
  Pattern penPattern;
  PixPatHandle penPixPat;   // null when none
  PixPatHandle backPixPat;  // null when none
  Point penLocation;
};

// A new state (a pointer block) filled from the current port; *state is
// null when memory is short (the memory manager has reported it). 0.
OSErr GetThemeDrawingState(ThemeDrawingState** state);
// Puts every field back into the current port through the port's setters,
// so that a picture being recorded receives them; frees the state when
// dispose is set. A null state does nothing. 0.
OSErr SetThemeDrawingState(ThemeDrawingState* state, uint8_t dispose);
// White back colour and pattern, black fore colour and pen pattern, pen
// mode patCopy at 1 x 1, text mode srcOr. 0.
OSErr NormalizeThemeDrawingState();

// The classic colour black (33) or white (30) as the fore (back) colour,
// its RGB value set too when no colour table is loaded (headless tools).
void ThemeForeColor(int32_t blackOrWhite);
void ThemeBackColor(int32_t blackOrWhite);

// True when the theme draws in the Mac look ('tval' 5 set); false when the
// value is missing.
bool IsMacLookTheme();

// The fore colour becomes the theme's text colour of the state (the last
// display of text effect 0x7F00 + state), black when the theme has none.
void SetThemeTextColor(int16_t state);

// Saves the drawing state and normalises the port for one drawing; the
// destructor restores and frees it.
class ThemeDrawingScope {
 public:
  ThemeDrawingScope();
  ~ThemeDrawingScope();
  ThemeDrawingScope(const ThemeDrawingScope&) = delete;
  ThemeDrawingScope& operator=(const ThemeDrawingScope&) = delete;

 private:
  ThemeDrawingState* saved_ = nullptr;
};
