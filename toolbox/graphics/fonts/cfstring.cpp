// Unicode string objects: creation from zero-terminated text in a named
// encoding, release, and conversion back to zero-terminated text.
#include <cstdint>
#include <cstring>

#include "toolbox/core/memory.h"
#include "toolbox/core/text_charsets.h"
#include "toolbox/graphics/cfstring.h"

namespace {

// Strings are kept as UTF-16 units in a buffer the object owns, and length counts the terminator
// as well as the text. Creation measures the input, has ConvertTextEncoding produce a scratch
// copy, and TakeUnits moves that into a block of the object's own; reading back converts the other
// way into the caller's buffer. kEncodings supplies the converter's selector and the unit size for
// both directions. CFRelease frees the buffer before the object, so neither may be used
// afterwards.
struct EncodingEntry {
  CFStringEncoding encoding;
  TextEncodingSelector selector;
  int32_t bytesPerChar;
};

constexpr EncodingEntry kEncodings[] = {
    {kCFStringEncodingMacRoman, kTextMacRoman, 1},
    {kCFStringEncodingUnicode, kTextUtf16, 2},
    {kCFStringEncodingWindowsLatin1, kTextWindowsLatin, 1},
    {kCFStringEncodingShiftJIS, kTextShiftJis, 1},
    {kCFStringEncodingUTF8, kTextUtf8, 1},
};

// Units (2-byte forms) or bytes before the terminator; the input may be
// unaligned, so units are read byte-wise.
int32_t CStringLength(const char* s, int32_t bytesPerChar) {
  // Both caps leave room for the caller to add one for the terminator. The two-byte cap also keeps
  // the length in bytes, twice the units, within 32 bits.
  if (bytesPerChar == 1) {
    size_t n = strlen(s);
    return n > size_t(INT32_MAX - 1) ? INT32_MAX - 1 : int32_t(n);
  }
  int32_t n = 0;
  while (n < INT32_MAX / 2 - 1 && (s[2 * n] != 0 || s[2 * n + 1] != 0)) ++n;
  return n;
}

CFStringRef NewStringObject() {
  auto* object = reinterpret_cast<CFStringRef>(NewPtrGuarded(Size(sizeof(CFString))));
  if (!object) return nullptr;
  object->length = 0;
  object->buffer = nullptr;
  return object;
}

// The object owns a plain pointer, so converted text (a scratch buffer)
// is copied out rather than kept.
bool TakeUnits(CFStringRef object, const char16_t* units, int32_t count) {
  // On failure the object keeps its null buffer and zero length, which CFStringGetCString and
  // CFRelease both accept.
  if (!units || count <= 0 || count > INT32_MAX / 2) return false;
  auto* buffer = reinterpret_cast<char16_t*>(NewPtrGuarded(Size(count) * 2));
  if (!buffer) return false;
  memcpy(buffer, units, size_t(count) * 2);
  object->buffer = buffer;
  object->length = count;
  return true;
}

}  // namespace

TextEncodingSelector CFStringEncodingToSelector(CFStringEncoding encoding, int32_t* bytesPerChar) {
  for (const EncodingEntry& entry : kEncodings) {
    if (entry.encoding == encoding) {
      if (bytesPerChar) *bytesPerChar = entry.bytesPerChar;
      return entry.selector;
    }
  }
  // An encoding that is not in the table is treated as Windows Latin with one byte per character,
  // so callers get a usable selector instead of an error.
  if (bytesPerChar) *bytesPerChar = 1;
  return kTextWindowsLatin;
}

CFStringRef CFStringCreateWithCString(const char* s, CFStringEncoding encoding) {
  if (!s) return nullptr;
  CFStringRef object = NewStringObject();
  if (!object) return nullptr;
  int32_t bytesPerChar = 1;
  TextEncodingSelector selector = CFStringEncodingToSelector(encoding, &bytesPerChar);
  // The terminator is converted along with the text, so "abc" passes 4 and the stored length
  // includes the end mark.
  int32_t count = CStringLength(s, bytesPerChar) + 1;
  int32_t unitCount = 0;
  Ptr converted = ConvertTextEncoding(s, count, selector, kTextUtf16, &unitCount);
  TakeUnits(object, reinterpret_cast<const char16_t*>(converted), unitCount);
  if (converted) DisposeTempPtr(converted);
  return object;
}

CFStringRef CFStringCreateWithCharacters(const char16_t* units, int32_t n) {
  // The limit on n leaves room for the added terminator. Zero units with a null pointer is valid
  // and gives a string holding just the terminator, with length 1.
  if (n < 0 || n >= INT32_MAX / 2 || (n > 0 && !units)) return nullptr;
  CFStringRef object = NewStringObject();
  if (!object) return nullptr;
  auto* buffer = reinterpret_cast<char16_t*>(NewPtrGuarded(Size(n + 1) * 2));
  if (!buffer) {
    DisposePtr(object);
    return nullptr;
  }
  if (n > 0) memcpy(buffer, units, size_t(n) * 2);
  buffer[n] = 0;
  object->buffer = buffer;
  object->length = n + 1;
  return object;
}

void CFRelease(CFStringRef s) {
  if (!s) return;
  if (s->buffer) DisposePtr(s->buffer);
  DisposePtr(s);
}

bool CFStringGetCString(CFStringRef s, char* buffer, int32_t size, CFStringEncoding encoding) {
  if (!s || !s->buffer || s->length <= 0 || !buffer) return true;
  int32_t bytesPerChar = 1;
  TextEncodingSelector selector = CFStringEncodingToSelector(encoding, &bytesPerChar);
  // Room for the terminator is needed before anything is written.
  if (size < bytesPerChar) return true;
  int32_t count = 0;
  Ptr converted = ConvertTextEncoding(s->buffer, s->length, kTextUtf16, selector, &count);
  // A failed conversion counts as zero bytes; the minimum below then raises that to one
  // terminator, so the caller gets an empty string.
  int64_t bytes = converted ? int64_t(bytesPerChar) * count : 0;
  if (bytes > size) bytes = size;
  // A two-byte form is cut on a unit boundary, never inside a unit.
  if (bytesPerChar == 2) bytes &= ~int64_t(1);
  if (bytes < bytesPerChar) bytes = bytesPerChar;
  if (converted) {
    int64_t available = int64_t(bytesPerChar) * count;
    // The byte count may have been raised above what the converter produced, so the copy stops at
    // the converted data.
    memcpy(buffer, converted, size_t(bytes < available ? bytes : available));
    DisposeTempPtr(converted);
  }
  // The last unit is overwritten even when the text was cut: four converted bytes for "abc" and a
  // size of 3 leave "ab" and a zero.
  buffer[bytes - 1] = 0;
  if (bytesPerChar == 2) buffer[bytes - 2] = 0;
  return true;
}
