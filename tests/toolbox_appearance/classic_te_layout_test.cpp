// Classic TextEdit line layout: lines broken at words, inside over-long
// words and at CRs; the layout after edits equal to a fresh one; offsets
// to points and back; heights and justification.
#include <random>

#include "tests/toolbox_appearance/classic_te_fixture.h"

namespace classic_te_layout_test {

using classic_te_fixture::ClassicTETest;
using classic_te_fixture::LineStarts;
using classic_te_fixture::Text;

// The width of n bytes of the fixed font.
int16_t W(int32_t n) {
  const std::string text(size_t(n), 'a');
  return TextWidth(text.data(), 0, n, false);
}

TEST_F(ClassicTETest, TextEndingWithCRHasAnEmptyLastLine) {
  TEHandle te = NewRecord("ab\r");
  const TERecord* r = *te;
  // The empty line after the CR is not counted in nLines, yet offset 3 lies on it, so its index
  // equals nLines.
  EXPECT_EQ(r->nLines, 1);
  EXPECT_EQ(LineStarts(te), (std::vector<int32_t>{0, 3}));
  EXPECT_EQ(TELineOfOffset(3, te), 1);
  EXPECT_EQ(TEGetHeight(0, r->nLines, te), 2 * r->lineHeight);
  const Point caret = TEGetPoint(3, te);
  EXPECT_EQ(caret.v, r->destRect.top + 2 * r->lineHeight);
  EXPECT_EQ(caret.h, r->destRect.left);
  // Without the CR the index after the last line has no height.
  TEHandle plain = NewRecord("ab");
  EXPECT_EQ(TEGetHeight(0, (*plain)->nLines, plain), (*plain)->lineHeight);
  EXPECT_EQ(TEGetPoint(2, plain).v, (*plain)->destRect.top + (*plain)->lineHeight);
}

TEST_F(ClassicTETest, LinesBreakAtWordsInsideLongWordsAndAtCRs) {
  // starts holds the start of each line and then the text's length. "aaa bbb ccc" at 9 bytes wide
  // breaks at 8, since "aaa bbb " takes 8 and the next word would end at 11. A width halfway
  // between 4 and 5 bytes holds 4, so ten letters break at 4 and 8.
  struct Case {
    const char* name;
    std::string text;
    int16_t width;
    std::vector<int32_t> starts;
  } const cases[] = {
      {"empty text", "", W(10), {0}},
      {"one line that fits exactly", "abcd", W(4), {0, 4}},
      {"paragraphs", "ab\rcd\r", W(10), {0, 3, 6}},
      {"a CR-only line", "ab\r\rcd", W(10), {0, 3, 4, 6}},
      {"the blank stays before the break", "aaa bbb ccc", int16_t(W(9)), {0, 8, 11}},
      {"all blanks stay before the break", "aaa   bbb", W(7), {0, 6, 9}},
      {"a word wider than the line breaks inside", "abcdefghij", int16_t((W(4) + W(5)) / 2), {0, 4, 8, 10}},
      {"a long word after a short one moves down, then breaks", "ab abcdefghij", int16_t((W(4) + W(5)) / 2),
       {0, 3, 7, 11, 13}},
      {"a line holds one byte at least", "abc", 2, {0, 1, 2, 3}},
      {"wrapping inside a paragraph keeps the CR", "aaa bbb\rccc", W(5), {0, 4, 8, 11}},
  };
  for (const Case& c : cases) {
    TEHandle te = NewRecord(c.text, c.width);
    EXPECT_EQ(LineStarts(te), c.starts) << c.name;
    EXPECT_EQ((*te)->nLines, int16_t(c.starts.size() - 1)) << c.name;
  }
}

// Deletes and inserts at random places; after each step the record edited in place must have the
// line starts of a new record given the same text and width.
TEST_F(ClassicTETest, LayoutAfterEditsEqualsAFreshLayout) {
  const int16_t width = W(12);
  TEHandle te = NewRecord("The quick brown fox\rjumps over the lazy dog. A longwordwithoutblanks here.", width);
  // A fixed seed gives the same edits in each run, so a failing step can be run again.
  std::mt19937 random(164);
  const char alphabet[] = "ab cd\rxyzw ";
  for (int step = 0; step < 300; ++step) {
    const int32_t length = (*te)->teLength;
    const int32_t a = length ? int32_t(random() % uint32_t(length + 1)) : 0;
    if (random() % 3 == 0 && length > 0) {
      // Up to 5 bytes, cut at the end of the text; with none the deletion is of an empty
      // selection.
      const int32_t b = std::min<int32_t>(length, a + int32_t(random() % 6));
      TESetSelect(a, b, te);
      TEDelete(te);
    } else {
      std::string bytes;
      for (uint32_t n = 1 + random() % 5; n > 0; --n) bytes += alphabet[random() % (sizeof alphabet - 1)];
      TESetSelect(a, a, te);
      TEInsert(bytes.data(), int32_t(bytes.size()), nullptr, te);
    }
    TEHandle fresh = NewRecord(Text(te), width);
    ASSERT_EQ(LineStarts(te), LineStarts(fresh)) << "step " << step << " text \"" << Text(te) << "\"";
    TEDispose(fresh);
    // NewRecord put the fresh record last in records_; left there, TearDown would dispose of it
    // again.
    records_.pop_back();
  }
}

TEST_F(ClassicTETest, PointsGiveTheNearestOffset) {
  // Lines: "abcd" CR, a CR alone, "xyz".
  TEHandle te = NewRecord("abcd\r\rxyz", W(20));
  const TERecord* r = *te;
  const int16_t top = r->destRect.top, left = r->destRect.left, lh = r->lineHeight;
  auto line = [&](int32_t n) { return int16_t(top + n * lh + lh / 2); };
  // The lines start at 0, 5 and 6 and the text ends at 9. A point one pixel short of 2 byte widths
  // is nearest to 2, and one a pixel past 1 byte width is nearest to 1.
  struct Case {
    const char* name;
    Point pt;
    int32_t want;
  } const cases[] = {
      {"left of a line gives its start", {line(2), int16_t(left - 5)}, 6},
      {"below all lines gives the end", {int16_t(top + 10 * lh), int16_t(left + 3)}, 9},
      {"on dest.top gives 0", {top, int16_t(left + 20)}, 0},
      {"above the text gives 0", {int16_t(top - 4), int16_t(left + 20)}, 0},
      {"right of a line stops before its CR", {line(0), int16_t(left + W(15))}, 4},
      {"right of a CR-only line gives the offset after the CR", {line(1), int16_t(left + 10)}, 6},
      {"on a CR-only line's start", {line(1), left}, 5},
      {"right of the last line gives the end", {line(2), int16_t(left + W(10))}, 9},
      {"just before a boundary", {line(0), int16_t(left + W(2) - 1)}, 2},
      {"just after a boundary", {line(0), int16_t(left + W(1) + 1)}, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(TEGetOffset(c.pt, te), c.want) << c.name;

  // A wrapped line: right of it gives the offset before the blank at its break.
  TEHandle wrapped = NewRecord("aaa bbb ccc", W(9));
  // top, left and lh still serve, as NewRecord puts each record at the same place in the same
  // font.
  EXPECT_EQ(TEGetOffset(Point{int16_t(top + lh / 2), int16_t(left + W(9) - 1)}, wrapped), 7);
}

TEST_F(ClassicTETest, OffsetsGiveTheirPoints) {
  TEHandle te = NewRecord("ab\rcd aaa bbb", W(7));
  const TERecord* r = *te;
  ASSERT_EQ(LineStarts(te), (std::vector<int32_t>{0, 3, 10, 13}));
  const int16_t top = r->destRect.top, left = r->destRect.left, lh = r->lineHeight;
  struct Case {
    int32_t offset;
    int32_t lineIndex;
    int32_t h;
  } const cases[] = {
      {0, 0, 0},  {2, 0, W(2)}, {3, 1, 0}, {5, 1, W(2)},
      // A wrap point of a plain record stays at the end of the line before.
      {10, 1, W(7)},
      {13, 2, W(3)},
      {500, 2, W(3)},
  };
  for (const Case& c : cases) {
    const Point p = TEGetPoint(c.offset, te);
    EXPECT_EQ(p.v, top + (c.lineIndex + 1) * lh) << c.offset;
    EXPECT_EQ(p.h, left + c.h) << c.offset;
  }
}

TEST_F(ClassicTETest, JustificationMovesTheLine) {
  // A just of 1 halves the free width W(20) - W(4), -1 takes all of it, and 0 and -2 leave the
  // line at the left. The CR adds no width.
  struct Case {
    int16_t just;
    int32_t h;
  } const cases[] = {{0, 0}, {-2, 0}, {1, (W(20) - W(4)) / 2}, {-1, W(20) - W(4)}};
  for (const Case& c : cases) {
    TEHandle te = NewRecord("abcd\r", W(20));
    (*te)->just = c.just;
    EXPECT_EQ(TEJustifyOffset(te, 0), c.h) << c.just;
    EXPECT_EQ(TEGetPoint(0, te).h, (*te)->destRect.left + c.h) << c.just;
    // The point is one pixel past the first byte as drawn, so it gives 1 if the way from point to
    // offset allows for the same shift.
    EXPECT_EQ(TEGetOffset(Point{int16_t((*te)->destRect.top + 3), int16_t((*te)->destRect.left + c.h + W(1) + 1)}, te), 1)
        << c.just;
  }
}

TEST_F(ClassicTETest, HeightsAndLinesOfOffsets) {
  TEHandle te = NewRecord("ab\rcd\ref");
  const int16_t lh = (*te)->lineHeight;
  // The first two numbers are line indexes, taken in either order and both included, so 0 to 2 is
  // three lines. Indexes outside the text are held to it, and 3 adds nothing as the text does not
  // end with a CR.
  struct Case {
    int32_t a, b, height;
  } const heights[] = {{0, 0, lh}, {0, 2, 3 * lh}, {2, 0, 3 * lh}, {0, 3, 3 * lh}, {-5, 99, 3 * lh}, {1, 1, lh}};
  for (const Case& c : heights) EXPECT_EQ(TEGetHeight(c.a, c.b, te), c.height) << c.a << " " << c.b;
  struct Line {
    int32_t offset, line;
  } const lines[] = {{0, 0}, {2, 0}, {3, 1}, {6, 2}, {8, 2}, {100, 2}, {-4, 0}};
  for (const Line& l : lines) EXPECT_EQ(TELineOfOffset(l.offset, te), l.line) << l.offset;
}

}  // namespace classic_te_layout_test
