// The GlyphOutline writer and comparison.
#include "pdfcapture/outlines/glyph_outline.h"

#include <array>
#include <cmath>
#include <cstring>

namespace {

// Appends the bytes as one block, so that a failure leaves no half item.
bool AppendItem(Handle outline, const uint8_t* bytes, size_t count) {
  // Refusing a null handle here lets the writers built on this helper report it as an ordinary
  // false.
  if (!outline) return false;
  if (count > static_cast<size_t>(INT32_MAX)) return false;
  return PtrAndHandBudget(bytes, outline, static_cast<Size>(count)) == noErr;
}

// Largest value count of an item written through PutOutlineOp (RRCURVETO).
constexpr int kMaxItemValues = 6;

// Operand layout of the fixed-size items: the values after the opcode.
constexpr int FixedValueCount(uint8_t opcode) {
  // 0 and -1 mean different things: 0 is an item that consists of its opcode alone, -1 is one that
  // holds something other than a fixed row of values, or an unknown opcode.
  switch (opcode) {
    case GlyphOp::VMOVETO:
    case GlyphOp::HLINETO:
    case GlyphOp::VLINETO:
    case GlyphOp::HMOVETO:
      return 1;
    case GlyphOp::RLINETO:
    case GlyphOp::RMOVETO:
    case GlyphOp::RLINETOOFFCURVE:
    case GlyphOp::HSBW:
      return 2;
    case GlyphOp::LINESETUP:
      return 3;
    case GlyphOp::VHCURVETO:
    case GlyphOp::HVCURVETO:
    case GlyphOp::SBW:
      return 4;
    case GlyphOp::SEAC:
      return 5;
    case GlyphOp::RRCURVETO:
      return 6;
    case GlyphOp::ENDCHAR:
    case GlyphOp::END:
      return 0;
    default:
      return -1;
  }
}

// Bytes of each fixed-size item by opcode, 0 where the size is read from
// the item (stems, IMAGE) or the opcode is unknown: walking the streams of
// a whole glyph base is a look-up per item, not a chain of comparisons.
constexpr std::array<uint8_t, 256> MakeFixedItemSizes() {
  std::array<uint8_t, 256> sizes{};
  for (int opcode = 0; opcode < 256; ++opcode) {
    const int count = FixedValueCount(static_cast<uint8_t>(opcode));
    // One opcode byte plus the values: with the four bytes that StoreOutlineValue writes,
    // RRCURVETO takes 1 + 6 * 4 = 25.
    if (count >= 0) sizes[opcode] = static_cast<uint8_t>(1 + count * kOutlineValueSize);
  }
  // These two carry a mode byte instead of values, so FixedValueCount gives -1 for them and their
  // size has to be set by hand.
  sizes[GlyphOp::CLOSEPATH] = 2;
  sizes[GlyphOp::OPENPATH] = 2;
  return sizes;
}
constexpr std::array<uint8_t, 256> kFixedItemSizes = MakeFixedItemSizes();

size_t VariableItemSize(const uint8_t* item, size_t remaining) {
  const uint8_t opcode = item[0];
  size_t size;
  if (opcode == GlyphOp::HSTEM || opcode == GlyphOp::VSTEM) {
    if (remaining < 2) return 0;
    // The byte after the opcode is the number of values that follow, so a stem with 4 of them
    // takes 2 + 16 = 18 bytes.
    size = 2 + item[1] * kOutlineValueSize;
  } else if (opcode == GlyphOp::IMAGE) {
    if (remaining < kOutlineImageHeadSize) return 0;
    const int32_t length = LoadOutlineNativeInteger(item + 10);
    // A negative length would turn into a huge size in the cast below.
    if (length < 0) return 0;
    size = kOutlineImageHeadSize + static_cast<size_t>(length);
  } else {
    return 0;
  }
  return size <= remaining ? size : 0;
}

// Returns 0 for an unknown opcode or an item cut off by the end of the stream. A valid item has at
// least one byte, so a loop that stops at 0 always moves forward and stays inside the stream.
inline size_t ItemSize(const uint8_t* item, size_t remaining) {
  if (remaining == 0) return 0;
  const size_t size = kFixedItemSizes[item[0]];
  if (size == 0) return VariableItemSize(item, remaining);
  return size <= remaining ? size : 0;
}

}  // namespace

// Values are kept in thousandths, cut off towards zero: 12.3456 is stored as 12345. NaN becomes 0
// and values out of range are clamped, because converting them to an integer would be undefined.
int32_t OutlineValueFromFloat(float value) {
  const float scaled = static_cast<float>(static_cast<double>(value) * 1000.0);
  if (std::isnan(scaled)) return 0;
  if (scaled >= 2147483648.0f) return INT32_MAX;
  if (scaled <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(scaled);
}

// Outline values are stored high byte first, so 1000 becomes 00 00 03 E8. The integers in an IMAGE
// head use the opposite order, and the two pairs of functions must not be mixed.
void StoreOutlineValue(uint8_t* destination, int32_t value) {
  const uint32_t bits = static_cast<uint32_t>(value);
  destination[0] = static_cast<uint8_t>(bits >> 24);
  destination[1] = static_cast<uint8_t>(bits >> 16);
  destination[2] = static_cast<uint8_t>(bits >> 8);
  destination[3] = static_cast<uint8_t>(bits);
}

int32_t LoadOutlineValue(const uint8_t* source) {
  const uint32_t bits = (static_cast<uint32_t>(source[0]) << 24) |
                        (static_cast<uint32_t>(source[1]) << 16) |
                        (static_cast<uint32_t>(source[2]) << 8) | source[3];
  return static_cast<int32_t>(bits);
}

void StoreOutlineNativeInteger(uint8_t* destination, int32_t value) {
  const uint32_t bits = static_cast<uint32_t>(value);
  destination[0] = static_cast<uint8_t>(bits);
  destination[1] = static_cast<uint8_t>(bits >> 8);
  destination[2] = static_cast<uint8_t>(bits >> 16);
  destination[3] = static_cast<uint8_t>(bits >> 24);
}

int32_t LoadOutlineNativeInteger(const uint8_t* source) {
  const uint32_t bits = source[0] | (static_cast<uint32_t>(source[1]) << 8) |
                        (static_cast<uint32_t>(source[2]) << 16) |
                        (static_cast<uint32_t>(source[3]) << 24);
  return static_cast<int32_t>(bits);
}

Handle NewGlyphOutline() { return NewHandleBudget(0); }

// Writes a value without an opcode, so it belongs inside an item whose head is already there, such
// as a stem. Until the announced number of values has followed, ItemSize reports that item as cut
// off.
bool PutOutlineValue(Handle outline, float value) {
  uint8_t bytes[kOutlineValueSize];
  StoreOutlineValue(bytes, OutlineValueFromFloat(value));
  return AppendItem(outline, bytes, sizeof bytes);
}

// The count is checked against the buffer but not against the opcode. It must match
// FixedValueCount, or a reader will take the leftover bytes for the next item.
bool PutOutlineOp(Handle outline, uint8_t opcode, const float* values, int valueCount) {
  if (valueCount < 0 || valueCount > kMaxItemValues) return false;
  uint8_t bytes[1 + kMaxItemValues * kOutlineValueSize];
  bytes[0] = opcode;
  for (int i = 0; i < valueCount; ++i) {
    StoreOutlineValue(bytes + 1 + i * kOutlineValueSize, OutlineValueFromFloat(values[i]));
  }
  return AppendItem(outline, bytes, 1 + static_cast<size_t>(valueCount) * kOutlineValueSize);
}

bool PutOutlineModeOp(Handle outline, uint8_t opcode, uint8_t mode) {
  const uint8_t bytes[2] = {opcode, mode};
  return AppendItem(outline, bytes, sizeof bytes);
}

// Join and cap pass through the same scaling as the width, so a join of 1 is stored as 1000.
bool PutOutlineLineSetup(Handle outline, float width, int32_t join, int32_t cap) {
  const float values[3] = {width, static_cast<float>(join), static_cast<float>(cap)};
  return PutOutlineOp(outline, GlyphOp::LINESETUP, values, 3);
}

bool PutOutlineImage(Handle outline, int32_t width, int32_t height, uint8_t polarity,
                     const uint8_t* data, int32_t length) {
  if (!outline || length < 0 || (length > 0 && !data)) return false;
  const Size old = GetHandleSize(outline);
  // Summed in 64 bits, since the old size, the head and the data together could overflow 32.
  // Testing before the first write leaves the outline untouched on refusal.
  if (static_cast<int64_t>(old) + static_cast<int64_t>(kOutlineImageHeadSize) + length >
      INT32_MAX) {
    return false;
  }
  uint8_t head[kOutlineImageHeadSize];
  head[0] = GlyphOp::IMAGE;
  StoreOutlineNativeInteger(head + 1, width);
  StoreOutlineNativeInteger(head + 5, height);
  head[9] = polarity;
  StoreOutlineNativeInteger(head + 10, length);
  if (!AppendItem(outline, head, sizeof head)) return false;
  if (length > 0 && !AppendItem(outline, data, static_cast<size_t>(length))) {
    SetHandleSizeBudget(outline, old);  // no half item
    return false;
  }
  return true;
}

// The comparison and the shape key both need this item: a stream without it makes them return
// false, however good its other items are.
bool PutOutlineEnd(Handle outline) {
  const uint8_t end = GlyphOp::END;
  return AppendItem(outline, &end, 1);
}

size_t OutlineItemSize(const uint8_t* item, size_t remaining) { return ItemSize(item, remaining); }

// Walks both streams in step until both reach END. A damaged or unfinished stream gives false,
// even when compared with itself.
bool CompareGlyphOutlines(const uint8_t* a, size_t aSize, const uint8_t* b, size_t bSize) {
  constexpr int64_t kTolerance = 1000;  // one glyph unit
  size_t i = 0;
  size_t j = 0;
  for (;;) {
    const size_t itemA = ItemSize(a + i, aSize - i);
    const size_t itemB = ItemSize(b + j, bSize - j);
    if (itemA == 0 || itemB == 0) return false;
    const uint8_t opcode = a[i];
    if (opcode != b[j]) return false;
    if (opcode == GlyphOp::END) return true;
    switch (opcode) {
      // The number of stem values must agree, but the values themselves are not looked at, so
      // outlines that differ just in stem positions count as equal.
      case GlyphOp::HSTEM:
      case GlyphOp::VSTEM:
        if (a[i + 1] != b[j + 1]) return false;
        break;
      case GlyphOp::CLOSEPATH:
      case GlyphOp::OPENPATH:
        if (a[i + 1] != b[j + 1]) return false;
        break;
      case GlyphOp::SEAC:
        break;
      case GlyphOp::IMAGE:
        // The sizes are compared first, so that memcmp cannot read beyond the shorter item.
        if (itemA != itemB || std::memcmp(a + i, b + j, itemA) != 0) return false;
        break;
      default:
        // Starts at 1 to skip the opcode. Items that reach this case have a size fixed by their
        // opcode, so itemA holds for both sides. A difference of 1000 passes and 1001 fails.
        for (size_t k = 1; k < itemA; k += kOutlineValueSize) {
          // Taken in 64 bits because the difference of two 32-bit values may not fit in 32.
          const int64_t difference = static_cast<int64_t>(LoadOutlineValue(a + i + k)) -
                                     LoadOutlineValue(b + j + k);
          if (difference > kTolerance || difference < -kTolerance) return false;
        }
        break;
    }
    i += itemA;
    j += itemB;
  }
}

bool CompareGlyphOutlineHandles(Handle a, Handle b) {
  if (!a || !b) return false;
  return CompareGlyphOutlines(reinterpret_cast<const uint8_t*>(*a),
                              static_cast<size_t>(GetHandleSize(a)),
                              reinterpret_cast<const uint8_t*>(*b),
                              static_cast<size_t>(GetHandleSize(b)));
}

// Outlines that compare as equal have the same key, so differing keys rule a pair out; equal keys
// still need the full comparison. On a damaged stream the key is left unwritten.
bool GlyphOutlineShapeKey(const uint8_t* stream, size_t size, uint64_t* key) {
  // FNV-1a over the bytes that the comparison requires to be identical.
  uint64_t hash = 14695981039346656037ull;
  auto mix = [&hash](const uint8_t* bytes, size_t count) {
    for (size_t k = 0; k < count; ++k) hash = (hash ^ bytes[k]) * 1099511628211ull;
  };
  size_t i = 0;
  for (;;) {
    const size_t item = ItemSize(stream + i, size - i);
    if (item == 0) return false;
    const uint8_t opcode = stream[i];
    switch (opcode) {
      case GlyphOp::HSTEM:
      case GlyphOp::VSTEM:
      case GlyphOp::CLOSEPATH:
      case GlyphOp::OPENPATH:
        mix(stream + i, 2);
        break;
      case GlyphOp::IMAGE:
        mix(stream + i, item);
        break;
      default:
        // The values stay out of the hash because the comparison lets them differ by up to one
        // unit; mixing them in would give matching outlines different keys. The SEAC operands,
        // which it ignores, are left out here too.
        mix(&opcode, 1);
        break;
    }
    if (opcode == GlyphOp::END) {
      *key = hash;
      return true;
    }
    i += item;
  }
}
