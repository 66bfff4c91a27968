// Reading pixels of any depth as 8-bit red, green, blue, and averaging
// 24-bit areas.
#include <cstring>

#include "toolbox/core/log.h"
#include "toolbox/graphics/copybits.h"

namespace {

// Entry i of a colour table as high bytes; false when the table cannot
// hold it (no table, index past its size field or past its handle).
bool TableEntry(CTabHandle table, int32_t index, uint8_t* red, uint8_t* green, uint8_t* blue) {
  if (!table || !*table) return false;
  Size size = GetHandleSize(reinterpret_cast<Handle>(table));  // 0 for a dead handle
  const ColorTable* t = *table;
  if (index < 0 || index > t->ctSize || index > 255) return false;
  if (Size(8 + 8 * (index + 1)) > size) return false;
  const RGBColor& c = t->ctTable[index].rgb;
  *red = uint8_t(c.red >> 8);
  *green = uint8_t(c.green >> 8);
  *blue = uint8_t(c.blue >> 8);
  return true;
}

}  // namespace

void GetPixelRGB(const uint8_t* data, int32_t rowBytes, int16_t depth, CTabHandle table,
                 int16_t column, int16_t row, const Rect* bounds, uint8_t* red, uint8_t* green,
                 uint8_t* blue) {
  int32_t x = column, y = row;
  if (x > bounds->right - 1) x = bounds->right - 1;
  if (x < bounds->left) x = bounds->left;
  if (y > bounds->bottom - 1) y = bounds->bottom - 1;
  if (y < bounds->top) y = bounds->top;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  const uint8_t* line = data + intptr_t(y) * rowBytes;
  int32_t index;
  switch (depth) {
    case 1: {
      bool set = (line[x / 8] >> (7 - x % 8)) & 1;
      if (!set) {
        if (!TableEntry(table, 0, red, green, blue)) *red = *green = *blue = 255;
      } else if (!table || !*table || (*table)->ctSize == 0 ||
                 !TableEntry(table, 1, red, green, blue)) {
        *red = *green = *blue = 0;
      }
      return;
    }
    case 2: index = (line[x / 4] >> (6 - 2 * (x % 4))) & 3; break;
    case 4: index = (x % 2 == 0) ? line[x / 2] >> 4 : line[x / 2] & 15; break;
    case 8: index = line[x]; break;
    case 16: {
      uint16_t w;
      std::memcpy(&w, line + 2 * x, 2);
      auto expand = [](int v) { return uint8_t((v << 3) | (v >> 2)); };
      *red = expand((w >> 10) & 31);
      *green = expand((w >> 5) & 31);
      *blue = expand(w & 31);
      return;
    }
    case 24:
    case 32: {
      const uint8_t* p = line + intptr_t(x) * 3;
      *blue = p[0];
      *green = p[1];
      *red = p[2];
      return;
    }
    default:
      AlertPrintf("Profondeur non geree en CopyBits ");
      return;
  }
  if (!TableEntry(table, index, red, green, blue)) *red = *green = *blue = 0;
}

void AverageAreaRGB(int32_t left, int32_t right, int32_t top, int32_t bottom,
                    const uint8_t* pixels, int32_t rowBytes, const Rect* bounds, uint8_t* rgb) {
  if (left < bounds->left) left = bounds->left;
  if (top < bounds->top) top = bounds->top;
  if (right > bounds->right) right = bounds->right;
  if (bottom > bounds->bottom) bottom = bounds->bottom;
  if (left < 0) left = 0;
  if (top < 0) top = 0;
  int32_t sx = ((right - left) >> 4) + 1, sy = ((bottom - top) >> 4) + 1;
  int64_t sum[3] = {0, 0, 0}, count = 0;
  for (int32_t y = top; y < bottom; y += sy)
    for (int32_t x = left; x < right; x += sx) {
      const uint8_t* p = pixels + intptr_t(y) * rowBytes + intptr_t(x) * 3;
      for (int k = 0; k < 3; ++k) sum[k] += p[k];
      ++count;
    }
  for (int k = 0; k < 3; ++k) rgb[k] = count ? uint8_t(sum[k] / count) : 255;
}
