// Placing and recording 8-bit text; the glyphs themselves are drawn by the
// font layer.
#include <cstring>

#include "toolbox/graphics/quickdraw/quickdraw_internal.h"

using namespace qd;

// Measures 8-bit text and either draws or records it at the pen of the current port. While the
// port records, the drawing calls write text opcodes and move the pen by the measured width
// themselves; otherwise the run goes to gGraphicsServices. Character codes below 32 have no width
// and are not drawn.
int16_t CharWidth(int16_t ch) {
  if (ch < 32) return 0;
  uint8_t byte = uint8_t(ch);
  int32_t width = gGraphicsServices.TextWidth(&byte, 0, 1);
  return int16_t(width > 32767 ? 32767 : width);
}

int16_t StringWidth(const char* text) {
  if (!text) return 0;
  // The cap keeps the length within the int16_t that TextWidth is given.
  size_t length = strnlen(text, 32767);
  return gGraphicsServices.TextWidth(text, 0, int16_t(length));
}

void DrawChar(int16_t ch) {
  GrafPtr port = gCurrentPort;
  if (!port) return;
  if (PortRecords(port)) {
    uint8_t data[6];
    std::memcpy(data, &port->pnLoc, 4);
    data[4] = 1;
    data[5] = uint8_t(ch);
    Record(0x28, data, sizeof data);
    port->pnLoc.h = Clamp16(int32_t(port->pnLoc.h) + CharWidth(ch));
    return;
  }
  if (ch < 32) return;
  uint8_t byte = uint8_t(ch);
  gGraphicsServices.DrawTextRun(&byte, 1);
}

void DrawText(const void* textBuf, int16_t firstByte, int16_t byteCount) {
  GrafPtr port = gCurrentPort;
  if (!port || !textBuf || byteCount <= 0 || firstByte < 0) return;
  const uint8_t* text = static_cast<const uint8_t*>(textBuf) + firstByte;
  if (PortRecords(port)) {
    int16_t width = gGraphicsServices.TextWidth(textBuf, firstByte, byteCount);
    uint8_t data[4 + 1 + 255];
    int32_t n = byteCount < 255 ? byteCount : 255;
    std::memcpy(data, &port->pnLoc, 4);
    data[4] = uint8_t(n);
    std::memcpy(data + 5, text, size_t(n));
    Record(0x28, data, 5 + n);
    // The count is a single byte, so longer text is split: 600 bytes become one 0x28 record of 255
    // and 0x29 records of 255 and 90, with a zero offset.
    for (int32_t at = n; at < byteCount; at += n) {
      n = byteCount - at < 255 ? byteCount - at : 255;
      data[0] = 0;
      data[1] = uint8_t(n);
      std::memcpy(data + 2, text + at, size_t(n));
      Record(0x29, data, 2 + n);
    }
    port->pnLoc.h = Clamp16(int32_t(port->pnLoc.h) + width);
    return;
  }
  gGraphicsServices.DrawTextRun(text, byteCount);
}
