// The resonant filter of a bus: a fixed cutoff, a swept one, or one that
// follows the signal's level (wah), each with its resonance.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "audio/playback/effects/effect_units.h"
#include "audio/playback/synth/synth_voices.h"
#include "engine/model/param_curves.h"
#include "toolbox/core/folders.h"

namespace {

// The step's next value moving between two bounds: the step turns back at
// the bound it crossed, and the value stops there.
int32_t Reflect(int32_t value, int32_t* step, int32_t low, int32_t high) {
  // The sum is taken in 64 bits so that a large step cannot overflow before the bounds are tested.
  // With a value of 95, a step of 10 and a high bound of 100, this returns 100 and leaves the step
  // at -10, so the next call gives 90.
  const int64_t next = int64_t{value} + *step;
  if (next > high) {
    *step = -std::abs(*step);
    return high;
  }
  if (next < low) {
    *step = std::abs(*step);
    return low;
  }
  return static_cast<int32_t>(next);
}

// The cutoff that the mean of the recent peaks gives between the two levels.
int32_t FollowedCutoff(const MixBus& bus) {
  // A straight line through (low level, low cutoff) and (high level, high cutoff). With levels 0
  // and 1000 and cutoffs 200 and 600, a mean of 500 gives 400. Equal levels would divide by zero
  // and give the low cutoff instead.
  double mean = 0;
  for (int32_t peak : bus.peakHistory) mean += peak;
  mean /= kPeakHistory;
  const double low = bus.autoLowCutoff, high = bus.autoHighCutoff;
  const double span = static_cast<double>(bus.autoHighLevel) - bus.autoLowLevel;
  const double cutoff = span != 0 ? low + (mean - bus.autoLowLevel) * (high - low) / span : low;
  // The low cutoff may be the larger of the two, which makes the filter close as the signal grows,
  // so the bounds are sorted before clamping.
  return static_cast<int32_t>(std::clamp(cutoff, std::min(low, high), std::max(low, high)));
}

// Output gain for a resonance: more resonance, less gain.
int32_t FilterGain(int32_t resonance, int32_t amount) {
  // At an amount of 100, a resonance of -65536 gives 216273 and one of -16384 gives 39324;
  // ApplyResonantFilter divides the result by 65536.
  const int64_t g = (int64_t{resonance} * 58983 + 429457408) / 16384;
  return SaturatingTruncate(static_cast<double>((6553 - g) * amount / 100));
}

}  // namespace

// Sets the values that ApplyResonantFilter glides to over the step. Sweep comes before wah and wah
// before a timed ramp; overrides are read last, so they win over all three.
void UpdateResonantFilter(MixBus* bus, int32_t now, const BusStepContext& context) {
  bus->filterOverride = 0;
  if (bus->filterOn) {
    if (bus->filterSweep)
      bus->cutoffTarget = Reflect(bus->cutoff, &bus->sweepStep, bus->sweepLow, bus->sweepHigh);
    else if (bus->filterAuto)
      bus->cutoffTarget = FollowedCutoff(*bus);
    else if (bus->cutoffDuration != 0)
      bus->cutoffTarget = RampValue(now, bus->cutoffStart, bus->cutoffDuration, bus->cutoffFrom, bus->cutoffDelta);
    else
      bus->cutoffTarget = bus->cutoff;
    bus->resonanceTarget = bus->resonanceDuration != 0 ? RampValue(now, bus->resonanceStart, bus->resonanceDuration,
                                                                   bus->resonanceFrom, bus->resonanceDelta)
                                                       : bus->resonance;
  }
  const int cutoff = BusOverride(context, FourCharCode("Resf"));
  const int resonance = BusOverride(context, FourCharCode("Resr"));
  if (cutoff != kUnsetParam) bus->cutoffTarget = CutoffFromFrequency(cutoff, context.rateHz);
  if (resonance != kUnsetParam) bus->resonanceTarget = ResonanceFactor(resonance, context.rateHz);
  bus->filterOverride = cutoff != kUnsetParam || resonance != kUnsetParam;
  // With the bus's own filter off, whatever the overrides leave out needs a value: 1000 for the
  // frequency, 50 for the resonance and half the amount.
  if (bus->filterOverride && !bus->filterOn) {
    bus->filterAmount = 50;
    if (cutoff == kUnsetParam) bus->cutoffTarget = CutoffFromFrequency(1000, context.rateHz);
    if (resonance == kUnsetParam) bus->resonanceTarget = ResonanceFactor(50, context.rateHz);
  }
}

void ApplyResonantFilter(MixBus* bus, int count) {
  if ((!bus->filterOn && !bus->filterOverride) || !bus->mono || count <= 0) return;
  int32_t* x = bus->mono;
  // The peak is taken before the loop below overwrites the samples in place. UpdateResonantFilter
  // reads this history on a later step, so the wah trails the signal.
  if (bus->filterAuto && !bus->filterOverride) {
    int64_t peak = 0;
    for (int i = 0; i < count; ++i) peak = std::max<int64_t>(peak, std::llabs(x[i]));
    // An index outside the ring restarts at 0 rather than writing past the history.
    const int index = bus->peakIndex >= 0 && bus->peakIndex < kPeakHistory ? bus->peakIndex : 0;
    bus->peakHistory[index] = static_cast<int32_t>(std::min<int64_t>(peak, INT32_MAX));
    bus->peakIndex = static_cast<int16_t>((index + 1) % kPeakHistory);
  }
  // Both gains are worked out once, at the ends of the step, and interpolated in between like the
  // cutoff and resonance.
  const float n = static_cast<float>(count);
  const float f0 = static_cast<float>(bus->cutoff), f1 = static_cast<float>(bus->cutoffTarget);
  const float r0 = static_cast<float>(bus->resonance), r1 = static_cast<float>(bus->resonanceTarget);
  const float a0 = static_cast<float>(FilterGain(bus->resonance, bus->filterAmount));
  const float a1 = static_cast<float>(FilterGain(bus->resonanceTarget, bus->filterAmount));
  const float limit = std::ldexp(1.0f, kSignalBits - 1) * 256.0f;
  const float outputLimit = std::ldexp(1.0f, kSignalBits);
  float previous = bus->filterPreviousInput, y = bus->filterIntegrator, s = bus->filterFeedback;
  for (int i = 0; i < count; ++i) {
    // Runs from 0 to just under 1: the target itself is reached by the first sample of the next
    // step, which starts from it.
    const float along = static_cast<float>(i) / n;
    const float cutoff = f0 + (f1 - f0) * along;
    const float resonance = r0 + (r1 - r0) * along;
    const float gain = a0 + (a1 - a0) * along;
    const float in = static_cast<float>(x[i]);
    const float u = in - previous + s;
    previous = in;
    float v = (in - y) * cutoff * 0x1p-13f + u;
    // Limits the integrator's move so that y + w stays within the limit; the feedback below still
    // uses the unlimited v.
    const float w = std::clamp(y + v, -limit, limit) - y;
    y = y - y / 256.0f + w / 2.0f;
    v = v / 2.0f;
    // A resonance of -65536 feeds nothing back, and 0 feeds back all of the halved v.
    s = (resonance * 0x1p-16f + 1.0f) * v;
    x[i] = ClampSignal(std::clamp(gain * y * 0x1p-16f, -outputLimit, outputLimit));
  }
  bus->cutoff = bus->cutoffTarget;
  bus->resonance = bus->resonanceTarget;
  // A resonance past self-oscillation may run the feedback to infinity:
  // the filter then starts again from rest.
  if (!std::isfinite(s) || !std::isfinite(y)) previous = y = s = 0.0f;
  bus->filterPreviousInput = previous;
  bus->filterIntegrator = y;
  bus->filterFeedback = s;
}
