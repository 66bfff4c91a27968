// Rhythm patterns written into hidden percussion lines over the bars where
// they are used.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "audio/playback/player/pattern_staves.h"
#include "engine/model/accompaniment_patterns.h"
#include "engine/model/staves.h"
#include "tests/audio_playback/play_fixture.h"

namespace pattern_staves_test {

// Sets up a small 4/4 score, gives it accompaniment patterns and the bar ranges that use them, and
// checks the staves PreparePatternStaves makes from these. A test calls Score, then Pattern, then
// Use with the index Pattern returned, and after preparing reads the result through TrackStaves
// and HitTimes. Bars count from 0 and the last bar of a use is included. The fixture is kept apart
// from the gtest class so that a test can create a fresh score for each case inside a loop.
struct PatternFixture : PlayFixture {
  void Score(int bars) {
    Portee melody = Staff();
    (*melody)->instrument = static_cast<int16_t>(Instrument());
    for (int b = 0; b < bars; ++b) EXPECT_TRUE(SetSimpleTimeSignature(score, b, 4, 4));
    UpdateMesureCount(score, true);
  }

  // A pattern of `bars` bars in 4/4 with one track of hits: tick, key; each
  // lasts until the next, the last until the pattern's end; a rest leads.
  int Pattern(int bars, int instrument, std::vector<std::pair<int32_t, int>> hits) {
    const int p = NewAccompanimentPattern(score);
    EXPECT_GE(p, 0);
    AccompanimentPatternsOf(score)[p].length = static_cast<int16_t>(bars);
    const int t = NewAccompanimentTrack(score, p);
    EXPECT_GE(t, 0);
    AccompanimentTrack& track = AccompanimentTracksOf(AccompanimentPatternsOf(score) + p)[t];
    track.instrument = static_cast<int16_t>(instrument);
    const int32_t end = bars * kWhole;
    // Objects carry durations and no start ticks, so a first hit later than 0 needs a rest before
    // it. A lone hit at kQuarter becomes a rest of one quarter and a note of three.
    if (!hits.empty() && hits[0].first > 0) hits.insert(hits.begin(), {0, kRestPitch});
    for (size_t k = 0; k < hits.size(); ++k) {
      const int32_t next = k + 1 < hits.size() ? hits[k + 1].first : end;
      PorteeObjet o = Note(hits[k].second, next - hits[k].first);
      o.paramIndex = -1;
      EXPECT_TRUE(AppendTableRecord(&track.objects, &o, sizeof o));
      // The append gets just the handle, so the count has to be kept in step here.
      ++track.objectCount;
    }
    (*score)->patternsPlay = 1;
    return p;
  }

  // The start is counted in pattern bars: 1 makes the first bar of the use play the pattern's
  // second bar. A failed assertion leaves this helper but not the test that called it.
  void Use(int pattern, int first, int last, int start = 0) {
    const int e = AddRangeCopy((*score)->gridStyle, -1, 0, first, last, pattern);
    ASSERT_GE(e, 0);
    UseEntries((*score)->gridStyle)[e].startOffset = static_cast<int16_t>(start);
  }

  // Picks staves by owner, since kind, instrument and visibility can be the same on a staff of the
  // user's. They come in score order, which tests with several staves rely on.
  std::vector<Portee> TrackStaves() {
    std::vector<Portee> staves;
    for (int i = 0; i < (*score)->porteeCount; ++i)
      if ((*(*score)->portees[i])->owner == kOwnerPatternTrack) staves.push_back((*score)->portees[i]);
    return staves;
  }

  // Start ticks of the sounding notes, counted from the start of the score; objects with a
  // negative pitch are passed over.
  static std::vector<int32_t> HitTimes(Portee staff) {
    std::vector<int32_t> times;
    for (int i = 0; i < (*staff)->objectCount; ++i)
      if (Objets(staff)[i].pitch >= 0) times.push_back(GetObjetTime(staff, i));
    return times;
  }
};

struct PatternStaves : PatternFixture, ::testing::Test {};

// A whole note is 161280 ticks, so 5/7 gives 161280 * 5 / 7 = 115200. A zero denominator gives the
// largest 32-bit value, but 0/0 gives 0.
TEST(PatternBarLength, FromTheSignatureRounded) {
  struct Case {
    int numerator, denominator;
    int64_t ticks;
  } cases[] = {{4, 4, 161280}, {3, 4, 120960}, {6, 8, 120960}, {5, 7, 115200}, {1, 3, 53760}, {4, 0, 2147483647},
               {0, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(PatternBarLength(c.numerator, c.denominator), c.ticks) << c.numerator << "/" << c.denominator;
}

TEST_F(PatternStaves, AOneBarPatternRestartsEveryBarOfItsUse) {
  Score(8);
  const int instrument = Instrument();
  // One bar with hits on beats 1 and 3, used in bars 3 to 6, must give four repeats and eight
  // hits, none of them outside that range.
  Use(Pattern(1, instrument, {{0, 36}, {2 * kQuarter, 38}}), 3, 6);
  ASSERT_TRUE(PreparePatternStaves(score));
  const std::vector<Portee> staves = TrackStaves();
  ASSERT_EQ(staves.size(), 1u);
  Portee staff = staves[0];
  EXPECT_EQ((*staff)->kind, kPorteeGrid);
  EXPECT_EQ((*staff)->shown, 0);
  EXPECT_EQ((*staff)->instrument, instrument);
  std::vector<int32_t> expected;
  for (int bar = 3; bar <= 6; ++bar) {
    expected.push_back(bar * kWhole);
    expected.push_back(bar * kWhole + 2 * kQuarter);
  }
  EXPECT_EQ(HitTimes(staff), expected);
  EXPECT_EQ((*score)->patternsBuilt, 1);
}

// The staves follow the score's pattern switch in a staff range's play.
TEST(PatternStaffRange, TrackStavesTakeTheScoresPatternFlag) {
  // Pattern switches the score's flag on, so the wanted value has to be set after it. With the
  // flag at 0 the staff is still built and just carries the 0.
  for (uint8_t flag : {0, 1}) {
    PatternFixture f;
    f.Score(2);
    f.Use(f.Pattern(1, f.Instrument(), {{0, 36}}), 0, 1);
    (*f.score)->patternsPlay = flag;
    ASSERT_TRUE(PreparePatternStaves(f.score));
    ASSERT_EQ(f.TrackStaves().size(), 1u);
    EXPECT_EQ((*f.TrackStaves()[0])->flag, flag);
  }
}

TEST_F(PatternStaves, AUseFromTheSecondPatternBarStartsThere) {
  Score(4);
  // Bar 0 of the pattern hits on beat 1, bar 1 on beat 2.
  Use(Pattern(2, Instrument(), {{0, 36}, {kWhole + kQuarter, 38}}), 0, 2, 1);
  // Bar 0 of the use plays pattern bar 1, bar 1 wraps round to pattern bar 0, and bar 2 plays
  // pattern bar 1 again.
  ASSERT_TRUE(PreparePatternStaves(score));
  ASSERT_EQ(TrackStaves().size(), 1u);
  EXPECT_EQ(HitTimes(TrackStaves()[0]),
            (std::vector<int32_t>{kQuarter, kWhole, 2 * kWhole + kQuarter}));
}

TEST_F(PatternStaves, PatternsSharingAnInstrumentShareAStaff) {
  Score(4);
  const int drums = Instrument();
  const int bells = Instrument();
  const int a = Pattern(1, drums, {{0, 36}});
  const int b = Pattern(1, drums, {{kQuarter, 38}});
  const int c = Pattern(1, bells, {{0, 80}});
  Use(a, 0, 0);
  Use(b, 1, 1);
  Use(c, 2, 2);
  // The first two patterns have the same instrument and land on one staff, each in its own bar;
  // the third has another instrument and gets a second staff.
  ASSERT_TRUE(PreparePatternStaves(score));
  const std::vector<Portee> staves = TrackStaves();
  ASSERT_EQ(staves.size(), 2u);
  EXPECT_EQ((*staves[0])->instrument, drums);
  EXPECT_EQ(HitTimes(staves[0]), (std::vector<int32_t>{0, kWhole + kQuarter}));
  EXPECT_EQ((*staves[1])->instrument, bells);
  EXPECT_EQ(HitTimes(staves[1]), (std::vector<int32_t>{2 * kWhole}));
}

TEST_F(PatternStaves, AUsersHiddenPercussionStaffIsNeverWrittenInto) {
  Score(2);
  const int drums = Instrument();
  // This staff matches a track staff in kind, instrument and visibility, so a search by those
  // alone would pick it.
  Portee own = Staff(kPorteeGrid);
  (*own)->instrument = static_cast<int16_t>(drums);
  (*own)->shown = 0;
  Use(Pattern(1, drums, {{0, 36}}), 0, 1);
  ASSERT_TRUE(PreparePatternStaves(score));
  EXPECT_TRUE(HitTimes(own).empty());
  ASSERT_EQ(TrackStaves().size(), 1u);
  EXPECT_EQ(HitTimes(TrackStaves()[0]), (std::vector<int32_t>{0, kWhole}));
}

TEST_F(PatternStaves, UsesThatCannotPlayWriteNothing) {
  struct Case {
    const char* what;
    int bars;
    int first, last;
    bool deleted;
  } cases[] = {
      {"a pattern of no bars", 0, 0, 1, false},
      {"a range whose last bar comes before its first", 1, 1, 0, false},
      {"a range past the score", 1, 5000, 6000, false},
      {"a deleted range", 1, 0, 1, true},
  };
  for (const Case& c : cases) {
    PatternFixture f;
    f.Score(2);
    f.Use(f.Pattern(c.bars, f.Instrument(), {{0, 36}}), c.first, c.last);
    // Each case has a fresh score with a single use, which is entry 0.
    if (c.deleted) (*f.score)->gridStyle->deleted[0] = 1;
    ASSERT_TRUE(PreparePatternStaves(f.score)) << c.what;
    // Preparing must succeed in these cases too. Whether an empty track staff is made is left
    // open, as the loop also passes when there is none.
    for (Portee staff : f.TrackStaves()) EXPECT_TRUE(HitTimes(staff).empty()) << c.what;
  }
}

TEST_F(PatternStaves, APatternWithoutDurationsEndsEachPeriod) {
  Score(2);
  const int p = Pattern(1, Instrument(), {{0, 36}});
  AccompanimentTrack& track = AccompanimentTracksOf(AccompanimentPatternsOf(score) + p)[0];
  // Pattern gave the hit a full bar, so the zero is written in afterwards. Repeating by the summed
  // durations would then make no headway; the expected hits show that the period comes from the
  // pattern's length in bars.
  reinterpret_cast<PorteeObjet*>(*track.objects)[0].duration = 0;
  Use(p, 0, 1);
  ASSERT_TRUE(PreparePatternStaves(score));
  ASSERT_EQ(TrackStaves().size(), 1u);
  EXPECT_EQ(HitTimes(TrackStaves()[0]), (std::vector<int32_t>{0, kWhole}));
}

// More one-tick hits than a bar holds (a million come through the script
// test): each bar takes a period's worth, one hit per grid slot.
TEST_F(PatternStaves, AHugeTrackFillsItsBarsOnTheGrid) {
  Score(4);
  const int p = Pattern(1, Instrument(), {{0, 36}});
  AccompanimentTrack& track = AccompanimentTracksOf(AccompanimentPatternsOf(score) + p)[0];
  // At one tick each, 200000 hits run past the 161280 ticks of the bar.
  std::vector<PorteeObjet> many(200000, Note(36, 1));
  for (PorteeObjet& o : many) o.paramIndex = -1;
  DisposeHandle(track.objects);
  track.objects = NewHandle(static_cast<Size>(many.size() * sizeof(PorteeObjet)));
  ASSERT_NE(track.objects, nullptr);
  std::memcpy(*track.objects, many.data(), many.size() * sizeof(PorteeObjet));
  // The table was replaced as a whole, so the count must be set to match it.
  track.objectCount = static_cast<int32_t>(many.size());
  Use(p, 0, 3);
  ASSERT_TRUE(PreparePatternStaves(score));
  ASSERT_EQ(TrackStaves().size(), 1u);
  const std::vector<int32_t> hits = HitTimes(TrackStaves()[0]);
  EXPECT_EQ(hits.size(), static_cast<size_t>(4 * kWhole / kGridTicks));
  // The hits must be evenly spaced across bar lines too, with no slot left out or filled twice.
  for (size_t k = 0; k < hits.size(); ++k) EXPECT_EQ(hits[k], static_cast<int32_t>(k) * kGridTicks);
}

}  // namespace pattern_staves_test
