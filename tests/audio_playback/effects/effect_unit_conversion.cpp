// The converters from effect settings to the stages' fixed-point values,
// and the decibel table.
#include <cmath>

#include "audio/playback/effects/effect_units.h"
#include "tests/audio_playback/effects/effect_fixture.h"

namespace effect_unit_conversion {

// The cutoff grows with the square of frequency over rate: halving the rate takes 84 to 338, and a
// fifth of the frequency gives 84 / 25, or 3. Squaring also makes -1000 Hz equal 1000 Hz. A rate
// of 0 saturates, unless the frequency is 0 too.
TEST(EffectUnitConversion, CutoffsFollowTheRate) {
  struct Case { int32_t hz, rate, cutoff; };
  for (const Case& c : {Case{1000, 44100, 84}, Case{1000, 22050, 338}, Case{200, 44100, 3}, Case{0, 44100, 0},
                        Case{-1000, 44100, 84}, Case{5, 0, 0x7FFFFFFF}, Case{0, 0, 0}, Case{32767, 11025, 1453860}})
    EXPECT_EQ(CutoffFromFrequency(c.hz, c.rate), c.cutoff) << c.hz << " Hz at " << c.rate;
}

TEST(EffectUnitConversion, ResonanceFactors) {
  // In 16.16, 56192 is 0.857421875, the base of the power below. Large negative input stops at 0
  // and large positive input at the 32-bit maximum.
  EXPECT_EQ(ResonanceFactor(0, 44100), 48000);
  EXPECT_EQ(ResonanceFactor(50, 44100), 56192);
  // A lower rate raises the factor to the power (44100 / rate)^1.2.
  EXPECT_NEAR(ResonanceFactor(50, 22050), 65536 * std::pow(0.857421875, std::pow(2.0, 1.2)), 2);
  EXPECT_EQ(ResonanceFactor(-1000, 44100), 0);
  EXPECT_EQ(ResonanceFactor(32767, 11025), 0x7FFFFFFF);
}

TEST(EffectUnitConversion, DriveLevels) {
  struct Case { int32_t percent, clip; };
  for (const Case& c : {Case{0, 134217728}, Case{50, 42107522}, Case{100, 21262214}, Case{-5, 134217728}})
    EXPECT_EQ(ClipLevel(c.percent), c.clip) << c.percent;
  // A gain of 256 is unity and 32767 the ceiling. A threshold of 0 must not divide by zero: it
  // gives the ceiling, or unity when the level is 0.
  struct Makeup { int32_t level, threshold, gain; };
  for (const Makeup& m : {Makeup{50, 42107522, 498}, Makeup{1, 134217728, 256}, Makeup{100, 1000, 32767},
                          Makeup{50, 0, 32767}, Makeup{0, 0, 256}})
    EXPECT_EQ(DriveMakeupLevel(m.level, m.threshold), m.gain) << m.level << " " << m.threshold;
}

TEST(EffectUnitConversion, PercentsPansDelaysAndSweeps) {
  struct Case { int32_t (*convert)(int32_t); int32_t in, out; };
  for (const Case& c : {Case{PercentTo256, 50, 128}, Case{PercentTo256, 33, 84}, Case{PercentTo256, -100, -256},
                        Case{PanFromPercent, -100, 0}, Case{PanFromPercent, 0, 16384},
                        Case{PanFromPercent, 100, 32767}})
    EXPECT_EQ(c.convert(c.in), c.out) << c.in;
  // 3.5 ms at 44100 Hz is 154.35 samples, in 16.16.
  EXPECT_NEAR(MicrosecondsToDelay(3500, 44100) / 65536.0, 154.35, 0.0001);
  // The longest delays still fit 32 bits (single precision: within 0.001 %).
  EXPECT_NEAR(MicrosecondsToDelay(32767, 96000), 32767.0 * 96000 * 0.065536, 2100);
  EXPECT_NEAR(MicrosecondsToDelay(-32768, 96000), -32768.0 * 96000 * 0.065536, 2100);
  // The steps fit 5 * (high - low) / period, rounded, with a period of 0 counted as 1: 5 * 10 / 3
  // gives 17. The full 32-bit range must saturate instead of overflowing.
  struct Sweep { int32_t period, low, high, step; };
  for (const Sweep& s : {Sweep{110, 0, 11000, 500}, Sweep{0, 0, 100, 500}, Sweep{3, 0, 10, 17},
                         Sweep{100, 10, 0, 0}, Sweep{100, 20, 0, -1}, Sweep{1, INT32_MIN, INT32_MAX, INT32_MAX}})
    EXPECT_EQ(SweepStep(s.period, s.low, s.high), s.step) << s.period << " " << s.low << " " << s.high;
}

TEST(EffectUnitConversion, TheDecibelTableHoldsHundredthsOfADecibel) {
  // The pointer addresses the 0 dB entry inside the table, so indices from -10000 to 10000 are
  // valid; 2000 is 20 dB, a factor of 10.
  const float* table = DecibelTable();
  EXPECT_EQ(table[0], 1.0f);
  EXPECT_FLOAT_EQ(table[2000], 10.0f);
  EXPECT_FLOAT_EQ(table[-2000], 0.1f);
  EXPECT_FLOAT_EQ(table[10000], 100000.0f);
  EXPECT_FLOAT_EQ(table[-10000], 0.00001f);
  EXPECT_FLOAT_EQ(DecibelGain(6.0f), static_cast<float>(std::pow(10.0, 0.3)));
  EXPECT_FLOAT_EQ(DecibelGain(1000.0f), 100000.0f);  // clamped to the table
  EXPECT_EQ(DecibelGain(std::nanf("")), 1.0f);
}

}  // namespace effect_unit_conversion
