// The tempo map: points and ramps, a point cutting a running ramp, tempo
// marks and their clamping, the tempo staff, held notes, and the rebuild
// that tells the sung staves only when the map changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "engine/model/playback_services.h"
#include "engine/model/score_model.h"
#include "tests/engine_model/model_fixture.h"

namespace tempo_map_test {

// Feeds the tempo map by hand, from tempo marks, from a tempo staff and from hold symbols, then
// checks both the stored entries and the tempo the queries report. Tests that write marks, notes
// or symbols must call RebuildTempoMap before asking, while AddTempoPoint and AddTempoRamp change
// the map directly. Map copies the entries into Point values for comparison, and TempoFixture
// supplies a score at 60 with an empty map. Times are ticks, looked up on a grid of 2520, so many
// checks sit one grid step before or after a change.
constexpr int32_t kQuarter = 40320;
// One 4/4 bar, which is 64 grid steps of 2520 ticks; a quarter is 16 steps.
constexpr int32_t kWhole = 161280;

struct Point {
  int32_t tick;
  float tempo;
  int interpolate;
  // Tick and interpolation must match exactly, but the tempo may differ by less than 0.001, since
  // ramp values are computed in floating point.
  bool operator==(const Point& o) const {
    return tick == o.tick && std::fabs(tempo - o.tempo) < 1e-3f && interpolate == o.interpolate;
  }
};

std::ostream& operator<<(std::ostream& out, const Point& p) {
  return out << "(" << p.tick << ", " << p.tempo << ", " << p.interpolate << ")";
}

// Returns copies in stored order, so an expected list also checks the order of entries that share
// a tick.
std::vector<Point> Map(Partition score) {
  std::vector<Point> points;
  for (int i = 0; i < TempoMapCount(score); ++i) {
    const TempoMapEntry& e = TempoMapEntries(score)[i];
    points.push_back({e.tick, e.tempo, e.interpolate});
  }
  return points;
}

// A score at 60 per minute with one staff of four quarter notes a bar.
struct TempoFixture : ModelFixture {
  Portee staff;
  TempoFixture() {
    Bars({{4, 4}, {4, 4}, {4, 4}, {4, 4}});
    staff = Staff();
    // Leaves the map without points, so each expected list holds only what its own test added.
    ResetTempoMap(score);
  }
};

TEST(TempoMap, WithoutScoreOrPointsTheScoresOwnTempo) {
  EXPECT_FLOAT_EQ(GetTempoAtTime(nullptr, 0), 120.0f);
  ModelFixture f;
  (*f.score)->tempo = 96;
  (*f.score)->tempoFraction = 32767;
  // The fraction is counted in 65536ths, so 32767 adds just under 0.5. The time asked for makes no
  // difference while there are no points.
  EXPECT_NEAR(GetTempoAtTime(f.score, 5 * kWhole), 96.5f, 1e-4);
  EXPECT_EQ(FindTempoPoint(f.score, 0), -1);
}

TEST(TempoMap, APointInsideARampCutsIt) {
  TempoFixture f;
  AddTempoRamp(f.score, 0, 60, kWhole, 120);
  EXPECT_FLOAT_EQ(GetTempoAtTime(f.score, kWhole / 2), 90.0f);
  // The new point lands at index 2, because the ramp's start is entry 0 and its shortened end,
  // holding the 90 reached there, becomes entry 1.
  ASSERT_EQ(AddTempoPoint(f.score, kWhole / 2, 200), 2);
  EXPECT_EQ(Map(f.score), (std::vector<Point>{{0, 60, 1}, {kWhole / 2, 90, 0}, {kWhole / 2, 200, 0}}))
      << "the old target at the bar's end is gone";
  // Just before the point the ramp still runs; at the point the first
  // entry of its tick answers; after it the new tempo holds.
  EXPECT_NEAR(GetTempoAtTime(f.score, kWhole / 2 - 2520), 60 + 60.0 * (kWhole / 2 - 2520) / kWhole, 1e-3);
  EXPECT_FLOAT_EQ(GetTempoAtTime(f.score, kWhole / 2), 90.0f);
  EXPECT_FLOAT_EQ(GetTempoAtTime(f.score, kWhole / 2 + 2520), 200.0f);
  EXPECT_FLOAT_EQ(GetTempoAtTime(f.score, 3 * kWhole), 200.0f);
}

TEST(TempoMap, QueriesAndPointsSnapDownToTheGrid) {
  TempoFixture f;
  // 7559 is one tick short of the third grid step, so the point is stored at 5040.
  AddTempoPoint(f.score, 2 * 2520 + 2519, 80);
  EXPECT_EQ(Map(f.score), (std::vector<Point>{{5040, 80, 0}}));
  // 5039 snaps down to 2520, which lies before the point, so the score's own 60 still answers.
  EXPECT_FLOAT_EQ(GetTempoAtTime(f.score, 5039), 60.0f);
  EXPECT_FLOAT_EQ(GetTempoAtTime(f.score, 7559), 80.0f);
  EXPECT_EQ(FindTempoPoint(f.score, 7559), 0);
  EXPECT_EQ(FindTempoPoint(f.score, 5039), -1);
}

// The next change a play clock may jump to: never after a tick whose tempo
// differs, and always after the tick asked about.
TEST(TempoMap, TheNextChangeComesNoLaterThanTheTempoChanges) {
  constexpr int32_t kGrid = 2520;
  const struct {
    const char* name;
    // Each builder edits the map of a fresh score, so no case sees another's points.
    std::function<void(Partition)> build;
  } cases[] = {
      {"no points", [](Partition) {}},
      {"a point snapped to the grid", [](Partition s) { AddTempoPoint(s, 2 * kGrid + 2519, 80); }},
      {"a ramp, then its end held", [](Partition s) { AddTempoRamp(s, kQuarter, 60, kWhole, 120); }},
      {"a point cutting a ramp, two points at one tick",
       [](Partition s) {
         AddTempoRamp(s, 0, 60, kWhole, 120);
         AddTempoPoint(s, kWhole / 2, 200);
       }},
      {"a held range, its edges one tick before the grid",
       [](Partition s) {
         AddTempoPoint(s, 0, 90);
         ScaleTempoRange(s, kQuarter, 50, 2 * kQuarter);
       }},
      {"points off the grid",
       [](Partition s) {
         // Inserted by index with the tick as given, unlike AddTempoPoint, which snaps it. That
         // leaves 7000 and 7001 inside one grid step.
         InsertTempoPoint(s, 0, 70, 7000, false);
         InsertTempoPoint(s, 1, 75, 7001, true);
         InsertTempoPoint(s, 2, 140, 3 * kQuarter + 17, false);
       }},
  };
  constexpr int32_t kEnd = 2 * kWhole;
  for (const auto& c : cases) {
    TempoFixture f;
    c.build(f.score);
    // A step of 630 is a quarter of the grid, so times on and off the grid are both asked for, and
    // the start at -5040 covers times before the score.
    for (int32_t t = -2 * kGrid; t < kEnd; t += 630) {
      const int32_t next = NextTempoChangeAfter(f.score, t);
      // An answer equal to t would leave a clock that jumps to it standing still.
      ASSERT_GT(next, t) << c.name << " at " << t;
      const float tempo = GetTempoAtTime(f.score, t);
      // The tempo is looked up on the grid: checking each grid point up to
      // the answer checks every tick.
      const int32_t last = std::min(next, kEnd + kGrid);
      // Starts at the first grid point after t. The double remainder rounds down for negative
      // times too: t = -630 starts at 0, where a plain remainder would start at 2520 and skip a
      // step.
      for (int32_t g = t - ((t % kGrid) + kGrid) % kGrid + kGrid; g < last; g += kGrid)
        ASSERT_EQ(GetTempoAtTime(f.score, g), tempo) << c.name << ": from " << t << " changes at " << g
                                                     << ", told " << next;
    }
  }
}

TEST(TempoMap, BadIndexesAreIgnored) {
  TempoFixture f;
  AddTempoPoint(f.score, 0, 80);
  // With one point in the map, 0 and 1 are valid places to insert, so 2 is the first bad one. For
  // deleting only 0 is valid, so there 1 is already bad.
  for (int bad : {-1, 2, 1000}) InsertTempoPoint(f.score, bad, 10, 0, false);
  for (int bad : {-1, 1, 1000}) DeleteTempoPoint(f.score, bad);
  EXPECT_EQ(Map(f.score), (std::vector<Point>{{0, 80, 0}}));
  DeleteTempoPoint(f.score, 0);
  EXPECT_TRUE(Map(f.score).empty());
}

TEST(TempoMap, ExtremeTicksKeepTheMapOrdered) {
  TempoFixture f;
  AddTempoPoint(f.score, INT32_MIN, 50);
  // Both ends share the grid tick 2147483520, so once snapped the ramp has no length and its slope
  // must not be divided out to infinity.
  AddTempoRamp(f.score, INT32_MAX - 10, 70, INT32_MAX, 80);
  ScaleTempoRange(f.score, INT32_MIN, 50, INT32_MAX);
  std::vector<Point> map = Map(f.score);
  ASSERT_FALSE(map.empty());
  // Equal ticks are allowed, as several entries may stand at one time.
  for (size_t i = 1; i < map.size(); ++i) EXPECT_LE(map[i - 1].tick, map[i].tick) << i;
  for (const Point& p : map) EXPECT_TRUE(std::isfinite(p.tempo));
  EXPECT_TRUE(std::isfinite(GetTempoAtTime(f.score, INT32_MAX)));
  EXPECT_TRUE(std::isfinite(GetTempoAtTime(f.score, INT32_MIN)));
}

TEST(TempoMarks, StoreTheirTempoClampedWithHundredths) {
  const struct {
    double tempo;
    // A tempo mark keeps whole beats in level and hundredths in endLevel: 120.456 becomes 120 and
    // 46, rounded. The range is 1 to 5000, and a tempo that is not a number counts as 1.
    int level, hundredths;
  } cases[] = {
      {0.001, 1, 0},   {6000, 5000, 0}, {120.456, 120, 46},
      {0, 1, 0},       {-3, 1, 0},      {1e9, 5000, 0},
      {std::numeric_limits<double>::quiet_NaN(), 1, 0},
      {std::numeric_limits<double>::infinity(), 5000, 0},
      {72.5, 72, 50},
  };
  for (const auto& c : cases) {
    TempoFixture f;
    // Without a staff the mark lands on the score's only one. Its time, 100 ticks into the second
    // beat, is pulled back to the start of that beat.
    int i = AddTempoMark(f.score, nullptr, c.tempo, kQuarter + 100);
    ASSERT_EQ(i, 0);
    const DynamicRecord& r = Dynamics(f.staff)[0];
    EXPECT_EQ(r.kind, kDynamicTempoMark);
    EXPECT_EQ(r.level, c.level) << c.tempo;
    EXPECT_EQ(r.endLevel, c.hundredths) << c.tempo;
    EXPECT_EQ(r.start, kQuarter);
    EXPECT_EQ(r.end, 2 * kQuarter);
    EXPECT_EQ(r.beatUnit, kQuarter);
    RebuildTempoMap(f.score);
    EXPECT_NEAR(GetTempoAtTime(f.score, kQuarter), c.level + c.hundredths / 100.0, 1e-3) << c.tempo;
  }
}

TEST(TempoMarks, TwoAtOneTickBothEnterAndTheFirstAnswers) {
  TempoFixture f;
  AddTempoMark(f.score, f.staff, 100, kWhole);
  AddTempoMark(f.score, f.staff, 50, kWhole);
  RebuildTempoMap(f.score);
  // Both marks keep their order at the tick. A query exactly there gets the first, and one a grid
  // step later gets the second.
  EXPECT_EQ(Map(f.score), (std::vector<Point>{{kWhole, 100, 0}, {kWhole, 50, 0}}));
  EXPECT_FLOAT_EQ(GetTempoAtTime(f.score, kWhole), 100.0f);
  EXPECT_FLOAT_EQ(GetTempoAtTime(f.score, kWhole + 2520), 50.0f);
}

TEST(TempoMarks, AGradualChangeIsThreeRampsShapedByItsPercentages) {
  TempoFixture f;
  int i = AddTempoMark(f.score, f.staff, 150, 0);
  DynamicRecord& r = Dynamics(f.staff)[i];
  // Turns the mark into a gradual change that runs until its end, here three bars, instead of a
  // jump at its start.
  r.ramp = 1;
  r.end = 3 * kWhole;
  r.beatUnit = kQuarter / 2;  // 150 eighths = 75 quarters
  RebuildTempoMap(f.score);
  // From 60 at its start to 75, through 33 % and 66 % of the change at
  // its thirds.
  const float t1 = 60 + 0.33f * 15, t2 = 60 + 0.66f * 15;
  // Each inner boundary has two entries with the same tempo: one closes the ramp before it, and
  // the other, with interpolation 1, opens the next.
  EXPECT_EQ(Map(f.score), (std::vector<Point>{{0, 60, 1},
                                              {kWhole, t1, 0},
                                              {kWhole, t1, 1},
                                              {2 * kWhole, t2, 0},
                                              {2 * kWhole, t2, 1},
                                              {3 * kWhole, 75, 0}}));
  EXPECT_NEAR(GetTempoAtTime(f.score, kWhole / 2), (60 + t1) / 2, 1e-3);
  EXPECT_NEAR(GetTempoAtTime(f.score, kWhole + kWhole / 2), (t1 + t2) / 2, 1e-3);
  EXPECT_FLOAT_EQ(GetTempoAtTime(f.score, 4 * kWhole), 75.0f);
}

TEST(TempoStaff, ItsNotesArePointsOfTheMap) {
  TempoFixture f;
  Portee tempo = f.Staff(kPorteeTempo);
  PorteeObjet a = ModelFixture::Note(60, kWhole);
  // On a tempo staff playedLength is the tempo and startOffset its fraction in 32000ths, so this
  // note means 90.5.
  a.playedLength = 90;
  a.startOffset = 16000;  // + 0.5
  // A rest takes up its bar but adds no point, so 90.5 holds through it and the next point falls
  // at two whole notes.
  PorteeObjet rest = ModelFixture::Note(kRestPitch, kWhole);
  PorteeObjet b = ModelFixture::Note(60, kWhole);
  // 40000 does not fit a signed 16-bit field and is stored as -25536, so only an unsigned reading
  // gives it back.
  b.playedLength = static_cast<int16_t>(40000);  // read unsigned
  ASSERT_TRUE(InsertObjetRecord(tempo, 0, &a));
  ASSERT_TRUE(InsertObjetRecord(tempo, 1, &rest));
  ASSERT_TRUE(InsertObjetRecord(tempo, 2, &b));
  // A tempo mark on the tempo staff itself is not read.
  AddTempoMark(f.score, tempo, 30, 0);
  RebuildTempoMap(f.score);
  EXPECT_EQ(Map(f.score), (std::vector<Point>{{0, 90.5f, 0}, {2 * kWhole, 40000, 0}}));
}

// Holds: a shown hold symbol on a note stretches it by its percentage.
struct HoldFixture : TempoFixture {
  // Returns the object's index. The checks are EXPECT because ASSERT cannot be used in a function
  // that returns a value. The symbol is attached before the record is fetched, since both the
  // percentage and the hidden flag are written through that record.
  int Note(int32_t tick, int32_t duration, int percent, int kind = '1', bool hidden = false) {
    PorteeObjet o = ModelFixture::Note(60, duration);
    int i = AddObjet(staff, &o, tick);
    EXPECT_GE(i, 0);
    EXPECT_GE(AddObjetSymbol(staff, i, kind, 0, 0, 0), 0);
    ParamEffet* record = GetObjetParamEffet(staff, i);
    record->fermataLength = static_cast<int16_t>(percent);
    ObjetSymbolAt(record, 0)->hidden = hidden ? 1 : 0;
    return i;
  }
};

TEST(Holds, StretchTheHeldTimeByTheirPercentage) {
  const struct {
    int percent;
    // The tempo is 60 * 100 / percent, with percent taken as at least 25: 200 gives 30, 50 gives
    // 120, and 10 gives the same 240 as 25.
    float held;  // tempo over the held note, at 60 outside it
  } cases[] = {
      {200, 30},  // twice as long: half the tempo
      {0, 240},   // 0 counts as 25 %
      {25, 240},
      {10, 240},  // faster by at most four times
      {50, 120},
  };
  for (const auto& c : cases) {
    HoldFixture f;
    f.Note(kQuarter, kQuarter, c.percent);
    RebuildTempoMap(f.score);
    EXPECT_FLOAT_EQ(GetTempoAtTime(f.score, 0), 60.0f) << c.percent;
    EXPECT_FLOAT_EQ(GetTempoAtTime(f.score, kQuarter), c.held) << c.percent;
    // The last grid step inside the note is still held, and the next one, at the note's end, is
    // back at 60.
    EXPECT_FLOAT_EQ(GetTempoAtTime(f.score, 2 * kQuarter - 2520), c.held) << c.percent;
    EXPECT_FLOAT_EQ(GetTempoAtTime(f.score, 2 * kQuarter), 60.0f) << c.percent;
  }
}

TEST(Holds, TwoOnOneTickTakeTheSmallerPercentAndTheLaterEnd) {
  HoldFixture f;
  f.Note(0, kQuarter, 200, '1');
  Portee other = f.Staff();
  PorteeObjet o = ModelFixture::Note(64, 2 * kQuarter);
  int i = AddObjet(other, &o, 0);
  AddObjetSymbol(other, i, '2', 0, 0, 0);
  // 400 % slows the tempo to 60 * 25 / 100 = 15, against 30 from the first hold. The slower one
  // wins even though its symbol is of another kind, and it lasts for the longer note's two
  // quarters.
  GetObjetParamEffet(other, i)->fermataLength = 400;  // factor 25
  RebuildTempoMap(f.score);
  EXPECT_FLOAT_EQ(GetTempoAtTime(f.score, kQuarter), 15.0f);
  EXPECT_FLOAT_EQ(GetTempoAtTime(f.score, 2 * kQuarter - 2520), 15.0f);
  EXPECT_FLOAT_EQ(GetTempoAtTime(f.score, 2 * kQuarter), 60.0f);
}

TEST(Holds, HiddenOrOtherSymbolsHoldNothing) {
  HoldFixture f;
  f.Note(0, kQuarter, 200, '1', true);
  f.Note(kQuarter, kQuarter, 200, 60);
  RebuildTempoMap(f.score);
  // The map stays empty, so not even a point at the unchanged tempo is written.
  EXPECT_TRUE(Map(f.score).empty());
}

TEST(TempoRebuild, TellsTheSungStavesOnlyWhenTheMapChanged) {
  // Static so that the lambda below can count without capturing anything. It outlives the test,
  // hence the reset to 0.
  static int told;
  told = 0;
  // The services are global, so they are put back at the end. The inner block ends first, which
  // destroys the score while the counting hook is still in place.
  PlaybackServices saved = gPlaybackServices;
  gPlaybackServices.InvalidateSungStaves = [](Partition) { ++told; };
  {
    ModelFixture f;
    Portee staff = f.Staff();
    RebuildTempoMap(f.score);
    EXPECT_EQ(told, 1) << "a first map counts as a change";
    // Nothing in the score changed, so the rebuilt map equals the old one and no call is made.
    RebuildTempoMap(f.score);
    EXPECT_EQ(told, 1);
    AddTempoMark(f.score, staff, 90, 0);
    RebuildTempoMap(f.score);
    EXPECT_EQ(told, 2);
    // A change of one hundredth is enough to count as a new map.
    Dynamics(staff)[0].endLevel = 1;  // 90.01
    RebuildTempoMap(f.score);
    EXPECT_EQ(told, 3);
  }
  gPlaybackServices = saved;
}

TEST(TempoRebuild, DropsTheMillisecondTables) {
  ModelFixture f;
  (*f.score)->tempoMaps[0] = NewHandle(8);
  (*f.score)->tempoMaps[1] = NewHandle(8);
  RebuildTempoMap(f.score);
  // The rebuild disposes of both handles and clears the fields, so the test does not free them
  // itself.
  EXPECT_EQ((*f.score)->tempoMaps[0], nullptr);
  EXPECT_EQ((*f.score)->tempoMaps[1], nullptr);
}

}  // namespace tempo_map_test
