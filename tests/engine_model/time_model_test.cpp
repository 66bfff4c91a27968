// Bar lengths, the bar at a tick, beat groupings and the rounded helpers.
#include <gtest/gtest.h>

#include "engine/model/score_model.h"
#include "tests/engine_model/model_fixture.h"

namespace time_model_test {

TEST(BarLength, SignaturesGiveTheirTicks) {
  struct Case {
    int numerator, denominator;
    int64_t ticks;
  } cases[] = {
      {4, 4, 161280}, {3, 4, 120960}, {6, 8, 120960}, {5, 4, 201600}, {0, 4, 161280},
      {4, 0, 161280}, {0, 0, 161280}, {1, 64, 2520},  {32767, 1, -1}, {-3, 4, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TimeSignatureTicks(c.numerator, c.denominator), c.ticks) << c.numerator << "/" << c.denominator;
}

TEST(BarLength, NumeratorZeroBarLastsAWholeNote) {
  ModelFixture f;
  f.Bars({{4, 4}, {3, 4}});
  MesureTable((*f.score)->barTables[0])[1].timeSignature.numerator = 0;
  EXPECT_EQ(GetMesureLength(f.score, 1), 161280);
}

TEST(BarLength, ScoreWithoutTableAnswersNeutrally) {
  ModelFixture f;
  EXPECT_EQ(GetMesureLength(f.score, 3), 161280);
  EXPECT_EQ(GetMesureStartTime(f.score, 3), 0);
  EXPECT_EQ(GetMesureAtTime(f.score, 500000), 0);
  EXPECT_EQ(GetMesureBeatGrouping(f.score, 0), 1);
}

TEST(BarAtTime, OneTickOfLookAheadAndExtrapolation) {
  ModelFixture f;
  f.Bars({{4, 4}, {3, 4}, {6, 8}});
  int32_t start2 = 161280 + 120960;
  EXPECT_EQ(GetMesureStartTime(f.score, 2), start2);
  EXPECT_EQ(GetMesureAtTime(f.score, start2 - 1), 2);
  EXPECT_EQ(GetMesureAtTime(f.score, start2 - 2), 1);
  EXPECT_EQ(GetMesureAtTime(f.score, 0), 0);
  EXPECT_EQ(GetMesureAtTime(f.score, -5), 0);
  // Past the end the last bar's length repeats.
  EXPECT_EQ(GetMesureStartTime(f.score, 5), start2 + 3 * 120960);
  EXPECT_EQ(GetMesureAtTime(f.score, start2 + 3 * 120960 - 1), 5);
  EXPECT_EQ(GetMesureAtTime(f.score, start2 + 3 * 120960 - 2), 4);
}

TEST(BarQueries, SplitBarsAndShownLengths) {
  ModelFixture f;
  f.Bars({{2, 4}, {2, 4}, {3, 4}});
  MesureRecord* bars = MesureTable((*f.score)->barTables[0]);
  bars[0].keepWithNext = 1;
  bars[0].continuesIntoNext = 1;
  SetMesureNotCounted(f.score, 1);
  EXPECT_TRUE(IsMesureJoinedToNext(f.score, 0));
  EXPECT_FALSE(IsMesureJoinedToNext(f.score, 1));
  EXPECT_FALSE(IsMesureJoinedToNext(f.score, 2));
  EXPECT_FALSE(IsMesureJoinedToNext(f.score, -1));
  EXPECT_EQ(GetMultiMesureLength(f.score, 0), 161280);
  EXPECT_EQ(bars[2].displayNumber, 2);
  // A shown 3+2 over 8 lasts five eighths whatever the sounding fields say.
  bars[2].timeSignature.shownNumerator = 3;
  bars[2].timeSignature.shownNumerator2 = 2;
  bars[2].timeSignature.shownDenominator = 8;
  EXPECT_EQ(GetMesureNominalLength(f.score, 2), 100800);
  bars[2].timeSignature.shownDenominator = 0;
  EXPECT_EQ(GetMesureNominalLength(f.score, 2), 120960);
}

TEST(BarQueries, PlayedTimeIsScoreTimeUntilThePlayedOrderExists) {
  ModelFixture f;
  f.Bars({{4, 4}, {3, 4}});
  struct Case {
    int32_t t;
    int bar;
    int32_t offset;
  } cases[] = {{0, 0, 0}, {161280, 1, 0}, {161280 + 100, 1, 100}, {500000, 3, 500000 - 161280 - 2 * 120960}};
  for (const Case& c : cases) {
    int32_t offset = -1;
    EXPECT_EQ(GetPlayedMesureAtTime(f.score, c.t, &offset), c.bar) << c.t;
    EXPECT_EQ(offset, c.offset) << c.t;
    EXPECT_EQ(PlayedTimeToScoreTime(f.score, c.t), c.t);
    EXPECT_EQ(ScoreTimeToPlayedTime(f.score, c.t), c.t);
  }
  EXPECT_EQ(GetPlayedLength(f.score, 2), 161280 + 120960);
  EXPECT_EQ(GetPlayedLength(f.score, 0), 0);
}

TEST(BeatGrouping, Numerators) {
  struct Case {
    int n, grouping;
  } cases[] = {{0, 0},  {2, 2},  {3, 3},  {4, 4},  {6, 2},  {8, 4},  {9, 3},
               {10, 5}, {11, 11}, {12, 4}, {14, 7}, {15, 5}, {20, 5}, {21, 7}};
  for (const Case& c : cases) EXPECT_EQ(GetBeatGrouping(c.n), c.grouping) << c.n;
}

TEST(BeatGrouping, MasksMarkTheGroupEnds) {
  struct Case {
    int n;
    uint16_t mask0;
  } cases[] = {{4, 0x0007}, {6, 0x0004}, {9, 0x0024}, {12, 0x0124}};
  for (const Case& c : cases) {
    uint16_t mask[8] = {};
    InitBeatGroupMask(c.n, mask);
    EXPECT_EQ(mask[0], c.mask0) << c.n;
  }
  // Bits from numerator - 1 on are left alone; 0 clears the first word only.
  uint16_t six[8] = {0xffff, 0, 0, 0, 0, 0, 0, 0};
  InitBeatGroupMask(6, six);
  EXPECT_EQ(six[0], 0xffe4);
  uint16_t zero[8] = {0xffff, 0xffff};
  InitBeatGroupMask(0, zero);
  EXPECT_EQ(zero[0], 0);
  EXPECT_EQ(zero[1], 0xffff);
}

TEST(BeatGrouping, SixEightBarGroupsInTwo) {
  ModelFixture f;
  f.Bars({{6, 8}});
  EXPECT_EQ(GetMesureBeatGrouping(f.score, 0), 2);
  TimeSignature sig{};
  GetMesureInfo(f.score, 0, &sig);
  EXPECT_EQ(sig.beatGroupMask[0], 0x0004);
}

TEST(MulDivRound, RoundsHalfUpWithoutOverflow) {
  struct Case {
    int32_t a, b, c, result;
  } cases[] = {
      {5, 7, 0, 2147483647}, {0, 7, 0, 0},         {5, 0, 0, 0},       {7, 1, 2, 4},
      {-7, 1, 2, -3},        {5, 1, 2, 3},          {161280, 3, 4, 120960},
      {2000000000, 2000000000, 2000000000, 2000000000},  // product past 32 bits
      {2147483647, 2147483647, 1, 2147483647},        // result past 32 bits: held, not wrapped
  };
  for (const Case& c : cases) EXPECT_EQ(MulDivRound(c.a, c.b, c.c), c.result) << c.a << "*" << c.b << "/" << c.c;
}

TEST(ScaleToDpi, NonzeroNeverBecomesZero) {
  ModelFixture f;
  (*f.score)->hResolution = 10;
  EXPECT_EQ(ScaleToDpi(f.score, 1), 1);
  EXPECT_EQ(ScaleToDpi(f.score, -1), -1);
  EXPECT_EQ(ScaleToDpi(f.score, 0), 0);
  EXPECT_EQ(ScaleToDpi(f.score, 72), 10);
  (*f.score)->hResolution = 0;
  EXPECT_EQ(ScaleFromDpi(f.score, 5), 2147483647);
}

TEST(BinarySearch, FirstEqualOrLastBelow) {
  struct Record {
    int32_t other;
    int32_t key;
  } records[] = {{0, 10}, {0, 20}, {0, 20}, {0, 40}};
  struct Case {
    int32_t v;
    int index;
  } cases[] = {{5, -1}, {10, 0}, {15, 0}, {20, 1}, {30, 2}, {40, 3}, {99, 3}};
  for (const Case& c : cases)
    EXPECT_EQ(BinarySearchLongKey(records, 4, sizeof(Record), 4, c.v), c.index) << c.v;
  EXPECT_EQ(BinarySearchLongKey(records, 0, sizeof(Record), 4, 10), -1);
}

}  // namespace time_model_test
