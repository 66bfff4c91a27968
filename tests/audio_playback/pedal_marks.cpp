// Sustain-pedal marks: nearby presses merge, a press and a release never
// share a tick, new marks are complete records in tick order, and the old
// per-note pedal flags become marks.
#include "audio/playback/pedal_marks.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "tests/engine_model/model_fixture.h"

namespace pedal_marks {

// Adds pedal marks to a staff through AddPedalMark or ConvertPedalFlags and compares the resulting
// dynamics table. The call returns the index of the new record, or -1 when the mark was merged
// into one already there. MarksOf reduces the table to kind, start and level, so that most tests
// can compare whole lists in table order. An amount of 0 is a release and a larger one a press.
constexpr int32_t kQuarter = 40320;

struct Mark {
  int32_t kind;
  int32_t start;
  int16_t level;
  bool operator==(const Mark& o) const { return kind == o.kind && start == o.start && level == o.level; }
};

// Lets gtest print the values when a comparison of mark lists fails.
std::ostream& operator<<(std::ostream& os, const Mark& m) {
  return os << "{" << m.kind << ", " << m.start << ", " << m.level << "}";
}

std::vector<Mark> MarksOf(Portee staff) {
  std::vector<Mark> marks;
  for (int i = 0; i < DynamicCount(staff); ++i) {
    const DynamicRecord& r = Dynamics(staff)[i];
    marks.push_back({r.kind, r.start, r.level});
  }
  return marks;
}

struct Pedal {
  int32_t tick;
  int amount;
};

TEST(PedalMarks, SecondPedalChangeMergesOrAddsByDistance) {
  constexpr int32_t D = kDynamicPedalDown;
  constexpr int32_t U = kDynamicPedalUp;
  // Marks of one kind merge when less than 10080 ticks apart: the first keeps its tick and takes
  // the new amount, so 20000 and 9921, which are 10079 apart, leave one mark at 20000. The two
  // ends of the tick range differ by more than 32 bits can hold; a wrapped difference would be -1
  // and look like a near neighbour.
  const struct {
    const char* name;
    Pedal first, second;
    // Where the second mark lands: 0 means it was put before the first, 1 after it, and -1 that no
    // record was added.
    int secondResult;
    std::vector<Mark> marks;
  } cases[] = {
      {"presses 5000 apart keep one mark with the second amount", {0, 100}, {5000, 60}, -1, {{D, 0, 60}}},
      {"presses 10080 apart give two marks", {0, 100}, {10080, 60}, 1, {{D, 0, 100}, {D, 10080, 60}}},
      {"an earlier press within reach merges too", {20000, 100}, {9921, 40}, -1, {{D, 20000, 40}}},
      {"releases 10079 apart merge", {0, 0}, {10079, 0}, -1, {{U, 0, 0}}},
      {"a press and a release never merge", {0, 100}, {5000, 0}, 1, {{D, 0, 100}, {U, 5000, 0}}},
      {"a release at a press's tick goes one tick earlier", {kQuarter, 100}, {kQuarter, 0}, 0,
       {{U, kQuarter - 1, 0}, {D, kQuarter, 100}}},
      {"a press at a release's tick goes one tick later", {kQuarter, 0}, {kQuarter, 100}, 1,
       {{U, kQuarter, 0}, {D, kQuarter + 1, 100}}},
      {"a press of any amount above 0 is a press", {0, 0}, {20000, 1}, 1, {{U, 0, 0}, {D, 20000, 1}}},
      {"ticks at both ends of the range stay apart", {INT32_MIN, 100}, {INT32_MAX, 100}, 1,
       {{D, INT32_MIN, 100}, {D, INT32_MAX, 100}}},
      {"a release cannot move below the first tick", {INT32_MIN, 100}, {INT32_MIN, 0}, 1,
       {{D, INT32_MIN, 100}, {U, INT32_MIN, 0}}},
      {"a press cannot move past the last tick", {INT32_MAX, 0}, {INT32_MAX, 100}, 1,
       {{U, INT32_MAX, 0}, {D, INT32_MAX, 100}}},
  };
  for (const auto& c : cases) {
    ModelFixture f;
    Portee staff = f.Staff();
    EXPECT_EQ(AddPedalMark(staff, c.first.tick, c.first.amount, 4), 0) << c.name;
    EXPECT_EQ(AddPedalMark(staff, c.second.tick, c.second.amount, 4), c.secondResult) << c.name;
    EXPECT_EQ(MarksOf(staff), c.marks) << c.name;
  }
}

TEST(PedalMarks, MovedTickCountsForTheFollowingMarks) {
  ModelFixture f;
  Portee staff = f.Staff();
  ASSERT_EQ(AddPedalMark(staff, 100, 100, 0), 0);
  // This release is 10079 ticks after 100, near enough to merge with a release that stayed at 100.
  // The one added next therefore shows whether the distance is measured again after the move.
  ASSERT_EQ(AddPedalMark(staff, 10179, 0, 0), 1);
  // The release meets the press first and moves to 99, which lies 10080
  // ticks from the later release: a new mark, not a merge.
  EXPECT_EQ(AddPedalMark(staff, 100, 0, 0), 0);
  EXPECT_EQ(MarksOf(staff), (std::vector<Mark>{
                                {kDynamicPedalUp, 99, 0}, {kDynamicPedalDown, 100, 100}, {kDynamicPedalUp, 10179, 0}}));
}

TEST(PedalMarks, NewMarkIsACompleteDynamicsRecord) {
  ModelFixture f;
  Portee staff = f.Staff();
  ASSERT_EQ((*staff)->dynamics, nullptr) << "a staff without records";
  // A MIDI pedal value of 80 arrives as the amount 63.
  ASSERT_EQ(AddPedalMark(staff, 3 * kQuarter, 63, 4), 0);
  ASSERT_EQ(DynamicCount(staff), 1);
  const DynamicRecord& r = Dynamics(staff)[0];
  EXPECT_EQ(r.kind, kDynamicPedalDown);
  EXPECT_EQ(r.enabled, 1);
  EXPECT_EQ(r.allStaves, 0);
  EXPECT_EQ(r.font.font, 20);
  EXPECT_EQ(r.font.style, 3);
  EXPECT_EQ(r.font.size, 12);
  EXPECT_EQ(r.passMask, 0x3FFFFFFF);
  EXPECT_EQ(r.marker, 1);
  EXPECT_EQ(r.start, 3 * kQuarter);
  // The end lies 10079 ticks after the start, the largest distance at which two marks still merge.
  EXPECT_EQ(r.end, 3 * kQuarter + 10079);
  EXPECT_EQ(r.level, 63) << "the amount given, not the kind's default";
  EXPECT_EQ(r.top, 4);
  EXPECT_EQ(r.bottom, 4 + 20) << "a pedal glyph stands 20 points high on a nominal staff";

  ASSERT_EQ(AddPedalMark(staff, 5 * kQuarter, 0, -8), 1);
  // The table has grown since the first record was looked up, so the second one is fetched anew
  // and the earlier reference is not used again.
  const DynamicRecord& up = Dynamics(staff)[1];
  EXPECT_EQ(up.kind, kDynamicPedalUp);
  EXPECT_EQ(up.level, 0);
  EXPECT_EQ(up.top, -8);
  EXPECT_EQ(up.bottom, 12);

  // Adding 10079 to this start would pass the largest 32-bit tick.
  ASSERT_EQ(AddPedalMark(staff, INT32_MAX - 5, 100, 0), 2);
  EXPECT_EQ(Dynamics(staff)[2].end, INT32_MAX) << "the end saturates";
}

TEST(PedalMarks, MarksGoInTickOrderAmongOtherDynamics) {
  ModelFixture f;
  Portee staff = f.Staff();
  for (int32_t start : {0, 2 * kQuarter, 4 * kQuarter}) {
    int i = NewDynamic(staff);
    ASSERT_GE(i, 0);
    // A kind other than the pedal's, so a mark at the same tick neither merges with these records
    // nor gets moved by them.
    InitDynamicRecord(&Dynamics(staff)[i], kDynamicMezzoForte);
    Dynamics(staff)[i].start = start;
    Dynamics(staff)[i].end = start + kQuarter;
  }
  EXPECT_EQ(AddPedalMark(staff, 2 * kQuarter, 100, 0), 2) << "after a record at the same tick";
  EXPECT_EQ(AddPedalMark(staff, kQuarter, 0, 0), 1);
  std::vector<int32_t> starts;
  for (const Mark& m : MarksOf(staff)) starts.push_back(m.start);
  // The second mark went in at index 1 and pushed the later records, the first mark among them,
  // one place on.
  EXPECT_EQ(starts, (std::vector<int32_t>{0, kQuarter, 2 * kQuarter, 2 * kQuarter, 4 * kQuarter}));
}

TEST(PedalMarks, NoStaffOrAFullTableAddsNothing) {
  EXPECT_LT(AddPedalMark(nullptr, 0, 100, 0), 0);

  ModelFixture f;
  Portee staff = f.Staff();
  // A table at its 16-bit limit, records of kind 0 that nothing merges with.
  (*staff)->dynamics = NewHandleClear(static_cast<Size>(INT16_MAX * sizeof(DynamicRecord)));
  ASSERT_NE((*staff)->dynamics, nullptr);
  (*staff)->dynamicsCount = INT16_MAX;
  EXPECT_LT(AddPedalMark(staff, kQuarter, 100, 0), 0);
  EXPECT_EQ(DynamicCount(staff), INT16_MAX);
  // A merge also returns a negative value and leaves the count alone, so the kinds are checked to
  // show that no record was turned into a press.
  for (int i = 0; i < DynamicCount(staff); ++i) ASSERT_EQ(Dynamics(staff)[i].kind, 0) << i;
}

// A staff of quarter notes whose effect records carry the given flags.
struct Flags {
  bool down = false;
  bool up = false;
};

// Notes are a quarter long, so note i starts at i * kQuarter. A note without flags gets no effect
// record. The checks here are EXPECT because gtest's ASSERT cannot be used in a function that
// returns a value.
Portee StaffWithFlags(ModelFixture& f, std::initializer_list<Flags> notes) {
  Portee staff = f.Staff();
  int i = 0;
  for (const Flags& n : notes) {
    PorteeObjet o = ModelFixture::Note(60, kQuarter);
    EXPECT_TRUE(InsertObjetRecord(staff, i, &o));
    if (n.down || n.up) {
      int e = GetOrAddObjetParamEffet(staff, i);
      EXPECT_GE(e, 0);
      PorteeParamEffet(staff, e)->pedalDown = n.down;
      PorteeParamEffet(staff, e)->pedalUp = n.up;
    }
    ++i;
  }
  return staff;
}

TEST(PedalFlagConversion, FlagsBecomeMarksAtTheirObjectsTicks) {
  ModelFixture f;
  // The flagged notes are at least a quarter apart, 40320 ticks, so none of their marks merge. The
  // fourth note has both flags and gives a release at 120959 and a press at 120960.
  Portee staff = StaffWithFlags(f, {{true, false}, {}, {false, true}, {true, true}, {true, false}});
  Portee empty = f.Staff();
  ConvertPedalFlags(f.score);
  constexpr int32_t D = kDynamicPedalDown;
  constexpr int32_t U = kDynamicPedalUp;
  // The release on the same note as a press is stored just before it.
  const std::vector<Mark> expected = {{D, 0, 100},
                                      {U, 2 * kQuarter, 0},
                                      {U, 3 * kQuarter - 1, 0},
                                      {D, 3 * kQuarter, 100},
                                      {D, 4 * kQuarter, 100}};
  EXPECT_EQ(MarksOf(staff), expected);
  for (int i = 0; i < DynamicCount(staff); ++i) EXPECT_EQ(Dynamics(staff)[i].top, 16) << i;
  // A staff without flags gets no records from the conversion.
  EXPECT_EQ(DynamicCount(empty), 0);
}

TEST(PedalFlagConversion, RecordsNotInUseCarryNoFlags) {
  ModelFixture f;
  Portee staff = StaffWithFlags(f, {{true, false}, {false, true}, {true, false}});
  // A free slot keeps its stale flags; an index past the table and "none"
  // point at no record.
  ParamEffet* freed = PorteeParamEffet(staff, Objets(staff)[0].paramIndex);
  // Each of the three notes loses its record in a different way: here the slot is marked free,
  // then an index points past the table, then there is no index at all.
  freed->freeSlot = 1;
  Objets(staff)[1].paramIndex = static_cast<int16_t>((*staff)->paramEffetCount + 5);
  Objets(staff)[2].paramIndex = -1;
  ConvertPedalFlags(f.score);
  EXPECT_EQ(DynamicCount(staff), 0);
  // With no score there is nothing to compare; the call just has to return.
  ConvertPedalFlags(nullptr);
}

}  // namespace pedal_marks
