// Pieces of styled text strings: a range copied with the styles that cover
// it, and bytes inserted with the runs after them moved along.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/toolbox_graphics/fonts_test_support.h"
#include "toolbox/appearance/styled_text.h"

namespace styled_text_ranges {

using std::string;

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
    StyleRun runs[3] = {{0, 0}, {4, 1}, {9, -1}};
    StyleRecord record = {2, 2, styles, runs, 1.0f};
    Handle h = WriteStyledTextHeader(&record);
    string text(*h, static_cast<size_t>(GetHandleSize(h)));
    DisposeHandle(h);
    return text + "abcdefgh";
  }
  // Each run's start and whether its style is red.
  static std::vector<std::pair<int32_t, bool>> Runs(string text) {
    std::vector<std::pair<int32_t, bool>> out;
    StyleRecord* record = CvtTextDataToStyleHandle(text.data());
    if (!record) return out;
    for (int i = 0; i < record->nRuns; ++i)
      out.emplace_back(record->runs[i].start, record->styles[record->runs[i].styleIndex].color.red == 0xFFFF);
    DisposeStyleRecord(record);
    return out;
  }
};

TEST_F(StyledTextRanges, CopiedRangesKeepTheirStyles) {
  const string text = TwoStyles();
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
    string piece = CopyStyledTextRange(text.c_str(), c.from, c.to);
    EXPECT_EQ(GetStyledTextPlainText(piece.c_str()), c.plain) << c.from;
    EXPECT_EQ(Runs(piece), c.runs) << c.from;
    EXPECT_EQ(GetStyledTextHeaderLength(piece.c_str()), static_cast<int32_t>(piece.size() - c.plain.size()));
  }
  EXPECT_EQ(CopyStyledTextRange(text.c_str(), 3, 3), "");
  EXPECT_EQ(CopyStyledTextRange("plain words", 6, 11), "words");
  EXPECT_EQ(GetStyledTextHeaderLength("plain"), 0);
}

TEST_F(StyledTextRanges, InsertedBytesMoveTheLaterRuns) {
  const string text = TwoStyles();
  string spaced = InsertStyledText("--", 2, text.c_str(), 4);
  EXPECT_STREQ(GetStyledTextPlainText(spaced.c_str()), "abcd--efgh");
  EXPECT_EQ(Runs(spaced), (std::vector<std::pair<int32_t, bool>>{{0, false}, {6, true}}));
  string appended = InsertStyledText("!", 1, text.c_str(), 50);
  EXPECT_STREQ(GetStyledTextPlainText(appended.c_str()), "abcdefgh!");
  EXPECT_EQ(Runs(appended), (std::vector<std::pair<int32_t, bool>>{{0, false}, {4, true}}));
  EXPECT_EQ(InsertStyledText(" ", 1, "ab", 1), "a b");
}

}  // namespace styled_text_ranges
