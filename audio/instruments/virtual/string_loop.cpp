/*
 * Allocates the circular buffer of a string loop, changes its length while it sounds, and turns
 * pitch, sharpness and decay into a filter coefficient and a gain. NewStringLoop sets the length
 * before the tone, because the tone ramps are measured in loop lengths. A resize that keeps the
 * content unrolls it from the cursor, cuts or opens it in the middle and fades the splice. The
 * tone setter only leaves targets and steps, which move as the loop is stepped.
 */
#include "audio/instruments/virtual/string_loop.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "toolbox/core/memory.h"

namespace {

constexpr int kShortestFade = 10;

// The cross-fade length on a half of `half` samples: 0.7 of it, kept clear
// of the part the microphones reach, never under kShortestFade.
int FadeLength(const StringLoop* loop, int whole, int half, float micReach) {
  // A whole of 200 gives 70. With half 100, capacity 303 and micReach 0.5 the reach is 75.75, so
  // the fade shrinks to 24. The floor of 10 wins even over that limit.
  int c = static_cast<int>(static_cast<float>(whole) * 0.7f * 0.5f);
  const float reach = static_cast<float>(loop->capacity) * micReach * 0.5f;
  if (reach > static_cast<float>(half - c)) {
    const float limited = static_cast<float>(half) - reach;
    c = limited > 0.0f ? static_cast<int>(limited) : 0;
  }
  return c < kShortestFade ? kShortestFade : c;
}

// Fades in both sides of the splice at the middle of the new length.
void FadeSplice(StringLoop* loop, int f, int m, int c) {
  const int middle = f / 2;
  if (m >= middle) return;
  // The gain is 0 next to the splice and climbs outward; m skips half of a zeroed gap. The second
  // test keeps both indexes inside the new length.
  for (int j = 0; j < c && m + j + 1 < middle; ++j) {
    const float ramp = static_cast<float>(j) / static_cast<float>(c);
    loop->samples[middle - j - m] *= ramp;
    loop->samples[middle + j + m] *= ramp;
  }
}

}  // namespace

StringLoop* NewStringLoop(float maxHalfPeriod, float frequency, float sharpness, float decay, float sampleRate) {
  if (!(maxHalfPeriod >= 1.0f && maxHalfPeriod <= kLongestHalfPeriod)) return nullptr;
  auto* loop = reinterpret_cast<StringLoop*>(NewPtrClear(static_cast<Size>(sizeof(StringLoop))));
  if (!loop) {
    ReportMemError();
    return nullptr;
  }
  loop->maxHalfPeriod = maxHalfPeriod;
  // The longest half period gives 32767, the most an int16_t holds.
  loop->capacity = static_cast<int16_t>(static_cast<int>(2.0f * maxHalfPeriod) + 3);
  loop->samples = reinterpret_cast<float*>(NewPtrClear(static_cast<Size>(loop->capacity * sizeof(float))));
  if (!loop->samples) {
    ReportMemError();
    DisposePtr(loop);
    return nullptr;
  }
  loop->cursor = 0;
  loop->length = static_cast<int16_t>(loop->capacity - 2);
  loop->kind = 1;
  SetLoopLength(loop, false, maxHalfPeriod, 0.0f);
  loop->pitchFactor = 1.0f;
  SetLoopToneAndDecay(loop, frequency, sharpness, decay, sampleRate);
  return loop;
}

void DisposeStringLoop(StringLoop* loop) {
  if (!loop) return;
  if (loop->samples) DisposePtr(loop->samples);
  DisposePtr(loop);
}

int16_t SetLoopLength(StringLoop* loop, bool keep, float h, float micReach) {
  const int most = loop->capacity - 2;
  // A request past the capacity plays the longest loop there is.
  if (!(h <= static_cast<float>(most) * 0.5f)) h = static_cast<float>(most) * 0.5f;
  if (!(h >= 1.0f)) h = 1.0f;
  const float e = loop->halfPeriod;
  loop->halfPeriod = h;
  const float whole = 2.0f * h;
  // A half period of 100.3 needs 200.6 samples: the loop takes 201, and the rate below becomes
  // about 1.002 steps per sample to keep the pitch.
  const int f = std::min(static_cast<int>(std::ceil(whole)), most);
  float* s = loop->samples;
  const int n = loop->length;

  if (!keep) {
    std::memset(s, 0, static_cast<size_t>(loop->capacity) * sizeof(float));
    loop->length = static_cast<int16_t>(f);
    loop->cursor = 0;
  } else if (n > 1 && f != n) {
    // With the cursor at 0 the content runs from newest to oldest without wrapping, so its halves
    // move as plain blocks.
    std::rotate(s, s + loop->cursor, s + loop->capacity);
    loop->cursor = 0;
    int c = 0, m = 0;
    if (f < n) {
      // From 110 to 101 samples, 0 .. 49 stay and 59 .. 109 move down to 50.
      const int tail = (f + 1) / 2;
      std::memmove(s + f / 2, s + n - tail, static_cast<size_t>(tail) * sizeof(float));
      c = FadeLength(loop, f, f / 2, micReach);
    } else {
      const int gap = f - n;
      std::memmove(s + n / 2 + gap, s + n / 2, static_cast<size_t>(n - n / 2) * sizeof(float));
      std::memset(s + n / 2, 0, static_cast<size_t>(gap) * sizeof(float));
      c = FadeLength(loop, n, n / 2, micReach);
      m = gap / 2;
    }
    loop->length = static_cast<int16_t>(f);
    FadeSplice(loop, f, m, c);
  } else {
    loop->length = static_cast<int16_t>(f);
  }

  loop->rate = std::max(static_cast<float>(f) / whole, 1.0f);
  if (e > 0.0f) loop->phase = loop->phase * h / e;
  return loop->length;
}

void SetLoopToneAndDecay(StringLoop* loop, float F, float sharpness, float decay, float R) {
  const float e = F > 0.0f ? std::min(std::max(1.0f - 20.0f / F, 0.4f), 0.995f) : 0.4f;
  // Both branches meet at e for sharpness 0; at 100 Hz e is 0.8, and sharpness 0.5 gives 0.9.
  const float base = sharpness > 0.0f ? (1.0f - e) * sharpness + e : (sharpness + 1.0f) * e;
  const float k = std::pow(base, R / 44100.0f);
  const float seconds = decay >= 0.0f ? (9.0f * decay + 1.0f) * 3.0f : (decay + 1.0f) * (decay + 1.0f) * 3.0f;
  // 20 dB lost after that time; none at all is silence.
  const float periods = seconds * F;
  // The gain acts once per trip round the loop: 100 Hz at decay 0 makes 300 trips in 3 seconds, so
  // g is about 0.9924.
  const float g = periods > 0.0f ? std::exp(std::log(0.1f) / periods) : 0.0f;

  const auto ramp = static_cast<float>(2 * loop->length);
  loop->coefTarget = k;
  if (loop->coef > k) {
    loop->coefStep = (k - loop->coef) / ramp;
  } else {
    loop->coef = k;
    loop->coefStep = 0.0f;
  }
  loop->gainTarget = g;
  if (loop->gain > g) {
    loop->gainStep = (g - loop->gain) / ramp;
  } else {
    loop->gain = g;
    loop->gainStep = 0.0f;
  }
}
