// Bar-line styles read from the strokes of a bar line, the styles they
// give the bars of a staff, and their agreement across a system.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recognition/bars/bars.h"
#include "tests/recognition/described_document.h"

namespace bar_line_styles_test {

struct MarksCase {
  const char* name;
  std::vector<int32_t> strokes;
  int32_t endStyle;
  int32_t startStyle;
};

StrokeRecord Record(const std::vector<int32_t>& strokes) {
  StrokeRecord record{};
  record.markCount = static_cast<int16_t>(strokes.size());
  for (size_t i = 0; i < strokes.size() && i < 4; ++i) record.marks[i] = strokes[i];
  return record;
}

class BarLineMarks : public testing::TestWithParam<MarksCase> {};

TEST_P(BarLineMarks, GiveTheEndAndStartStyles) {
  const BarLineStyles styles = ClassifyBarLineMarks(Record(GetParam().strokes));
  EXPECT_EQ(styles.endStyle, GetParam().endStyle);
  EXPECT_EQ(styles.startStyle, GetParam().startStyle);
}

const MarksCase kMarks[] = {
    {"None", {}, 0, 0},
    {"Thin", {0}, 0, 0},
    {"ThinThin", {0, 0}, 2, 0},
    {"ThinThick", {0, 1}, 6, 0},
    {"ThinThickThin", {0, 1, 0}, 6, 4},
    {"ThickThin", {1, 0}, 0, 4},
    {"ThickThick", {1, 1}, 3, 3},
    {"Thick", {1}, 3, 3},
    {"DashedFirst", {2}, 1, 0},
    {"DashedThenThinThin", {2, 0, 0}, 2, 0},
    {"UnknownStrokeKind", {9, 9, 9, 9}, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Strokes, BarLineMarks, testing::ValuesIn(kMarks),
                         [](const testing::TestParamInfo<MarksCase>& info) { return std::string(info.param.name); });

TEST(BarLineMarks, ACountBeyondTheRecordReadsOnlyItsFourStrokes) {
  StrokeRecord record = Record({0, 0, 0, 0});
  record.markCount = 300;
  EXPECT_EQ(ClassifyBarLineMarks(record).endStyle, 2);
}

// Two staves: a heavy-light line after the clef opens the first, a
// light-heavy line ends the second bar, a light-light one ends the first.
const char* kRepeatSystem =
    "page\nstaff 100\nstaff 200\nsystem 0 1\n"
    "line 300 100 240\nline 304 100 240\n"  // light-light
    "line 600 100 240\nline 604 100 240 5\n";  // light-heavy

TEST(BarLineStylePasses, StylesComeFromThePreviousAndOwnStrokes) {
  DescribedDocument d(kRepeatSystem);
  DetectBarLines(d.document(), d.page());
  ApplyBarLineStyles(d.document(), d.page());
  Handle bars = d.staff(0)->bars;
  ASSERT_EQ(CountBarRecords(bars), 3);
  EXPECT_EQ(BarAt(bars, 0)->endStyle, kBarLightLight);
  EXPECT_EQ(BarAt(bars, 1)->endStyle, kBarLightHeavy);
  EXPECT_EQ(BarAt(bars, 1)->startStyle, kBarRegular);
  // Only the first staff is read; the propagation brings the final line
  // and the double bar, both drawn through the two staves, down.
  EXPECT_EQ(BarAt(d.staff(1)->bars, 1)->endStyle, 0);
  EXPECT_EQ(BarAt(d.staff(1)->bars, 0)->endStyle, 0);
  PropagateBarLineStyles(d.document(), d.page());
  EXPECT_EQ(BarAt(d.staff(1)->bars, 1)->endStyle, kBarLightHeavy);
  EXPECT_EQ(BarAt(d.staff(1)->bars, 0)->endStyle, kBarLightLight);
}

TEST(BarLineStylePasses, HeavyLightAfterTheClefOpensTheFirstBar) {
  DescribedDocument d(
      "page\nstaff 100\nsystem 0 0\nclef 105 125\n"
      "line 130 100 140 5\nline 138 100 140\n"
      "line 500 100 140\n");
  DetectBarLines(d.document(), d.page());
  ApplyBarLineStyles(d.document(), d.page());
  Handle bars = d.staff(0)->bars;
  ASSERT_EQ(CountBarRecords(bars), 2);
  // Before any bar was cut the strokes went to the staff's opening line.
  EXPECT_EQ(d.staff(0)->openingMarks.markCount, 2);
  EXPECT_EQ(BarAt(bars, 0)->startStyle, kBarHeavyLight);
  EXPECT_FLOAT_EQ(BarAt(bars, 0)->startLineRight, 139);
  EXPECT_GE(BarAt(bars, 0)->contentLeft, 139);
  EXPECT_EQ(BarAt(bars, 1)->startStyle, kBarRegular);
}

TEST(BarLineStylePasses, AForwardRepeatOnOneStaffReachesEveryStaff) {
  DescribedDocument d("page\nstaff 100\nstaff 200\nsystem 0 1\nline 400 100 240\n");
  DetectBarLines(d.document(), d.page());
  BarAt(d.staff(1)->bars, 1)->startStyle = kBarForwardRepeat;
  BarAt(d.staff(0)->bars, 0)->endStyle = kBarBackwardRepeat;
  BarAt(d.staff(1)->bars, 0)->endStyle = kBarLightHeavy;
  PropagateBarLineStyles(d.document(), d.page());
  EXPECT_EQ(BarAt(d.staff(0)->bars, 1)->startStyle, kBarForwardRepeat);
  // The lowest staff's end style wins.
  EXPECT_EQ(BarAt(d.staff(0)->bars, 0)->endStyle, kBarLightHeavy);
}

// The line that closes a system: staves end at x 900 (interline 10); the
// first bar line stands at 300, the rest are the strokes near the edge.
struct ClosingCase {
  const char* name;
  const char* staves;  // "one" or "two"
  const char* lines;
  int32_t endStyle;
};

class ClosingBarLine : public testing::TestWithParam<ClosingCase> {};

TEST_P(ClosingBarLine, GivesTheLastBarItsStyle) {
  const ClosingCase& c = GetParam();
  const bool two = std::string(c.staves) == "two";
  const std::string description =
      std::string("page\nstaff 100\n") + (two ? "staff 200\nsystem 0 1\nline 300 100 240\n" : "system 0 0\nline 300 100 140\n") +
      c.lines;
  DescribedDocument d(description);
  DetectBarLines(d.document(), d.page());
  ApplyBarLineStyles(d.document(), d.page());
  PropagateBarLineStyles(d.document(), d.page());
  Handle bars = d.staff(0)->bars;
  ASSERT_EQ(CountBarRecords(bars), 2);
  EXPECT_EQ(BarAt(bars, 1)->endStyle, c.endStyle);
  if (two) {
    EXPECT_EQ(BarAt(d.staff(1)->bars, 1)->endStyle, c.endStyle);
  }
  // The last bar still reaches the staves' end, whatever its line.
  EXPECT_FLOAT_EQ(BarAt(bars, 1)->xRight, 900);
  EXPECT_EQ(BarAt(bars, 0)->endStyle, kBarRegular);
}

const ClosingCase kClosing[] = {
    {"ThinAtTheEdge", "one", "line 899 100 140\n", kBarRegular},
    {"ThinThinAtTheEdge", "one", "line 893 100 140\nline 899 100 140\n", kBarLightLight},
    // A bar line followed by a courtesy signature: no line at the edge.
    {"ThinBeforeTheEdgeWithoutALineThere", "one", "line 880 100 140\n", kBarRegular},
    // Closer to the edge than a double bar's gap: one stroke.
    {"ThinTouchingTheEdge", "one", "line 898.5 100 140\n", kBarRegular},
    // A stem near the end is no bar line.
    {"StemNearTheEdge", "one", "line 893 112 135\n", kBarRegular},
    {"ThinThinThroughBothStaves", "two", "line 893 100 240\nline 899 100 240\n", kBarLightLight},
    // A thin line on the top staff alone, the edge line through both.
    {"ThinOnTheTopStaffOnly", "two", "line 893 100 140\nline 899 100 240\n", kBarRegular},
};

INSTANTIATE_TEST_SUITE_P(Strokes, ClosingBarLine, testing::ValuesIn(kClosing),
                         [](const testing::TestParamInfo<ClosingCase>& info) { return std::string(info.param.name); });

}  // namespace bar_line_styles_test
