// The pages of a large block. A block of megabytes filled at start-up (the
// glyph base's outlines) would take a page fault for every page as it is
// first written, and a fault costs far more than the write. These hint the
// system about the whole pages within [start, start + count) only; where it
// cannot take a hint, the pages come and stay as before.
#pragma once

#include <cstddef>

// The pages given at once, in one call, ready to be written.
void PreparePagesForWriting(void* start, size_t count);
// The pages of a block of `size` bytes at `block` that [from, to) touches,
// taken at once: for a block filled in stretches, where the page two
// stretches share would be whole to neither.
void PrepareBlockPages(void* block, size_t size, size_t from, size_t to);
// A vector grown to `count` elements, each written as it is made: the new
// room's pages are taken in one call first.
template <class Vector>
void ResizePrepared(Vector* vector, size_t count) {
  if (count > vector->size()) {
    vector->reserve(count);
    PreparePagesForWriting(vector->data() + vector->size(), (count - vector->size()) * sizeof *vector->data());
  }
  vector->resize(count);
}
// The pages taken out of memory until they are touched again: a block's
// pages then come back cleared (what they held must be no longer wanted),
// a file's mapped pages as the file holds them.
void ReleasePages(void* start, size_t count);
// The heap's next `count` bytes given at once, for the thousands of small
// records a run's start fills (font and sound lists, Poppler's name tables,
// the glyph base's entries) that would otherwise fault a page at a time as
// the heap grows. Only where the C library keeps the heap's top after a
// free; elsewhere nothing is done.
void PrepareHeapPages(size_t count);
