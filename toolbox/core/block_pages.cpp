// Hints about the pages of large blocks, for the system that takes them.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define KORVALIN_OWN_MALLOC 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
#define KORVALIN_OWN_MALLOC 1
#endif
#endif

#include "toolbox/core/block_pages.h"

namespace {

// The whole pages within [start, start + count): a page the block shares
// with a neighbour's memory is never hinted.
bool WholePages(void* start, size_t count, void** first, size_t* bytes) {
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (!start || pageSize <= 0) return false;
  const auto page = static_cast<uintptr_t>(pageSize);
  const auto begin = reinterpret_cast<uintptr_t>(start);
  if (count > UINTPTR_MAX - begin - page) return false;
  const uintptr_t from = (begin + page - 1) / page * page;
  const uintptr_t to = (begin + count) / page * page;
  if (to <= from) return false;
  *first = reinterpret_cast<void*>(from);
  *bytes = static_cast<size_t>(to - from);
  return true;
}

}  // namespace

void PreparePagesForWriting(void* start, size_t count) {
#if defined(MADV_POPULATE_WRITE)
  void* first = nullptr;
  size_t bytes = 0;
  if (WholePages(start, count, &first, &bytes)) madvise(first, bytes, MADV_POPULATE_WRITE);
#else
  (void)start;
  (void)count;
#endif
}

void PrepareBlockPages(void* block, size_t size, size_t from, size_t to) {
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (!block || pageSize <= 0 || from >= to || to > size) return;
  const auto page = static_cast<uintptr_t>(pageSize);
  const auto start = reinterpret_cast<uintptr_t>(block);
  // Out to the pages' ends, but never past the block's own.
  const uintptr_t low = std::max((start + from) / page * page, start);
  const uintptr_t high = std::min((start + to + page - 1) / page * page, start + size);
  PreparePagesForWriting(reinterpret_cast<void*>(low), static_cast<size_t>(high - low));
}

void ReleasePages(void* start, size_t count) {
  void* first = nullptr;
  size_t bytes = 0;
  if (WholePages(start, count, &first, &bytes)) madvise(first, bytes, MADV_DONTNEED);
}

void PrepareHeapPages(size_t count) {
#if defined(__GLIBC__) && defined(MADV_POPULATE_WRITE) && !defined(KORVALIN_OWN_MALLOC)
  // glibc maps a block this large apart from the heap; giving one back
  // raises the size it maps apart past it (and the size of free top it
  // keeps to twice that), so the next block comes from the heap, and once
  // prepared and given back it stays the heap's top for what follows.
  constexpr size_t kMargin = size_t{64} << 10;
  void* volatile apart = std::malloc(count + kMargin);
  std::free(apart);
  void* heap = std::malloc(count);
  if (!heap) return;
  PreparePagesForWriting(heap, count);
  std::free(heap);
#else
  (void)count;
#endif
}
