// The 5-ms clock: tempo changes on and between the 2520-tick grid, a clock
// that never goes back, notes too short to hear, and the loop restart.
#include <cmath>

#include "engine/model/level_ramps.h"
#include "engine/model/played_order.h"

#include "tests/audio_playback/play_fixture.h"

namespace play_clock_test {

constexpr double K = 3.35238095245697;

TEST(PlayClock, TempoChangesActOnTheGridAndRecountBetween) {
  struct Case {
    const char* what;
    double clock;
    double previous;
    double tempo;
    double expected;
  };
  const double recount = (2.0f - static_cast<float>((5040 - 4697) / (120 * K))) * 60 * K + 5040;
  const Case cases[] = {
      {"same tempo", 5100, 120, 120, 5100 + 120 * K},
      {"change on a multiple of 2520", 5040, 120, 60, 5040 + 60 * K},
      {"change between grid points", 5100, 120, 60, recount},
      {"slower recount moves one tick", 5100, 60, 10, 5101},
  };
  for (const Case& c : cases) {
    gPlayState.clock = gPlayState.accumulator = c.clock;
    gPlayState.previousTempo = c.previous;
    gPlayState.tempo = c.tempo;
    AdvancePlayClock();
    EXPECT_NEAR(gPlayState.clock, c.expected, 1e-3) << c.what;
    EXPECT_EQ(gPlayState.previousTempo, c.tempo) << c.what;
  }
}

TEST(PlayClock, ANoteOfNoMillisecondNeverSoundsButIsReleased) {
  PlayFixture f;
  f.Bars({{4, 4}});
  // 20 ticks at 120 a minute are a quarter of a millisecond.
  f.NoteStaff({{60, 20}, {64, kWhole - 20}});
  ASSERT_TRUE(StartPlayback(f.score, 2));
  f.RunToEnd();
  EXPECT_EQ(f.KeysOn(), (std::vector<int>{64}));
  ASSERT_FALSE(HeardNotes().empty());
  bool releasedShortNote = false;
  for (const Heard& h : HeardNotes()) releasedShortNote = releasedShortNote || (!h.on && h.object == 0);
  EXPECT_TRUE(releasedShortNote);
}

TEST(PlayClock, LoopRestartKeepsSoundingNotesInPlace) {
  PlayFixture f;
  f.Bars({{4, 4}});
  Portee staff = f.NoteStaff({{60, kWhole}});
  Objets(staff)[0].playedLength = 150;  // sounds half a bar past the end
  (*f.score)->loopPlay = 1;
  ASSERT_TRUE(SetPlayedMesuresFromText("1", f.score, 1));
  (*f.score)->playedOrderGiven = 1;
  ASSERT_TRUE(StartPlayback(f.score, 1));
  for (int step = 0; step < 2000 && !gPlayState.looped; ++step) {
    AdvancePlayClock();
    SequencerTick();
  }
  ASSERT_EQ(gPlayState.looped, 1);
  EXPECT_EQ(gPlayState.clock, 0);
  EXPECT_EQ(gPlayState.barStart, 0);
  for (int step = 0; step < 300; ++step) {
    AdvancePlayClock();
    SequencerTick();
  }
  std::vector<int32_t> offs;
  for (const Heard& h : HeardNotes())
    if (!h.on) offs.push_back(h.tick);
  ASSERT_FALSE(offs.empty());
  // The first note was due off at 241920; the loop began again at 161280
  // and a step or so.
  EXPECT_NEAR(offs.front(), 241920 - kWhole, 500);
  EXPECT_EQ(f.KeysOn(), (std::vector<int>{60, 60}));
}

std::vector<float>& LevelsHeard() {
  static std::vector<float> levels;
  return levels;
}

void RecordLevel(Portee staff, StaffDriver*, int32_t object, int16_t, int16_t, int16_t, uint8_t, int32_t) {
  if (object >= 0) LevelsHeard().push_back((*staff)->levelFactor);
}

TEST(PlayClock, NotesStartAtTheLevelOfTheirDynamics) {
  PlayFixture f;
  f.Bars({{4, 4}, {4, 4}, {4, 4}});
  Portee staff = f.NoteStaff({{60, kWhole}, {62, kWhole}, {64, kWhole}});
  ModelFixture::AddDynamic(staff, 3, 0, kQuarter);        // pp
  ModelFixture::AddDynamic(staff, 8, kWhole, kWhole + kQuarter);  // f
  DriverOps ops = kRecordingDriver;
  ops.noteOn = RecordLevel;
  gSynthDriverOps = &ops;
  LevelsHeard().clear();
  ASSERT_TRUE(StartPlayback(f.score, 2));
  f.RunToEnd();
  ASSERT_EQ(LevelsHeard().size(), 3u);
  EXPECT_FLOAT_EQ(LevelsHeard()[0], 0.2f);
  EXPECT_FLOAT_EQ(LevelsHeard()[1], GetLevelFactorAt(staff, kWhole));
  EXPECT_FLOAT_EQ(LevelsHeard()[2], LevelsHeard()[1]) << "a mark holds until the next";
  EXPECT_GT(LevelsHeard()[1], LevelsHeard()[0]);
}

// The clock passes over staves with nothing due; a due note anywhere in a
// staff's list, behind one that still sounds or is already sent, is still
// released or started at its step, and nothing is before it.
TEST(PlayClock, EveryDueNoteOfAStaffIsReleasedOrStartedWhereverItStands) {
  struct Case {
    const char* what;
    std::vector<StaffEvent> events;  // on the second staff; the first holds none
    int32_t position;
    std::vector<int> off;  // objects released
    std::vector<int> on;   // objects started
  };
  const auto ev = [](int object, uint8_t sent, int32_t start, int32_t end) {
    return StaffEvent{static_cast<int16_t>(object), 0, sent, 0, -1, -1, start, end};
  };
  const Case cases[] = {
      {"ended behind a sounding note", {ev(0, 1, 0, 2 * kQuarter), ev(1, 1, 0, kQuarter)}, kQuarter, {1}, {}},
      {"due behind a sent note", {ev(0, 1, 0, 4 * kQuarter), ev(1, 0, kQuarter, 2 * kQuarter)}, kQuarter, {}, {1}},
      {"one tick early", {ev(0, 1, 0, 4 * kQuarter), ev(1, 0, kQuarter, 2 * kQuarter)}, kQuarter - 1, {}, {}},
      {"ends and starts at one step", {ev(0, 1, 0, kQuarter), ev(1, 0, kQuarter, 2 * kQuarter)}, kQuarter, {0}, {1}},
      {"no object", {ev(-1, 0, 0, kQuarter)}, kQuarter, {}, {}},
  };
  for (const Case& c : cases) {
    PlayFixture f;
    f.Bars({{4, 4}});
    f.NoteStaff({{60, kWhole}});
    Portee staff = f.NoteStaff({{62, kQuarter}, {64, kQuarter}, {65, 2 * kQuarter}});
    ASSERT_TRUE(StartPlayback(f.score, 2)) << c.what;
    ASSERT_EQ(StaffPlayBlocks().size(), 2u) << c.what;
    StaffPlayBlocks()[0].events.clear();
    StaffPlayBlocks()[1].events = c.events;
    HeardNotes().clear();
    gPlayState.position = c.position;
    ReleaseDueNotes();
    StartDueNotes();
    std::vector<int> off, on;
    for (const Heard& h : HeardNotes()) {
      EXPECT_EQ(h.staff, (*staff)->index) << c.what;
      (h.on ? on : off).push_back(h.object);
    }
    EXPECT_EQ(off, c.off) << c.what;
    EXPECT_EQ(on, c.on) << c.what;
  }
}

}  // namespace play_clock_test
