// The guess of a text's character set and line ends.
#include <cstdint>

#include "toolbox/core/text_charsets.h"
#include "toolbox/core/text_encoding.h"
#include "toolbox/core/text_tables.h"

namespace {

// How typical each byte 0x80-0xFF is of code page 437, Windows Latin and
// Mac Roman text.
constexpr int8_t kCp437Scores[128] = {
    0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0,
    0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, -2, 0, -2, 0, 0,
    1, 1, 1, 1, 1, 0, -2, -2, 0, -2, -2, -2, -2, -2, 0, 0,
    -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2,
    -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2,
    -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2,
    -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2,
    -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2,
};
// Indexed by the byte minus 0x80, sixteen to a row. Byte 0xE9 adds 1 here, 0 in the Mac Roman
// table and -2 in the code page 437 table.
constexpr int8_t kWindowsLatinScores[128] = {
    1, -2, 0, -2, -2, -2, -2, -2, 0, -2, -2, 0, 0, -2, 0, -2,
    -2, 0, 0, 0, 0, 0, 0, -2, 0, 0, 0, -2, 1, -2, 0, 0,
    0, 0, -2, 0, -2, -2, 0, 0, -2, 0, -2, 0, -2, 0, 0, -2,
    0, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, 0, -2, -2, -2, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -2, 0,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, -2, 1, 1, 1, 1, 1, 1, 1, 1,
};
constexpr int8_t kMacRomanScores[128] = {
    0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    -2, 0, -2, 0, 0, 0, -2, 0, 0, 0, 0, 0, 0, -2, 0, 0,
    -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -1, -2, -2, -2, 0, 0,
    0, 0, -2, -2, -2, -2, -2, 0, 0, 0, -2, 0, 0, 0, 0, 0,
    -2, -2, 0, 0, 0, 0, -2, -2, 0, 0, -2, 0, -2, -2, -2, -2,
    -2, 0, 0, 0, -2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    -2, 0, 0, 0, 0, -2, 0, 0, -2, -2, -2, -2, -2, 0, 0, -2,
};

bool IsShiftJisLead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// The early exit relies on the table being sorted by rising code.
bool IsShiftJisCode(uint16_t code) {
  for (int i = 0; i < kShiftJisTableSize - 1; ++i) {
    if (ShiftJisTable[i].code == code) return true;
    if (ShiftJisTable[i].code > code) return false;
  }
  return false;
}

// +1 for every CR followed by LF, -1 for every other CR, over positions
// 0 to units - 2.
int32_t LineEndBalance(const uint8_t* p, int32_t length, int kind) {
  int unitBytes = (kind == kTextUtf16BigEndian || kind == 7) ? 2 : 1;
  // The division drops an odd last byte of 16-bit text, so unitAt does not read past the end.
  int32_t units = length / unitBytes;
  auto unitAt = [&](int32_t i) -> uint16_t {
    if (unitBytes == 1) return p[i];
    const uint8_t* q = p + 2 * i;
    return kind == kTextUtf16BigEndian ? uint16_t((q[0] << 8) | q[1]) : uint16_t(q[0] | (q[1] << 8));
  };
  int32_t balance = 0;
  for (int32_t i = 0; i + 1 < units; ++i)
    if (unitAt(i) == '\r') balance += unitAt(i + 1) == '\n' ? 1 : -1;
  return balance;
}

// Each candidate gathers evidence in one pass over the bytes, and the totals are compared
// afterwards. ASCII bytes count only through carriage returns and zeros.
int GuessCharacterSet(const uint8_t* p, int32_t length) {
  int32_t crBalance = 0, shiftJis = 0, utf8 = 0;
  int32_t cp437 = 0, windowsLatin = 0, macRoman = 0;
  bool evenNul = false, oddNul = false;
  for (int32_t i = 0; i < length; ++i) {
    uint8_t b = p[i];
    if (b == '\r') crBalance += (i + 1 < length && p[i + 1] == '\n') ? 1 : -1;
    // Zeros betray 16-bit text: "A" is 00 41 with the high byte first, a zero at an even offset,
    // and 41 00 the other way round, a zero at an odd one.
    if (b == 0) (i % 2 == 0 ? evenNul : oddNul) = true;
    if (b < 0x80) continue;
    // A pair missing from the table sets the count to -1, which rules Shift-JIS out for the rest
    // of the text. The UTF-8 count below uses -1 in the same way.
    if (shiftJis >= 0 && i + 1 < length && IsShiftJisLead(b))
      shiftJis = IsShiftJisCode(uint16_t((b << 8) | p[i + 1])) ? shiftJis + 1 : -1;
    if (utf8 >= 0) {
      char16_t units[2];
      int32_t unitCount;
      Utf8DecodeUnits(p + i, length - i, units, &unitCount);
      utf8 = units[0] != 0xFFFD ? utf8 + 1 : -1;
    }
    cp437 += kCp437Scores[b - 0x80];
    windowsLatin += kWindowsLatinScores[b - 0x80];
    macRoman += kMacRomanScores[b - 0x80];
  }
  // Zero bytes override every score, and text with zeros at both even and odd offsets is taken as
  // big-endian.
  if (evenNul) return kTextUtf16BigEndian;
  if (oddNul) return 7;

  int result = cp437 > windowsLatin ? kTextCp437 : kTextWindowsLatin;
  int32_t best = cp437 > windowsLatin ? cp437 : windowsLatin;
  // Line ends settle a tie. Pure ASCII scores 0 everywhere, so it becomes Mac Roman, unless CRLF
  // pairs outnumber lone CRs, which leaves Windows Latin.
  if (macRoman > best || (macRoman == best && crBalance <= 0)) result = kTextMacRoman;
  if (macRoman > best) best = macRoman;
  if (shiftJis > best) result = kTextShiftJis;
  // Tested last, so UTF-8 also overrides Shift-JIS. With best at 3 it needs a count of at least 7.
  if (utf8 > 2 * best) result = kTextUtf8;
  return result;
}

}  // namespace

TextEncodingSelector DetectTextEncoding(const void* bytes, int32_t length, int16_t* markLength) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  // A null pointer or a negative length is treated as empty text, so no byte is read below.
  if (!p || length < 0) length = 0;
  int16_t mark = 0;
  int kind;
  if (length >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
    kind = kTextUtf8;
    mark = 3;
  } else if (length >= 2 && p[0] == 0xFE && p[1] == 0xFF) {
    kind = kTextUtf16BigEndian;
    mark = 2;
  } else if (length >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
    kind = 7;
    mark = 2;
  } else {
    kind = GuessCharacterSet(p, length);
  }
  if (markLength) *markLength = mark;
  // The mark is left out of the count. Two CRLF pairs and one lone CR give a balance of 1 and set
  // the flag; a tie does not.
  if (LineEndBalance(p + mark, length - mark, kind) > 0) return kind | kLineEndsCRLF;
  return kind;
}
