// The converters of the table-driven character sets: Mac Roman, Windows
// Latin (code page 1252), PC code page 437 and Shift-JIS (the Mac OS
// Japanese variant), each towards and from UTF-16 and UTF-8, and the
// in-place conversions of zero-terminated strings.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "toolbox/core/memory.h"
#include "toolbox/core/text_charsets.h"
#include "toolbox/core/text_tables.h"

// Converts text between single-byte sets or Shift-JIS and UTF-16 or UTF-8. The single-byte sets
// share four loops that take a per-character function, while Shift-JIS has its own loops because a
// character may use one or two bytes. The buffer converters return a new buffer for the caller to
// release, or null with a zero count, and add no terminator themselves. The in-place converters
// run one of them over a string and its NUL, then copy the result back. InterfaceLanguage matters
// only to LocalToUtf8InPlace.
int16_t InterfaceLanguage = -1;

namespace {

// The InterfaceLanguage value that makes LocalToUtf8InPlace read Shift-JIS; other values,
// including the initial -1, select Mac Roman.
constexpr int kShiftJisLanguage = 5;

// Symbol-font characters live at U+F000-U+F0FF and come back as their low byte.
uint8_t TableEncode(const uint16_t* table, int entries, uint8_t firstByte, char16_t unit) {
  if (unit < 0x80) return uint8_t(unit);
  // The table is searched before the symbol range is tried, so an exact entry wins. Index i stands
  // for byte firstByte + i: with firstByte 0x80, index 14 gives 0x8E.
  for (int i = 0; i < entries; ++i)
    if (table[i] == unit) return uint8_t(firstByte + i);
  // For example, U+F041 comes back as 0x41.
  if (unit >= 0xF000 && unit <= 0xF0FF) return uint8_t(unit & 0xFF);
  return '?';
}

char16_t Cp437ByteToUnit(uint8_t byte) { return byte < 0x80 ? byte : Cp437Table[byte - 0x80]; }

using ByteDecoder = char16_t (*)(uint8_t);
using UnitEncoder = uint8_t (*)(char16_t);

// Each byte becomes exactly one unit, so the reported count equals the input count. The tag goes
// only to the allocation.
char16_t* DecodeBytes(const char* bytes, int32_t count, int32_t* outCount, ByteDecoder decode,
                      uint32_t tag) {
  if (outCount) *outCount = 0;
  if (!bytes || count <= 0) return nullptr;
  auto* out = reinterpret_cast<char16_t*>(NewTextBuffer(int64_t(count) * 2, tag));
  if (!out) return nullptr;
  for (int32_t i = 0; i < count; ++i) out[i] = decode(uint8_t(bytes[i]));
  if (outCount) *outCount = count;
  return out;
}

// Writes one byte per unit, whatever the encoder finds, so both halves of a surrogate pair are
// replaced separately.
char* EncodeUnits(const char16_t* units, int32_t count, int32_t* outCount, UnitEncoder encode,
                  uint32_t tag) {
  if (outCount) *outCount = 0;
  if (!units || count <= 0) return nullptr;
  char* out = NewTextBuffer(count, tag);
  if (!out) return nullptr;
  for (int32_t i = 0; i < count; ++i) out[i] = char(encode(units[i]));
  if (outCount) *outCount = count;
  return out;
}

char* BytesToUtf8(const char* bytes, int32_t count, int32_t* outCount, ByteDecoder decode,
                  uint32_t tag) {
  if (outCount) *outCount = 0;
  if (!bytes || count <= 0) return nullptr;
  // Three bytes per input byte is the worst case, because a decoded unit is a single UTF-16 unit.
  // The buffer may be larger than the text, so the length to use is outCount.
  auto* out = reinterpret_cast<uint8_t*>(NewTextBuffer(int64_t(count) * 3, tag));
  if (!out) return nullptr;
  int32_t n = 0;
  for (int32_t i = 0; i < count; ++i) n += Utf8EncodeChar(decode(uint8_t(bytes[i])), out + n);
  if (outCount) *outCount = n;
  return reinterpret_cast<char*>(out);
}

char* Utf8ToBytes(const char* bytes, int32_t count, int32_t* outCount, UnitEncoder encode,
                  uint32_t tag) {
  if (outCount) *outCount = 0;
  if (!bytes || count <= 0) return nullptr;
  // A multi-byte sequence shrinks to one byte, so the output needs no more room than the input;
  // outCount then reports fewer bytes than were read.
  char* out = NewTextBuffer(count, tag);
  if (!out) return nullptr;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes);
  int32_t n = 0;
  for (int32_t i = 0; i < count;) {
    char16_t unit;
    i += Utf8DecodeChar(p + i, &unit, count - i);
    out[n++] = char(encode(unit));
  }
  if (outCount) *outCount = n;
  return out;
}

// Replaces a zero-terminated string by its conversion (with the NUL).
void ReplaceInPlace(char* text, char* (*convert)(const char*, int32_t, int32_t*)) {
  if (!text) return;
  int32_t count = 0;
  // Counting the NUL as input makes it part of the result, so the copy below also terminates the
  // string.
  char* converted = convert(text, int32_t(strlen(text)) + 1, &count);
  if (!converted) return;
  memcpy(text, converted, size_t(count));
  DisposeTempPtr(converted);
}

// ---- Shift-JIS ----

constexpr int kShiftJisPairs = kShiftJisTableSize - 1;

// The binary search needs the table in ascending order of code. One-byte and two-byte codes share
// the table, and a code without an entry gives U+FFFD.
char16_t ShiftJisCodeToUnit(uint16_t code) {
  const ShiftJisPair* end = ShiftJisTable + kShiftJisPairs;
  const ShiftJisPair* it = std::lower_bound(
      ShiftJisTable, end, code, [](const ShiftJisPair& p, uint16_t c) { return p.code < c; });
  return (it != end && it->code == code) ? char16_t(it->point) : char16_t(0xFFFD);
}

// Bytes 0xA1 to 0xDF lie between the two ranges because Shift-JIS uses them for single-byte
// half-width katakana.
bool IsShiftJisLead(uint8_t byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }

// One character; returns the bytes used.
int32_t DecodeShiftJisChar(const uint8_t* p, int32_t available, char16_t* unit) {
  uint8_t b = p[0];
  if (b < 0x20) {
    *unit = b;
    return 1;
  }
  // A lead byte takes the next byte with it even if the pair is unknown, so a bad pair yields one
  // U+FFFD, not two. Bytes 0x82 0xA0 are looked up as 0x82A0. A lead byte at the very end of the
  // input is looked up alone.
  if (available > 1 && IsShiftJisLead(b)) {
    *unit = ShiftJisCodeToUnit(uint16_t((b << 8) | p[1]));
    return 2;
  }
  *unit = ShiftJisCodeToUnit(b);
  return 1;
}

// Writes one or two bytes; returns how many.
int32_t EncodeShiftJisChar(char16_t unit, uint8_t* out) {
  if (unit < 0x20) {
    out[0] = uint8_t(unit);
    return 1;
  }
  // The search goes through the table in code order, so a character listed under several codes
  // gets the lowest one, and a one-byte code is preferred to a two-byte code.
  for (int i = 0; i < kShiftJisPairs; ++i) {
    if (ShiftJisTable[i].point != unit) continue;
    uint16_t code = ShiftJisTable[i].code;
    // Codes from 0x100 up are written high byte first, the order in which DecodeShiftJisChar joins
    // them: 0x82A0 becomes 0x82, 0xA0.
    if (code >= 0x100) {
      out[0] = uint8_t(code >> 8);
      out[1] = uint8_t(code);
      return 2;
    }
    out[0] = uint8_t(code);
    return 1;
  }
  // Only the lower half of the symbol range is folded here, so U+F041 gives 0x41 but U+F0A0 gives
  // a question mark.
  out[0] = (unit >= 0xF000 && unit <= 0xF07F) ? uint8_t(unit & 0x7F) : uint8_t('?');
  return 1;
}

}  // namespace

char16_t MacRomanByteToUnit(uint8_t byte) { return byte < 0x80 ? byte : MacRomanTable[byte - 0x80]; }
// The table begins at 0x7F, one entry before the first byte looked up here: byte 0x80 reads index
// 1. Byte 0x7F itself takes the ASCII path.
char16_t AnsiByteToUnit(uint8_t byte) { return byte < 0x80 ? byte : AnsiTable[byte - 0x7F]; }

uint8_t Utf16ToMacRomanChar(char16_t unit) { return TableEncode(MacRomanTable, 128, 0x80, unit); }
// The search starts at the 0x7F entry, so U+FFFD encodes as 0x7F.
uint8_t Utf16ToAnsiChar(char16_t unit) { return TableEncode(AnsiTable, 129, 0x7F, unit); }

namespace {
// Unlike TableEncode, this has no fallback for the symbol range, so U+F041 becomes a question
// mark.
uint8_t Utf16ToCp437Char(char16_t unit) {
  if (unit < 0x80) return uint8_t(unit);
  for (int i = 0; i < 128; ++i)
    if (Cp437Table[i] == unit) return uint8_t(0x80 + i);
  return '?';
}
}  // namespace

char16_t* MacRomanToUtf16(const char* bytes, int32_t count, int32_t* outCount) {
  return DecodeBytes(bytes, count, outCount, MacRomanByteToUnit, TextTag("mru6"));
}
char* Utf16ToMacRoman(const char16_t* units, int32_t count, int32_t* outCount) {
  return EncodeUnits(units, count, outCount, Utf16ToMacRomanChar, TextTag("u6mr"));
}
char* MacRomanToUtf8(const char* bytes, int32_t count, int32_t* outCount) {
  return BytesToUtf8(bytes, count, outCount, MacRomanByteToUnit, TextTag("mru8"));
}
char* Utf8ToMacRoman(const char* bytes, int32_t count, int32_t* outCount) {
  return Utf8ToBytes(bytes, count, outCount, Utf16ToMacRomanChar, TextTag("u8mr"));
}

char16_t* AnsiToUtf16(const char* bytes, int32_t count, int32_t* outCount) {
  return DecodeBytes(bytes, count, outCount, AnsiByteToUnit, TextTag("anu6"));
}
char* Utf16ToAnsi(const char16_t* units, int32_t count, int32_t* outCount) {
  return EncodeUnits(units, count, outCount, Utf16ToAnsiChar, TextTag("u6an"));
}
char* AnsiToUtf8(const char* bytes, int32_t count, int32_t* outCount) {
  return BytesToUtf8(bytes, count, outCount, AnsiByteToUnit, TextTag("anu8"));
}
char* Utf8ToAnsi(const char* bytes, int32_t count, int32_t* outCount) {
  return Utf8ToBytes(bytes, count, outCount, Utf16ToAnsiChar, TextTag("u8an"));
}

char16_t* Cp437ToUtf16(const char* bytes, int32_t count, int32_t* outCount) {
  return DecodeBytes(bytes, count, outCount, Cp437ByteToUnit, TextTag("pcu6"));
}
char* Utf16ToCp437(const char16_t* units, int32_t count, int32_t* outCount) {
  return EncodeUnits(units, count, outCount, Utf16ToCp437Char, TextTag("u6pc"));
}
// No length is reported, so the caller can find the end of the result only if the input included
// its NUL.
char* Cp437ToUtf8(const char* bytes, int32_t count) {
  return BytesToUtf8(bytes, count, nullptr, Cp437ByteToUnit, TextTag("pcu8"));
}

char16_t* ShiftJisToUtf16(const char* bytes, int32_t count, int32_t* outCount) {
  if (outCount) *outCount = 0;
  if (!bytes || count <= 0) return nullptr;
  auto* out = reinterpret_cast<char16_t*>(NewTextBuffer(int64_t(count) * 2, TextTag("sju6")));
  if (!out) return nullptr;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes);
  int32_t n = 0;
  // A character uses at least one byte and fills one unit, so count units are enough, and n may
  // end up smaller than count.
  for (int32_t i = 0; i < count;) i += DecodeShiftJisChar(p + i, count - i, &out[n++]);
  if (outCount) *outCount = n;
  return out;
}

char* Utf16ToShiftJis(const char16_t* units, int32_t count, int32_t* outCount) {
  if (outCount) *outCount = 0;
  if (!units || count <= 0) return nullptr;
  // Two bytes per unit covers a text made up entirely of double-byte characters.
  auto* out = reinterpret_cast<uint8_t*>(NewTextBuffer(int64_t(count) * 2, TextTag("u6sj")));
  if (!out) return nullptr;
  int32_t n = 0;
  for (int32_t i = 0; i < count; ++i) n += EncodeShiftJisChar(units[i], out + n);
  if (outCount) *outCount = n;
  return reinterpret_cast<char*>(out);
}

char* ShiftJisToUtf8(const char* bytes, int32_t count, int32_t* outCount) {
  if (outCount) *outCount = 0;
  if (!bytes || count <= 0) return nullptr;
  // The factor of three is needed: the single byte 0xB1, a half-width katakana, is U+FF71 and
  // takes three bytes in UTF-8.
  auto* out = reinterpret_cast<uint8_t*>(NewTextBuffer(int64_t(count) * 3, TextTag("sju8")));
  if (!out) return nullptr;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes);
  int32_t n = 0;
  for (int32_t i = 0; i < count;) {
    char16_t unit;
    i += DecodeShiftJisChar(p + i, count - i, &unit);
    n += Utf8EncodeChar(unit, out + n);
  }
  if (outCount) *outCount = n;
  return reinterpret_cast<char*>(out);
}

char* Utf8ToShiftJis(const char* bytes, int32_t count, int32_t* outCount) {
  if (outCount) *outCount = 0;
  if (!bytes || count <= 0) return nullptr;
  // A stray continuation byte reads as a Latin-1 character that may take two bytes.
  auto* out = reinterpret_cast<uint8_t*>(NewTextBuffer(int64_t(count) * 2, TextTag("u8sj")));
  if (!out) return nullptr;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes);
  int32_t n = 0;
  for (int32_t i = 0; i < count;) {
    char16_t unit;
    i += Utf8DecodeChar(p + i, &unit, count - i);
    // Room for two bytes per input byte is reserved above, so the encoder can write a full pair at
    // each step without a check.
    n += EncodeShiftJisChar(unit, out + n);
  }
  if (outCount) *outCount = n;
  return reinterpret_cast<char*>(out);
}

void MacRomanToUtf8InPlace(char* text) { ReplaceInPlace(text, MacRomanToUtf8); }
void Utf8ToMacRomanInPlace(char* text) { ReplaceInPlace(text, Utf8ToMacRoman); }
void AnsiToUtf8InPlace(char* text) { ReplaceInPlace(text, AnsiToUtf8); }
void Utf8ToAnsiInPlace(char* text) { ReplaceInPlace(text, Utf8ToAnsi); }

// Treats the text as being in the interface's own encoding. The room that ReplaceInPlace asks for
// applies to both choices.
void LocalToUtf8InPlace(char* text) {
  ReplaceInPlace(text, InterfaceLanguage == kShiftJisLanguage ? ShiftJisToUtf8 : MacRomanToUtf8);
}
