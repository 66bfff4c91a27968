// PackBits coding of pixel rows, and the drawing of packed rows from
// pictures (indexed rows in bands, direct-colour rows through an offscreen).
#include <algorithm>
#include <cstring>
#include <vector>

#include "toolbox/graphics/quickdraw/quickdraw_internal.h"

using namespace qd;

namespace {

constexpr int32_t kMaxRun = 127;
constexpr int64_t kMaxBandPixels = 2000000;

bool ThreeEqual(const uint8_t* p, const uint8_t* end) {
  return end - p >= 3 && p[0] == p[1] && p[1] == p[2];
}

// Per-row byte count: two bytes (big-endian) when the rows are long.
bool ReadRowCount(const uint8_t** at, const uint8_t* end, int32_t rowBytes, int32_t* count) {
  if (rowBytes > 250) {
    if (end - *at < 2) return false;
    *count = ((*at)[0] << 8) | (*at)[1];
    *at += 2;
  } else {
    if (end - *at < 1) return false;
    *count = (*at)[0];
    *at += 1;
  }
  return *count <= end - *at;
}

bool Unpack16(const uint8_t* src, const uint8_t* end, uint8_t* dst, int32_t dstBytes) {
  int32_t filled = 0;
  bool ok = true;
  while (filled < dstBytes) {
    if (src >= end) {
      ok = false;
      break;
    }
    int8_t flag = int8_t(*src++);
    if (flag >= 0) {
      int32_t bytes = (int32_t(flag) + 1) * 2;
      if (end - src < bytes || filled + bytes > dstBytes) {
        ok = false;
        break;
      }
      std::memcpy(dst + filled, src, size_t(bytes));
      src += bytes;
      filled += bytes;
    } else if (flag != -128) {
      int32_t count = 1 - flag;
      if (end - src < 2 || filled + count * 2 > dstBytes) {
        ok = false;
        break;
      }
      for (int32_t i = 0; i < count; ++i) {
        dst[filled++] = src[0];
        dst[filled++] = src[1];
      }
      src += 2;
    }
  }
  if (filled < dstBytes) std::memset(dst + filled, 0, size_t(dstBytes - filled));
  return ok;
}

// Unpacks `rows` rows of `rowBytes` bytes each into `out`; returns the
// address after the packed data, null when it is short.
const uint8_t* UnpackRows(const uint8_t* data, const uint8_t* end, int32_t rows, int32_t storedBytes,
                          int32_t rowBytes, bool sixteenBit, uint8_t* out) {
  for (int32_t row = 0; row < rows; ++row) {
    uint8_t* target = out ? out + intptr_t(row) * rowBytes : nullptr;
    if (storedBytes < 8) {
      if (end - data < storedBytes) return nullptr;
      if (target) std::memcpy(target, data, size_t(std::min(storedBytes, rowBytes)));
      data += storedBytes;
      continue;
    }
    int32_t count;
    if (!ReadRowCount(&data, end, storedBytes, &count)) return nullptr;
    if (target) {
      const uint8_t* p = data;
      if (sixteenBit) Unpack16(p, data + count, target, rowBytes);
      else UnpackBits(&p, data + count, target, rowBytes);
    }
    data += count;
  }
  return data;
}

}  // namespace

void PackBits(const uint8_t** src, uint8_t** dst, int16_t srcBytes) {
  if (!src || !dst || !*src || !*dst || srcBytes <= 0) return;
  const uint8_t* p = *src;
  const uint8_t* end = p + srcBytes;
  uint8_t* out = *dst;
  while (p < end) {
    if (ThreeEqual(p, end)) {
      int32_t run = 1;
      while (p + run < end && p[run] == p[0] && run < kMaxRun) ++run;
      *out++ = uint8_t(int8_t(1 - run));
      *out++ = p[0];
      p += run;
      continue;
    }
    const uint8_t* start = p;
    while (p < end && p - start < kMaxRun && !ThreeEqual(p, end)) ++p;
    *out++ = uint8_t(p - start - 1);
    std::memcpy(out, start, size_t(p - start));
    out += p - start;
  }
  *src = end;
  *dst = out;
}

bool UnpackBits(const uint8_t** src, const uint8_t* srcEnd, uint8_t* dst, int32_t dstBytes) {
  if (!src || !*src || !dst || dstBytes < 0) return false;
  const uint8_t* p = *src;
  int32_t filled = 0;
  bool ok = true;
  while (filled < dstBytes) {
    if (p >= srcEnd) {
      ok = false;
      break;
    }
    int8_t flag = int8_t(*p++);
    if (flag >= 0) {
      int32_t count = int32_t(flag) + 1;
      int32_t take = std::min<int32_t>({count, dstBytes - filled, int32_t(srcEnd - p)});
      std::memcpy(dst + filled, p, size_t(take));
      filled += take;
      p += take;
      if (take < count) {
        ok = false;
        break;
      }
    } else if (flag != -128) {
      if (p >= srcEnd) {
        ok = false;
        break;
      }
      int32_t count = 1 - flag;
      int32_t take = std::min(count, dstBytes - filled);
      std::memset(dst + filled, *p++, size_t(take));
      filled += take;
      if (take < count) {
        ok = false;
        break;
      }
    }
  }
  if (filled < dstBytes) std::memset(dst + filled, 0, size_t(dstBytes - filled));
  *src = p;
  return ok;
}

const uint8_t* CopyBitsBanded(const uint8_t* data, const uint8_t* dataEnd, PixMap* pixMap,
                              const Rect* srcRect, const Rect* dstRect, int16_t mode) {
  GrafPtr port = gCurrentPort;
  if (!data || !dataEnd || !pixMap || !srcRect || !dstRect || dataEnd < data) return nullptr;
  int32_t rowBytes = pixMap->rowBytes & 0x7FFF;
  int32_t rows = int32_t(pixMap->bounds.bottom) - pixMap->bounds.top;
  int32_t width = int32_t(pixMap->bounds.right) - pixMap->bounds.left;
  if (rows <= 0 || width <= 0 || rowBytes <= 0) return data;
  bool isPixMap = (pixMap->rowBytes & 0x8000) != 0;
  // Rows shorter than their pixels need would have the copy read past them.
  int64_t rowNeeds = isPixMap ? (int64_t(width) * pixMap->pixelSize + 7) / 8 : (int64_t(width) + 7) / 8;
  if (rowBytes < rowNeeds) return nullptr;
  if (rowBytes < 8) {
    int64_t bytes = int64_t(rows) * rowBytes;
    if (bytes > dataEnd - data) return nullptr;
    if (port && PenVisible()) {
      pixMap->baseAddr = reinterpret_cast<uintptr_t>(data);
      gGraphicsServices.CopyBits(reinterpret_cast<const BitMap*>(pixMap), &port->portBits, srcRect,
                                 dstRect, mode, nullptr);
      pixMap->baseAddr = 0;
    }
    return data + bytes;
  }
  int64_t estimate = isPixMap ? width + (int64_t(width) * pixMap->pixelSize + 7) / 8 : (width + 7) / 8;
  int64_t bandRows = 0x3FFFD8F0 / std::max<int64_t>(estimate, 1);
  if (bandRows * width > kMaxBandPixels) bandRows = kMaxBandPixels / width;
  bandRows = std::max<int64_t>(bandRows, 1);
  if (bandRows < rows) {
    int32_t sourceHeight = int32_t(srcRect->bottom) - srcRect->top;
    if (sourceHeight <= 0) return data;
    float scale = float(int32_t(dstRect->bottom) - dstRect->top) / float(sourceHeight);
    Rect bounds = pixMap->bounds;
    for (int32_t top = bounds.top; top < bounds.bottom && data; top += int32_t(bandRows)) {
      int32_t bottom = std::min<int32_t>(bounds.bottom, top + int32_t(bandRows));
      pixMap->bounds.top = int16_t(top);
      pixMap->bounds.bottom = int16_t(bottom);
      Rect bandSource = {int16_t(std::max<int32_t>(top, srcRect->top)), srcRect->left,
                         int16_t(std::min<int32_t>(bottom, srcRect->bottom)), srcRect->right};
      Rect bandDest = *dstRect;
      bandDest.top = Clamp16(dstRect->top + int32_t(float(bandSource.top - srcRect->top) * scale));
      bandDest.bottom = Clamp16(dstRect->top + int32_t(float(bandSource.bottom - srcRect->top) * scale));
      if (bandSource.top >= bandSource.bottom) {
        // Rows outside the source rectangle are still stepped over.
        data = UnpackRows(data, dataEnd, bottom - top, rowBytes, rowBytes, false, nullptr);
        continue;
      }
      data = CopyBitsBanded(data, dataEnd, pixMap, &bandSource, &bandDest, mode);
    }
    pixMap->bounds = bounds;
    return data;
  }
  int64_t bytes = int64_t(rows) * rowBytes;
  Ptr buffer = NewPtrGuarded(Size(bytes));
  if (!buffer) return nullptr;
  const uint8_t* after =
      UnpackRows(data, dataEnd, rows, rowBytes, rowBytes, false, reinterpret_cast<uint8_t*>(buffer));
  if (after && port && PenVisible()) {
    pixMap->baseAddr = reinterpret_cast<uintptr_t>(buffer);
    gGraphicsServices.CopyBits(reinterpret_cast<const BitMap*>(pixMap), &port->portBits, srcRect,
                               dstRect, mode, nullptr);
    pixMap->baseAddr = 0;
  }
  DisposePtr(buffer);
  return after;
}

const uint8_t* DrawDirectPixels(const uint8_t* data, const uint8_t* dataEnd, PixMap* pixMap,
                                const Rect* dstRect, int16_t mode) {
  GrafPtr port = gCurrentPort;
  if (!data || !dataEnd || !pixMap || !dstRect || dataEnd < data) return nullptr;
  int32_t rowBytes = pixMap->rowBytes & 0x7FFF;
  int32_t rows = int32_t(pixMap->bounds.bottom) - pixMap->bounds.top;
  int32_t width = int32_t(pixMap->bounds.right) - pixMap->bounds.left;
  if (rows <= 0 || width <= 0 || rowBytes <= 0) return data;
  int16_t packType = pixMap->packType;
  int32_t components = pixMap->cmpCount;
  int32_t unpackedBytes;
  bool sixteen = false;
  if (packType == 4 && (components == 3 || components == 4)) {
    unpackedBytes = width * components;
  } else if (packType == 3) {
    unpackedBytes = width * 2;
    sixteen = true;
  } else {
    return UnpackRows(data, dataEnd, rows, rowBytes, rowBytes, false, nullptr);
  }
  std::vector<uint8_t> row(size_t(unpackedBytes) + 2);
  GWorldPtr world = NewGWorldAtScaleOne(int16_t(width), int16_t(rows), 24);
  uint8_t* pixels = world ? GetPortPixelBase(world) : nullptr;
  int32_t stride = world ? (world->portBits.rowBytes & 0x7FFF) : 0;
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* next = UnpackRows(data, dataEnd, 1, rowBytes, unpackedBytes, sixteen, row.data());
    if (!next) {
      DisposeGWorld(world);
      return nullptr;
    }
    data = next;
    if (!pixels) continue;
    uint8_t* out = pixels + intptr_t(y) * stride;
    for (int32_t x = 0; x < width; ++x, out += 3) {
      if (sixteen) {
        uint16_t v = uint16_t((row[size_t(2 * x)] << 8) | row[size_t(2 * x + 1)]);
        uint8_t r5 = (v >> 10) & 31, g5 = (v >> 5) & 31, b5 = v & 31;
        out[2] = uint8_t(r5 << 3 | r5 >> 2);
        out[1] = uint8_t(g5 << 3 | g5 >> 2);
        out[0] = uint8_t(b5 << 3 | b5 >> 2);
      } else {
        int32_t plane = components == 4 ? width : 0;  // alpha plane first, unused
        out[2] = row[size_t(plane + x)];
        out[1] = row[size_t(plane + width + x)];
        out[0] = row[size_t(plane + 2 * width + x)];
      }
    }
  }
  if (world && port) {
    Rect source = {0, 0, int16_t(rows), int16_t(width)};
    SetPort(port);
    gGraphicsServices.CopyBits(&world->portBits, &port->portBits, &source, dstRect, mode, nullptr);
  }
  DisposeGWorld(world);
  if (port) SetPort(port);
  return data;
}
