// Line layout of extended TextEdit records: hard breaks, word wrapping and
// breaking inside words, the caret line after a final CR, heights, and an
// edited text's lines against a fresh layout of the same text, with the
// reported changed range covering every line that changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/toolbox_appearance/extended_te_fixture.h"
#include "toolbox/appearance/textedit/extended_te_internal.h"

namespace extended_te_layout_test {

using extended_te_fixture::ExtendedTETest;
using extended_te_fixture::LineStarts;
using extended_te_fixture::Text;
using Starts = std::vector<int32_t>;

class ExtendedTELayout : public ExtendedTETest {};

// Fixed font: blank 4, letters 7, CJK 12 pixels.
TEST_F(ExtendedTELayout, LinesOfTheEdgeCases) {
  struct Case {
    const char* name;
    std::string text;
    int16_t width;
    uint8_t noWrap, noCharWrap;
    Starts starts;
  };
  const std::string longWord(5000, 'w');
  const Case cases[] = {
      {"CR LF is one break", "abc\r\ndef", 200, 0, 0, {0, 5, 8}},
      {"LF CR is one break", "abc\n\rdef", 200, 0, 0, {0, 5, 8}},
      {"CR CR leaves an empty line", "ab\r\rcd", 200, 0, 0, {0, 3, 4, 6}},
      {"LF LF leaves an empty line", "ab\n\ncd", 200, 0, 0, {0, 3, 4, 6}},
      {"a final CR ends the last line", "ab\r", 200, 0, 0, {0, 3}},
      // 5 letters are 35 pixels, 6 are 42: the word breaks after the fifth.
      {"a too-wide word breaks at the last character that fits", "abcdefghij", 40, 0, 0, {0, 5, 10}},
      {"noCharWrap keeps it whole", "abcdefghij", 40, 0, 1, {0, 10}},
      {"a whole word keeps its line end", "abcdefghij\r\nxy", 40, 0, 1, {0, 12, 14}},
      {"and the blank after it starts the next line", "abcdefghij xy", 40, 0, 1, {0, 10, 13}},
      {"a 32000 box keeps a longer word whole", longWord, 32000, 0, 0, {0, 5000}},
      // "abcd efgh" is 60 pixels, the whole text 92.
      {"the blank at a wrap ends the line", "abcd efgh ijkl", 64, 0, 0, {0, 10, 14}},
      {"every word on its own line", "abcd efgh ijkl", 40, 0, 0, {0, 5, 10, 14}},
      {"noWrap breaks only at CR and LF", "abcd efgh ijkl\rmnop qrst", 20, 1, 0, {0, 15, 24}},
      {"a hyphen is a break", "abcd-efgh", 50, 0, 0, {0, 5, 9}},
      // Ten CJK characters of 12 pixels in 50: four to a line.
      {"CJK breaks between characters", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE6\x97\xA5\xE6\x9C\xAC"
                                        "\xE8\xAA\x9E\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE6\x97\xA5",
       50, 0, 0, {0, 12, 24, 30}},
      {"one character wider than the box still makes a line", "\xE6\x97\xA5\xE6\x9C\xAC", 5, 0, 0, {0, 3, 6}},
      {"a combining mark stays with its letter", "abcde\xCC\x81" "fgh", 40, 0, 0, {0, 7, 10}},
  };
  for (const Case& c : cases) {
    ExtendedTEHandle te = NewRecord(c.width);
    (*te)->noWrap = c.noWrap;
    (*te)->noCharWrap = c.noCharWrap;
    Extended_TESetText(c.text.data(), int32_t(c.text.size()), te);
    EXPECT_EQ(LineStarts(te), c.starts) << c.name;
  }
}

TEST_F(ExtendedTELayout, AFinalCROpensACaretLineThatCountsInTheHeight) {
  struct Case {
    const char* text;
    int32_t nLines;
    int32_t caretLine;
    float height;  // lines 0 .. nLines
  };
  const Case cases[] = {
      {"abc\r", 1, 1, 24.0f},
      {"abc\rdef\r", 2, 2, 36.0f},
      {"abc", 1, 0, 12.0f},
      {"abc\rdef", 2, 1, 24.0f},
      {"abc\n", 1, 0, 12.0f},
  };
  for (const Case& c : cases) {
    ExtendedTEHandle te = NewRecord(200, c.text);
    const int32_t length = (*te)->teLength;
    EXPECT_EQ((*te)->nLines, c.nLines) << c.text;
    EXPECT_EQ(Extended_TECaretLine(length, te), c.caretLine) << c.text;
    EXPECT_EQ(Extended_TEGetHeight(0, (*te)->nLines, te), c.height) << c.text;
    EXPECT_EQ(Extended_TELineOfOffset(te, length), c.nLines - 1) << c.text;
  }
}

TEST_F(ExtendedTELayout, UnstyledCaretAtASoftWrapStaysOnTheUpperLine) {
  ExtendedTEHandle te = NewRecord(70, "abcd efgh ijkl\rmnop");
  ASSERT_EQ(LineStarts(te), (Starts{0, 10, 15, 19}));
  struct Case {
    int32_t offset;
    ExtendedTEPoint point;
  };
  const Case cases[] = {
      {10, {64, 12}},  // the wrap: end of the upper line
      {11, {7, 24}},
      {15, {0, 36}},   // after a CR: start of the lower line
      {14, {28, 24}},
      {19, {28, 36}},
      {0, {0, 12}},
  };
  for (const Case& c : cases) {
    ExtendedTEPoint point{-1, -1};
    Extended_TEGetPoint(c.offset, te, &point);
    EXPECT_EQ(point.h, c.point.h) << c.offset;
    EXPECT_EQ(point.v, c.point.v) << c.offset;
  }
}

TEST_F(ExtendedTELayout, JustificationMovesLinesInsideTheBox) {
  struct Case {
    int16_t just;
    int32_t left;
  };
  // "abc" is 21 pixels in a box of 101.
  const Case cases[] = {{0, 0}, {-2, 0}, {-1, 80}, {1, 40}};
  const std::string text = "abc\rabcdefghijklmnopq";
  for (const Case& c : cases) {
    ExtendedTEHandle te = NewRecord(101);
    (*te)->noWrap = 1;
    Extended_TESetText(text.data(), int32_t(text.size()), te);
    (*te)->just = c.just;
    EXPECT_EQ(Extended_TELineLeft(te, 0), c.left) << c.just;
    EXPECT_EQ(Extended_TELineLeft(te, 1), 0) << c.just;  // wider than the box
  }
}

TEST_F(ExtendedTELayout, WordBoundaries) {
  ExtendedTEHandle te = NewRecord(200, "one two-three  four");
  struct Case {
    int32_t offset;
    int32_t previous, next;
  };
  const Case cases[] = {{0, 0, 3}, {5, 3, 7}, {7, 3, 13}, {14, 13, 19}, {19, 14, 19}};
  for (const Case& c : cases) {
    EXPECT_EQ(Extended_TEPrevWordBreak(te, c.offset), c.previous) << c.offset;
    EXPECT_EQ(Extended_TENextWordBreak(te, c.offset), c.next) << c.offset;
  }
  EXPECT_EQ(FindHardBreak("ab\ncd", 0, 5), 2);
  EXPECT_EQ(FindHardBreak("ab\ncd", 3, 5), 5);
}

// A paragraph touched by an edit is laid out again, and the pieces the
// change can reach are reported; a change to a line's start or end that a
// fresh layout does not show is a fault.
TEST_F(ExtendedTELayout, InsertingOnTheFirstLineReportsFromTheCharacter) {
  ExtendedTEHandle te = NewRecord(70, "abcd efgh ijkl\rmnop");
  // Typing in the middle of a line that keeps its place.
  (*te)->deferUpdate = 1;
  Extended_TESetSelectRaw(te, 2, 2);
  Extended_TEInsert("x", 1, te);
  (*te)->deferUpdate = 0;
  int32_t first = -1, last = -1;
  Extended_TECalText(2, -1, 1, te, &first, &last);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(last, 14);  // up to the paragraph's CR
  EXPECT_EQ(LineStarts(te), WholeLayout(te));
  // On a later line of the paragraph: from the paragraph's start.
  (*te)->deferUpdate = 1;
  Extended_TESetSelectRaw(te, 12, 12);
  Extended_TEInsert("y", 1, te);
  (*te)->deferUpdate = 0;
  Extended_TECalText(12, -1, 1, te, &first, &last);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(LineStarts(te), WholeLayout(te));
  // A new paragraph changes the line count: to the end of the text.
  (*te)->deferUpdate = 1;
  Extended_TESetSelectRaw(te, 1, 1);
  Extended_TEInsert("\r", 1, te);
  (*te)->deferUpdate = 0;
  Extended_TECalText(1, -1, 1, te, &first, &last);
  EXPECT_EQ(last, (*te)->teLength - 1);
  EXPECT_EQ(LineStarts(te), WholeLayout(te));
}

TEST_F(ExtendedTELayout, EditsThatJoinOrSplitACRLFPair) {
  struct Case {
    const char* name;
    const char* text;
    int32_t at;
    const char* insert;  // null: delete one byte at `at`
  };
  const Case cases[] = {
      {"LF typed after a CR that ended a one-line paragraph", "abc\rdef", 4, "\n"},
      {"CR typed before an LF", "abc\ndef", 3, "\r"},
      {"the byte between a CR and an LF deleted", "ab\rx\ncd", 3, nullptr},
      {"a letter typed inside a CR LF pair", "ab\r\ncd", 3, "x"},
      {"typing before a paragraph's CR LF", "ab\r\ncd", 1, "x"},
      {"deleting before a paragraph's CR LF", "abc\r\nde\r\nf", 1, nullptr},
  };
  for (const Case& c : cases) {
    ExtendedTEHandle te = NewRecord(200, c.text);
    if (c.insert) {
      Extended_TESetSelectRaw(te, c.at, c.at);
      Extended_TEInsert(c.insert, int32_t(std::strlen(c.insert)), te);
    } else {
      Extended_TESetSelectRaw(te, c.at, c.at + 1);
      Extended_TEDelete(te);
    }
    EXPECT_EQ(LineStarts(te), WholeLayout(te)) << c.name << ": " << Text(te);
  }
}

// The pieces random edits are made of: words, blanks, hyphens, both line
// ends, CJK, a precomposed and a combining accent.
const char* const kPieces[] = {"a",  "word ", " ", "-", "\r", "\n", "\r\n", "\xE6\x97\xA5\xE6\x9C\xAC",
                               "\xC3\xA9", "e\xCC\x81", "longerword", "xy"};

// The text with its line ends and bytes beyond ASCII spelled out.
std::string Escaped(const std::string& text) {
  std::string out;
  char hex[8];
  for (unsigned char c : text) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 32 || c >= 0x80) {
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += char(c);
    }
  }
  return out;
}

// Offsets of character starts: random edits keep to them as typing does.
Starts Boundaries(ExtendedTEHandle te) {
  Starts out{0};
  for (int32_t p = 0; p < (*te)->teLength;) {
    p = extended_te::NextCharOffset(*te, p);
    out.push_back(p);
  }
  return out;
}

// Every new line whose bytes or place differ from the old layout's lies in
// first..last (its CR or LF aside), from the edit on when its start held.
void ExpectChangedLinesCovered(const Starts& before, const Starts& after, int32_t start, int32_t delta,
                               int32_t first, int32_t last, ExtendedTEHandle te, const std::string& where) {
  const int32_t removedEnd = delta < 0 ? start - delta : start;
  for (size_t j = 0; j + 1 < after.size(); ++j) {
    int32_t a = after[j], b = after[j + 1];
    bool same = false;
    if (j + 1 < before.size()) {
      int32_t oa = before[j], ob = before[j + 1];
      if (ob <= start && oa == a && ob == b) same = true;
      if (oa >= removedEnd && oa + delta == a && ob + delta == b) same = true;
    }
    int32_t visible = TrimLineBreaks(a, te, b - a);
    if (same || visible == 0) continue;
    // Bytes before the edit on a line that kept its start are drawn as before.
    int32_t from = (j < before.size() && before[j] == a && start > a) ? start : a;
    if (from >= a + visible) continue;
    EXPECT_LE(first, from) << where << " line " << j;
    EXPECT_GE(last, a + visible - 1) << where << " line " << j;
  }
}

TEST_F(ExtendedTELayout, RandomEditsMatchAFreshLayout) {
  std::mt19937 random(20261217u);
  const int16_t widths[] = {40, 57, 90, 200, 32000};
  constexpr int kSteps = 150;
  for (int16_t width : widths) {
    for (uint8_t noCharWrap : {0, 1}) {
      // One paragraph longer than the first measuring window.
      std::string start = "some words\rto start with\r\nand more";
      for (int n = 0; n < 12; ++n) start += " words\xE6\x97\xA5 e\xCC\x81t-y";
      ExtendedTEHandle te = NewRecord(width, start);
      (*te)->noCharWrap = noCharWrap;
      for (int step = 0; step < kSteps; ++step) {
        Starts places = Boundaries(te);
        int32_t at = places[random() % places.size()];
        const bool insert = (*te)->teLength < 40 || random() % 3 != 0;
        const bool direct = step % 2 == 1;
        std::string where = "width " + std::to_string(width) + " step " + std::to_string(step) + " at " +
                            std::to_string(at) + " in \"" + Escaped(Text(te)) + "\"";
        Starts before = LineStarts(te);
        int32_t delta = 0;
        if (insert) {
          std::string piece;
          for (int n = 1 + int(random() % 3); n > 0; --n) piece += kPieces[random() % std::size(kPieces)];
          delta = int32_t(piece.size());
          where += " insert \"" + Escaped(piece) + "\"";
          Extended_TESetSelectRaw(te, at, at);
          (*te)->deferUpdate = direct ? 1 : 0;
          Extended_TEInsert(piece.data(), delta, te);
          (*te)->deferUpdate = 0;
        } else {
          int32_t to = places[std::min(places.size() - 1, size_t(random() % 6) + size_t(
                                                              std::find(places.begin(), places.end(), at) - places.begin()))];
          if (to == at) continue;
          delta = at - to;
          where += " delete to " + std::to_string(to);
          if (direct) {
            // As an owner that changed the text itself and asks for its lines.
            char* bytes = *(*te)->hText;
            std::memmove(bytes + at, bytes + to, size_t((*te)->teLength - to));
            (*te)->teLength += delta;
            SetHandleSizeGuarded((*te)->hText, (*te)->teLength);
          } else {
            Extended_TESetSelectRaw(te, at, to);
            Extended_TEDelete(te);
          }
        }
        if (direct) {
          int32_t first = -1, last = -1;
          Extended_TECalText(at, -1, delta, te, &first, &last);
          ASSERT_EQ(LineStarts(te), WholeLayout(te)) << where;
          ExpectChangedLinesCovered(before, LineStarts(te), at, delta, first, last, te, where);
        } else {
          ASSERT_EQ(LineStarts(te), WholeLayout(te)) << where;
        }
        // Keep the fresh records of WholeLayout from piling up.
        Extended_TEDispose(records_.back());
        records_.pop_back();
      }
    }
  }
}

}  // namespace extended_te_layout_test
