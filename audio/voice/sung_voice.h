// The records of a sung voice that its step-by-step shaping works on: the
// voice's parameters (the keys of its voice file, with the running state
// of the glide and the jitter walks beside them), the per-step parameter
// frame, and the voice itself with its envelope and pitch-curve fields.
// Only the fields the shaping reads or writes are named; the others are
// kept as reserved slots so that the named ones stay in place.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"
#include "engine/model/voice_params.h"

// One step's parameter frame: 32-bit fields, numbered as the frame
// synthesis numbers them.
struct VoiceFrame {
  int32_t pitch;    // 0: hundredths of a hertz
  int32_t voicing;  // 1: voicing level
  int32_t reserved2[2];
  int32_t jitterFrequency1;  // 4: moved by the F1 jitter walk
  int32_t reserved5;
  int32_t jitterFrequency2;  // 6: moved by the F2 jitter walk
  int32_t reserved7[7];
  int32_t level14;  // 14, 16, 29: integer level values
  int32_t reserved15;
  int32_t level16;
  int32_t reserved17[12];
  int32_t level29;
  float flutterControl;  // 30: becomes FlutterDepth when the frame is synthesized
  float outputLevel;     // 31
  int32_t reserved32;
  float stepLevel;  // 33: the step's level
};

// Vibrato or tremolo of a note: delay, fade-in and period in hundredths of
// a second, amount (cents from lowest to highest pitch for vibrato, percent
// for tremolo). A period of 0 means none.
struct VibratoValues {
  int16_t delay;
  int16_t fadeIn;
  int16_t period;
  int16_t amount;
};

// Envelope stages.
constexpr int16_t kEnvelopeBeforeNote = -1;
constexpr int16_t kEnvelopeAttack = 0;
constexpr int16_t kEnvelopeDecay = 1;
constexpr int16_t kEnvelopeRelease = 2;

struct SungVoice {
  // The render block: the step's frame, then the voice's parameters.
  VoiceFrame frame;
  VoiceParams params;
  // The note's amplitude envelope.
  float envLevel;
  int16_t envStage;
  uint8_t envAdvance;      // enter the next stage at the next step
  uint8_t envVowelAttack;  // the attack under way is a vowel's
  float envStep;
  float envTarget;
  int32_t envStepCount;  // steps of the note done
  int32_t envNoteSteps;  // steps of the note
  // Pitch curves.
  uint8_t curvesOn;
  int32_t samplePosition;  // at 44100 Hz, at the start of the block
  Portee staff;
  Portee curveStaff;
  int16_t curveA;  // on curveStaff; negative: none
  int16_t curveB;  // on the voice's own staff; negative: none
};
