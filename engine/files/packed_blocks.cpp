/*
 * Turns a run of bytes into a handle that describes itself, and back again. Packing tries the LZH
 * coder first and falls back to a plain copy; the two lengths in the header are all that tells the
 * reader which of the two it has. Unpacking checks those lengths against the handle's size and the
 * memory budget before it allocates, and gives back either the whole block or null. Neither
 * direction frees or changes its input, so the caller still owns it.
 */
#include "engine/files/packed_blocks.h"

#include <cstring>

#include "engine/files/byte_stream.h"
#include "engine/files/lzh_coder.h"

namespace {

void PutLong(uint8_t* at, uint32_t value) {
  // The highest byte goes first whatever the machine's own order: 0x01020304 is stored as 01 02 03
  // 04.
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

}  // namespace

Handle PackBlock(const void* data, int32_t length) {
  // The upper bound keeps length plus header within 32 bits for the allocation below.
  if (length < 0 || length > INT32_MAX - kPackedBlockHeader) return nullptr;
  Handle block = NewHandle(length + kPackedBlockHeader);
  if (!block) return nullptr;
  uint8_t* bytes = reinterpret_cast<uint8_t*>(*block);
  // The packed data must come out strictly shorter than the data: a stored
  // length equal to the unpacked one marks the bytes as raw.
  int32_t stored = length > 1 ? LZHPack(static_cast<const uint8_t*>(data), length, bytes + kPackedBlockHeader, length - 1) : 0;
  // Zero covers both data of at most one byte, for which the coder is not called, and data it
  // could not fit in length - 1 bytes.
  if (stored == 0) {
    if (length > 0) std::memcpy(bytes + kPackedBlockHeader, data, static_cast<size_t>(length));
    stored = length;
  } else {
    SetHandleSize(block, stored + kPackedBlockHeader);
    // Resizing may move the block, so the address is taken again before the header is written.
    bytes = reinterpret_cast<uint8_t*>(*block);
  }
  PutLong(bytes, static_cast<uint32_t>(length));
  PutLong(bytes + 4, static_cast<uint32_t>(stored));
  return block;
}

Handle UnpackBlock(Handle block) {
  if (!block || !*block) return nullptr;
  ByteReader header(reinterpret_cast<const uint8_t*>(*block), static_cast<size_t>(GetHandleSize(block)));
  uint32_t length = header.U32BE();
  uint32_t stored = header.U32BE();
  if (!header.ok() || stored > header.remaining()) return nullptr;
  if (!MemoryBudgetHolds(length)) {
    ReportUnpackError("Out of memory.");
    return nullptr;
  }
  // An empty block also comes this way, since both of its lengths are 0, and yields an empty
  // handle.
  if (stored == length) {
    Handle raw = NewHandle(static_cast<Size>(length));
    if (raw && length) std::memcpy(*raw, *block + kPackedBlockHeader, length);
    return raw;
  }
  Handle unpacked = NewHandle(static_cast<Size>(length));
  if (!unpacked) return nullptr;
  const uint8_t* packed = reinterpret_cast<const uint8_t*>(*block) + kPackedBlockHeader;
  int32_t written = LZHUnpack(packed, static_cast<int32_t>(stored), reinterpret_cast<uint8_t*>(*unpacked),
                              static_cast<int32_t>(length));
  if (written != static_cast<int32_t>(length)) {
    // A block with a bad table is lost.
    DisposeHandle(unpacked);
    return nullptr;
  }
  return unpacked;
}
