// The numbered character sets of MIDI text: 0 UTF-8, 1 Shift-JIS, and the
// table rows 2 to 53.
#include <cstdint>
#include <cstring>

#include "toolbox/core/memory.h"
#include "toolbox/core/text_charsets.h"
#include "toolbox/core/text_encoding.h"
#include "toolbox/core/text_tables.h"

namespace {

// Converts text between a character set picked by number and UTF-16 or UTF-8. Each converter first
// zeroes the caller's count, sends sets 0 and 1 to routines of their own, and takes the table sets
// through TableDecode or TableEncode one character at a time, writing this byte for a character
// the row lacks. The result is a new buffer that passes to the caller; null means nothing was
// converted.
constexpr uint8_t kUnencodable = 0x07;

bool IsTableSet(int set) { return set >= 2 && set < kCharsetCount; }

// A row starts at byte 0x20, and a negative entry marks an unmapped byte. Unmapped ASCII still
// decodes to itself, while unmapped bytes from 0x80 to 0xFE become U+FFFD.
char16_t TableDecode(const CharsetRecord& row, uint8_t byte) {
  if (byte < 0x20 || byte == 0xFF) return byte;
  int16_t entry = row.points[byte - 0x20];
  if (entry >= 0) return char16_t(entry);
  return byte < 0x80 ? char16_t(byte) : char16_t(0xFFFD);
}

// Entries are signed 16-bit, so nothing above U+7FFF is ever produced.
uint8_t TableEncode(const CharsetRecord& row, char16_t unit) {
  if (unit < 0x20 || unit == 0xFF) return uint8_t(unit);
  // The row covers bytes 0x20 to 0xFE, hence 223 entries, and the first match wins: a hit at index
  // 33 gives 0x20 + 33 = 0x41.
  for (int i = 0; i < 223; ++i)
    if (row.points[i] >= 0 && char16_t(row.points[i]) == unit) return uint8_t(0x20 + i);
  return kUnencodable;
}

// Copies the bytes without checking that they are valid UTF-8. Callers must have ruled out null
// and a count of zero or less.
char* CopyBytes(const char* bytes, int32_t count, int32_t* outBytes) {
  char* out = NewTextBuffer(count, TextTag("csu8"));
  if (!out) return nullptr;
  memcpy(out, bytes, size_t(count));
  if (outBytes) *outBytes = count;
  return out;
}

}  // namespace

const char* CharsetName(int set) { return set >= 0 && set < kCharsetCount ? CharsetTable[set].name : nullptr; }

char16_t* CharsetToUtf16(int set, const char* bytes, int32_t count, int32_t* outUnits) {
  if (outUnits) *outUnits = 0;
  if (set == kCharsetUtf8) return Utf8ToUtf16(bytes, 0, count, outUnits);
  if (set == kCharsetShiftJis) return ShiftJisToUtf16(bytes, count, outUnits);
  if (!IsTableSet(set) || !bytes || count <= 0) return nullptr;
  // One byte gives one unit of two bytes. Widening to 64 bits before the multiplication keeps a
  // large count from overflowing.
  auto* out = reinterpret_cast<char16_t*>(NewTextBuffer(int64_t(count) * 2, TextTag("csu6")));
  if (!out) return nullptr;
  const CharsetRecord& row = CharsetTable[set];
  for (int32_t i = 0; i < count; ++i) out[i] = TableDecode(row, uint8_t(bytes[i]));
  if (outUnits) *outUnits = count;
  return out;
}

char* CharsetToUtf8(int set, const char* bytes, int32_t count, int32_t* outBytes) {
  if (outBytes) *outBytes = 0;
  if (!bytes || count <= 0) return nullptr;
  if (set == kCharsetUtf8) return CopyBytes(bytes, count, outBytes);
  if (set == kCharsetShiftJis) return ShiftJisToUtf8(bytes, count, outBytes);
  if (!IsTableSet(set)) return nullptr;
  // A single UTF-16 unit needs at most three UTF-8 bytes; U+FFFD uses all three.
  auto* out = reinterpret_cast<uint8_t*>(NewTextBuffer(int64_t(count) * 3, TextTag("csu8")));
  if (!out) return nullptr;
  const CharsetRecord& row = CharsetTable[set];
  int32_t n = 0;
  for (int32_t i = 0; i < count; ++i) n += Utf8EncodeChar(TableDecode(row, uint8_t(bytes[i])), out + n);
  if (outBytes) *outBytes = n;
  return reinterpret_cast<char*>(out);
}

char* Utf16ToCharset(int set, const char16_t* units, int32_t count, int32_t* outBytes) {
  if (outBytes) *outBytes = 0;
  if (set == kCharsetUtf8) return Utf16ToUtf8(units, 0, count, outBytes);
  if (set == kCharsetShiftJis) return Utf16ToShiftJis(units, count, outBytes);
  if (!IsTableSet(set) || !units || count <= 0) return nullptr;
  char* out = NewTextBuffer(count, TextTag("u6cs"));
  if (!out) return nullptr;
  const CharsetRecord& row = CharsetTable[set];
  // Units are encoded one by one, so a surrogate pair comes out as two 0x07 bytes.
  for (int32_t i = 0; i < count; ++i) out[i] = char(TableEncode(row, units[i]));
  if (outBytes) *outBytes = count;
  return out;
}

char* Utf8ToCharset(int set, const char* bytes, int32_t count, int32_t* outBytes) {
  if (outBytes) *outBytes = 0;
  if (!bytes || count <= 0) return nullptr;
  if (set == kCharsetUtf8) return CopyBytes(bytes, count, outBytes);
  if (set == kCharsetShiftJis) return Utf8ToShiftJis(bytes, count, outBytes);
  if (!IsTableSet(set)) return nullptr;
  char* out = NewTextBuffer(count, TextTag("u8cs"));
  if (!out) return nullptr;
  const CharsetRecord& row = CharsetTable[set];
  const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes);
  int32_t n = 0;
  for (int32_t i = 0; i < count;) {
    char16_t unit;
    // The decoder is told how many bytes remain so that it can respect the end of the input. One
    // output byte per step fits the buffer as long as a step uses at least one input byte.
    i += Utf8DecodeChar(p + i, &unit, count - i);
    out[n++] = char(TableEncode(row, unit));
  }
  if (outBytes) *outBytes = n;
  return out;
}
