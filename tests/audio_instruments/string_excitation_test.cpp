// The excitation of a modelled string: the harmonic wavetables of each
// fret, the pluck distance kept clear of the first microphones, and the
// four components a pluck or a slap sets from the strum table.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/instruments/virtual/string_excitation.h"
#include "audio/instruments/virtual/string_model.h"
#include "tests/audio_instruments/virtual_string_fixture.h"

namespace string_excitation_test {

using virtual_string_fixture::OneString;

// Prelength, preimpulseratio, prevolume, bodyharmotilt, harmopower,
// harmolen, harmosustainratio, randompower, randomlen, randomsustainratio.
void SetLevels(VirtualInstrument* instrument, const float (&values)[kStrumValues]) {
  for (StrumLevel& level : instrument->playing.strumTable->levels)
    for (int k = 0; k < kStrumValues; ++k) level.values[k] = values[k];
  instrument->working = instrument->playing;
}

// Bin b of a table's discrete Fourier transform, scaled to a sine's level.
double BinLevel(const Wavetable& table, int b) {
  double re = 0.0, im = 0.0;
  for (int i = 0; i < table.length; ++i) {
    const double a = 2.0 * M_PI * b * i / table.length;
    re += table.samples[i] * std::cos(a);
    im += table.samples[i] * std::sin(a);
  }
  return 2.0 * std::hypot(re, im) / table.length;
}

TEST(StringExcitation, TablesHoldFourPeriodsBelowHalfTheRate) {
  struct Case {
    float rate;
    float frequency;
    int highest;  // the last harmonic below half the rate
  };
  // A harmonic at or above half the rate would fold back between the
  // harmonics' bins (every fourth one).
  const Case cases[] = {{8000.0f, 900.0f, 4}, {8000.0f, 1100.0f, 3}, {44100.0f, 5000.0f, 4}};
  constexpr double kEach = 1.0 / kTableHarmonics;  // equal levels, normalised over all 149
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frequency);
    OneString one(2, c.frequency);
    one.instrument->body.preparedRate = c.rate;
    BuildHarmonicTables(one.string, &one.instrument->body);
    const Wavetable* tables = one.string->harmonicTables;
    ASSERT_NE(tables, nullptr);
    const int length = static_cast<int>(c.rate * 4.0f / c.frequency);
    for (int k = 0; k < kHarmonicTablesPerFret; ++k) {
      EXPECT_EQ(tables[k].length, length);
      ASSERT_NE(tables[k].samples, nullptr);
    }
    for (int b = 1; b <= length / 2; ++b) {
      SCOPED_TRACE(b);
      const bool harmonic = b % 4 == 0 && b / 4 <= c.highest;
      // Table 10: every harmonic below half the rate; table 0: the fundamental.
      EXPECT_NEAR(BinLevel(tables[10], b), harmonic ? kEach : 0.0, 1e-5);
      EXPECT_NEAR(BinLevel(tables[0], b), b == 4 ? kEach : 0.0, 1e-5);
    }
    // The next fret is a semitone up.
    EXPECT_EQ(tables[kHarmonicTablesPerFret].length,
              static_cast<int>(c.rate * 4.0f / (c.frequency / std::pow(2.0f, -1.0f / 12.0f))));
  }
}

TEST(StringExcitation, TiltChoosesTheTables) {
  struct Case {
    float tilt;
    int table;
    float share;  // of harmonic 1
  };
  const float half = std::pow(0.5f, 0.9f) * 10.0f;
  const Case cases[] = {
      {1.0f, 10, 1.0f}, {0.0f, 0, 1.0f}, {0.5f, static_cast<int>(half), 1.0f - (half - static_cast<int>(half))},
      {2.0f, 10, 1.0f},   // above 1: the full spectrum
      {-1.0f, 0, 1.0f},   // below 0: the fundamental
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tilt);
    OneString one;
    BuildHarmonicTables(one.string, &one.instrument->body);
    SetLevels(one.instrument, {0.0f, 0.0f, 0.0f, c.tilt, 0.64f, 2.0f, 0.5f, 0.0f, 0.0f, 0.0f});
    ExciteString(one.instrument, one.string, 10.0f, 0.8f, 0.0f);
    const ExcitationComponent& h1 = one.string->components[kHarmonic1Component];
    const ExcitationComponent& h2 = one.string->components[kHarmonic2Component];
    EXPECT_EQ(h1.table.samples, one.string->harmonicTables[c.table].samples);
    EXPECT_NEAR(h1.amplitude, 0.8f * c.share, 1e-5f);
    EXPECT_NEAR(h2.amplitude, 0.8f * (1.0f - c.share), 1e-5f);
    if (c.share < 1.0f) {
      EXPECT_EQ(h2.table.samples, one.string->harmonicTables[c.table + 1].samples);
    }
    // Two periods of the open string's table.
    EXPECT_EQ(h1.count, one.string->harmonicTables[0].length / 2);
  }
}

TEST(StringExcitation, PreBurstLeadsOnlyWhenItCanPlay) {
  struct Case {
    float prelength, preimpulseratio, prevolume;
    int preCount;
  };
  const Case cases[] = {
      {2.0f, 0.5f, 0.3f, 88},  // 2 ms at 44100 Hz
      {0.0f, 0.5f, 0.3f, 0},   // no burst: the harmonics start at once
      {2.0f, 0.0f, 0.3f, 0},
      {2.0f, 0.5f, 0.0f, 0},   // silent burst: it would hold the others back
      {2.0f, 0.5f, -0.3f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preCount);
    OneString one;
    float impulse[64];
    for (int i = 0; i < 64; ++i) impulse[i] = (i % 2) ? 0.5f : -0.5f;
    one.instrument->body.impulse = impulse;
    one.instrument->body.impulseLength = 64;
    BuildHarmonicTables(one.string, &one.instrument->body);
    SetLevels(one.instrument, {c.prelength, c.preimpulseratio, c.prevolume, 0.0f, 1.0f, 2.0f, 0.5f, 0.0f, 0.0f, 0.0f});
    ExciteString(one.instrument, one.string, 10.0f, 0.5f, 0.0f);
    EXPECT_EQ(one.string->components[kPreComponent].count, c.preCount);
    const int harmonics = one.string->components[kHarmonic1Component].count;
    StringSample(one.instrument, 0, 0.0f, 1.0f);
    const ExcitationComponent& h1 = one.string->components[kHarmonic1Component];
    EXPECT_EQ(h1.count, c.preCount > 0 ? harmonics : harmonics - 1);
    // The burst runs out, then the harmonics play.
    for (int i = 0; i < c.preCount; ++i) StringSample(one.instrument, 0, 0.0f, 1.0f);
    EXPECT_EQ(one.string->components[kPreComponent].count, 0);
    EXPECT_LT(h1.count, harmonics);
    one.instrument->body.impulse = nullptr;
  }
}

TEST(StringExcitation, SlapPlaysTheSlapTableAndOneHarmonic) {
  OneString one;
  BuildHarmonicTables(one.string, &one.instrument->body);
  float slap[32] = {};
  slap[0] = 1.0f;
  one.instrument->body.slapTable = slap;
  one.instrument->body.slapLength = 32;
  SetLevels(one.instrument, {2.0f, 0.5f, 0.3f, 0.5f, 1.0f, 2.0f, 0.5f, 0.4f, 1.0f, 0.5f});
  struct Case {
    int32_t slapsize;
    int32_t count;
  };
  const Case cases[] = {{20, 20}, {1000, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slapsize);
    one.instrument->working.slapsize = c.slapsize;
    ExciteString(one.instrument, one.string, 10.0f, 0.64f, 0.25f);
    const ExcitationComponent* comp = one.string->components;
    EXPECT_EQ(comp[kPreComponent].count, 0);
    EXPECT_EQ(comp[kHarmonic1Component].table.samples, one.string->harmonicTables[10].samples);
    EXPECT_NEAR(comp[kHarmonic1Component].amplitude, 0.8f * 0.75f, 1e-6f);
    EXPECT_EQ(comp[kHarmonic2Component].count, 0);
    EXPECT_EQ(comp[kHarmonic2Component].amplitude, 0.0f);
    EXPECT_EQ(comp[kNoiseComponent].table.samples, slap);
    EXPECT_EQ(comp[kNoiseComponent].count, c.count);
    EXPECT_EQ(comp[kNoiseComponent].hold, c.count);
    EXPECT_FLOAT_EQ(comp[kNoiseComponent].amplitude, 0.16f);
  }
  one.instrument->body.slapTable = nullptr;
}

TEST(StringExcitation, PluckPositionAndStrengthStayOnTheString) {
  struct Case {
    float distance, strength;
    float position;
  };
  OneString one;
  const float open = one.string->openHalfPeriod;
  const Case cases[] = {
      {6.5f, 0.5f, open * 0.1f},
      {-3.0f, 5.0f, 0.0f},         // before the bridge, too strong
      {1e30f, -1.0f, 2.0f * open},  // far beyond the nut
      {NAN, 0.5f, 1.0f},
  };
  BuildHarmonicTables(one.string, &one.instrument->body);
  SetLevels(one.instrument, {0.0f, 0.0f, 0.0f, 0.5f, 1.0f, 2.0f, 0.5f, 0.0f, 0.0f, 0.0f});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    ExciteString(one.instrument, one.string, c.distance, c.strength, 0.0f);
    EXPECT_FLOAT_EQ(one.string->pluckPosition, c.position);
    one.Render(440);
  }
}

TEST(StringExcitation, HugeStrumValuesGiveLongComponents) {
  OneString one;
  float impulse[8] = {0.5f, -0.5f, 0.25f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  one.instrument->body.impulse = impulse;
  one.instrument->body.impulseLength = 8;
  BuildHarmonicTables(one.string, &one.instrument->body);
  SetLevels(one.instrument, {1e30f, 1e-30f, 0.5f, 0.5f, 1.0f, 1e30f, 0.5f, 1.0f, 1e38f, 0.5f});
  ExciteString(one.instrument, one.string, 10.0f, 1.0f, 0.0f);
  for (const ExcitationComponent& c : one.string->components) {
    EXPECT_GE(c.count, 0);
    EXPECT_GE(c.hold, 0);
  }
  EXPECT_EQ(one.string->components[kPreComponent].count, 2000000000);
  EXPECT_GT(one.Render(440), 0.0);
  one.instrument->body.impulse = nullptr;
}

TEST(StringExcitation, PluckDistanceMovesClearOfFirstMicrophones) {
  struct Case {
    float requested;
    float expected;
  };
  // First microphones at 10 and 12 cm of a 65-cm string, a third row off.
  const Case cases[] = {
      {20.0f, 20.0f},  // clear of both
      {9.0f, 7.9f},    // nearer below: 2.1 cm below the first
      {11.5f, 14.1f},  // above, pushed past the second microphone too
      {12.5f, 14.1f},
      {11.0f, 7.9f},   // as near on both sides: below
      {8.1f, 7.9f},
  };
  OneString one;
  VirtualInstrument* instrument = one.instrument;
  for (int row = 1; row < kMicrophoneRows; ++row)
    instrument->micRows[row] = reinterpret_cast<Microphone*>(NewPtrClear(sizeof(Microphone)));
  instrument->micRows[0][0] = Microphone{10.0f / 65.0f, 1.0f};
  instrument->micRows[1][0] = Microphone{12.0f / 65.0f, 0.5f};
  instrument->micRows[2][0] = Microphone{30.0f / 65.0f, 0.0f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requested);
    EXPECT_NEAR(AdjustPluckPosition(instrument, 0, c.requested), c.expected, 1e-4f);
  }
  EXPECT_FLOAT_EQ(AdjustPluckPosition(instrument, 0, 30.0f), 30.0f);  // a row without volume

  // Up the neck past the last fret is no place to pluck; below the bridge
  // neither: the request stays.
  instrument->micRows[0][0] = Microphone{1.0f / 65.0f, 1.0f};
  instrument->micRows[1][0] = Microphone{40.0f / 65.0f, 1.0f};
  EXPECT_NEAR(AdjustPluckPosition(instrument, 0, 1.5f), 3.1f, 1e-4f);
  EXPECT_NEAR(AdjustPluckPosition(instrument, 0, 39.0f), 37.9f, 1e-4f);
  one.string->frets[one.string->nbfrets - 1] = 0.02f;
  EXPECT_NEAR(AdjustPluckPosition(instrument, 0, 1.5f), 1.5f, 1e-4f);
}

TEST(StringExcitation, StrumDistanceNarrowsWithStrengthAndFret) {
  PlayingModel working{};
  working.strumMinDistance = 4.0f;
  working.strumMaxDistance = 12.0f;
  struct Case {
    float strength;
    int fret;
    float distance;
  };
  const Case cases[] = {
      {0.0f, 0, 12.0f}, {0.0f, 10, 10.0f}, {0.5f, 0, 12.0f}, {0.5f, 10, 8.0f},
      {1.0f, 0, 8.0f},  {1.0f, 10, 6.0f},  {1.0f, 20, 4.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.strength);
    EXPECT_FLOAT_EQ(StrumDistance(working, c.strength, c.fret, 20), c.distance);
  }
  EXPECT_FLOAT_EQ(StrumDistance(working, 0.5f, 3, 0), 12.0f);
}

}  // namespace string_excitation_test
