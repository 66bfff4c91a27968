// Ticks to milliseconds and back through the score's tempo maps: constant
// tempo, a change inside a bar, repeats in played order, and tempos and
// positions that a damaged file can hold.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <tuple>
#include <vector>

#include "audio/playback/tempo_map.h"
#include "engine/model/tempo_at_time.h"
#include "tests/engine_model/model_fixture.h"
#include "tests/support/countdown_heap.h"

namespace tempo_conversion {

// A sixty-fourth, the step at which a map is sampled, is 40320 / 16 = 2520 ticks.
constexpr int32_t kQuarter = 40320;
constexpr int32_t kWhole = 4 * kQuarter;

// The checks in the constructor are EXPECT because ASSERT returns from the function, which a
// constructor doesn't allow.
struct TempoFixture : ModelFixture {
  explicit TempoFixture(int16_t tempo, int bars = 4) {
    (*score)->tempo = tempo;
    (*score)->tempoFraction = 0;
    for (int i = 0; i < bars; ++i) EXPECT_TRUE(SetSimpleTimeSignature(score, i, 4, 4));
    UpdateMesureCount(score, true);
  }
  // Tests that put a map into tempoMaps leave it to this call and don't dispose it themselves.
  ~TempoFixture() { ClearTempoMaps(score); }
};

// The handle holds segments packed end to end, so the count is its size in bytes divided by one
// segment. The result is a copy and stays valid when the handle is disposed; the map must not be
// null.
std::vector<TempoSegment> SegmentsOf(Handle map) {
  auto* first = reinterpret_cast<TempoSegment*>(*map);
  return {first, first + GetHandleSize(map) / sizeof(TempoSegment)};
}

TEST(TempoConversion, ConstantTempoConvertsBothWays) {
  TempoFixture f(120);
  struct Case {
    int32_t tick;
    int32_t ms;
  };
  // floor(x + 0.5) at 1/80.64 ms per tick; negative ticks use the first
  // segment's formula.
  const Case cases[] = {{0, 0}, {kQuarter, 500}, {kWhole, 2000}, {40, 0}, {41, 1}, {-kQuarter, -500}};
  for (bool played : {false, true}) {
    // At 80.64 ticks per millisecond, 40 ticks are 0.496 ms and 41 are 0.508 ms, so these two
    // cases lie on either side of the rounding point.
    for (const Case& c : cases) EXPECT_EQ(TicksToMilliseconds(f.score, c.tick, played), c.ms) << c.tick;
    EXPECT_EQ(MillisecondsToTicks(f.score, 1, played), 80) << "80.64 truncated";
    EXPECT_EQ(MillisecondsToTicks(f.score, 500, played), kQuarter);
    // The two directions differ before the start: negative ticks give negative milliseconds, but
    // negative milliseconds are held at tick 0.
    EXPECT_EQ(MillisecondsToTicks(f.score, -5, played), 0) << "before the first segment";
  }
}

// Tick 1000 lies between the samples at 0 and 2520, so the change is first seen at 2520.
float SlowThenFast(Partition, int32_t tick) { return tick < 1000 ? 60.0f : 120.0f; }

TEST(TempoConversion, ChangeInsideABarStartsAtTheNextSixtyFourth) {
  TempoFixture f(60, 1);
  Handle map = BuildTempoMapFrom(f.score, false, SlowThenFast);
  ASSERT_NE(map, nullptr);
  std::vector<TempoSegment> s = SegmentsOf(map);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[1].startTick, 2520);
  EXPECT_FLOAT_EQ(s[1].startMs, 62.5f) << "2520 ticks at 60 per minute";
  EXPECT_DOUBLE_EQ(s[1].msPerTick, 60000.0 / (120.0 * kQuarter));
  (*f.score)->tempoMaps[1] = map;
  // The exact value is 562.5 ms, which rounds up to 563.
  EXPECT_EQ(TicksToMilliseconds(f.score, 2520 + kQuarter, false), 563);  // 62.5 + 500
  // 563 ms is 500.5 ms into the second segment: 500.5 * 80.64 = 40360.32, truncated to a quarter
  // and 40 ticks. The half millisecond gained by rounding comes back as those 40 ticks.
  EXPECT_EQ(MillisecondsToTicks(f.score, 563, false), 2520 + kQuarter + 40);
}

// The tick passed in is a score position, even when the played map is built. With played positions
// the second pass through bar 2 would be slow, and the map would have three segments instead of
// four.
float SecondBarFast(Partition, int32_t tick) { return tick >= kWhole && tick < 2 * kWhole ? 120.0f : 60.0f; }

TEST(TempoConversion, RepeatCountsInPlayedOrderOnly) {
  TempoFixture f(60, 2);
  ASSERT_TRUE(SetPlayedMesuresFromText("1-2,1-2", f.score, 7));
  ASSERT_EQ(PlayedMesureCount(f.score), 4);

  Handle played = BuildTempoMapFrom(f.score, true, SecondBarFast);
  Handle inScore = BuildTempoMapFrom(f.score, false, SecondBarFast);
  ASSERT_NE(played, nullptr);
  ASSERT_NE(inScore, nullptr);
  std::vector<int32_t> playedStarts, scoreStarts;
  for (const TempoSegment& s : SegmentsOf(played)) playedStarts.push_back(s.startTick);
  for (const TempoSegment& s : SegmentsOf(inScore)) scoreStarts.push_back(s.startTick);
  EXPECT_EQ(playedStarts, (std::vector<int32_t>{0, kWhole, 2 * kWhole, 3 * kWhole}));
  EXPECT_EQ(scoreStarts, (std::vector<int32_t>{0, kWhole}));
  (*f.score)->tempoMaps[0] = played;
  (*f.score)->tempoMaps[1] = inScore;
  // Bar 1 lasts 4 s at 60, bar 2 2 s at 120.
  EXPECT_EQ(TicksToMilliseconds(f.score, 4 * kWhole, true), 12000);
  EXPECT_EQ(TicksToMilliseconds(f.score, 2 * kWhole, false), 6000);
}

TEST(TempoConversion, MapsStayUntilCleared) {
  TempoFixture f(120);
  EXPECT_EQ(TicksToMilliseconds(f.score, kQuarter, false), 500);
  (*f.score)->tempo = 60;
  // Writing the tempo field doesn't touch the maps, so code that does this must call
  // ClearTempoMaps itself or keep the old times.
  EXPECT_EQ(TicksToMilliseconds(f.score, kQuarter, false), 500) << "the built map is reused";
  ClearTempoMaps(f.score);
  EXPECT_EQ((*f.score)->tempoMaps[0], nullptr);
  EXPECT_EQ(TicksToMilliseconds(f.score, kQuarter, false), 1000);
}

TEST(TempoConversion, DamagedTemposAndExtremePositionsStayFinite) {
  // 0 and a stored 65535 (-1 as a signed field) count as 1 per minute.
  for (int16_t tempo : {int16_t{0}, int16_t{-1}}) {
    TempoFixture f(tempo);
    EXPECT_EQ(TicksToMilliseconds(f.score, kQuarter, false), 60000) << tempo;
    // At 1 per minute a tick lasts about 1.49 ms, so INT_MAX ticks would be some 3.2 billion ms,
    // more than the result type holds.
    EXPECT_EQ(TicksToMilliseconds(f.score, INT_MAX, false), INT_MAX) << "saturates";
    EXPECT_EQ(TicksToMilliseconds(f.score, INT_MIN, false), INT_MIN);
    // The expected number follows from 2^31, the float nearest to INT_MAX. INT_MAX taken exactly
    // gives 1443109010.78, which would truncate to one less.
    EXPECT_EQ(MillisecondsToTicks(f.score, INT_MAX, false), 1443109011);  // 2^31 / (60000 / 40320)
  }
  TempoFixture fast(32767);
  // At 32767 per minute a quarter lasts about 1.83 ms, so this many milliseconds would be some 47
  // million million ticks.
  EXPECT_EQ(MillisecondsToTicks(fast.score, INT_MAX, true), INT_MAX) << "saturates";
  EXPECT_EQ(TicksToMilliseconds(fast.score, INT_MAX, true), 97527);
  EXPECT_EQ(TicksToMilliseconds(nullptr, 5, true), 0);
  EXPECT_EQ(MillisecondsToTicks(nullptr, 5, true), 0);
}

// The division is between integers, so the tempo is 60 plus the bar index. Each of the four bars
// differs from the one before and needs a segment of its own.
float ChangesEveryBar(Partition, int32_t tick) { return 60.0f + tick / kWhole; }

TEST(TempoConversion, BuildingWithoutMemoryGivesNoMap) {
  TempoFixture f(60);
  bool refused = false;
  // Each round moves the refusal to a later point of the build. The result must be no map or the
  // whole map of four segments, never a part of one.
  for (int failing = 0; failing < 8; ++failing) {
    CountdownHeap heap(failing);
    Handle map = BuildTempoMapFrom(f.score, false, ChangesEveryBar);
    heap.Stop();
    if (!map) {
      refused = true;
      continue;  // ASan reports a map left behind
    }
    EXPECT_EQ(GetHandleSize(map), static_cast<Size>(4 * sizeof(TempoSegment))) << failing;
    DisposeHandle(map);
  }
  // Without this check the test would also pass if no allocation had been refused.
  EXPECT_TRUE(refused);
  CountdownHeap heap(0);
  // A refused build converts to 0 and must leave nothing stored, or the next call would use it
  // instead of building again.
  EXPECT_EQ(TicksToMilliseconds(f.score, kQuarter, false), 0);
  heap.Stop();
  EXPECT_EQ(TicksToMilliseconds(f.score, kQuarter, false), 1000) << "built once memory is back";
}

// The score's own tempo, through another function: the build samples it at
// every sixty-fourth.
float EverySample(Partition score, int32_t tick) { return GetTempoAtTime(score, tick); }

// Tuples compare by value, and exactly: passing over samples must not change even the last bit of
// a start time.
std::vector<std::tuple<int32_t, float, double>> RowsOf(Handle map) {
  std::vector<std::tuple<int32_t, float, double>> rows;
  for (const TempoSegment& s : SegmentsOf(map)) rows.emplace_back(s.startTick, s.startMs, s.msPerTick);
  return rows;
}

// Built from the score's own tempo map, the samples where the map says the
// tempo stays are passed over: the segments are those of every sample.
TEST(TempoConversion, TheScoresMapGivesTheSegmentsOfEverySample) {
  const struct {
    const char* name;
    std::function<void(Partition)> build;
  } cases[] = {
      {"no points", [](Partition) {}},
      {"a point inside a bar", [](Partition s) { AddTempoPoint(s, kQuarter + 3 * 2520, 90); }},
      {"a ramp across bars", [](Partition s) { AddTempoRamp(s, kQuarter, 60, 2 * kWhole, 150); }},
      {"a held range, its edges one tick before the grid",
       [](Partition s) {
         AddTempoPoint(s, 0, 90);
         ScaleTempoRange(s, kQuarter, 50, kWhole + kQuarter);
       }},
      {"points off the grid",
       [](Partition s) {
         // Ticks 7000 and 7001 both lie between the samples at 5040 and 7560, so no sample falls
         // between these two points.
         InsertTempoPoint(s, 0, 70, 7000, false);
         InsertTempoPoint(s, 1, 75, 7001, true);
         InsertTempoPoint(s, 2, 140, 3 * kQuarter + 17, false);
       }},
  };
  for (const auto& c : cases) {
    TempoFixture f(100, 0);
    // Bars of different lengths make score and played positions part: in the order "1-3,2-5" the
    // second pass of bar 2 follows 3/8 + 5/16 + 4/4.
    const std::pair<int, int> bars[] = {{3, 8}, {5, 16}, {4, 4}, {7, 8}, {2, 4}};
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(SetSimpleTimeSignature(f.score, i, bars[i].first, bars[i].second));
    UpdateMesureCount(f.score, true);
    ASSERT_TRUE(SetPlayedMesuresFromText("1-3,2-5", f.score, 7));
    ResetTempoMap(f.score);
    c.build(f.score);
    for (bool played : {false, true}) {
      Handle skipping = BuildTempoMap(f.score, played);
      Handle sampling = BuildTempoMapFrom(f.score, played, EverySample);
      ASSERT_NE(skipping, nullptr);
      ASSERT_NE(sampling, nullptr);
      EXPECT_EQ(RowsOf(skipping), RowsOf(sampling)) << c.name << (played ? ", played order" : "");
      // Two maps of one segment would agree too easily, so each case with points must yield more
      // than one.
      if (std::string(c.name) != "no points") {
        EXPECT_GT(SegmentsOf(sampling).size(), 1u) << c.name;
      }
      DisposeHandle(skipping);
      DisposeHandle(sampling);
    }
  }
}

TEST(TempoConversion, AppendingAtTheLastStartReplacesIt) {
  Handle map = NewHandle(0);
  ASSERT_TRUE(AppendTempoSegment(map, 0, 0.0f, 1.0));
  ASSERT_TRUE(AppendTempoSegment(map, 100, 100.0f, 2.0));
  // The third call has the start of the second and overwrites it, 2.0 giving way to 3.0. Kept side
  // by side, they would leave a segment of no length.
  ASSERT_TRUE(AppendTempoSegment(map, 100, 100.0f, 3.0));
  std::vector<TempoSegment> s = SegmentsOf(map);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[1].msPerTick, 3.0);
  EXPECT_FALSE(AppendTempoSegment(nullptr, 0, 0.0f, 1.0));
  DisposeHandle(map);
}

TEST(TempoConversion, BarAndPlayedOrderChangesClearTheMaps) {
  TempoFixture f(120);
  // Converts once in each order, because a map is built only when asked for. Each check of cleared
  // needs this first, or it would pass on maps that never existed.
  auto built = [&] {
    TicksToMilliseconds(f.score, kWhole, false);
    TicksToMilliseconds(f.score, kWhole, true);
    return (*f.score)->tempoMaps[0] != nullptr && (*f.score)->tempoMaps[1] != nullptr;
  };
  auto cleared = [&] { return !(*f.score)->tempoMaps[0] && !(*f.score)->tempoMaps[1]; };
  ASSERT_TRUE(built());
  ASSERT_TRUE(SetSimpleTimeSignature(f.score, 2, 3, 4));
  UpdatePartition(f.score, kUpdateMesures | kUpdateTimes);
  EXPECT_TRUE(cleared()) << "a new signature";
  ASSERT_TRUE(built());
  ASSERT_TRUE(SetPlayedMesuresFromText("1-2,1-4", f.score, 7));
  EXPECT_TRUE(cleared()) << "a new played order";
  ASSERT_TRUE(built());
  (*f.score)->playedOrderGiven = 1;
  RebuildPlayedSequence(f.score);
  EXPECT_TRUE(cleared()) << "the played order rebuilt";
  // One tick is about 0.012 ms, so the last tick before six whole notes still rounds to 12000.
  EXPECT_EQ(TicksToMilliseconds(f.score, 6 * kWhole - 1, true), 12000) << "six bars played";
}

}  // namespace tempo_conversion
