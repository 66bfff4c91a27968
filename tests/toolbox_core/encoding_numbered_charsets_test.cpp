// The numbered character sets of MIDI text.
#include <gtest/gtest.h>

#include <string>

#include "toolbox/core/memory.h"
#include "toolbox/core/text_encoding.h"

namespace encoding_numbered_charsets_test {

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

std::u16string Decode(int set, const std::string& bytes) {
  int32_t n = 0;
  return TakeUnits(CharsetToUtf16(set, bytes.data(), int32_t(bytes.size()), &n), n);
}

std::string Encode(int set, const std::u16string& units) {
  int32_t n = 0;
  return TakeBytes(Utf16ToCharset(set, units.data(), int32_t(units.size()), &n), n);
}

TEST(NumberedCharsets, DecodeByRow) {
  struct Case {
    int set;
    std::string bytes;
    std::u16string units;
  } cases[] = {
      {13, "\x80", u"\u20AC"},
      {7, "\xDE", u"\uFFFD"},            // a ligature beyond U+7FFF can't be held
      {7, "\xF0", u"\uFFFD"},            // the Apple logo is undefined
      {7, "\xDB\xA5", u"\u00A4\u2219"},  // the older Apple mapping
      {13, "\x81", u"\uFFFD"},
      {13, "\x7F", u"\u007F"},           // undefined below 0x80: the byte itself
      {13, "\x01\xFF", u"\u0001\u00FF"},
      {35, "\x80\xEF", u"\u0410\u044F"},
      {53, "\xC1", u"\u0430"},
      {40, "\x85", u"\uFFFD"},           // C1 controls are undefined in ISO rows
      {0, "\xC3\xA9\xF0\x9F\x8E\xB5", u"\u00E9\U0001F3B5"},
      {1, "\x82\xA0", u"\u3042"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.set, c.bytes), c.units) << "set " << c.set;
}

TEST(NumberedCharsets, EncodeByRowOrBell) {
  struct Case {
    int set;
    std::u16string units;
    std::string bytes;
  } cases[] = {
      {13, u"\u20AC\u00E9", "\x80\xE9"},
      {13, u"\u4E00", "\x07"},
      {13, u"\uFFFF", "\x07"},            // never matches an undefined entry
      {13, u"\u0009\u00FF", "\x09\xFF"},
      {35, u"\u0410", "\x80"},
      {7, u"\u00A4", "\xDB"},
      {1, u"\u3042", "\x82\xA0"},
      {0, u"\u00E9", "\xC3\xA9"},
  };
  for (const Case& c : cases) EXPECT_EQ(Encode(c.set, c.units), c.bytes) << "set " << c.set;
}

TEST(NumberedCharsets, Utf8CompanionsAndPlainCopyForSetZero) {
  int32_t n = 0;
  const std::string raw = "\xC3\xA9\xFF\x80";
  EXPECT_EQ(TakeBytes(CharsetToUtf8(0, raw.data(), 4, &n), n), raw);
  EXPECT_EQ(TakeBytes(Utf8ToCharset(0, raw.data(), 4, &n), n), raw);
  EXPECT_EQ(TakeBytes(CharsetToUtf8(12, "\xC0\xFF", 2, &n), n), "\xD0\x90\xC3\xBF");
  EXPECT_EQ(TakeBytes(Utf8ToCharset(12, "\xD0\x90z\xE4\xB8\x80", 6, &n), n), "\xC0z\x07");
  EXPECT_EQ(TakeBytes(CharsetToUtf8(1, "\x82\xA0", 2, &n), n), "\xE3\x81\x82");
  EXPECT_EQ(TakeBytes(Utf8ToCharset(1, "\xE3\x81\x82", 3, &n), n), "\x82\xA0");
}

TEST(NumberedCharsets, UnknownSetNumbersGiveNoBuffer) {
  int32_t n = 7;
  EXPECT_EQ(CharsetToUtf16(54, "a", 1, &n), nullptr);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(CharsetToUtf8(-1, "a", 1, &n), nullptr);
  const char16_t a = u'a';
  EXPECT_EQ(Utf16ToCharset(99, &a, 1, &n), nullptr);
  EXPECT_EQ(Utf8ToCharset(54, "a", 1, &n), nullptr);
  EXPECT_EQ(CharsetName(54), nullptr);
  EXPECT_STREQ(CharsetName(20), "MS-DOS-437 (US)");
}

TEST(NumberedCharsets, EveryDefinedByteOfEveryRowRoundTrips) {
  for (int set = 2; set < 54; ++set) {
    for (int byte = 0x20; byte <= 0xFE; ++byte) {
      if (byte == 0x7F) continue;  // undefined in every row, so it reads as itself
      const std::string one(1, char(byte));
      std::u16string unit = Decode(set, one);
      if (unit == u"\uFFFD") continue;
      std::string back = Encode(set, unit);
      // A code point that two bytes share comes back as the first of them.
      ASSERT_EQ(back.size(), 1u);
      EXPECT_EQ(Decode(set, back), unit) << "set " << set << " byte " << byte;
    }
  }
}

}  // namespace encoding_numbered_charsets_test
