// What the PNG reader and writer share: the signature, the chunk names and
// the bytes per pixel of each colour type. Private to the image code.
#pragma once

#include <cstdint>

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

}  // namespace png
