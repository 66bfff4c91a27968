// The TrueType font object: opening, the table directory, whole tables,
// head and the four names.
#include <cstring>
#include <new>

#include "toolbox/core/memory.h"
#include "toolbox/core/text_charsets.h"
#include "toolbox/graphics/truetype.h"

// Installed by the font's user; see truetype_glyph_outlines.cpp.
extern OutlineProcedures gOutlineProcedures;

namespace {

// A count of zero succeeds without touching the file, so an empty table loads normally even though
// its vector may have no storage.
bool ReadAll(FILE* file, uint8_t* bytes, size_t count) { return count == 0 || std::fread(bytes, 1, count, file) == count; }

// Allocation that reports instead of throwing: tables are sized by the file.
bool Resize(std::vector<uint8_t>* bytes, size_t size) {
  try {
    bytes->resize(size);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// A point the encoder rejects with a zero or negative length adds nothing to the string.
void AppendCodePoint(std::string* out, uint32_t point) {
  uint8_t bytes[4];
  int32_t n = Utf8EncodeCodePoint(point, bytes);
  out->append(reinterpret_cast<const char*>(bytes), size_t(n > 0 ? n : 0));
}

// Surrogate pairs are joined into one code point. A surrogate without its partner goes to
// AppendCodePoint as it stands, and an odd last byte is ignored because the loop needs two bytes
// for a unit.
std::string Utf16BigEndianToUtf8(const uint8_t* bytes, size_t length) {
  std::string out;
  for (size_t i = 0; i + 1 < length; i += 2) {
    uint32_t unit = uint32_t(bytes[i]) << 8 | bytes[i + 1];
    if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < length) {
      uint32_t low = uint32_t(bytes[i + 2]) << 8 | bytes[i + 3];
      if (low >= 0xDC00 && low < 0xE000) {
        // For example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        AppendCodePoint(&out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        // Together with the loop's own step this moves past all four bytes of the pair.
        i += 2;
        continue;
      }
    }
    AppendCodePoint(&out, unit);
  }
  return out;
}

// The converter hands back a temporary buffer with its length in count. The text is copied out
// before the buffer is released. A failed conversion gives an empty string, which DecodeNameString
// still marks as present.
std::string EightBitToUtf8(const uint8_t* bytes, size_t length, bool macRoman) {
  if (length == 0) return std::string();
  int32_t count = 0;
  const char* text = reinterpret_cast<const char*>(bytes);
  char* converted = macRoman ? MacRomanToUtf8(text, int32_t(length), &count) : AnsiToUtf8(text, int32_t(length), &count);
  if (converted == nullptr) return std::string();
  std::string out(converted, size_t(count > 0 ? count : 0));
  DisposeTempPtr(converted);
  return out;
}

// A slot already filled is kept, except that a Unicode-platform record
// replaces it: the first record wins for Mac and Windows names, the last
// Unicode one over all.
void DecodeNameString(uint16_t platform, uint16_t encoding, const uint8_t* bytes, size_t length, bool* present,
                      std::string* slot) {
  if (*present && platform != 0) return;
  if (platform == 0 || (platform == 3 && encoding == 1)) {
    *slot = Utf16BigEndianToUtf8(bytes, length);
  } else if (platform == 1) {
    *slot = EightBitToUtf8(bytes, length, true);
  } else if (platform == 3) {
    *slot = EightBitToUtf8(bytes, length, false);
  } else {
    // An unhandled platform or encoding leaves the slot unfilled, so a later record with the same
    // name ID can still supply it.
    return;
  }
  *present = true;
}

}  // namespace

// On success the caller owns the font and ends it with CloseTrueTypeFont; on failure *result stays
// null. The path pointer itself is kept and GetGlyphMap prints from it, so the string has to
// outlive the font.
int OpenTrueTypeFont(const char* path, TrueTypeFont** result) {
  *result = nullptr;
  TrueTypeFont* font = new (std::nothrow) TrueTypeFont();
  if (font == nullptr) return kTrueTypeNoMemory;
  font->validity = kTrueTypeValid;
  font->path = path;
  int code = 0;
  font->file = path != nullptr ? std::fopen(path, "rb") : nullptr;
  if (font->file == nullptr) {
    code = kTrueTypeCannotOpen;
  } else {
    if (std::fseek(font->file, 0, SEEK_END) == 0) {
      long size = std::ftell(font->file);
      // The size found here is the limit that the directory check below and LoadFontTable compare
      // against before they allocate.
      font->fileSize = size > 0 ? uint64_t(size) : 0;
    }
    std::rewind(font->file);
    // The directory is read in two steps, because its full length is known only from the table
    // count inside the first 12 bytes.
    if (!Resize(&font->directory, 12)) {
      code = kTrueTypeNoMemory;
    } else if (!ReadAll(font->file, font->directory.data(), 12)) {
      code = kTrueTypeShortRead;
    } else {
      font->numTables = int32_t(font->directory[4]) << 8 | font->directory[5];
      // Each table has a 16-byte record after the 12-byte header, so 10 tables need 172 bytes. The
      // second resize keeps the header already read, and the second read continues right behind
      // it.
      size_t size = 12 + 16 * size_t(font->numTables);
      if (size > font->fileSize) {
        code = kTrueTypeShortRead;
      } else if (!Resize(&font->directory, size)) {
        code = kTrueTypeNoMemory;
      } else if (!ReadAll(font->file, font->directory.data() + 12, size - 12)) {
        code = kTrueTypeShortRead;
      }
    }
  }
  // Failures from every step above meet here, so the file and the half-built font are released in
  // one place.
  if (code != 0) {
    if (font->file != nullptr) std::fclose(font->file);
    delete font;
    return code;
  }
  *result = font;
  return 0;
}

int CloseTrueTypeFont(TrueTypeFont* font) {
  if (font == nullptr || font->validity != kTrueTypeValid) return -1;
  if (font->file != nullptr) std::fclose(font->file);
  font->file = nullptr;
  font->validity = 0;
  delete font;
  return 0;
}

// Searches the directory in order and uses the first record whose four tag bytes match. The table
// is left untouched when the tag is absent or its range passes the end of the file.
int LoadFontTable(TrueTypeFont* font, const char* tag, FontTable* table) {
  ByteReader directory(font->directory.data(), font->directory.size());
  directory.Seek(12);
  for (int32_t i = 0; i < font->numTables; ++i) {
    const uint8_t* record = directory.Take(16);
    if (record == nullptr) break;
    if (std::memcmp(record, tag, 4) != 0) continue;
    ByteReader fields(record, 16);
    // The sum of these two is formed in 64 bits: offset 0xFFFFFFF0 with length 0x20 would wrap to
    // 0x10 in 32 bits and pass the size check.
    uint32_t offset = fields.U32BEAt(8);
    uint32_t length = fields.U32BEAt(12);
    // Sized by the file before anything is allocated.
    if (uint64_t(offset) + length > font->fileSize) return kTrueTypeShortRead;
    // Cleared before the bytes are resized and set again only after a full read, so a failure in
    // between can't leave old contents marked as loaded.
    table->loaded = false;
    if (!Resize(&table->bytes, length)) return kTrueTypeNoMemory;
    if (std::fseek(font->file, long(offset), SEEK_SET) != 0) return kTrueTypeSeekFailed;
    if (!ReadAll(font->file, table->bytes.data(), length)) return kTrueTypeShortRead;
    table->loaded = true;
    return 0;
  }
  return kTrueTypeNoTable;
}

// Fields are stored as they are reached, so an error from the format checks at the end still
// leaves unitsPerEm and the bounding box set.
int ReadHeadTable(TrueTypeFont* font) {
  FontTable head;
  int code = LoadFontTable(font, "head", &head);
  if (code != 0) return code;
  ByteReader r(head.bytes.data(), head.bytes.size());
  // One check for the full 54 bytes covers all the fixed offsets read below.
  if (!r.Fits(1, 54)) return kTrueTypeShortRead;
  font->unitsPerEm = r.U16BEAt(18);
  font->xMin = font->yMin = font->xMax = font->yMax = 0;
  int32_t box[4] = {r.I16BEAt(36), r.I16BEAt(38), r.I16BEAt(40), r.I16BEAt(42)};
  // The procedure receives the font, so unitsPerEm is stored and the box zeroed before it runs.
  if (gOutlineProcedures.coordinate != nullptr) {
    for (int32_t& value : box) value = gOutlineProcedures.coordinate(font, value);
  }
  font->xMin = box[0];
  font->yMin = box[1];
  font->xMax = box[2];
  font->yMax = box[3];
  uint16_t locaFormat = r.U16BEAt(50);
  // GlyphDataOf reads 0 as 16-bit loca entries and 1 as 32-bit ones; no other value is accepted.
  if (locaFormat > 1) return kTrueTypeBadLocaFormat;
  font->locaFormat = locaFormat;
  if (r.U16BEAt(52) != 0) return kTrueTypeBadGlyphFormat;
  return 0;
}

// The table is loaded once and reused on later calls. Records are walked in file order, and
// DecodeNameString decides whether a later one may replace an earlier one.
int ReadNameTable(TrueTypeFont* font) {
  if (!font->name.loaded) {
    int code = LoadFontTable(font, "name", &font->name);
    if (code != 0) return code;
  }
  ByteReader r(font->name.bytes.data(), font->name.bytes.size());
  uint16_t count = r.U16BEAt(2);
  uint32_t storage = r.U16BEAt(4);
  // When the records don't fit in the table none is read, and the result then depends on the
  // presence flags at the end.
  if (r.Seek(6) && r.Fits(count, 12)) {
    for (uint16_t i = 0; i < count; ++i) {
      // All six words are read before any record is skipped, which keeps the reader at the start
      // of the next record.
      uint16_t platform = r.U16BE();
      uint16_t encoding = r.U16BE();
      r.U16BE();  // language
      uint16_t nameID = r.U16BE();
      uint16_t length = r.U16BE();
      uint16_t offset = r.U16BE();
      // String offsets count from the storage area: storage 78 and offset 10 start at byte 88. A
      // record whose string falls outside the table is passed over without ending the loop.
      ByteReader text = r.Part(uint64_t(storage) + offset, length);
      if (!text.ok()) continue;
      bool* present = nullptr;
      std::string* slot = nullptr;
      switch (nameID) {
        case 1: present = &font->hasFamilyName, slot = &font->familyName; break;
        case 4: present = &font->hasFullName, slot = &font->fullName; break;
        case 5: present = &font->hasVersion, slot = &font->versionString; break;
        case 6: present = &font->hasPostScriptName, slot = &font->postScriptName; break;
        default: continue;
      }
      DecodeNameString(platform, encoding, text.data(), text.size(), present, slot);
    }
  }
  // Names that were found stay in the font even when this reports one missing.
  if (!font->hasPostScriptName || !font->hasFullName || !font->hasFamilyName || !font->hasVersion)
    return kTrueTypeNameMissing;
  return 0;
}
