// Part groups of a score: kept in step when staves are deleted, inserted
// and moved, made from old group flags, and asked for indents, braces,
// names and bar-line joins.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/model/score_model.h"
#include "tests/engine_model/model_fixture.h"

namespace part_groups_test {

using Range = std::pair<int, int>;

// A score with a given number of plain staves. Group ranges are staff indexes from 0 and include
// both ends.
struct GroupFixture : ModelFixture {
  explicit GroupFixture(int staves) {
    for (int i = 0; i < staves; ++i) Staff();
  }
  // keepSingle is set on the finished record because NewPartGroup has no argument for it. It lets
  // a group live on with one staff.
  int Group(int first, int last, bool keepSingle = false, int32_t kind = kPartGroupBracket) {
    int i = NewPartGroup(score, kind, kGroupBarLinesThrough, first, last, 0, nullptr, nullptr);
    PartGroupsOf((*score)->partGroups)[i].keepSingle = keepSingle;
    return i;
  }
  // Ranges come out in table order, so the expected lists also check the order of the groups.
  std::vector<Range> Ranges() const {
    std::vector<Range> out;
    for (int i = 0; i < PartGroupCount((*score)->partGroups); ++i) {
      const PartGroupRecord& g = PartGroupsOf((*score)->partGroups)[i];
      out.emplace_back(g.firstStaff, g.lastStaff);
    }
    return out;
  }
};

TEST(PartGroupStaves, FollowTheStaffListWhenStavesAreDeleted) {
  // Deleting inside a group shortens it, deleting above moves it up, and deleting below leaves it
  // alone. A group left with one staff goes unless it is kept single; one left with no staff goes
  // in either case.
  const struct {
    const char* name;
    Range group;
    bool keepSingle;
    int deleted;
    std::vector<Range> expected;
  } cases[] = {
      {"middle of three", {1, 3}, false, 2, {{1, 2}}},
      {"first of three", {1, 3}, false, 1, {{1, 2}}},
      {"staff before the group", {1, 3}, false, 0, {{0, 2}}},
      {"staff after the group", {1, 3}, false, 4, {{1, 3}}},
      {"one of two", {1, 2}, false, 2, {}},
      {"one of two, kept single", {1, 2}, true, 2, {{1, 1}}},
      {"the other of two, kept single", {1, 2}, true, 1, {{1, 1}}},
      {"the only staff of a group kept single", {1, 1}, true, 1, {}},
      {"the last staff of the score in a group kept single", {4, 4}, true, 4, {}},
  };
  for (const auto& c : cases) {
    // A new score for each case, since the deletion changes the staff numbers.
    GroupFixture f(5);
    f.Group(c.group.first, c.group.second, c.keepSingle);
    ASSERT_TRUE(DeletePortee(f.score, c.deleted)) << c.name;
    EXPECT_EQ(f.Ranges(), c.expected) << c.name;
  }
}

TEST(PartGroupStaves, FollowAMovedStaff) {
  // The target is the index the staff has after the move. With group 1..3, moving staff 0 to 2
  // turns the old staves 1, 2, 3 into 0, 1, 3, and the moved staff between them joins: 0..3.
  // Moving it to 3 puts it just below the group, which stays at three staves, 0..2.
  const struct {
    const char* name;
    Range group;
    bool keepSingle;
    int from, to;
    std::vector<Range> expected;
  } cases[] = {
      {"staff 0 to 2 out of 0..1", {0, 1}, false, 0, 2, {}},
      {"staff 0 to 2 out of 0..1, kept single", {0, 1}, true, 0, 2, {{0, 0}}},
      {"staff from below to above 1..3", {1, 3}, false, 4, 0, {{2, 4}}},
      {"staff from above into the middle of 1..3", {1, 3}, false, 0, 2, {{0, 3}}},
      {"staff from above to the end of 1..3", {1, 3}, false, 0, 3, {{0, 2}}},
      {"first staff to the end of its group", {1, 3}, false, 1, 3, {{1, 3}}},
      {"last staff to the start of its group", {1, 3}, false, 3, 1, {{1, 3}}},
      {"first staff out below", {0, 2}, false, 0, 4, {{0, 1}}},
      {"single-staff group follows its staff", {1, 1}, true, 1, 3, {{3, 3}}},
      {"onto itself", {1, 3}, false, 2, 2, {{1, 3}}},
  };
  for (const auto& c : cases) {
    GroupFixture f(5);
    f.Group(c.group.first, c.group.second, c.keepSingle);
    // Taken before the move, so the check below can tell that this very staff arrived at the
    // target.
    Portee moved = GetPortee(f.score, c.from);
    MovePortee(f.score, moved, c.to);
    EXPECT_EQ(GetPortee(f.score, c.to), moved) << c.name;
    EXPECT_EQ(f.Ranges(), c.expected) << c.name;
  }
}

TEST(PartGroupStaves, ShiftForAnInsertedStaff) {
  GroupFixture f(4);
  f.Group(0, 1);
  f.Group(1, 3);
  f.Group(2, 3);
  // A staff added at the end extends nothing.
  f.Staff();
  EXPECT_EQ(f.Ranges(), (std::vector<Range>{{0, 1}, {1, 3}, {2, 3}}));
  // Only the group records are renumbered here; no staff is added. Inserting at 2 leaves 0..1
  // alone, stretches 1..3 to 1..4 because 2 lies inside it, and moves 2..3 to 3..4 because it
  // begins there.
  ShiftPartGroupsForInsert(f.score, 2);
  EXPECT_EQ(f.Ranges(), (std::vector<Range>{{0, 1}, {1, 4}, {3, 4}}));
}

TEST(PartGroupStaves, SnapToTheFirstStaffOfJoinedGroups) {
  GroupFixture f(4);
  // Staves 1 and 2 are one joined instrument.
  (*GetPortee(f.score, 1))->groupRole = 1;
  (*GetPortee(f.score, 1))->joinWithNext = 1;
  (*GetPortee(f.score, 2))->groupRole = 2;
  f.Group(0, 2);
  f.Group(1, 2);
  // An end on staff 2 moves to staff 1, the first of the joined pair. So 0..2 becomes 0..1, while
  // 1..2 shrinks to the single staff 1 and is dropped.
  SnapPartGroupsToGroups(f.score);
  EXPECT_EQ(f.Ranges(), (std::vector<Range>{{0, 1}}));
}

TEST(PartGroupRecord, NamesAreCutTo255Characters) {
  GroupFixture f(2);
  // One character over the limit, and the abbreviation well over it: both are cut and still end in
  // a zero.
  const std::string name(256, 'n');
  const std::string abbreviation(300, 'a');
  ASSERT_EQ(NewPartGroup(f.score, kPartGroupBrace, 0, 0, 1, 4, name.c_str(), abbreviation.c_str()), 0);
  const PartGroupRecord& g = PartGroupsOf((*f.score)->partGroups)[0];
  EXPECT_EQ(std::string(g.name), std::string(255, 'n'));
  EXPECT_EQ(std::string(g.abbreviation), std::string(255, 'a'));
  EXPECT_EQ(g.indent, 4);
  EXPECT_EQ(NewPartGroup(f.score, kPartGroupBrace, 0, 0, 1, 4, nullptr, nullptr), 1);
  EXPECT_STREQ(PartGroupsOf((*f.score)->partGroups)[1].name, "");
}

TEST(PartGroupRecord, DeletingPastTheEndRemovesTheLastGroup) {
  GroupFixture f(4);
  f.Group(0, 1);
  f.Group(2, 3);
  // Index 9 is past both groups, so the last one, 2..3, goes.
  DeletePartGroup(f.score, 9);
  EXPECT_EQ(f.Ranges(), (std::vector<Range>{{0, 1}}));
  DeletePartGroup(f.score, 0);
  EXPECT_EQ(PartGroupCount((*f.score)->partGroups), 0);
  DeletePartGroup(f.score, 0);  // nothing left: nothing happens
}

TEST(PartGroupRecord, OldGroupFlagsBecomeBracketsThenBraces) {
  GroupFixture f(5);
  // Word 0 holds the brace flags and word 1 the bracket flags; bit 1 starts a group and bit 2 ends
  // it.
  auto flags = [&](int staff, int word, uint32_t bits) { (*GetPortee(f.score, staff))->oldGroupFlags[word] = bits; };
  flags(0, 0, 1);  // brace 0..1
  flags(1, 0, 2);
  flags(2, 1, 1);  // bracket 2..4 with bar lines through
  flags(4, 1, 2);
  flags(3, 0, 1);  // a start without an end makes nothing
  (*f.score)->oldGroupBarLineModes[1] = 1;
  ConvertOldGroupFlags(f.score);
  // Brackets are converted first, so 2..4 comes before 0..1 although its staves lie lower. Only
  // the bar-line mode of word 1 was set, so the brace keeps its bar lines apart.
  ASSERT_EQ(f.Ranges(), (std::vector<Range>{{2, 4}, {0, 1}}));
  const PartGroupRecord* g = PartGroupsOf((*f.score)->partGroups);
  EXPECT_EQ(g[0].kind, kPartGroupBracket);
  EXPECT_EQ(g[0].barLineMode, kGroupBarLinesThrough);
  EXPECT_EQ(g[0].indent, 2);
  EXPECT_EQ(g[1].kind, kPartGroupBrace);
  EXPECT_EQ(g[1].barLineMode, kGroupBarLinesApart);
}

// A system of the page layout over staves 0 to n - 1, with some hidden.
struct System {
  // view points into this vector, so the vector must not grow after the constructor, and a copied
  // System would still point at the original's entries.
  std::vector<SystemStaffEntry> entries;
  SystemStaves view{};
  System(int n, std::vector<int> hidden = {}) {
    // Joins start at 9, a value no expected table holds, so an entry the model fails to write
    // shows up.
    for (int i = 0; i < n; ++i) entries.push_back({1, static_cast<int16_t>(i), {9, 9, 9, 9}});
    for (int h : hidden) entries[h].shown = 0;
    view = {n, entries.data()};
  }
  std::vector<std::vector<int>> Joins() const {
    std::vector<std::vector<int>> out;
    for (const auto& e : entries) out.push_back({e.joins[0], e.joins[1], e.joins[2], e.joins[3]});
    return out;
  }
};

TEST(PartGroupLayout, IndentsGrowWithTheGroupsThatShow) {
  GroupFixture f(4);
  int brace = NewPartGroup(f.score, kPartGroupBrace, 0, 0, 1, 3, nullptr, nullptr);
  NewPartGroup(f.score, kPartGroupLine, 0, 2, 3, 10, nullptr, nullptr);
  // A null system counts all staves as shown; the same answer comes back from allShown below.
  EXPECT_EQ(GetPartGroupIndent(f.score, nullptr, 0, 0), 15);
  EXPECT_EQ(GetPartGroupIndent(f.score, nullptr, 3, 3), 16);
  // Both groups lie in this range, and the larger indent wins; the two are not added.
  EXPECT_EQ(GetPartGroupIndent(f.score, nullptr, 0, 3), 16);
  System allShown(4);
  EXPECT_EQ(GetPartGroupIndent(f.score, &allShown.view, 0, 3), 16);
  // With one staff of each group shown, neither adds an indent.
  System oneEach(4, {1, 2});
  EXPECT_EQ(GetPartGroupIndent(f.score, &oneEach.view, 0, 3), 2);
  System none(4, {0, 1, 2, 3});
  EXPECT_EQ(GetPartGroupIndent(f.score, &none.view, 0, 3), 2);
  PartGroupsOf((*f.score)->partGroups)[brace].keepSingle = 1;
  // The brace counts again with its one shown staff, but the line group, not kept single, still
  // does not.
  EXPECT_EQ(GetPartGroupIndent(f.score, &oneEach.view, 0, 3), 15);
}

TEST(PartGroupLayout, BraceQueriesAndNames) {
  GroupFixture f(5);
  NewPartGroup(f.score, kPartGroupBracket, 0, 0, 4, 0, "", nullptr);
  NewPartGroup(f.score, kPartGroupBrace, 0, 1, 2, 0, "Piano", nullptr);
  // Staves 2 and 3 are one joined instrument: the brace ends on 3.
  (*GetPortee(f.score, 2))->groupRole = 1;
  (*GetPortee(f.score, 2))->joinWithNext = 1;
  (*GetPortee(f.score, 3))->groupRole = 2;
  // Columns are start, end and inside. The brace is recorded as 1..2, but its end is reported on
  // staff 3, the last of the joined instrument. Staff 3 still does not count as inside, which goes
  // by the recorded range.
  std::vector<std::vector<bool>> answers;
  for (int i = 0; i < 5; ++i) {
    Portee s = GetPortee(f.score, i);
    answers.push_back({IsBraceGroupStart(s), IsBraceGroupEnd(s), IsInBraceGroup(s)});
  }
  EXPECT_EQ(answers, (std::vector<std::vector<bool>>{{false, false, false},
                                                      {true, false, true},
                                                      {false, false, true},
                                                      {false, true, false},
                                                      {false, false, false}}));
  char name[kPartGroupNameSize];
  // The bracket also covers staff 2, but its name is empty, so the brace's name is returned.
  EXPECT_TRUE(GetPartGroupName(GetPortee(f.score, 2), name));
  EXPECT_STREQ(name, "Piano");
  EXPECT_FALSE(GetPartGroupName(GetPortee(f.score, 4), name));
  // A failed search empties the buffer, so "Piano" from the call before does not remain.
  EXPECT_STREQ(name, "");
}

TEST(PartGroupLayout, BarLinesJoinAsEachModeAsks) {
  using Joins = std::vector<std::vector<int>>;
  // The group covers staves 0 to 2, so staff 3 has the same joins in every row. With the middle
  // staff hidden, staves 0 and 2 join as the two ends of the group, and the hidden one gets the
  // joins of a staff outside it.
  const struct {
    const char* name;
    int32_t mode;
    std::vector<int> hidden;
    Joins expected;
  } cases[] = {
      {"apart", kGroupBarLinesApart, {}, {{1, 2, 2, 1}, {1, 2, 2, 1}, {1, 2, 2, 1}, {1, 2, 2, 1}}},
      {"through", kGroupBarLinesThrough, {}, {{1, 3, 3, 1}, {0, 3, 3, 0}, {0, 2, 2, 0}, {1, 2, 2, 1}}},
      {"between", kGroupBarLinesBetween, {}, {{2, 3, 2, 1}, {4, 1, 2, 1}, {4, 1, 2, 1}, {1, 2, 2, 1}}},
      {"through, middle hidden", kGroupBarLinesThrough, {1}, {{1, 3, 3, 1}, {1, 2, 2, 1}, {0, 2, 2, 0}, {1, 2, 2, 1}}},
  };
  for (const auto& c : cases) {
    GroupFixture f(4);
    NewPartGroup(f.score, kPartGroupBracket, c.mode, 0, 2, 0, nullptr, nullptr);
    System system(4, c.hidden);
    ApplyPartGroupBarLines(f.score, &system.view);
    EXPECT_EQ(system.Joins(), c.expected) << c.name;
  }
}

}  // namespace part_groups_test
