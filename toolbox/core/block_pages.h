// The pages of a large block. A block of megabytes filled at start-up (the
// glyph base's outlines) would take a page fault for every page as it is
// first written, and a fault costs far more than the write. These hint the
// system about the whole pages within [start, start + count) only; where it
// cannot take a hint, the pages come and stay as before.
#pragma once

#include <cstddef>

// The pages given at once, in one call, ready to be written.
void PreparePagesForWriting(void* start, size_t count);
// The pages taken out of memory until they are touched again: a block's
// pages then come back cleared (what they held must be no longer wanted),
// a file's mapped pages as the file holds them.
void ReleasePages(void* start, size_t count);
