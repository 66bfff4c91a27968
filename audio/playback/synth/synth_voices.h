// The synthesizer's voices: one note of a sampled instrument each, read
// from a 16-bit sample (or two mixed by a fixed crossfade), resampled by a
// 16.16 phase step and shaped by envelopes, vibrato and tremolo. Voices
// name their score, staff, note and instrument by index; those are looked
// up again under the render lock, never kept as pointers into tables that
// move.
#pragma once

#include <cstdint>

#include "audio/playback/synth/envelopes.h"
#include "audio/playback/synth/lfo.h"
#include "engine/model/model_records.h"
#include "toolbox/core/memory.h"

constexpr int kSignalBits = 30;

enum VoiceState : int16_t { kVoiceFree = 0, kVoicePlaying = 1, kVoiceHeld = 2, kVoiceReleased = 3 };

struct SynthVoice {
  int32_t instrumentIndex;
  int32_t lastValue;  // last interpolated sample value, where the next output's mean starts
  int32_t note;       // object index in the staff, -1 none
  int16_t tag;
  uint8_t sustainThroughRelease;
  int16_t pedalRelease;  // release steps while the pedal is down, and without it
  int16_t normalRelease;
  int16_t instrumentIndex16;
  int16_t exclusiveGroup;
  int16_t level;  // 0 .. 32258
  int32_t attackEnd;  // bytes
  int32_t position;   // bytes from the first sample, even
  int32_t end;        // bytes: loop end when looping, else the last sample
  int32_t loopLength;  // bytes, 0 no loop
  uint16_t loopFraction;  // 1/65536 sample
  Handle sample;
  int16_t sampleIndex;  // its slot in the instrument
  int16_t crossfadeGain;  // the primary's share in 1/256
  Handle secondSample;
  int16_t keyAtStart;
  int32_t baseStep;
  EnvelopeRecord amplitudeEnvelope;
  EnvelopeRecord pitchEnvelope;  // 1/256 semitone
  EnvelopeRecord vibratoEnvelope;
  EnvelopeRecord tremoloEnvelope;
  LFORecord vibrato;
  LFORecord tremolo;
  int32_t timeStamp;
  int32_t releaseStep;  // steps until the loop is switched off, -1 never
  int16_t key;
  int32_t step;  // 16.16 source samples per output sample
  int16_t state;
  int16_t envelopeLevel;  // 0 .. 32767
  int16_t currentGain;
  int32_t gainStep;  // 16.16 per sample
  int16_t pan;
  int16_t elevation;
  uint16_t phase;
  Partition score;  // the score whose staff and instrument table the indexes name
  int16_t staff;    // staff index, -1 none
  int16_t layerNumber;
  int32_t residual;  // declick offset added at the next step
  int16_t holdCount;
  // What the sample's header said when the voice started.
  uint32_t sampleRate;
  int8_t rootKey;
  int16_t scaleTuningChange;  // the zone's, cents a key beyond 100
  uint32_t frameCount;
  uint32_t secondFrameCount;
};

// The voice's staff and instrument, null when it has none or they are gone.
Portee VoiceStaff(const SynthVoice& voice);
ScoreInstrument* VoiceInstrument(const SynthVoice& voice);
// The phase step that plays the voice's sample at key, raised by shift
// (1/256 semitone), the zone's tuning per key applied from the root key.
int32_t VoiceKeyStep(const SynthVoice& voice, int key, int32_t shift);
// The 16-bit value at a byte position of the primary sample.
int16_t VoiceSampleValue(const SynthVoice& voice, int32_t position);

void UpdateVoiceControl(SynthVoice* voice);
// Adds count output values of the voice into buffer.
void MixVoiceInterpolated(SynthVoice* voice, int32_t* buffer, int count, int signalBits);
void MixVoiceTwoLayers(SynthVoice* voice, int32_t* buffer, int count, int signalBits);
// The voices' part of one render step into a single mono buffer of
// frames values (double-rate quality is not mixed here): each sounding
// voice updated, ramped to its new gain, declicked and mixed.
void MixVoicesIntoBuffer(int32_t* buffer, int frames);
// True while any voice of the table sounds.
bool AnyVoiceSounding();
