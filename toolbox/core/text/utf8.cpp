// UTF-8 code units, stepping for editors, and the UTF-8 <-> UTF-16
// converters.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "toolbox/core/memory.h"
#include "toolbox/core/text_charsets.h"
#include "toolbox/core/text_tables.h"

// Converts between UTF-8 and UTF-16 and steps through UTF-8 text character by character. Decoding
// goes through DecodeCodePoint, which the single-character, prefix and whole-buffer functions
// share, so they agree on malformed input; the two offset functions look at lead bytes alone. The
// whole-buffer converters allocate for the worst case through NewTextBuffer, which refuses sizes
// below 1 or above INT32_MAX, and report the count really written. Their results carry no added
// terminator.
char* NewTextBuffer(int64_t bytes, uint32_t tag) {
  if (bytes <= 0 || bytes > INT32_MAX) return nullptr;
  return NewTempPtr(Size(bytes), tag);
}

namespace {

// Length of the sequence a byte starts: 1 for ASCII, continuation bytes and
// 0xFE/0xFF, else 2 to 6.
int32_t SequenceLength(uint8_t lead) {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  if (lead < 0xF8) return 4;
  if (lead < 0xFC) return 5;
  if (lead < 0xFE) return 6;
  return 1;
}

bool IsContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// One character as a code point. A malformed or truncated sequence gives
// U+FFFD and consumes its first byte only; a well-formed sequence whose
// value UTF-8 forbids (overlong, surrogate, beyond U+10FFFF) gives U+FFFD
// and consumes the whole sequence, so none of its bytes come back as text.
int32_t DecodeCodePoint(const uint8_t* bytes, int32_t available, uint32_t* point) {
  if (available <= 0) {
    *point = 0;
    return 0;
  }
  uint8_t first = bytes[0];
  if (first < 0xC0) {  // ASCII, or a stray continuation byte taken as Latin-1
    *point = first;
    return 1;
  }
  // Both tables are indexed by sequence length. kLeadBase removes the length marker from the lead
  // byte, and kSmallest is the lowest value that needs that length: C0 80 decodes to 0, below
  // 0x80, so it is overlong.
  static const uint8_t kLeadBase[7] = {0, 0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
  static const uint32_t kSmallest[7] = {0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
  int32_t length = SequenceLength(first);
  // Bytes below 0xC0 have already returned, so a length of 1 here means 0xFE or 0xFF.
  if (length == 1 || length > available) {
    *point = 0xFFFD;
    return 1;
  }
  // Each continuation byte adds six bits. For E2 82 AC the value goes 0x2, 0x82, 0x20AC.
  uint32_t value = uint32_t(first - kLeadBase[length]);
  for (int32_t i = 1; i < length; ++i) {
    if (!IsContinuation(bytes[i])) {
      *point = 0xFFFD;
      return 1;
    }
    value = (value << 6) | (bytes[i] & 0x3F);
  }
  if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
    value = 0xFFFD;
  *point = value;
  return length;
}

int32_t EncodeCodePoint(uint32_t point, uint8_t* out) {
  // Surrogate values take this branch too and come out as '?'. Above it the caller must keep the
  // point at or below 0x10FFFF, or the lead byte would be wrong.
  if (point < 0x10000) return Utf8EncodeChar(char16_t(point), out);
  out[0] = uint8_t(0xF0 | (point >> 18));
  out[1] = uint8_t(0x80 | ((point >> 12) & 0x3F));
  out[2] = uint8_t(0x80 | ((point >> 6) & 0x3F));
  out[3] = uint8_t(0x80 | (point & 0x3F));
  return 4;
}

}  // namespace

int32_t Utf8EncodeCodePoint(uint32_t point, uint8_t* out) {
  return point > 0x10FFFF ? 0 : EncodeCodePoint(point, out);
}

int32_t Utf8DecodeChar(const uint8_t* bytes, char16_t* unit, int32_t available) {
  uint32_t point;
  int32_t used = DecodeCodePoint(bytes, available, &point);
  // One 16-bit unit can't hold a character beyond U+FFFF.
  *unit = point > 0xFFFF ? char16_t(0xFFFD) : char16_t(point);
  return used;
}

int32_t Utf8DecodeUnits(const uint8_t* bytes, int32_t available, char16_t units[2],
                        int32_t* unitCount) {
  uint32_t point;
  int32_t used = DecodeCodePoint(bytes, available, &point);
  if (point > 0xFFFF) {
    // The 20 bits left are split ten and ten: U+1F600 gives 0xF600, then D83D and DE00.
    point -= 0x10000;
    units[0] = char16_t(0xD800 | (point >> 10));
    units[1] = char16_t(0xDC00 | (point & 0x3FF));
    *unitCount = 2;
  } else {
    // With no bytes available the unit is set to 0 but not counted.
    units[0] = char16_t(point);
    *unitCount = used > 0 ? 1 : 0;
  }
  return used;
}

int32_t Utf8EncodeChar(char16_t unit, uint8_t* out) {
  if (unit >= 0xD800 && unit <= 0xDFFF) {
    out[0] = '?';
    return 1;
  }
  if (unit < 0x80) {
    out[0] = uint8_t(unit);
    return 1;
  }
  if (unit < 0x800) {
    out[0] = uint8_t(0xC0 | (unit >> 6));
    out[1] = uint8_t(0x80 | (unit & 0x3F));
    return 2;
  }
  out[0] = uint8_t(0xE0 | (unit >> 12));
  out[1] = uint8_t(0x80 | ((unit >> 6) & 0x3F));
  out[2] = uint8_t(0x80 | (unit & 0x3F));
  return 3;
}

size_t Utf8PrefixLength(const char* text, size_t length, size_t limit) {
  size_t at = 0;
  while (at < length) {
    uint32_t point;
    // The window of four bytes covers every valid character and keeps the cast in range. A 5- or
    // 6-byte lead looks truncated here and counts as a single byte.
    int32_t step = DecodeCodePoint(reinterpret_cast<const uint8_t*>(text) + at,
                                   static_cast<int32_t>(std::min<size_t>(length - at, 4)), &point);
    // A character that would cross the limit is left out whole: a two-byte character at the start
    // with limit 1 gives 0.
    if (step <= 0 || at + static_cast<size_t>(step) > limit) break;
    at += static_cast<size_t>(step);
  }
  return at;
}

int32_t NextUtf8Offset(const uint8_t* text, int32_t offset, int32_t end) {
  if (offset >= end) return end;
  if (offset < 0) return 0;
  uint8_t c = text[offset];
  if (c < 0x80) return offset + 1;
  if (c >= 0xC0) {
    // The lead byte alone decides the step; the bytes after it are not checked. A sequence that
    // would pass the end moves one byte instead, so the result stays within end.
    int32_t next = offset + SequenceLength(c);
    return next > end ? offset + 1 : next;
  }
  // Inside a character: find its lead byte and step to the character's end.
  for (int32_t p = offset - 1; p >= 0 && p >= offset - 5; --p) {
    uint8_t b = text[p];
    if (b >= 0xC0) {
      int32_t next = p + SequenceLength(b);
      // The lead counts only if its sequence reaches beyond this byte and stays within end. In E2
      // 82 AC, offset 1 finds the lead at 0 and goes to 3. Otherwise the byte is stepped over
      // alone.
      return (next > offset + 1 && next <= end) ? next : offset + 1;
    }
    if (b < 0x80) break;
  }
  return offset + 1;
}

int32_t PrevUtf8Offset(const uint8_t* text, int32_t offset, int32_t end) {
  if (offset > end) offset = end;
  // An offset of zero or less comes back as it is, so stepping back stops at the start.
  if (offset <= 0) return offset;
  int32_t p = offset - 1;
  if (p <= 0 || text[p] < 0x80) return p;
  for (int32_t q = p; q >= 0 && q >= p - 6; --q) {
    uint8_t b = text[q];
    // A lead whose sequence covers p is the start of the character: in E2 82 AC, offset 3 gives p
    // = 2 and the result 0. If the sequence ends before p, that byte is a stray and stands alone.
    if (b >= 0xC0) return q + SequenceLength(b) > p ? q : p;
    if (b < 0x80) break;
  }
  return p;
}

char16_t* Utf8ToUtf16(const char* bytes, int32_t start, int32_t count, int32_t* outCount) {
  // The count is cleared before the checks, so a null result goes with a count of 0.
  if (outCount) *outCount = 0;
  if (!bytes || count <= 0 || start < 0) return nullptr;
  // One unit per byte is enough: a surrogate pair comes from four bytes.
  auto* out = reinterpret_cast<char16_t*>(NewTextBuffer(int64_t(count) * 2, TextTag("u8u6")));
  if (!out) return nullptr;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes) + start;
  int32_t n = 0;
  for (int32_t i = 0; i < count;) {
    char16_t units[2];
    int32_t unitCount;
    // At least one byte is available on each turn, so at least one is consumed and the loop must
    // end.
    i += Utf8DecodeUnits(p + i, count - i, units, &unitCount);
    for (int32_t k = 0; k < unitCount; ++k) out[n++] = units[k];
  }
  if (outCount) *outCount = n;
  return out;
}

char* Utf16ToUtf8(const char16_t* units, int32_t start, int32_t count, int32_t* outCount) {
  if (outCount) *outCount = 0;
  if (!units || count <= 0 || start < 0) return nullptr;
  // Three bytes are the most a single unit needs; a surrogate pair takes four of its six. The
  // 64-bit product can't overflow before NewTextBuffer checks it.
  auto* out = reinterpret_cast<uint8_t*>(NewTextBuffer(int64_t(count) * 3, TextTag("u6u8")));
  if (!out) return nullptr;
  const char16_t* p = units + start;
  int32_t n = 0;
  for (int32_t i = 0; i < count; ++i) {
    char16_t u = p[i];
    // The test on i + 1 comes before the read of the next unit. A high surrogate at the very end
    // therefore falls to Utf8EncodeChar and becomes '?'.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
      // The highest pair, DBFF DFFF, gives 0x10FFFF, so the point is within what EncodeCodePoint
      // accepts.
      uint32_t point = 0x10000 + ((uint32_t(u) - 0xD800) << 10) + (uint32_t(p[i + 1]) - 0xDC00);
      n += EncodeCodePoint(point, out + n);
      ++i;
    } else {
      n += Utf8EncodeChar(u, out + n);
    }
  }
  if (outCount) *outCount = n;
  return reinterpret_cast<char*>(out);
}

char* Latin1ToUtf8(const char* bytes, int32_t count, int32_t* outCount) {
  if (outCount) *outCount = 0;
  if (!bytes || count <= 0) return nullptr;
  auto* out = reinterpret_cast<uint8_t*>(NewTextBuffer(int64_t(count) * 2, TextTag("l1u8")));
  if (!out) return nullptr;
  int32_t n = 0;
  // The cast through uint8_t prevents sign extension of bytes from 0x80 up. Byte E9 becomes C3 A9,
  // and no byte needs more than the two allotted.
  for (int32_t i = 0; i < count; ++i) n += Utf8EncodeChar(char16_t(uint8_t(bytes[i])), out + n);
  if (outCount) *outCount = n;
  return reinterpret_cast<char*>(out);
}

char16_t* BytesToUnicodeWithHighByte(const char* bytes, int32_t count, int32_t* outCount,
                                     uint16_t highPart) {
  if (outCount) *outCount = 0;
  if (!bytes || count <= 0) return nullptr;
  auto* out = reinterpret_cast<char16_t*>(NewTextBuffer(int64_t(count) * 2, TextTag("b2u6")));
  if (!out) return nullptr;
  // The high part is ORed in, not added: 0xF000 with byte 0x41 gives 0xF041.
  for (int32_t i = 0; i < count; ++i) out[i] = char16_t(highPart | uint8_t(bytes[i]));
  if (outCount) *outCount = count;
  return out;
}
