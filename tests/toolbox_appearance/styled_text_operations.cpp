// Operations on styled text strings: plain strings passing through
// unchanged, pieces inserted with their styles, ranges deleted, styles
// read at an offset, sizes scaled, strings set into and taken from a
// record, and the output resolution kept around them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/toolbox_appearance/extended_te_fixture.h"
#include "toolbox/appearance/styled_text.h"
#include "toolbox/appearance/styled_text_edit.h"

namespace styled_text_operations {

using std::string;

constexpr RGBColor kBlack{0, 0, 0};
constexpr RGBColor kRed{0xFFFF, 0, 0};
constexpr RGBColor kBlue{0, 0, 0xFFFF};

// A string of the given plain text and runs of (start, colour), 12 points.
string Styled(const string& plain, const std::vector<std::pair<int32_t, RGBColor>>& runs) {
  std::vector<StyleEntry> styles;
  std::vector<StyleRun> spans;
  for (size_t i = 0; i < runs.size(); ++i) {
    styles.push_back(StyleEntry{1, 14, 11, 3, 0, 12, runs[i].second});
    spans.push_back(StyleRun{runs[i].first, int16_t(i)});
  }
  spans.push_back(StyleRun{int32_t(plain.size()) + 1, -1});
  StyleRecord record = {int16_t(runs.size()), int16_t(runs.size()), styles.data(), nullptr, 0, 1.0f, nullptr,
                        spans.data()};
  Handle h = WriteStyledTextHeader(&record, nullptr);
  string text(*h, size_t(GetHandleSize(h)));
  DisposeHandle(h);
  return text + plain;
}

// Each run's start and red component, and each style's use count.
struct Look {
  std::vector<std::pair<int32_t, uint16_t>> runs;
  std::vector<int16_t> uses;
};
Look LookOf(const string& text) {
  Look look;
  std::vector<char> copy(text.begin(), text.end());
  copy.push_back('\0');
  StyleRecord* record = CvtTextDataToStyleHandle(copy.data());
  if (!record) return look;
  for (int32_t i = 0; i < record->nRuns; ++i) {
    const StyleEntry& e = record->styles[record->runs[i].styleIndex];
    look.runs.emplace_back(record->runs[i].start, uint16_t(e.color.red | (e.color.blue ? 1 : 0)));
  }
  for (int32_t k = 0; k < record->nStyles; ++k) look.uses.push_back(record->styles[k].useCount);
  DisposeStyleRecord(record);
  return look;
}

using Runs = std::vector<std::pair<int32_t, uint16_t>>;

class StyledTextOperations : public extended_te_fixture::ExtendedTETest {
 protected:
  void SetUp() override {
    ExtendedTETest::SetUp();
    saved_ = gStyledTextReading.resolution;
  }
  void TearDown() override {
    gStyledTextReading.resolution = saved_;
    ExtendedTETest::TearDown();
  }
  int16_t saved_ = 72;
};

TEST_F(StyledTextOperations, PlainStringsPassThroughUnchanged) {
  const char* plain = "plain words";
  EXPECT_EQ(GetStyledTextPlainText(plain), plain);
  EXPECT_EQ(CopyStyledTextRange(plain, 0, 11, nullptr), plain);
  EXPECT_EQ(DeleteStyledTextRange(plain, 5, 5, 11), plain);
  EXPECT_EQ(DeleteStyledTextRange(plain, 0, 6, 11), "words");
  EXPECT_EQ(InsertStyledText("", 0, plain, 3, 11), plain);
  EXPECT_EQ(InsertStyledText("big ", 4, plain, 6, 11), "plain big words");
  TextStyle style{};
  EXPECT_FALSE(GetStyledTextStyleAt(plain, 0, &style));
  Handle h = NewHandle(11);
  std::memcpy(*h, plain, 11);
  ScaleStyledTextSizes(h, 2.0f);
  EXPECT_EQ(string(*h, size_t(GetHandleSize(h))), plain);
  DisposeHandle(h);
  EXPECT_STREQ(GetStyledTextPlainText(NormalizeStyledText(plain, nullptr).c_str()), plain);
}

TEST_F(StyledTextOperations, PiecesInsertedWithTheirStyles) {
  const string target = Styled("abcdefgh", {{0, kBlack}, {4, kRed}});
  const string bluePiece = Styled("--", {{0, kBlue}});
  const struct {
    const char* what;
    string piece;
    string target;
    int32_t offset, length;
    const char* plain;
    Runs runs;
  } cases[] = {
      {"inside a run: its style returns after the piece", bluePiece, target, 2, 8, "ab--cdefgh",
       {{0, 0}, {2, 1}, {4, 0}, {6, 0xFFFF}}},
      {"at a run's start", bluePiece, target, 4, 8, "abcd--efgh", {{0, 0}, {4, 1}, {6, 0xFFFF}}},
      {"at the end: nothing to restore", bluePiece, target, 8, 8, "abcdefgh--", {{0, 0}, {4, 0xFFFF}, {8, 1}}},
      {"a styled piece into plain text styles it all", bluePiece, "abcd", 2, 4, "ab--cd", {{0, 1}}},
      {"a plain piece takes the target's style", "--", target, 6, 8, "abcdef--gh", {{0, 0}, {4, 0xFFFF}}},
      {"an offset past the length", bluePiece, target, 99, 8, "abcdefgh--", {{0, 0}, {4, 0xFFFF}, {8, 1}}},
  };
  for (const auto& c : cases) {
    string result = InsertStyledText(c.piece.c_str(), 2, c.target.c_str(), c.offset, c.length);
    EXPECT_STREQ(GetStyledTextPlainText(result.c_str()), c.plain) << c.what;
    EXPECT_EQ(LookOf(result).runs, c.runs) << c.what;
  }
}

TEST_F(StyledTextOperations, RangesDeletedAndCopied) {
  const string text = Styled("abcdefgh", {{0, kBlack}, {3, kRed}, {5, kBlack}});
  const struct {
    int32_t from, to;
    const char* plain;
    Runs runs;
    std::vector<int16_t> uses;
  } deletions[] = {
      {3, 5, "abcfgh", {{0, 0}}, {1}},  // the red run goes, and its style with it
      {0, 4, "efgh", {{0, 0xFFFF}, {1, 0}}, {1, 1}},
      {4, 8, "abcd", {{0, 0}, {3, 0xFFFF}}, {1, 1}},
  };
  for (const auto& c : deletions) {
    string result = DeleteStyledTextRange(text.c_str(), c.from, c.to, 8);
    EXPECT_STREQ(GetStyledTextPlainText(result.c_str()), c.plain);
    EXPECT_EQ(LookOf(result).runs, c.runs) << c.plain;
    EXPECT_EQ(LookOf(result).uses, c.uses) << c.plain;
  }
  // A copy of black, red, black writes black once.
  string copy = CopyStyledTextRange(text.c_str(), 1, 7, nullptr);
  EXPECT_STREQ(GetStyledTextPlainText(copy.c_str()), "bcdefg");
  EXPECT_EQ(LookOf(copy).runs, (Runs{{0, 0}, {2, 0xFFFF}, {4, 0}}));
  EXPECT_EQ(LookOf(copy).uses, (std::vector<int16_t>{2, 1}));
}

TEST_F(StyledTextOperations, HeadersOfRanges) {
  const string text = Styled("abcdefgh", {{0, kBlack}, {4, kRed}});
  std::vector<char> bytes(text.begin(), text.end());
  bytes.push_back('\0');
  StyleRecord* record = CvtTextDataToStyleHandle(bytes.data());
  ASSERT_NE(record, nullptr);
  // The first style goes to the out style: a range in one run has no header.
  TextStyle out{};
  Handle h = CvtStyleHandleToTextData(record, 5, 7, nullptr, &out);
  EXPECT_EQ(GetHandleSize(h), 0);
  EXPECT_EQ(out.tsColor.red, 0xFFFF);
  DisposeHandle(h);
  // No record: the default style over the whole range.
  TextStyle blue{3, 2, 10, kBlue};
  h = CvtStyleHandleToTextData(nullptr, 0, 3, &blue, nullptr);
  string header(*h, size_t(GetHandleSize(h)));
  DisposeHandle(h);
  TextStyle at{};
  ASSERT_TRUE(GetStyledTextStyleAt((header + "xyz").c_str(), 2, &at));
  EXPECT_EQ(at.tsSize, 10);
  EXPECT_EQ(at.tsFace, 2);
  EXPECT_EQ(at.tsColor.blue, 0xFFFF);
  EXPECT_FALSE(GetStyledTextStyleAt((header + "xyz").c_str(), 9, &at));
  // One run with an out style: the style and an empty header.
  ResetStyleRecord(&blue, record, 8, nullptr);
  h = WriteStyledTextHeader(record, &out);
  EXPECT_EQ(GetHandleSize(h), 0);
  EXPECT_EQ(out.tsSize, 10);
  DisposeHandle(h);
  DisposeStyleRecord(record);
}

TEST_F(StyledTextOperations, SizesScaledAndResolutionRestored) {
  const string text = Styled("abc", {{0, kBlack}, {1, kRed}});
  Handle h = NewHandle(Size(text.size()));
  std::memcpy(*h, text.data(), text.size());
  gStyledTextReading.resolution = 144;
  ScaleStyledTextSizes(h, 1.5f);
  EXPECT_EQ(gStyledTextReading.resolution, 144);
  string scaled(*h, size_t(GetHandleSize(h)));
  DisposeHandle(h);
  TextStyle style{};
  ASSERT_TRUE(GetStyledTextStyleAt(scaled.c_str(), 2, &style));
  EXPECT_EQ(style.tsSize, 18);
  EXPECT_EQ(style.tsColor.red, 0xFFFF);
  // Held at 72 for the call, then back: 1 where it was 0.
  gStyledTextReading.resolution = 0;
  CopyStyledTextRange(text.c_str(), 0, 2, nullptr);
  EXPECT_EQ(gStyledTextReading.resolution, 1);
}

TEST_F(StyledTextOperations, StringsSetIntoAndTakenFromARecord) {
  Rect box{0, 0, 32000, 200};
  ExtendedTEHandle te = Extended_TEStyleNew(&box, &box);
  ASSERT_NE(te, nullptr);
  records_.push_back(te);
  const TextStyle fallback{3, 0, 0, kBlue};
  // A bad header: all the bytes become the text, in the default style at 12 points.
  const string bad = "\x01" "A1\x03" "1\x03\x80" "0\x03" "0\x03" "9\x03" "0\x03" "xyz";
  TESetStyledTextData(te, bad.data(), int32_t(bad.size()), &fallback);
  EXPECT_EQ(extended_te_fixture::Text(te), bad);
  ASSERT_EQ((*te)->hStyle->nRuns, 1);
  EXPECT_EQ((*te)->hStyle->styles[0].size, 12);
  EXPECT_EQ((*te)->hStyle->styles[0].color.blue, 0xFFFF);
  EXPECT_EQ((*te)->hStyle->runs[1].start, int32_t(bad.size()) + 1);

  const string text = Styled("abcdef", {{0, kBlack}, {2, kRed}, {4, kRed}});
  TESetStyledTextData(te, text.data(), int32_t(text.size()), &fallback);
  EXPECT_EQ(extended_te_fixture::Text(te), "abcdef");
  string back = TEGetStyledTextData(nullptr, te);
  EXPECT_EQ(LookOf(back).runs, (Runs{{0, 0}, {2, 0xFFFF}}));
  EXPECT_EQ(LookOf(back).uses, (std::vector<int16_t>{1, 1}));

  // Applied from offset 1: blue over two bytes, then the record's own style again.
  TEApplyStyledTextData(te, Styled("zz", {{0, kBlue}}).c_str(), 1, nullptr);
  EXPECT_EQ(LookOf(TEGetStyledTextData(nullptr, te)).runs, (Runs{{0, 0}, {1, 1}, {3, 0xFFFF}}));
  // A plain string with a default style applies that style.
  TEApplyStyledTextData(te, "qq", 4, &fallback);
  EXPECT_EQ(LookOf(TEGetStyledTextData(nullptr, te)).runs, (Runs{{0, 0}, {1, 1}, {3, 0xFFFF}, {4, 1}}));

  // Empty bytes empty the text.
  TESetStyledTextData(te, nullptr, 0, nullptr);
  EXPECT_EQ((*te)->teLength, 0);
}

}  // namespace styled_text_operations
