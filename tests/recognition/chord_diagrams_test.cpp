// Chord diagrams on pages made in code: grids of line records found with
// their frets and strings, grids drawn as one glyph, and the dots, digits,
// barres and joining lines given to them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "recognition/chords/chords.h"
#include "tests/recognition/symbol_page.h"
#include "tests/support/test_interface.h"

namespace chord_diagrams_test {

// A grid at spacing 10: fret lines 6 apart from y 50, strings 10 apart
// from x 200.
constexpr float kGridLeft = 200, kGridTop = 50, kFretGap = 6, kStringGap = 10;
// The tests derive every expected coordinate from these two helpers: the lines lie at y 50, 56,
// 62, 68 and 74, the strings at x 200 to 250.
inline float FretY(int f) { return kGridTop + kFretGap * static_cast<float>(f); }
inline float StringX(int s) { return kGridLeft + kStringGap * static_cast<float>(s); }
// A box centred on the point, 4 by 4 units unless half says otherwise, which fits inside the
// 6-unit gap between two frets.
inline FloatRect Around(float x, float y, float half = 2) { return {x - half, y - half, x + half, y + half}; }

constexpr int32_t kDot = 46, kOpenCircle = 4097;

// The warning hook is a lambda without captures, so its texts land in a vector at namespace scope.
// SetUp empties it, or warnings of an earlier test would be counted again.
std::vector<std::string> gWarnings;

// A page whose line records and glyphs are supplied by the test itself. Line grids have to be
// drawn before DetectChordDiagrams runs; dots and digits are offered after it, once there is a
// diagram to take them.
class ChordDiagramPage : public StaffPage {
 protected:
  void SetUp() override {
    StaffPage::SetUp();
    ASSERT_NE(document_, nullptr);
    // gCaptureFolders is global to the program, so its value is kept here and put back in TearDown
    // for the tests that follow.
    saved_ = gCaptureFolders;
    gWarnings.clear();
    DiagnosticHooks::OnWarning() = [](const char*, long, const char* text) { gWarnings.push_back(text); };
    AddPage(0);
  }
  void TearDown() override {
    gCaptureFolders = saved_;
    StaffPage::TearDown();
  }
  // Takes the centre and thickness, from which the top and bottom edges follow: centre 50 and
  // thickness 0.5 give 49.75 to 50.25.
  void AddHorizontalLine(float left, float right, float centre, float thickness) {
    LineRecord line;
    // The record is appended as raw bytes, so whatever is not set below must be zero instead of
    // stack leftovers.
    std::memset(&line, 0, sizeof line);
    line.pdfIndex = ++document_->lastPdfIndex;
    line.active = 1;
    line.left = left;
    line.right = right;
    line.top = centre - thickness / 2;
    line.bottom = centre + thickness / 2;
    // A failed ASSERT leaves only this helper; the calling test still runs on.
    ASSERT_TRUE(AppendRecord(&page_()->horizontalLines, &line, sizeof line));
  }
  // The frets and strings of a grid as line records.
  void DrawGrid(int frets, int strings) {
    // The outer strings end at the outer edges of the first and last fret lines, a quarter unit
    // beyond their centres. That is why the diagram's top is expected at 49.75 and its bottom at
    // 74.25.
    for (int f = 0; f < frets; ++f) AddHorizontalLine(kGridLeft, StringX(strings - 1) + 0.5f, FretY(f), 0.5f);
    for (int s = 0; s < strings; ++s) AddVerticalLine(0, StringX(s), FretY(0) - 0.25f, FretY(frets - 1) + 0.25f);
  }
  long DiagramCount() { return CountChordDiagrams(page_()->chordDiagrams); }
  ChordDiagram& diagram(long i = 0) { return *ChordDiagramAt(page_()->chordDiagrams, i); }
  // True means that a diagram has taken the glyph, false that it goes on to other uses.
  bool Offer(int32_t code, const FloatRect& box) { return AddChordDiagramGlyph(page_(), code, box); }

  DiagnosticHooks diagnostics_;
  CaptureFolders saved_;
};

TEST_F(ChordDiagramPage, LineGridWithDots) {
  DrawGrid(5, 6);
  DetectChordDiagrams(document_, page_());
  ASSERT_EQ(DiagramCount(), 1);
  EXPECT_EQ(diagram().fretLineCount, 5);
  EXPECT_EQ(diagram().stringCount, 6);
  EXPECT_FLOAT_EQ(diagram().fretLineY[4], FretY(4));
  EXPECT_NEAR(diagram().stringX[0], StringX(0), 1);
  EXPECT_NEAR(diagram().stringX[5], StringX(5), 1);
  EXPECT_FLOAT_EQ(diagram().top, FretY(0) - 0.25f);
  EXPECT_FLOAT_EQ(diagram().bottom, FretY(4) + 0.25f);
  // The fret lines now belong to the diagram, so they are switched off in the page's list.
  for (long i = 0; i < 5; ++i) EXPECT_FALSE(LineAt(page_()->horizontalLines, i)->active);

  EXPECT_TRUE(Offer(kDot, Around(StringX(1), FretY(1) - 3)));
  EXPECT_TRUE(Offer(kDot, Around(StringX(2), FretY(2) - 3)));
  EXPECT_TRUE(Offer(226, Around(StringX(4), FretY(3) - 3)));
  ASSERT_EQ(diagram().dotCount, 3);
  // Each row is fret, first string, last string. Strings count from 0 at the left, and a dot on
  // one string has the same first and last.
  const int16_t expected[3][3] = {{1, 1, 1}, {2, 2, 2}, {3, 4, 4}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(diagram().dots[i].fret, expected[i][0]);
    EXPECT_EQ(diagram().dots[i].firstString, expected[i][1]);
    EXPECT_EQ(diagram().dots[i].lastString, expected[i][2]);
  }
  // An open-string circle above the grid.
  EXPECT_TRUE(Offer(kOpenCircle, Around(StringX(0), FretY(0) - 3)));
  // Fret 0 stands for an open string, so the circle shares the dot array with the fretted notes.
  EXPECT_EQ(diagram().dots[3].fret, 0);
  EXPECT_EQ(diagram().dots[3].firstString, 0);
  // What is no dot or digit, and what lies away from the grid, goes on.
  EXPECT_FALSE(Offer(207, Around(StringX(2), FretY(2) - 3)));
  EXPECT_FALSE(Offer(kDot, Around(StringX(2), FretY(4) + 40)));
  EXPECT_EQ(diagram().dotCount, 4);
}

TEST_F(ChordDiagramPage, GridsThatAreNotDiagrams) {
  struct Grid {
    int frets, strings;
  };
  // Five frets with three strings, then three frets with six strings: each grid falls short in one
  // direction only, so both minimums are tested apart.
  for (const Grid grid : {Grid{5, 3}, Grid{3, 6}}) {
    // Both grids use the same page. Without dropping the old lists the second would be searched
    // together with the lines of the first.
    for (Handle* lines : {&page_()->horizontalLines, &page_()->verticalLines}) {
      if (*lines) DisposeHandleBudget(*lines);
      *lines = nullptr;
    }
    DrawGrid(grid.frets, grid.strings);
    DetectChordDiagrams(document_, page_());
    EXPECT_EQ(DiagramCount(), 0) << grid.frets << " frets, " << grid.strings << " strings";
    // The lines stay free for the other passes.
    for (long i = 0; i < CountLineRecords(page_()->verticalLines); ++i)
      EXPECT_FALSE(LineAt(page_()->verticalLines, i)->usedByStaff);
    for (long i = 0; i < CountLineRecords(page_()->horizontalLines); ++i)
      EXPECT_TRUE(LineAt(page_()->horizontalLines, i)->active);
  }
}

TEST_F(ChordDiagramPage, FretSpacingWindow) {
  struct Spacing {
    float gap;
    bool grid;
  };
  // The limits are bracketed, not hit exactly: the smallest gap lies between 2.9 and 3.1, the
  // largest between 10.4 and 11.1.
  const Spacing spacings[] = {{2.9f, false}, {3.1f, true}, {10.4f, true}, {11.1f, false}};
  for (const Spacing& spacing : spacings) {
    // The diagrams are dropped as well as the lines, since the two accepted gaps would otherwise
    // add up in DiagramCount.
    for (Handle* lines : {&page_()->horizontalLines, &page_()->verticalLines, &page_()->chordDiagrams}) {
      if (*lines) DisposeHandleBudget(*lines);
      *lines = nullptr;
    }
    for (int f = 0; f < 5; ++f) AddHorizontalLine(kGridLeft, StringX(5), kGridTop + spacing.gap * f, 0.5f);
    for (int s = 0; s < 6; ++s) AddVerticalLine(0, StringX(s), kGridTop, kGridTop + 4 * spacing.gap);
    DetectChordDiagrams(document_, page_());
    EXPECT_EQ(DiagramCount(), spacing.grid ? 1 : 0) << "frets " << spacing.gap << " apart";
  }
}

TEST_F(ChordDiagramPage, ThickLineAcrossFourStringsIsOneBarre) {
  DrawGrid(5, 6);
  // The line is centred at y 59 and 6 thick, so it fills the space of fret 2 from 56 to 62. It
  // runs from x 209 to 241, one unit past strings 1 and 4.
  AddHorizontalLine(StringX(1) - 1, StringX(4) + 1, FretY(2) - 3, 6);
  DetectChordDiagrams(document_, page_());
  ASSERT_EQ(DiagramCount(), 1);
  ASSERT_EQ(diagram().dotCount, 1);
  EXPECT_EQ(diagram().dots[0].fret, 2);
  EXPECT_EQ(diagram().dots[0].firstString, 1);
  EXPECT_EQ(diagram().dots[0].lastString, 4);
}

TEST_F(ChordDiagramPage, LineJoiningTwoDotsOfOneFretIsABarre) {
  DrawGrid(5, 6);
  DetectChordDiagrams(document_, page_());
  ASSERT_EQ(DiagramCount(), 1);
  // The two dots of fret 1 are not neighbours in the array: the dot of fret 2 sits between them at
  // index 1 and must survive the joining.
  Offer(kDot, Around(StringX(0), FretY(1) - 3));
  Offer(kDot, Around(StringX(1), FretY(2) - 3));
  Offer(kDot, Around(StringX(5), FretY(1) - 3));
  ASSERT_EQ(diagram().dotCount, 3);
  // Dots on different frets stay apart; the line is still the diagram's.
  EXPECT_TRUE(JoinDiagramDots(page_(), {StringX(1), FretY(1), StringX(5), FretY(1) + 1}));
  EXPECT_EQ(diagram().dotCount, 3);
  EXPECT_TRUE(JoinDiagramDots(page_(), {StringX(0) + 1, FretY(1) - 4, StringX(5) - 1, FretY(1) - 2}));
  // The dot at index 0 has grown to cover strings 0 to 5 and the one at index 2 is gone.
  ASSERT_EQ(diagram().dotCount, 2);
  EXPECT_EQ(diagram().dots[0].firstString, 0);
  EXPECT_EQ(diagram().dots[0].lastString, 5);
  EXPECT_EQ(diagram().dots[1].firstString, 1);
  // The barre reaches string 5, yet the search does not report it there: a span's last string is
  // no match.
  EXPECT_EQ(FindDotOnString(diagram(), 5), -1);
  // Far from every diagram the line is not taken.
  EXPECT_FALSE(JoinDiagramDots(page_(), {600, 600, 700, 601}));
}

TEST_F(ChordDiagramPage, EighthDotIsRefused) {
  DrawGrid(5, 6);
  DetectChordDiagrams(document_, page_());
  ASSERT_EQ(DiagramCount(), 1);
  // The dots fill fret 1 from string 0 to 5, then carry on at string 0 of fret 2.
  for (int i = 0; i < kMaxDiagramDots; ++i) Offer(kDot, Around(StringX(i % 6), FretY(1 + i / 6) - 3));
  EXPECT_TRUE(gWarnings.empty());
  Offer(kDot, Around(StringX(3), FretY(4) - 3));
  EXPECT_EQ(diagram().dotCount, kMaxDiagramDots);
  ASSERT_EQ(gWarnings.size(), 1u);
  EXPECT_EQ(gWarnings[0], "Finger overflow in chord diagram");
  // The limit also holds for a direct PushDot, not just for glyphs offered to the page.
  EXPECT_FALSE(PushDot(&diagram(), 1, 0, 0));
}

TEST_F(ChordDiagramPage, DigitsAreStartingFretAndFingers) {
  DrawGrid(5, 6);
  DetectChordDiagrams(document_, page_());
  ASSERT_EQ(DiagramCount(), 1);
  // "5" then "1" left of the grid.
  EXPECT_TRUE(Offer('5', {kGridLeft - 7, FretY(0) + 1, kGridLeft - 2, FretY(1) + 2}));
  EXPECT_TRUE(Offer('1', {kGridLeft - 4, FretY(0) + 1, kGridLeft - 1, FretY(1) + 2}));
  // A further digit is appended in decimal: 5 * 10 + 1 = 51.
  EXPECT_EQ(diagram().baseFret, 51);
  // A third digit would make it three digits long.
  EXPECT_FALSE(Offer('7', {kGridLeft - 4, FretY(0) + 1, kGridLeft - 1, FretY(1) + 2}));
  EXPECT_EQ(diagram().baseFret, 51);
  // On the grid: a dot with its finger; above it: the finger alone.
  EXPECT_TRUE(Offer('3', {StringX(2) - 2, FretY(2) + 1, StringX(2) + 2, FretY(3) - 1}));
  ASSERT_EQ(diagram().dotCount, 1);
  EXPECT_EQ(diagram().dots[0].fret, 3);
  // The finger is stored as the character code, not as its number, and is indexed by string.
  EXPECT_EQ(diagram().fingerCodes[2], '3');
  EXPECT_TRUE(Offer('2', {StringX(4) - 2, FretY(0) - 6, StringX(4) + 2, FretY(0) - 1}));
  EXPECT_EQ(diagram().fingerCodes[4], '2');
  EXPECT_EQ(diagram().dotCount, 1);
  // Below the grid a digit is not the diagram's.
  EXPECT_FALSE(Offer('4', {StringX(1) - 2, FretY(4) + 1, StringX(1) + 2, FretY(4) + 2}));
}

TEST_F(ChordDiagramPage, FortyDigitsBesideAGrid) {
  DrawGrid(5, 6);
  DetectChordDiagrams(document_, page_());
  ASSERT_EQ(DiagramCount(), 1);
  // Two digits fill the starting fret and the other 38 leave it at 99; appending them all would
  // overflow any integer.
  for (int i = 0; i < 40; ++i) Offer('9', {kGridLeft - 4, FretY(1), kGridLeft - 1, FretY(2)});
  EXPECT_EQ(diagram().baseFret, 99);
}

TEST_F(ChordDiagramPage, GlyphGrid) {
  const FloatRect box{400, 100, 450, 140};
  // The answer is false although a diagram is made. The box of 50 by 40 is divided evenly into
  // five fret lines and six strings, both 10 apart.
  EXPECT_FALSE(Offer(EMPTY_CHORD_DIAGRAM, box));
  EXPECT_FALSE(Offer(EMPTY_CHORD_DIAGRAM_SILLET, box));  // the same glyph offered again
  ASSERT_EQ(DiagramCount(), 1);
  EXPECT_EQ(diagram().fretLineCount, 5);
  EXPECT_EQ(diagram().stringCount, 6);
  EXPECT_FLOAT_EQ(diagram().fretLineY[0], 100);
  EXPECT_FLOAT_EQ(diagram().fretLineY[2], 120);
  EXPECT_FLOAT_EQ(diagram().fretLineY[4], 140);
  EXPECT_FLOAT_EQ(diagram().stringX[1], 410);
  EXPECT_FLOAT_EQ(diagram().stringX[5], 450);
  // y 125 lies between the lines at 120 and 130, so fret 3; x 430 is string 3.
  EXPECT_TRUE(Offer(kDot, Around(430, 125)));
  EXPECT_EQ(diagram().dots[0].fret, 3);
  EXPECT_EQ(diagram().dots[0].firstString, 3);
  EXPECT_FALSE(Offer(EMPTY_CHORD_DIAGRAM, {500, 100, 550, 140}));
  EXPECT_EQ(DiagramCount(), 2);
}

TEST_F(ChordDiagramPage, DiagramUnderAChordName) {
  Offer(EMPTY_CHORD_DIAGRAM, {400, 100, 450, 140});
  // The result is the diagram's index, or -1. The point may lie above the grid or a limited way
  // below it, but x must be within its width.
  EXPECT_EQ(FindChordDiagramAt(document_, 0, 425, 90), 0);
  EXPECT_EQ(FindChordDiagramAt(document_, 0, 450, 185), 0);   // 45 below its bottom
  EXPECT_EQ(FindChordDiagramAt(document_, 0, 425, 195), -1);  // 55 below
  EXPECT_EQ(FindChordDiagramAt(document_, 0, 399, 90), -1);
  EXPECT_EQ(FindChordDiagramAt(document_, 3, 425, 90), -1);
}

TEST_F(ChordDiagramPage, DotsRemovedMoveTheLaterDown) {
  ChordDiagram d;
  std::memset(&d, 0, sizeof d);
  for (int16_t s = 0; s < 4; ++s) ASSERT_TRUE(PushDot(&d, 1, s, s));
  RemoveDot(&d, 1);
  ASSERT_EQ(d.dotCount, 3);
  EXPECT_EQ(d.dots[1].firstString, 2);
  EXPECT_EQ(FindDotOnString(d, 3), 2);
  // Indexes outside the dots in use are ignored.
  RemoveDot(&d, 7);
  RemoveDot(&d, -1);
  EXPECT_EQ(d.dotCount, 3);
}

class DiagramGlyphsOnAStaff : public SymbolPage {};

TEST_F(DiagramGlyphsOnAStaff, TheSymbolPassGivesGlyphsOnAGridToIt) {
  AddPage(1);
  PlaceOn(0, EMPTY_CHORD_DIAGRAM, 300, 80, {300, 50, 350, 80});
  ASSERT_EQ(CountChordDiagrams(page_()->chordDiagrams), 1);
  // Counted after the grid glyph is placed, so that only the dot could change the number.
  const long symbols = CountSymbols(staff(0)->symbols);
  EXPECT_TRUE(PlaceOn(0, kDot, 320, 62, Around(320, 62, 1)));
  EXPECT_EQ(CountSymbols(staff(0)->symbols), symbols);
  const ChordDiagram& d = *ChordDiagramAt(page_()->chordDiagrams, 0);
  ASSERT_EQ(d.dotCount, 1);
  // The box gives strings 10 apart and frets 7.5 apart. x 320 is string 2, and y 62 lies between
  // 57.5 and 65, so fret 2.
  EXPECT_EQ(d.dots[0].firstString, 2);
  EXPECT_EQ(d.dots[0].fret, 2);
}

}  // namespace chord_diagrams_test
