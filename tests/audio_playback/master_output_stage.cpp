// The master output stage on the master sum of a step: volume, limiter,
// echo, three-point filter, the partner table, the old equaliser settings
// and hostile settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "audio/playback/synth/output_format.h"
#include "tests/audio_playback/mixer_fixture.h"

namespace master_output_stage {

// The document plays; its settings are the stage's.
struct MasterFixture : MixerFixture {
  // A reference into the fixture's own document, so a test that writes settings changes both what
  // gPlayState.document points at and what Step hands to the stage.
  PlayerSettings& settings = document.playerSettings;
  // Volume 128 is the gain 32767/32768, so near unity that the other tests can treat the volume as
  // a small known factor. The effects switch is set for each fixture because one test below turns
  // it off.
  MasterFixture(uint32_t rateHz, int channels) : MixerFixture(rateHz, 16, channels) {
    gPlayState.document = &document;
    settings.masterVolume = 128;
    gMixerEffects = true;
  }
  // Separate from the constructor because the echo settings must be in place first: the echo gain
  // and delays can be read from the state as soon as this returns, although no settings are
  // passed. The volume may still change afterwards.
  void Build() {
    AllocateMasterEffects(static_cast<int32_t>(OutputRateHz(config.rate)), Channels(), config.speakerMask);
  }
  // Works on its own copy and returns it, so the caller's input stays available for comparison.
  // The count passed on is values, not frames: 440 values in stereo are 220 frames.
  std::vector<int32_t> Step(std::vector<int32_t> values) {
    ApplyMasterEffects(&settings, values.data(), static_cast<int>(values.size()), Channels());
    return values;
  }
};

// The gain g is the volume times 256. Volume 64 gives 16384, and (1 << 20) * 16383 / 32768 is (1
// << 19) - 32; volume 1 gives 256, and (1 << 28) * 255 / 32768 is 2088960. Volume 0 must yield
// exact silence, not the small inverted signal that a g of -1 would make.
TEST(MasterVolume, ScalesByGMinusOneOver32768) {
  struct Case {
    uint16_t volume;
    int32_t in, out;
  };
  const Case cases[] = {
      {128, 32768, 32767}, {128, -32768, -32767}, {64, 1 << 20, (1 << 19) - 32}, {0, 1 << 28, 0}, {1, 1 << 28, 2088960},
  };
  for (const Case& c : cases) {
    MasterFixture f(44100, 1);
    f.Build();
    f.settings.masterVolume = c.volume;
    EXPECT_EQ(f.Step({c.in})[0], c.out) << c.volume;
  }
}

// The volume is no effect: with gMixerEffects false it still silences the sum, even though the
// echo is on in the settings.
TEST(MasterVolume, AppliesWithTheEffectsSwitchedOff) {
  MasterFixture f(44100, 1);
  f.Build();
  gMixerEffects = false;
  f.settings.masterVolume = 0;
  f.settings.echoOn = 1;
  EXPECT_EQ(f.Step({1 << 20, 5})[0], 0);
}

// The limiter outputs the step before the current one, so it knows a coming peak in time to lower
// the gain. A step is 220 values here, and 1 << 29 is full scale.
TEST(MasterLimiter, HearsEachStepOneStepLaterAttenuatedBeforeALouderOne) {
  MasterFixture f(44100, 1);
  f.settings.limiterOn = 1;
  f.settings.limiterRelease = 500;
  f.Build();
  const std::vector<int32_t> first = f.Step(std::vector<int32_t>(220, 1 << 29));
  for (int32_t v : first) ASSERT_EQ(v, 0) << "the first step is held back";
  const std::vector<int32_t> second = f.Step(std::vector<int32_t>(220, 1 << 30));
  // One factor of 32767/32768 is the volume, the other the limiter's gain at rest. This value
  // belongs to the first step, heard before the ramp has begun.
  EXPECT_NEAR(second[0], (1 << 29) * (32767.0 / 32768) * (32767.0 / 32768), 1 << 10) << "the full-scale step";
  // The louder step coming up pulls the gain down within 2 ms (88 values).
  // (The volume comes first: the louder step peaks at 65534, a target of 16384.)
  EXPECT_NEAR(second[219], (1 << 29) * (32767.0 / 32768) * 16384 / 32768, 1 << 10);
  // Value 40 lies inside the 88-value ramp and value 100 after it, so a gain that dropped at once
  // would make them equal.
  EXPECT_GT(second[40], second[100]) << "a ramp, not a jump";
  // Silence goes in so that the held-back second step comes out; at half gain its 1 << 30 lands
  // near 1 << 29.
  const std::vector<int32_t> third = f.Step(std::vector<int32_t>(220, 0));
  EXPECT_LE(std::abs(third[0]), (1 << 29) + (1 << 10)) << "the loud step is brought to full scale";
}

TEST(MasterEcho, LevelTenThousandHalvesEachRepeat) {
  MasterFixture f(44100, 1);
  f.settings.echoOn = 1;
  f.settings.echoDelay = 10;  // 44 values a millisecond at 44100 Hz: 440
  f.settings.echoLevel = 10000;
  f.Build();
  // 16384 of 32768 is one half, so each pass through the echo halves the signal.
  EXPECT_EQ(MasterEffectState().echoGain, 16384);
  std::vector<int32_t> heard;
  // Ten steps give 2200 values, enough to hold the third repeat at 1320. The delay of 440 is two
  // whole steps, so the echo has to survive from one call to the next.
  for (int step = 0; step < 10; ++step) {
    std::vector<int32_t> in(220, 0);
    if (step == 0) in[0] = 1 << 24;
    const std::vector<int32_t> out = f.Step(in);
    heard.insert(heard.end(), out.begin(), out.end());
  }
  const double unit = (1 << 24) * 32767.0 / 32768;
  EXPECT_NEAR(heard[0], unit, 2);
  EXPECT_NEAR(heard[440], unit / 2, 2);
  EXPECT_NEAR(heard[880], unit / 4, 2);
  EXPECT_NEAR(heard[1320], unit / 8, 2);
  // The neighbours of the first repeat stay zero: the delay is exactly 440 values. Using 44.1
  // values a millisecond would have put the repeat at 441.
  EXPECT_EQ(heard[439], 0);
  EXPECT_EQ(heard[441], 0);
}

// The filter mixes a frame with the ones before and after it, which the outermost frames of a step
// lack, so those get the volume alone.
TEST(MasterFilter, ThreePointFilterLeavesTheFirstAndLastFrame) {
  MasterFixture f(44100, 2);
  f.settings.filterOn = 1;
  f.settings.filterAmount = 10000;
  f.settings.masterVolume = 128;
  f.Build();
  std::vector<int32_t> in(440);
  // The sign flips from frame to frame and both channels agree, the fastest alternation possible
  // and so the one smoothing reduces most.
  for (size_t i = 0; i < in.size(); ++i) in[i] = (i / 2) % 2 ? 1 << 20 : -(1 << 20);
  const std::vector<int32_t> out = f.Step(in);
  // Widened to 64 bits because (1 << 20) * 32767 does not fit in 32.
  const auto scaled = [](int32_t v) { return static_cast<int32_t>(int64_t{v} * 32767 / 32768); };
  EXPECT_EQ(out[0], scaled(in[0]));
  EXPECT_EQ(out[1], scaled(in[1]));
  EXPECT_EQ(out[438], scaled(in[438]));
  EXPECT_EQ(out[439], scaled(in[439]));
  EXPECT_LT(std::abs(out[200]), 1 << 19) << "the alternation is smoothed";
}

TEST(MasterPartners, FollowTheSpeakerMask) {
  MasterFixture f(48000, 9);
  f.Build();
  const auto& p = MasterEffectState().partners;
  // 1855: FL FR FC LFE BL BR BC SL SR on channels 0 .. 8.
  const uint8_t expected[9][3] = {{1, 4, 255}, {0, 5, 255}, {255, 255, 255}, {255, 255, 255}, {5, 0, 255},
                                  {4, 1, 255}, {255, 255, 255}, {8, 0, 255}, {7, 1, 255}};
  // Each channel has up to three partners, with 255 for an empty place. Front left, channel 0, is
  // paired with front right (1) and back left (4); the centre channels and the LFE have none.
  // Entries are channel numbers, not mask bits: back centre is bit 8 but channel 6.
  for (int c = 0; c < 9; ++c)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(p[c][k], expected[c][k]) << c << " " << k;
  // The stage state is shared, so this second Build replaces the nine-channel table, and the state
  // is fetched anew below.
  MasterFixture stereo(44100, 2);
  stereo.Build();
  EXPECT_EQ(MasterEffectState().partners[0][0], 1);
  EXPECT_EQ(MasterEffectState().partners[0][1], 255);
}

TEST(OldEqualizerSettings, DerivedFromBassAndFilter) {
  struct Case {
    uint8_t bassOn, filterOn;
    uint16_t bassFrequency, filterAmount;
    int16_t bands[11];
  };
  // The filter alone cuts the top bands; bass with a filter amount of 0 leaves them flat. F is a
  // fiftieth of bassFrequency, and the lift is 20 * (1 - e): e = 2/3 turns band 0 from -24 into
  // -17.3, stored as -17.
  const Case cases[] = {
      {0, 1, 0, 10000, {0, 0, 0, 0, 0, 0, 0, 0, -10, -24, -24}},
      {1, 0, 100, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      // F = 2 Hz: every band is far above it, e = 1, v stays (-24, -5, ...).
      {1, 0, 100, 10000, {-24, -5, -4, -3, -2, -2, -1, 0, 0, 0, 0}},
      // F = 64 Hz: band 1 (64 Hz) gets e = 1/3, v = -5 + 13.3 -> 8; its
      // neighbours e = 2/3, v + 6.7 toward zero.
      {1, 0, 3200, 10000, {-17, 8, 2, -3, -2, -2, -1, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    PlayerSettings s{};
    s.bassOn = c.bassOn;
    s.filterOn = c.filterOn;
    s.bassFrequency = c.bassFrequency;
    s.filterAmount = c.filterAmount;
    // A stale gain that must be overwritten: each case expects 0 in band 7.
    s.eqBandGains[7] = 99;
    ConvertOldEqualizerSettings(&s);
    for (int i = 0; i < 11; ++i) EXPECT_EQ(s.eqBandGains[i], c.bands[i]) << c.bassFrequency << " band " << i;
  }
}

TEST(MasterHostileSettings, LongestDelaysAndLevelsStayInsideTheStage) {
  MasterFixture f(96000, 9);
  PlayerSettings& s = f.settings;
  s.echoOn = s.crossMixOn = s.filterOn = s.bassOn = s.limiterOn = 1;
  s.echoDelay = s.echoLevel = s.crossMixDelay = s.crossMixLevel = 65535;
  s.filterAmount = s.bassFrequency = s.bassLevel = s.limiterRelease = 65535;
  s.masterVolume = 255;
  f.Build();
  // The delay must stay strictly below the ring length, since a delay of a whole ring would land
  // on the slot being written.
  EXPECT_LT(MasterEffectState().echoDelay, MasterEffectState().ringLength) << "clamped below the ring";
  EXPECT_LT(MasterEffectState().crossMixDelay, MasterEffectState().ringLength);
  uint32_t seed = 1;
  for (int step = 0; step < 60; ++step) {
    std::vector<int32_t> in(480 * 9);
    // Repeatable noise over the full 32-bit range; the unsigned seed wraps without undefined
    // behaviour.
    for (int32_t& v : in) v = static_cast<int32_t>(seed = seed * 1103515245 + 12345);
    f.Step(in);
  }
  // Sizes that fit no frame or step leave the stage alone.
  std::vector<int32_t> odd(7, 1 << 20);
  f.Step(odd);
  SUCCEED();
}

TEST(MasterHostileSettings, MissingBlocksSkipTheEffectsThatNeedThem) {
  MasterFixture f(44100, 2);
  f.settings.echoOn = f.settings.crossMixOn = f.settings.limiterOn = 1;
  f.settings.echoDelay = 10;
  f.settings.echoLevel = 20000;
  // No AllocateMasterEffects: no ring and no look-ahead blocks.
  FreeMasterEffects();
  // Only the volume acts. A running limiter would have returned 0 here, holding the frame back for
  // a step.
  EXPECT_EQ(f.Step({1 << 20, 1 << 20})[0], static_cast<int32_t>(int64_t{1 << 20} * 32767 / 32768));
}

}  // namespace master_output_stage
