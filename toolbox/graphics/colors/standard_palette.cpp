// The constant 256-colour standard palette, lookups in it, and the setters
// of the current port's RGB colours by palette entry, by components, by a
// packed number and by hexadecimal text.
#include <array>
#include <cstdio>
#include <cstdlib>

#include "toolbox/graphics/colors.h"

int32_t LastPaletteForeIndex = 0;

namespace {

constexpr uint16_t kLevels[6] = {0xFFFF, 0xCCCC, 0x9999, 0x6666, 0x3333, 0x0000};
constexpr uint16_t kRamp[10] = {0xEEEE, 0xDDDD, 0xBBBB, 0xAAAA, 0x8888,
                                0x7777, 0x5555, 0x4444, 0x2222, 0x1111};

constexpr std::array<RGBColor, kStandardPaletteSize> BuildStandardPalette() {
  std::array<RGBColor, kStandardPaletteSize> palette{};
  for (int i = 0; i < 215; ++i) palette[i] = RGBColor{kLevels[i / 36], kLevels[(i / 6) % 6], kLevels[i % 6]};
  palette[1] = RGBColor{0, 0, 0};
  for (int k = 0; k < 10; ++k) {
    palette[215 + k] = RGBColor{kRamp[k], 0, 0};
    palette[225 + k] = RGBColor{0, kRamp[k], 0};
    palette[235 + k] = RGBColor{0, 0, kRamp[k]};
    palette[245 + k] = RGBColor{kRamp[k], kRamp[k], kRamp[k]};
  }
  palette[255] = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
  return palette;
}

constexpr std::array<RGBColor, kStandardPaletteSize> kStandardPalette = BuildStandardPalette();

bool SameColor(const RGBColor& a, const RGBColor& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

RGBColor FromLong(uint32_t rgb) {
  return RGBColor{uint16_t(((rgb >> 16) & 0xFF) << 8), uint16_t(((rgb >> 8) & 0xFF) << 8),
                  uint16_t((rgb & 0xFF) << 8)};
}

}  // namespace

void GetStandardPaletteEntry(int32_t index, RGBColor* color) {
  if (index <= 0 || index >= kStandardPaletteSize) index = 1;
  *color = kStandardPalette[size_t(index)];
}

int32_t FindPaletteIndex(const RGBColor* color) {
  for (int32_t i = 0; i < kStandardPaletteSize; ++i)
    if (SameColor(kStandardPalette[size_t(i)], *color)) return i;
  return -1;
}

int32_t NearestStandardPaletteIndex(const RGBColor* color) {
  int32_t best = 0, bestDistance = INT32_MAX;
  for (int32_t i = 0; i < kStandardPaletteSize; ++i) {
    const RGBColor& e = kStandardPalette[size_t(i)];
    int32_t d = std::abs(int32_t(e.red) - color->red) + std::abs(int32_t(e.green) - color->green) +
                std::abs(int32_t(e.blue) - color->blue);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

void PmForeColor(int32_t index) {
  LastPaletteForeIndex = index;
  GrafPtr port = GetPort();
  if (!port) return;
  RGBColor color;
  GetStandardPaletteEntry(index, &color);
  if (!SameColor(port->rgbFgColor, color)) RGBForeColor(&color);
}

void PmBackColor(int32_t index) {
  GrafPtr port = GetPort();
  if (!port) return;
  RGBColor color;
  GetStandardPaletteEntry(index, &color);
  if (!SameColor(port->rgbBkColor, color)) RGBBackColor(&color);
}

void RGBForeColorValues(uint16_t red, uint16_t green, uint16_t blue) {
  RGBColor color{red, green, blue};
  RGBForeColor(&color);
}

void RGBBackColorValues(uint16_t red, uint16_t green, uint16_t blue) {
  RGBColor color{red, green, blue};
  RGBBackColor(&color);
}

void RGBForeColorFromLong(uint32_t rgb) {
  RGBColor color = FromLong(rgb);
  RGBForeColor(&color);
}

void RGBBackColorFromLong(uint32_t rgb) {
  RGBColor color = FromLong(rgb);
  RGBBackColor(&color);
}

bool ParseHexColor(const char* text, RGBColor* color) {
  *color = RGBColor{0, 0, 0};
  if (!text) return false;
  if (*text == '#') ++text;
  unsigned long value = 0;
  if (std::sscanf(text, "%8lx", &value) != 1) return false;
  *color = FromLong(uint32_t(value & 0xFFFFFF));
  return true;
}
