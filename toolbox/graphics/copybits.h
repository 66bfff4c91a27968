// Pixel copying between bitmaps of any depth: the source (and a mask) are
// read into 24-bit areas of the destination's size and scale, combined with
// the destination by a transfer mode inside the current clip, and an 8-bit
// destination is converted back through the inverse colour table. While
// the current port records a picture the pixels are recorded instead.
#pragma once

#include <cstdint>

#include "toolbox/graphics/colors.h"
#include "toolbox/graphics/quickdraw.h"

// Transfer modes with rules of their own (besides srcCopy, srcOr, srcXor).
enum : int16_t {
  transparent = 36,
  kCopyExactMode = 100,
};

// Widest destination drawn; wider ones keep their left edge.
constexpr int16_t kMaxCopyWidth = 10900;

// While set (both from start-up) shrinking averages and scaling is smooth.
extern uint8_t CopyBitsAverageShrink;
extern uint8_t CopyBitsSmoothScaling;

// A 24-bit area prepared for a transfer: bounds are (0, 0, height, width)
// in area units, each unit covering scale x scale pixels.
struct PixelArea {
  uint8_t* baseAddr;
  int32_t rowBytes;
  Rect bounds;
  int32_t scale;
  uint8_t owned;  // baseAddr is a buffer of this area
};
void DisposePixelArea(PixelArea* area);

void CopyBits(const BitMap* srcBits, const BitMap* dstBits, const Rect* srcRect,
              const Rect* dstRect, int16_t mode);
void CopyBitsCore(const BitMap* srcBits, const BitMap* maskBits, const BitMap* dstBits,
                  const Rect* srcRect, const Rect* maskRect, const Rect* dstRect, int16_t mode);

void GetPixelRGB(const uint8_t* data, int32_t rowBytes, int16_t depth, CTabHandle table,
                 int16_t column, int16_t row, const Rect* bounds, uint8_t* red, uint8_t* green,
                 uint8_t* blue);
void AverageAreaRGB(int32_t left, int32_t right, int32_t top, int32_t bottom,
                    const uint8_t* pixels, int32_t rowBytes, const Rect* bounds, uint8_t* rgb);
// The rows as pictures store them (PackBits rows with their lengths, or
// unpacked when rowBytes < 8); a NewPtr block, null when memory is short.
Ptr RecordPixelRows(const uint8_t* pixels, int32_t rowBytes, int32_t bytesPerRow,
                    int32_t rowCount, int32_t* length);

bool LoadPixelArea(const BitMap* bits, const Rect* r, PixelArea* area, int32_t targetScale,
                   bool clip);
bool LoadPixelAreaWithMask(const BitMap* srcBits, const BitMap* maskBits, const Rect* r,
                           const Rect* dstRect, PixelArea* srcArea, PixelArea* maskArea,
                           int32_t targetScale);
void TransferClippedArea(const PixelArea* src, const PixelArea* mask, PixelArea* dst,
                         int16_t mode);
// One block of rows x columns (device pixels) at the given area offsets.
void TransferSpan(const uint8_t* src, int32_t srcRowBytes, const uint8_t* mask,
                  int32_t maskRowBytes, uint8_t* dst, int32_t dstRowBytes, int32_t columns,
                  int32_t rows, int16_t mode);
void StoreIndexedPixels(const PixelArea* area, const BitMap* dstBits, const Rect* dstRect);

// Puts the copying into gGraphicsServices (a mask region is not used).
void InstallCopyBitsServices();
