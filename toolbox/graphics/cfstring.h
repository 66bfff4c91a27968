// Small reference-counted Unicode string objects that the interface code
// passes around (static texts, buttons, alerts, menu items), and the one
// drawing service built on them: a string laid out in a rectangle, broken
// at line ends and optionally at word boundaries, aligned left, centred or
// right.
#pragma once

#include <cstdint>

#include "toolbox/core/quickdraw_types.h"
#include "toolbox/core/text_charsets.h"

// A counted UTF-16 buffer in machine order. length counts the units with
// the terminating zero unit; buffer is null (and length 0) when the text
// could not be converted.
struct CFString {
  int32_t length;
  char16_t* buffer;
};
using CFStringRef = CFString*;

using CFStringEncoding = uint32_t;
enum : CFStringEncoding {
  kCFStringEncodingMacRoman = 0,
  kCFStringEncodingUnicode = 0x100,
  kCFStringEncodingWindowsLatin1 = 0x500,
  kCFStringEncodingShiftJIS = 0x600,
  kCFStringEncodingUTF8 = 0x08000100,
};

// The text-conversion selector of an encoding constant and the bytes per
// character of its zero-terminated form (unknown constants: Windows Latin).
TextEncodingSelector CFStringEncodingToSelector(CFStringEncoding encoding, int32_t* bytesPerChar);

// The string with its terminator converted to UTF-16. Null for a null
// string or when the object cannot be allocated (memory alert, MemError
// -108).
CFStringRef CFStringCreateWithCString(const char* s, CFStringEncoding encoding);
// n units copied and a zero unit added; null for a negative count.
CFStringRef CFStringCreateWithCharacters(const char16_t* units, int32_t n);
void CFRelease(CFStringRef s);

// Fills buffer (size bytes) with the text in that encoding, cut to fit and
// always terminated (two zero bytes for UTF-16). Always true; a null
// object or one without text leaves the buffer untouched.
bool CFStringGetCString(CFStringRef s, char* buffer, int32_t size, CFStringEncoding encoding);

// Alignment of DrawStringTextBox.
enum : int16_t {
  kTextBoxAlignRight = -1,
  kTextBoxAlignLeft = 0,
  kTextBoxAlignCenter = 1,
};

// Lays the string out in r with the current port's font, drawing it when
// draw is set. Reports the width used (the box width when wrapping, else
// the widest line), the height used and r.top + ascent - the final line
// position. Each output is optional.
void DrawStringTextBox(bool draw, CFStringRef s, bool wrap, const Rect* r, int16_t align,
                       int16_t* outWidth, int16_t* outHeight, int16_t* outOffset);
