// Systems and part groups from broken or hostile input: signs beside no
// system or near no staff, non-finite boxes, corrections and groups naming
// staves the page does not have. Nothing is made from them and nothing
// crashes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "recognition/partgroups/part_group_lists.h"
#include "recognition/partgroups/part_groups.h"
#include "tests/recognition/staff_page.h"

namespace systems_bad_input_test {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kHuge = 1e30f;

class SystemsBadInput : public StaffPage {};

TEST_F(SystemsBadInput, SignsOfNoUseMakeNoGroup) {
  AddPage(3);
  SetSystems(0, {{0, 1}, {2, 2}});
  const FloatRect boxes[] = {
      {-kHuge, 98, -kHuge + 10, 242},    // a brace left of every system
      {80, 150, 95, 190},                // a bracket between the staves' ends
      {kNaN, kNaN, kNaN, kNaN},
      {80, -kHuge, 95, kHuge},           // reaching far past every staff
      {80, 242, 95, 98},                 // upside down
  };
  for (const FloatRect& box : boxes)
    for (int32_t kind = PART_GROUP_BRACE; kind <= PART_GROUP_BRACKET_CLOSE; ++kind)
      EXPECT_FALSE(AddPartGroupFromObject(page_(), box, kind, 1)) << kind << " " << box.left << " " << box.top;
  EXPECT_EQ(CountPartGroups(SystemAt(page_()->systems, 0)->partGroups), 0);
  EXPECT_EQ(CountPartGroups(SystemAt(page_()->systems, 1)->partGroups), 0);
}

TEST_F(SystemsBadInput, APageWithoutStavesOrSystemsGetsNothing) {
  AddPage(0);
  AddVerticalLine(0, 98, 100, 440);
  page_()->systems = GroupStavesIntoSystems(page_());
  EXPECT_EQ(page_()->systems, nullptr);
  DetectPartGroups(document_, page_());
  ApplySystemCorrections(document_);
  EXPECT_EQ(CountSystemRecords(page_()->systems), 0);
  EXPECT_EQ(FindSystemOfStaff(page_(), 0), nullptr);
}

TEST_F(SystemsBadInput, CorrectionsNamingNoStaffOfThePageChangeNothing) {
  AddPage(3);
  SetSystems(0, {{0, 1}, {2, 2}});
  const CorrectionRecord corrections[] = {
      {-1, kCorrectionJoinSystems, 0, 0},   {INT32_MAX, kCorrectionSplitSystem, 0, 0},
      {INT32_MIN, kCorrectionJoinSystems, 0, 0}, {999, kCorrectionSplitSystem, 0, 0},
      {3, kCorrectionJoinSystems, 0, 0},
  };
  for (const CorrectionRecord& c : corrections) ASSERT_TRUE(AppendRecord(&document_->corrections, &c, sizeof c));
  ApplySystemCorrections(document_);
  EXPECT_EQ(Ranges(page_()->systems), (std::vector<StaffRange>{{0, 1}, {2, 2}}));
}

TEST_F(SystemsBadInput, SystemsAndGroupsNamingMissingStavesAreLeftAlone) {
  AddPage(2);
  Handle systems = nullptr;
  AddSystemRange(&systems, 0, 5);
  AddSystemRange(&systems, -3, -2);
  page_()->systems = systems;
  ComputeSystemBounds(page_(), page_()->systems);
  EXPECT_FLOAT_EQ(SystemAt(page_()->systems, 0)->bottom, StaffBottom(1));
  AddBars(0, 0, {{300, 0}});
  RecPartGroup group{};
  group.kind = PART_GROUP_BRACE;
  group.firstStaff = 0;
  group.lastStaff = 7;
  AddPartGroupUnique(&SystemAt(page_()->systems, 0)->partGroups, &group);
  group.firstStaff = -4;
  group.lastStaff = -3;
  AddPartGroupUnique(&SystemAt(page_()->systems, 0)->partGroups, &group);
  FinishPartGroups(page_());
  EXPECT_FALSE(IsGrandStaffPair(page_(), group));
  BuildDocumentPartGroups(document_);
  EXPECT_EQ(CountPartGroups(document_->partGroups), 0);
  EXPECT_EQ(GetPartGroupNames(SystemAt(page_()->systems, 0)->partGroups, 1), "");
  EXPECT_NE(Listing().find("PARTS GROUPS IN DOC"), std::string::npos);
}

}  // namespace systems_bad_input_test
