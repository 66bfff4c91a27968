// Small string and text-handle operations: formatted appends, trimming,
// marker replacement, bounded copies and accent-insensitive matching.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "toolbox/core/memory.h"
#include "toolbox/core/text_utilities.h"

namespace text_utilities_test {

// Makes a handle of exactly the text's length with no terminator added, so embedded zeros survive
// and TextOf can take the length from GetHandleSize. Empty text gives a zero-size handle and skips
// the copy. The caller disposes of the handle.
Handle HandleOf(const std::string& text) {
  Handle h = NewHandleGuarded(Size(text.size()));
  if (h && !text.empty()) memcpy(*h, text.data(), text.size());
  return h;
}

std::string TextOf(Handle h) { return std::string(*h, size_t(GetHandleSize(h))); }

// TrimSpaces stops at the tab, so "  ab\t " keeps it. TrimBlanks also strips tabs and control
// bytes such as 0x01 and 0x1F. Both edit in place, which is why the inputs are arrays and not
// literals.
TEST(Trim, SpacesOnlyOrAllBlanks) {
  char a[] = "  ab\t ";
  TrimSpaces(a);
  EXPECT_STREQ(a, "ab\t");
  char b[] = "  ab\t ";
  TrimBlanks(b);
  EXPECT_STREQ(b, "ab");
  char c[] = "   ";
  TrimBlanks(c);
  EXPECT_STREQ(c, "");
  char d[] = "\x01 x \x1F";
  TrimBlanks(d);
  EXPECT_STREQ(d, "x");
}

TEST(BracketsToParentheses, ReplacesBoth) {
  char s[] = "[1] [2]";
  EXPECT_STREQ(BracketsToParentheses(s), "(1) (2)");
}

TEST(AppendFormat, AppendsToStringAndHandle) {
  char s[64] = "n=";
  EXPECT_STREQ(AppendFormat(s, "%d/%s", 42, "x"), "n=42/x");
  Handle h = HandleOf(std::string("ab\0", 3));
  // The handle holds "ab" and its zero, 3 bytes. The new text starts on that zero and brings its
  // own, giving 2 + 3 + 1 = 6 bytes.
  AppendFormatToHandle(h, "%03d", 7);
  EXPECT_EQ(TextOf(h), std::string("ab007\0", 6));
  DisposeHandleGuarded(h);
}

TEST(ReplaceInHandle, ReplacesEveryOccurrenceWithoutRescanning) {
  // Replacements that contain the search text show that scanning goes on after the inserted text:
  // "aaa" with "a" to "aa" stops at six letters.
  struct Case {
    std::string text, find, replacement, expected;
  } cases[] = {
      {"<h1>$TITLE$</h1>", "$TITLE$", "My $TITLE$ page", "<h1>My $TITLE$ page</h1>"},
      {"abab", "ab", "", ""},
      {"aaa", "a", "aa", "aaaaaa"},
      {"x$A$y$A$", "$A$", "1", "x1y1"},
      {"abc", "abcd", "z", "abc"},  // must stand wholly inside the text
      {"abc", "", "z", "abc"},
  };
  for (const Case& c : cases) {
    Handle h = HandleOf(c.text);
    Handle r = HandleOf(c.replacement);
    EXPECT_EQ(ReplaceInHandle(h, c.find.c_str(), r), h);
    EXPECT_EQ(TextOf(h), c.expected) << c.text;
    DisposeHandleGuarded(h);
    DisposeHandleGuarded(r);
    // The first call changed h in place, so the C string variant needs a fresh handle to be held
    // to the same result.
    Handle h2 = HandleOf(c.text);
    ReplaceInHandleWithString(h2, c.find.c_str(), c.replacement.c_str());
    EXPECT_EQ(TextOf(h2), c.expected) << c.text;
    DisposeHandleGuarded(h2);
  }
}

TEST(ReplaceInHandle, BadHandlesCountAsEmpty) {
  Handle h = HandleOf("a-b");
  ReplaceInHandle(h, "-", nullptr);
  EXPECT_EQ(TextOf(h), "ab");
  DisposeHandleGuarded(h);
  EXPECT_EQ(ReplaceInHandle(nullptr, "-", nullptr), nullptr);
  // MemError reports on the latest memory call, so nothing may come between it and the call on the
  // null handle.
  EXPECT_EQ(MemError(), nilHandleErr);
}

// The size counts the terminator: 4 leaves room for "abc" and its zero, 5 for all of "abcd".
TEST(StrCopyBounded, KeepsAtMostNMinusOneCharacters) {
  char d[8];
  StrCopyBounded(d, "abcd", 4);
  EXPECT_STREQ(d, "abc");
  StrCopyBounded(d, "abcd", 5);
  EXPECT_STREQ(d, "abcd");
  // A zero-size destination receives nothing at all.
  memcpy(d, "zzzz", 5);
  StrCopyBounded(d, "abcd", 0);
  EXPECT_STREQ(d, "zzzz");
}

TEST(StrCatBounded, StaysInside512Bytes) {
  struct Case {
    size_t existing, added, expected;
  } cases[] = {{500, 20, 511}, {500, 11, 511}, {500, 12, 511}, {500, 10, 510}, {511, 5, 511}, {0, 600, 511}};
  // The text may reach 511 characters plus the zero: 500 + 10 fits, 500 + 11 fills it exactly, and
  // 500 + 12 loses one character.
  for (const Case& c : cases) {
    // Eight spare bytes filled with '#' lie behind the real buffer, so a write one past its end
    // changes the first of them.
    char buffer[kBoundedBufferSize + 8];
    memset(buffer, '#', sizeof buffer);
    memset(buffer, 'a', c.existing);
    buffer[c.existing] = 0;
    std::string added(c.added, 'b');
    StrCatBounded(buffer, added.c_str());
    EXPECT_EQ(strlen(buffer), c.expected) << c.existing << "+" << c.added;
    EXPECT_EQ(buffer[kBoundedBufferSize], '#');  // nothing written past the buffer
  }
}

TEST(AccentFold, FoldsTheListedBytesOnly) {
  EXPECT_EQ(UpcaseNoAccent('a'), 'A');
  EXPECT_EQ(UpcaseNoAccent(0x8E), 'E');  // é
  EXPECT_EQ(UpcaseNoAccent(0xE7), 'A');  // Á
  EXPECT_EQ(UpcaseNoAccent(0x84), 'N');  // Ñ
  EXPECT_EQ(UpcaseNoAccent(0x96), 0x96);  // ñ is not folded
  for (int b : {0x80, 0x81, 0x96, 0xCD, 0xAE, 0xAF, 0xBE, 0xBF, 0xD8, 0xD9, int('1'), int('['), int('Q')})
    EXPECT_EQ(UpcaseNoAccent(uint8_t(b)), b) << std::hex << b;
  char s[] = "\x83lan b\x8Emol";
  EXPECT_STREQ(UpcaseNoAccentString(s), "ELAN BEMOL");
}

// Bytes compare as unsigned values, so 0x80 sorts after 'A'. A string that ends first sorts lower,
// and a count of 0 or a null string gives -1, never a match.
TEST(EqualNoAccentN, ComparesFoldedCharacters) {
  struct Case {
    const char* a;
    const char* b;
    int n, result;
  } cases[] = {
      {"\x83lan", "elan", 4, 0},     // Élan
      {"\x80rger", "arger", 5, 1},   // Ä is not folded and sorts after A
      {"abc", "abd", 3, -1},
      {"abc", "abd", 2, 0},
      {"ab", "abc", 5, -1},
      {"abc", "ab", 5, 1},
      {"abc", "abc", 0, -1},
      {nullptr, "abc", 3, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(EqualNoAccentN(c.a, c.b, c.n), c.result) << (c.a ? c.a : "null");
}

// The result points into the searched text, here at offset 17, where "b\x8Emol" starts. An empty
// name finds nothing; it does not match at the start.
TEST(FindTextNoAccent, FindsTheNameFoldedOnBothSides) {
  const char* text = "Clarinette en Si b\x8Emol";
  EXPECT_EQ(FindTextNoAccent(text, "BEMOL"), text + 17);
  EXPECT_EQ(FindTextNoAccent(text, ""), nullptr);
  EXPECT_EQ(FindTextNoAccent(text, "dièse"), nullptr);
  EXPECT_EQ(FindTextNoAccent("ab", "abc"), nullptr);
}

}  // namespace text_utilities_test
