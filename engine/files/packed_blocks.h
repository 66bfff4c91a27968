// Packed blocks: an 8-byte header (unpacked length L, stored length S, both
// u32 big-endian) and either the L bytes -lh5- packed (S < L) or the bytes
// themselves (S = L) when packing would not make them smaller.
#pragma once

#include <cstdint>

#include "toolbox/core/memory.h"

constexpr int32_t kPackedBlockHeader = 8;

// A new handle holding the packed block of `length` bytes; none when
// memory is short.
Handle PackBlock(const void* data, int32_t length);

// A new handle of exactly the unpacked length holding the unpacked data;
// none for a block whose header does not match its bytes, whose length the
// memory budget cannot hold, or whose packed data are broken.
Handle UnpackBlock(Handle block);
