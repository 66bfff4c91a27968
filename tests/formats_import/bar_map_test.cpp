// The bar map between an imported file's measures and the engine's bars.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/model/score_model.h"
#include "formats/import/musicxml/bar_map.h"
#include "formats/import/musicxml/measure_records.h"

namespace bar_map_test {

// Builds small measure tables, stores them as a score's bar map and checks the two queries on it:
// from a tick to a bar of the page with a fraction, and from a source measure number to an engine
// bar number. The rows of a test become import records in a handle, the fixture's score takes the
// map from that handle, and the queries then need the score alone. A last test, apart from the
// fixture, pins the byte layout of one record.
struct Measure {
  int32_t bar;
  int32_t start;
  int32_t length;
  int16_t hidden;
};

// The caller owns the returned handle and must dispose of it. A failed append is reported with
// EXPECT because ASSERT works only in functions that return void.
Handle Table(const std::vector<Measure>& measures) {
  Handle table = NewHandle(0);
  for (const Measure& m : measures) {
    ImportMeasureRecord record{};
    record.bar = m.bar;
    record.start = m.start;
    record.length = m.length;
    record.hidden = m.hidden;
    EXPECT_TRUE(AppendMeasureRecord(table, record));
  }
  return table;
}

struct ScoreFixture : ::testing::Test {
  MusicDocument document{};
  Partition score = nullptr;
  void SetUp() override { score = NewPartition(&document); }
  void TearDown() override {
    FreeMusicDocument(&document);
  }
  void Store(const std::vector<Measure>& measures) {
    Handle table = Table(measures);
    StoreBarMap(score, table);
    // The table goes away before any query runs, so the stored map must not depend on this handle.
    DisposeHandle(table);
  }
};

// Measures 1 and 2 of the source (from 0) form one multi-measure rest.
const std::vector<Measure> kRestInTheMiddle = {
    {0, 0, 161280, 0}, {1, 161280, 161280, 0}, {2, 322560, 161280, 1}, {3, 483840, 161280, 0}};

using BarMap = ScoreFixture;

// Tick 400000 lies in bar 2, which is hidden, so one hidden mark comes off and the page bar is 1.
// The fraction is still taken within that source bar: 77440 / 161280, about 0.48.
TEST_F(BarMap, LocatesTicksAmongTheMeasuresShownOnThePage) {
  Store(kRestInTheMiddle);
  struct Case {
    int32_t tick;
    int32_t bar;
    float fraction;
  };
  const Case cases[] = {
      {400000, 1, (400000.0f - 322560) / 161280},  // inside the rest: the page's second bar
      {0, 0, 0.0f},
      {161280 + 80640, 1, 0.5f},
      {483840, 2, 0.0f},
      {-5, 0, 0.0f},                               // before the first measure
      {483840 + 2 * 161280, 2, 2.0f},              // past the end: the last measure, fraction above 1
  };
  for (const Case& c : cases) {
    // No case expects -1, so an output left unwritten fails.
    int32_t bar = -1;
    float fraction = -1;
    BarMapLocate(score, c.tick, &bar, &fraction);
    EXPECT_EQ(bar, c.bar) << c.tick;
    EXPECT_NEAR(fraction, c.fraction, 1e-5) << c.tick;
  }
}

TEST_F(BarMap, CountsTheHiddenMarkOfALastMeasureOnce) {
  // Bar 2 less its own hidden mark gives 1; taking the mark off twice would give 0.
  Store({{0, 0, 161280, 0}, {1, 161280, 161280, 0}, {2, 322560, 161280, 1}});
  int32_t bar = -1;
  float fraction = -1;
  BarMapLocate(score, 400000, &bar, &fraction);
  EXPECT_EQ(bar, 1);
}

// Measure numbers count from 1 on both sides while the records count from 0: number 2 finds the
// second row, whose bar 2 is answered as 3. Numbers outside the table, and a null score, give the
// number back.
TEST_F(BarMap, LooksUpEngineBarsAndLeavesUnknownMeasuresAlone) {
  Store({{0, 0, 161280, 0}, {2, 161280, 161280, 0}, {5, 322560, 161280, 0}});
  EXPECT_EQ(BarMapLookup(score, 1), 1);
  EXPECT_EQ(BarMapLookup(score, 2), 3);
  EXPECT_EQ(BarMapLookup(score, 3), 6);
  EXPECT_EQ(BarMapLookup(score, 0), 0);
  EXPECT_EQ(BarMapLookup(score, 4), 4);
  EXPECT_EQ(BarMapLookup(nullptr, 7), 7);
}

TEST_F(BarMap, AScoreWithoutMapAnswersTheFirstBar) {
  int32_t bar = -1;
  float fraction = -1;
  BarMapLocate(score, 400000, &bar, &fraction);
  EXPECT_EQ(bar, 0);
  EXPECT_EQ(fraction, 0.0f);
  EXPECT_EQ(BarMapLookup(score, 9), 9);
}

TEST_F(BarMap, AShorterTableReplacesTheFirstEntriesOnly) {
  Store(kRestInTheMiddle);
  // Number 1 now answers 7 + 1 = 8.
  Store({{7, 0, 80640, 0}});
  EXPECT_EQ(BarMapLookup(score, 1), 8);
  EXPECT_EQ(BarMapLookup(score, 4), 4);
  ClearBarMap(score);
  EXPECT_EQ(BarMapLookup(score, 4), 4);
  EXPECT_EQ(BarMapLookup(score, 1), 1);
}

TEST(MeasureRecords, AreFiftyPackedLittleEndianBytes) {
  ImportMeasureRecord record{};
  std::snprintf(record.number, sizeof record.number, "12a");
  record.flag = 0x5A;
  record.bar = 0x01020304;
  record.start = -2;
  record.length = 161280;
  record.signatureLength = 120960;
  record.beatType = 8;
  record.hidden = 1;
  uint8_t bytes[kMeasureRecordSize];
  PackMeasureRecord(record, bytes);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes)), "12a");
  EXPECT_EQ(bytes[20], 0x5A);
  const uint8_t bar[] = {0x04, 0x03, 0x02, 0x01};
  EXPECT_EQ(0, std::memcmp(bytes + 22, bar, 4));
  // In little-endian order -2 is FE FF FF FF, so offsets 26 and 29 show both the byte order and
  // the sign.
  EXPECT_EQ(bytes[26], 0xFE);
  EXPECT_EQ(bytes[29], 0xFF);
  EXPECT_EQ(bytes[38], 8);
  EXPECT_EQ(bytes[48], 1);
  EXPECT_EQ(bytes[49], 0);
  ImportMeasureRecord back{};
  UnpackMeasureRecord(bytes, &back);
  EXPECT_STREQ(back.number, "12a");
  EXPECT_EQ(back.bar, record.bar);
  EXPECT_EQ(back.start, -2);
  EXPECT_EQ(back.length, 161280);
  EXPECT_EQ(back.signatureLength, 120960);
  EXPECT_EQ(back.hidden, 1);
}

}  // namespace bar_map_test
