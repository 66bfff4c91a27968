// The output configuration's step and buffer sizes, latency presets and
// lead times, and the refill's overload rule.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "audio/playback/mixer/mix_buses.h"
#include "audio/playback/output/digital_output.h"
#include "audio/playback/player/play_state.h"

namespace digital_output_sizes {

// A step is 5 ms long and its byte count is frames times channels times bytes per sample. The
// buffer's steps come from the latency shared out among the buffers: in the 44100 row 360 ms over
// 2 buffers is 180 ms, so 36 steps, and 36 steps of 880 bytes give 31680.
TEST(DigitalOutputSizes, FollowRateBitsChannelsAndBuffers) {
  struct Case {
    uint32_t rate;
    int bits;
    int channels;
    int buffers;
    int latency;
    // The sample counts here are frames, one value for every channel together: 36 steps of 220
    // give 7920 in the stereo row, not twice that. The silence value is 128 for 8 bits, whose
    // samples are unsigned, and 0 for the wider ones.
    int samplesPerStep, bytesPerStep, steps, bytesPerBuffer, samplesPerBuffer, silence;
  };
  const Case cases[] = {
      {0xF0017700, 24, 2, 4, 1500, 480, 2880, 75, 216000, 36000, 0},
      {44100u << 16, 16, 2, 2, 360, 220, 880, 36, 31680, 7920, 0},
      {48000u << 16, 8, 1, 2, 600, 240, 240, 60, 14400, 14400, 128},
      {22050u << 16, 16, 1, 4, 30, 110, 220, 2, 440, 220, 0},  // below 10 ms a buffer: still 2 steps
      {11025u << 16, 32, 6, 0, 500, 55, 1320, 50, 66000, 2750, 0},  // no buffer count: as 2
      {32000u << 16, 16, 2, 4, 1500, 220, 880, 75, 66000, 16500, 0},  // another rate takes 220 frames
  };
  for (const Case& c : cases) {
    // Each case starts from the defaults again, so no size computed for the row before can make
    // this one pass.
    DigitalOutputConfig config{};
    SetDefaultOutputConfig(&config);
    config.rate = c.rate;
    config.bits = static_cast<int16_t>(c.bits);
    config.channelsMinusOne = static_cast<uint8_t>(c.channels - 1);
    config.buffers = static_cast<int16_t>(c.buffers);
    config.latency = static_cast<int16_t>(c.latency);
    // The sizes are derived from the five fields set above, so a change to one of them takes
    // effect only through this call.
    ComputeOutputSizes(&config);
    EXPECT_EQ(config.samplesPerStep, c.samplesPerStep) << c.rate;
    EXPECT_EQ(config.bytesPerStep, c.bytesPerStep) << c.rate;
    EXPECT_EQ(config.stepsPerBuffer, c.steps) << c.rate;
    EXPECT_EQ(config.bytesPerBuffer, c.bytesPerBuffer) << c.rate;
    EXPECT_EQ(config.samplesPerBuffer, c.samplesPerBuffer) << c.rate;
    EXPECT_EQ(config.silence, c.silence) << c.rate;
  }
}

// The lead time is the latency less one buffer's share: 1500 ms over 4 buffers is 375 ms each, and
// three of them make 1125 ms. With 2 buffers it is half the latency.
TEST(DigitalOutputSizes, LatencyPresetsGiveTheirLeadTimes) {
  struct Case {
    int preset;
    int buffers, latency, lead;
  };
  for (const Case& c : {Case{0, 4, 1500, 1125}, Case{1, 2, 600, 300}, Case{2, 2, 360, 180}}) {
    // The config is left zeroed here, without the defaults, so all three values must come from the
    // preset itself.
    DigitalOutputConfig config{};
    SetLatencyPreset(&config, c.preset);
    EXPECT_EQ(config.buffers, c.buffers) << c.preset;
    EXPECT_EQ(config.latency, c.latency) << c.preset;
    EXPECT_EQ(config.leadTime, c.lead) << c.preset;
  }
  DigitalOutputConfig config{};
  SetDefaultOutputConfig(&config);
  EXPECT_EQ(config.leadTime, 1125) << "the start-up value is preset 0";
  SetLatencyPreset(&config, 3);
  EXPECT_EQ(config.buffers, 4) << "an unknown preset changes nothing";
  EXPECT_EQ(LeadTimeOf(0, 0), 250) << "0 buffers count as 2, latency 0 as 500 ms";
  // 7 ms over 3 buffers would be 2 ms each, which is raised to 5, and the lead is two buffers of
  // that, 10 ms.
  EXPECT_EQ(LeadTimeOf(3, 7), 10) << "at least 5 ms a buffer";
}

// Channels are dealt out to the set bits of the mask from the lowest up. 1855 has bits 0 to 5 and
// 8 to 10 set, nine in all, so bit 8 gets channel 6 and bit 10 gets channel 8, while the clear
// bits 6, 7 and 11 map to 255.
TEST(DigitalOutputSizes, ChannelMapsFollowTheSpeakerMask) {
  DigitalOutputConfig config{};
  SetDefaultOutputConfig(&config);
  config.channelsMinusOne = 8;
  config.speakerMask = SpeakerMaskOfLayout(8);
  ASSERT_EQ(config.speakerMask, 1855u);
  ComputeOutputSizes(&config);
  const int expected[] = {0, 1, 2, 3, 4, 5, 255, 255, 6, 7, 8, 255};
  for (int bit = 0; bit < 12; ++bit) EXPECT_EQ(config.speakerToChannel[bit], expected[bit]) << bit;
  EXPECT_EQ(config.channelToSpeaker[6], 8);
  EXPECT_EQ(config.channelToSpeaker[8], 10);
  EXPECT_EQ(SpeakerMaskOfLayout(9), 0u);
  EXPECT_EQ(SpeakerMaskOfLayout(-1), 0u);
}

// A started offline output over no score, with its state put back.
struct RunningOutput {
  // Both copies are member initialisers, so they are taken before the constructor body overwrites
  // the globals.
  DigitalOutputConfig saved = LiveOutputConfig();
  DigitalOutputState savedState = gDigitalOutput;
  RunningOutput() {
    SetDefaultOutputConfig(&LiveOutputConfig());
    gDigitalOutput = DigitalOutputState{};
    // This has to stand between the reset, which would clear it, and the initialisation that
    // follows.
    gDigitalOutput.offline = true;
    EXPECT_TRUE(InitDigitalOutput());
    SetDigitalOutputRunning(true);
  }
  ~RunningOutput() {
    // The close works on the live state, so it must run before the saved state is put back over
    // it.
    CloseDigitalOutput();
    gDigitalOutput = savedState;
    LiveOutputConfig() = saved;
  }
};

TEST(DigitalOutputRefill, OverloadOnceTwoPercentOfTheStepsWereMissed) {
  struct Case {
    int32_t counted, missed;
    bool overload;
  };
  // Two percent of 1001 steps is 20.02, so 20 missed steps pass and 21 do not. With 1000 counted
  // steps no verdict is given yet, even if all were missed.
  for (const Case& c : {Case{1001, 20, false}, Case{1001, 21, true}, Case{1000, 1000, false}}) {
    RunningOutput output;
    gDigitalOutput.countedSteps = c.counted;
    gDigitalOutput.missedSteps = c.missed;
    // The refill is given no size, so the buffer must hold the bytesPerBuffer of the device's
    // config.
    std::vector<uint8_t> buffer(static_cast<size_t>(DeviceOutputConfig().bytesPerBuffer));
    RefillOutputBuffer(buffer.data());
    EXPECT_EQ(gDigitalOutput.overload, c.overload) << c.counted << " " << c.missed;
    // After a verdict the count starts afresh, and this refill's own steps are then the only ones
    // in it.
    if (c.counted > 1000) { EXPECT_EQ(gDigitalOutput.countedSteps, DeviceOutputConfig().stepsPerBuffer); }
  }
}

TEST(DigitalOutputRefill, OverloadedOutputIsSilenceUntilInitialisedAgain) {
  RunningOutput output;
  gDigitalOutput.overload = true;
  // The 0x55 filling tells a buffer written with silence from one left alone.
  std::vector<uint8_t> buffer(static_cast<size_t>(DeviceOutputConfig().bytesPerBuffer), 0x55);
  RefillOutputBuffer(buffer.data());
  EXPECT_EQ(std::vector<uint8_t>(buffer.size(), 0), buffer);
  // The close is needed first, since initialising an output that is already up keeps what it has.
  CloseDigitalOutput();
  EXPECT_TRUE(InitDigitalOutput());
  EXPECT_FALSE(gDigitalOutput.overload);
}

TEST(DigitalOutputRefill, BufferBeforeTheOutputRunsComesBackUnchangedAndIsNotMissed) {
  RunningOutput output;
  SetDigitalOutputRunning(false);
  std::vector<uint8_t> buffer(static_cast<size_t>(DeviceOutputConfig().bytesPerBuffer), 0x55);
  RefillOutputBuffer(buffer.data());
  EXPECT_EQ(std::vector<uint8_t>(buffer.size(), 0x55), buffer);
  EXPECT_EQ(gDigitalOutput.missedSteps, 0);
}

TEST(DigitalOutputRefill, RefillInsideARefillIsMissed) {
  RunningOutput output;
  // Setting the flag by hand stands for an outer refill still at work. The inner one leaves the
  // buffer alone, but its steps enter both counts, so it weighs on the overload rule.
  gDigitalOutput.reentry = true;
  std::vector<uint8_t> buffer(static_cast<size_t>(DeviceOutputConfig().bytesPerBuffer), 0x55);
  RefillOutputBuffer(buffer.data());
  gDigitalOutput.reentry = false;
  EXPECT_EQ(std::vector<uint8_t>(buffer.size(), 0x55), buffer);
  EXPECT_EQ(gDigitalOutput.missedSteps, DeviceOutputConfig().stepsPerBuffer);
  EXPECT_EQ(gDigitalOutput.countedSteps, DeviceOutputConfig().stepsPerBuffer);
}

TEST(DigitalOutputRefill, RunningOutputRendersEveryStepOfTheBuffer) {
  RunningOutput output;
  gPlayState.run = 0;
  std::vector<uint8_t> buffer(static_cast<size_t>(DeviceOutputConfig().bytesPerBuffer), 0x55);
  RefillOutputBuffer(buffer.data());
  EXPECT_EQ(std::vector<uint8_t>(buffer.size(), 0), buffer) << "no voice sounds: silence throughout";
  EXPECT_EQ(gMixBusCount, 1) << "no score plays: bus 0 alone";
}

TEST(DigitalOutputInit, PauseStopsTheRefillsRendering) {
  RunningOutput output;
  // Pausing clears only the running state. The output stays initialised, and a refill then hands
  // back the buffer as it came.
  PauseDigitalOutput();
  EXPECT_FALSE(gDigitalOutput.running);
  EXPECT_TRUE(gDigitalOutput.initialised);
  std::vector<uint8_t> buffer(static_cast<size_t>(DeviceOutputConfig().bytesPerBuffer), 0x55);
  RefillOutputBuffer(buffer.data());
  EXPECT_EQ(buffer[0], 0x55);
}

// The same voice array after a second initialisation shows that nothing was allocated again. The
// explicit close here is followed by the one in RunningOutput's destructor, so closing twice has
// to work.
TEST(DigitalOutputInit, IsIdempotentAndCloseFreesVoicesAndBuses) {
  RunningOutput output;
  SynthVoice* voices = SynthVoices();
  EXPECT_TRUE(InitDigitalOutput());
  EXPECT_EQ(SynthVoices(), voices);
  EXPECT_EQ(SynthVoiceCount(), 32);
  CloseDigitalOutput();
  EXPECT_FALSE(gDigitalOutput.initialised);
  EXPECT_EQ(SynthVoices(), nullptr);
  EXPECT_EQ(gMixBuses, nullptr);
}

}  // namespace digital_output_sizes
