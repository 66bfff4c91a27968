// Cutting the staves of a system into bars at its bar lines: which vertical
// lines are bar lines, where the bars start and end, and which strokes each
// bar line records.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "recognition/bars/bars.h"
#include "tests/recognition/described_document.h"
#include "tests/support/test_interface.h"

namespace bar_line_detection_test {

// One five-line staff at y 100..140 (spacing 10), x 100..900: the minimal
// bar width is 26, a stroke wider than 2.5 is thick.
const std::string kOneStaff = "page\nstaff 100\nsystem 0 0\n";
// Two such staves, the second at y 200..240.
const std::string kTwoStaves = "page\nstaff 100\nstaff 200\nsystem 0 1\n";

// The same staff on a page whose mean interline (15) is wider than the
// staff's own (10), as where tablature staves share the page.
const std::string kStaffAmongWiderOnes = "page 1000 2000 15\nstaff 100\nsystem 0 0\n";

using Edges = std::vector<std::pair<float, float>>;

Edges BarEdges(Handle bars) {
  Edges edges;
  for (long i = 0; i < CountBarRecords(bars); ++i) edges.emplace_back(BarAt(bars, i)->xLeft, BarAt(bars, i)->xRight);
  return edges;
}

std::vector<std::string> gErrors;

class BarLineDetection : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = gCaptureFolders;
    gErrors.clear();
    DiagnosticHooks::OnError() = [](const char*, long, const char* text) { gErrors.push_back(text); };
  }
  void TearDown() override { gCaptureFolders = saved_; }
  DiagnosticHooks diagnostics_;
  CaptureFolders saved_;
};

struct CutCase {
  const char* name;
  std::string description;
  Edges firstStaffBars;
};

class BarCuts : public BarLineDetection, public testing::WithParamInterface<CutCase> {};

TEST_P(BarCuts, CutsTheStaffWhereTheBarLinesAre) {
  DescribedDocument d(GetParam().description);
  DetectBarLines(d.document(), d.page());
  EXPECT_EQ(BarEdges(d.staff(0)->bars), GetParam().firstStaffBars);
  EXPECT_TRUE(gErrors.empty());
}

const CutCase kCuts[] = {
    {"NoBarLineGivesOneBar", kOneStaff, {{100, 900}}},
    {"LineAcrossTheStaff", kOneStaff + "line 500 100 140", {{100, 500}, {500, 900}}},
    {"ThinLineNearTheRightEdgeCutsNothing", kOneStaff + "line 880 100 140", {{100, 900}}},
    {"ThickLineNearTheRightEdgeCuts", kOneStaff + "line 880 100 140 4", {{100, 880}}},
    {"GlyphLineNearTheRightEdgeCuts", kOneStaff + "line 880 100 140 1 1", {{100, 880}}},
    {"ThickLineNoCutWhenTheBarStartIsThatCloseToo",
     kOneStaff + "line 876 100 140 4\nline 890 100 140 4", {{100, 876}}},
    {"LineNotReachingTheTopLineIsNoBarLine", kOneStaff + "line 500 110 140", {{100, 900}}},
    {"LineRightAfterTheClefCutsNothing",
     kOneStaff + "clef 105 125\nline 130 100 140\nline 155 100 140", {{100, 900}}},
    {"FirstBarMeasuredFromTheLineAfterTheClef",
     kOneStaff + "clef 105 125\nline 130 100 140\nline 160 100 140", {{100, 160}, {160, 900}}},
    {"LineLeftOfTheClefEdgeIsNoBarLine", kOneStaff + "clef 105 125\nline 120 100 140", {{100, 900}}},
    {"LineThroughEveryStaff", kTwoStaves + "line 400 100 240", {{100, 400}, {400, 900}}},
    {"PiecesThroughEveryStaff", kTwoStaves + "line 400 100 140\nline 400 140 240", {{100, 400}, {400, 900}}},
    {"LineThroughTheTopStaffOnlyIsNoBarLine", kTwoStaves + "line 400 100 140", {{100, 900}}},
    {"LineBetweenStavesOnlyFoundBySecondScan", kTwoStaves + "line 400 140 200", {{100, 400}, {400, 900}}},
    {"NoSecondScanOnOneStaff", kOneStaff + "line 400 140 200", {{100, 900}}},
    // Bar lines drawn between the staves only, in a system that also has
    // one drawn through them: the heavy final line, or the line closing an
    // incipit before the first bar.
    {"LineBetweenStavesBeforeAFinalLineThroughThem", kTwoStaves + "line 400 140 200\nline 896 100 240 4",
     {{100, 400}, {400, 896}}},
    {"LineBetweenStavesAfterALineThroughThem", kTwoStaves + "line 200 100 240\nline 500 140 200",
     {{100, 200}, {200, 500}, {500, 900}}},
    // The piece of a line drawn through both staves that spans the gap
    // cuts nothing of its own.
    {"GapPieceOfALineThroughTheStaves",
     kTwoStaves + "line 200 100 140\nline 200 140 200\nline 200 200 240\nline 896 100 240 4",
     {{100, 200}, {200, 896}}},
    // Beside a line through the staves, a line between them joins the
    // gap's two edges: a stem ending in the gap is no bar line.
    {"StemIntoTheGapBesideALineThroughIsNoBarLine", kTwoStaves + "line 200 100 240\nline 500 140 175",
     {{100, 200}, {200, 900}}},
    // A one-bar system: the end of a beam on the top staff's bottom line and
    // strokes near the staff below are no bar line between the staves.
    {"BeamEndOnTheTopStaffIsNoBarLineBetweenStaves",
     kTwoStaves + "line 300 136 140.5\nline 310 196 205", {{100, 900}}},
    {"PiecesOfALineBetweenStaves", kTwoStaves + "line 400 140 170\nline 402 172 200", {{100, 400}, {400, 900}}},
    {"DashedPieces", kOneStaff + "line 300 100 115\nline 300 125 140", {{100, 300}, {300, 900}}},
    {"ShortLineAloneIsNoBarLine", kOneStaff + "line 300 100 115", {{100, 900}}},
    {"DashedPiecesAmongWiderStaves", kStaffAmongWiderOnes + "line 300 100 115\nline 300 125 140",
     {{100, 300}, {300, 900}}},
    // The two stacked ends of a sixteenth beam at the top of the staff.
    {"BeamEndsInTheTopHalfAreNoDashedBarLine", kStaffAmongWiderOnes + "line 500 102 107\nline 500 110 115",
     {{100, 900}}},
    {"BeamEndsBelowTheTopLineAreNoDashedBarLine", kStaffAmongWiderOnes + "line 500 107 112\nline 500 115 120",
     {{100, 900}}},
    // The stems of flats set in one column before a chord, each a little
    // over two spaces long, overlap where they meet.
    {"OverlappingStemsAreNoDashedBarLine", kOneStaff + "line 300 103 125\nline 300 123 145", {{100, 900}}},
    // The three hooks a 128th beamed to a longer value stacks on its stem,
    // from the top line down: short beams sharing their left edge.
    {"StackedHooksOfA128thAreNoDashedBarLine",
     kOneStaff + "line 500 99 103 11\nline 500 108 112 11\nline 500 117 121 11", {{100, 900}}},
    // Beside bar lines 1.6 wide, the upright edges of a tremolo's three
    // slanted strokes: slivers stacked from the top line down, far
    // narrower than the pen of the bar lines.
    {"TremoloStrokeEdgesAreNoDashedBarLine",
     kOneStaff + "line 200 100 140 1.6\nline 400 101 106 0.4\nline 400 109 114 0.4\nline 400 117 122 0.4\n"
                 "line 600 100 140 1.6",
     {{100, 200}, {200, 600}, {600, 900}}},
    {"DashesAsWideAsTheBarLinesAreADashedBarLine",
     kOneStaff + "line 200 100 140 1.6\nline 400 100 115 1.6\nline 400 125 140 1.6\nline 600 100 140 1.6",
     {{100, 200}, {200, 400}, {400, 600}, {600, 900}}},
};

INSTANTIATE_TEST_SUITE_P(Systems, BarCuts, testing::ValuesIn(kCuts),
                         [](const testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

// Whether the staves end on a bar line: where they do not, the last bar
// goes on in the next system.
struct EndCase {
  const char* name;
  std::string description;
  uint8_t openEnd;
};

class SystemEnds : public BarLineDetection, public testing::WithParamInterface<EndCase> {};

TEST_P(SystemEnds, MarksASystemEndingWithoutBarLine) {
  DescribedDocument d(GetParam().description);
  DetectBarLines(d.document(), d.page());
  EXPECT_EQ(d.system(0)->openEnd, GetParam().openEnd);
}

const EndCase kEnds[] = {
    {"ThinLineAtTheEnd", kOneStaff + "line 500 100 140\nline 899 100 140", 0},
    {"HeavyLineAtTheEnd", kOneStaff + "line 500 100 140\nline 896 100 140 4", 0},
    {"GlyphLineAtTheEnd", kOneStaff + "line 500 100 140\nline 897 100 140 1 1", 0},
    // A courtesy signature after the last bar line, too narrow for a bar.
    {"LineBeforeACourtesySignature", kOneStaff + "line 500 100 140\nline 880 100 140", 0},
    {"LineThroughBothStavesAtTheEnd", kTwoStaves + "line 400 100 240\nline 899 100 240", 0},
    {"NoLineAtTheEnd", kOneStaff + "line 500 100 140", 1},
    {"NoBarLineAtAll", kOneStaff, 1},
    {"StemNearTheEndIsNoBarLine", kOneStaff + "line 500 100 140\nline 890 108 135", 1},
    {"NoLineAtTheEndOfTwoStaves", kTwoStaves + "line 400 100 240", 1},
    // Bar lines drawn between the staves only: the system's last one, at
    // its end, closes the bar there.
    {"LineBetweenStavesAtTheEnd", kTwoStaves + "line 400 140 200\nline 899 140 200", 0},
    {"NoLineBetweenStavesAtTheEnd", kTwoStaves + "line 400 140 200", 1},
    // A system cut by lines through the staves does not end on a line
    // between them.
    {"LineBetweenStavesAtTheEndOfBarsThroughTheStaves", kTwoStaves + "line 400 100 240\nline 899 140 200", 1},
};

INSTANTIATE_TEST_SUITE_P(Systems, SystemEnds, testing::ValuesIn(kEnds),
                         [](const testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

TEST_F(BarLineDetection, EveryStaffOfTheSystemGetsTheSameBars) {
  DescribedDocument d(kTwoStaves + "line 400 100 240\nline 700 100 240");
  DetectBarLines(d.document(), d.page());
  EXPECT_EQ(BarEdges(d.staff(1)->bars), BarEdges(d.staff(0)->bars));
  EXPECT_EQ(CountBarRecords(d.staff(1)->bars), 3);
  EXPECT_EQ(BarAt(d.staff(1)->bars, 0)->yTop, 200);
  EXPECT_EQ(d.system(0)->barlinesThrough, 0);
}

TEST_F(BarLineDetection, BarLinesBetweenStavesMarkTheSystem) {
  DescribedDocument d(kTwoStaves + "line 400 140 200");
  DetectBarLines(d.document(), d.page());
  EXPECT_EQ(d.system(0)->barlinesThrough, 1);
}

TEST_F(BarLineDetection, BarLinesBetweenStavesBesideALineThroughThemMarkTheSystem) {
  DescribedDocument d(kTwoStaves + "line 400 140 200\nline 896 100 240 4");
  DetectBarLines(d.document(), d.page());
  EXPECT_EQ(d.system(0)->barlinesThrough, 1);
}

TEST_F(BarLineDetection, ShortLinesAreBarLinesWithTheOption) {
  DescribedDocument d(kOneStaff + "line 300 100 115");
  d.document()->options.shortBar = 1;
  DetectBarLines(d.document(), d.page());
  EXPECT_EQ(BarEdges(d.staff(0)->bars), (Edges{{100, 300}, {300, 900}}));
}

TEST_F(BarLineDetection, DashedBarLineRecordsADashedStroke) {
  DescribedDocument d(kOneStaff + "line 300 100 115\nline 300 125 140");
  DetectBarLines(d.document(), d.page());
  const RecBar* bar = BarAt(d.staff(0)->bars, 0);
  ASSERT_GE(bar->markCount, 1);
  EXPECT_EQ(bar->marks[0], kStrokeDashed);
  EXPECT_EQ(ClassifyBarLineMarks({bar->markCount, {bar->marks[0], bar->marks[1], bar->marks[2], bar->marks[3]},
                                  bar->marksRight})
                .endStyle,
            kBarDashed);
}

struct StrokeCase {
  const char* name;
  std::string lines;
  std::vector<int32_t> strokes;  // of the first bar's closing line
};

class BarLineStrokes : public BarLineDetection, public testing::WithParamInterface<StrokeCase> {};

TEST_P(BarLineStrokes, RecordsEachStrokeOnce) {
  DescribedDocument d(kOneStaff + GetParam().lines);
  DetectBarLines(d.document(), d.page());
  const RecBar* bar = BarAt(d.staff(0)->bars, 0);
  EXPECT_EQ(std::vector<int32_t>(bar->marks, bar->marks + bar->markCount), GetParam().strokes);
}

const StrokeCase kStrokes[] = {
    {"Thin", "line 500 100 140", {0}},
    {"ThinThin", "line 500 100 140\nline 504 100 140", {0, 0}},
    {"ThinStrokesTooCloseCountOnce", "line 500 100 140\nline 501.5 100 140", {0}},
    {"ThinThick", "line 500 100 140\nline 504 100 140 5", {0, 1}},
    {"ThickThinThick", "line 500 100 140 5\nline 508 100 140\nline 512 100 140 5", {1, 0, 1}},
    // An engraver whose thin bar lines are wider than the thick limit:
    // they stay thin, and only a stroke clearly wider than them is thick.
    {"WideThinLinesStayThin", "line 500 100 140 3\nline 700 100 140 3", {0}},
    {"WideThinThenHeavy", "line 500 100 140 3\nline 505 100 140 6\nline 700 100 140 3", {0, 1}},
    {"HeavyThenWideThin", "line 500 100 140 6\nline 508 100 140 3\nline 700 100 140 3", {1, 0}},
    {"NotClearlyWiderThanTheThinLines", "line 500 100 140 3\nline 505 100 140 4\nline 700 100 140 3", {0, 0}},
    {"LoneThickLineStaysThick", "line 500 100 140 5", {1}},
};

INSTANTIATE_TEST_SUITE_P(Lines, BarLineStrokes, testing::ValuesIn(kStrokes),
                         [](const testing::TestParamInfo<StrokeCase>& info) { return std::string(info.param.name); });

TEST_F(BarLineDetection, AFifthStrokeIsRefusedWithItsMessage) {
  DescribedDocument d(kOneStaff +
                      "line 500 100 140\nline 504 100 140\nline 508 100 140\nline 512 100 140\nline 516 100 140");
  DetectBarLines(d.document(), d.page());
  const RecBar* bar = BarAt(d.staff(0)->bars, 0);
  EXPECT_EQ(bar->markCount, 4);
  ASSERT_EQ(gErrors.size(), 1u);
  EXPECT_EQ(gErrors[0], "AddBarSystem debordement");
}

TEST_F(BarLineDetection, StrokeWidthsFeedTheDocumentStatistics) {
  DescribedDocument d(kOneStaff + "line 300 100 140\nline 500 100 140 5");
  DetectBarLines(d.document(), d.page());
  EXPECT_EQ(d.document()->heavyBarlineWidthSum.count, 1);
  EXPECT_FLOAT_EQ(d.document()->heavyBarlineWidthSum.sum, 5);
  // The thin line and the system's closing edge.
  EXPECT_EQ(d.document()->lightBarlineWidthSum.count, 2);
}

TEST_F(BarLineDetection, TenThousandHairlinesEndWithoutFault) {
  std::string description = kTwoStaves;
  for (int i = 0; i < 10000; ++i) description += "line " + std::to_string(100 + i * 0.08) + " 100 240 0.01\n";
  DescribedDocument d(description);
  DetectBarLines(d.document(), d.page());
  const long bars = CountBarRecords(d.staff(0)->bars);
  EXPECT_GE(bars, 1);
  EXPECT_EQ(CountBarRecords(d.staff(1)->bars), bars);
  for (long i = 0; i < bars; ++i) EXPECT_GE(BarAt(d.staff(0)->bars, i)->xRight - BarAt(d.staff(0)->bars, i)->xLeft, 26);
}

TEST_F(BarLineDetection, IdsComeFromTheObjectCounter) {
  DescribedDocument d(kTwoStaves + "line 400 100 240");
  DetectBarLines(d.document(), d.page());
  const int32_t before = d.document()->lastPdfIndex;
  AssignBarIds(d.document());
  EXPECT_EQ(BarAt(d.staff(0)->bars, 0)->barUniqueId, before + 1);
  EXPECT_EQ(BarAt(d.staff(0)->bars, 1)->barUniqueId, before + 2);
  EXPECT_EQ(BarAt(d.staff(1)->bars, 0)->barUniqueId, before + 3);
  EXPECT_EQ(d.document()->lastPdfIndex, before + 4);
}

}  // namespace bar_line_detection_test
