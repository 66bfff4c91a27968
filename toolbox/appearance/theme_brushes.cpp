/*
 * Turns a brush number into the background of the current port. SetThemeBackground looks in a
 * cache shared by the whole file and, on the first use of a number, builds a pixel pattern from
 * the theme's tile or, failing that, from a single colour. The cache owns these patterns and a
 * port merely points at them, so they must not be disposed of one by one while cached. After a
 * theme change DisposeThemeBrushCache has to run, or the old patterns would go on being used.
 */
#include "toolbox/appearance/theme_brushes.h"

#include <array>
#include <cstring>
#include <vector>

#include "toolbox/appearance/theme_drawing_state.h"
#include "toolbox/appearance/theme_pictures.h"
#include "toolbox/appearance/theme_values.h"
#include "toolbox/graphics/colors.h"

namespace {

// Indexed by brush number; null means not built yet.
std::array<PixPatHandle, kThemeBrushCacheSize> gBrushCache{};

constexpr uint16_t kMenuWhite = 0xFF00;
constexpr uint16_t kMacLookGrey = 0xEE13;
constexpr uint16_t kPlainGrey = 0xC000;
constexpr int16_t kRGBDirect = 16;

// The theme's tile of the brush: its size and pixels; false without one or
// when the item is shorter than its size says.
bool GetBrushTile(int16_t brush, std::vector<uint8_t>* tile, int16_t* width, int16_t* height) {
  ThemeValues values = GetCurrentThemeValues();
  Size size = 0;
  // The first call fetches only the size. Anything under 4 bytes cannot hold the two 16-bit
  // dimensions read below.
  if (!values || GetCollectionItem(values, kThemeBrushTag, brush, &size, nullptr) != noErr || size < 4)
    return false;
  tile->resize(size_t(size));
  GetCollectionItem(values, kThemeBrushTag, brush, &size, tile->data());
  std::memcpy(width, tile->data(), 2);
  std::memcpy(height, tile->data() + 2, 2);
  if (*width <= 0 || *height <= 0 || *width > kThemeBrushLimit || *height > kThemeBrushLimit) return false;
  // Three bytes per pixel follow the 4-byte header: a 64 x 64 tile needs 4 + 12288 = 12292 bytes.
  return size >= 4 + Size(*width) * *height * 3;
}

}  // namespace

PixPatHandle NewThemeBrushPixPat(int16_t width, int16_t height, const uint8_t* pixels) {
  if (width <= 0 || height <= 0) return nullptr;
  const Size bytes = Size(width) * height * 3;
  PixPatHandle pattern = NewHandleClear(Size(sizeof(PixPat)));
  Handle map = NewHandleClear(Size(sizeof(PixMap)));
  Handle data = NewHandle(bytes);
  // The three blocks are checked together, so a failure of one gives back the others as well.
  if (!pattern || !map || !data) {
    DisposeHandle(pattern);
    DisposeHandle(map);
    DisposeHandle(data);
    return nullptr;
  }
  std::memcpy(*data, pixels, size_t(bytes));
  PixMap* m = reinterpret_cast<PixMap*>(*map);
  // The high bit of rowBytes marks the record as a PixMap and not a plain bitmap. Rows are not
  // padded: a width of 8 gives 24 bytes, stored as 0x8018.
  m->rowBytes = uint16_t(0x8000 | (width * 3));
  m->bounds = Rect{0, 0, height, width};
  m->pixelType = kRGBDirect;
  m->pixelSize = 24;
  m->cmpCount = 3;
  m->cmpSize = 8;
  PixPat* p = reinterpret_cast<PixPat*>(*pattern);
  // Type 1 is a full-colour pattern, drawn from patMap and patData.
  p->patType = 1;
  p->patMap = reinterpret_cast<PixMapHandle>(map);
  p->patData = data;
  return pattern;
}

PixPatHandle NewSolidBrushPixPat(const RGBColor* color) {
  std::vector<uint8_t> tile(size_t(kSolidBrushTile) * kSolidBrushTile * 3);
  for (size_t i = 0; i < tile.size(); i += 3) {
    // Only the high byte of each 16-bit channel is kept, so 0xEE13 becomes 0xEE. Blue comes first,
    // in the byte order NewThemeBrushPixPat expects.
    tile[i] = uint8_t(color->blue >> 8);
    tile[i + 1] = uint8_t(color->green >> 8);
    tile[i + 2] = uint8_t(color->red >> 8);
  }
  return NewThemeBrushPixPat(kSolidBrushTile, kSolidBrushTile, tile.data());
}

void DisposeThemeBrushPixPat(PixPatHandle pattern) {
  if (!pattern) return;
  PixPat* p = reinterpret_cast<PixPat*>(*pattern);
  // The map and the data go first, since their handles are stored inside the pattern's own block.
  DisposeHandle(reinterpret_cast<Handle>(p->patMap));
  DisposeHandle(p->patData);
  DisposeHandle(pattern);
}

RGBColor ThemeBrushColor(int16_t brush) {
  RGBColor colour{};
  Size size = sizeof colour;
  ThemeValues values = GetCurrentThemeValues();
  if (values && GetCollectionItem(values, ThemeTag("rgbb"), brush, &size, &colour) == noErr &&
      size == Size(sizeof colour))
    return colour;
  uint16_t grey = kPlainGrey;
  if (brush == kThemeBrushMenuBackground) grey = kMenuWhite;
  else if (IsMacLookTheme() && ((brush >= 1 && brush <= 6) || brush == 15)) grey = kMacLookGrey;
  return RGBColor{grey, grey, grey};
}

bool SetThemeBackground(int16_t brush) {
  // These two ids are negative and have no cache entry, so they must be handled before the range
  // check.
  if (brush == kThemeBrushWhite || brush == kThemeBrushBlack) {
    BackPat(&qdWhite);
    ThemeBackColor(brush == kThemeBrushWhite ? whiteColor : blackColor);
    return true;
  }
  GrafPtr port = GetPort();
  if (!port) return true;
  // Only the cached ids are brushes: another id would leave a pattern
  // nobody disposes of.
  if (brush < 0 || brush >= kThemeBrushCacheSize) return true;
  PixPatHandle pattern = gBrushCache[size_t(brush)];
  if (!pattern) {
    std::vector<uint8_t> tile;
    int16_t width = 0, height = 0;
    if (GetBrushTile(brush, &tile, &width, &height)) {
      // Skips the width and height at the head of the tile.
      pattern = NewThemeBrushPixPat(width, height, tile.data() + 4);
    } else {
      const RGBColor colour = ThemeBrushColor(brush);
      pattern = NewSolidBrushPixPat(&colour);
    }
    if (!pattern) return true;
    gBrushCache[size_t(brush)] = pattern;
  }
  port->bkPixPat = pattern;
  return true;
}

void DisposeThemeBrushCache() {
  for (PixPatHandle& pattern : gBrushCache) {
    if (GrafPtr port = GetPort(); port && pattern && port->bkPixPat == pattern) port->bkPixPat = nullptr;
    DisposeThemeBrushPixPat(pattern);
    // An empty entry makes the next SetThemeBackground build the brush again from the theme then
    // current.
    pattern = nullptr;
  }
}

void ThemeEraseCallback(const Rect* r, int16_t, uint8_t, void*) {
  if (r) EraseRect(r);
}
