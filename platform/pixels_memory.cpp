#include "platform/pixels_memory.h"

#include <cstdlib>
#include <new>

namespace {

// Larger bitmaps than this are refused rather than attempted (a 16-bit
// port at the largest pixel scale stays well below it).
constexpr int64_t kMaxBitmapBytes = int64_t(1) << 31;

PlatformDC* MemoryCreateDC() { return new (std::nothrow) PlatformDC{nullptr}; }

void MemoryDeleteDC(PlatformDC* dc) { delete dc; }

PlatformBitmap* MemoryCreateBitmap(int32_t width, int32_t height, int16_t depth) {
  if (width <= 0 || height <= 0 || (depth != 8 && depth != 24 && depth != 32)) return nullptr;
  int32_t rowBytes = PlatformBitmapRowBytes(width, depth);
  int64_t bytes = int64_t(rowBytes) * height;
  if (rowBytes <= 0 || bytes > kMaxBitmapBytes) return nullptr;
  auto* bitmap = static_cast<PlatformBitmap*>(std::calloc(1, sizeof(PlatformBitmap)));
  if (!bitmap) return nullptr;
  bitmap->bits = static_cast<uint8_t*>(std::calloc(size_t(bytes), 1));
  if (!bitmap->bits) {
    std::free(bitmap);
    return nullptr;
  }
  bitmap->width = width;
  bitmap->height = height;
  bitmap->rowBytes = rowBytes;
  bitmap->depth = depth;
  return bitmap;
}

void MemoryDeleteBitmap(PlatformBitmap* bitmap) {
  if (!bitmap) return;
  std::free(bitmap->bits);
  std::free(bitmap);
}

PlatformBitmap* MemorySelectBitmap(PlatformDC* dc, PlatformBitmap* bitmap) {
  if (!dc) return nullptr;
  PlatformBitmap* previous = dc->selected;
  dc->selected = bitmap;
  return previous;
}

const PlatformPixelOps kMemoryPixels = {MemoryCreateDC, MemoryDeleteDC, MemoryCreateBitmap,
                                        MemoryDeleteBitmap, MemorySelectBitmap};
const PlatformPixelOps* gPixels = &kMemoryPixels;

}  // namespace

int32_t PlatformBitmapRowBytes(int32_t width, int16_t depth) {
  int64_t bits = int64_t(width) * depth;
  int64_t bytes = ((bits + 31) / 32) * 4;
  return bytes > INT32_MAX ? -1 : int32_t(bytes);
}

const PlatformPixelOps* PlatformPixels() { return gPixels; }

const PlatformPixelOps* SetPlatformPixels(const PlatformPixelOps* ops) {
  const PlatformPixelOps* previous = gPixels;
  gPixels = ops ? ops : &kMemoryPixels;
  return previous;
}
