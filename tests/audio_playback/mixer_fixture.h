// A score whose mix buses are built for an output format chosen by the
// test; the live configuration, the buses and the master stage are put
// back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "audio/playback/mixer/block_renderer.h"
#include "audio/playback/mixer/master_effects.h"
#include "audio/playback/mixer/mix_buses.h"
#include "audio/playback/output/digital_output.h"
#include "audio/playback/synth/synth_voices.h"
#include "tests/audio_playback/play_fixture.h"

struct MixerFixture : PlayFixture {
  DigitalOutputConfig savedLive = LiveOutputConfig();
  DigitalOutputConfig config{};

  explicit MixerFixture(uint32_t rateHz = 44100, int bits = 16, int channels = 2) {
    SetDefaultOutputConfig(&config);
    config.rate = rateHz > 65535 ? 0xF0000000u | rateHz : rateHz << 16;
    config.bits = static_cast<int16_t>(bits);
    config.channelsMinusOne = static_cast<uint8_t>(channels - 1);
    config.speakerMask = SpeakerMaskOfLayout(channels - 1);
    ComputeOutputSizes(&config);
    AllocMixerVoiceTable(config);
    ClearVoicesOf();
  }
  ~MixerFixture() {
    ClearVoicesOf();
    FreeMixBuses();
    FreeMasterEffects();
    LiveOutputConfig() = savedLive;
    gPlayState.position = 0;
    gPlayState.document = nullptr;
  }

  static void ClearVoicesOf() {
    if (SynthVoices()) std::memset(SynthVoices(), 0, sizeof(SynthVoice) * static_cast<size_t>(SynthVoiceCount()));
  }
  // A voice that brings only its declick offset: value 0 of its bus gets
  // the whole residual, half a step later nothing.
  static SynthVoice& ResidualVoice(int index, int16_t staff, int32_t residual) {
    SynthVoice& v = SynthVoices()[index];
    v.state = kVoicePlaying;
    v.step = 65536;
    v.baseStep = 65536;  // the step the control keeps
    v.staff = staff;
    v.residual = residual;
    NoteVoiceSlotUsed(&v);  // as a started voice marks its slot
    return v;
  }

  bool Allocate(Partition which) { return AllocateMixBuses(which, config); }
  int Channels() const { return config.channelsMinusOne + 1; }
};
