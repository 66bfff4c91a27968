// Unicode case mapping and comparison, zero-terminated UTF-16 strings, the
// writing direction of a character, and byte swapping.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "toolbox/core/memory.h"
#include "toolbox/core/text_charsets.h"

namespace text_case_direction_test {

// Upcasing goes to the titlecase form, so 0x01C6 gives 0x01C5 and not 0x01C4. Downcasing is the
// reverse lookup, and where several characters share a capital the lowest code wins: both 0x03C2
// and 0x03C3 upcase to 0x03A3, which therefore comes back as 0x03C2. A round trip may change the
// character.
TEST(UnicodeCase, UpcasesByTitlecaseAndDowncasesByFirstMatch) {
  struct Case {
    char16_t in, up, down;
  } cases[] = {
      {0x00E9, 0x00C9, 0x00E9},
      {0x00C9, 0x00C9, 0x00E9},
      {0x00DF, 0x00DF, 0x00DF},  // no single-unit capital
      {0x03A3, 0x03A3, 0x03C2},  // final sigma comes first
      {0x039C, 0x039C, 0x00B5},  // the micro sign comes first
      {0x0399, 0x0399, 0x0345},
      {0x01C6, 0x01C5, 0x01C6},
      {0x01C5, 0x01C5, 0x01C4},
      {u'1', u'1', u'1'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UpcaseUnicodeChar(c.in), c.up) << std::hex << int(c.in);
    EXPECT_EQ(DowncaseUnicodeChar(c.in), c.down) << std::hex << int(c.in);
  }
}

TEST(UnicodeCase, TextInPlaceAndUtf8Upcase) {
  char16_t text[] = {u'a', 0x00E9, u'Z', 0x0436};
  UpcaseUnicodeText(text, 4);
  EXPECT_EQ(std::u16string(text, 4), (std::u16string{u'A', 0x00C9, u'Z', 0x0416}));
  DowncaseUnicodeText(text, 4);
  EXPECT_EQ(std::u16string(text, 4), (std::u16string{u'a', 0x00E9, u'z', 0x0436}));

  // The accented letter changes only its second byte, from A9 to 89. The four-byte character lies
  // outside the 16-bit range of the case mapping and must come through whole.
  char* upper = Utf8Upcase("caf\xC3\xA9 \xF0\x9F\x8E\xB5");
  ASSERT_NE(upper, nullptr);
  EXPECT_STREQ(upper, "CAF\xC3\x89 \xF0\x9F\x8E\xB5");
  DisposeTempPtr(upper);
}

TEST(UnicodeStrings, CompareCopyAndAppend) {
  EXPECT_EQ(UnicodeCompareNoCase(u"Caf\u00C9", u"cAF\u00E9"), 0);
  // A string that is only the beginning of the other counts as different; 0 is kept for equal
  // strings.
  EXPECT_EQ(UnicodeCompareNoCase(u"abc", u"abcd"), 1);
  EXPECT_EQ(UnicodeCompareNoCase(u"", u""), 0);
  char16_t buffer[32];
  UnicodeStrCopy(buffer, u"ab");
  UnicodeStrCat(buffer, u"cd");
  EXPECT_EQ(UnicodeStrLen(buffer), 4);
  EXPECT_EQ(std::u16string(buffer), u"abcd");
  UnicodeCopyMacRoman(buffer, "caf\x8E");
  EXPECT_EQ(std::u16string(buffer), u"caf\u00E9");
  UnicodeAppendMacRoman(buffer, " \xDB");
  EXPECT_EQ(std::u16string(buffer), u"caf\u00E9 \u20AC");
  // As with the comparison above, 0 means equal despite the function's name. The two calls after
  // it make each side the shorter one in turn.
  EXPECT_EQ(UnicodeEqualsMacRoman(u"caf\u00E9", "caf\x8E"), 0);
  EXPECT_EQ(UnicodeEqualsMacRoman(u"caf\u00E9", "caf"), 1);
  EXPECT_EQ(UnicodeEqualsMacRoman(u"caf", "caf\x8E"), 1);
}

TEST(FindCharInString, FindsTheFirstOccurrence) {
  // The literal is split because a hex escape takes every hex digit after it, and the b would
  // become part of the number.
  const char* s = "a\x8E" "b\x8E";
  EXPECT_EQ(FindCharInString(s, 0x8E), s + 1);
  EXPECT_EQ(FindCharInString(s, 'z'), nullptr);
}

// The blocks are tried at their edges: 0x0590 and 0x05FF are still class 2, while 0x0750, just
// past 0x074F, falls back to 0. The presentation form 0xFB1D is 0 as well, although it is a Hebrew
// letter.
TEST(CharDirection, ClassesByBlock) {
  struct Case {
    char16_t unit;
    int direction;
  } cases[] = {{0x05D0, 2}, {0x0590, 2}, {0x05FF, 2}, {0x0627, 1}, {0x074F, 1}, {0x0750, 0},
               {0x0780, 1}, {0xFB50, 1}, {0xFDFF, 1}, {0xFE70, 1}, {0xFEFF, 1}, {0x0531, 0},
               {0xFB1D, 0}, {u'a', 0}};
  for (const Case& c : cases) EXPECT_EQ(GetCharDirectionClass(c.unit), c.direction) << std::hex << int(c.unit);
}

TEST(ByteSwap, SwapsLongsShortsAndRects) {
  EXPECT_EQ(SwapLong(0x11223344u), 0x44332211u);
  uint8_t shorts[] = {1, 2, 3, 4, 5};
  SwapShortArray(shorts, 5);  // the odd last byte stays
  EXPECT_EQ(std::string(reinterpret_cast<char*>(shorts), 5), std::string("\2\1\4\3\5", 5));
  SwapShortArray(shorts, 1);
  EXPECT_EQ(shorts[0], 2);
  uint8_t longs[] = {1, 2, 3, 4, 5, 6, 7};
  // The count is in bytes: one full group of four is reversed and the remaining three stay as they
  // are.
  SwapLongArray(longs, 7);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(longs), 7), std::string("\4\3\2\1\5\6\7", 7));
  // The fields are top, left, bottom, right. The negative bottom checks the sign: -2 is 0xFFFE,
  // which swaps to 0xFEFF, or -257.
  Rect r = {0x0102, 0x0304, -2, 0x0A00};
  SwapRect(&r);
  EXPECT_EQ(r.top, 0x0201);
  EXPECT_EQ(r.left, 0x0403);
  EXPECT_EQ(r.bottom, int16_t(0xFEFF));
  EXPECT_EQ(r.right, 0x000A);
}

}  // namespace text_case_direction_test
