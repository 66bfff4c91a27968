// Page coordinates drawn at a view scale into the current port.
#include "toolbox/graphics/float_drawing.h"

#include <cmath>
#include <cstdio>

#include "toolbox/graphics/quickdraw.h"
#include "toolbox/graphics/recording_hooks.h"

namespace {

constexpr uint16_t kPicOpFrameRect = 48;

int16_t Clamp16(double value) {
  if (!(value > -32768.0)) return -32768;  // also NaN
  if (value > 32767.0) return 32767;
  return static_cast<int16_t>(value);
}

}  // namespace

int16_t RoundFloatToPixel(float value, float scale) {
  const float product = value * scale;
  const float shifted = product + 0.5f;
  return Clamp16(std::floor(shifted));
}

int16_t TruncateToPixel(double value) { return Clamp16(value); }

Rect TruncatedFloatRect(const FloatRect* rect, float scale) {
  Rect r;
  SetRect(&r, Clamp16(rect->left * scale), Clamp16(rect->top * scale), Clamp16(rect->right * scale),
          Clamp16(rect->bottom * scale));
  return r;
}

void PenSizeFloat(float scale, float width, float height) {
  if (!GetPort()) return;
  float w = width * scale, h = height * scale;
  if (!(w >= 1.0f)) w = 1.0f;
  if (!(h >= 1.0f)) h = 1.0f;
  PenSize(Clamp16(w), Clamp16(h));
}

void MoveToFloat(float scale, float x, float y) { MoveTo(RoundFloatToPixel(x, scale), RoundFloatToPixel(y, scale)); }

void MoveFloat(float scale, float dx) { Move(RoundFloatToPixel(dx, scale), 0); }

void LineToFloat(float scale, float x, float y) { LineTo(RoundFloatToPixel(x, scale), RoundFloatToPixel(y, scale)); }

void LineFloat(float scale, float dx, float dy) { Line(RoundFloatToPixel(dx, scale), RoundFloatToPixel(dy, scale)); }

void FrameFloatRect(const FloatRect* rect, float scale) {
  GrafPtr port = GetPort();
  if (!port) return;
  const Rect r = TruncatedFloatRect(rect, scale);
  const Point pen = port->pnLoc;
  // The frame is recorded once, as its own opcode, rather than by FrameRect's recording.
  SuspendRecording();
  if (port->pnVis >= 0) FrameRect(&r);
  ResumeRecording();
  if (PortRecords(port)) gGraphicsServices.PutPicOpcode(kPicOpFrameRect, &r, sizeof r);
  port->pnLoc = pen;
}

void PaintFloatRect(const FloatRect* rect, float scale) {
  Rect r = TruncatedFloatRect(rect, scale);
  if (r.right == r.left && r.right < 32767) ++r.right;
  if (r.bottom == r.top && r.bottom < 32767) ++r.bottom;
  PaintRect(&r);
}

void FrameFloatArc(const FloatRect* rect, float scale, int16_t startAngle, int16_t arcAngle) {
  const Rect r = TruncatedFloatRect(rect, scale);
  FrameArc(&r, startAngle, arcAngle);
}

void FillFloatRect(const FloatRect* rect, float scale) {
  const Rect r = TruncatedFloatRect(rect, scale);
  EraseRect(&r);
}

int16_t ScaledTextSize(int16_t size, float scale) {
  const int16_t scaled = Clamp16(static_cast<float>(size) * scale);
  if (scaled < 10) return 10;
  if (scaled > 24) return 24;
  return scaled;
}

void FormatFloatText(char* buffer, const char* format, va_list arguments) {
  const int length = std::vsnprintf(buffer, kFloatTextBufferSize, format, arguments);
  if (length < kFloatTextBufferSize) return;
  // Cut before a UTF-8 character that lost its last bytes.
  int end = kFloatTextBufferSize - 1;
  int start = end;
  while (start > 0 && (static_cast<unsigned char>(buffer[start - 1]) & 0xC0) == 0x80) --start;
  if (start > 0) {
    const unsigned char lead = static_cast<unsigned char>(buffer[start - 1]);
    const int need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (need > 1 && end - (start - 1) < need) end = start - 1;
  }
  buffer[end] = 0;
}

void DrawFloatText(float scale, float x, float y, int16_t font, int16_t face, int16_t size, int32_t color,
                   const char* format, ...) {
  char text[kFloatTextBufferSize];
  va_list arguments;
  va_start(arguments, format);
  FormatFloatText(text, format, arguments);
  va_end(arguments);
  DrawTextAtPoint(x * scale, y * scale, font, face, ScaledTextSize(size, scale), color, text);
}

void DrawTextAtPoint(float x, float y, int16_t font, int16_t face, int16_t size, int32_t color, const char* text) {
  MoveTo(Clamp16(x), Clamp16(y));
  TextFont(font);
  TextFace(static_cast<uint8_t>(face));
  TextSize(size);
  if (static_cast<int16_t>(color) >= 0) ForeColor(color);
  int32_t length = 0;
  while (text[length] && length < kFloatTextBufferSize) ++length;
  DrawText(text, 0, static_cast<int16_t>(length));
  ForeColor(blackColor);
}
