// The pixel and alpha memory of an offscreen as the pixel operations walk
// it. Private to the pixel code.
#pragma once

#include <cstdint>

#include "toolbox/graphics/offscreen.h"

namespace pixels {

struct Buffers {
  uint8_t* pixels;  // null when the offscreen has no bitmap
  int32_t rowBytes;
  int32_t width;    // pixels that really exist in every row
  int32_t height;
  uint8_t* alpha;   // width x height, null when none
  int32_t alphaRowBytes;
};

// The buffers of an offscreen, its size limited to the bitmap that backs
// it; false (and an empty record) when there are no pixels.
bool Get(GWorldPtr world, Buffers* b);

inline uint8_t* Pixel(const Buffers& b, int32_t x, int32_t y) {
  return b.pixels + intptr_t(y) * b.rowBytes + intptr_t(x) * 3;
}
inline uint8_t* Alpha(const Buffers& b, int32_t x, int32_t y) {
  return b.alpha + intptr_t(y) * b.alphaRowBytes + x;
}
inline uint8_t Clamp255(int32_t v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// A new offscreen of width x height with a cleared alpha buffer; null when
// either side is out of range or memory is short.
GWorldPtr NewAlphaWorld(int32_t width, int32_t height);

}  // namespace pixels
