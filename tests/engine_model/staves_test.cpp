// Staves of a score: groups kept whole when a member goes, names, fresh
// identifiers, empty staves removed, the end of the contents.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/model/score_model.h"
#include "tests/engine_model/model_fixture.h"

namespace staves_test {

// Staves with join flags and group roles, as the layout of a piano system
// sets them.
void Group(ModelFixture& f, std::initializer_list<std::pair<int, int>> staves) {
  // Each pair is the join flag and the group role of one staff, from top to bottom. In the groups
  // used here role 1 marks a member joined to the next staff, role 2 the closing member and 0 a
  // staff on its own.
  for (const auto& s : staves) {
    Portee staff = f.Staff();
    (*staff)->joinWithNext = static_cast<uint8_t>(s.first);
    (*staff)->groupRole = s.second;
  }
}

// A group needs two members, so the staff left alone loses both its join flag and its role.
TEST(StaffGroups, DeletingTheLowerOfTwoUngroupsTheUpper) {
  ModelFixture f;
  Group(f, {{1, 1}, {0, 2}});
  ASSERT_TRUE(DeletePortee(f.score, 1));
  Portee upper = GetPortee(f.score, 0);
  EXPECT_EQ((*upper)->joinWithNext, 0);
  EXPECT_EQ((*upper)->groupRole, 0);
  EXPECT_EQ((*f.score)->porteeCount, 1);
}

TEST(StaffGroups, DeletingInsideAGroupOfThree) {
  // The expected values are those of the two staves left, by their new indexes. Either deletion
  // must end in a proper pair: 1 and 1 above, 0 and 2 below.
  struct Case {
    int deleted;
    int joins[2], roles[2];
  } cases[] = {
      {1, {1, 0}, {1, 2}},  // the middle one: the others stay joined
      {2, {1, 0}, {1, 2}},  // the closing one: the middle one closes now
  };
  for (const Case& c : cases) {
    ModelFixture f;
    Group(f, {{1, 1}, {1, 1}, {0, 2}});
    ASSERT_TRUE(DeletePortee(f.score, c.deleted));
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ((*GetPortee(f.score, i))->joinWithNext, c.joins[i]) << c.deleted << " staff " << i;
      EXPECT_EQ((*GetPortee(f.score, i))->groupRole, c.roles[i]) << c.deleted << " staff " << i;
      EXPECT_EQ((*GetPortee(f.score, i))->index, i);
    }
  }
}

// Staves 1 to 3 form the group, with a single staff on either side. A staff without a group is its
// own first and last member and counts as 1. The group lookups clamp a bad index, while
// IsPorteeVisible, DeletePortee and GetPortee turn it down.
TEST(StaffGroups, QueriesAlongAGroup) {
  ModelFixture f;
  Group(f, {{0, 0}, {1, 1}, {1, 1}, {0, 2}, {0, 0}});
  EXPECT_EQ(GetFirstPorteeOfGroup(f.score, 3), 1);
  EXPECT_EQ(GetLastPorteeOfGroup(f.score, 2), 3);
  EXPECT_EQ(GetLastPorteeInGroupRun(f.score, 1), 3);
  EXPECT_EQ(CountPorteesInGroup(GetPortee(f.score, 2)), 3);
  EXPECT_EQ(CountPorteesInGroup(GetPortee(f.score, 0)), 1);
  EXPECT_EQ(GetFirstPorteeOfGroup(f.score, 99), 4);  // clamped to the last staff
  EXPECT_EQ(GetLastPorteeOfGroup(f.score, -3), 0);
  EXPECT_FALSE(IsPorteeVisible(f.score, 5));
  EXPECT_FALSE(IsPorteeVisible(f.score, -1));
  EXPECT_TRUE(IsPorteeVisible(f.score, 4));
  EXPECT_FALSE(DeletePortee(f.score, 5));
  EXPECT_EQ(GetPortee(f.score, 5), nullptr);
}

// The selection spans staves 0 to 2. When the last one goes, its end moves up to 1, so it never
// names a staff that no longer exists.
TEST(StaffGroups, SelectionFollowsDeletedStaves) {
  ModelFixture f;
  Group(f, {{0, 0}, {0, 0}, {0, 0}});
  SetPartitionSelection(&f.document, 0, 0, 1000, 2);
  EXPECT_EQ((*f.score)->selectionLastPortee, 2);
  DeletePortee(f.score, 2);
  EXPECT_EQ((*f.score)->selectionLastPortee, 1);
  EXPECT_EQ((*f.score)->selectionFirstPortee, 0);
}

// A stored name may begin with a prefix from \x01 to \x02, which is left out of the shown name.
// With no closing \x02 nothing is left to show.
TEST(StaffNames, PrefixSkippedAndLengthCut) {
  ModelFixture f;
  Portee staff = f.Staff();
  // The literals are split after the escapes because a hex escape takes in all hex digits that
  // follow: without the split, the f of "fmt" would become part of \x01.
  struct Case {
    std::string stored, shown;
  } cases[] = {{"Piano", "Piano"}, {"\x01" "fmt\x02" "Violin", "Violin"}, {"\x01" "no end", ""},
               {std::string(300, 'a'), std::string(255, 'a')}};
  for (const Case& c : cases) {
    SetPorteeName(staff, c.stored.c_str());
    // Room for the longest name of 255 characters and the terminating zero.
    char name[256];
    GetPorteeName(staff, name);
    EXPECT_EQ(std::string(name), c.shown);
  }
}

// The first staff keeps the shared identifier and the later one gets largestId + 1, here 8, and
// not the next number free among the staves.
TEST(StaffIds, RepeatedIdentifierIsReplacedByAFreshOne) {
  ModelFixture f;
  Portee a = f.Staff();
  Portee b = f.Staff();
  EXPECT_EQ((*a)->identifier, 1);
  EXPECT_EQ((*b)->identifier, 2);
  (*b)->identifier = 1;
  f.document.largestId = 7;
  DedupPorteeIds(&f.document);
  EXPECT_EQ((*a)->identifier, 1);
  EXPECT_EQ((*b)->identifier, 8);
}

// A staff with only rests and one with no objects are removed. The audio track stays though it has
// no objects, and a text count alone is enough to keep a staff. That count is set by hand with no
// text added, and is put back to 0 at the end.
TEST(EmptyStaves, OnlyStavesWithoutNotesOrContentGo) {
  ModelFixture f;
  f.Bars({{4, 4}});
  Portee rests = f.Staff();
  Portee notes = f.Staff();
  Portee audio = f.Staff(kPorteeAudioTrack);
  Portee text = f.Staff();
  f.Staff();
  PorteeObjet rest = ModelFixture::Note(kRestPitch, 161280);
  PorteeObjet note = ModelFixture::Note(60, 161280);
  AddObjet(rests, &rest, 0);
  AddObjet(notes, &note, 0);
  (*text)->textCount = 1;
  DeleteEmptyPortees(f.score);
  ASSERT_EQ((*f.score)->porteeCount, 3);
  EXPECT_EQ(GetPortee(f.score, 0), notes);
  EXPECT_EQ(GetPortee(f.score, 1), audio);
  EXPECT_EQ(GetPortee(f.score, 2), text);
  (*text)->textCount = 0;
}

// The note starts at 524160 and ends at 564480, inside the fifth bar of 120960 ticks, so the table
// grows from one bar to five. The sounding end follows the end of that bar, 604800 - 2, and not
// the end of the note.
TEST(ContentEnd, BarsGrowToHoldTheContents) {
  ModelFixture f;
  f.Bars({{3, 4}});
  Portee staff = f.Staff();
  PorteeObjet note = ModelFixture::Note(60, 40320);
  ASSERT_GE(AddObjet(staff, &note, 4 * 120960 + 40320), 0);
  UpdatePartition(f.score, kUpdateMesures | kUpdateTimes);
  EXPECT_EQ((*f.score)->barTableCount, 5);
  EXPECT_EQ((*f.score)->barsInUse, 5);
  EXPECT_EQ(GetMesureLength(f.score, 4), 120960);
  EXPECT_EQ(ComputeSoundingEnd(f.score), 5 * 120960 - 2);
  SelectWholePartition(&f.document);
  EXPECT_EQ((*f.score)->selectionStart, -2);
  EXPECT_EQ((*f.score)->selectionEnd, 5 * 120960 - 1);
}

// With a transposition of -2 a written 60 sounds as 58. A rest keeps its pitch value, since
// shifting it would turn it into something else, and instruments -1 and 5 leave the pitch as it
// is.
TEST(Transposition, NotesFollowTheirInstrument) {
  ModelFixture f;
  Portee staff = f.Staff();
  EXPECT_EQ(AddInstrumentTransposition(f.score, staff, 60), 60);  // unset
  (*f.score)->instruments[0].transposition = -2;
  struct Case {
    int16_t instrument;
    int pitch, sounding;
  } cases[] = {{0, 60, 58}, {0, kRestPitch, kRestPitch}, {-1, 60, 60}, {5, 60, 60}};
  for (const Case& c : cases) {
    (*staff)->instrument = c.instrument;
    EXPECT_EQ(AddInstrumentTransposition(f.score, staff, c.pitch), c.sounding) << c.instrument;
  }
}

TEST(StaffOrder, MovedStavesAreRenumbered) {
  ModelFixture f;
  Portee a = f.Staff();
  Portee b = f.Staff();
  Portee c = f.Staff();
  MovePortee(f.score, a, 2);
  EXPECT_EQ(GetPortee(f.score, 0), b);
  EXPECT_EQ(GetPortee(f.score, 1), c);
  EXPECT_EQ(GetPortee(f.score, 2), a);
  EXPECT_EQ((*a)->index, 2);
  // -4 reaches beyond the top of the list, and the staff lands at place 0.
  MovePortee(f.score, a, -4);
  EXPECT_EQ(GetPortee(f.score, 0), a);
  EXPECT_EQ((*b)->index, 1);
}

// The score's list of staves keeps every staff at its place while it grows
// past its room, shrinks and grows again into the room it kept.
TEST(StaffOrder, TheListHoldsItsStavesThroughGrowthAndDeletion) {
  struct Case {
    int added;
    std::vector<int> deleted;  // indexes, in turn
    int addedAfter;
  };
  // The case with 7 staves drops index 0, then index 5 of the 6 left, which is the last, and adds
  // 9 to reach 14. The case with 3 empties the list before it grows again.
  const Case cases[] = {
      {4, {}, 1}, {7, {0, 5}, 9}, {13, {12, 11, 10, 9}, 4}, {3, {0, 0, 0}, 14}, {30, {3}, 1},
  };
  for (const Case& c : cases) {
    ModelFixture f;
    std::vector<Portee> expected;
    for (int i = 0; i < c.added; ++i) expected.push_back(f.Staff());
    for (int i : c.deleted) {
      ASSERT_TRUE(DeletePortee(f.score, i));
      // The same index is erased from the expected list, so the next deletion counts from the
      // shortened list on both sides.
      expected.erase(expected.begin() + i);
    }
    for (int i = 0; i < c.addedAfter; ++i) expected.push_back(f.Staff());
    ASSERT_EQ((*f.score)->porteeCount, static_cast<int>(expected.size())) << c.added;
    for (size_t i = 0; i < expected.size(); ++i) {
      // Compares the handles themselves, so a staff swapped for an equal one would be noticed.
      EXPECT_EQ(GetPortee(f.score, static_cast<int>(i)), expected[i]) << c.added << " staves, at " << i;
      EXPECT_EQ((*expected[i])->index, static_cast<int>(i));
    }
  }
}

}  // namespace staves_test
