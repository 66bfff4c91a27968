// Staves grouped into systems by the vertical lines drawn left of them: a
// line from a staff's top down to a later staff's bottom binds them, a
// staff without one stands alone.
#include <gtest/gtest.h>

#include "pdfcapture/device/capture_services.h"
#include "recognition/systems/systems.h"
#include "recognition/staves/page_geometry.h"
#include "tests/recognition/staff_page.h"
#include "tests/support/test_interface.h"

namespace staves_into_systems_test {

// Drives the grouping of staves into systems at three levels: GroupStavesIntoSystems alone on a
// table of cases, AddSystemRange and ComputeSystemBounds on ranges given by hand, and
// BuildStavesAndSystems over a whole document. The table cases place line records straight on a
// page, sort them and compare the resulting staff ranges. The document cases start one step
// earlier, from line objects, so that collecting and sorting the lines is covered as well. Ranges
// hold the first and last staff, both included.
struct Line {
  float x, top, bottom;
};

struct GroupingCase {
  const char* name;
  int staves;
  std::vector<Line> lines;
  std::vector<StaffRange> expected;
};

// v = one spacing (10); h = 40 spacings.
const GroupingCase kGroupingCases[] = {
    {"a line from staff 0's top to staff 3's bottom", 4, {{98, StaffTop(0), StaffBottom(3)}}, {{0, 3}}},
    {"a line ending just inside v of staff 3's bottom", 4, {{98, StaffTop(0), StaffBottom(3) - 9}}, {{0, 3}}},
    {"a line ending above staff 3's bottom minus v", 4,
     {{98, StaffTop(0), StaffBottom(3) - 11}}, {{0, 2}, {3, 3}}},
    {"no line: every staff alone", 3, {}, {{0, 0}, {1, 1}, {2, 2}}},
    {"two lines sharing staff 1", 4,
     {{98, StaffTop(0), StaffBottom(1)}, {98, StaffTop(1), StaffBottom(2)}}, {{0, 2}, {3, 3}}},
    {"a line starting below staff 0's top plus v", 3, {{98, StaffTop(0) + 11, StaffBottom(2)}},
     {{0, 0}, {1, 2}}},
    {"a line more than h left of the staves", 2, {{98 - 400, StaffTop(0), StaffBottom(1)}}, {{0, 0}, {1, 1}}},
    {"lines found in any order", 4,
     {{400, StaffTop(2), StaffBottom(3)}, {98, StaffTop(0), StaffBottom(1)}}, {{0, 1}, {2, 3}}},
    {"no staves", 0, {{98, 0, 1000}}, {}},
};

class StavesIntoSystems : public StaffPage, public testing::WithParamInterface<GroupingCase> {};

TEST_P(StavesIntoSystems, GroupsTheStavesTheLinesReach) {
  const GroupingCase& c = GetParam();
  const long page = AddPage(c.staves);
  for (const Line& l : c.lines) AddVerticalLine(page, l.x, l.top, l.bottom);
  // The sort has to come before the grouping, because the cases add their lines in arbitrary
  // order. One of them adds the line at x 400 before the one at x 98.
  SortVerticalLines(page_()->verticalLines);
  page_()->systems = GroupStavesIntoSystems(page_());
  EXPECT_EQ(Ranges(page_()->systems), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Table, StavesIntoSystems, testing::ValuesIn(kGroupingCases));

class SystemBounds : public StaffPage {};

TEST_F(SystemBounds, ComeFromTheFirstAndLastStaffAndTheMeanSpacing) {
  AddPage(3);
  // With 10, 13 and 10 the mean is 11, which differs from every single staff and so shows that all
  // three were counted.
  StaffAt(page_()->staves, 1)->interline = 13;
  StaffAt(page_()->staves, 2)->left = 120;
  StaffAt(page_()->staves, 2)->right = 880;
  SetSystems(0, {{0, 2}});
  const RecSystem& s = *SystemAt(page_()->systems, 0);
  EXPECT_FLOAT_EQ(s.left, kStaffLeft);
  EXPECT_FLOAT_EQ(s.top, StaffTop(0));
  EXPECT_FLOAT_EQ(s.right, 880);
  EXPECT_FLOAT_EQ(s.bottom, StaffBottom(2));
  EXPECT_FLOAT_EQ(s.meanInterline, 11);
}

TEST_F(SystemBounds, RangesMeetingInOneStaffMakeOneSystemWhateverTheirOrder) {
  struct Case {
    std::vector<StaffRange> added;
    std::vector<StaffRange> expected;
  };
  // Ranges merge when they share a staff; merely being neighbours is not enough, so 2-3 and 4-4
  // stay apart. In the last case 1-4 touches 0-1 in staff 1, contains 2-3 and touches 4-5 in staff
  // 4, which leaves 0-5.
  const Case cases[] = {
      {{{0, 1}, {1, 2}}, {{0, 2}}},
      {{{2, 3}, {0, 2}}, {{0, 3}}},
      {{{0, 0}, {2, 3}, {4, 4}}, {{0, 0}, {2, 3}, {4, 4}}},
      // A range bridging two systems leaves one, never two that overlap.
      {{{0, 1}, {2, 3}, {1, 2}}, {{0, 3}}},
      {{{4, 5}, {0, 1}, {2, 3}, {1, 4}}, {{0, 5}}},
  };
  for (const Case& c : cases) {
    Handle systems = nullptr;
    for (const StaffRange& r : c.added) AddSystemRange(&systems, r.first, r.second);
    EXPECT_EQ(Ranges(systems), c.expected);
    FreeSystemList(systems);
  }
}

// The pass over the document: vertical lines collected from the page's
// objects and sorted, systems made, the document's spacing and type set.
class BuildSystemsPass : public StaffPage {
 protected:
  void AddLineObject(long page, float x, float top, float bottom) {
    // Both ends have the same x, which makes the object a vertical line.
    AddObject(page, PDF_LINE)->line = {x, top, x, bottom, 1.5f, 0, 0, 0, 0, 0};
  }
  void TearDown() override {
    gCaptureFolders = CaptureFolders{};
    StaffPage::TearDown();
  }
};

TEST_F(BuildSystemsPass, MakesSystemsOfEveryPageNotProcessed) {
  AddPage(4);
  AddPage(2);
  // The spacings 10 and 14 average to the 12 expected below, so a page marked processed still
  // counts towards the document's spacing although it gets no systems.
  page_(1)->meanInterline = 14;
  AddLineObject(0, 400, StaffTop(2), StaffBottom(3));
  AddLineObject(0, 98, StaffTop(0), StaffBottom(1));
  AddLineObject(1, 98, StaffTop(0), StaffBottom(1));
  page_(1)->processed = 1;
  ASSERT_TRUE(BuildStavesAndSystems(document_));
  EXPECT_EQ(Ranges(page_(0)->systems), (std::vector<StaffRange>{{0, 1}, {2, 3}}));
  ASSERT_EQ(CountLineRecords(page_(0)->verticalLines), 2);
  EXPECT_LT(LineAt(page_(0)->verticalLines, 0)->left, LineAt(page_(0)->verticalLines, 1)->left);
  EXPECT_EQ(page_(1)->systems, nullptr);
  EXPECT_FLOAT_EQ(document_->documentMeanInterline, 12);
}

TEST_F(BuildSystemsPass, BuildingTwiceReplacesTheLinesAndSystems) {
  AddPage(2);
  AddLineObject(0, 98, StaffTop(0), StaffBottom(1));
  ASSERT_TRUE(BuildStavesAndSystems(document_));
  ASSERT_TRUE(BuildStavesAndSystems(document_));
  // Appending instead of replacing would leave two line records here.
  EXPECT_EQ(CountLineRecords(page_()->verticalLines), 1);
  EXPECT_EQ(Ranges(page_()->systems), (std::vector<StaffRange>{{0, 1}}));
}

TEST_F(BuildSystemsPass, AStopBeforeAPageEndsTheBuildingWithFalse) {
  AddPage(2);
  AddLineObject(0, 98, StaffTop(0), StaffBottom(1));
  TestInterface ui;
  // The stop is requested from the very first question, so not even page 0 gets its systems.
  ui.ops.StopRequested = [] { return true; };
  EXPECT_FALSE(BuildStavesAndSystems(document_));
  EXPECT_EQ(page_()->systems, nullptr);
}

}  // namespace staves_into_systems_test
