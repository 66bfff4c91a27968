// What the synthesizer asks of the instruments and sound banks: the loaded
// base, an instrument's samples from it, their 16-bit playing form with
// its velocity companions, and the checked facts of a playing sample.
// Installed at start; until then no base is available and nothing plays.
#pragma once

#include <cstdint>

#include "engine/model/score_instruments.h"
#include "toolbox/core/memory.h"

struct VoiceSampleFacts {
  uint32_t rate;  // 16.16 Hz, or 0xF0000000 | Hz
  int8_t rootKey;
  int8_t highestKey;
  uint32_t loopStart;    // frames
  uint32_t loopEndWord;  // 24-bit loop end, the fraction byte above it
  uint32_t frameCount;
};

// Table: call up to audio/instruments, which calls down into this one.
struct SynthSoundServices {
  bool (*SoundBaseAvailable)();
  // The instrument's sample set and source samples; false with a message.
  bool (*LocateInstrumentSound)(ScoreInstrument* record);
  // The sample as plain 16-bit frames at its own rate; null on failure.
  Handle (*ConvertToPlaySample)(Handle source);
  // The high and low velocity companions of every playing sample.
  bool (*WriteSampleTempFile)(ScoreInstrument* record, int16_t soundId);
  // True when the sample is plain 16-bit data whose frames, loop and spare
  // frame lie inside the handle; a voice reads nothing else.
  bool (*ReadPlaySample)(Handle sample, VoiceSampleFacts* facts);
};
extern SynthSoundServices gSynthSoundServices;
SynthSoundServices DefaultSynthSoundServices();
