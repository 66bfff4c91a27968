// Unicode string objects: creation from each named encoding, copying of
// units, release, and conversion back into a caller's buffer, cut to fit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "toolbox/core/memory.h"
#include "toolbox/graphics/cfstring.h"

namespace cfstring_objects_test {

// The zero unit is part of the length, so it appears at the end of the result and expected strings
// have to include it.
std::u16string Units(CFStringRef s) {
  return std::u16string(s->buffer, s->buffer + s->length);
}

TEST(CFStringEncodings, ConstantsGiveSelectorAndCharacterSize) {
  struct Case {
    CFStringEncoding encoding;
    TextEncodingSelector selector;
    int32_t bytesPerChar;
  };
  // Shift-JIS and UTF-8 report 1 although a character may take several bytes: the size is that of
  // the smallest unit. The last two constants match none of the named encodings above and fall
  // back to Windows Latin.
  const Case cases[] = {
      {kCFStringEncodingMacRoman, kTextMacRoman, 1},
      {kCFStringEncodingUnicode, kTextUtf16, 2},
      {kCFStringEncodingWindowsLatin1, kTextWindowsLatin, 1},
      {kCFStringEncodingShiftJIS, kTextShiftJis, 1},
      {kCFStringEncodingUTF8, kTextUtf8, 1},
      {0x0201, kTextWindowsLatin, 1},
      {0x08000000, kTextWindowsLatin, 1},
  };
  for (const Case& c : cases) {
    // Starts at a value no encoding gives, so an output left unwritten would show.
    int32_t size = -1;
    EXPECT_EQ(CFStringEncodingToSelector(c.encoding, &size), c.selector) << c.encoding;
    EXPECT_EQ(size, c.bytesPerChar) << c.encoding;
  }
}

TEST(CFStringCreate, EachEncodingDecodesToTheSameUnits) {
  struct Case {
    const char* bytes;
    CFStringEncoding encoding;
    std::u16string expected;
  };
  // The first three rows spell the same word. In UTF-8 its last letter takes two bytes, so five
  // bytes become four units, and the length is 5 with the zero unit. The two Shift-JIS bytes
  // become a single unit.
  const Case cases[] = {
      {"caf\x8E", kCFStringEncodingMacRoman, u"caf\u00E9"},
      {"caf\xE9", kCFStringEncodingWindowsLatin1, u"caf\u00E9"},
      {"caf\xC3\xA9", kCFStringEncodingUTF8, u"caf\u00E9"},
      {"\x82\xA0", kCFStringEncodingShiftJIS, u"\u3042"},
      {"\x80", 0x12345, u"\u20AC"},  // unknown constants read Windows Latin
  };
  for (const Case& c : cases) {
    CFStringRef s = CFStringCreateWithCString(c.bytes, c.encoding);
    ASSERT_NE(s, nullptr);
    std::u16string expected = c.expected;
    // Stored strings carry their terminator as a counted unit.
    expected.push_back(0);
    EXPECT_EQ(s->length, int32_t(expected.size())) << c.bytes;
    EXPECT_EQ(Units(s), expected) << c.bytes;
    CFRelease(s);
  }
}

TEST(CFStringCreate, EmptyStringHoldsOnlyTheZeroUnit) {
  CFStringRef s = CFStringCreateWithCString("", kCFStringEncodingMacRoman);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->length, 1);
  EXPECT_EQ(s->buffer[0], 0);
  CFRelease(s);
}

TEST(CFStringCreate, Utf16SourceIsReadUpToItsZeroUnit) {
  // The array has four elements with its zero, which is why four units are compared. Its first
  // letter already contains a zero byte, so a reader looking for a zero byte instead of a zero
  // unit would stop inside it.
  const char16_t text[] = u"A\u00E9\u3042";
  CFStringRef s = CFStringCreateWithCString(reinterpret_cast<const char*>(text),
                                            kCFStringEncodingUnicode);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Units(s), std::u16string(text, 4));
  CFRelease(s);
}

TEST(CFStringCreate, NullStringGivesNoObject) {
  EXPECT_EQ(CFStringCreateWithCString(nullptr, kCFStringEncodingUTF8), nullptr);
}

TEST(CFStringCreate, CharactersAreCopiedAndTerminated) {
  const char16_t text[] = {u'a', 0, u'b', u'c'};  // an embedded zero stays
  CFStringRef s = CFStringCreateWithCharacters(text, 4);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->length, 5);
  // The count is given explicitly, because a string built from the literal alone would end at the
  // embedded zero.
  EXPECT_EQ(Units(s), std::u16string(u"a\0bc\0", 5));
  // The object has its own buffer, so the caller's array may change or go away afterwards.
  EXPECT_NE(s->buffer, text);
  CFRelease(s);

  // A null pointer is accepted with a count of zero and gives an empty string, whereas a negative
  // count gives no object.
  CFStringRef empty = CFStringCreateWithCharacters(nullptr, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->length, 1);
  EXPECT_EQ(empty->buffer[0], 0);
  CFRelease(empty);

  EXPECT_EQ(CFStringCreateWithCharacters(text, -1), nullptr);
}

TEST(CFStringRelease, NullIsIgnored) { CFRelease(nullptr); }

TEST(CFStringGetCString, TextIsCutToTheBufferAndTerminated) {
  CFStringRef s = CFStringCreateWithCString("0123456789", kCFStringEncodingUTF8);
  ASSERT_NE(s, nullptr);
  struct Case {
    int32_t size;
    CFStringEncoding encoding;
    std::vector<uint8_t> expected;
  };
  // The size is in bytes and includes the terminator. Size 4 leaves room for three one-byte
  // characters and a zero. Size 7 holds three whole units, so two characters and a zero unit take
  // six bytes and the seventh stays as it was.
  const Case cases[] = {
      {4, kCFStringEncodingMacRoman, {'0', '1', '2', 0}},
      {11, kCFStringEncodingMacRoman, {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 0}},
      {1, kCFStringEncodingUTF8, {0}},
      // Three units and a zero unit, in machine order.
      {8, kCFStringEncodingUnicode, {'0', 0, '1', 0, '2', 0, 0, 0}},
      // An odd size never leaves half a unit before the terminator.
      {7, kCFStringEncodingUnicode, {'0', 0, '1', 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // Four spare bytes follow the size that is passed on, all filled with a marker, so a write
    // past the end can be seen.
    std::vector<uint8_t> buffer(c.size + 4, 0xEE);
    EXPECT_TRUE(CFStringGetCString(s, reinterpret_cast<char*>(buffer.data()), c.size, c.encoding));
    std::vector<uint8_t> written(buffer.begin(), buffer.begin() + c.expected.size());
    EXPECT_EQ(written, c.expected) << c.size << " " << c.encoding;
    // Checks the unused bytes within the size as well as the spare ones: nothing is padded after
    // the terminator.
    for (size_t i = c.expected.size(); i < buffer.size(); ++i)
      EXPECT_EQ(buffer[i], 0xEE) << "byte " << i << " written past the text, size " << c.size;
  }
  CFRelease(s);
}

TEST(CFStringGetCString, ConvertsToTheRequestedEncoding) {
  CFStringRef s = CFStringCreateWithCString("caf\xC3\xA9 \xE2\x82\xAC", kCFStringEncodingUTF8);
  ASSERT_NE(s, nullptr);
  struct Case {
    CFStringEncoding encoding;
    std::string expected;
  };
  // The euro sign takes three bytes in UTF-8 and one in the others, 0xDB in Mac Roman and 0x80 in
  // Windows Latin. The unknown constant in the last row gives the same bytes as Windows Latin.
  const Case cases[] = {
      {kCFStringEncodingUTF8, "caf\xC3\xA9 \xE2\x82\xAC"},
      {kCFStringEncodingMacRoman, "caf\x8E \xDB"},
      {kCFStringEncodingWindowsLatin1, "caf\xE9 \x80"},
      {0x7777, "caf\xE9 \x80"},
  };
  for (const Case& c : cases) {
    char buffer[64];
    // Filled with a nonzero byte so that a zero found after the text must have been written by the
    // conversion.
    memset(buffer, 0x55, sizeof buffer);
    EXPECT_TRUE(CFStringGetCString(s, buffer, sizeof buffer, c.encoding));
    EXPECT_EQ(std::string(buffer), c.expected) << c.encoding;
  }
  CFRelease(s);
}

// In all four calls the result is still true, so a caller can't tell from it whether the buffer
// was filled.
TEST(CFStringGetCString, NothingToWriteLeavesTheBufferUntouched) {
  char buffer[4] = {'x', 'y', 'z', 'w'};
  EXPECT_TRUE(CFStringGetCString(nullptr, buffer, sizeof buffer, kCFStringEncodingUTF8));
  CFString noBuffer{0, nullptr};
  EXPECT_TRUE(CFStringGetCString(&noBuffer, buffer, sizeof buffer, kCFStringEncodingUTF8));
  CFStringRef s = CFStringCreateWithCString("abc", kCFStringEncodingUTF8);
  ASSERT_NE(s, nullptr);
  // No room even for the terminator.
  EXPECT_TRUE(CFStringGetCString(s, buffer, 0, kCFStringEncodingUTF8));
  // A zero unit needs two bytes, so a single byte is no room either.
  EXPECT_TRUE(CFStringGetCString(s, buffer, 1, kCFStringEncodingUnicode));
  // The buffer has no terminator of its own, hence the explicit count.
  EXPECT_EQ(std::string(buffer, 4), "xyzw");
  CFRelease(s);
}

}  // namespace cfstring_objects_test
