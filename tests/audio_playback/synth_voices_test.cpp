// How a voice reads, resamples and ends its sample, and when its control
// step sets it free.
#include <vector>

#include "tests/audio_playback/synth_fixture.h"

namespace synth_voices_test {

// A voice over the sample at gain 1 (mixed at 31 signal bits each output
// value is the mean itself).
struct VoiceOverSample : SynthFixture {
  // Owned here and disposed of in the destructor; the voice only refers to it.
  Handle sample;
  SynthVoice v{};
  explicit VoiceOverSample(const SampleSpec& spec, int32_t step) : sample(MakeSample(spec)) {
    v.sample = sample;
    v.frameCount = static_cast<uint32_t>(spec.frames.size());
    // Positions are byte offsets, two per frame, so this is the last frame: 126 for 64 frames.
    v.end = static_cast<int32_t>(2 * spec.frames.size() - 2);
    v.step = step;
    v.currentGain = 1;
    v.state = kVoicePlaying;
  }
  ~VoiceOverSample() { DisposeHandle(sample); }
  // Returns only what the voice added. A fill other than 0 also shows that the walk adds to the
  // buffer instead of overwriting it.
  std::vector<int32_t> Mix(int count, int32_t fill = 0) {
    std::vector<int32_t> out(count, fill);
    MixVoiceInterpolated(&v, out.data(), count, 31);
    for (int32_t& x : out) x -= fill;
    return out;
  }
};

// The step is half a sample. The first value is the mean of 0 and 500, so 250; the second step
// crosses into the next sample and must still give the mean of 500 and 1000, so 750.
TEST(SynthVoices, StepsBelowOneSampleSmoothTwoInterpolatedPoints) {
  VoiceOverSample f({Ramp(64, 1000)}, 32768);
  const std::vector<int32_t> out = f.Mix(8);
  // Interpolated values 500, 1000, 1500 ... each averaged with the one before.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], 500 * i + 250) << i;
}

// The first value covers the ramp from 0 to 3000, mean 1500, and each later one lies 3000 higher.
// Five values of three samples at two bytes each end at position 30.
TEST(SynthVoices, ThreeSamplesPerOutputGiveTheMeanOverThem) {
  VoiceOverSample f({Ramp(64, 1000)}, 3 * 65536);
  const std::vector<int32_t> out = f.Mix(5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i], 3000 * i + 1500) << i;
  EXPECT_EQ(f.v.position, 30);
}

// Ten frames put the end at byte 18, and each value moves 8 bytes: 8, 16, then past the end. The
// voice is freed within the third value, so outputs 2 to 7 keep their fill.
TEST(SynthVoices, ASampleWithoutLoopEndsInsideTheStepAndAddsNothingAfter) {
  VoiceOverSample f({std::vector<int16_t>(10, 1000)}, 4 * 65536);
  const std::vector<int32_t> out = f.Mix(8, 7);
  EXPECT_EQ(f.v.state, kVoiceFree);
  EXPECT_NE(out[0], 0);
  for (int i = 2; i < 8; ++i) EXPECT_EQ(out[i], 0) << "output " << i << " after the end";
}

// The step moves position 38 to the end at 40 with fraction 0x4000. Taking off the loop fraction
// 0x8000 goes below zero, so the fraction wraps to 0xC000 and the jump grows from 20 to 22 bytes:
// 40 - 22 = 18.
TEST(SynthVoices, ALoopFractionBorrowJumpsOneMoreSample) {
  SampleSpec spec{Ramp(100, 10)};
  spec.loopStart = 10;
  spec.loopEndWord = 0x80000014;
  VoiceOverSample f(spec, 65536);
  f.v.end = 40;
  f.v.loopLength = 20;
  f.v.loopFraction = 0x8000;
  f.v.position = 38;
  f.v.phase = 0x4000;
  f.Mix(1);
  EXPECT_EQ(f.v.position, 18) << "back by the loop and one sample more";
  EXPECT_EQ(f.v.phase, 0xC000);
  EXPECT_EQ(f.v.state, kVoicePlaying);
}

// 40 - 60 would be -20, ahead of the sample's data, so the position is set to 0 instead.
TEST(SynthVoices, APositionOutsideTheLoopRestartsAtTheFirstSample) {
  SampleSpec spec{Ramp(100, 10)};
  VoiceOverSample f(spec, 65536);
  f.v.end = 40;
  f.v.loopLength = 60;  // a jump back past the start
  f.v.position = 38;
  f.Mix(1);
  EXPECT_EQ(f.v.position, 0);
}

// Both steps come from the same rate and key, and only the quality differs. The shift rounds an
// odd step down.
TEST(SynthVoices, DoubleRateQualityHalvesEveryStep) {
  SynthFixture f;
  for (int key : {0, 40, 69, 100, 127}) {
    LiveOutputConfig().quality = 1;
    const int32_t normal = PitchStep(SampleRateFromHz(22050), key - 69, 0);
    LiveOutputConfig().quality = 2;
    EXPECT_EQ(PitchStep(SampleRateFromHz(22050), key - 69, 0), normal >> 1) << key;
  }
}

TEST(SynthVoices, AZoneTunedOtherThanASemitoneAKeyMovesThatManyCentsAKey) {
  SynthFixture f;
  const uint32_t rate = SampleRateFromHz(22050);
  // The distance from root key 69 times 100 + change cents, plus the shift, is split into whole
  // semitones rounded down and a fraction of 256 that is not negative. Key 82 at ten cents is 130
  // cents: 1 and 0.3 * 256, about 77. Key 56 is -130 cents: -2 and 0.7 * 256, about 179.
  const struct {
    const char* name;
    int16_t change;  // cents a key beyond 100
    int key;
    int32_t shift;  // 1/256 semitone
    int32_t semitones, fraction;
  } cases[] = {
      {"a semitone a key", 0, 81, 0, 12, 0},
      {"a semitone a key, shifted", 0, 60, 0x0180, -8, 128},
      {"a semitone a key, shifted down", 0, 69, -0x0040, -1, 192},
      {"half a semitone a key, up", -50, 81, 0, 6, 0},
      {"half a semitone a key, down", -50, 57, 0, -6, 0},
      {"ten cents a key", -90, 82, 0, 1, 77},
      {"ten cents a key, below the root", -90, 56, 0, -2, 179},
      {"no tracking", -100, 20, 0x0100, 1, 0},
      {"two semitones a key", 100, 63, 0, -12, 0},
  };
  for (const auto& c : cases) {
    SynthVoice v{};
    v.sampleRate = rate;
    v.rootKey = 69;
    v.scaleTuningChange = c.change;
    EXPECT_EQ(VoiceKeyStep(v, c.key, c.shift), PitchStep(rate, c.semitones, c.fraction)) << c.name;
  }
}

TEST(SynthVoices, APlayingNoteBelowLevel256IsFreedAtItsSustainPoint) {
  VoiceOverSample f({std::vector<int16_t>(100, 1000)}, 65536);
  f.v.level = 25400;
  // No attack, a one-step decay to the sustain pair at level 0.
  SetupEnvelope(&f.v.amplitudeEnvelope, -1, 32767, 100, 0, false, nullptr, 1000, nullptr, nullptr);
  int steps = 0;
  // The limit of 10 ends the loop if the voice is never freed; the count of 3 then fails the test
  // instead of hanging it.
  while (f.v.state != kVoiceFree && steps < 10) {
    UpdateVoiceControl(&f.v);
    ++steps;
  }
  EXPECT_EQ(steps, 3);
}

// A hold of 3 lasts through two control steps and runs out on the third. Release clears the loop
// length, so the walk no longer jumps back at the end but frees the voice there; the end is then
// the last frame, 2 * 100 - 2 = 198.
TEST(SynthVoices, AHeldVoiceReleasesWhenItsHoldRunsOut) {
  VoiceOverSample f({std::vector<int16_t>(100, 1000)}, 65536);
  f.v.level = 25400;
  SetupEnvelope(&f.v.amplitudeEnvelope, -1, 0, 100, 0, false, nullptr, 1000, nullptr, nullptr);
  f.v.state = kVoiceHeld;
  f.v.holdCount = 3;
  // Set to a value other than 0 so that its clearing on release can be seen.
  f.v.loopLength = 20;
  UpdateVoiceControl(&f.v);
  UpdateVoiceControl(&f.v);
  EXPECT_EQ(f.v.state, kVoiceHeld);
  UpdateVoiceControl(&f.v);
  EXPECT_EQ(f.v.state, kVoiceReleased);
  EXPECT_EQ(f.v.loopLength, 0) << "the sample runs out";
  EXPECT_EQ(f.v.end, 198);
}

}  // namespace synth_voices_test
