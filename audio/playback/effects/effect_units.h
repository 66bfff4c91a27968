// The unit converters that turn effect settings (hertz, percent, µs, ms)
// into the bus stages' fixed-point values at the output rate, the decibel
// table, and the mixer overrides a bus control reads.
#pragma once

#include <cstdint>

#include "audio/playback/mixer/bus_effect_stages.h"

// Results round as floor(x + 0.5) in single precision, as the stages expect.
int32_t CutoffFromFrequency(int32_t hz, int32_t rateHz);
int32_t ResonanceFactor(int32_t resonance, int32_t rateHz);
int32_t ClipLevel(int32_t drivePercent);
int32_t DriveMakeupLevel(int32_t levelPercent, int32_t threshold);
int32_t MicrosecondsToDelay(int32_t microseconds, int32_t rateHz);  // 16.16 samples
int32_t PercentTo256(int32_t percent);
int32_t PanFromPercent(int32_t percent);  // -100 ... 100 to 0 ... 32767
int32_t SweepStep(int32_t periodMs, int32_t low, int32_t high);

// 20001 gains, entry k (-10000 ... 10000) = 10^(k / 2000), the gain of
// k/100 dB; filled once. The table's centre (0 dB) is returned.
const float* DecibelTable();
// The gain of `db` decibels through the table (clamped to its range).
float DecibelGain(float db);

// The value `x` truncated toward zero into int32, saturating; 0 for NaN.
int32_t SaturatingTruncate(double x);
// A float signal value clamped to ±2147483520 and truncated, as every sum
// of the synthesizer is; inline, since the stages call it for every value.
inline int32_t ClampSignal(float x) {
  constexpr float kSignalLimit = 2147483520.0f;
  if (x != x) return 0;  // NaN
  if (x > kSignalLimit) return 2147483520;
  if (x <= -kSignalLimit) return -2147483520;
  return static_cast<int32_t>(x);
}
// round((now - start) × delta / duration) + from: where a glide stands.
int32_t RampValue(int32_t now, int32_t start, int32_t duration, int32_t from, int32_t delta);

// The mixer override of `key` for the bus's staff, or kUnsetParam when the
// override is absent or overrides do not apply.
int BusOverride(const BusStepContext& context, uint32_t key);
