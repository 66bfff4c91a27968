// The GlyphOutline byte stream: the one format to which every font manager
// and the path recorder reduce a glyph or a path. Items of one opcode byte
// followed by their operands, ended by END. Values are big-endian signed
// 32-bit integers holding the quantity x 1000; only the operands of IMAGE
// are little-endian native integers. The glyph base file stores the stream
// as it is, so writers follow the layout byte for byte.
//
// This file holds the writer and the comparison; the walkers that draw and
// measure a stream live beside it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolbox/core/memory.h"

namespace GlyphOp {
constexpr uint8_t HSTEM = 1;
constexpr uint8_t VSTEM = 3;
constexpr uint8_t VMOVETO = 4;
constexpr uint8_t RLINETO = 5;
constexpr uint8_t HLINETO = 6;
constexpr uint8_t VLINETO = 7;
constexpr uint8_t RRCURVETO = 8;
constexpr uint8_t CLOSEPATH = 9;
constexpr uint8_t SEAC = 12;
constexpr uint8_t HSBW = 13;
constexpr uint8_t ENDCHAR = 14;
constexpr uint8_t SBW = 15;
constexpr uint8_t RMOVETO = 21;
constexpr uint8_t HMOVETO = 22;
constexpr uint8_t VHCURVETO = 30;
constexpr uint8_t HVCURVETO = 31;
constexpr uint8_t LINESETUP = 32;
constexpr uint8_t RLINETOOFFCURVE = 33;
constexpr uint8_t OPENPATH = 34;
constexpr uint8_t IMAGE = 35;
constexpr uint8_t END = 255;
}  // namespace GlyphOp

constexpr size_t kOutlineValueSize = 4;
// Opcode, width, height, polarity, length: the head of an IMAGE item.
constexpr size_t kOutlineImageHeadSize = 1 + 4 + 4 + 1 + 4;

// The stored form of a quantity: x 1000 in double precision, rounded to
// single precision, truncated toward zero. Out-of-range quantities (and
// NaN) saturate instead of overflowing.
int32_t OutlineValueFromFloat(float value);
void StoreOutlineValue(uint8_t* destination, int32_t value);  // big-endian
int32_t LoadOutlineValue(const uint8_t* source);
void StoreOutlineNativeInteger(uint8_t* destination, int32_t value);  // little-endian
int32_t LoadOutlineNativeInteger(const uint8_t* source);

// An empty stream (a handle of size 0); null when memory runs out.
Handle NewGlyphOutline();

// Writers. Each appends one whole item or nothing: false (stream unchanged)
// when memory runs out or the handle is null.
bool PutOutlineValue(Handle outline, float value);
bool PutOutlineOp(Handle outline, uint8_t opcode, const float* values, int valueCount);
bool PutOutlineModeOp(Handle outline, uint8_t opcode, uint8_t mode);  // CLOSEPATH, OPENPATH
bool PutOutlineLineSetup(Handle outline, float width, int32_t join, int32_t cap);
bool PutOutlineImage(Handle outline, int32_t width, int32_t height, uint8_t polarity,
                     const uint8_t* data, int32_t length);
bool PutOutlineEnd(Handle outline);

// Bytes an item takes, from its opcode to its last operand, given the bytes
// that remain from the opcode on; 0 when the item is unknown or runs past
// the end.
size_t OutlineItemSize(const uint8_t* item, size_t remaining);

// True when both streams hold the same items: opcodes, counts and modes
// equal, values within one glyph unit (hint and SEAC operands are not
// compared), IMAGE items with equal head and identical data, and END
// reached in both together. A stream that ends without END, or an unknown
// opcode, compares unequal.
bool CompareGlyphOutlines(const uint8_t* a, size_t aSize, const uint8_t* b, size_t bSize);
bool CompareGlyphOutlineHandles(Handle a, Handle b);
// What every stream that compares equal to this one shares with it, folded
// into one number: the items up to END without their compared values
// (opcodes, stem counts, modes, whole IMAGE items). Streams with different
// keys never compare equal, so a collection can be searched by key. False
// when the stream never reaches END: it compares equal to nothing.
bool GlyphOutlineShapeKey(const uint8_t* stream, size_t size, uint64_t* key);
