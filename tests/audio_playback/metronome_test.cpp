// Metronome staves made for each play, the clicks of a bar and of a
// count-in, and the every-beat switch.
#include "audio/playback/player/metronome.h"
#include "engine/model/played_order.h"
#include "tests/audio_playback/play_fixture.h"

namespace metronome_test {

// Counts by the owner mark, not by name or position, so the score's own staves do not enter the
// result.
int MetronomeStaves(Partition score) {
  int n = 0;
  for (int i = 0; i < (*score)->porteeCount; ++i) n += (*(*score)->portees[i])->owner == kMetronomeOwner;
  return n;
}

// Preparing again must replace the earlier metronome staves, not add to them. The instrument
// indices are read after the second call: values of own + 1 and own + 2 show that the pair was
// reused.
TEST(Metronome, PreparingTwiceLeavesTwoStavesAndTheInstrumentsOnce) {
  PlayFixture f;
  f.Bars({{4, 4}});
  f.NoteStaff({{60, kWhole}});
  ASSERT_TRUE(PrepareMetronome(f.score));
  ASSERT_TRUE(PrepareMetronome(f.score));
  EXPECT_EQ(MetronomeStaves(f.score), 2);
  const ScoreInstrument& bell = (*f.score)->instruments[(*f.score)->bellInstrument];
  const ScoreInstrument& click = (*f.score)->instruments[(*f.score)->clickInstrument];
  EXPECT_STREQ(bell.name, "Metronome Bell");
  EXPECT_STREQ(click.name, "Metronome Click");
  EXPECT_EQ(bell.fixedMidiKey, 34);
  EXPECT_EQ(click.fixedMidiKey, 33);
  const int own = (*(*f.score)->portees[0])->instrument;
  EXPECT_EQ((*f.score)->bellInstrument, own + 1) << "the next free indices, bell first";
  EXPECT_EQ((*f.score)->clickInstrument, own + 2);
  RemoveMetronomeStaves(f.score);
  EXPECT_EQ(MetronomeStaves(f.score), 0);
}

// Each beat gives two entries with the same accent: kind 1 on the beat and kind 2 a sixteenth
// (10080 ticks) later. Beats are 40320 ticks apart, so 4/4 yields eight entries and 3/4 six. Ticks
// count from the bar's start, which is why bar 1 begins at 0 too.
TEST(Metronome, AFourFourBarClicksOnEveryBeatTheFirstAccented) {
  PlayFixture f;
  f.Bars({{4, 4}, {3, 4}});
  f.NoteStaff({{60, kWhole}, {62, 3 * kQuarter}});
  ASSERT_TRUE(PrepareMetronome(f.score));
  struct Case {
    int bar;
    std::vector<Click> clicks;
  };
  const Case cases[] = {
      {0, {{0, 1, 1}, {10080, 2, 1}, {40320, 1, 0}, {50400, 2, 0}, {80640, 1, 0}, {90720, 2, 0},
           {120960, 1, 0}, {131040, 2, 0}}},
      {1, {{0, 1, 1}, {10080, 2, 1}, {40320, 1, 0}, {50400, 2, 0}, {80640, 1, 0}, {90720, 2, 0}}},
  };
  for (const Case& c : cases) {
    int count = 0;
    EXPECT_EQ(ScheduleBarClicks(c.bar, 0, 0), static_cast<int>(c.clicks.size()));
    const Click* table = ClickTableEntries(&count);
    // Stops the test before the loop could index past either list.
    ASSERT_EQ(count, static_cast<int>(c.clicks.size()));
    for (int k = 0; k < count; ++k) {
      EXPECT_EQ(table[k].tick, c.clicks[k].tick) << c.bar << " " << k;
      EXPECT_EQ(table[k].kind, c.clicks[k].kind) << c.bar << " " << k;
      EXPECT_EQ(table[k].accent, c.clicks[k].accent) << c.bar << " " << k;
    }
  }
}

// Plays two 4/4 bars to the end and returns each click heard as its tick and id, where id 1 is
// accented and 0 is not.
std::vector<std::pair<int32_t, int>> PlayedClicks(bool everyBeat, int countIn) {
  PlayFixture f;
  f.Bars({{4, 4}, {4, 4}});
  f.NoteStaff({{60, kWhole}, {62, kWhole}});
  EXPECT_TRUE(SetPlayedMesuresFromText("1-2", f.score, 3));
  (*f.score)->playedOrderGiven = 1;
  (*f.score)->metronomeOn = 1;
  (*f.score)->metronomeEveryBeat = everyBeat;
  EXPECT_TRUE(StartPlayback(f.score, 1));
  // Set once playback has started but before RunToEnd moves the clock, so the count-in is in force
  // from the first tick.
  gPlayState.countIn = static_cast<int16_t>(countIn);
  f.RunToEnd();
  std::vector<std::pair<int32_t, int>> out;
  for (const Heard& h : Clicks()) out.push_back({h.tick, h.id});
  return out;
}

TEST(Metronome, EveryBeatOffLeavesTheAccents) {
  // Each bar's downbeat, and the one where the music ends.
  std::vector<std::pair<int32_t, int>> clicks = PlayedClicks(false, 0);
  ASSERT_EQ(clicks.size(), 3u);
  for (const auto& c : clicks) EXPECT_EQ(c.second, 1);
  std::vector<std::pair<int32_t, int>> all = PlayedClicks(true, 0);
  // Four beats in each of two bars plus the closing downbeat make nine; index 4 is the downbeat of
  // the second bar.
  ASSERT_EQ(all.size(), 9u);
  EXPECT_EQ(all[0].second, 1);
  EXPECT_EQ(all[1].second, 0);
  EXPECT_EQ(all[4].second, 1);
}

// The count-in sounds although every-beat is off: that switch thins out the music's clicks only.
TEST(Metronome, ATwoBarCountInClicksTwiceThenFourTimes) {
  std::vector<std::pair<int32_t, int>> clicks = PlayedClicks(false, 2);
  // Count-in clicks (all unaccented) come before the music's accents.
  ASSERT_GE(clicks.size(), 6u);
  int first = 0;
  int second = 0;
  // The first six clicks are split at kWhole, the end of the first count-in bar: two fall before
  // it and four after.
  for (size_t k = 0; k < 6; ++k) {
    EXPECT_EQ(clicks[k].second, 0) << k;
    (clicks[k].first < kWhole ? first : second)++;
  }
  EXPECT_EQ(first, 2);
  EXPECT_EQ(second, 4);
  // Six count-in clicks and the three accents of the music.
  EXPECT_EQ(clicks.size(), 9u) << "then the music's accents";
}

}  // namespace metronome_test
