// The user's stored system corrections: kind 19 joins the system ending at
// a staff with the next one, kind 18 splits after the staff; every run
// starts again from the systems as detected, and the part groups of a
// system follow both halves of a split.
#include <gtest/gtest.h>

#include "recognition/partgroups/part_group_lists.h"
#include "recognition/systems/systems.h"
#include "tests/recognition/staff_page.h"

namespace system_corrections_test {

struct Correction {
  int32_t key, kind;
};

struct CorrectionCase {
  const char* name;
  std::vector<Correction> corrections;
  std::vector<StaffRange> expected;
};

// Detected on page 1: (0, 1), (2, 3), (4, 4).
const CorrectionCase kCases[] = {
    {"none", {}, {{0, 1}, {2, 3}, {4, 4}}},
    {"join after staff 1", {{1001, 19}}, {{0, 3}, {4, 4}}},
    {"two joins", {{1001, 19}, {1003, 19}}, {{0, 4}}},
    {"split after staff 0", {{1000, 18}}, {{0, 0}, {1, 1}, {2, 3}, {4, 4}}},
    {"join then split on one staff", {{1001, 18}, {1001, 19}}, {{0, 1}, {2, 3}, {4, 4}}},
    {"join then split after a later staff", {{1001, 19}, {1002, 18}}, {{0, 2}, {3, 3}, {4, 4}}},
    {"join where no system ends", {{1000, 19}}, {{0, 1}, {2, 3}, {4, 4}}},
    {"join after the last system", {{1004, 19}}, {{0, 1}, {2, 3}, {4, 4}}},
    {"split after a system's last staff", {{1003, 18}}, {{0, 1}, {2, 3}, {4, 4}}},
    {"a correction of another page", {{1, 19}, {2000, 18}}, {{0, 1}, {2, 3}, {4, 4}}},
    {"another kind with the key", {{1001, 17}}, {{0, 1}, {2, 3}, {4, 4}}},
};

class SystemCorrections : public StaffPage {
 protected:
  void SetUp() override {
    StaffPage::SetUp();
    AddPage(0);
    AddPage(5);
    SetSystems(1, {{0, 1}, {2, 3}, {4, 4}});
  }
  void SetCorrections(const std::vector<Correction>& corrections) {
    DisposeHandleAndClear(&document_->corrections);
    for (const Correction& c : corrections) {
      CorrectionRecord record{c.key, c.kind, 0, 0};
      ASSERT_TRUE(AppendRecord(&document_->corrections, &record, sizeof record));
    }
  }
  // A named group over the staves, added to the system.
  void AddGroup(long system, int32_t first, int32_t last, const std::u16string& name) {
    RecPartGroup group{};
    group.kind = PART_GROUP_BRACKET;
    group.firstStaff = first;
    group.lastStaff = last;
    group.name.nameText = TextHandle(name);
    Handle groups = SystemAt(page_(1)->systems, system)->partGroups;
    AddPartGroupUnique(&groups, &group);
    SystemAt(page_(1)->systems, system)->partGroups = groups;
    DisposeHandleBudget(group.name.nameText);
  }
};

TEST_F(SystemCorrections, JoinAndSplitTheDetectedSystems) {
  for (const CorrectionCase& c : kCases) {
    SetCorrections(c.corrections);
    ApplySystemCorrections(document_);
    EXPECT_EQ(Ranges(page_(1)->systems), c.expected) << c.name;
    EXPECT_EQ(Ranges(page_(1)->systemsAsDetected), (std::vector<StaffRange>{{0, 1}, {2, 3}, {4, 4}})) << c.name;
  }
}

TEST_F(SystemCorrections, BoundsFollowTheCorrectedRanges) {
  SetCorrections({{1001, 19}});
  ApplySystemCorrections(document_);
  const RecSystem& joined = *SystemAt(page_(1)->systems, 0);
  EXPECT_FLOAT_EQ(joined.top, StaffTop(0));
  EXPECT_FLOAT_EQ(joined.bottom, StaffBottom(3));
}

TEST_F(SystemCorrections, ARemovedCorrectionGivesBackTheDetectedSystems) {
  SetCorrections({{1001, 19}});
  ApplySystemCorrections(document_);
  ApplySystemCorrections(document_);
  EXPECT_EQ(Ranges(page_(1)->systems), (std::vector<StaffRange>{{0, 3}, {4, 4}}));
  SetCorrections({});
  ApplySystemCorrections(document_);
  EXPECT_EQ(Ranges(page_(1)->systems), (std::vector<StaffRange>{{0, 1}, {2, 3}, {4, 4}}));
  const RecSystem& last = *SystemAt(page_(1)->systems, 2);
  EXPECT_FLOAT_EQ(last.top, StaffTop(4));
}

TEST_F(SystemCorrections, BothHalvesOfASplitKeepThePartGroups) {
  SetSystems(1, {{0, 3}, {4, 4}});
  AddGroup(0, 0, 3, u"Strings");
  SetCorrections({{1001, 18}});
  ApplySystemCorrections(document_);
  ASSERT_EQ(Ranges(page_(1)->systems), (std::vector<StaffRange>{{0, 1}, {2, 3}, {4, 4}}));
  Handle first = SystemAt(page_(1)->systems, 0)->partGroups;
  Handle second = SystemAt(page_(1)->systems, 1)->partGroups;
  ASSERT_EQ(CountPartGroups(first), 1);
  ASSERT_EQ(CountPartGroups(second), 1);
  // Each half owns its own copy of the name.
  EXPECT_NE(PartGroupAt(first, 0)->name.nameText, PartGroupAt(second, 0)->name.nameText);
  EXPECT_EQ(GetHandleSize(PartGroupAt(second, 0)->name.nameText), 14);
  EXPECT_EQ(CountPartGroups(SystemAt(page_(1)->systems, 2)->partGroups), 0);
  // The detected systems keep theirs.
  EXPECT_EQ(CountPartGroups(SystemAt(page_(1)->systemsAsDetected, 0)->partGroups), 1);
}

TEST_F(SystemCorrections, AJoinedSystemHoldsTheGroupsOfBoth) {
  AddGroup(0, 0, 1, u"Flutes");
  AddGroup(1, 2, 3, u"Horns");
  SetCorrections({{1001, 19}});
  ApplySystemCorrections(document_);
  Handle groups = SystemAt(page_(1)->systems, 0)->partGroups;
  ASSERT_EQ(CountPartGroups(groups), 2);
  EXPECT_EQ(PartGroupAt(groups, 0)->firstStaff, 0);
  EXPECT_EQ(PartGroupAt(groups, 1)->firstStaff, 2);
}

}  // namespace system_corrections_test
