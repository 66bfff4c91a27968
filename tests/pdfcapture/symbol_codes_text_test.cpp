// The small text helpers: blank and control-character clean-up, number
// tests and the display order of right-to-left runs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pdfcapture/identification/symbol_codes.h"

TEST(SymbolTextHelpers, RemoveBlanksAndControlChars) {
  // Both helpers edit the buffer in place and return its new length. RemoveBlanks drops blanks and
  // control characters, while CleanControlChars turns a run of them into one blank: "a \nb"
  // becomes "a b".
  struct Case {
    const char* input;
    bool removeBlanks;  // else CleanControlChars
    const char* expected;
  };
  const Case cases[] = {
      {" a b ", true, "ab"},
      {"", true, ""},
      {"a\tb\xC3\xA9", true, "ab"},  // bytes from 0x80 read as negative
      {"a\t\tb", false, "a b"},
      {"a \nb", false, "a b"},
      {"\t\ta", false, " a"},
      {"", false, ""},
      {"Fl\xC3\xBBte\t1", false, "Fl\xC3\xBBte 1"},  // UTF-8 letters stay
  };
  for (const Case& c : cases) {
    // The helpers write into their argument, so each literal is copied first. The copy is
    // unbounded, which limits an input row to 31 bytes plus the terminator.
    char text[32];
    std::strcpy(text, c.input);
    int length = c.removeBlanks ? RemoveBlanks(text) : CleanControlChars(text);
    EXPECT_STREQ(text, c.expected) << c.input;
    // The length counts bytes, not letters: the last row ends as 8 bytes although it shows 7
    // characters.
    EXPECT_EQ(length, static_cast<int>(std::strlen(c.expected))) << c.input;
  }
}

TEST(SymbolTextHelpers, NumberTexts) {
  // Neither test implies the other: "  12,5" is only decimal, "(3)" is only a number, three blanks
  // pass both and the empty text passes neither.
  struct Case {
    const char* text;
    bool isDecimal;
    bool isNumber;
  };
  const Case cases[] = {
      {" .5", false, false}, {"  12,5", true, false}, {"(3)", false, true},
      {"", false, false},    {"   ", true, true},      {"12a", false, false},
      {"1.5", true, false},  {"42", true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsDecimalNumberText(c.text), c.isDecimal) << '"' << c.text << '"';
    EXPECT_EQ(IsNumberText(c.text), c.isNumber) << '"' << c.text << '"';
  }
}

namespace symbol_codes_text_test {

// Handle sizes are in bytes, hence two per UTF-16 unit. No terminator is stored, so the handle's
// size alone marks the end of the text. The caller disposes of the handle.
Handle UnitsHandle(const std::u16string& units) {
  Handle h = NewHandle(static_cast<Size>(units.size() * 2));
  std::memcpy(*h, units.data(), units.size() * 2);
  return h;
}

std::u16string UnitsOf(Handle h) {
  return std::u16string(reinterpret_cast<char16_t*>(*h), GetHandleSize(h) / 2);
}

TEST(SymbolTextHelpers, RightToLeftRunsInDisplayOrder) {
  const char16_t alef = 0x05D0, bet = 0x05D1, gimel = 0x05D2, dalet = 0x05D3, he = 0x05D4,
                 vav = 0x05D5, zayin = 0x05D6;
  struct Case {
    std::u16string input;
    std::u16string expected;
  };
  // Each run is reversed where it stands, without moving past its neighbours. In the second row
  // the six letters and their blank turn round as one run, the 5 keeps its index, and the two
  // letters after it swap.
  const Case cases[] = {
      {{u'a', u'b', alef, bet, gimel}, {u'a', u'b', gimel, bet, alef}},
      // the blank stays inside the run; the digit closes it and stays put
      {{alef, bet, gimel, u' ', dalet, he, u'5', vav, zayin},
       {he, dalet, u' ', gimel, bet, alef, u'5', zayin, vav}},
      {u"plain text", u"plain text"},
  };
  for (const Case& c : cases) {
    Handle h = UnitsHandle(c.input);
    // The same handle comes back, so the text is reversed in place and the one DisposeHandle below
    // releases it. A null handle is passed through as null.
    EXPECT_EQ(ReverseRightToLeftTail(h), h);
    EXPECT_TRUE(UnitsOf(h) == c.expected);
    DisposeHandle(h);
  }
  EXPECT_EQ(ReverseRightToLeftTail(nullptr), nullptr);
}

}  // namespace symbol_codes_text_test
