// The triangle LFO of vibrato and tremolo, stepped once per 5-ms step.
#pragma once

#include <cstdint>

struct LFORecord {
  int32_t rate;  // phase change per step
  int16_t depth;
  int16_t currentDepth;  // depth scaled by the depth envelope
  int32_t phase;  // -65535 .. 65535
  int16_t output;
  uint8_t rising;
};

int16_t StepLFO(LFORecord* lfo);
