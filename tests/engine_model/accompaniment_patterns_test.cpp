// The score's table of accompaniment patterns and the instruments it keeps
// in use.
#include <gtest/gtest.h>

#include "engine/model/accompaniment_patterns.h"
#include "engine/model/score_instruments.h"
#include "tests/engine_model/model_fixture.h"

namespace accompaniment_patterns_test {

// Kept free of the gtest base class so that a test can also create one as a local variable, with a
// score of its own.
struct PatternTable : ModelFixture {
  int Track(int pattern, int instrument) {
    const int t = NewAccompanimentTrack(score, pattern);
    EXPECT_GE(t, 0);
    // The index returned for a new track counts within its own pattern, so the track is reached
    // through the pattern's track table.
    AccompanimentTracksOf(AccompanimentPatternsOf(score) + pattern)[t].instrument = static_cast<int16_t>(instrument);
    return t;
  }
};

struct PatternTableTest : PatternTable, ::testing::Test {};

TEST_F(PatternTableTest, ANewPatternHasOneBarInTheFirstBarsSignature) {
  struct Case {
    int numerator, denominator;
  } cases[] = {{3, 4}, {6, 8}, {4, 4}};
  for (const Case& c : cases) {
    // Each case gets a fresh score, which is why the new pattern has index 0 every time.
    PatternTable f;
    // The signature must be set before the pattern is made, because the pattern takes its
    // numerator and denominator on creation.
    ASSERT_TRUE(SetSimpleTimeSignature(f.score, 0, c.numerator, c.denominator));
    const int p = NewAccompanimentPattern(f.score);
    ASSERT_EQ(p, 0);
    EXPECT_EQ(AccompanimentPatternCount(f.score), 1);
    const AccompanimentPattern& pattern = AccompanimentPatternsOf(f.score)[p];
    EXPECT_EQ(pattern.length, 1);
    EXPECT_EQ(pattern.numerator, c.numerator);
    EXPECT_EQ(pattern.denominator, c.denominator);
    EXPECT_EQ(pattern.trackCount, 0);
  }
}

TEST_F(PatternTableTest, TracksAreAddedToTheirPatternOnly) {
  ASSERT_EQ(NewAccompanimentPattern(score), 0);
  ASSERT_EQ(NewAccompanimentPattern(score), 1);
  EXPECT_EQ(NewAccompanimentTrack(score, 1), 0);
  EXPECT_EQ(NewAccompanimentTrack(score, 1), 1);
  EXPECT_EQ(AccompanimentPatternsOf(score)[0].trackCount, 0);
  EXPECT_EQ(AccompanimentPatternsOf(score)[1].trackCount, 2);
  // Patterns 0 and 1 exist, so 2 is the first index past the end; it is refused with -1, as a
  // negative index is.
  EXPECT_EQ(NewAccompanimentTrack(score, 2), -1);
  EXPECT_EQ(NewAccompanimentTrack(score, -1), -1);
}

TEST_F(PatternTableTest, AScoreWithoutPatternsUsesNoInstrumentForThem) {
  for (int instrument : {-1, 0, 3, 32767}) EXPECT_FALSE(IsInstrumentInPatterns(score, instrument));
  // A pattern without tracks must not count as using an instrument either, not even instrument 0.
  ASSERT_EQ(NewAccompanimentPattern(score), 0);
  for (int instrument : {0, 3}) EXPECT_FALSE(IsInstrumentInPatterns(score, instrument));
}

TEST_F(PatternTableTest, AnInstrumentStaysInUseUntilItsLastTrackGoes) {
  ASSERT_EQ(NewAccompanimentPattern(score), 0);
  ASSERT_EQ(NewAccompanimentPattern(score), 1);
  const int first = Track(0, 3);
  const int second = Track(1, 3);
  Track(1, 5);
  EXPECT_TRUE(IsInstrumentInPatterns(score, 3));
  EXPECT_TRUE(IsInstrumentInPatterns(score, 5));
  EXPECT_FALSE(IsInstrumentInPatterns(score, 4));
  // Writing the field is enough to change the answer, with no count of uses to update. Instrument
  // 3 is still held by the track in pattern 1 until that one is changed too.
  AccompanimentTracksOf(AccompanimentPatternsOf(score) + 0)[first].instrument = 4;
  EXPECT_TRUE(IsInstrumentInPatterns(score, 3));
  AccompanimentTracksOf(AccompanimentPatternsOf(score) + 1)[second].instrument = 4;
  EXPECT_FALSE(IsInstrumentInPatterns(score, 3));
}

TEST_F(PatternTableTest, TheInstrumentInUseTestCountsPatternTracksAndGridParts) {
  // Of the three instruments, 0 stays unused, 1 is taken by a pattern track and 2 by a grid part,
  // so each source of use is tested alone.
  for (int i = 0; i < 3; ++i) ASSERT_GE(NewScoreInstrument(score), 0);
  ASSERT_EQ(NewAccompanimentPattern(score), 0);
  Track(0, 1);
  const int part = AddStylePorteeLink(score);
  ASSERT_GE(part, 0);
  StylePorteeLinksOf(score)[part].instrument = 2;
  EXPECT_FALSE(IsInstrumentInUse(score, 0));
  EXPECT_TRUE(IsInstrumentInUse(score, 1));
  EXPECT_TRUE(IsInstrumentInUse(score, 2));
}

TEST_F(PatternTableTest, DisposingFreesEveryTrackAndIsNullSafe) {
  ASSERT_EQ(NewAccompanimentPattern(score), 0);
  const int t = Track(0, 1);
  AccompanimentTrack& track = AccompanimentTracksOf(AccompanimentPatternsOf(score))[t];
  PorteeObjet o = Note(36, 40320);
  ASSERT_TRUE(AppendTableRecord(&track.objects, &o, sizeof o));
  // AppendTableRecord is given only the table and the record, so the track's count is set by hand
  // to match.
  track.objectCount = 1;
  ASSERT_GE(NewParamEffet(&track.effectCount, &track.effects), 0);
  DeleteAccompanimentPatterns(score);
  EXPECT_EQ((*score)->patterns, nullptr);
  EXPECT_EQ(AccompanimentPatternCount(score), 0);
  // A null table is accepted even with a count of 5, and the second delete meets a score whose
  // pattern table is already null.
  DisposeAccompanimentPatterns(nullptr, 5);
  DeleteAccompanimentPatterns(score);
}

}  // namespace accompaniment_patterns_test
