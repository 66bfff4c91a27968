/*
 * Turns effect settings into the integers and gains the bus stages work with. The rate-dependent
 * converters scale by the output rate, most often in float, and end in SaturatingTruncate,
 * directly or through RoundSingle, so an extreme setting pins to an int32 limit instead of
 * wrapping. Decibels go through a table built on first use, which is the only state kept here.
 */
#include "audio/playback/effects/effect_units.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "audio/playback/synth/synth_voices.h"
#include "engine/model/param_curves.h"

namespace {

constexpr int kDecibelSteps = 10000;
constexpr int64_t kFullScale = int64_t{1} << (kSignalBits - 1);

int32_t RoundSingle(float x) { return SaturatingTruncate(std::floor(x + 0.5f)); }

}  // namespace

// The range is tested before the cast because converting an out-of-range double to int32 is
// undefined.
int32_t SaturatingTruncate(double x) {
  if (std::isnan(x)) return 0;
  if (x >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (x <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(x);
}

// Doubles keep elapsed * delta from overflowing. With now 150, start 100, duration 200, from 1000
// and delta -400 the result is 900. The time is not clamped, so the caller ends the glide, and
// duration must not be 0.
int32_t RampValue(int32_t now, int32_t start, int32_t duration, int32_t from, int32_t delta) {
  const double elapsed = static_cast<double>(now) - start;
  return SaturatingTruncate(std::floor(elapsed * delta / duration + 0.5) + from);
}

int32_t CutoffFromFrequency(int32_t hz, int32_t rateHz) {
  if (rateHz == 0) return hz != 0 ? 0x7FFFFFFF : 0;
  const int64_t h = RoundSingle(static_cast<float>(hz) * 44100.0f / static_cast<float>(rateHz));
  // The square needs 64 bits. 1000 Hz at 44100 gives 1000000 / 2954 = 338, then 84.
  return SaturatingTruncate(static_cast<double>((h * h / 2954) >> 2));
}

int32_t ResonanceFactor(int32_t resonance, int32_t rateHz) {
  const float base = 0.0025f * static_cast<float>(resonance) + 0.732421875f;
  if (base <= 0.0f) return 0;
  // Rates below 44100 raise the exponent above 1, pushing the factor further from 1; resonance 0
  // at 44100 gives 48000.
  const float exponent = rateHz > 0 ? std::pow(44100.0f / static_cast<float>(rateHz), 1.2f) : 1.0f;
  return SaturatingTruncate(65536.0 * std::pow(base, exponent));
}

int32_t ClipLevel(int32_t drivePercent) {
  const int64_t p = std::max<int64_t>(drivePercent, 0);
  // The cap of a quarter of full scale holds up to 15 percent; 99 percent gives a twenty-fifth.
  return static_cast<int32_t>(std::min(4 * kFullScale / (p + 1), kFullScale / 4));
}

int32_t DriveMakeupLevel(int32_t levelPercent, int32_t threshold) {
  if (threshold <= 0) return levelPercent > 0 ? 32767 : 256;
  const float unit = static_cast<float>(kFullScale) / 32768.0f;
  const float x = 10000.0f / (static_cast<float>(threshold) / unit) * 256.0f * static_cast<float>(levelPercent) / 100.0f;
  // 256 is the floor, so the makeup never falls below it, even for a negative level.
  if (!(x >= 256.0f)) return 256;
  if (x > 32767.0f) return 32767;
  return static_cast<int32_t>(x);
}

int32_t MicrosecondsToDelay(int32_t microseconds, int32_t rateHz) {
  return RoundSingle(static_cast<float>(microseconds) * static_cast<float>(rateHz) * 65536.0f * 0.000001f);
}

int32_t PercentTo256(int32_t percent) { return RoundSingle(static_cast<float>(percent) * 256.0f * 0.01f); }

int32_t PanFromPercent(int32_t percent) {
  return RoundSingle(static_cast<float>(percent + 100) * 32767.0f * 0.005f);
}

int32_t SweepStep(int32_t periodMs, int32_t low, int32_t high) {
  const float range = static_cast<float>(static_cast<int64_t>(high) - low);
  return RoundSingle(range * 5.0f / static_cast<float>(periodMs == 0 ? 1 : periodMs));
}

const float* DecibelTable() {
  static const float* const centre = [] {
    static float table[2 * kDecibelSteps + 1];
    for (int k = -kDecibelSteps; k <= kDecibelSteps; ++k)
      table[k + kDecibelSteps] = static_cast<float>(std::pow(10.0, k / 2000.0));
    // Pointing at the middle makes negative indices down to -10000 valid.
    return table + kDecibelSteps;
  }();
  return centre;
}

float DecibelGain(float db) {
  if (std::isnan(db)) return 1.0f;
  // Clamping before the lookup keeps the index inside the table, even for infinities; 6 dB reads
  // entry 600, about 1.995.
  const float hundredths = std::clamp(db * 100.0f, static_cast<float>(-kDecibelSteps), static_cast<float>(kDecibelSteps));
  return DecibelTable()[static_cast<int>(std::floor(hundredths + 0.5f))];
}

int BusOverride(const BusStepContext& context, uint32_t key) {
  if (!context.useOverrides || !context.staff) return kUnsetParam;
  return GetPorteeSoundParam(context.staff, key, kUnsetParam);
}
