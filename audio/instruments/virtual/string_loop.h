// The delay line at the heart of a modelled string: a circular buffer
// whose content recirculates once per period through a one-pole low-pass
// filter and a gain. Its integer length and fractional rate set the pitch,
// its coefficient the brightness and its gain the decay time.
#pragma once

#include <cstdint>

struct StringLoop {
  uint8_t kind;         // 1: the length is twice the half period
  float maxHalfPeriod;  // samples; sets the capacity and the pickup distances
  int16_t capacity;     // int(2 x maxHalfPeriod) + 3
  float* samples;       // capacity values, owned
  float halfPeriod;
  int16_t length;  // at most capacity - 2
  int16_t cursor;  // write position, moving down and wrapping
  float gainTarget, gainStep, gain;
  float coefTarget, coefStep, coef;  // 1: no filtering
  float state;                       // filter memory
  float phase;                       // 0 .. 1 of a step
  float rate;                        // steps per output sample, at least 1
  float pitchFactor;
};

// The longest half period a loop holds: its capacity is a 16-bit count.
constexpr float kLongestHalfPeriod = 16382.0f;

// A cleared loop of that longest half period, tuned; null for a half period
// outside 1 .. kLongestHalfPeriod samples, or without memory ("NewPtr: plus
// de place memoire").
StringLoop* NewStringLoop(float maxHalfPeriod, float frequency, float sharpness, float decay, float sampleRate);
void DisposeStringLoop(StringLoop* loop);
// A new length of 2 x halfPeriod rounded up, at most capacity - 2 (the
// half period cut to match) and at least 2. With keep, the sounding content
// is kept: cut at its middle when shorter, opened there with a zeroed gap
// when longer, with fade-ins of at least 10 samples on both sides of the
// splice that reach no closer than micReach (the string's farthest
// microphone, 0 .. 1) to the ends. Returns the new length.
int16_t SetLoopLength(StringLoop* loop, bool keep, float halfPeriod, float micReach);
// The filter coefficient from the sharpness and the gain from the decay
// (20 dB lost after (9 x decay + 1) x 3 seconds; decay -1 is silent).
// Rising values apply at once, falling ones ramp over two loop lengths.
void SetLoopToneAndDecay(StringLoop* loop, float frequency, float sharpness, float decay, float sampleRate);
