#include "platform/platform.h"

#include <cstdlib>

namespace {

const PlatformMemoryOps kHeap = {
    [](size_t size) { return std::malloc(size); },
    [](void* block, size_t size) { return std::realloc(block, size); },
    [](void* block) { std::free(block); },
    [](size_t size) { return std::calloc(1, size); },
};

const PlatformMemoryOps* gMemory = &kHeap;

}  // namespace

const PlatformMemoryOps* PlatformMemory() { return gMemory; }

const PlatformMemoryOps* SetPlatformMemory(const PlatformMemoryOps* ops) {
  const PlatformMemoryOps* previous = gMemory;
  gMemory = ops ? ops : &kHeap;
  return previous;
}
