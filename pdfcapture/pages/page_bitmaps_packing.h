// The compact run-length form in which every captured page keeps its
// bitmap: a 4-byte header (width, height, big-endian 16-bit) and then the
// rows, top row first, as items of one row each. A single pixel is its
// three bytes; a run is the marker byte, the count minus 1 (16-bit
// little-endian) and the pixel's three bytes. The first byte of a stored
// pixel is never the marker: such a pixel is stored with 112 instead.
#pragma once

#include <cstdint>

#include "toolbox/core/memory.h"

constexpr uint8_t kPageBitmapRunMarker = 111;
constexpr uint8_t kPageBitmapMarkerStandIn = 112;
constexpr int32_t kPageBitmapHeaderSize = 4;
constexpr int32_t kPageBitmapRunSize = 6;
constexpr int32_t kPageBitmapPixelSize = 3;
// The header keeps sides as unsigned 16-bit values.
constexpr int32_t kPageBitmapMaxSide = 65535;

// Bytes that PackPageBitmap would need; -1 when the sides do not fit the
// header or the result would not fit a handle.
int64_t MeasurePackedPageBitmap(const uint8_t* pixels, int32_t width, int32_t height,
                                int32_t rowBytes);

// Packs a 24-bit pixel map (three bytes per pixel, rows rowBytes apart).
// Null, after the error line "Can't allocate cache for image", when the
// handle cannot be had (or the sides do not fit the header).
Handle PackPageBitmap(const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes);

// The stored sides; false when the handle is too short to hold a header.
bool GetPackedPageBitmapSize(Handle bitmap, int32_t* width, int32_t* height);

// Decodes into a 24-bit target, one target row per stored row; a target of
// another size is cleared first and only its own rows and columns are
// written. False when the data is damaged (ends early, or an item runs
// past its row): the rows decoded until then stay, nothing is read or
// written out of bounds.
bool UnpackPageBitmap(Handle bitmap, uint8_t* target, int32_t targetWidth, int32_t targetHeight,
                      int32_t targetRowBytes);
