// Rice coding of the 32-bit integers of a fragment spectrum: one packed
// block is a big-endian length (of the rest), a parameter byte k (1-31
// coded, 0 raw) and the bits, most significant first. A value is
// zig-zag mapped and written as a unary count of k-bit groups and the
// groups themselves.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolbox/core/memory.h"

// Bits the values take with parameter k, prefixes included, the parameter
// byte excluded. A value no k can code (-2^31) costs more than any raw
// block.
uint64_t RiceSpectrumBits(const int32_t* values, int32_t count, int k);
// A new handle holding one packed block; null when memory is short or the
// block would pass 2 GB.
Handle RiceEncodeSpectrum(const int32_t* values, int32_t count);
// Decodes count values from a block's parameter byte on (`size` bytes
// there); false when the bytes end first or the parameter is above 31.
bool RiceDecodeSpectrum(int32_t* values, const uint8_t* data, size_t size, int32_t count);
