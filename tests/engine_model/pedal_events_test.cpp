// Pedal marks while a score plays: the next event of each staff, sent to
// its driver when the clock reaches it, spread over joined, brace or all
// staves by the mark's flags. A recording driver stands in for the
// synthesizer's.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <vector>

#include "engine/model/score_model.h"
#include "tests/engine_model/model_fixture.h"

namespace pedal_events_test {

// Length of a quarter note in ticks; the marks below are placed at multiples of it.
constexpr int32_t kQuarter = 40320;

struct Sent {
  int staff;
  int value;
  bool operator==(const Sent& o) const { return staff == o.staff && value == o.value; }
};

// One log serves the whole program, because a driver operation is a plain function pointer and has
// nowhere to carry a test's own list.
std::vector<Sent>& Log() {
  static std::vector<Sent> log;
  return log;
}

// Records the staff's index beside the value, so one list shows both which staves were reached and
// in what order.
void RecordParameter(Portee staff, StaffDriver*, int value) { Log().push_back({(*staff)->index, value}); }

// Only setParameter is filled in and the other operations stay null. The table has static lifetime
// because staves keep a pointer to it.
const DriverOps kRecordingDriver = [] {
  DriverOps ops{};
  ops.setParameter = RecordParameter;
  return ops;
}();
const DriverOps kDriverWithoutParameter{};

struct PedalFixture : ModelFixture {
  // The log outlives each test, so entries of an earlier fixture have to be dropped before a new
  // one sends anything.
  PedalFixture() { Log().clear(); }

  Portee Playing() {
    Portee staff = Staff();
    (*staff)->driver.ops = &kRecordingDriver;
    return staff;
  }

  // Writes a mark into the staff's own record table and returns a reference to it, through which a
  // test then sets the flags that decide where the mark goes.
  static DynamicRecord& Pedal(Portee staff, bool down, int32_t tick) {
    int i = NewDynamic(staff);
    EXPECT_GE(i, 0);
    DynamicRecord& r = Dynamics(staff)[i];
    InitDynamicRecord(&r, down ? kDynamicPedalDown : kDynamicPedalUp);
    r.enabled = 1;
    r.start = tick;
    // A mark spans 10080 ticks with both ends counted, so one at 0 ends at 10079. Near the top of
    // the range the addition would overflow a signed 32-bit value, so the end is held at
    // INT32_MAX.
    r.end = tick > INT32_MAX - 10079 ? INT32_MAX : tick + 10079;
    r.level = down ? 100 : 0;
    return r;
  }

  // A new staff joined to the one above it, as a piano's lower staff.
  Portee JoinedBelow(Portee upper) {
    Portee lower = Playing();
    (*upper)->groupRole = 1;
    (*upper)->joinWithNext = 1;
    (*lower)->groupRole = 2;
    return lower;
  }

  // Positions one staff after the other in index order, so a later staff's call runs when an
  // earlier staff may already have handed it an event.
  void Start(int32_t tick) {
    for (int i = 0; i < (*score)->porteeCount; ++i) SchedulePedalEvents(score, (*score)->portees[i], tick);
  }
};

TEST(PedalEvents, DownAtZeroAndUpAtTheFirstBeat) {
  PedalFixture f;
  Portee staff = f.Playing();
  PedalFixture::Pedal(staff, true, 0);
  PedalFixture::Pedal(staff, false, kQuarter);
  f.Start(0);
  EXPECT_EQ((*staff)->driver.nextPedalTick, 0);
  ApplyDuePedalEvents(f.score, 0);
  EXPECT_EQ(Log(), (std::vector<Sent>{{0, 100}}));
  EXPECT_EQ((*staff)->driver.nextPedalTick, kQuarter);
  // One tick before the release nothing may be added; the event becomes due at its own tick, not
  // sooner.
  ApplyDuePedalEvents(f.score, kQuarter - 1);
  EXPECT_EQ(Log().size(), 1u);
  ApplyDuePedalEvents(f.score, kQuarter);
  EXPECT_EQ(Log(), (std::vector<Sent>{{0, 100}, {0, 0}}));
  // -1 stands for no event waiting, which keeps tick 0 usable as a real position.
  EXPECT_EQ((*staff)->driver.nextPedalTick, -1);
  EXPECT_EQ((*staff)->driver.appliedPedal, 0);
}

TEST(PedalEvents, StartAfterTheLastMarkSchedulesNothing) {
  PedalFixture f;
  Portee staff = f.Playing();
  PedalFixture::Pedal(staff, true, 100);
  PedalFixture::Pedal(staff, false, 200);
  // One tick past the last mark: neither the press at 100 nor the release at 200 is caught up
  // with.
  f.Start(201);
  EXPECT_EQ((*staff)->driver.nextPedalTick, -1);
  // The waiting tick is -1, which is below any clock value, so it must be tested for before it is
  // compared with the clock.
  ApplyDuePedalEvents(f.score, 1000000);
  EXPECT_TRUE(Log().empty());
}

TEST(PedalEvents, MarksDueAtOneStepAreSentInTickOrder) {
  PedalFixture f;
  Portee staff = f.Playing();
  PedalFixture::Pedal(staff, true, 100);
  PedalFixture::Pedal(staff, false, 200);
  // This disabled mark lies inside the step to 500; if it were not passed over, a third entry {0,
  // 100} would follow.
  PedalFixture::Pedal(staff, true, 300).enabled = 0;
  f.Start(0);
  // A single step covers both 100 and 200, so the staff has to go on to its next mark and test it
  // again within the same call.
  ApplyDuePedalEvents(f.score, 500);
  EXPECT_EQ(Log(), (std::vector<Sent>{{0, 100}, {0, 0}}));
  EXPECT_EQ((*staff)->driver.appliedPedal, 0);
}

TEST(PedalEvents, ADriverWithoutSetParameterStillMovesOn) {
  PedalFixture f;
  Portee staff = f.Staff();
  (*staff)->driver.ops = &kDriverWithoutParameter;
  PedalFixture::Pedal(staff, true, 0);
  f.Start(0);
  ApplyDuePedalEvents(f.score, 10);
  // The state is kept even though no function could be called. Without that and the move to the
  // next mark, the same event would stay due for good.
  EXPECT_EQ((*staff)->driver.appliedPedal, 100);
  EXPECT_EQ((*staff)->driver.nextPedalTick, -1);
}

TEST(PedalEvents, AllStavesByteReachesEveryEligibleStaff) {
  PedalFixture f;
  Portee a = f.Playing();
  Portee b = f.Playing();
  Portee copy = f.Playing();  // a playback copy standing for staff 0
  (*copy)->owner = kOwnerPlaybackCopy;
  (*copy)->linkIndex = 0;
  Portee metronome = f.Playing();  // generated, standing for no staff
  (*metronome)->owner = 3;
  PedalFixture::Pedal(b, true, 50).allStaves = 1;
  // Only the staff holding the mark is positioned, so the 50 found on the other staves can only
  // have come from its flag.
  SchedulePedalEvents(f.score, b, 0);
  EXPECT_EQ((*a)->driver.nextPedalTick, 50);
  EXPECT_EQ((*copy)->driver.nextPedalTick, 50);
  EXPECT_EQ((*metronome)->driver.nextPedalTick, -1);
  ApplyDuePedalEvents(f.score, 60);
  EXPECT_EQ(Log(), (std::vector<Sent>{{0, 100}, {1, 100}, {2, 100}}));
}

TEST(PedalEvents, AMarkOnOneStaffOfAJoinedPairActsOnBoth) {
  PedalFixture f;
  Portee upper = f.Playing();
  Portee lower = f.Playing();
  Portee other = f.Playing();
  (*upper)->groupRole = 1;
  (*upper)->joinWithNext = 1;
  (*lower)->groupRole = 2;
  // The mark sits on the lower staff alone, yet the upper one is sent the value too, while the
  // third staff, outside the pair, keeps -1.
  PedalFixture::Pedal(lower, true, 10);
  f.Start(0);
  ApplyDuePedalEvents(f.score, 10);
  EXPECT_EQ(Log(), (std::vector<Sent>{{0, 100}, {1, 100}}));
  EXPECT_EQ((*other)->driver.nextPedalTick, -1);
}

TEST(PedalEvents, ABraceMarkGivenOnlyToOtherStavesEnds) {
  PedalFixture f;
  Portee first = f.Playing();
  Portee x = f.Playing();  // the second staff of a joined pair
  Portee third = f.Playing();
  ASSERT_GE(NewPartGroup(f.score, kPartGroupBrace, 1, 0, 2, 0, "Piano", nullptr), 0);
  (*first)->groupRole = 1;
  (*first)->joinWithNext = 1;
  (*x)->groupRole = 2;
  PedalFixture::Pedal(x, true, 50).allStaves2 = 1;  // its own
  PedalFixture::Pedal(x, false, 100).braceFlag = 1;
  PedalFixture::Pedal(x, true, 200).braceFlag = 1;
  PedalFixture::Pedal(x, false, 300).braceFlag = 1;
  f.Start(0);
  // On the audio thread this would hang the player: the step must end.
  auto step = std::async(std::launch::async, [&] {
    // 250 falls between the press at 200 and the release at 300, so the first step must stop with
    // one event left for the second.
    ApplyDuePedalEvents(f.score, 250);
    ApplyDuePedalEvents(f.score, 1000);
  });
  if (step.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    std::fprintf(stderr, "ApplyDuePedalEvents did not end\n");
    // The future returned by std::async waits for its thread when destroyed, so returning from the
    // test would hang as well; leaving the process at once avoids that.
    std::_Exit(1);
  }
  // The staff holding the marks sends its own and passes the others on.
  std::vector<Sent> own;
  for (const Sent& s : Log())
    if (s.staff == 1) own.push_back(s);
  // Of the four marks only the one at 50 is the staff's own. The three with braceFlag leave no
  // entry for it, though it holds them.
  EXPECT_EQ(own, (std::vector<Sent>{{1, 100}}));
  for (Portee p : {first, x, third}) EXPECT_EQ((*p)->driver.nextPedalTick, -1);
  EXPECT_EQ((*first)->driver.appliedPedal, 0);
  EXPECT_EQ((*third)->driver.appliedPedal, 0);
}

TEST(PedalEvents, MarksAtTheEndsOfTheTickRange) {
  PedalFixture f;
  Portee staff = f.Playing();
  // Its span reaches tick 10078 and so covers the start at 0, but only the start of a mark counts
  // and it is not sent.
  PedalFixture::Pedal(staff, true, -1);
  PedalFixture::Pedal(staff, false, INT32_MAX);
  f.Start(0);
  EXPECT_EQ((*staff)->driver.nextPedalTick, INT32_MAX);
  // No later tick exists, so the largest value must count as due and the search for a following
  // mark must still end with -1.
  ApplyDuePedalEvents(f.score, INT32_MAX);
  EXPECT_EQ(Log(), (std::vector<Sent>{{0, 0}}));
  EXPECT_EQ((*staff)->driver.nextPedalTick, -1);
  // Passes if the call returns: a null score is accepted.
  ApplyDuePedalEvents(nullptr, 0);
}

TEST(PedalEvents, AJoinedStaffWithoutMarksOfItsOwnPressesWithTheOther) {
  // Which staves start a play: one at a time, as the sequencer positions
  // each staff, or the whole score at once.
  for (bool wholeScore : {false, true}) {
    PedalFixture f;
    Portee upper = f.Playing();
    Portee lower = f.JoinedBelow(upper);
    PedalFixture::Pedal(upper, true, 0);
    PedalFixture::Pedal(upper, false, kQuarter);
    PedalFixture::Pedal(upper, true, 2 * kQuarter);
    if (wholeScore)
      ScheduleScorePedalEvents(f.score, 0);
    else
      f.Start(0);
    // The lower staff has no marks, so this 0 was handed over by the upper one. When staves are
    // positioned singly, the lower staff's own call comes second and must not erase it.
    EXPECT_EQ((*lower)->driver.nextPedalTick, 0) << wholeScore;
    ApplyDuePedalEvents(f.score, 0);
    ApplyDuePedalEvents(f.score, kQuarter);
    // The press at 80640 is sent late, by a step to 120960, and still reaches both staves.
    ApplyDuePedalEvents(f.score, 3 * kQuarter);
    EXPECT_EQ(Log(), (std::vector<Sent>{{0, 100}, {1, 100}, {0, 0}, {1, 0}, {0, 100}, {1, 100}})) << wholeScore;
  }
}

TEST(PedalEvents, AStaffKeepsAnEarlierEventGivenByAnother) {
  PedalFixture f;
  Portee upper = f.Playing();
  Portee lower = f.JoinedBelow(upper);
  PedalFixture::Pedal(upper, true, 0);
  PedalFixture::Pedal(lower, false, kQuarter).allStaves2 = 1;  // its own only
  ScheduleScorePedalEvents(f.score, 0);
  // One step covers both marks. The lower staff holds 0 from the upper one and its own 40320;
  // keeping the earlier gives its press first, then its release, which the upper staff never
  // receives.
  ApplyDuePedalEvents(f.score, 2 * kQuarter);
  EXPECT_EQ(Log(), (std::vector<Sent>{{0, 100}, {1, 100}, {1, 0}}));
}

TEST(PedalEvents, ANewPositionForgetsEventsOfTheOldOne) {
  PedalFixture f;
  Portee upper = f.Playing();
  Portee lower = f.JoinedBelow(upper);
  DynamicRecord& mark = PedalFixture::Pedal(upper, true, 4 * kQuarter);
  ScheduleScorePedalEvents(f.score, 0);
  EXPECT_EQ((*lower)->driver.nextPedalTick, 4 * kQuarter);
  mark.enabled = 0;  // the user took the mark away
  // With the mark disabled nothing would overwrite the lower staff's 161280, so positioning the
  // score has to clear the old ticks before it looks for new ones.
  ScheduleScorePedalEvents(f.score, 0);
  EXPECT_EQ((*lower)->driver.nextPedalTick, -1);
  EXPECT_EQ((*upper)->driver.nextPedalTick, -1);
}

}  // namespace pedal_events_test
