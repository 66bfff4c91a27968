// Starting, seeking and stopping a score: the played-bar order it follows,
// starts that must fail cleanly, and where a seek lands.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "engine/layout/chord_grid.h"
#include "engine/model/played_order.h"
#include "engine/model/score_model.h"
#include "tests/support/test_interface.h"
#include "toolbox/core/log.h"
#include "engine/model/staves.h"
#include "tests/audio_playback/play_fixture.h"

namespace playback_controller {

// Drives whole plays of small scores and checks the resulting play state and the notes heard. Most
// tests set up bars and staves on a PlayFixture, call StartPlayback, then either run to the end,
// seek, or stop. Those that expect a start to fail check that no score is left playing and that
// instruments opened on the way are released. Bars must be laid out before the notes are added,
// and played orders, play modes and selections are set before the start unless a test changes them
// on purpose during the play.
TEST(PlaybackController, RepeatedBarsPlayInPlayedOrder) {
  PlayFixture f;
  f.Bars({{4, 4}, {4, 4}});
  f.NoteStaff({{60, kWhole}, {62, kWhole}});
  ASSERT_TRUE(SetPlayedMesuresFromText("1-2,1-2", f.score, 7));
  (*f.score)->playedOrderGiven = 1;
  ASSERT_TRUE(StartPlayback(f.score, 2));
  f.RunToEnd();
  EXPECT_EQ(f.KeysOn(), (std::vector<int>{60, 62, 60, 62}));
  std::vector<int32_t> starts;
  for (const Heard& h : HeardNotes())
    if (h.on) starts.push_back(h.tick);
  // The played tick keeps growing through the repeat: the second pass starts at 2 * kWhole and not
  // at 0 again.
  EXPECT_EQ(starts, (std::vector<int32_t>{0, kWhole, 2 * kWhole, 3 * kWhole}));
}

TEST(PlaybackController, EveryNoteOnGetsItsNoteOff) {
  PlayFixture f;
  f.Bars({{3, 4}});
  f.NoteStaff({{60, kQuarter}, {64, kQuarter}, {67, kQuarter}});
  ASSERT_TRUE(StartPlayback(f.score, 2));
  f.RunToEnd();
  int on = 0;
  int off = 0;
  // The conditional yields the counter itself, so the increment lands on one of the two.
  for (const Heard& h : HeardNotes()) (h.on ? on : off)++;
  EXPECT_EQ(on, 3);
  EXPECT_EQ(off, 3);
  // 120 a minute: a quarter note lasts 500 ms.
  EXPECT_EQ(HeardNotes().front().ms, 500);
}

TEST(PlaybackController, EmptyPlayedSequenceDoesNotStartAndLeavesNoGeneratedStaff) {
  PlayFixture f;
  f.Bars({{4, 4}});
  f.NoteStaff({{60, kWhole}});
  // Owner 4 marks this second staff as generated from staff 0. The failed start must remove it as
  // well, which takes the staff count from 2 to 1.
  Portee copy = f.NoteStaff({{60, kWhole}});
  (*copy)->owner = 4;
  (*copy)->linkIndex = 0;
  (*f.score)->playedSequence = NewHandleClear(0);
  (*f.score)->playedCount = 0;
  (*f.score)->playedOrderGiven = 1;
  EXPECT_FALSE(StartPlayback(f.score, 1));
  EXPECT_EQ(GetPlayingScore(), nullptr);
  EXPECT_EQ((*f.score)->porteeCount, 1);
  EXPECT_EQ(gPlayState.starting, 0);
  EXPECT_EQ((*f.score)->instruments[(*(*f.score)->portees[0])->instrument].openCount, 0);
}

TEST(PlaybackController, AStaffWithoutAnInstrumentFailsTheStart) {
  PlayFixture f;
  f.Bars({{4, 4}});
  f.NoteStaff({{60, kWhole}});
  // The broken staff comes second, so the first has already opened its instrument when the start
  // fails, and that hold has to be given back.
  Portee broken = f.NoteStaff({{62, kWhole}});
  (*broken)->instrument = 99;
  EXPECT_FALSE(StartPlayback(f.score, 1));
  EXPECT_EQ(GetPlayingScore(), nullptr);
  EXPECT_EQ((*f.score)->instruments[0].openCount, 0) << "the staff opened before gives up its hold";
  // The failure must also be reported to the user, not just returned.
  EXPECT_FALSE(MessageCapture::Texts().empty());
}

TEST(PlaybackController, SeekLandsOnBarStartsNearThem) {
  PlayFixture f;
  f.Bars({{4, 4}, {4, 4}, {4, 4}});
  f.NoteStaff({{60, kWhole}, {62, kWhole}, {64, kWhole}});
  ASSERT_TRUE(StartPlayback(f.score, 2));
  struct Case {
    int32_t tick;
    int bar;
    int32_t barStart;
    int32_t nextObjectTime;  // the staff's next note, from the bar start
  };
  // The cases bracket a tolerance around bar starts. Six ticks before a bar still land in that
  // bar, seven before land in the previous one. Up to five ticks past the start the bar's own note
  // is still to come, at time 0; from six on it is skipped and the next note lies one whole note
  // away.
  const Case cases[] = {
      {kWhole - 1, 1, kWhole, 0},     {kWhole - 6, 1, kWhole, 0},  {kWhole - 7, 0, 0, kWhole},
      {kWhole + 5, 1, kWhole, 0},     {kWhole + 6, 1, kWhole, kWhole},  // the bar's note has begun
      {2 * kWhole, 2, 2 * kWhole, 0}, {0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // The return value is the tick asked for, even when the bar chosen starts elsewhere.
    EXPECT_EQ(SeekPlaybackTo(c.tick), c.tick);
    EXPECT_EQ(gPlayState.currentBar, c.bar) << c.tick;
    EXPECT_EQ(gPlayState.barStart, c.barStart) << c.tick;
    EXPECT_EQ(gPlayState.barEnd, c.barStart + kWhole) << c.tick;
    EXPECT_EQ(StaffBlock(0)->nextObjectTime, c.nextObjectTime) << c.tick;
  }
}

TEST(PlaybackController, SeekWalksNoMoreThan9999Bars) {
  PlayFixture f;
  // A bar of one sixty-fourth lasts 40320 / 16 = 2520 ticks, which keeps the position of the
  // 11000th entry, 27,720,000, well within 32 bits.
  f.Bars({{1, 64}});
  f.NoteStaff({{60, kQuarter / 16}});
  // 12000 entries of bar 1.
  std::string order = "1";
  for (int i = 1; i < 12000; ++i) order += ",1";
  ASSERT_TRUE(SetPlayedMesuresFromText(order.c_str(), f.score, static_cast<int32_t>(order.size())));
  (*f.score)->playedOrderGiven = 1;
  ASSERT_TRUE(StartPlayback(f.score, 2));
  SeekPlaybackTo(11000 * (kQuarter / 16));
  // The seek asks for entry 11000 of 12000, so the limit on the walk is what stops it, not the end
  // of the list.
  EXPECT_EQ(gPlayState.playedIndex, 9999);
}

TEST(PlaybackController, ABarPastTheCountEndsTheMusicThere) {
  PlayFixture f;
  f.Bars({{4, 4}, {4, 4}});
  f.NoteStaff({{60, kWhole}, {62, kWhole}});
  ASSERT_TRUE(SetPlayedMesuresFromText("1,2,1", f.score, 5));
  (*f.score)->playedOrderGiven = 1;
  ASSERT_TRUE(StartPlayback(f.score, 2));
  // Changed after the start, so the check made while playing has to catch it. Entry 0 plays key
  // 60, entry 1 now names a bar beyond the two in the score, and the valid entry 2 must not be
  // reached.
  PlayedMesures(f.score)[1].bar = 7;
  f.RunToEnd();
  EXPECT_EQ(f.KeysOn(), (std::vector<int>{60}));
}

TEST(PlaybackController, StopWithNothingPlayingOnlyClearsTheRun) {
  // There is no fixture here: stale values are put straight into the shared state, as if a run had
  // been left half finished. A clock of -1 is the idle value.
  gPlayState.run = 1;
  gPlayState.countIn = 2;
  gPlayState.clock = 77;
  StopPlayback(false);
  EXPECT_EQ(gPlayState.run, 0);
  EXPECT_EQ(gPlayState.countIn, 0);
  EXPECT_EQ(gPlayState.clock, -1);
  EXPECT_EQ(GetPlayingScore(), nullptr);
}

TEST(PlaybackController, StopClosesEveryDriverAndEndsThePlay) {
  PlayFixture f;
  f.Bars({{4, 4}});
  f.NoteStaff({{60, kWhole}});
  ASSERT_TRUE(StartPlayback(f.score, 1));
  EXPECT_EQ(gPlayState.run, 1);
  EXPECT_EQ(GetPlayingScore(), f.score);
  // The fixture's destructor stops once more, so a second stop with nothing playing has to be
  // harmless.
  StopPlayback(true);
  EXPECT_EQ(gClosed, 3) << "the staff's instrument and the metronome's bell and click";
  EXPECT_EQ(GetPlayingScore(), nullptr);
  EXPECT_EQ((*f.score)->porteeCount, 1) << "the metronome staves go with the play";
  EXPECT_EQ((*f.score)->instruments[0].openCount, 0);
}

TEST(PlaybackController, PlayModeTwoFailsWhenAnyScoreFails) {
  PlayFixture f;
  f.Bars({{4, 4}});
  f.NoteStaff({{60, kWhole}});
  (*f.score)->playMode = 2;
  // The second score joins the same document, which is what play mode 2 goes through.
  Partition second = NewPartition(&f.document);
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(SetSimpleTimeSignature(second, 0, 4, 4));
  Portee staff = AddPortee(second, kPorteeNormal, 1);
  (*staff)->instrument = 5;  // no such instrument in that score
  EXPECT_FALSE(StartPlayback(f.score, 1));
  EXPECT_EQ(GetPlayingScore(), nullptr);
  // The score prepared before the failing one gives everything up too.
  EXPECT_EQ((*f.score)->porteeCount, 1) << "no metronome staff left";
  EXPECT_EQ((*f.score)->instruments[0].openCount, 0);
}

// A second score of the fixture's document with one whole note per bar.
Partition SecondScore(PlayFixture& f, std::initializer_list<int> pitches) {
  Partition second = NewPartition(&f.document);
  EXPECT_NE(second, nullptr);
  (*second)->tempo = 120;
  int bar = 0;
  // One 4/4 bar per pitch, made before the notes so that each whole note fills its own bar.
  for (size_t k = 0; k < pitches.size(); ++k) EXPECT_TRUE(SetSimpleTimeSignature(second, bar++, 4, 4));
  // The instrument belongs to this score, not to the fixture's, so PlayFixture::Instrument can't
  // be used for it.
  const int instrument = NewScoreInstrument(second);
  (*second)->instruments[instrument].outputKind = kOutputSynth;
  Portee staff = AddPortee(second, kPorteeNormal, 1);
  (*staff)->instrument = static_cast<int16_t>(instrument);
  int32_t t = 0;
  for (int pitch : pitches) {
    PorteeObjet o = PlayFixture::Note(pitch, kWhole);
    AddObjet(staff, &o, t);
    t += kWhole;
  }
  UpdateMesureCount(second, true);
  return second;
}

TEST(PlaybackController, PlayModeTwoPlaysEveryScoreInTurn) {
  PlayFixture f;
  f.Bars({{4, 4}});
  f.NoteStaff({{60, kWhole}});
  (*f.score)->playMode = 2;
  SecondScore(f, {67, 69});
  ASSERT_TRUE(StartPlayback(f.score, 1));
  // The end is reported only after the last score, so one run covers both.
  f.RunToEnd();
  EXPECT_EQ(f.KeysOn(), (std::vector<int>{60, 67, 69}));
  std::vector<int32_t> starts;
  for (const Heard& h : HeardNotes())
    if (h.on) starts.push_back(h.tick);
  EXPECT_EQ(starts, (std::vector<int32_t>{0, 0, kWhole})) << "each score from its start";
  EXPECT_EQ(gPlayState.sequenceIndex, 1);
}

TEST(PlaybackController, PlayModeTwoWrapsToTheFirstScoreWithLoop) {
  PlayFixture f;
  f.Bars({{4, 4}});
  f.NoteStaff({{60, kWhole}});
  (*f.score)->playMode = 2;
  (*f.score)->loopPlay = 1;
  Partition second = SecondScore(f, {67});
  ASSERT_TRUE(StartPlayback(f.score, 1));
  // A looped play has no end, so RunToEnd would fail here. Four bars of 400 steps each fit easily
  // within the limit, and the loop stops at the fourth note-on, which belongs to the second score.
  for (int step = 0; step < 20000 && f.KeysOn().size() < 4; ++step) {
    AdvancePlayClock();
    SequencerTick();
  }
  EXPECT_EQ(f.KeysOn(), (std::vector<int>{60, 67, 60, 67}));
  EXPECT_EQ(gPlayState.endReached, 0);
  EXPECT_EQ(GetPlayingScore(), second);
  StopPlayback(true);
  EXPECT_EQ((*second)->porteeCount, 1) << "each score's metronome staves go with the play";
  EXPECT_EQ((*second)->instruments[0].openCount, 0);
}

// Three bars of whole notes on two staves, and the range's staves and ticks.
struct RangeFixture : PlayFixture {
  // The two staves share no pitch, so a heard key tells both its staff and its bar: 50 is the
  // second bar of the second staff.
  RangeFixture() {
    Bars({{4, 4}, {4, 4}, {4, 4}});
    NoteStaff({{60, kWhole}, {62, kWhole}, {64, kWhole}});
    NoteStaff({{48, kWhole}, {50, kWhole}, {52, kWhole}});
  }
  void Select(int32_t start, int32_t end, int first, int last) {
    (*score)->selectionStart = start;
    (*score)->selectionEnd = end;
    (*score)->selectionFirstPortee = first;
    (*score)->selectionLastPortee = last;
  }
};

TEST(PlaybackController, ThePlayRangeChoosesTicksAndStaves) {
  struct Case {
    const char* what;
    int32_t start, end;
    int first, last;
    int32_t playStart, playEnd;
    std::vector<uint8_t> plays;  // staves 0, 1, a copy of 1, a copy of 0, a metronome staff, the tempo staff
  };
  // The end is exclusive in the selection and inclusive in the play state, hence the - 1. A
  // sixteenth is 40320 / 4 = 10080 ticks: a selection of 10079 is ignored in favour of the rest of
  // the score and all staves, while one of 10081 counts as a range. Copies follow the staff they
  // link to, and the metronome and tempo staves play whatever is selected.
  const Case cases[] = {
      {"second bar of the second staff", kWhole, 2 * kWhole, 1, 1, kWhole, 2 * kWhole - 1, {0, 1, 1, 0, 1, 1}},
      {"ends given the wrong way round", 2 * kWhole, kWhole, 0, 0, kWhole, 2 * kWhole - 1, {1, 0, 0, 1, 1, 1}},
      {"a negative end: every staff", 0, -1, 1, 1, 0, 3 * kWhole - 1, {1, 1, 1, 1, 1, 1}},
      {"shorter than a sixteenth: to the end", kWhole, kWhole + 10079, 0, 1, kWhole, 3 * kWhole - 1,
       {1, 1, 1, 1, 1, 1}},
      {"a sixteenth is a range", kWhole, kWhole + 10081, 0, 1, kWhole, kWhole + 10080, {1, 1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    RangeFixture f;
    Portee copyOf1 = f.NoteStaff({{50, kWhole}});
    (*copyOf1)->owner = 6;
    (*copyOf1)->linkIndex = 1;
    Portee copyOf0 = f.NoteStaff({{60, kWhole}});
    (*copyOf0)->owner = 4;
    (*copyOf0)->linkIndex = 0;
    Portee metronome = f.NoteStaff({{60, kWhole}});
    (*metronome)->owner = 3;
    f.Staff(kPorteeTempo);
    // Starting with 2 adds no metronome staves of its own, so the six blocks match the six staves
    // built above.
    ASSERT_TRUE(StartPlayback(f.score, 2));
    // The selection is made after the start and applied by hand, so the table tests ApplyPlayRange
    // alone.
    f.Select(c.start, c.end, c.first, c.last);
    ApplyPlayRange(f.score);
    EXPECT_EQ(gPlayState.playStart, c.playStart) << c.what;
    EXPECT_EQ(gPlayState.playEnd, c.playEnd) << c.what;
    std::vector<uint8_t> plays;
    for (const StaffPlayBlock& b : StaffPlayBlocks()) plays.push_back(b.plays);
    EXPECT_EQ(plays, c.plays) << c.what;
  }
}

TEST(PlaybackController, RangePlayPlaysItsBarsOfItsStaves) {
  RangeFixture f;
  f.Select(kWhole, 2 * kWhole, 1, 1);
  (*f.score)->playMode = 1;
  ASSERT_TRUE(StartPlayback(f.score, 2));
  // Bars are counted from 0, so the play begins directly in the second bar.
  EXPECT_EQ(gPlayState.currentBar, 1);
  f.RunToEnd();
  EXPECT_EQ(f.KeysOn(), (std::vector<int>{50}));
}

TEST(PlaybackController, ALoopedRangeRestartsAtItsStartWithTheCountIn) {
  // Steps from the start until the range's note is struck again.
  auto stepsToSecondNote = [](int16_t countIn) {
    RangeFixture f;
    f.Select(kWhole, 2 * kWhole, 1, 1);
    (*f.score)->playMode = 1;
    (*f.score)->loopPlay = 1;
    // This preference is global and outlives the fixture, so it is set back to 0 below before
    // other tests run.
    gCountInPreference = countIn;
    EXPECT_TRUE(StartPlayback(f.score, 1));
    int step = 0;
    bool countInSeen = false;
    for (; step < 20000 && f.KeysOn().size() < 2; ++step) {
      AdvancePlayClock();
      SequencerTick();
      // Only the first step that shows the loop is checked, since the count-in runs down
      // afterwards.
      if (gPlayState.looped && !countInSeen) {
        countInSeen = true;
        EXPECT_EQ(gPlayState.countIn, countIn) << "right after the restart";
      }
    }
    gCountInPreference = 0;
    EXPECT_EQ(f.KeysOn(), (std::vector<int>{50, 50}));
    EXPECT_EQ(gPlayState.looped, 1);
    return step;
  };
  // Subtracting the two runs cancels the time spent on the range itself and leaves the one bar of
  // count-in.
  const int plain = stepsToSecondNote(0);
  const int counted = stepsToSecondNote(1);
  // A 4/4 bar at 120 a minute lasts 2 s, 400 steps of 5 ms.
  EXPECT_NEAR(counted - plain, 400, 5);
}

TEST(PlaybackController, ABarRepeatSignPlaysTheBarBeforeIt) {
  PlayFixture f;
  f.Bars({{4, 4}, {4, 4}, {4, 4}});
  // The sign stands in the staff as an object with a special pitch. That pitch must not reach the
  // driver; key 60 from the first bar sounds in its place.
  f.NoteStaff({{60, kWhole}, {kOneBarRepeatPitch, kWhole}, {64, kWhole}});
  ASSERT_TRUE(StartPlayback(f.score, 1));
  f.RunToEnd();
  EXPECT_EQ(f.KeysOn(), (std::vector<int>{60, 60, 64}));
  StopPlayback(true);
  EXPECT_EQ((*f.score)->porteeCount, 1) << "the playing copy goes with the play";
}

TEST(PlaybackController, TheChordGridAndPatternsPlayOnStavesThatGoWithThePlay) {
  PlayFixture f;
  f.Bars({{4, 4}});
  f.NoteStaff({{60, kWhole}});
  ASSERT_TRUE(SetChordGridLineCount(f.score, 1));
  ChordGridLines(f.score)[0].chordCount = 1;
  ASSERT_TRUE(ParseChordName("F", &ChordGridLines(f.score)[0].chords[0]));
  ChordGridLines(f.score)[0].chords[0].isText = 1;
  // The grid needs a style part with an instrument and a range naming that part before its chord
  // can sound.
  const int part = AddStylePorteeLink(f.score);
  ASSERT_GE(part, 0);
  StylePorteeLinksOf(f.score)[part].instrument = static_cast<int16_t>(f.Instrument());
  ASSERT_GE(AddRangeCopy((*f.score)->styleRanges, -1, part, 0, 0, part), 0);
  // The pattern side is built separately: a pattern, one track with its own instrument, a single
  // hit, and a range in gridStyle that puts the pattern on the bar.
  const int pattern = NewAccompanimentPattern(f.score);
  ASSERT_GE(pattern, 0);
  ASSERT_GE(NewAccompanimentTrack(f.score, pattern), 0);
  AccompanimentTrack& track = AccompanimentTracksOf(AccompanimentPatternsOf(f.score) + pattern)[0];
  track.instrument = static_cast<int16_t>(f.Instrument());
  PorteeObjet hit = f.Note(36, kWhole);
  hit.paramIndex = -1;
  ASSERT_TRUE(AppendTableRecord(&track.objects, &hit, sizeof hit));
  track.objectCount = 1;
  ASSERT_GE(AddRangeCopy((*f.score)->gridStyle, -1, 0, 0, 0, pattern), 0);
  struct Case {
    bool grid, patterns;
    int staves;  // the staff, the metronome's two and the generated ones
  } cases[] = {{false, false, 3}, {true, false, 4}, {false, true, 4}, {true, true, 5}};
  for (const Case& c : cases) {
    (*f.score)->file.gridPlays = c.grid;
    (*f.score)->patternsPlay = c.patterns;
    ASSERT_TRUE(StartPlayback(f.score, 1));
    EXPECT_EQ((*f.score)->porteeCount, c.staves) << c.grid << c.patterns;
    // One fixture serves all four cases, so the notes of the previous case are dropped before this
    // one runs.
    HeardNotes().clear();
    f.RunToEnd();
    std::vector<int> keys = f.KeysOn();
    // Everything is struck at the same tick, so both lists are sorted and the order among staves
    // doesn't matter. With both switches on they hold 0, 53, 57, 60 and 60: the staff and the F
    // chord each bring a 60.
    std::sort(keys.begin(), keys.end());
    std::vector<int> expected = {60};
    if (c.grid) expected.insert(expected.end(), {53, 57, 60});
    if (c.patterns) expected.insert(expected.begin(), 0);  // a percussion line's hit
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(keys, expected) << c.grid << c.patterns;
    StopPlayback(true);
    EXPECT_EQ((*f.score)->porteeCount, 1) << "the generated staves go with the play";
    // The link to the generated staff must be reset too, or the next start would find an index to
    // a staff that is gone.
    EXPECT_EQ(StylePorteeLinksOf(f.score)[part].generatedStaff, -1);
  }
}

}  // namespace playback_controller
