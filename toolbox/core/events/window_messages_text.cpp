// The character-set conversions of the message handling.
#include <cstring>

#include "toolbox/core/text_charsets.h"
#include "toolbox/core/window_layer.h"

// Converts characters between the system's encodings and the layer's Mac Roman and Shift-JIS,
// freeing each buffer the converters hand back.
uint8_t MacRomanOfUtf16(char16_t unit) { return Utf16ToMacRomanChar(unit); }

// Bytes below 0x80 are ASCII and the same in both sets; a byte with no UTF-16 result comes back
// unchanged.
uint8_t MacRomanOfWindowsLatin(uint8_t byte) {
  if (byte < 0x80) return byte;
  const char source = static_cast<char>(byte);
  int32_t count = 0;
  char16_t* units = AnsiToUtf16(&source, 1, &count);
  if (!units) return byte;
  const uint8_t result = count > 0 ? Utf16ToMacRomanChar(units[0]) : byte;
  DisposeTempPtr(units);
  return result;
}

// Returns the number of bytes copied, without a terminator: 6 converted bytes and a capacity of 4
// give 4.
int32_t ShiftJisOfUtf16(const char16_t* units, int32_t count, uint8_t* out, int32_t capacity) {
  int32_t length = 0;
  char* bytes = Utf16ToShiftJis(units, count, &length);
  if (!bytes) return 0;
  if (length > capacity) length = capacity;
  if (length > 0) std::memcpy(out, bytes, static_cast<size_t>(length));
  DisposeTempPtr(bytes);
  return length;
}

bool InterfaceTextIsShiftJis() { return InterfaceLanguage == 5; }
