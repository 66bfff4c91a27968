// The selector-driven converter with its line ends, and the converters of
// each character set: Mac Roman, Windows Latin, code page 437, Shift-JIS,
// entity text, and the in-place conversions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "toolbox/core/memory.h"
#include "toolbox/core/text_charsets.h"

namespace text_conversion_test {

// Takes over the converter's buffer: the units are copied out and the buffer is disposed of here.
// The count is a reference because the order in which the arguments are evaluated is not fixed,
// and a plain int could be copied before the converter sets it. A null buffer gives an empty
// string.
std::u16string TakeUnits(char16_t* p, const int32_t& n) {  // n read after the call filled it
  std::u16string s = p ? std::u16string(p, size_t(n)) : std::u16string();
  DisposeTempPtr(p);
  return s;
}

std::string TakeBytes(char* p, const int32_t& n) {  // n read after the call filled it
  std::string s = p ? std::string(p, size_t(n)) : std::string();
  DisposeTempPtr(p);
  return s;
}

// Passes the length in bytes, so it suits only the byte-based character sets; UTF-16 text is
// counted in units and has its own test below.
std::string Convert(const std::string& text, TextEncodingSelector from, TextEncodingSelector to) {
  int32_t n = 0;
  return TakeBytes(ConvertTextEncoding(text.data(), int32_t(text.size()), from, to, &n), n);
}

// ---- ConvertTextEncoding ----

TEST(ConvertTextEncoding, ZeroCountGivesNoBuffer) {
  // Starts at a value other than zero so that the converter's own write of 0 can be seen.
  int32_t n = 5;
  EXPECT_EQ(ConvertTextEncoding("abc", 0, kTextUtf8, kTextMacRoman, &n), nullptr);
  EXPECT_EQ(n, 0);
}

TEST(ConvertTextEncoding, RewritesLineEnds) {
  // A selector combines a character set with a line-end code. The source code says which sequence
  // counts as a line end, the target code what is written in its place.
  struct Case {
    std::string text;
    TextEncodingSelector from, to;
    std::string expected;
  } cases[] = {
      {"a\r\nb", kTextUtf8 | kLineEndsCRLF, kTextMacRoman | kLineEndsCR, "a\rb"},
      {"a\r\n", kTextUtf8 | kLineEndsCRLF, kTextMacRoman | kLineEndsCR, "a\r"},  // at the very end too
      {"a\rb\rc", kTextMacRoman | kLineEndsCR, kTextMacRoman | kLineEndsCRLF, "a\r\nb\r\nc"},
      {"a\nb", kTextMacRoman | kLineEndsLF, kTextMacRoman | kLineEndsCR, "a\rb"},
      // Detected source line ends.
      {"x\ny", kTextMacRoman | kLineEndsDetect, kTextMacRoman | kLineEndsCRLF, "x\r\ny"},
      {"x\r\ny\r\n", kTextMacRoman | kLineEndsDetect, kTextMacRoman | kLineEndsLF, "x\ny\n"},
      {"x\ry", kTextMacRoman | kLineEndsDetect, kTextMacRoman | kLineEndsLF, "x\ny"},
      // Target 0xE0 keeps line ends; codes 0x60-0xC0 convert none.
      {"a\r\nb\rc\n", kTextMacRoman | kLineEndsCRLF, kTextMacRoman | kLineEndsDetect, "a\r\nb\rc\n"},
      {"a\r\nb", kTextMacRoman | kLineEndsCRLF, kTextMacRoman | 0x80, "a\r\nb"},
      {"a\rb", kTextMacRoman | 0x60, kTextMacRoman | kLineEndsLF, "a\rb"},
  };
  for (const Case& c : cases) EXPECT_EQ(Convert(c.text, c.from, c.to), c.expected) << c.text;
}

// The last two cases show the entity set working both ways: markup characters are escaped on the
// way out, and a br tag is read back as a CR.
TEST(ConvertTextEncoding, ConvertsBetweenCharacterSets) {
  struct Case {
    std::string text;
    TextEncodingSelector from, to;
    std::string expected;
  } cases[] = {
      {"caf\xC3\xA9 \xE2\x82\xAC", kTextUtf8, kTextMacRoman, "caf\x8E \xDB"},
      {"caf\x8E", kTextMacRoman, kTextWindowsLatin, "caf\xE9"},
      {"caf\xE9", kTextWindowsLatin, kTextCp437, "caf\x82"},
      {"\x82\xA0", kTextShiftJis, kTextUtf8, "\xE3\x81\x82"},
      {"a<b&\xC3\xA9", kTextUtf8, kTextEntities, "a&lt;b&amp;&eacute;"},
      {"&eacute;<br>", kTextEntities, kTextUtf8, "\xC3\xA9\r"},
  };
  for (const Case& c : cases) EXPECT_EQ(Convert(c.text, c.from, c.to), c.expected) << c.text;
}

TEST(ConvertTextEncoding, Utf16CountsAreUnitsAndBigEndianIsSwapped) {
  const char16_t units[] = {u'h', 0x00E9, u'\r', u'x'};
  // Counts are units on both sides, so n is 4 although the buffer holds 8 bytes, and the
  // comparison has to name the 8 itself.
  int32_t n = 0;
  // Machine order to big-endian: 4 units in, 4 units out, bytes swapped.
  char* big = ConvertTextEncoding(units, 4, kTextUtf16 | kLineEndsDetect, kTextUtf16BigEndian | kLineEndsDetect, &n);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(std::string(big, 8), std::string("\0h\0\xE9\0\r\0x", 8));
  // And back, with CR made CR LF.
  char* back = ConvertTextEncoding(big, 4, kTextUtf16BigEndian | kLineEndsCR, kTextUtf16 | kLineEndsCRLF, &n);
  DisposeTempPtr(big);
  EXPECT_EQ(TakeUnits(reinterpret_cast<char16_t*>(back), n), (std::u16string{u'h', 0x00E9, u'\r', u'\n', u'x'}));
}

// This converter takes no length and reads up to the terminator, which it converts and counts too:
// one byte for the accented letter, one CR for the CR LF pair, the x and the zero make 4. The
// expected strings give their length because a plain literal would stop at the zero.
TEST(ConvertUtf8Text, KeepsTheTerminatorAndPicksCrLfFromTheText) {
  int32_t n = 0;
  EXPECT_EQ(TakeBytes(ConvertUtf8Text("\xC3\xA9\r\nx", kTextMacRoman | kLineEndsCR, &n), n),
            std::string("\x8E\rx\0", 4));
  EXPECT_EQ(TakeBytes(ConvertUtf8Text("a\rb", kTextMacRoman | kLineEndsLF, &n), n), std::string("a\nb\0", 4));
}

// ---- 8-bit tables ----

TEST(MacRoman, EncodesByTableSymbolFontOrQuestionMark) {
  // The table is asked first, so 0xF8FF gives its own byte 0xF0. Units from the symbol font range
  // give their low byte, as 0xF041 gives 0x41, and what is left becomes a question mark.
  struct Case {
    char16_t unit;
    uint8_t byte;
  } cases[] = {{u'A', 'A'}, {0x20AC, 0xDB}, {0xF8FF, 0xF0}, {0x00E9, 0x8E}, {0xF041, 0x41},
               {0xF0FF, 0xFF}, {0x4E00, '?'}, {0xFFFD, '?'}};
  for (const Case& c : cases) EXPECT_EQ(Utf16ToMacRomanChar(c.unit), c.byte) << std::hex << int(c.unit);
}

TEST(WindowsLatin, EncodesReplacementCharacterAs7F) {
  // The Windows Latin table starts at byte 0x7F and holds U+FFFD there, ahead of the unassigned
  // bytes, so that is where the replacement character lands. It does not come back: 0x7F decodes
  // as ASCII.
  EXPECT_EQ(Utf16ToAnsiChar(0xFFFD), 0x7F);
  EXPECT_EQ(Utf16ToAnsiChar(0x20AC), 0x80);
  EXPECT_EQ(Utf16ToAnsiChar(0x00E9), 0xE9);
  EXPECT_EQ(Utf16ToAnsiChar(0x4E00), '?');
  int32_t n = 0;
  // Unassigned bytes decode as U+FFFD; 0x7F stays ASCII.
  EXPECT_EQ(TakeUnits(AnsiToUtf16("\x81\x7F\x80", 3, &n), n), (std::u16string{0xFFFD, 0x7F, 0x20AC}));
}

TEST(Cp437, UnknownUnitsBecomeQuestionMarks) {
  // Unlike the Mac Roman encoder, this one gives a symbol font unit such as 0xF041 no special
  // treatment.
  const char16_t units[] = {0x00C7, 0x2591, 0xF041, 0x20AC};
  int32_t n = 0;
  EXPECT_EQ(TakeBytes(Utf16ToCp437(units, 4, &n), n), "\x80\xB0??");
  // Cp437ToUtf8 reports no count, so the expected size is given directly: 2 bytes for the letter
  // and 3 for the shade block.
  EXPECT_EQ(TakeBytes(Cp437ToUtf8("\x80\xB0", 2), 5), "\xC3\x87\xE2\x96\x91");
}

TEST(Utf8ToMacRoman, EachCharacterBecomesOneByte) {
  int32_t n = 0;
  // Ten bytes hold four characters of 2, 4, 3 and 1 bytes. The four-byte one gives a single
  // question mark, although it would be two units in UTF-16.
  EXPECT_EQ(TakeBytes(Utf8ToMacRoman("\xC3\xA9\xF0\x9F\x8E\xB5\xE4\xB8\x80x", 10, &n), n), "\x8E??x");
  EXPECT_EQ(TakeBytes(MacRomanToUtf8("\x8E\xDB", 2, &n), n), "\xC3\xA9\xE2\x82\xAC");
}

// ---- Shift-JIS ----

TEST(ShiftJis, DecodesSingleAndDoubleByteCodes) {
  // 0x5C alone is the yen sign and the backslash sits at 0x80, but after the lead byte 0x81 the
  // same 0x5C is the second half of the dash. Text must therefore be walked from its start, never
  // searched byte by byte.
  struct Case {
    std::string bytes;
    std::u16string units;
  } cases[] = {
      {"\x82\xA0", {0x3042}},
      {"\x5C", {0x00A5}},
      {"\x80", {0x005C}},
      {"\xB1", {0xFF71}},
      {"\x82", {0xFFFD}},                 // lead byte as the last byte decodes alone
      {"\x81\x5C", {0x2014}},
      {"\x85\x40", {0x2460}},             // Mac OS Japanese additions
      {"\x85\x91", {0xFFFD}},
      {"\xEB\x64", {0xFE30}},
      {"\x7F", {0xFFFD}},
      {"\x0A\x1F", {0x0A, 0x1F}},
      {"\x81\x7F", {0xFFFD}},             // not a code
      {"\xFD\xFE\xFF", {0x00A9, 0x2122, 0xFFFD}},
  };
  for (const Case& c : cases) {
    int32_t n = 0;
    EXPECT_EQ(TakeUnits(ShiftJisToUtf16(c.bytes.data(), int32_t(c.bytes.size()), &n), n), c.units);
  }
}

TEST(ShiftJis, EncodesByTableSymbolFontOrQuestionMark) {
  // Eight units become nine bytes, since only the first needs two. The backslash and the yen sign
  // go to 0x80 and 0x5C, matching the decoder above, and U+FFFD goes to 0xFF.
  const char16_t units[] = {0x3042, 0xFFFD, 0x005C, 0x00A5, 0x00E9, 0xF041, 0x0009, 0xFF71};
  int32_t n = 0;
  EXPECT_EQ(TakeBytes(Utf16ToShiftJis(units, 8, &n), n), "\x82\xA0\xFF\x80\x5C?\x41\x09\xB1");
}

TEST(ShiftJis, Utf8RoundTrip) {
  const std::string utf8 = "\xE3\x81\x82\xE6\x97\xA5\xEF\xBD\xB1";  // あ 日 ｱ
  int32_t n = 0;
  std::string sjis = TakeBytes(Utf8ToShiftJis(utf8.data(), int32_t(utf8.size()), &n), n);
  EXPECT_EQ(sjis, "\x82\xA0\x93\xFA\xB1");
  EXPECT_EQ(TakeBytes(ShiftJisToUtf8(sjis.data(), int32_t(sjis.size()), &n), n), utf8);
}

// ---- Entity text ----

class EntityText : public ::testing::Test {
 protected:
  // The high-byte setting is a global that these tests change, so it is saved before and restored
  // after each test, even one that stopped at a failed assertion.
  void SetUp() override { saved_ = EntityTextHighByte; }
  void TearDown() override { EntityTextHighByte = saved_; }
  std::u16string Decode(const std::string& text) {
    int32_t n = 0;
    return TakeUnits(HtmlToUtf16(text.data(), int32_t(text.size()), &n), n);
  }
  int32_t saved_ = 1;
};

TEST_F(EntityText, DecodesNamedAndNumberedEntities) {
  // What is not recognised passes through unchanged, ampersand included, and names are
  // case-sensitive. The number sign counts towards the seven characters of a name: in the case
  // with xy at its end, the sign and six digits fill it, the x is swallowed where a semicolon
  // would stand, and 1234 gives 0x04D2.
  struct Case {
    std::string text;
    std::u16string units;
  } cases[] = {
      {"&eacute;", u"\u00E9"},
      {"&#233;", u"\u00E9"},
      {"&Agrave;x", u"\u00C0x"},
      {"&EACUTE;", u"&EACUTE;"},
      {"&foo;", u"&foo;"},
      {"&eacute", u"&eacute"},     // ends before the semicolon
      {"&#0;", u"&#0;"},
      {"&#x41;", u"&#x41;"},       // hexadecimal forms are not read
      {"a&&amp;b", u"a&&b"},
      {"<BR>x<br>", u"\rx\r"},
      {"<bR", u"<bR"},
      {"&#001234", u"\u04D2"},     // seven characters fill the name at the very end
      {"&#001234xy", u"\u04D2y"},  // a full name consumes one more character
      {"&sum;&ap;", u"\u03A3\u2245"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.text), c.units) << c.text;
}

TEST_F(EntityText, HighBytesFollowTheSetting) {
  // Setting 1 reads high bytes as Windows Latin, 2 as Mac Roman and 4 as UTF-8, where a character
  // beyond 16 bits becomes a surrogate pair and a cut-off sequence U+FFFD.
  EntityTextHighByte = 1;
  EXPECT_EQ(Decode("\x80\xE9"), (std::u16string{0x20AC, 0x00E9}));
  EntityTextHighByte = 2;
  EXPECT_EQ(Decode("\x8E\xDB"), (std::u16string{0x00E9, 0x20AC}));
  EntityTextHighByte = 4;
  EXPECT_EQ(Decode("\xC3\xA9\xF0\x9F\x8E\xB5\xC3"), (std::u16string{0x00E9, 0xD83C, 0xDFB5, 0xFFFD}));
  EntityTextHighByte = 0;
  EXPECT_EQ(Decode("\xE9"), (std::u16string{0x00E9}));
}

TEST(EntityTextEncoding, EscapesSpecialsAndNonAscii) {
  // A character with a name in the entity table uses it; others outside printable ASCII become
  // decimal numbers, as 0x2192 becomes 8594. CR turns into a br tag, while LF and the apostrophe
  // stay as they are.
  const char16_t units[] = {0x00E9, u' ', 0x2192, u'\r', u'\'', u'\n', u'"', 0x007F, 0x03A3};
  int32_t n = 0;
  EXPECT_EQ(TakeBytes(Utf16ToHtml(units, 9, &n), n), "&eacute; &#8594;<br>'\n&quot;&#127;&sum;");
}

// ---- In place ----

TEST(InPlaceConversion, ConvertsZeroTerminatedStrings) {
  // The buffer is larger than its text because UTF-8 needs more room: these 6 bytes grow to 9 plus
  // the terminator, all written into the same array.
  char text[32] = "caf\x8E \xDB";
  MacRomanToUtf8InPlace(text);
  EXPECT_STREQ(text, "caf\xC3\xA9 \xE2\x82\xAC");
  Utf8ToMacRomanInPlace(text);
  EXPECT_STREQ(text, "caf\x8E \xDB");
  char latin[32] = "\xE9t\xE9";
  AnsiToUtf8InPlace(latin);
  EXPECT_STREQ(latin, "\xC3\xA9t\xC3\xA9");
  Utf8ToAnsiInPlace(latin);
  EXPECT_STREQ(latin, "\xE9t\xE9");
}

// The same two bytes are read twice: with language 5 they form one Shift-JIS character, with
// language 1 two Mac Roman ones.
TEST(InPlaceConversion, LocalTextFollowsTheInterfaceLanguage) {
  int16_t saved = InterfaceLanguage;
  char text[32] = "\x82\xA0";
  InterfaceLanguage = 5;
  LocalToUtf8InPlace(text);
  EXPECT_STREQ(text, "\xE3\x81\x82");
  char roman[32] = "\x82\xA0";
  InterfaceLanguage = 1;
  LocalToUtf8InPlace(roman);
  EXPECT_STREQ(roman, "\xC3\x87\xE2\x80\xA0");
  // The language is a global, so later tests would otherwise convert local text by the last value
  // set here.
  InterfaceLanguage = saved;
}

}  // namespace text_conversion_test
