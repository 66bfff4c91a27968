// CopyBits while a picture is open: the source's pixels go into the
// picture as DirectBitsRect (24 and 32 bits) or BitsRect (1-bit bit maps).
#include <algorithm>
#include <cstring>
#include <vector>

#include "toolbox/graphics/copybits.h"
#include "toolbox/graphics/pictures.h"
#include "toolbox/graphics/pixels/pixel_areas.h"

Ptr RecordPixelRows(const uint8_t* pixels, int32_t rowBytes, int32_t bytesPerRow,
                    int32_t rowCount, int32_t* length) {
  *length = 0;
  if (!pixels || bytesPerRow < 0 || rowCount < 0 || bytesPerRow > 0x7FFF) return nullptr;
  bool packed = bytesPerRow >= 8;
  int64_t perRow = packed ? bytesPerRow + (bytesPerRow + 126) / 127 + 2 : bytesPerRow;
  int64_t capacity = perRow * rowCount;
  if (capacity > 0x7FFFFFF0) return nullptr;
  Ptr out = NewPtrGuarded(Size(std::max<int64_t>(capacity, 1)));
  if (!out) return nullptr;
  uint8_t* at = reinterpret_cast<uint8_t*>(out);
  std::vector<uint8_t> scratch(size_t(packed ? perRow : 0));
  for (int32_t y = 0; y < rowCount; ++y) {
    const uint8_t* row = pixels + intptr_t(y) * rowBytes;
    if (!packed) {
      std::memcpy(at, row, size_t(bytesPerRow));
      at += bytesPerRow;
      continue;
    }
    const uint8_t* source = row;
    uint8_t* packedEnd = scratch.data();
    PackBits(&source, &packedEnd, int16_t(bytesPerRow));
    int32_t n = int32_t(packedEnd - scratch.data());
    // Row lengths stay big-endian in every variant.
    if (bytesPerRow > 250) {
      *at++ = uint8_t(n >> 8);
      *at++ = uint8_t(n);
    } else {
      *at++ = uint8_t(n);
    }
    std::memcpy(at, scratch.data(), size_t(n));
    at += n;
  }
  *length = int32_t(at - reinterpret_cast<uint8_t*>(out));
  return out;
}

namespace {

void PutRectsAndMode(const Rect* srcRect, const Rect* dstRect, int16_t mode) {
  uint8_t tail[18];
  StorePicRect(tail, srcRect);
  StorePicRect(tail + 8, dstRect);
  StorePicShort(tail + 16, mode);
  PutPicOpcode(0, tail, 18);
}

void PutRows(const uint8_t* pixels, int32_t rowBytes, int32_t bytesPerRow, int32_t rows) {
  int32_t length = 0;
  Ptr data = RecordPixelRows(pixels, rowBytes, bytesPerRow, rows, &length);
  if (!data) {
    // A picture without its rows would be unreadable: give it up.
    if (GrafPtr port = GetPort()) port->picOverflow = 1;
    return;
  }
  PutPicOpcode(0, data, length);
  DisposePtr(data);
}

// DirectBitsRect of a whole source: four planes per row (alpha, red,
// green, blue), 255 alpha where the source has none.
void RecordDirect(const pixels::Bits& b, const BitMap* record, const Rect* srcRect,
                  const Rect* dstRect, int16_t mode) {
  int32_t width = record->bounds.right - record->bounds.left;
  int32_t height = record->bounds.bottom - record->bounds.top;
  if (width <= 0 || height <= 0) return;
  if (int64_t(width) * 4 > 0x7FFF) return;  // row bytes must fit in 15 bits
  int32_t rowBytes = width * 4;
  uint8_t header[50] = {};
  StorePicLong(header, 0);
  StorePicShort(header + 4, rowBytes | 0x8000);
  StorePicRect(header + 6, &record->bounds);
  StorePicShort(header + 14, 0);        // version
  StorePicShort(header + 16, 4);        // pack type
  StorePicLong(header + 18, 0);         // pack size
  StorePicLong(header + 22, 72 << 16);  // resolutions
  StorePicLong(header + 26, 72 << 16);
  StorePicShort(header + 30, 16);       // pixel type
  StorePicShort(header + 32, 32);       // pixel size
  StorePicShort(header + 34, 4);        // component count
  StorePicShort(header + 36, 8);        // component size
  // plane bytes, table, reserved stay 0
  Ptr planes = NewPtrGuarded(Size(int64_t(rowBytes) * height));
  if (!planes) {
    if (GrafPtr port = GetPort()) port->picOverflow = 1;
    return;
  }
  bool alphaFits = b.alpha && record->bounds.left == 0 && record->bounds.top == 0;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = reinterpret_cast<uint8_t*>(planes) + intptr_t(y) * rowBytes;
    for (int32_t x = 0; x < width; ++x) {
      uint8_t bgr[3] = {0, 0, 0};
      if (x < b.deviceWidth && y < b.deviceHeight) {
        if (b.depth >= 24) {
          std::memcpy(bgr, b.pixels + intptr_t(y) * b.rowBytes + intptr_t(x) * 3, 3);
        } else {
          Rect device{0, 0, int16_t(b.deviceHeight), int16_t(b.deviceWidth)};
          GetPixelRGB(b.pixels, b.rowBytes, b.depth, b.table, int16_t(x), int16_t(y), &device,
                      &bgr[2], &bgr[1], &bgr[0]);
        }
      }
      row[x] = alphaFits ? b.alpha[intptr_t(y) * width + x] : 255;
      row[width + x] = bgr[2];
      row[2 * width + x] = bgr[1];
      row[3 * width + x] = bgr[0];
    }
  }
  PutPicOpcode(opDirectBitsRect, header, 50);
  PutRectsAndMode(srcRect, dstRect, mode);
  PutRows(reinterpret_cast<uint8_t*>(planes), rowBytes, rowBytes, height);
  DisposePtr(planes);
}

}  // namespace

void RecordCopyBits(const BitMap* srcBits, const Rect* srcRect, const Rect* dstRect, int16_t mode) {
  if (!srcBits || !srcRect || !dstRect) return;
  pixels::Bits b;
  bool described = pixels::Describe(srcBits, &b);
  if (b.port) {
    if (b.depth == 8 || !described) return;
    RecordDirect(b, srcBits, srcRect, dstRect, mode);
    return;
  }
  if (!described) return;
  if (!(srcBits->rowBytes & 0x8000)) {
    int32_t rowBytes = srcBits->rowBytes;
    uint8_t head[10];
    StorePicShort(head, rowBytes);
    StorePicRect(head + 2, &srcBits->bounds);
    PutPicOpcode(opBitsRect, head, 10);
    PutRectsAndMode(srcRect, dstRect, mode);
    PutRows(b.pixels, rowBytes, rowBytes, b.deviceHeight);
    return;
  }
  // Free-standing pixel maps go in as direct pixels, which every reader
  // takes without a colour table.
  RecordDirect(b, srcBits, srcRect, dstRect, mode);
}
