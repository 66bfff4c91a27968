// The graphic equaliser (bands for the output rate, their filters, boost
// and cut) and the tone controls of a bus.
#include <cmath>
#include <vector>

#include "audio/playback/effects/tone_equaliser.h"
#include "tests/audio_playback/effects/effect_fixture.h"

namespace equaliser_and_tone {

int SetUpBands(const MixBus& bus) {
  int count = 0;
  for (const EqualiserBand& band : bus.bands) count += band.coefficients[0] != 0.0f;
  return count;
}

TEST(EqualiserAndTone, BandsStopBelowHalfTheRate) {
  struct Case { int32_t rate; int bands; };
  for (const Case& c : {Case{11025, 8}, Case{22050, 9}, Case{44100, 10}, Case{48000, 10}, Case{96000, 11}}) {
    TestBus bus;
    SetupEqualiser(bus.get(), c.rate);
    EXPECT_EQ(SetUpBands(*bus.get()), c.bands) << c.rate;
  }
}

TEST(EqualiserAndTone, CoefficientsMatchTheBandDesign) {
  // Computed apart, in double precision, from the band design: 32 Hz and
  // 1024 Hz with their cut sections, 16384 Hz (the highest at 44100 Hz)
  // with its shelf.
  struct Case { int band; double c[9]; };
  const Case cases[] = {
      {0, {1.01163022, -1.99921964, 0.987610195, 0.99924042, 0.988503483, -1.97623558, 0.987752635, -1.97623558,
           0.976256118}},
      {5, {1.36654979, -1.95506695, 0.60951053, 0.976060317, 0.731769899, -1.43065914, 0.71425156, -1.43065914,
           0.446021459}},
      {9, {2.73881658, 1.30442258, -0.852380191, 0.886436387, 0.175748133, 0.160873938, 0.0569053447, -0.93817047,
           0.331697887}},
  };
  TestBus bus;
  SetupEqualiser(bus.get(), 44100);
  for (const Case& c : cases)
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(bus->bands[c.band].coefficients[k], c.c[k], 2e-6) << c.band << "/" << k;
}

// The RMS gain of a sine of `hz` through the bus's equaliser, after a
// second to settle.
double SineGain(MixBus* bus, double hz, float masterDb = 0) {
  double in = 0, out = 0;
  std::vector<int32_t> step(220);
  for (int s = 0; s < 400; ++s) {
    for (int i = 0; i < 220; ++i) step[i] = static_cast<int32_t>(1e6 * std::sin(2 * M_PI * hz * (s * 220 + i) / 44100));
    std::vector<int32_t> copy = step;
    ApplyEqualiser(bus->bands, step.data(), 220, 1, masterDb);
    if (s < 200) continue;
    for (int i = 0; i < 220; ++i) in += double(copy[i]) * copy[i], out += double(step[i]) * step[i];
  }
  return std::sqrt(out / in);
}

TEST(EqualiserAndTone, ABandBoostsAndCutsAroundItsCentre) {
  struct Case { float db; double centreGain; };
  for (const Case& c : {Case{0, 1.0}, Case{24, std::pow(10.0, 1.5)}, Case{-24, std::pow(10.0, -1.5)}}) {
    TestBus bus;
    SetupEqualiser(bus.get(), 44100);
    bus->bands[5].gainDb = c.db;
    EXPECT_NEAR(SineGain(bus.get(), 1024) / c.centreGain, 1.0, 0.05) << c.db;
    // Four octaves away it stays within half a decibel.
    EXPECT_NEAR(20 * std::log10(SineGain(bus.get(), 64)), 0.0, 0.5) << c.db << " far from the band";
  }
  TestBus bus;
  SetupEqualiser(bus.get(), 44100);
  EXPECT_NEAR(SineGain(bus.get(), 1024, 6.0f), std::pow(10.0, 0.3), 0.001);
}

TEST(EqualiserAndTone, AFlatEqualiserPassesTheSignalUnchanged) {
  TestBus bus(4);
  SetupEqualiser(bus.get(), 44100);
  bus->toneMode = 2;
  bus.mono = {1, -2147483647, 2147483647, 123456};
  std::vector<int32_t> before = bus.mono;
  ApplyTone(bus.get(), 4);
  EXPECT_EQ(bus.mono, before);
}

TEST(EqualiserAndTone, EqualiserGainsSlideAndStayInRange) {
  TestBus bus;
  bus->toneMode = 2;
  bus->gainStart = 100;
  bus->eqMasterSlope = 0.5f;
  bus->bands[2].gainSlope = -0.25f;
  UpdateTone(bus.get(), 140, {nullptr, nullptr, false, 44100, 1, 4});
  EXPECT_FLOAT_EQ(bus->eqMasterDb, 20.0f);
  EXPECT_FLOAT_EQ(bus->bands[2].gainDb, -10.0f);
  EXPECT_EQ(bus->gainStart, 140);
  UpdateTone(bus.get(), 1000, {nullptr, nullptr, false, 44100, 1, 4});
  EXPECT_FLOAT_EQ(bus->eqMasterDb, 48.0f);
  EXPECT_FLOAT_EQ(bus->bands[2].gainDb, -24.0f);
  bus->gainStart = -1;  // no glide: the gains hold
  UpdateTone(bus.get(), 5000, {nullptr, nullptr, false, 44100, 1, 4});
  EXPECT_FLOAT_EQ(bus->eqMasterDb, 48.0f);
}

TEST(EqualiserAndTone, ToneGainMovesOverTheStepAndClips) {
  TestBus bus(4);
  bus->toneMode = 1;
  bus->gain = 256;
  bus->gainTarget = 0;
  bus->clipLevel = 1 << 20;  // the output clips at four times the level
  bus.mono = {1000, 1000, 1000, 1 << 30};
  ApplyTone(bus.get(), 4);
  EXPECT_EQ(bus.mono, (std::vector<int32_t>{1000, 750, 500, 1 << 22}));
  EXPECT_EQ(bus->gain, 0);
}

TEST(EqualiserAndTone, BassAndTrebleShapeTheSignal) {
  // A step of a constant: treble passes only the change, bass lifts the
  // level slowly.
  TestBus bus(220);
  bus->toneMode = 1;
  bus->gain = bus->gainTarget = 256;
  bus->clipLevel = 1 << 29;
  bus->treble = bus->trebleTarget = 256;
  std::fill(bus.mono.begin(), bus.mono.end(), 1 << 20);
  ApplyTone(bus.get(), 220);
  EXPECT_EQ(bus->mono[0], (1 << 20) / 2 + 4 * (1 << 20));  // (256 x + 256 g / 64) / 512 ... with g = x
  EXPECT_EQ(bus->mono[219], (1 << 20) / 2);                 // the change has died away
  TestBus bass(220);
  bass->toneMode = 1;
  bass->gain = bass->gainTarget = 256;
  bass->clipLevel = 1 << 29;
  bass->bass = bass->bassTarget = 256;
  std::fill(bass.mono.begin(), bass.mono.end(), 1 << 20);
  ApplyTone(bass.get(), 220);
  EXPECT_LT(bass->mono[0], bass->mono[219]);
  EXPECT_GT(bass->mono[219], (1 << 20) / 2);
}

}  // namespace equaliser_and_tone
