// The synthesizer with a live output of 44100 Hz, its voices cleared, and
// small samples made here: a ramp or a constant, looped or not.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "audio/instruments/sound_samples.h"
#include "audio/instruments/synth_sample_services.h"
#include "audio/playback/player/play_state.h"
#include "audio/playback/output/digital_output.h"
#include "audio/playback/synth/pitch_tables.h"
#include "audio/playback/synth/synth_sound_services.h"
#include "audio/playback/synth/synth_voices.h"

// The defaults give an unlooped sample at the output's own rate, so a test names only what it
// changes.
struct SampleSpec {
  std::vector<int16_t> frames;
  uint32_t rateHz = 44100;
  int8_t rootKey = 69;
  int8_t highestKey = 0;
  uint32_t loopStart = 0;
  uint32_t loopEndWord = 0;  // the fraction byte above the 24-bit end
};

// Lays out the header, the 16-bit frames and the spare bytes in one handle, which the caller must
// dispose of. NewHandleClear zeroes the block, so interpolation reading just past the last frame
// meets zeros.
inline Handle MakeSample(const SampleSpec& s) {
  Handle h = NewHandleClear(static_cast<Size>(kSampleHeaderSize + 2 * s.frames.size() + kSampleSpareBytes));
  SampleHeader header{};
  header.bits = 16;
  header.rate = SampleRateFromHz(s.rateHz);
  header.rootKey = s.rootKey;
  header.highestKey = s.highestKey;
  header.loopStart = s.loopStart;
  header.loopEnd = s.loopEndWord;
  header.frameCount = static_cast<uint32_t>(s.frames.size());
  WriteSampleHeader(h, header);
  std::memcpy(reinterpret_cast<uint8_t*>(*h) + kSampleHeaderSize, s.frames.data(), 2 * s.frames.size());
  return h;
}

// The values must fit 16 bits: with a step of 1000 frames 0 to 32 do, and frame 33 would be 33000,
// past 32767.
inline std::vector<int16_t> Ramp(int count, int step) {
  std::vector<int16_t> v(count);
  for (int i = 0; i < count; ++i) v[i] = static_cast<int16_t>(i * step);
  return v;
}

// The member initializers save the global state before the constructor body changes it, and the
// destructor puts it back, so tests do not depend on their order.
struct SynthFixture {
  DigitalOutputConfig saved = LiveOutputConfig();
  SynthSoundServices savedServices = gSynthSoundServices;
  double savedClock = gPlayState.clock;

  SynthFixture() {
    InstallSynthSoundServices();
    SetDefaultOutputConfig(&LiveOutputConfig());
    // One channel. This has to follow the defaults, which would overwrite it, and precede the
    // initialization that uses it.
    LiveOutputConfig().channelsMinusOne = 0;
    EXPECT_TRUE(InitDigitalOutput());
    EXPECT_TRUE(BuildPitchTables(4400));
    ClearVoices();
    gPlayState.clock = 1000;
  }
  ~SynthFixture() {
    ClearVoices();
    LiveOutputConfig() = saved;
    gSynthSoundServices = savedServices;
    gPlayState.clock = savedClock;
  }
  static void ClearVoices() {
    if (SynthVoices()) std::memset(SynthVoices(), 0, sizeof(SynthVoice) * SynthVoiceCount());
  }
  // Counts held and released voices as well as playing ones; only kVoiceFree is left out.
  static int Sounding() {
    int n = 0;
    for (int i = 0; i < SynthVoiceCount(); ++i) n += SynthVoices()[i].state != kVoiceFree;
    return n;
  }
};
