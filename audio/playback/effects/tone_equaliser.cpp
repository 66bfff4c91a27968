// Tone controls (bass, treble, gain and a clip level) and the graphic
// equaliser of a bus: their controls, their processing and the equaliser's
// band filters for the output rate.
#include "audio/playback/effects/tone_equaliser.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "audio/playback/effects/effect_units.h"
#include "audio/playback/synth/synth_voices.h"
#include "engine/model/param_curves.h"
#include "toolbox/core/folders.h"

namespace {

// ApplyEqualiser leaves the samples unchanged when given more channels than this.
constexpr int kMaxEqualiserChannels = 9;
constexpr float kBandGainLimitDb = 24.0f;
constexpr float kMasterGainLimitDb = 48.0f;

// A band that SetupEqualiser did not set up (above half the output rate)
// keeps a zero boost b0, which no set-up band has.
bool IsSetUp(const EqualiserBand& band) { return band.coefficients[0] != 0.0f; }

int32_t ClampToInt32(float x) {
  // NaN fails both comparisons below and would reach the cast, whose result is then undefined.
  if (std::isnan(x)) return 0;
  if (x >= 2147483647.0f) return 2147483647;
  if (x <= -2147483647.0f) return -2147483647;
  return static_cast<int32_t>(x);
}

void SetBandGains(MixBus* bus, int first, int last, int value) {
  for (int band = first; band <= last; ++band) {
    // 100 percent is 24 dB, the limit of a band, and 50 is 12 dB. The slope is cleared so that
    // UpdateTone does not glide away from the value.
    bus->bands[band].gainDb = static_cast<float>(value) * 24.0f / 100.0f;
    bus->bands[band].gainSlope = 0.0f;
  }
}

// The tone controls on the mono buffer: bass through a low shelf against a
// slow average, treble through a one-pole high pass, then the gain, each
// moving to its target over the step.
void ApplyToneControls(MixBus* bus, int count) {
  // Each control runs from its current value to its target in equal parts per sample.
  const float n = static_cast<float>(count);
  const float c0 = static_cast<float>(bus->bass), dc = (static_cast<float>(bus->bassTarget) - c0) / n;
  const float b0 = static_cast<float>(bus->treble), db = (static_cast<float>(bus->trebleTarget) - b0) / n;
  const float l0 = static_cast<float>(bus->gain), dl = (static_cast<float>(bus->gainTarget) - l0) / n;
  const float clip = static_cast<float>(std::min<int64_t>(int64_t{bus->clipLevel} * 4, int64_t{1} << 31));
  const float bassLimit = 7.629f * std::ldexp(1.0f, kSignalBits - 1);
  float f = bus->bassState, r = bus->slowAverage, g = bus->trebleState, previous = bus->tonePreviousInput;
  // With bass and treble at rest on zero, only the gain and the clip are applied, and the filter
  // states stay as they are.
  const bool flat = c0 == 0 && dc == 0 && b0 == 0 && db == 0;
  for (int i = 0; i < count; ++i) {
    const float along = static_cast<float>(i);
    const float l = l0 + dl * along;
    const float x = static_cast<float>(bus->mono[i]);
    if (flat) {
      bus->mono[i] = ClampToInt32(std::clamp(x * l / 256.0f, -clip, clip));
      continue;
    }
    const float c = c0 + dc * along, b = b0 + db * along;
    float bassTerm = 0.0f;
    if (c != 0.0f) {
      f = std::clamp(f, -bassLimit, bassLimit);
      // Moves a fiftieth of the way towards four times the input. The much slower average r is
      // subtracted below, so a steady offset adds no bass.
      const float a = (4.0f * x - f) * 0.02f + f;
      r = (999.0f * r + f) / 1000.0f;
      bassTerm = (a - r) * c / 256.0f;
      f = a;
    }
    // Keeps three eighths of its last value and adds the change of the input, so slow movement
    // leaves almost nothing.
    g = 3.0f * g / 8.0f + (x - previous);
    previous = x;
    // The dry part shrinks as the controls rise: a treble of 256 halves it and adds four times g.
    const float out = ((512.0f - b - c) * x / 512.0f + bassTerm + b * g / 64.0f) * l / 256.0f;
    bus->mono[i] = ClampToInt32(std::clamp(out, -clip, clip));
  }
  bus->bassState = f;
  bus->slowAverage = r;
  bus->trebleState = g;
  bus->tonePreviousInput = previous;
  // Set to the exact targets, so no rounding from the ramps carries over.
  bus->bass = bus->bassTarget;
  bus->treble = bus->trebleTarget;
  bus->gain = bus->gainTarget;
}

}  // namespace

void SetupEqualiser(MixBus* bus, int32_t rateHz) {
  constexpr double kPi = 3.14159265358979323846;
  // The filters are built for one fixed strength, a factor of 31.6 or 30 dB; ApplyEqualiser
  // reaches other gains by blending.
  const double v = std::pow(10.0, 1.5);
  const double root2 = std::sqrt(2.0), root2v = std::sqrt(2.0 * v);
  int count = 0;
  while (count < kEqualiserBands && rateHz > 0 && 32.0 * (1 << count) <= rateHz / 2.0) ++count;
  // Bands lie an octave apart from 32 Hz. At 44100 Hz ten are set up, the last at 16384 Hz,
  // because 32768 lies above half the rate.
  for (int j = 0; j < kEqualiserBands; ++j) {
    float* c = bus->bands[j].coefficients;
    // Clearing first is what makes IsSetUp reject the bands beyond the count.
    std::fill(c, c + 9, 0.0f);
    if (j >= count) continue;
    // The tangent makes up for the frequency warping of the bilinear transform, so each band stays
    // centred on its frequency.
    const double k = std::tan(kPi * 32.0 * (1 << j) / rateHz), k2 = k * k;
    const double boost = 1 + k / 6 + k2;
    // Entries 0 to 3 hold the boost: b0, b1, b2 and a2, with a1 equal to b1. Entries 4 to 8 hold
    // the cut in full, as b0, b1, b2, a1 and a2.
    c[0] = static_cast<float>((1 + v * k / 6 + k2) / boost);
    c[1] = static_cast<float>(2 * (k2 - 1) / boost);
    c[2] = static_cast<float>((1 - v * k / 6 + k2) / boost);
    c[3] = static_cast<float>((1 - k / 6 + k2) / boost);
    if (j < count - 1) {
      const double cut = 1 + v * k / 6 + k2;
      c[4] = static_cast<float>((1 + k / 6 + k2) / cut);
      c[5] = c[7] = static_cast<float>(2 * (k2 - 1) / cut);
      c[6] = static_cast<float>((1 - k / 6 + k2) / cut);
      c[8] = static_cast<float>((1 - v * k / 6 + k2) / cut);
    } else {  // the highest band cuts with a shelf
      // The shelf passes the lowest frequencies unchanged and falls to 1 / v at half the rate.
      const double shelf = v + root2v * k + k2;
      c[4] = static_cast<float>((1 + root2 * k + k2) / shelf);
      c[5] = static_cast<float>(2 * (k2 - 1) / shelf);
      c[6] = static_cast<float>((1 - root2 * k + k2) / shelf);
      c[7] = static_cast<float>(2 * (k2 - v) / shelf);
      c[8] = static_cast<float>((v - root2v * k + k2) / shelf);
    }
  }
}

// Runs the bands in series on interleaved samples, each with its own memory per channel, then
// applies the master gain.
void ApplyEqualiser(EqualiserBand bands[kEqualiserBands], int32_t* samples, int frames, int channels, float masterDb) {
  if (!samples || channels < 1 || channels > kMaxEqualiserChannels) return;
  const float fullMix = DecibelGain(kBandGainLimitDb) - 1.0f;
  for (int j = 0; j < kEqualiserBands; ++j) {
    EqualiserBand& band = bands[j];
    band.kind = band.gainDb > 0 ? 1 : band.gainDb < 0 ? 2 : 0;
    // The share of the filtered signal, reaching 1 at 24 dB; the sign of the gain has already
    // chosen boost or cut.
    band.mix = (DecibelGain(std::fabs(band.gainDb)) - 1.0f) / fullMix;
  }
  const float master = DecibelGain(masterDb);
  for (int i = 0; i < frames * channels; ++i) {
    const int channel = i % channels;
    float d = static_cast<float>(samples[i]);
    for (int j = 0; j < kEqualiserBands; ++j) {
      EqualiserBand& band = bands[j];
      if (!IsSetUp(band)) continue;
      float& z1 = band.z1[channel];
      float& z2 = band.z2[channel];
      // An idle band empties its memory within two samples of a channel, so it starts from rest
      // when its gain returns.
      if (band.kind == 0) {
        z1 = z2;
        z2 = 0.0f;
        continue;
      }
      const float* c = band.coefficients + (band.kind == 1 ? 0 : 4);
      const float b0 = c[0], b1 = c[1], b2 = c[2];
      const float a1 = band.kind == 1 ? c[1] : c[3], a2 = band.kind == 1 ? c[3] : c[4];
      const float f = b0 * d + z1;
      z1 = b1 * d - a1 * f + z2;
      z2 = b2 * d - a2 * f;
      // Blends towards the filtered value, so the coefficients need no rebuilding when a gain
      // changes.
      d += (f - d) * band.mix;
    }
    samples[i] = ClampToInt32(d * master);
  }
}

void UpdateTone(MixBus* bus, int32_t now, const BusStepContext& context) {
  bus->toneOverride = 0;
  if (bus->toneMode == 1) {
    const bool ramp = bus->toneRampDuration != 0;
    bus->bassTarget =
        ramp ? RampValue(now, bus->toneRampStart, bus->toneRampDuration, bus->bassFrom, bus->bassDelta) : bus->bass;
    bus->trebleTarget = ramp ? RampValue(now, bus->toneRampStart, bus->toneRampDuration, bus->trebleFrom,
                                         bus->trebleDelta)
                             : bus->treble;
    bus->gainTarget = bus->gainDuration != 0
                          ? RampValue(now, bus->gainStart, bus->gainDuration, bus->gainFrom, bus->gainDelta)
                          : bus->gain;
  } else if (bus->toneMode == 2 && bus->gainStart >= 0) {
    // In this mode gainStart holds the time of the last update. Each call adds the slope for the
    // time passed since then and moves gainStart on; a negative value stops the glide.
    const float elapsed = static_cast<float>(static_cast<double>(now) - bus->gainStart);
    bus->eqMasterDb = std::clamp(bus->eqMasterDb + elapsed * bus->eqMasterSlope, -kMasterGainLimitDb,
                                 kMasterGainLimitDb);
    for (EqualiserBand& band : bus->bands)
      band.gainDb = std::clamp(band.gainDb + elapsed * band.gainSlope, -kBandGainLimitDb, kBandGainLimitDb);
    bus->gainStart = now;
  }
  const int treble = BusOverride(context, FourCharCode("Equa"));
  const int bass = BusOverride(context, FourCharCode("Equg"));
  // Each override sets both the tone control and the equaliser bands, because toneMode decides in
  // ApplyTone which of them is heard. Treble takes the bands from 1024 Hz up, bass those up to 256
  // Hz, and band 4 at 512 Hz keeps its gain.
  if (treble != kUnsetParam) {
    bus->trebleTarget = PercentTo256(treble);
    SetBandGains(bus, 5, 10, treble);
  }
  if (bass != kUnsetParam) {
    bus->bassTarget = PercentTo256(bass);
    SetBandGains(bus, 0, 3, bass);
  }
  bus->toneOverride = treble != kUnsetParam || bass != kUnsetParam;
  // A bus without tone controls of its own gets unity gain, 256, and no boost for the control that
  // was not overridden.
  if (bus->toneOverride && bus->toneMode == 0) {
    bus->gainTarget = 256;
    bus->clipLevel = int32_t{1} << (kSignalBits - 1);
    if (treble == kUnsetParam) bus->trebleTarget = 0;
    if (bass == kUnsetParam) bus->bassTarget = 0;
  }
}

void ApplyTone(MixBus* bus, int count) {
  // An override alone, with toneMode 0, goes through the tone controls; only mode 2 uses the
  // equaliser, here on one channel.
  if ((bus->toneMode == 0 && !bus->toneOverride) || !bus->mono || count <= 0) return;
  if (bus->toneMode == 2)
    ApplyEqualiser(bus->bands, bus->mono, count, 1, bus->eqMasterDb);
  else
    ApplyToneControls(bus, count);
}
