// Starting, seeking and stopping a score: the played-bar order it follows,
// starts that must fail cleanly, and where a seek lands.
#include <cstring>

#include "engine/model/played_order.h"
#include "engine/model/staves.h"
#include "tests/audio_playback/play_fixture.h"

namespace {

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
  Portee broken = f.NoteStaff({{62, kWhole}});
  (*broken)->instrument = 99;
  EXPECT_FALSE(StartPlayback(f.score, 1));
  EXPECT_EQ(GetPlayingScore(), nullptr);
  EXPECT_EQ((*f.score)->instruments[0].openCount, 0) << "the staff opened before gives up its hold";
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
  const Case cases[] = {
      {kWhole - 1, 1, kWhole, 0},     {kWhole - 6, 1, kWhole, 0},  {kWhole - 7, 0, 0, kWhole},
      {kWhole + 5, 1, kWhole, 0},     {kWhole + 6, 1, kWhole, kWhole},  // the bar's note has begun
      {2 * kWhole, 2, 2 * kWhole, 0}, {0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SeekPlaybackTo(c.tick), c.tick);
    EXPECT_EQ(gPlayState.currentBar, c.bar) << c.tick;
    EXPECT_EQ(gPlayState.barStart, c.barStart) << c.tick;
    EXPECT_EQ(gPlayState.barEnd, c.barStart + kWhole) << c.tick;
    EXPECT_EQ(StaffBlock(0)->nextObjectTime, c.nextObjectTime) << c.tick;
  }
}

TEST(PlaybackController, SeekWalksNoMoreThan9999Bars) {
  PlayFixture f;
  f.Bars({{1, 64}});
  f.NoteStaff({{60, kQuarter / 16}});
  // 12000 entries of bar 1.
  std::string order = "1";
  for (int i = 1; i < 12000; ++i) order += ",1";
  ASSERT_TRUE(SetPlayedMesuresFromText(order.c_str(), f.score, static_cast<int32_t>(order.size())));
  (*f.score)->playedOrderGiven = 1;
  ASSERT_TRUE(StartPlayback(f.score, 2));
  SeekPlaybackTo(11000 * (kQuarter / 16));
  EXPECT_EQ(gPlayState.playedIndex, 9999);
}

TEST(PlaybackController, ABarPastTheCountEndsTheMusicThere) {
  PlayFixture f;
  f.Bars({{4, 4}, {4, 4}});
  f.NoteStaff({{60, kWhole}, {62, kWhole}});
  ASSERT_TRUE(SetPlayedMesuresFromText("1,2,1", f.score, 5));
  (*f.score)->playedOrderGiven = 1;
  ASSERT_TRUE(StartPlayback(f.score, 2));
  PlayedMesures(f.score)[1].bar = 7;
  f.RunToEnd();
  EXPECT_EQ(f.KeysOn(), (std::vector<int>{60}));
}

TEST(PlaybackController, StopWithNothingPlayingOnlyClearsTheRun) {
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
  Partition second = NewPartition(&f.document);
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(SetSimpleTimeSignature(second, 0, 4, 4));
  Portee staff = AddPortee(second, kPorteeNormal, 1);
  (*staff)->instrument = 5;  // no such instrument in that score
  EXPECT_FALSE(StartPlayback(f.score, 1));
  EXPECT_EQ(GetPlayingScore(), nullptr);
}

}  // namespace
