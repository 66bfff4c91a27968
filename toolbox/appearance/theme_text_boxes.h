// Theme text boxes: UTF-8 text broken into lines inside a box and drawn
// centred vertically, and the theme's entry points that draw and measure a
// Unicode string in a theme font.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolbox/graphics/cfstring.h"
#include "toolbox/graphics/quickdraw.h"

// Justifications of DrawWrappedText; any other value centres.
enum : int16_t { kWrapJustifyLeft = 0, kWrapJustifyRight = -1 };

// A line in UTF-16 units: start included, end excluded.
struct WrappedLine {
  int32_t start, end;
};
// The lines of the units at the available width in the current port's
// font: a line ends before the unit that overflows, at its last space, or
// at a control character; a unit wider than the width is a line alone.
// measure: the width of count units from start; null measures in the port.
using TextUnitsWidthProc = int32_t (*)(const char16_t* units, int32_t start, int32_t count);
std::vector<WrappedLine> BreakWrappedLines(const char16_t* units, int32_t count, int32_t available,
                                           TextUnitsWidthProc measure = nullptr);
// A line is drawn right to left when its first unit belongs to a
// right-to-left script.
bool WrappedLineIsRightToLeft(const char16_t* units, WrappedLine line);
// The units from start to end in the order they appear on screen when
// drawn right to left: reversed, except that runs of Latin letters and
// digits keep their own order.
std::u16string RightToLeftDisplayOrder(const char16_t* units, int32_t start, int32_t end);
// The first baseline of lines of the given total height in the box.
int16_t FirstWrappedBaseline(const Rect* box, int32_t total, int16_t ascent);

// The caller has set the port's font, size, face and colour; control
// characters end runs and are not drawn.
void DrawWrappedText(const char* text, int32_t length, const Rect* box, int16_t justification);
// 0. Without wrapping and left-justified the text runs past the box's right.
OSErr DrawThemeTextBox(CFStringRef s, int16_t fontId, int16_t state, uint8_t wrapToWidth, const Rect* box,
                       int16_t justification);
// 0. bounds: in, the box (v height, h width); out, the height of all lines
// and the widest line. baseline (may be null): the first line's ascent
// less the total height.
OSErr GetThemeTextDimensions(CFStringRef s, int16_t fontId, int16_t state, uint8_t wrapToWidth, Point* bounds,
                             int16_t* baseline);
