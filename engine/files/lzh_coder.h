// The LZH coder of packed blocks: the LHA method -lh5- (static Huffman
// blocks over a sliding dictionary of 8192 bytes, matches of 3 to 256
// bytes), bits most significant first, no checksum of the data.
#pragma once

#include <cstdint>

// Packs `length` bytes into at most `capacity` bytes of `output`: the
// packed length, or 0 when the packed data would not fit (or there is
// nothing to pack).
int32_t LZHPack(const uint8_t* input, int32_t length, uint8_t* output, int32_t capacity);

// Unpacks `stored` bytes of -lh5- data into `length` bytes of `output`;
// bits past the stored bytes read as zeros. The number of bytes written,
// short of `length` only when the data hold a bad code table (which is
// reported).
int32_t LZHUnpack(const uint8_t* input, int32_t stored, uint8_t* output, int32_t length);

// "Unrecoverable error while unpacking file: %s" with "Out of memory." or
// "Bad table".
void ReportUnpackError(const char* text);
