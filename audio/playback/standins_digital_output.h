// Stand-in until the digital output exists: the live output configuration,
// the synthesizer's voice table and the output's initialisation, which here
// only allocates the voices and builds the pitch tables (no device opens).
#pragma once

#include <cstdint>

struct SynthVoice;

struct DigitalOutputConfig {
  uint32_t rate;  // 16.16 Hz, or 0xF0000000 | Hz above 65535 Hz
  int16_t bits;
  uint8_t channelsMinusOne;
  uint32_t speakerMask;
  int16_t voices;
  int32_t quality;  // 0 low, 1 normal, 2 and above double-rate voices
  uint8_t effects;
  int16_t tuning;  // A in tenths of a hertz
  int32_t leadTime;  // ms
};

DigitalOutputConfig& LiveOutputConfig();
// 44100 Hz, 16 bits, stereo, 32 voices, quality 1, tuning 4400.
void SetDefaultOutputConfig(DigitalOutputConfig* config);
uint32_t SpeakerMaskOfLayout(int layout);

// A zeroed table of the config's voice count when the count changed; the
// previous voices are gone.
void AllocMixerVoiceTable(const DigitalOutputConfig& config);
SynthVoice* SynthVoices();
int SynthVoiceCount();
// Idempotent while initialised; false when the pitch tables cannot be built.
bool InitDigitalOutput();
void CloseDigitalOutput();
