// The bar lists of staves and parts: appending, finding, deleting, copying
// and merging bars, with the symbols each bar owns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recognition/bars/bars.h"
#include "recognition/parts/part_table.h"
#include "tests/recognition/described_document.h"
#include "tests/support/test_interface.h"

namespace bar_lists_test {

// Bar lists come either from AddBar or from a page described in text, and the cases check the
// records by index after each operation. Lists made with AddBar or CopyBars are handed to
// DisposeBarList at the end of their case, while a staff's list goes with its DescribedDocument.
// The merge cases share this vector: the fixture empties it before each case and its hook appends
// the text of each fatal report, so a refused merge can be checked by its message.
std::vector<std::string> gFatal;

// One staff cut into bars 100..300..600..900, a note in each bar.
const char* kThreeBars =
    "page\nstaff 100\n"
    "bar 100 300\nnote 150 120\n"
    "bar 300 600\nnote 400 120\n"
    "bar 600 900\nnote 700 120\n";

// Takes every symbol in list order, not just notes, so one comparison checks count, order and
// position together.
std::vector<float> NoteX(Handle symbols) {
  std::vector<float> x;
  for (long i = 0; i < CountSymbols(symbols); ++i) x.push_back(SymbolAt(symbols, i)->xPage);
  return x;
}

TEST(BarLists, AddBarNumbersTheBarsAndOpensANewList) {
  Handle bars = nullptr;
  // The address of the handle is passed because the first call has to create the list in it.
  ASSERT_NE(AddBar(&bars, 1), nullptr);
  ASSERT_NE(AddBar(&bars, 0), nullptr);
  EXPECT_EQ(BarAt(bars, 0)->newSystem, 1);
  EXPECT_EQ(BarAt(bars, 1)->newSystem, 0);
  EXPECT_EQ(BarAt(bars, 1)->barIndex, 1);
  EXPECT_EQ(BarAt(bars, 1)->repeatCount, 1);
  EXPECT_EQ(BarAt(bars, 1)->detected, 0);
  DisposeBarList(bars);
}

TEST(BarLists, AStaffBarStartsItsKeyAfterTheLeadingClef) {
  // The clef spans the point three interlines into the bar.
  DescribedDocument d("page\nstaff 100\nclef 105 135\nbar 100 500\nbar 500 900\n");
  // The staff's lines are 10 apart, so the point is x = 100 + 30 = 130, inside the clef's 105 to
  // 135; key and content both start at the clef's right edge.
  const RecBar* first = BarAt(d.staff(0)->bars, 0);
  EXPECT_FLOAT_EQ(first->keyAtStart.keyRight, 135);
  EXPECT_FLOAT_EQ(first->contentLeft, 135);
  const RecBar* second = BarAt(d.staff(0)->bars, 1);
  EXPECT_FLOAT_EQ(second->keyAtStart.keyRight, 490);  // no clef: one interline left
  EXPECT_FLOAT_EQ(second->contentLeft, 500);
  // Staff top 100 plus four spaces of 10.
  EXPECT_FLOAT_EQ(second->yBottom, 140);
}

struct FindCase {
  bool boxTest;
  float x, y;
  long index;
};

TEST(BarLists, FindBarIndexAtX) {
  DescribedDocument d(kThreeBars);
  // Without the box test y is ignored and an x outside the staff goes to the nearest end bar. The
  // shared edge 300 then belongs to bar 1, but with the box test to bar 0. The bottom edge 140 is
  // still inside, 141 is not.
  const FindCase cases[] = {
      {false, 50, 0, 0},    {false, 300, 0, 1},  {false, 899, 0, 2}, {false, 950, 0, 2},
      {true, 300, 140, 0},  {true, 300, 141, -1}, {true, 950, 120, -1}, {true, 601, 100, 2},
  };
  for (const FindCase& c : cases)
    EXPECT_EQ(FindBarIndexAtX(d.staff(0)->bars, c.boxTest, c.x, c.y), c.index)
        << "box " << c.boxTest << " x " << c.x << " y " << c.y;
  EXPECT_EQ(FindBarIndexAtX(nullptr, false, 100, 100), -1);
}

TEST(BarLists, FindBarAtXSnapsToMiddles) {
  DescribedDocument d(kThreeBars);
  Handle bars = d.staff(0)->bars;
  // Unsnapped, a bar includes its right edge: 300 is bar 0, 301 bar 1. Snapped, it reaches from
  // its own middle to the next bar's: 450, the middle of 300..600, is still bar 0. The last bar
  // reaches half its width past its end, 900 + 150 = 1050.
  const struct {
    bool snap;
    float x;
    long index;  // -1 none
  } cases[] = {{false, 300, 0}, {false, 301, 1}, {false, 901, -1}, {true, 150, -1},
               {true, 200, 0},  {true, 450, 0},  {true, 451, 1},   {true, 1050, 2}, {true, 1051, -1}};
  for (const auto& c : cases) {
    const RecBar* bar = FindBarAtX(bars, c.snap, c.x);
    // The records lie side by side, so the pointer difference from the first one is the index.
    EXPECT_EQ(bar ? bar - BarAt(bars, 0) : -1, c.index) << "snap " << c.snap << " x " << c.x;
  }
}

TEST(BarLists, DeleteBarRenumbersAndIgnoresIndicesOutOfRange) {
  DescribedDocument d(kThreeBars);
  Handle bars = d.staff(0)->bars;
  DeleteBar(bars, -1);
  DeleteBar(bars, 3);
  ASSERT_EQ(CountBarRecords(bars), 3);
  DeleteBar(bars, 1);
  ASSERT_EQ(CountBarRecords(bars), 2);
  // The bar that was number 2 moves down with its symbols and takes number 1.
  EXPECT_EQ(BarAt(bars, 1)->barIndex, 1);
  EXPECT_FLOAT_EQ(BarAt(bars, 1)->xLeft, 600);
  EXPECT_EQ(NoteX(BarAt(bars, 1)->symbols), std::vector<float>{700});
}

TEST(BarLists, CopiedBarsOwnTheirSymbols) {
  DescribedDocument d(kThreeBars);
  Handle copy = nullptr;
  ASSERT_TRUE(CopyBars(3, d.staff(0)->bars, &copy, 0));
  // The last argument is the place of the first copy, so source bar 1 lands at 3 + 1 = 4 and is
  // renumbered to match.
  ASSERT_TRUE(CopyBars(2, d.staff(0)->bars, &copy, 3));
  ASSERT_EQ(CountBarRecords(copy), 5);
  EXPECT_EQ(BarAt(copy, 4)->barIndex, 4);
  EXPECT_NE(BarAt(copy, 4)->symbols, BarAt(d.staff(0)->bars, 1)->symbols);
  EXPECT_EQ(NoteX(BarAt(copy, 4)->symbols), std::vector<float>{400});
  DisposeBarList(copy);  // the sanitizer catches a shared list freed twice
}

class MergeTabBarTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = gCaptureFolders;
    gFatal.clear();
    // The lambda captures nothing, so it can only reach the messages because they live at
    // namespace scope.
    DiagnosticHooks::OnLetal() = [](const char*, long, const char* text) { gFatal.push_back(text); };
  }
  void TearDown() override { gCaptureFolders = saved_; }
  DiagnosticHooks diagnostics_;
  CaptureFolders saved_;
};

TEST_F(MergeTabBarTest, TheLowerStaffsSymbolsJoinThePartBarsSortedByX) {
  DescribedDocument d(
      "page\nstaff 100\nbar 100 500\nnote 300 120\nbar 500 900\nnote 600 120\n"
      "staff 200\nbar 100 500\nnote 200 220\nnote 300 230\nbar 500 900\n");
  Handle part = nullptr;
  ASSERT_TRUE(CopyBars(2, d.staff(0)->bars, &part, 0));
  // Set in slot 0 of the source bar, the distance must turn up in slot 1 of the merged bar,
  // matching the first argument of the merge.
  BarAt(d.staff(1)->bars, 0)->staffDistance[0] = 60;
  MergeTabBar(1, d.staff(1)->bars, part, 2);
  EXPECT_TRUE(gFatal.empty());
  const RecBar* bar = BarAt(part, 0);
  EXPECT_EQ(NoteX(bar->symbols), (std::vector<float>{200, 300, 300}));
  // Equal x keep their order: the upper staff's note first.
  EXPECT_FLOAT_EQ(SymbolAt(bar->symbols, 1)->yPage, 120);
  EXPECT_FLOAT_EQ(bar->yTop, 100);
  // The merged bar keeps the upper staff's top and takes the lower staff's bottom, 200 + 40.
  EXPECT_FLOAT_EQ(bar->yBottom, 240);
  EXPECT_FLOAT_EQ(bar->staffDistance[1], 60);
  DisposeBarList(part);
}

TEST_F(MergeTabBarTest, AShorterDestinationIsRefusedWithItsMessage) {
  DescribedDocument d(kThreeBars);
  Handle part = nullptr;
  ASSERT_TRUE(CopyBars(2, d.staff(0)->bars, &part, 0));
  MergeTabBar(0, d.staff(0)->bars, part, 2);
  ASSERT_EQ(gFatal.size(), 1u);
  EXPECT_EQ(gFatal[0], "MergeTabBar destination trop courte");
  // Three source bars met a list of two; bar 0 still has its single note, so the refusal came
  // before its symbols were merged.
  EXPECT_EQ(CountSymbols(BarAt(part, 0)->symbols), 1);
  // An end past the list's own bars is refused the same way.
  MergeTabBar(0, d.staff(0)->bars, part, 3);
  EXPECT_EQ(gFatal.size(), 2u);
  DisposeBarList(part);
}

TEST(BarLists, BarsOfStavesAreFreedWithTheirPages) {
  // Run under the sanitizer: a page's staves are freed with their bars and
  // symbols by the capture's own freeing.
  DescribedDocument d(kThreeBars);
  EXPECT_EQ(CountBarRecords(d.staff(0)->bars), 3);
}

TEST(BarLists, CountingAndTestingOneBar) {
  DescribedDocument d("page\nstaff 100\nbar 100 900\nnote 150 120\nsymbol 3 200 120\nrest 300 120\nsymbol 5 400 90\n");
  RecBar* bar = BarAt(d.staff(0)->bars, 0);
  EXPECT_EQ(CountBarNotes(bar, false), 1);
  EXPECT_EQ(CountBarNotes(bar, true), 2);
  EXPECT_EQ(CountBarDirections(bar), 1);
  // The search starts past the given index: after 1 comes the rest at 2, after 2 only symbol 5,
  // which does not count.
  EXPECT_TRUE(HasNoteOrRestAfter(bar, 1));
  EXPECT_FALSE(HasNoteOrRestAfter(bar, 2));
  ShiftTextSymbols(bar, 10);
  // 400 - 100 = 300 from the bar's left, plus the shift of 10; the note stays at 150 - 100 = 50.
  EXPECT_FLOAT_EQ(SymbolAt(bar->symbols, 3)->XBar, 310);
  EXPECT_FLOAT_EQ(SymbolAt(bar->symbols, 0)->XBar, 50);
  DisableBarNotesAndRests(bar);
  EXPECT_EQ(CountBarNotes(bar, true), 0);
}

}  // namespace bar_lists_test
