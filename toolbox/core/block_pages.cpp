// Hints about the pages of large blocks, for the system that takes them.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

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

void ReleasePages(void* start, size_t count) {
  void* first = nullptr;
  size_t bytes = 0;
  if (WholePages(start, count, &first, &bytes)) madvise(first, bytes, MADV_DONTNEED);
}
