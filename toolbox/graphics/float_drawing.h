// Drawing page coordinates at a view scale: the one place where a 32-bit
// float page position becomes a 16-bit pixel of the current port. Each
// primitive multiplies by the scale, converts (pen positions and lines
// round, rectangles, text positions and pen sizes truncate toward zero)
// and makes one toolbox call, which records into an open picture as the
// toolbox call does. Conversions clamp to the 16-bit range.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "toolbox/core/quickdraw_types.h"

// Four floats: left, top, right, bottom; page units, y growing downwards.
struct FloatRect {
  float left;
  float top;
  float right;
  float bottom;
};

// value x scale in single precision, plus 0.5, floored; clamped to 16 bits
// (NaN gives the lowest value).
int16_t RoundFloatToPixel(float value, float scale);
// Truncated toward zero and clamped to 16 bits (NaN gives the lowest value).
int16_t TruncateToPixel(double value);
// The rectangle's four sides times the scale, truncated.
Rect TruncatedFloatRect(const FloatRect* rect, float scale);

// Does nothing without a current port.
void PenSizeFloat(float scale, float width, float height);
void MoveToFloat(float scale, float x, float y);
void MoveFloat(float scale, float dx);
void LineToFloat(float scale, float x, float y);
void LineFloat(float scale, float dx, float dy);
// Leaves the pen where it was; records one frame-rectangle opcode.
void FrameFloatRect(const FloatRect* rect, float scale);
// A rectangle that collapsed to no width or height paints one pixel column
// or row.
void PaintFloatRect(const FloatRect* rect, float scale);
void FrameFloatArc(const FloatRect* rect, float scale, int16_t startAngle, int16_t arcAngle);
// In the port's background colour; the port's colours stay as they were.
void FillFloatRect(const FloatRect* rect, float scale);

// The size of a scaled label: size x scale truncated, kept within 10..24.
int16_t ScaledTextSize(int16_t size, float scale);
// The largest formatted text, terminator included.
constexpr int kFloatTextBufferSize = 512;
// Formats into the buffer; a text too long is cut before the character that
// would not fit whole (UTF-8), never inside it.
void FormatFloatText(char* buffer, const char* format, va_list arguments);
// Draws the formatted text at (x, y) x scale, at the scaled size.
void DrawFloatText(float scale, float x, float y, int16_t font, int16_t face, int16_t size, int32_t color,
                   const char* format, ...) __attribute__((format(printf, 8, 9)));
// x and y are already scaled. A colour that is negative as a 16-bit value
// keeps the port's foreground; the foreground is black afterwards.
void DrawTextAtPoint(float x, float y, int16_t font, int16_t face, int16_t size, int32_t color, const char* text);
