// Unicode case mapping and comparison, zero-terminated UTF-16 strings, the
// writing direction of a character, and byte swapping of big-endian data.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "toolbox/core/memory.h"
#include "toolbox/core/text_charsets.h"
#include "toolbox/core/text_tables.h"

namespace {
// Maps case through one table of source and mapping pairs, and handles zero-terminated UTF-16
// strings, Mac Roman text beside them, and byte order. Upcasing searches the table by source,
// downcasing by mapping, and both leave out its last entry. The string functions get no buffer
// sizes, so destinations must have room for the text and a zero unit.
constexpr int kCasePairs = kCaseTableSize - 1;
}

// The binary search relies on the pairs being sorted by source. A character without a pair is
// returned as it is.
char16_t UpcaseUnicodeChar(char16_t unit) {
  const CasePair* end = CaseTable + kCasePairs;
  const CasePair* it = std::lower_bound(CaseTable, end, unit,
                                        [](const CasePair& p, char16_t u) { return p.source < u; });
  return (it != end && it->source == unit) ? char16_t(it->mapping) : unit;
}

// The first pair in source order decides, so U+039C lowers to the micro sign.
char16_t DowncaseUnicodeChar(char16_t unit) {
  // The pairs are not ordered by mapping, so this direction has to scan them one by one.
  for (int i = 0; i < kCasePairs; ++i)
    if (CaseTable[i].mapping == unit) return char16_t(CaseTable[i].source);
  return unit;
}

void UpcaseUnicodeText(char16_t* units, int32_t count) {
  for (int32_t i = 0; units && i < count; ++i) units[i] = UpcaseUnicodeChar(units[i]);
}

void DowncaseUnicodeText(char16_t* units, int32_t count) {
  for (int32_t i = 0; units && i < count; ++i) units[i] = DowncaseUnicodeChar(units[i]);
}

char* Utf8Upcase(const char* text) {
  if (!text) return nullptr;
  int32_t unitCount = 0;
  // Including the NUL in the count makes the result a terminated string, which is why its length
  // need not be reported. The caller owns it.
  char16_t* units = Utf8ToUtf16(text, 0, int32_t(strlen(text)) + 1, &unitCount);
  if (!units) return nullptr;
  UpcaseUnicodeText(units, unitCount);
  char* result = Utf16ToUtf8(units, 0, unitCount, nullptr);
  DisposeTempPtr(units);
  return result;
}

// Tells only equal (0) from different (1) and gives no sort order. Two null pointers are equal;
// one null differs from any string.
int UnicodeCompareNoCase(const char16_t* a, const char16_t* b) {
  if (!a || !b) return a == b ? 0 : 1;
  for (;; ++a, ++b) {
    if (DowncaseUnicodeChar(*a) != DowncaseUnicodeChar(*b)) return 1;
    if (*a == 0) return 0;
  }
}

int32_t UnicodeStrLen(const char16_t* s) {
  int32_t n = 0;
  while (s && s[n]) ++n;
  return n;
}

// A null source gives an empty string. The length is taken before anything is written, and memmove
// allows the two to overlap.
void UnicodeStrCopy(char16_t* destination, const char16_t* source) {
  int32_t n = UnicodeStrLen(source);
  if (n) memmove(destination, source, size_t(n) * 2);
  destination[n] = 0;
}

void UnicodeStrCat(char16_t* destination, const char16_t* source) {
  UnicodeStrCopy(destination + UnicodeStrLen(destination), source);
}

// Returns 0 when the texts are equal, like strcmp, despite its name. If one string ends first, its
// zero unit differs from the other's character and the result is 1.
int UnicodeEqualsMacRoman(const char16_t* s, const char* macRoman) {
  for (;; ++s, ++macRoman) {
    if (*s != MacRomanByteToUnit(uint8_t(*macRoman))) return 1;
    if (*s == 0) return 0;
  }
}

// Writes one unit per byte, so the destination needs strlen(macRoman) + 1 units.
void UnicodeCopyMacRoman(char16_t* destination, const char* macRoman) {
  while (*macRoman) *destination++ = MacRomanByteToUnit(uint8_t(*macRoman++));
  *destination = 0;
}

void UnicodeAppendMacRoman(char16_t* destination, const char* macRoman) {
  UnicodeCopyMacRoman(destination + UnicodeStrLen(destination), macRoman);
}

// Searching for 0 returns null, whereas strchr would return the terminator.
const char* FindCharInString(const char* s, uint8_t c) {
  for (; s && *s; ++s)
    if (uint8_t(*s) == c) return s;
  return nullptr;
}

// Gives 2 for the Hebrew block, 1 for the Arabic, Syriac and Thaana ranges and the Arabic
// presentation forms, and 0 for everything else.
int GetCharDirectionClass(char16_t u) {
  if (u >= 0x0590 && u <= 0x05FF) return 2;
  if ((u >= 0x0600 && u <= 0x074F) || (u >= 0x0780 && u <= 0x07BF) || (u >= 0xFB50 && u <= 0xFDFF) ||
      (u >= 0xFE70 && u <= 0xFEFF))
    return 1;
  return 0;
}

// Reverses the four bytes: 0x11223344 becomes 0x44332211.
uint32_t SwapLong(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

// The length is in bytes, not elements, and an odd last byte is left alone. Working on bytes means
// the data need not be aligned.
void SwapShortArray(void* data, int32_t length) {
  auto* p = static_cast<uint8_t*>(data);
  for (int32_t i = 0; i + 1 < length; i += 2) std::swap(p[i], p[i + 1]);
}

void SwapLongArray(void* data, int32_t length) {
  auto* p = static_cast<uint8_t*>(data);
  // Only complete groups of four are swapped: with a length of 10, bytes 8 and 9 stay as they are.
  for (int32_t i = 0; i + 3 < length; i += 4) {
    std::swap(p[i], p[i + 3]);
    std::swap(p[i + 1], p[i + 2]);
  }
}

void SwapRect(Rect* r) {
  // The unsigned casts keep the sign of a negative coordinate from spreading into the shifted
  // bits: -2 is 0xFFFE and becomes 0xFEFF.
  auto swap16 = [](int16_t v) { return int16_t(uint16_t((uint16_t(v) >> 8) | (uint16_t(v) << 8))); };
  r->top = swap16(r->top);
  r->left = swap16(r->left);
  r->bottom = swap16(r->bottom);
  r->right = swap16(r->right);
}
