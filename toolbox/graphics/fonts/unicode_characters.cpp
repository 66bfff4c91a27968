// Single characters to UTF-16 (Mac OS Roman bytes and keyboard bytes with
// Shift-JIS lead bytes) and whole text files read as Unicode text.
#include <cstdint>
#include <cstdio>

#include "toolbox/core/events.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/text_charsets.h"
#include "toolbox/core/text_encoding.h"
#include "toolbox/core/text_tables.h"
#include "toolbox/graphics/unicode_text.h"

namespace {

// A lead byte waits this many ticks for its trail byte.
constexpr uint32_t kLeadByteTicks = 60;

// Holds the first byte of a two-byte character between calls, with the tick at which it arrived.
struct WaitingLeadByte {
  bool waiting;
  uint8_t byte;
  uint32_t since;
};
WaitingLeadByte gLeadByte = {false, 0, 0};

bool IsShiftJisLeadByte(uint8_t byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

}  // namespace

char16_t MacRomanCharToUnicode(uint8_t byte) { return MacRomanByteToUnit(byte); }

// Returns 0 for a lead byte and keeps it for the next call, which converts both bytes together. A
// lead byte that has waited too long is dropped, and the new byte is treated as a fresh one.
char16_t KeyByteToUnicode(uint8_t byte) {
  uint32_t now = TickCount();
  // The unsigned subtraction stays right when the tick counter wraps. A wait of exactly 60 ticks
  // still pairs.
  if (gLeadByte.waiting && now - gLeadByte.since > kLeadByteTicks) gLeadByte.waiting = false;
  if (gLeadByte.waiting) {
    gLeadByte.waiting = false;
    const char pair[2] = {char(gLeadByte.byte), char(byte)};
    int32_t count = 0;
    char16_t* units = ShiftJisToUtf16(pair, 2, &count);
    char16_t unit = units && count > 0 ? units[0] : 0;
    if (units) DisposeTempPtr(units);
    return unit;
  }
  if (IsShiftJisLeadByte(byte)) {
    gLeadByte = {true, byte, now};
    return 0;
  }
  return MacRomanCharToUnicode(byte);
}

// Null means an empty, oversized or unreadable file, or a failed conversion.
Ptr ReadTextFileUnicode(FILE* file, TextEncodingSelector selector, int32_t* outLength) {
  if (outLength) *outLength = 0;
  if (!file) return nullptr;
  if (fseeko(file, 0, SEEK_END) != 0) return nullptr;
  off_t size = ftello(file);
  if (size <= 0 || size > off_t(INT32_MAX) || fseeko(file, 0, SEEK_SET) != 0) return nullptr;
  Ptr bytes = NewPtrGuarded(Size(size));
  if (!bytes) return nullptr;
  Ptr result = nullptr;
  if (fread(bytes, 1, size_t(size), file) == size_t(size)) {
    int16_t markLength = 0;
    TextEncodingSelector from = DetectTextEncoding(bytes, int32_t(size), &markLength);
    // The mark is left out of the text: a 10-byte UTF-16 file with a 2-byte mark leaves 8 bytes,
    // or 4 units.
    int32_t count = int32_t(size) - markLength;
    // UTF-16 forms are counted in units.
    if ((from & kTextKindMask) >= kTextUtf16BigEndian) count /= 2;
    result = ConvertTextEncoding(bytes + markLength, count, from, selector, outLength);
  }
  DisposePtr(bytes);
  return result;
}
