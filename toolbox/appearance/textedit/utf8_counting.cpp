// Character counts and byte counts of UTF-8 text, as the clipboard's style
// scraps count in characters while the editor counts in bytes. Broken
// sequences never stop the walk: a stray continuation byte is resolved
// against the lead byte before it or counts as one character.
#include "toolbox/appearance/extended_textedit.h"
#include "toolbox/core/text_charsets.h"

namespace {

// The length a lead byte announces; longForms: 5- and 6-byte leads too,
// else they count as one byte.
int32_t SequenceLength(uint8_t c, bool longForms) {
  if (c < 0xC0) return 1;
  if (c < 0xE0) return 2;
  if (c < 0xF0) return 3;
  if (c < 0xF8) return 4;
  if (!longForms) return 1;
  if (c < 0xFC) return 5;
  if (c < 0xFE) return 6;
  return 1;
}

// The step from a continuation byte at p: to the end of the character
// whose lead lies up to 5 bytes back when that is more than one byte on.
int32_t ContinuationStep(const uint8_t* text, int32_t p, int32_t end) {
  for (int32_t q = p - 1; q >= 0 && q >= p - 5; --q) {
    uint8_t b = text[q];
    if (b >= 0xC0) {
      int32_t next = NextUtf8Offset(text, q, end);
      return next > p + 1 ? next - p : 1;
    }
    if (b < 0x80) break;
  }
  return 1;
}

int32_t Step(const uint8_t* text, int32_t p, int32_t end, bool longForms) {
  uint8_t c = text[p];
  if (c >= 0x80 && c < 0xC0) return ContinuationStep(text, p, end);
  return SequenceLength(c, longForms);
}

}  // namespace

int32_t Utf8ByteCountOfChars(const char* text, int32_t count, int32_t length) {
  if (!text || count <= 0 || length <= 0) return 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text);
  int32_t p = 0;
  for (int32_t i = 0; i < count && p < length; ++i) {
    int32_t step = Step(bytes, p, length, false);
    p = step > length - p ? length : p + step;
  }
  return p;
}

int32_t Utf8CharCountOfBytes(const char* text, int32_t byteCount) {
  if (!text || byteCount <= 0) return 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text);
  int32_t count = 0;
  for (int32_t p = 0; p < byteCount; ++count) {
    int32_t step = Step(bytes, p, byteCount, true);
    p = step > byteCount - p ? byteCount : p + step;
  }
  return count;
}
