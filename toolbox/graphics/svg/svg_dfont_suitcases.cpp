// TrueType fonts taken out of ".dfont" suitcases: a resource fork kept in
// the data fork, whose "sfnt" resources are fonts of one family; the one of
// the wanted style is chosen by its head macStyle.
#include <cstdio>
#include <cstring>
#include <vector>

#include "toolbox/core/files.h"
#include "toolbox/graphics/svg_truetype.h"

namespace {

// The macStyle of an sfnt's head table, or -1 when it has none.
int32_t MacStyleOf(ByteReader font) {
  // The table count is at byte 4 of the sfnt header, and the 16-byte table records start at byte
  // 12.
  uint16_t tables = font.U16BEAt(4);
  if (!font.Seek(12) || !font.Fits(tables, 16)) return -1;
  for (uint16_t i = 0; i < tables; ++i) {
    const uint8_t* record = font.Take(16);
    if (std::memcmp(record, "head", 4) != 0) continue;
    ByteReader fields(record, 16);
    // A table record holds tag, checksum, offset and length, four bytes each; the offset counts
    // from the start of the font.
    ByteReader head = font.Part(fields.U32BEAt(8), fields.U32BEAt(12));
    // macStyle takes bytes 44 and 45 of the head table, hence at least 46 bytes.
    if (head.size() < 46) return -1;
    return head.U16BEAt(44);
  }
  return -1;
}

}  // namespace

// Follows the resource map from type list to reference list to data, and copies the first sfnt
// whose macStyle equals the style into a new handle, which the caller owns. Returns nullptr when
// no font matches, the structure runs out of bounds or memory is short.
Handle ExtractSfntByStyle(const uint8_t* bytes, size_t size, int16_t style) {
  ByteReader file(bytes, size);
  uint32_t dataOffset = file.U32BE(), mapOffset = file.U32BE(), dataLength = file.U32BE(), mapLength = file.U32BE();
  ByteReader data = file.Part(dataOffset, dataLength);
  ByteReader map = file.Part(mapOffset, mapLength);
  if (!file.ok()) return nullptr;
  uint16_t typeListOffset = map.U16BEAt(24);
  // The inner choice keeps the subtraction from wrapping round when the offset lies beyond the
  // map.
  ByteReader types = map.Part(typeListOffset, map.size() - (typeListOffset <= map.size() ? typeListOffset : 0));
  if (!map.ok()) return nullptr;
  // Counts are stored less one, so 0 means one type. Widening first makes 0xFFFF give 65536 and
  // not 0.
  uint32_t typeCount = uint32_t(types.U16BE()) + 1;
  if (!types.Fits(typeCount, 8)) return nullptr;
  for (uint32_t t = 0; t < typeCount; ++t) {
    const uint8_t* type = types.Take(4);
    uint32_t count = uint32_t(types.U16BE()) + 1;
    uint16_t referenceOffset = types.U16BE();
    if (std::memcmp(type, "sfnt", 4) != 0) continue;
    ByteReader references = types.Part(referenceOffset, types.size() - (referenceOffset <= types.size() ? referenceOffset : 0));
    if (!references.Fits(count, 12)) return nullptr;
    for (uint32_t i = 0; i < count; ++i) {
      // A reference takes 12 bytes: 5 skipped, a 3-byte data offset and 4 more skipped.
      references.Skip(5);  // ID, name offset, attributes
      uint32_t offset = references.U24BE();
      references.Skip(4);
      // Resource data begins with its own four-byte length; the font follows it.
      uint32_t length = data.U32BEAt(offset);
      ByteReader font = data.Part(uint64_t(offset) + 4, length);
      if (!data.ok()) return nullptr;
      if (MacStyleOf(font) != style) continue;
      Handle h = NewHandle(Size(font.size()));
      if (h == nullptr) return nullptr;
      std::memcpy(*h, font.data(), font.size());
      return h;
    }
  }
  return nullptr;
}

Handle ReadDfontFont(const char* path, int16_t style) {
  FILE* file = path != nullptr ? OpenFileUtf8(path, "rb") : nullptr;
  if (file == nullptr) return nullptr;
  std::vector<uint8_t> bytes;
  bool read = false;
  if (std::fseek(file, 0, SEEK_END) == 0) {
    long size = std::ftell(file);
    std::rewind(file);
    // Also turns away the -1 that ftell gives on failure, besides empty files and those of 1 GiB
    // or more.
    if (size > 0 && size < (long(1) << 30)) {
      bytes.resize(size_t(size));
      read = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    }
  }
  std::fclose(file);
  return read ? ExtractSfntByStyle(bytes.data(), bytes.size(), style) : nullptr;
}
