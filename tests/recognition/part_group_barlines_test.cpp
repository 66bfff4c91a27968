// Bar lines drawn through staves: a group's bar lines through its staves,
// a connection of two staves without any sign, the grand-staff test (two
// instruments named apart under one brace are no grand staff), and the
// order of a system's groups. Bars are made in code.
#include <gtest/gtest.h>

#include "recognition/partgroups/part_group_lists.h"
#include "recognition/partgroups/part_groups.h"
#include "recognition/texts/text_geometry.h"
#include "tests/recognition/staff_page.h"

namespace part_group_barlines_test {

// The x at which the first bar ends on the staves of the group tests. Vertical lines are placed
// relative to it: one 2 to the right still counts as this bar line, one 31 to the right does not.
constexpr float kFirstBarLine = 300;

class PartGroupBarlines : public StaffPage {
 protected:
  void SetUp() override {
    StaffPage::SetUp();
    AddPage(3);
    SetSystems(0, {{0, 2}});
    // In each pair the first number is the bar line's x and the second the bar's key, so the three
    // staves start out with identical bars.
    for (int s = 0; s < 3; ++s) AddBars(0, s, {{kFirstBarLine, 0}, {600, 0}});
  }
  // The group starts zeroed, so its barlineMode is 0 and any other mode a test reads later was set
  // by FinishPartGroups. AddPartGroup gets the address of a local handle, which is then stored
  // back so that the system holds the list as the call left it.
  void AddGroup(int32_t kind, int32_t first, int32_t last) {
    RecPartGroup group{};
    group.kind = kind;
    group.firstStaff = first;
    group.lastStaff = last;
    Handle groups = system().partGroups;
    AddPartGroup(page_(), &groups, &group);
    system().partGroups = groups;
  }
  RecSystem& system() { return *SystemAt(page_()->systems, 0); }
  // Looks the list up anew on each call, so it reads the handle as it stands after
  // FinishPartGroups.
  const RecPartGroup& group(long i) { return *PartGroupAt(system().partGroups, i); }
};

// No group is added by hand, so the one found must come from the vertical line. That line ends at
// the bottom of staff 1, which is why staff 2 stays out of the group.
TEST_F(PartGroupBarlines, TwoStavesWithTheirFirstBarLineThroughBothAreConnectedWithoutASign) {
  AddVerticalLine(0, kFirstBarLine, StaffTop(0), StaffBottom(1));
  FinishPartGroups(page_());
  ASSERT_EQ(CountPartGroups(system().partGroups), 1);
  EXPECT_EQ(group(0).kind, kPartGroupBarline);
  EXPECT_EQ(group(0).barlineMode, 1);
  EXPECT_EQ(group(0).firstStaff, 0);
  EXPECT_EQ(group(0).lastStaff, 1);
  EXPECT_EQ(group(0).uniqueId, 0);
}

// Each line fails for a different reason: the first spans both staves but lies 31 off the bar
// line, the second lies exactly on it but covers staff 1 alone.
TEST_F(PartGroupBarlines, ABarLineOffTheFirstBarConnectsNothing) {
  AddVerticalLine(0, kFirstBarLine + 31, StaffTop(0), StaffBottom(1));
  AddVerticalLine(0, kFirstBarLine, StaffTop(1), StaffBottom(1));
  FinishPartGroups(page_());
  EXPECT_EQ(CountPartGroups(system().partGroups), 0);
}

// The line is 2 off in x and runs 2 past the staves at both ends, yet it still counts. A count of
// 1 shows that no separate connection is added for staves the brace already joins.
TEST_F(PartGroupBarlines, ABraceWithItsBarLinesThroughTakesThePlaceOfTheConnection) {
  AddGroup(PART_GROUP_BRACE, 0, 1);
  AddVerticalLine(0, kFirstBarLine + 2, StaffTop(0) - 2, StaffBottom(1) + 2);
  FinishPartGroups(page_());
  ASSERT_EQ(CountPartGroups(system().partGroups), 1);
  EXPECT_EQ(group(0).kind, PART_GROUP_BRACE);
  EXPECT_EQ(group(0).barlineMode, 1);
}

// No vertical line is drawn here: the system's flag alone gives mode 2, distinct from the mode 1
// that a line through the group's staves gives.
TEST_F(PartGroupBarlines, BarLinesThroughTheSystemMarkEveryGroup) {
  AddGroup(PART_GROUP_BRACKET, 0, 2);
  system().barlinesThrough = 1;
  FinishPartGroups(page_());
  EXPECT_EQ(group(0).barlineMode, 2);
}

TEST_F(PartGroupBarlines, AGroupWhoseFirstStaffHasNoBarsKeepsNoMode) {
  DisposeBarList(StaffAt(page_()->staves, 0)->bars);
  // Cleared after disposal so that nothing later follows the freed list; null is how a staff
  // without bars looks here.
  StaffAt(page_()->staves, 0)->bars = nullptr;
  AddGroup(PART_GROUP_BRACE, 0, 1);
  AddVerticalLine(0, kFirstBarLine, StaffTop(0), StaffBottom(1));
  FinishPartGroups(page_());
  ASSERT_EQ(CountPartGroups(system().partGroups), 1);
  EXPECT_EQ(group(0).barlineMode, 0);
}

// The groups are added in nearly the reverse of the expected order. Brace and line both span two
// staves, so kind decides between them; the line then precedes the bracket because it covers two
// staves, not three.
TEST_F(PartGroupBarlines, BracesComeFirstThenTheNarrowerGroups) {
  AddGroup(PART_GROUP_BRACKET, 0, 2);
  AddGroup(PART_GROUP_LINE, 1, 2);
  AddGroup(PART_GROUP_BRACE, 0, 1);
  FinishPartGroups(page_());
  ASSERT_EQ(CountPartGroups(system().partGroups), 3);
  EXPECT_EQ(group(0).kind, PART_GROUP_BRACE);
  EXPECT_EQ(group(1).kind, PART_GROUP_LINE);
  EXPECT_EQ(group(2).kind, PART_GROUP_BRACKET);
}

struct PairCase {
  const char* name;
  int32_t kind;
  int32_t first, last;
  bool bracketOption;
  std::vector<std::pair<float, int16_t>> upperBars, lowerBars;
  // The answer expected from IsGrandStaffPair, and whether FindGrandStaffGroup finds the group
  // from staff 1.
  bool pair;
  // The names printed beside each staff, none when empty.
  std::u16string upperName = u"", lowerName = u"";
};

const std::vector<std::pair<float, int16_t>> kTwoBars = {{300, 2}, {600, 2}};
// The first row is the plain pair, and the others vary bars, keys, range, kind, option or names.
// Names split a pair only when both staves have one and the two differ: Flute and Bassoon do, Harp
// twice or Piano alone does not.
const PairCase kPairCases[] = {
    {"a brace over two staves with equal bars and keys", PART_GROUP_BRACE, 0, 1, false, kTwoBars, kTwoBars, true},
    {"a bar more on one staff", PART_GROUP_BRACE, 0, 1, false, kTwoBars, {{300, 2}, {600, 2}, {900, 2}}, false},
    {"another key in the second bar", PART_GROUP_BRACE, 0, 1, false, kTwoBars, {{300, 2}, {600, 3}}, false},
    {"a brace over three staves", PART_GROUP_BRACE, 0, 2, false, kTwoBars, kTwoBars, false},
    {"a bracket without the option", PART_GROUP_BRACKET, 0, 1, false, kTwoBars, kTwoBars, false},
    {"a bracket with the option", PART_GROUP_BRACKET, 0, 1, true, kTwoBars, kTwoBars, true},
    {"a line with the option", PART_GROUP_LINE, 0, 1, true, kTwoBars, kTwoBars, false},
    {"two instruments each named beside its staff", PART_GROUP_BRACE, 0, 1, false, kTwoBars, kTwoBars, false,
     u"Flute", u"Bassoon"},
    {"abbreviated names of two instruments", PART_GROUP_BRACE, 0, 1, false, kTwoBars, kTwoBars, false, u"Fl.",
     u"Bsn."},
    {"one name beside the upper staff", PART_GROUP_BRACE, 0, 1, false, kTwoBars, kTwoBars, true, u"Piano", u""},
    {"one name beside the lower staff", PART_GROUP_BRACE, 0, 1, false, kTwoBars, kTwoBars, true, u"", u"Pno."},
    {"the same name beside both staves", PART_GROUP_BRACE, 0, 1, false, kTwoBars, kTwoBars, true, u"Harp",
     u"Harp"},
};

class GrandStaffPairs : public StaffPage, public testing::WithParamInterface<PairCase> {};

TEST_P(GrandStaffPairs, NeedABraceOverTwoStavesOfEqualBarsAndKeysNotNamedApart) {
  const PairCase& c = GetParam();
  AddPage(3);
  SetSystems(0, {{0, 2}});
  AddBars(0, 0, c.upperBars);
  AddBars(0, 1, c.lowerBars);
  // Staff 2 repeats the lower bars, so in the row with three staves all bars and keys agree and
  // only the group's range can make the answer false.
  AddBars(0, 2, c.lowerBars);
  if (!c.upperName.empty()) {
    ASSERT_TRUE(SetHandleUnits(&StaffAt(page_()->staves, 0)->staffName.nameText, c.upperName));
  }
  if (!c.lowerName.empty()) {
    ASSERT_TRUE(SetHandleUnits(&StaffAt(page_()->staves, 1)->staffName.nameText, c.lowerName));
  }
  // Set before the first check, since the two bracket rows differ in nothing but this option.
  document_->options.bracketGroup = c.bracketOption;
  RecPartGroup group{};
  group.kind = c.kind;
  group.firstStaff = c.first;
  group.lastStaff = c.last;
  // Tested while the group is not yet in the system's list; the lookups below need it there.
  EXPECT_EQ(IsGrandStaffPair(page_(), group), c.pair) << c.name;
  RecSystem& system = *SystemAt(page_()->systems, 0);
  AddPartGroupUnique(&system.partGroups, &group);
  EXPECT_EQ(FindGrandStaffGroup(page_(), system, 1) != nullptr, c.pair) << c.name;
  // Null in every row: staff 2 lies outside a group over staves 0 to 1, and the group that reaches
  // it covers three staves and is no pair.
  EXPECT_EQ(FindGrandStaffGroup(page_(), system, 2), nullptr) << c.name;
}

// Without a name generator the cases are numbered, so the checks print the row's name on failure.
INSTANTIATE_TEST_SUITE_P(Table, GrandStaffPairs, testing::ValuesIn(kPairCases));

}  // namespace part_group_barlines_test
