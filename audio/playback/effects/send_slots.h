// Send-effect slots: the delays, feedback delays and reverbs that buses
// share. A bus sends part of its output into a slot; the slot's output goes
// straight into the master mix. Slot operations run under the render lock.
#pragma once

#include <cstdint>

#include "audio/playback/mixer/bus_effect_stages.h"

constexpr int kSlotDelay = 1;          // ReverbDelai
constexpr int kSlotFeedbackDelay = 2;  // ReverbDelaiMult
constexpr int kSlotReverb = 3;         // Reverb
constexpr int kSlotMaxLines = 5;
constexpr int kSlotMaxChannels = 32;

struct DelayLine {
  int32_t length;    // values
  int32_t* buffer;   // null when it could not be allocated
  int32_t feedback;  // 1/256
  int32_t write;
  int32_t read;
};

struct EffectSlot {
  int32_t kind;
  int32_t time;    // ms; a reverb's rounded
  int32_t amount;  // percent
  uint8_t pingPong;
  int32_t tailSteps;
  int32_t damping;  // 1/256
  int16_t lineCount;
  DelayLine lines[kSlotMaxLines];
  int32_t tailCounter;
  // The step's summed sends, interleaved: a step's frames x the channels.
  int32_t* input;
  int32_t inputFrames;
  float lowPass[kSlotMaxChannels];
  float slowAverage[kSlotMaxChannels];
};

// The slot table's records (null when there are none) and count.
EffectSlot* EffectSlots();
int16_t EffectSlotCount();
// The output the slots were started for.
int32_t EffectSlotRateHz();
int EffectSlotChannels();
// Steps a slot rings after its last input; 0 for an index outside the table.
int32_t EffectSlotTailSteps(int32_t slot);

// Steps until the echoes of a feedback delay fall by 40 dB.
int32_t MultiTapTail(int32_t timeMs, int32_t amount);
// A reverb's time as slots share it: to 100 ms up to 500 ms, else to 500 ms.
int32_t RoundReverbTime(int32_t timeMs);
