// The system palette, the standard and grey colour tables, the classic
// colour indexes and the hue rule that picks the nearest palette entry.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "toolbox/core/log.h"
#include "toolbox/core/resources.h"
#include "toolbox/graphics/colors.h"

Handle SystemPalette = nullptr;
Handle GreyPalette = nullptr;
CTabHandle StandardColorTable = nullptr;
CTabHandle GreyColorTable = nullptr;
int16_t ClassicColorIndexTable[2][16];
uint8_t ComplementIndexTable[256];

namespace {

constexpr int16_t kSystemPaletteId = -128;

uint16_t SwapShort(uint16_t v) { return uint16_t((v >> 8) | (v << 8)); }

uint16_t PaletteWord(const uint8_t* at) {
  uint16_t v;
  std::memcpy(&v, at, 2);
  return v;
}

void SetPaletteWord(uint8_t* at, uint16_t v) { std::memcpy(at, &v, 2); }

int32_t PaletteCount(Handle palette) {
  if (!palette || !*palette) return 0;
  int32_t size = GetHandleSize(palette);
  if (size < kPaletteHeaderSize) return 0;
  int32_t count = int16_t(PaletteWord(reinterpret_cast<uint8_t*>(*palette)));
  int32_t room = (size - kPaletteHeaderSize) / kPaletteEntrySize;
  if (count < 0) count = 0;
  return count < room ? count : room;
}

RGBColor PaletteEntry(Handle palette, int32_t i) {
  const uint8_t* e = reinterpret_cast<uint8_t*>(*palette) + kPaletteEntrySize * (i + 1);
  return RGBColor{PaletteWord(e), PaletteWord(e + 2), PaletteWord(e + 4)};
}

CTabHandle NewColorTable(int32_t seed, Handle palette) {
  EnterMemoryLock();
  Handle h = NewHandle(kColorTableSize);
  LeaveMemoryLock();
  if (!h) return nullptr;
  std::memset(*h, 0, kColorTableSize);
  ColorTable* table = reinterpret_cast<ColorTable*>(*h);
  table->ctSeed = seed;
  table->ctFlags = 0;
  table->ctSize = 256;
  int32_t count = PaletteCount(palette);
  for (int32_t i = 0; i < 256; ++i) {
    table->ctTable[i].value = int16_t(i);
    if (i < count) table->ctTable[i].rgb = PaletteEntry(palette, i);
  }
  return reinterpret_cast<CTabHandle>(h);
}

struct ClassicSlot {
  int slot;
  uint16_t red, green, blue;
  int16_t greyIndex;
};
constexpr ClassicSlot kClassicSlots[] = {
    {0, 0xFFFF, 0xFFFF, 0xFFFF, 0}, {1, 0, 0, 0, 255},
    {2, 0xFFFF, 0xFFFF, 0, 85},     {3, 0x6000, 0x6000, 0x6000, 159},
    {4, 0xFFFF, 0, 0xFFFF, 85},     {5, 0xA000, 0xA000, 0xA000, 95},
    {6, 0xFFFF, 0, 0, 170},         {7, 0xC000, 0xC000, 0xC000, 63},
    {8, 0, 0xFFFF, 0xFFFF, 85},     {10, 0, 0xFFFF, 0, 170},
    {12, 0, 0, 0xFFFF, 170},
};

}  // namespace

Handle LoadPalette(int16_t paletteId) {
  Handle h = GetResource(FourCharCode("pltt"), paletteId);
  if (!h) return nullptr;
  DetachResource(h);
  // The resource bytes are big-endian: count and components to machine order.
  int32_t size = GetHandleSize(h);
  if (size < kPaletteHeaderSize || !*h) return h;
  uint8_t* data = reinterpret_cast<uint8_t*>(*h);
  SetPaletteWord(data, SwapShort(PaletteWord(data)));
  int32_t count = PaletteCount(h);
  for (int32_t i = 0; i < count; ++i) {
    uint8_t* e = data + kPaletteEntrySize * (i + 1);
    for (int k = 0; k < 3; ++k) SetPaletteWord(e + 2 * k, SwapShort(PaletteWord(e + 2 * k)));
  }
  return h;
}

int16_t FindNearestPaletteEntry(uint16_t red, uint16_t green, uint16_t blue) {
  int32_t count = PaletteCount(SystemPalette);
  int16_t best = 0;
  int32_t bestDistance = INT32_MAX;
  for (int32_t i = 0; i < count && i < 256; ++i) {
    RGBColor c = PaletteEntry(SystemPalette, i);
    int32_t d = std::abs(int32_t(c.red) - red) + std::abs(int32_t(c.green) - green) +
                std::abs(int32_t(c.blue) - blue);
    if (d < bestDistance) {
      bestDistance = d;
      best = int16_t(i);
    }
  }
  return best;
}

bool BuildColorTables(Handle palette) {
  if (!palette) return false;
  SystemPalette = palette;
  StandardColorTable = NewColorTable(kStandardTableSeed, SystemPalette);
  if (!StandardColorTable) return false;

  std::memset(ClassicColorIndexTable, 0, sizeof ClassicColorIndexTable);
  for (const ClassicSlot& s : kClassicSlots)
    ClassicColorIndexTable[0][s.slot] = FindNearestPaletteEntry(s.red, s.green, s.blue);
  for (int i = 0; i < 256; ++i) {
    RGBColor c = (*StandardColorTable)->ctTable[i].rgb;
    ComplementIndexTable[i] =
        uint8_t(FindNearestPaletteEntry(uint16_t(~c.red), uint16_t(~c.green), uint16_t(~c.blue)));
  }

  EnterMemoryLock();
  GreyPalette = NewHandle(kGreyPaletteSize);
  LeaveMemoryLock();
  if (!GreyPalette) return false;
  std::memset(*GreyPalette, 0, kGreyPaletteSize);
  uint8_t* data = reinterpret_cast<uint8_t*>(*GreyPalette);
  SetPaletteWord(data, 256);
  for (int32_t i = 0; i < 256; ++i) {
    uint16_t v = uint16_t(0xFFFF - 257 * i);
    uint8_t* e = data + kPaletteEntrySize * (i + 1);
    for (int k = 0; k < 3; ++k) SetPaletteWord(e + 2 * k, v);
  }
  GreyColorTable = NewColorTable(kGreyTableSeed, GreyPalette);
  for (const ClassicSlot& s : kClassicSlots) ClassicColorIndexTable[1][s.slot] = s.greyIndex;
  return GreyColorTable != nullptr;
}

void CheckStandardPalette() {
  Handle palette = LoadPalette(kSystemPaletteId);
  if (!palette) {
    AlertPrintf("VEMO resources are not up to date. Missing standard palette.");
    std::exit(1);  // a missing resource is a failure, not a normal end
  }
  BuildColorTables(palette);
}

void RGBToHSV(const RGBColor* color, HSVColor* hsv) {
  int32_t red = color->red, green = color->green, blue = color->blue;
  int32_t max = std::max(red, std::max(green, blue));
  int32_t min = std::min(red, std::min(green, blue));
  if (max == 0) {
    *hsv = HSVColor{-1, 0, 0};
    return;
  }
  hsv->value = max;
  hsv->saturation = int32_t((int64_t(max - min) << 16) / max);
  if (hsv->saturation == 0) {
    hsv->hue = -1;
    return;
  }
  float range = float(max - min);
  float r = float(max - red) / range;
  float g = float(max - green) / range;
  float b = float(max - blue) / range;
  float h;
  if (red == max)
    h = green == min ? 5.0f + b : 1.0f - g;
  else if (green == max)
    h = blue == min ? 1.0f + r : 3.0f - b;
  else
    h = red == min ? 3.0f + g : 5.0f - r;
  const float kSixth = 0.16666667f;
  hsv->hue = int32_t(h * 65535.0f * kSixth);
}

int16_t NearestPaletteIndex(const RGBColor* color, const HSVColor* table) {
  HSVColor target;
  RGBToHSV(color, &target);
  int32_t count = StandardColorTable ? (*StandardColorTable)->ctSize : 256;
  if (count > 256) count = 256;
  int32_t best = 2000000;
  int16_t bestIndex = 0;
  for (int32_t i = 0; i < count; ++i) {
    const HSVColor& e = table[i];
    int32_t d;
    if (e.hue == -1 || target.hue == -1) {
      d = std::abs(e.saturation - target.saturation) + std::abs(e.value - target.value);
    } else {
      int32_t dh = std::abs(e.hue - target.hue);
      if (dh > 32768) dh = 65536 - dh;
      d = std::abs(e.saturation - target.saturation) / 2 + std::abs(e.value - target.value) / 2 +
          2 * dh;
    }
    if (d < best) {
      best = d;
      bestIndex = int16_t(i);
      if (d == 0) break;
    }
  }
  return bestIndex;
}
