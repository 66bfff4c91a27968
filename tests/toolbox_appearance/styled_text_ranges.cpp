// Pieces of styled text strings: a range copied with the styles that cover
// it, and bytes inserted with the runs after them moved along.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/toolbox_graphics/fonts_test_support.h"
#include "toolbox/appearance/styled_text.h"

namespace styled_text_ranges {

using std::string;

// Checks that runs stay attached to their bytes when a styled string is cut or extended. Both
// tests start from the two-coloured string of TwoStyles, call the copy or insert function, and
// read the result back through Runs as pairs of start and redness. Offsets count bytes of plain
// text, without the header.
class StyledTextRanges : public FontTableTest {
 protected:
  void SetUp() override {
    FontTableTest::SetUp();
    FontEntry e = Entry("Arial", 3);
    AddFontEntry(&e);
  }
  // "abcdefgh": black from 0, red from 4.
  static string TwoStyles() {
    StyleEntry styles[2] = {{1, 14, 11, 3, 0, 12, {0, 0, 0}}, {1, 14, 11, 3, 0, 12, {0xFFFF, 0, 0}}};
    // The closing run starts at 9, one past the eight bytes, and has style -1.
    StyleRun runs[3] = {{0, 0}, {4, 1}, {9, -1}};
    StyleRecord record = {2, 2, styles, nullptr, 0, 1.0f, nullptr, runs};
    Handle h = WriteStyledTextHeader(&record, nullptr);
    string text(*h, static_cast<size_t>(GetHandleSize(h)));
    DisposeHandle(h);
    return text + "abcdefgh";
  }
  // Each run's start and whether its style is red.
  static std::vector<std::pair<int32_t, bool>> Runs(string text) {
    std::vector<std::pair<int32_t, bool>> out;
    StyleRecord* record = CvtTextDataToStyleHandle(text.data());
    // A plain string has no record, so it shows up here as an empty list.
    if (!record) return out;
    for (int i = 0; i < record->nRuns; ++i)
      out.emplace_back(record->runs[i].start, record->styles[record->runs[i].styleIndex].color.red == 0xFFFF);
    DisposeStyleRecord(record);
    return out;
  }
};

TEST_F(StyledTextRanges, CopiedRangesKeepTheirStyles) {
  const string text = TwoStyles();
  // Starts are counted from the cut: red at 4 lands on 4 - 2 = 2 in the first case. The end is
  // exclusive, so 0 to 4 holds no red, and an end of 100 is cut to 8.
  const struct {
    int32_t from, to;
    string plain;
    std::vector<std::pair<int32_t, bool>> runs;
  } cases[] = {
      {2, 6, "cdef", {{0, false}, {2, true}}},
      {5, 7, "fg", {{0, true}}},
      {0, 4, "abcd", {{0, false}}},
      {6, 100, "gh", {{0, true}}},
  };
  for (const auto& c : cases) {
    string piece = CopyStyledTextRange(text.c_str(), c.from, c.to, nullptr);
    EXPECT_EQ(GetStyledTextPlainText(piece.c_str()), c.plain) << c.from;
    EXPECT_EQ(Runs(piece), c.runs) << c.from;
    EXPECT_EQ(GetStyledTextHeaderLength(piece.c_str()), static_cast<int32_t>(piece.size() - c.plain.size()));
  }
  // An empty range gives an empty string, not a header without text.
  EXPECT_EQ(CopyStyledTextRange(text.c_str(), 3, 3, nullptr), "");
  EXPECT_EQ(CopyStyledTextRange("plain words", 6, 11, nullptr), "words");
  EXPECT_EQ(GetStyledTextHeaderLength("plain"), 0);
}

TEST_F(StyledTextRanges, InsertedBytesMoveTheLaterRuns) {
  using Runs_ = std::vector<std::pair<int32_t, bool>>;
  const string text = TwoStyles();
  // Two bytes at 2 push red from 4 to 6. Offset 50 is taken as 8 and -3 as 0, where one byte moves
  // red to 5.
  const struct {
    const char* piece;
    int32_t offset;
    const char* plain;
    Runs_ runs;
  } cases[] = {
      {"--", 2, "ab--cdefgh", {{0, false}, {6, true}}},  // inside a run: it grows
      {"--", 4, "abcd--efgh", {{0, false}, {4, true}}},  // at a run's start: that run grows
      {"!", 50, "abcdefgh!", {{0, false}, {4, true}}},   // past the end: the last run
      {"<", -3, "<abcdefgh", {{0, false}, {5, true}}},
  };
  for (const auto& c : cases) {
    string result = InsertStyledText(c.piece, int32_t(strlen(c.piece)), text.c_str(), c.offset, 8);
    EXPECT_STREQ(GetStyledTextPlainText(result.c_str()), c.plain);
    EXPECT_EQ(Runs(result), c.runs) << c.plain;
  }
  EXPECT_EQ(InsertStyledText(" ", 1, "ab", 1, 2), "a b");
}

}  // namespace styled_text_ranges
