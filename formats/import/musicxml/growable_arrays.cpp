// Growable arrays whose capacity is implied by their length, so that a
// query's match or a level of its walk is appended without a separate
// capacity field and reallocates only when it crosses a size step.
#include <cstdio>
#include <cstring>

#include "formats/import/musicxml/xml_tree.h"

namespace {

constexpr int64_t kSmallest = 16;
constexpr int64_t kStep = 4096;
constexpr int64_t kGeometricFrom = 1 << 16;

}  // namespace

int64_t GrowableBlockSize(int64_t bytes) {
  if (bytes <= 0) return 0;
  // Small arrays take a power of two: most queries find a few elements,
  // and 4096 bytes each would waste more than the matches take.
  if (bytes < kStep) {
    int64_t size = kSmallest;
    while (size < bytes) size *= 2;
    return size;
  }
  if (bytes <= kGeometricFrom) return (bytes + kStep - 1) / kStep * kStep;
  // Above 64 KiB the step is an eighth of the size, so that a text or a
  // list growing to many megabytes is copied a bounded number of times.
  int64_t power = kGeometricFrom;
  while (power * 2 <= bytes) power *= 2;
  const int64_t step = power / 8;
  return (bytes + step - 1) / step * step;
}

bool GrowPtr(void** block, int32_t elementSize, int32_t oldCount, int32_t newCount) {
  const int64_t newBytes = int64_t(elementSize) * newCount;
  const int64_t newSize = GrowableBlockSize(newBytes);
  if (newCount == 0) {
    if (*block) DisposePtr(*block);
    *block = nullptr;
    gMemErr = noErr;
    return true;
  }
  const int64_t oldSize = *block ? GrowableBlockSize(int64_t(elementSize) * oldCount) : 0;
  if (*block && oldSize == newSize) {
    gMemErr = noErr;
    return true;
  }
  Ptr grown = newSize <= INT32_MAX ? NewPtrGuarded(Size(newSize)) : nullptr;
  if (!grown) {
    std::printf("GrowPtr error :curGSize=%ld newGSize=%ld\n", long(oldSize), long(newBytes));
    gMemErr = memFullErr;
    return false;
  }
  if (*block) {
    // The elements in use; the bytes past them hold nothing.
    const int64_t oldBytes = int64_t(elementSize) * oldCount;
    std::memcpy(grown, *block, size_t(oldBytes < newBytes ? oldBytes : newBytes));
    DisposePtr(*block);
  }
  *block = grown;
  gMemErr = noErr;
  return true;
}

void* CompactPtrArray(void* block, int32_t length) {
  if (!block) return nullptr;
  if (length <= 0) {
    DisposePtr(block);
    return nullptr;
  }
  Ptr exact = NewPtrGuarded(length);
  if (!exact) return block;
  std::memcpy(exact, block, size_t(length));
  DisposePtr(block);
  return exact;
}
