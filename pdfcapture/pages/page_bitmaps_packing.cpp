/*
 * Packs a 24-bit pixel map into a run-length coded handle and unpacks it again. Packing goes over
 * the pixels twice: a measuring pass checks the sides and yields the exact byte count, then a
 * writing pass fills a handle of that size. Both passes split rows with the same run search, and
 * their agreement is what makes the size right. Unpacking reads the sides from the header, then
 * walks the items row by row, checking each against the bytes left and clipping it to the target.
 */
#include "pdfcapture/pages/page_bitmaps_packing.h"

#include <climits>
#include <cstring>

#include "pdfcapture/device/capture_services.h"
#include "toolbox/core/log.h"

namespace {

constexpr int32_t kMaxRunLength = 65536;  // the count field holds count - 1

// Compares the source bytes, before any marker replacement, so neighbours starting with 111 and
// 112 stay separate items though they may be stored alike.
bool SamePixel(const uint8_t* a, const uint8_t* b) {
  return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// Length of the run of equal pixels that starts at column x.
int32_t RunLengthAt(const uint8_t* row, int32_t x, int32_t width) {
  const uint8_t* first = row + x * kPageBitmapPixelSize;
  int32_t end = x + 1;
  while (end < width && end - x < kMaxRunLength &&
         SamePixel(first, row + end * kPageBitmapPixelSize)) {
    ++end;
  }
  return end - x;
}

uint8_t* PutPixel(uint8_t* out, const uint8_t* pixel) {
  // Unpacking tells a run from a single pixel by the first byte alone, so a pixel 111,5,9 is
  // stored, and comes back, as 112,5,9.
  out[0] = pixel[0] == kPageBitmapRunMarker ? kPageBitmapMarkerStandIn : pixel[0];
  out[1] = pixel[1];
  out[2] = pixel[2];
  return out + kPageBitmapPixelSize;
}

bool SidesFit(int32_t width, int32_t height, int32_t rowBytes) {
  if (width < 0 || height < 0 || width > kPageBitmapMaxSide || height > kPageBitmapMaxSide) {
    return false;
  }
  // An empty bitmap has no rows to read, so its rowBytes does not matter.
  return width == 0 || height == 0 ||
         static_cast<int64_t>(rowBytes) >= static_cast<int64_t>(width) * kPageBitmapPixelSize;
}

}  // namespace

int64_t MeasurePackedPageBitmap(const uint8_t* pixels, int32_t width, int32_t height,
                                int32_t rowBytes) {
  if (!SidesFit(width, height, rowBytes)) return -1;
  int64_t size = kPageBitmapHeaderSize;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = pixels + static_cast<int64_t>(y) * rowBytes;
    for (int32_t x = 0; x < width;) {
      int32_t run = RunLengthAt(row, x, width);
      // A run of two costs 6 bytes, the same as two single pixels, so runs pay off from three: A A
      // A B takes 6 + 3 = 9 bytes instead of 12.
      size += run >= 2 ? kPageBitmapRunSize : kPageBitmapPixelSize;
      x += run;
    }
  }
  return size <= INT32_MAX ? size : -1;
}

Handle PackPageBitmap(const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes) {
  // A rejected bitmap measures -1 and ends in the same error path as a failed allocation. An empty
  // one measures 4 and becomes a bare header.
  int64_t size = MeasurePackedPageBitmap(pixels, width, height, rowBytes);
  Handle bitmap = size > 0 ? NewHandle(static_cast<Size>(size)) : nullptr;
  if (bitmap == nullptr) {
    LogError("pdfimagecache", __LINE__, "Can't allocate cache for image");
    return nullptr;
  }
  uint8_t* out = reinterpret_cast<uint8_t*>(*bitmap);
  out[0] = static_cast<uint8_t>(width >> 8);
  out[1] = static_cast<uint8_t>(width);
  out[2] = static_cast<uint8_t>(height >> 8);
  out[3] = static_cast<uint8_t>(height);
  out += kPageBitmapHeaderSize;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = pixels + static_cast<int64_t>(y) * rowBytes;
    for (int32_t x = 0; x < width;) {
      int32_t run = RunLengthAt(row, x, width);
      const uint8_t* pixel = row + x * kPageBitmapPixelSize;
      // A run of 300 stores 299 as the bytes 43, 1; the pixel follows in either case.
      if (run >= 2) {
        *out++ = kPageBitmapRunMarker;
        *out++ = static_cast<uint8_t>(run - 1);
        *out++ = static_cast<uint8_t>((run - 1) >> 8);
      }
      out = PutPixel(out, pixel);
      x += run;
    }
  }
  return bitmap;
}

bool GetPackedPageBitmapSize(Handle bitmap, int32_t* width, int32_t* height) {
  if (bitmap == nullptr || *bitmap == nullptr || GetHandleSize(bitmap) < kPageBitmapHeaderSize) {
    return false;
  }
  const uint8_t* data = reinterpret_cast<const uint8_t*>(*bitmap);
  *width = (data[0] << 8) | data[1];
  *height = (data[2] << 8) | data[3];
  return true;
}

bool UnpackPageBitmap(Handle bitmap, uint8_t* target, int32_t targetWidth, int32_t targetHeight,
                      int32_t targetRowBytes) {
  int32_t width = 0;
  int32_t height = 0;
  if (!GetPackedPageBitmapSize(bitmap, &width, &height)) return false;
  if (targetWidth < 0 || targetHeight < 0 ||
      (targetWidth > 0 && targetHeight > 0 &&
       static_cast<int64_t>(targetRowBytes) < static_cast<int64_t>(targetWidth) * 3)) {
    return false;
  }
  // With equal sides a complete decode overwrites every target pixel, so clearing is needed only
  // when the sides differ. Row padding is left alone.
  if (width != targetWidth || height != targetHeight) {
    for (int32_t y = 0; y < targetHeight; ++y) {
      memset(target + static_cast<int64_t>(y) * targetRowBytes, 0,
             static_cast<size_t>(targetWidth) * kPageBitmapPixelSize);
    }
  }
  const uint8_t* data = reinterpret_cast<const uint8_t*>(*bitmap);
  const int64_t end = GetHandleSize(bitmap);
  int64_t at = kPageBitmapHeaderSize;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = y < targetHeight ? target + static_cast<int64_t>(y) * targetRowBytes : nullptr;
    for (int32_t x = 0; x < width;) {
      int32_t count = 1;
      if (at < end && data[at] == kPageBitmapRunMarker) {
        // Six bytes cover the marker, the count and the pixel, so the pixel read below needs no
        // further check.
        if (end - at < kPageBitmapRunSize) return false;
        count = (data[at + 1] | (data[at + 2] << 8)) + 1;
        at += 3;
        // Runs stop at the row's end when packed, so a longer one means damaged data.
        if (count > width - x) return false;
      } else if (end - at < kPageBitmapPixelSize) {
        return false;
      }
      const uint8_t* pixel = data + at;
      at += kPageBitmapPixelSize;
      if (row != nullptr) {
        // For an item starting right of the target, last is not above x and nothing is copied, but
        // x still advances to keep in step with the stored row.
        int32_t last = x + count < targetWidth ? x + count : targetWidth;
        for (int32_t column = x; column < last; ++column) {
          memcpy(row + column * kPageBitmapPixelSize, pixel, kPageBitmapPixelSize);
        }
      }
      x += count;
    }
    // Rows below the target are not needed, and their items cannot be
    // skipped without reading them; stop there.
    if (row == nullptr) break;
  }
  return true;
}
