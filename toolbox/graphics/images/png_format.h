// What the PNG reader and writer share: the signature, the chunk names and
// the bytes per pixel of each colour type. Private to the image code.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace png {

constexpr uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

constexpr uint32_t ChunkType(const char (&name)[5]) {
  return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 |
         uint32_t(uint8_t(name[2])) << 8 | uint32_t(uint8_t(name[3]));
}
constexpr uint32_t kIHDR = ChunkType("IHDR");
constexpr uint32_t kPLTE = ChunkType("PLTE");
constexpr uint32_t kIDAT = ChunkType("IDAT");
constexpr uint32_t kIEND = ChunkType("IEND");
constexpr uint32_t kpHYs = ChunkType("pHYs");

enum : uint8_t { kGrey = 0, kRGB = 2, kIndexed = 3, kGreyAlpha = 4, kRGBA = 6 };

// Bytes per pixel of 8-bit samples; 0 for a colour type that does not exist.
constexpr int32_t BytesPerPixel(uint8_t colorType) {
  switch (colorType) {
    case kGrey:
      return 1;
    case kRGB:
      return 3;
    case kIndexed:
      return 1;
    case kGreyAlpha:
      return 2;
    case kRGBA:
      return 4;
    default:
      return 0;
  }
}

inline uint32_t ReadU32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// The value a row filter (1 left, 2 up, 3 average, 4 Paeth) predicts for a
// byte from its neighbours; 0 for filter 0 and -1 for an unknown filter.
inline int FilterPredictor(int filter, uint8_t left, uint8_t up, uint8_t upLeft) {
  switch (filter) {
    case 0:
      return 0;
    case 1:
      return left;
    case 2:
      return up;
    case 3:
      return (int(left) + up) / 2;
    case 4: {
      int p = int(left) + up - upLeft;
      int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - upLeft);
      if (pa <= pb && pa <= pc) return left;
      return pb <= pc ? up : upLeft;
    }
    default:
      return -1;
  }
}

}  // namespace png
