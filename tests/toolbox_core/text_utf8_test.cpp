// UTF-8 code units: decoding and encoding one character, stepping through
// text for editors, and the UTF-8 <-> UTF-16 converters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolbox/core/memory.h"
#include "toolbox/core/text_charsets.h"

namespace text_utf8_test {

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

struct DecodeCase {
  std::vector<uint8_t> bytes;
  char16_t unit;
  int32_t consumed;
};

TEST(Utf8DecodeChar, DecodesOneCharacterOrReplacesIt) {
  const DecodeCase cases[] = {
      {{0x41}, u'A', 1},
      {{0xC3, 0xA9}, 0x00E9, 2},
      {{0xC3}, 0xFFFD, 1},                    // truncated at the end
      {{0xC3, 0x41}, 0xFFFD, 1},              // bad continuation
      {{0xA9}, 0x00A9, 1},                    // stray continuation byte reads as Latin-1
      {{0xE2, 0x82, 0xAC}, 0x20AC, 3},
      {{0xE2, 0x82}, 0xFFFD, 1},
      {{0xEF, 0xBF, 0xBF}, 0xFFFF, 3},
      {{0xFE}, 0xFFFD, 1},
      {{0xFF, 0x80}, 0xFFFD, 1},
      // Beyond 16 bits: one unit can't hold it, the whole sequence is used.
      {{0xF0, 0x9F, 0x8E, 0xB5}, 0xFFFD, 4},
      // Forbidden values: overlong forms, surrogates, beyond U+10FFFF.
      {{0xC0, 0xAF}, 0xFFFD, 2},
      {{0xE0, 0x80, 0xAF}, 0xFFFD, 3},
      {{0xED, 0xA0, 0x80}, 0xFFFD, 3},
      {{0xF4, 0x90, 0x80, 0x80}, 0xFFFD, 4},
      {{0xF8, 0x88, 0x80, 0x80, 0x80}, 0xFFFD, 5},
      {{0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}, 0xFFFD, 6},
  };
  for (const DecodeCase& c : cases) {
    char16_t unit = 0x1234;
    int32_t used = Utf8DecodeChar(c.bytes.data(), &unit, int32_t(c.bytes.size()));
    EXPECT_EQ(unit, c.unit) << "first byte " << std::hex << int(c.bytes[0]);
    EXPECT_EQ(used, c.consumed) << "first byte " << std::hex << int(c.bytes[0]);
  }
}

TEST(Utf8DecodeChar, NothingAvailableConsumesNothing) {
  const uint8_t byte = 0x41;
  char16_t unit = 0x1234;
  EXPECT_EQ(Utf8DecodeChar(&byte, &unit, 0), 0);
  EXPECT_EQ(unit, 0);
}

TEST(Utf8DecodeChar, NeverReadsPastTheBytesAvailable) {
  // The lead announces three bytes but only one is available: the second
  // byte, a valid continuation, must not be looked at.
  const uint8_t bytes[] = {0xE2, 0x82, 0xAC};
  char16_t unit;
  EXPECT_EQ(Utf8DecodeChar(bytes, &unit, 1), 1);
  EXPECT_EQ(unit, 0xFFFD);
  EXPECT_EQ(Utf8DecodeChar(bytes, &unit, 2), 1);
  EXPECT_EQ(unit, 0xFFFD);
}

TEST(Utf8EncodeChar, WritesOneToThreeBytes) {
  struct Case {
    char16_t unit;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {0x0000, {0x00}},       {0x007F, {0x7F}},       {0x0080, {0xC2, 0x80}},
      {0x07FF, {0xDF, 0xBF}}, {0x0800, {0xE0, 0xA0, 0x80}},
      {0xFFFD, {0xEF, 0xBF, 0xBD}}, {0xDC00, {'?'}},    {0xD800, {'?'}},
  };
  for (const Case& c : cases) {
    uint8_t out[3] = {};
    int32_t n = Utf8EncodeChar(c.unit, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + n), c.bytes) << std::hex << int(c.unit);
  }
}

TEST(Utf8Stepping, NextOffsetStepsOverWholeCharacters) {
  // "a", é (2 bytes), € (3 bytes), "b"
  const uint8_t text[] = {'a', 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 'b'};
  const int32_t end = 7;
  struct Case {
    int32_t from, to;
  } cases[] = {
      {0, 1}, {1, 3}, {3, 6}, {6, 7}, {7, 7}, {9, 7},
      {2, 3},  // inside é: to its end
      {4, 6},  // inside €: to its end
      {5, 6},
  };
  for (const Case& c : cases) EXPECT_EQ(NextUtf8Offset(text, c.from, end), c.to) << "from " << c.from;
}

TEST(Utf8Stepping, NextOffsetNeverPassesTheEnd) {
  const uint8_t text[] = {'a', 0xE2, 0x82, 0xAC};
  EXPECT_EQ(NextUtf8Offset(text, 1, 3), 2);  // the character would end past 3
  EXPECT_EQ(NextUtf8Offset(text, 2, 3), 3);
  const uint8_t stray[] = {0x80, 0x80, 'x'};
  EXPECT_EQ(NextUtf8Offset(stray, 0, 3), 1);
  EXPECT_EQ(NextUtf8Offset(stray, 1, 3), 2);
}

TEST(Utf8Stepping, PrevOffsetStepsBackToTheLeadByte) {
  const uint8_t text[] = {'a', 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 'b'};
  const int32_t end = 7;
  struct Case {
    int32_t from, to;
  } cases[] = {{0, 0}, {-2, -2}, {1, 0}, {3, 1}, {6, 3}, {7, 6}, {5, 3}};
  for (const Case& c : cases) EXPECT_EQ(PrevUtf8Offset(text, c.from, end), c.to) << "from " << c.from;
}

TEST(Utf8ToUtf16, CharactersBeyondTheBmpBecomeSurrogatePairs) {
  const char text[] = "a\xF0\x9F\x8E\xB5z";
  int32_t n = 0;
  std::u16string units = TakeUnits(Utf8ToUtf16(text, 0, 6, &n), n);
  EXPECT_EQ(units, (std::u16string{u'a', 0xD83C, 0xDFB5, u'z'}));
}

TEST(Utf8ToUtf16, StartsAtTheOffsetAndStopsAtTheCount) {
  const char text[] = "xx\xC3\xA9yz";
  int32_t n = 0;
  EXPECT_EQ(TakeUnits(Utf8ToUtf16(text, 2, 3, &n), n), (std::u16string{0x00E9, u'y'}));
  // A count that cuts a character in two.
  EXPECT_EQ(TakeUnits(Utf8ToUtf16(text, 0, 3, &n), n), (std::u16string{u'x', u'x', 0xFFFD}));
}

TEST(Utf8ToUtf16, EmptyInputGivesNoBuffer) {
  int32_t n = 99;
  EXPECT_EQ(Utf8ToUtf16("abc", 0, 0, &n), nullptr);
  EXPECT_EQ(n, 0);
}

TEST(Utf16ToUtf8, SurrogatePairsRoundTripAndLoneSurrogatesBecomeQuestionMarks) {
  const char16_t units[] = {u'a', 0xD83C, 0xDFB5, 0xD800, u'b', 0xDC00, 0x00E9};
  int32_t n = 0;
  std::string bytes = TakeBytes(Utf16ToUtf8(units, 0, 7, &n), n);
  EXPECT_EQ(bytes, "a\xF0\x9F\x8E\xB5?b?\xC3\xA9");
  // A pair cut by the count is two lone halves.
  EXPECT_EQ(TakeBytes(Utf16ToUtf8(units, 0, 2, &n), n), "a?");
  EXPECT_EQ(TakeBytes(Utf16ToUtf8(units, 2, 2, &n), n), "??");
}

TEST(Latin1ToUtf8, BytesAreCodePoints) {
  int32_t n = 0;
  EXPECT_EQ(TakeBytes(Latin1ToUtf8("a\xE9\xFF", 3, &n), n), "a\xC3\xA9\xC3\xBF");
}

TEST(BytesToUnicodeWithHighByte, OrsTheHighPartIntoEachByte) {
  int32_t n = 0;
  EXPECT_EQ(TakeUnits(BytesToUnicodeWithHighByte("\x41\xB5", 2, &n, 0xF000), n),
            (std::u16string{0xF041, 0xF0B5}));
}

}  // namespace text_utf8_test
