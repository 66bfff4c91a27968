// Measuring and drawing C strings in the current port, with the music
// font's characters taken from its private-use block, and the glyph origin
// of a music-font glyph from the box it occupies.
#include <cstdint>

#include "pdfcapture/identification/symbol_codes.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/text_charsets.h"
#include "toolbox/graphics/fonts.h"
#include "toolbox/graphics/quickdraw.h"

namespace {

bool PortUsesMusicFont() {
  GrafPtr port = GetPort();
  return port && static_cast<uint16_t>(port->txFont) == kMusicFontId;
}

// The string as UTF-16 units ready for the port's font; null when it
// cannot be converted. Free with DisposeTempPtr.
char16_t* UnitsForPort(const char* text, int32_t byteCount, int32_t* unitCount) {
  char16_t* units = Utf8ToUtf16(text, 0, byteCount, unitCount);
  if (!units) return nullptr;
  const bool musicFont = PortUsesMusicFont();
  for (int32_t i = 0; i < *unitCount; ++i) {
    if (units[i] < 0x20) units[i] = ' ';
    if (musicFont) units[i] |= 0xF000;
  }
  return units;
}

void DrawUnitsAtAngle(const char16_t* units, int32_t count, int16_t angle) {
  if (count <= 0) return;
  if (count > INT16_MAX) count = INT16_MAX;
  const float savedAngle = TextAngle;
  const uint8_t savedDirection = RightToLeftRun;
  TextAngle = angle;
  RightToLeftRun = GetCharDirectionClass(units[0]) != 0;
  DrawTextRuns(units, 0, static_cast<int16_t>(count), true);
  TextAngle = savedAngle;
  RightToLeftRun = savedDirection;
}

}  // namespace

int16_t CStringWidth(const char* text, int32_t byteCount) {
  int32_t count = 0;
  char16_t* units = UnitsForPort(text, byteCount, &count);
  if (!units) return 0;
  int16_t width = TextWidth(units, 0, count, true);
  DisposeTempPtr(units);
  return width;
}

void DrawCString(const char* text, int32_t byteCount, int16_t angle) {
  int32_t count = 0;
  char16_t* units = UnitsForPort(text, byteCount, &count);
  if (!units) return;
  DrawUnitsAtAngle(units, count, angle);
  DisposeTempPtr(units);
}

void DrawUnicodeChar(char16_t unit, int16_t angle) {
  if (unit < 0x20) return;
  DrawUnitsAtAngle(&unit, 1, angle);
}

void GetMusicGlyphOrigin(int32_t code, const float box[4], float size, float* x, float* y,
                         float* sizeRatio) {
  // The share of the music font's height above its baseline, measured once.
  static float ascentShare = -1;
  if (ascentShare < 0) {
    TextFont(static_cast<int16_t>(kMusicFontId));
    TextSize(400);
    TextFace(0);
    FontInfo info = {0, 0, 0, 0};
    FetchFontInfo(static_cast<int16_t>(kMusicFontId), 400, &info);
    const int sum = info.ascent + info.descent;
    ascentShare = sum > 0 ? static_cast<float>(info.ascent) / sum : 0;
  }
  *x = box[0];
  *y = box[1] + (box[3] - box[1]) * ascentShare;
  GetGlyphOriginFromBox(code, box, size, x, y, sizeRatio);
}
