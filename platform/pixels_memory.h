// Device bitmaps and device contexts as the drawing layer sees them: plain
// memory buffers behind a narrow table of functions. The headless default
// keeps everything in process memory; a display back-end may install its
// own table that shares the same buffers with a window.
#pragma once

#include <cstdint>

struct PlatformBitmap {
  uint8_t* bits;      // first byte of the top row
  int32_t width;      // pixels
  int32_t height;     // pixels
  int32_t rowBytes;   // stride, a multiple of 4
  int16_t depth;      // bits per pixel: 8, 24 or 32
  uint8_t palette[256][4];  // blue, green, red, 0 (depth 8 only)
};

struct PlatformDC {
  PlatformBitmap* selected;  // bitmap currently selected, null when none
};

struct PlatformPixelOps {
  PlatformDC* (*CreateMemoryDC)();
  void (*DeleteDC)(PlatformDC* dc);
  // Top-down bitmap of width x height pixels at depth 8, 24 or 32, cleared
  // to 0. Returns null for sizes out of range or when memory is short.
  PlatformBitmap* (*CreateBitmap)(int32_t width, int32_t height, int16_t depth);
  void (*DeleteBitmap)(PlatformBitmap* bitmap);
  // Selects a bitmap into a context; returns the one selected before.
  PlatformBitmap* (*SelectBitmap)(PlatformDC* dc, PlatformBitmap* bitmap);
};

const PlatformPixelOps* PlatformPixels();
const PlatformPixelOps* SetPlatformPixels(const PlatformPixelOps* ops);

// Row stride of a bitmap: width x bytes per pixel rounded up to 4.
int32_t PlatformBitmapRowBytes(int32_t width, int16_t depth);
