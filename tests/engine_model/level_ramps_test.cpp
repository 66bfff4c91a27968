// Level ramps along the played order: marks and hairpins as levels, a
// record skipped on a pass returning to the level before it, relative
// levels, all-staves records, octave lines, the level in force, and the
// audio thread reading while the model rebuilds.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "engine/model/render_lock.h"
#include "engine/model/score_model.h"
#include "tests/engine_model/model_fixture.h"

namespace level_ramps_test {

// Four of these quarters make kWhole, and the fixture's bars are all 4/4, so bar b starts at tick
// b * kWhole, counted from bar 0.
constexpr int32_t kQuarter = 40320;
constexpr int32_t kWhole = 161280;

// Each test starts from a score of equal 4/4 bars without staves; the tests add their own staves
// with Staff().
struct LevelFixture : ModelFixture {
  explicit LevelFixture(int bars = 4) {
    // EXPECT rather than ASSERT, because a constructor cannot hold the returning gtest macros.
    // UpdateMesureCount runs once, after the last signature is in.
    for (int b = 0; b < bars; ++b) EXPECT_TRUE(SetSimpleTimeSignature(score, b, 4, 4));
    UpdateMesureCount(score, false);
  }
  // A negative end means one quarter after the start. The result is the record's index in
  // Dynamics(staff), which tests use to set further fields.
  static int Add(Portee staff, int32_t kind, int32_t start, int32_t end = -1) {
    return ModelFixture::AddDynamic(staff, kind, start, end < 0 ? start + kQuarter : end);
  }
};

// Factors are levels divided by 100: 60 gives 0.6 and halfway from 50 to 100 gives 0.75. A level
// holds without gliding up to the last tick before the next record, and the last one holds past
// the score's end, as at 9 * kWhole.
TEST(LevelRamps, MarksHoldTheirLevelAndHairpinsMoveBetweenTwo) {
  LevelFixture f;
  Portee staff = f.Staff();
  LevelFixture::Add(staff, 5, 0);                               // p
  LevelFixture::Add(staff, kDynamicCrescendo, kWhole, 2 * kWhole);  // 50 to 100
  LevelFixture::Add(staff, 8, 3 * kWhole);                      // f
  const struct {
    int32_t tick;
    float factor;
  } cases[] = {
      {0, 0.6f}, {kWhole - 1, 0.6f}, {kWhole, 0.5f}, {kWhole + kWhole / 2, 0.75f},
      {2 * kWhole, 1.0f}, {3 * kWhole - 1, 1.0f}, {3 * kWhole, 1.2f}, {9 * kWhole, 1.2f},
  };
  // Nothing here calls RebuildLevelRamps, so the queries have to work from a table made on demand,
  // unlike UpdateLevelFactors further down.
  for (const auto& c : cases) EXPECT_FLOAT_EQ(GetLevelFactorAt(staff, c.tick), c.factor) << c.tick;
  // One ramp per record: the held stretches between them take no ramps of their own.
  EXPECT_EQ(LevelRampCount(staff), 3);
  EXPECT_FLOAT_EQ(GetLevelFactorAt(f.Staff(), 0), 1.0f) << "a staff without records";
}

// The played bars are 0 1 2 1 2 1 2. Written bar 2 therefore comes up as played bars 2, 4 and 6,
// and the ticks in the cases are positions in that played order, not in the written score.
TEST(LevelRamps, ARecordSkippedOnAPassReturnsToTheEarlierLevel) {
  LevelFixture f(3);
  Portee staff = f.Staff();
  // Bar 1 then bars 2-3 three times.
  ASSERT_TRUE(SetPlayedMesuresFromText("1,2-3,2-3,2-3", f.score, 13));
  LevelFixture::Add(staff, 5, 0);  // p, every pass
  int forte = LevelFixture::Add(staff, 8, 2 * kWhole);
  // Bit n stands for pass n + 1, so bits 0 and 2 let the forte sound at played bars 2 and 6 and
  // skip it at 4.
  Dynamics(staff)[forte].passMask = 0b101;  // passes 1 and 3
  const struct {
    int32_t played;
    float factor;
  } cases[] = {
      {0, 0.6f}, {2 * kWhole, 1.2f}, {3 * kWhole, 1.2f},
      {4 * kWhole, 0.6f},  // pass 2: back to p
      {5 * kWhole, 0.6f}, {6 * kWhole, 1.2f},
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(GetLevelFactorAt(staff, c.played), c.factor) << c.played;
  // The ramps are p at played bar 0, f at 2, the return at 4 and f at 6, so the return sits at
  // index 2.
  ASSERT_EQ(LevelRampCount(staff), 4);
  EXPECT_EQ(LevelRamps(staff)[2].kind, kRampReturn);
}

// The bars play 0 1 0 1. The forte is skipped at played bar 3, but p has already sounded again at
// played bar 2, so no return is needed.
TEST(LevelRamps, AReturnAfterAnotherRecordIsDropped) {
  LevelFixture f(3);
  Portee staff = f.Staff();
  ASSERT_TRUE(SetPlayedMesuresFromText("1-2,1-2", f.score, 7));
  LevelFixture::Add(staff, 5, 0);  // p on both passes, at the repeat's start
  int forte = LevelFixture::Add(staff, 8, kWhole);
  Dynamics(staff)[forte].passMask = 0b1;
  EXPECT_FLOAT_EQ(GetLevelFactorAt(staff, 3 * kWhole), 0.6f);
  // The factor alone cannot tell, since a return would also give 0.6. The count and the kinds show
  // that no return was placed.
  EXPECT_EQ(LevelRampCount(staff), 3) << "p, f, p: the return gave way to p";
  for (int i = 0; i < LevelRampCount(staff); ++i) EXPECT_EQ(LevelRamps(staff)[i].kind, kRampLevel);
}

// Both ends are taken from the level before the hairpin: 50% of 120 is 60, and 25% of 120 is 30.
// The end is not a percentage of the hairpin's own start, which would give 15.
TEST(LevelRamps, RelativeLevelsArePercentagesOfThePreviousRamp) {
  LevelFixture f;
  Portee staff = f.Staff();
  LevelFixture::Add(staff, 8, 0);  // 120
  int half = LevelFixture::Add(staff, kDynamicDiminuendo, kWhole, 2 * kWhole);
  Dynamics(staff)[half].relative = 1;
  Dynamics(staff)[half].level = 50;
  Dynamics(staff)[half].endLevel = 25;
  EXPECT_FLOAT_EQ(GetLevelFactorAt(staff, kWhole), 0.6f);
  EXPECT_FLOAT_EQ(GetLevelFactorAt(staff, 2 * kWhole), 0.3f);
}

TEST(LevelRamps, DisabledAndNonLevelRecordsPlaceNothing) {
  LevelFixture f;
  Portee staff = f.Staff();
  // Kind 10 would give a factor of 2.0 if it were enabled, so a disabled record that slipped
  // through would show.
  int off = LevelFixture::Add(staff, 10, 0);
  Dynamics(staff)[off].enabled = 0;
  LevelFixture::Add(staff, kDynamicTempoMark, 0);
  LevelFixture::Add(staff, kDynamicPedalDown, 0);
  LevelFixture::Add(staff, 0, 0);
  EXPECT_FLOAT_EQ(GetLevelFactorAt(staff, 0), 1.0f);
  EXPECT_EQ(LevelRampCount(staff), 0);
}

// The level 40 from a reaches all four staves. The level 160 at bar 1 is written on b only; c
// follows it as a member of the same group, while a and d stay at 0.4.
TEST(LevelRamps, AllStavesRecordsReachEveryStaffAndGroupsShareTheirs) {
  LevelFixture f;
  Portee a = f.Staff();
  Portee b = f.Staff();
  Portee c = f.Staff();
  Portee d = f.Staff();
  // b and c are one joined group.
  (*b)->groupRole = 1;
  (*b)->joinWithNext = 1;
  (*c)->groupRole = 2;
  int all = LevelFixture::Add(a, 4, 0);
  Dynamics(a)[all].allStaves = 1;
  LevelFixture::Add(b, 9, kWhole);
  RebuildLevelRamps(f.score);
  const struct {
    Portee staff;
    float atStart, atBar1;
  } cases[] = {{a, 0.4f, 0.4f}, {b, 0.4f, 1.6f}, {c, 0.4f, 1.6f}, {d, 0.4f, 0.4f}};
  for (const auto& k : cases) {
    EXPECT_FLOAT_EQ(GetLevelFactorAt(k.staff, 0), k.atStart) << (*k.staff)->index;
    EXPECT_FLOAT_EQ(GetLevelFactorAt(k.staff, kWhole), k.atBar1) << (*k.staff)->index;
  }
}

TEST(LevelRamps, DeletingAStaffDropsTheLevelsItsRecordsPlacedElsewhere) {
  LevelFixture f;
  Portee a = f.Staff();
  Portee b = f.Staff();
  int all = LevelFixture::Add(a, 10, 0);
  Dynamics(a)[all].allStaves = 1;
  // This query also puts a's level into b's table, which gives the deletion below something to
  // drop.
  EXPECT_FLOAT_EQ(GetLevelFactorAt(b, 0), 2.0f);
  ASSERT_TRUE(DeletePortee(f.score, 0));
  // Checked before the next query, which may build a table again. A stale table would keep b at
  // 2.0 although the record went with a.
  EXPECT_EQ((*b)->levelRamps, nullptr);
  EXPECT_FLOAT_EQ(GetLevelFactorAt(b, 0), 1.0f);
}

TEST(LevelRamps, TheAudioSideAnswersOneForAStaffWithoutRampsAndBuildsNothing) {
  LevelFixture f;
  Portee staff = f.Staff();
  LevelFixture::Add(staff, 3, 0);
  (*staff)->levelFactor = 0.25f;
  // The factor was preset to 0.25, so reading 1.0 proves that the update wrote it. The staff has a
  // record, yet the table stays null until the model side rebuilds it.
  UpdateLevelFactors(f.score, 0);
  EXPECT_FLOAT_EQ((*staff)->levelFactor, 1.0f);
  EXPECT_EQ((*staff)->levelRamps, nullptr);
  RebuildLevelRamps(f.score);
  UpdateLevelFactors(f.score, 0);
  EXPECT_FLOAT_EQ((*staff)->levelFactor, 0.2f);
  FreeLevelRamps(f.score);
  EXPECT_EQ((*staff)->levelRamps, nullptr);
}

// Kinds 18 and 19 shift by 12 semitones up and down, 20 and 21 by 24. A result outside the range
// keeps the written pitch instead of being clamped: 120 + 12 and 10 - 24 both fall outside.
TEST(OctaveLines, TransposeTheSoundingPitchesUnderThem) {
  const struct {
    int32_t kind;
    int pitch;
    int sounding;
  } cases[] = {
      {18, 60, 72}, {19, 60, 48}, {20, 60, 84}, {21, 60, 36},
      {18, 120, 120},  // beyond the pitch byte: left as it was
      {21, 10, 10},
  };
  for (const auto& c : cases) {
    LevelFixture f;
    Portee staff = f.Staff();
    for (int i = 0; i < 3; ++i) {
      PorteeObjet o = ModelFixture::Note(c.pitch, kQuarter);
      ASSERT_GE(AddObjet(staff, &o, i * kQuarter), 0);
    }
    // The line covers the second note only. Its end is exclusive, so the third note, starting
    // exactly there, keeps its pitch.
    LevelFixture::Add(staff, c.kind, kQuarter, 2 * kQuarter);
    RebuildLevelRamps(f.score);
    RebuildLevelRamps(f.score);  // from the written pitches again, not twice
    EXPECT_EQ(Objets(staff)[0].savedPitch, c.pitch) << c.kind;
    EXPECT_EQ(Objets(staff)[1].savedPitch, c.sounding) << c.kind << " " << c.pitch;
    EXPECT_EQ(Objets(staff)[2].savedPitch, c.pitch) << c.kind;
    EXPECT_EQ(Objets(staff)[1].pitch, c.pitch) << "the written pitch stays";
  }
}

// This lookup gives a whole level rather than a factor, and -1 where no level record has started.
// For a hairpin it answers the end level from its first tick: 100 at kWhole, where
// GetLevelFactorAt gives 0.5.
TEST(DynamicLevel, TheLastEnabledLevelRecordAtOrBeforeTheTick) {
  LevelFixture f;
  Portee staff = f.Staff();
  EXPECT_EQ(GetDynamicLevelAt(staff, 0), -1);
  LevelFixture::Add(staff, 5, 0);
  LevelFixture::Add(staff, kDynamicCrescendo, kWhole, 2 * kWhole);
  int off = LevelFixture::Add(staff, 10, 2 * kWhole);
  Dynamics(staff)[off].enabled = 0;
  LevelFixture::Add(staff, 18, 3 * kWhole);  // an octave line is no level
  const struct {
    int32_t tick;
    int level;
  } cases[] = {{-1, -1}, {0, 60}, {kWhole, 100}, {2 * kWhole, 100}, {3 * kWhole, 100}};
  for (const auto& c : cases) EXPECT_EQ(GetDynamicLevelAt(staff, c.tick), c.level) << c.tick;
}

// The audio thread reads the tempo and the levels under the render lock
// while the model adds and removes tempo marks and rebuilds both: the
// reader only ever sees whole tables.
TEST(RenderLock, ReadersNeverSeeAHalfBuiltTable) {
  LevelFixture f;
  Portee staff = f.Staff();
  LevelFixture::Add(staff, 5, 0);
  // Both tables must exist before the reader starts: without ramps UpdateLevelFactors answers 1.0,
  // which the reader counts as bad.
  RebuildTempoMap(f.score);
  RebuildLevelRamps(f.score);
  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::atomic<int> reads{0};
  // Nothing between here and join() may leave the test early, because destroying a joinable
  // std::thread calls std::terminate.
  std::thread reader([&] {
    while (!done.load()) {
      // The guard lives for one iteration, so the lock is free between reads and the model thread
      // can get in.
      RenderLockGuard lock;
      float t = GetTempoAtTime(f.score, kWhole);
      // The tempo is 60 without a mark, and the marks run from 70 to 169.
      if (!(t == 60.0f || (t >= 70.0f && t <= 170.0f))) ++bad;
      UpdateLevelFactors(f.score, kWhole);
      float level = (*staff)->levelFactor;
      // At this tick only p (0.6) or the added forte (1.2) can be in force.
      if (!(level == 0.6f || level == 1.2f)) ++bad;
      ++reads;
    }
  });
  for (int round = 0; round < 300; ++round) {
    int mark = AddTempoMark(f.score, staff, 70 + round % 100, 0);
    RebuildTempoMap(f.score);
    int forte = LevelFixture::Add(staff, 8, kWhole);
    RebuildLevelRamps(f.score);
    // The forte goes first: it stands later in the table, so removing it leaves the mark's index
    // valid.
    DeleteDynamic(staff, forte);
    DeleteDynamic(staff, mark);
    RebuildTempoMap(f.score);
    RebuildLevelRamps(f.score);
  }
  while (reads.load() == 0) std::this_thread::yield();
  // Set only after at least one read, or a reader that never ran would pass with bad still 0.
  done = true;
  reader.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace level_ramps_test
