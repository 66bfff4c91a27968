// The pitch tables for the output's tuning, and the output format stepping
// down until the device accepts it and the processor affords eight voices.
#include <cmath>
#include <string>

#include "audio/playback/synth/output_format.h"
#include "audio/playback/output/wave_output.h"
#include "platform/wave_output_table.h"
#include "tests/audio_playback/synth_fixture.h"
#include "toolbox/core/toolbox_init.h"

namespace output_format_test {

// Entry 128 is the unpitched step, 65536 or 1.0 in 16.16 fixed point, and each entry is a
// semitone: 12 up doubles it, 12 down halves it. Values are cut off, not rounded, so one semitone
// up is 69432 although the product is about 69432.97.
TEST(PitchTables, Tuning4400PutsOctavesOnPowersOfTwo) {
  SynthFixture f;
  ASSERT_TRUE(BuildPitchTables(4400));
  const int32_t* step = PitchStepTable();
  EXPECT_EQ(step[128], 65536);
  EXPECT_EQ(step[140], 131072);
  EXPECT_EQ(step[116], 32768);
  EXPECT_EQ(step[129], static_cast<int32_t>(std::pow(2.0, 1 / 12.0) * 65536));
  const float* fine = FineTuneTable();
  EXPECT_FLOAT_EQ(fine[0], 1.0f);
  // Entry 256 is a full semitone and entry 2 exactly one cent, while 2/256 of a semitone would be
  // about 0.78 cent. The table is therefore not evenly spaced.
  EXPECT_FLOAT_EQ(fine[256], static_cast<float>(std::pow(2.0, 1 / 12.0)));
  EXPECT_FLOAT_EQ(fine[2], static_cast<float>(std::pow(2.0, 1 / 1200.0)));
  EXPECT_GT(fine[1], fine[0]);
  EXPECT_LT(fine[1], fine[2]);

  // Building again replaces the tables, so the step table is fetched anew. The expected step is
  // 65536 * 4420 / 4400, cut to 65833.
  ASSERT_TRUE(BuildPitchTables(4420));
  EXPECT_EQ(PitchStepTable()[128], static_cast<int32_t>(65536.0 * 4420 / 4400));
}

TEST(PitchTables, StepsFollowTheSampleAndOutputRates) {
  SynthFixture f;
  EXPECT_EQ(PitchStep(SampleRateFromHz(44100), 0, 0), 65536);
  // Half the sample rate and an octave up cancel out: 0.5 * 2 = 1.
  EXPECT_EQ(PitchStep(SampleRateFromHz(22050), 12, 0), 65536);
  // The two lowest bits of a step are cleared: 142663 becomes 142660.
  EXPECT_EQ(PitchStep(SampleRateFromHz(96000), 0, 0), static_cast<int32_t>(65536.0f * 96000 / 44100) & ~3);
  EXPECT_EQ(PitchStep(SampleRateFromHz(44100), 500, 0), PitchStep(SampleRateFromHz(44100), 128, 0))
      << "offsets are clamped to the table";
  LiveOutputConfig().rate = 0;
  EXPECT_EQ(PitchStep(SampleRateFromHz(44100), 0, 0), 0) << "no output rate, no step";
}

TEST(OutputFormat, FlagsNameRateDepthAndChannels) {
  struct Case {
    uint32_t hz;
    int bits;
    bool stereo;
    uint32_t flags;
  };
  // Each flag word is one rate bit plus depth and channel bits: 22050 Hz, 16 bits, stereo is
  // 0x1000 + 0x400 + 0x4000 = 0x5400. The rate 32000 has no bit of its own, so only the depth
  // remains.
  for (const Case& c : {Case{11025, 8, false, 0xA00}, Case{22050, 16, true, 0x5400}, Case{44100, 16, false, 0x2400},
                        Case{48000, 8, true, 0x44200}, Case{96000, 16, true, 0x84400}, Case{32000, 16, false, 0x400}})
    EXPECT_EQ(OutputFormatFlags(c.hz, c.bits, c.stereo), c.flags) << c.hz;
  // 0xAC44 in the upper half is 44100. The rate 96000 does not fit in 16 bits, so it stands in the
  // low bits as 0x17700 below a leading F.
  EXPECT_EQ(OutputRateHz(0xAC440000), 44100u);
  EXPECT_EQ(OutputRateHz(0xF0017700), 96000u);
}

// A device that plays one format only.
uint32_t gAccepted = 0;
bool AcceptsOne(uint32_t flags) { return flags == gAccepted; }
// Everything but the format question is answered by the null device.
PlatformWaveOutputOps OneFormatDevice() {
  PlatformWaveOutputOps ops = *NullWaveOutput();
  ops.SupportsFormat = AcceptsOne;
  return ops;
}
const PlatformWaveOutputOps kOneFormatDevice = OneFormatDevice();

struct FormatFixture : SynthFixture {
  // These initializers run before the constructor body, so the name is saved before "null"
  // replaces it. All three settings outlive a test and must be put back.
  uint16_t savedSpeed = gProcessorSpeed;
  const PlatformWaveOutputOps* savedDevice = PlatformWaveOutput();
  std::string savedName = SelectedDeviceName(kWaveOutputDeviceType);
  FormatFixture() { SetSelectedDeviceName(kWaveOutputDeviceType, "null"); }
  ~FormatFixture() {
    gProcessorSpeed = savedSpeed;
    SetPlatformWaveOutput(savedDevice);
    SetSelectedDeviceName(kWaveOutputDeviceType, savedName.c_str());
  }
};

TEST(OutputFormat, ADeviceOfOneFormatGetsThatFormat) {
  FormatFixture f;
  gProcessorSpeed = 60000;
  gAccepted = OutputFormatFlags(22050, 8, false);
  SetPlatformWaveOutput(&kOneFormatDevice);
  EXPECT_TRUE(ChooseSupportedOutputFormat(SampleRateFromHz(44100)));
  const DigitalOutputConfig& c = LiveOutputConfig();
  EXPECT_EQ(OutputRateHz(c.rate), 22050u);
  EXPECT_EQ(c.bits, 8);
  EXPECT_EQ(c.channelsMinusOne, 0);
  EXPECT_EQ(c.speakerMask, 1u);
  EXPECT_EQ(c.voices, 64) << "at most 64 voices";

  // A format's flags include at least a depth bit, so none equals 0 and every attempt is refused.
  gAccepted = 0;
  EXPECT_FALSE(ChooseSupportedOutputFormat(SampleRateFromHz(44100))) << "a device that plays nothing";
}

// At 11025 Hz the sum is plain: 200 / 16 gives 12 voices, while 100 / 16 gives 6, under the eight
// required. The result is then false, but the lowest format is still left in the live
// configuration.
TEST(OutputFormat, ASlowProcessorStepsDownToMonoLowQualityAndLowerRates) {
  FormatFixture f;
  struct Case {
    uint16_t speed;
    uint32_t hz;
    int quality;
    int voices;
    bool enough;
  };
  // speed / 16 per channel, divided by rate, less a third at quality 1.
  for (const Case& c : {Case{48000, 96000, 1, 62, true}, Case{3000, 96000, 1, 8, true},
                        Case{2000, 22050, 0, 41, true}, Case{700, 22050, 0, 14, true},
                        Case{200, 11025, 0, 12, true}, Case{100, 11025, 0, 6, false}}) {
    gProcessorSpeed = c.speed;
    // One fixture serves all cases, so each call must start over from 96000 and not from the
    // format the last case ended with.
    EXPECT_EQ(ChooseSupportedOutputFormat(SampleRateFromHz(96000)), c.enough) << c.speed;
    const DigitalOutputConfig& out = LiveOutputConfig();
    EXPECT_EQ(OutputRateHz(out.rate), c.hz) << c.speed;
    EXPECT_EQ(out.quality, c.quality) << c.speed;
    EXPECT_EQ(out.voices, c.voices) << c.speed;
  }
}

}  // namespace output_format_test
