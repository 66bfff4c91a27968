// The times a bar index settles after its correction: onsets carried from
// correct parts to wrong ones through a time map, the times of clefs, time
// signatures, directions and grace notes.
#include <gtest/gtest.h>

#include <vector>

#include "tests/recognition/rhythm_bars.h"

namespace bar_times_test {

TEST(TimeMap, KeepsEntriesByXOnceEach) {
  TimeMap map;
  AddTimeMapEntry(&map, 40320, 50);
  AddTimeMapEntry(&map, 0, 10);
  AddTimeMapEntry(&map, 80640, 90);
  AddTimeMapEntry(&map, 40320, 50);
  AddTimeMapEntry(&map, 20160, 50);  // same x, another time: after the first
  ASSERT_EQ(map.size(), 4u);
  EXPECT_EQ(map[1].time, 40320);
  EXPECT_EQ(map[2].time, 20160);
  EXPECT_EQ(FindTimeMapIndex(map, 5), -1);
  EXPECT_EQ(FindTimeMapIndex(map, 50), 2);
  EXPECT_EQ(FindTimeMapIndex(map, 1000), 3);
}

struct MapCase {
  const char* name;
  int32_t time;
  float x;
  int32_t mapped;
};

// Entries at x 10, 50, 90 with times 0, 40320, 80640.
TEST(TimeMap, ATimeOutsideItsNeighboursRangeTakesTheEntrysTime) {
  TimeMap map;
  for (const auto& [x, t] : std::vector<std::pair<float, int32_t>>{{10, 0}, {50, 40320}, {90, 80640}})
    AddTimeMapEntry(&map, t, x);
  const MapCase cases[] = {
      {"left of every entry: kept", 12345, 5, 12345},
      {"between entries, in range", 60000, 60, 60000},
      {"between entries, too late", 90000, 60, 40320},
      {"between entries, too early", 30000, 60, 40320},
      {"on an entry, in range", 40320, 50, 40320},
      {"on an entry, not after the previous time", 0, 50, 40320},
      {"right of the last entry: anything from it on", 200000, 120, 200000},
      {"right of the last entry, earlier", 20000, 120, 80640},
      {"near the first entry, out of range", 50000, 20, 0},
  };
  for (const MapCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MapTimeAtX(map, c.time, c.x), c.mapped);
  }
}

// A correct part of four quarters gives its onsets to a part whose bar
// came out wrong.
TEST(BarTimes, AWrongPartTakesItsOnsetsFromCorrectOnes) {
  RhythmDocument d;
  const long right = d.AddPart();
  const long wrong = d.AddPart();
  d.AddBar(right, {Note(10), Note(50), Note(90), Note(130)});
  d.AddBar(wrong, {Note(10, 80640), Note(90), Note(130, 2 * kWholeTicks)});
  const int32_t onsets[2][4] = {{0, 40320, 80640, 120960}, {0, 130000, 140000, 0}};
  for (long p : {right, wrong}) {
    for (long i = 0; i < d.count(p, 0); ++i) {
      d.at(p, 0, i).TimeInBar = onsets[p][i];
      d.at(p, 0, i).compatibleDuration = d.at(p, 0, i).displayedDuration;
      d.at(p, 0, i).XBar = d.at(p, 0, i).xPage;
    }
    d.bar(p, 0)->expectedDuration = kWholeTicks;
    d.bar(p, 0)->physicalDuration = p == right ? kWholeTicks : 300000;
  }
  AlignTimesAcrossParts(d.document(), 0);
  EXPECT_EQ(d.at(wrong, 0, 0).TimeInBar, 0);
  EXPECT_EQ(d.at(wrong, 0, 1).TimeInBar, 80640);
  // Longer than the bar: shrunk to the whole bar, its real value with it.
  EXPECT_EQ(d.at(wrong, 0, 2).TimeInBar, 0);
  EXPECT_EQ(d.at(wrong, 0, 2).compatibleDuration, kWholeTicks);
  EXPECT_EQ(d.at(wrong, 0, 2).realDuration, kWholeTicks);
  EXPECT_EQ(d.at(right, 0, 3).TimeInBar, 120960);
}

TEST(BarTimes, TextsAreTimedBetweenTheirNeighboursAndGraceNotesJoinTheirNote) {
  RhythmDocument d;
  const long p = d.AddPart();
  Sym direction(kSymbolDirection, 70, 0);
  Sym early(kSymbolHarmony, 12, 0);
  Sym grace = Note(45, 20160).grace();
  RecBar* bar = d.AddBar(p, {Note(10), early, grace, Note(50), direction, Note(90), Note(130)});
  bar->contentLeft = 5;
  bar->physicalDuration = bar->expectedDuration = kWholeTicks;
  const int32_t onsets[] = {0, 0, 0, 40320, 0, 80640, 120960};
  for (long i = 0; i < d.count(p, 0); ++i) {
    d.at(p, 0, i).TimeInBar = onsets[i];
    d.at(p, 0, i).compatibleDuration = d.at(p, 0, i).displayedDuration;
    d.at(p, 0, i).voice = i == 3 ? 1 : 0;
  }
  TimeTextSymbols(bar);
  // 70 lies half way between 50 and 90: 60480, on the 2520 grid.
  EXPECT_EQ(d.at(p, 0, 4).TimeInBar, 60480);
  // 12 lies 2/40 of the way from the note at 10 to the one at 50: 2016,
  // rounded down to 0.
  EXPECT_EQ(d.at(p, 0, 1).TimeInBar, 0);
  EXPECT_EQ(d.at(p, 0, 2).TimeInBar, 40320);
  EXPECT_EQ(d.at(p, 0, 2).voice, 1);
}

TEST(BarTimes, ClefsAndTimeSignaturesTakeTheOnsetOfTheNextNote) {
  RhythmDocument d;
  const long p = d.AddPart(2);
  Sym clef(kSymbolClef, 60, 0);
  clef.staff(1);
  Sym lateClef(kSymbolClef, 200, 0);
  RecBar* bar = d.AddBar(p, {Note(10).staff(0), Note(30).staff(1), clef, Time(62, 3, 4), Note(70).staff(1),
                             Note(80).staff(0), lateClef});
  bar->physicalDuration = 80640;
  const int32_t onsets[] = {0, 0, 0, 0, 40320, 60480, 0};
  for (long i = 0; i < d.count(p, 0); ++i) {
    d.at(p, 0, i).TimeInBar = onsets[i];
    d.at(p, 0, i).XBar = d.at(p, 0, i).xPage;
  }
  TimeNonNoteSymbols(d.document(), 0);
  EXPECT_EQ(d.at(p, 0, 2).TimeInBar, 40320);  // the next note of its own staff
  EXPECT_EQ(d.at(p, 0, 3).TimeInBar, 40320);  // the next note of any staff
  EXPECT_EQ(d.at(p, 0, 6).TimeInBar, 80640);  // every note lies left of it
}

}  // namespace bar_times_test
