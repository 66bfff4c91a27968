/*
 * Renders one string sample by sample from one or two recirculating loops. Once per block
 * UpdateStringBlock moves the finger and pressure along the glide, resizes the loops and sets the
 * volume step; StringSample then runs for each output sample. It moves the mute, steps loop A with
 * fresh excitation, steps loop B from the history loop A has just written, applies the finger and
 * winding noise, and reads the pickups last. SetupStringModel must have built loop A first, or the
 * string returns 0. All of these stages work directly on the loops' buffers around their cursors.
 */
#include "audio/instruments/virtual/string_model.h"

#include <array>
#include <cmath>
#include <cstring>

#include "audio/instruments/virtual/string_excitation.h"
#include "audio/instruments/virtual/string_loop.h"
#include "toolbox/core/events.h"
#include "toolbox/core/log.h"
#include "toolbox/core/memory.h"

namespace {

constexpr int kGlideEntries = 100;
// Added and then subtracted in StepLoop, this rounds a vanishing filter value to exactly 0, so
// that a dying string does not linger in slow denormal numbers. The two operations must stay
// separate to have that effect.
constexpr float kFlush = 1e-18f;
constexpr float kPickupScale = 0.16f;
constexpr float kAttackScale = 0.000125f;

// Entries 0 .. 40 climb as a cube; the middle falls back in a straight
// line from entry 40, and the upper half mirrors the lower one.
std::array<float, kGlideEntries> BuildGlideCurve() {
  std::array<float, kGlideEntries> c{};
  for (int i = 0; i <= 40; ++i) {
    const double x = i / 41.0;
    // Entry 40 comes to about 0.774. The line below takes entry 49 down to about 0.478 and
    // mirroring makes entry 50 about 0.522, so the finger overshoots the middle, comes back and
    // then goes on to 1. The curve is not monotonic.
    c[static_cast<size_t>(i)] = static_cast<float>(x * x * x * 0.8333333333333334);
  }
  for (int i = 41; i <= 49; ++i) c[static_cast<size_t>(i)] = c[40] - static_cast<float>(i - 41) / 27.0f;
  // Needs entries 0 .. 49 complete; entry 99 becomes exactly 1 because entry 0 is 0.
  for (int i = 0; i < kGlideEntries / 2; ++i) c[static_cast<size_t>(99 - i)] = 1.0f - c[static_cast<size_t>(i)];
  return c;
}

const std::array<float, kGlideEntries>& GlideCurve() {
  static const std::array<float, kGlideEntries> curve = BuildGlideCurve();
  return curve;
}

int Wrap(int position, int capacity) {
  // The remainder of a negative number is zero or negative in C++, hence the correction below.
  position %= capacity;
  return position < 0 ? position + capacity : position;
}

// A position of a pair around the cursor: none before the buffer, wrapped
// beyond it.
int PairIndex(int position, int capacity) { return position < 0 ? 0 : position % capacity; }

// One step of the loop: the oldest sample through the low-pass filter and
// the gain becomes the newest, the filter and gain ramps move on.
void StepLoop(StringLoop* loop) {
  float* s = loop->samples;
  // The read comes before the cursor moves down, so a value written now returns after exactly
  // `length` steps. Moving the cursor first would change the period by one step.
  const float x = s[Wrap(loop->length - 1 + loop->cursor, loop->capacity)];
  loop->cursor = static_cast<int16_t>(loop->cursor == 0 ? loop->capacity - 1 : loop->cursor - 1);
  float y = loop->state + loop->coef * (x - loop->state);
  y += kFlush;
  y -= kFlush;
  loop->state = y;
  s[loop->cursor] = y * loop->gain;
  if (loop->coefStep != 0.0f) {
    loop->coef += loop->coefStep;
    // Arrival is tested from above only: SetLoopToneAndDecay makes steps that are negative or 0,
    // since rising values are applied at once.
    if (loop->coef < loop->coefTarget) {
      loop->coef = loop->coefTarget;
      loop->coefStep = 0.0f;
    }
  }
  if (loop->gainStep != 0.0f) {
    loop->gain += loop->gainStep;
    if (loop->gain < loop->gainTarget) {
      loop->gain = loop->gainTarget;
      loop->gainStep = 0.0f;
    }
  }
}

// The two ends of a travelling wave: +e on one side of the cursor, -e on
// the other.
void InjectPair(StringLoop* loop, int position, float e) {
  // The two places lie equally far from either end of the loop. The values are added to what
  // already sounds, and being equal and opposite they bring no net offset into the loop.
  loop->samples[PairIndex(loop->length - position + loop->cursor, loop->capacity)] += e;
  loop->samples[PairIndex(loop->cursor + position, loop->capacity)] -= e;
}

int PositionOf(float samples) {
  // Written so that NaN also gives 0; the upper bound keeps the conversion to int defined.
  if (!(samples > 0.0f)) return 0;
  return samples < 32767.0f ? static_cast<int>(samples) : 32767;
}

float PlayComponent(ExcitationComponent* c) {
  if (c->count <= 0 || !(c->amplitude > 0.0f) || !c->table.samples || c->table.length <= 0) return 0.0f;
  c->count -= 1;
  if (c->index < 0 || c->index >= c->table.length) c->index = 0;
  // The amplitude counts squared, so 0.5 plays at a quarter. The value is taken before the
  // envelope moves, so the first sample has the full starting envelope.
  const float value = c->table.samples[c->index] * c->amplitude * c->amplitude * c->envelope;
  if (++c->index >= c->table.length) c->index = 0;
  if (c->hold == 0) {
    c->envelope -= c->step;
    // Any envelope that leaves 0 .. 1, NaN included, becomes silence; the count still runs down.
    if (!(c->envelope >= 0.0f && c->envelope <= 1.0f)) c->envelope = 0.0f;
  } else {
    c->hold -= 1;
  }
  return value;
}

float NextExcitation(VirtualString* s) {
  ExcitationComponent* c = s->components;
  // While the pre component lasts it plays alone, and the counts of the other three wait. Each
  // call uses up a sample, so this belongs in loop A's steps and nowhere else.
  if (c[kPreComponent].count >= 1) return PlayComponent(&c[kPreComponent]);
  return PlayComponent(&c[kHarmonic1Component]) + PlayComponent(&c[kHarmonic2Component]) +
         PlayComponent(&c[kNoiseComponent]);
}

void AdvanceLoopA(VirtualString* s) {
  StringLoop* loop = s->loopA;
  // The phase carries the fraction of a step between output samples: a rate of 1.25 with phase 0.9
  // gives 2.15, so two steps run and 0.15 remains. Excitation is consumed per step, so it follows
  // the loop's pace, not the output's.
  const float t = loop->pitchFactor * loop->rate + loop->phase;
  const int steps = static_cast<int>(t);
  loop->phase = t - static_cast<float>(steps);
  const int pluck = PositionOf(s->pluckPosition);
  for (int k = 0; k < steps; ++k) {
    StepLoop(loop);
    const float e = NextExcitation(s);
    if (e != 0.0f) InjectPair(loop, pluck, e);
    float* h = s->excitationHistory;
    // The newest value is always last, including zeros, since loop B reads this history by age.
    h[0] = h[1];
    h[1] = h[2];
    h[2] = h[3];
    h[3] = e;
  }
}

// Loop B is driven by loop A's recent excitation, read at its own pace.
void AdvanceLoopB(VirtualString* s) {
  StringLoop* loop = s->loopB;
  const float t = loop->pitchFactor * loop->rate + loop->phase;
  const int steps = static_cast<int>(t);
  loop->phase = t - static_cast<float>(steps);
  const int pluck = PositionOf(s->pluckPosition + 1.0f);
  for (int j = 1; j <= steps; ++j) {
    StepLoop(loop);
    // Must run after AdvanceLoopA, whose new phase and history it reads. With one step and equal
    // phases u is 2, the value one step before the newest; the phase difference shifts that by
    // less than one step either way.
    float u = s->loopA->phase - static_cast<float>(steps) + static_cast<float>(j) - loop->phase + 2.0f;
    // The history holds four values: a faster loop B reads its oldest.
    if (u < 0.0f) u = 0.0f;
    if (u > 3.0f) u = 3.0f;
    int i = static_cast<int>(std::floor(u));
    // Keeps i + 1 inside the four values; u = 3 then reads entry 3 with full weight.
    if (i > 2) i = 2;
    const float f = u - static_cast<float>(i);
    const float e = ((1.0f - f) * s->excitationHistory[i] + f * s->excitationHistory[i + 1]) * s->loopBDrive;
    if (e != 0.0f) InjectPair(loop, pluck, e);
  }
}

void TouchLoop(StringLoop* loop, int position, float pressure, bool fingerOff) {
  float* x = loop->samples;
  const int i1 = PairIndex(loop->length - position + loop->cursor, loop->capacity);
  const int i2 = PairIndex(loop->cursor + position, loop->capacity);
  const float d = x[i1] - x[i2];
  if (d == 0.0f) return;
  // Taking w from one side and giving it to the other keeps their sum and scales their difference
  // by 1 - 2w/d. With fingerOff set and pressure 0.5, values 0.6 and -0.2 both become 0.2, which
  // leaves a still point under the finger. Without fingerOff w is a tenth, and they become 0.56
  // and -0.16.
  float w = pressure * d;
  if (!fingerOff) w *= 0.1f;
  x[i1] -= w;
  x[i2] += w;
}

void FingerContact(VirtualString* s) {
  // A pressure of exactly 1 is a fretted note, handled through the loop length, and 0 is no
  // contact. In between, TouchLoop never enlarges the difference it works on.
  if (!(s->pressure > 0.0f && s->pressure < 1.0f)) return;
  const bool off = s->fingerOff != 0;
  TouchLoop(s->loopA, PositionOf(s->fingerPosition), s->pressure, off);
  if (s->loopB && s->loopA->length > 0) {
    // The same place on loop B's own length: finger 50 with lengths 200 and 180 gives 45.
    const float b = static_cast<float>(s->loopB->length) * s->fingerPosition / static_cast<float>(s->loopA->length);
    TouchLoop(s->loopB, PositionOf(b), s->pressure, off);
  }
}

void WindingNoise(VirtualString* s, const PlayingModel& working) {
  if (s->slideMoving == 0.0f) return;
  // A triangle over the glide curve value: 0 at 0 and 1, 1 at 0.5. The noise therefore fades in
  // and out with the slide.
  const float c = std::fabs(std::fabs(2.0f * s->glideCurve - 1.0f) - 1.0f);
  // Without winding density the noise is a random value of 0 to just under 1 per sample, scaled by
  // the roughness and put in at the shorter end of the glide.
  if (s->windingRate <= 0.0f) {
    if (s->traitroughness == 0.0f) return;
    const float r = static_cast<float>(Random() & 0x3FFF) * 2.0f / 32768.0f;
    const float n = r * c * c * s->pressure * working.slideVolume * s->traitroughness * 0.1f;
    const float k = std::floor(s->glideTo > s->glideFrom ? s->glideFrom : s->glideTo);
    InjectPair(s->loopA, PositionOf(k + 1.0f), n);
    return;
  }
  // With density, each time the phase passes 1 one pulse goes in at the finger with alternating
  // sign, and the excess phase is kept. A rate of 0.1 gives a pulse every ten samples.
  s->windingPhase += s->windingRate;
  if (s->windingPhase >= 1.0f) {
    const float n = c * s->pressure * working.slideVolume * static_cast<float>(s->windingSign) * s->traitroughness;
    InjectPair(s->loopA, PositionOf(s->fingerPosition + 1.0f), n);
    s->windingSign = static_cast<int16_t>(-s->windingSign);
    s->windingPhase -= 1.0f;
  }
}

// Between two samples around the cursor, as one pickup at the loop's end.
float EndReading(const StringLoop* loop) {
  const float* x = loop->samples;
  const int here = Wrap(loop->cursor, loop->capacity);
  const int next = Wrap(loop->cursor + 1, loop->capacity);
  // The phase weighs the newest value against the one before it, which smooths the whole steps of
  // the loop. PositionReading interpolates both of its waves the same way.
  return -(loop->phase * x[here] + (1.0f - loop->phase) * x[next]);
}

// The difference of the two travelling waves at R samples from the end.
float PositionReading(const StringLoop* loop, float position) {
  const float* x = loop->samples;
  // The distance comes from maxHalfPeriod and not from the current length, so a microphone stays
  // in place when a fret shortens the string: 200 at position 0.25 is always 50 samples.
  const int r = PositionOf(loop->maxHalfPeriod * position);
  const int u = Wrap(loop->length - r + loop->cursor, loop->capacity);
  const int before = u == 0 ? loop->capacity - 1 : u - 1;
  const int v = Wrap(loop->cursor + r, loop->capacity);
  const int after = Wrap(v + 1, loop->capacity);
  const float p = loop->phase;
  return x[u] * (1.0f - p) + x[before] * p - x[v] * p - x[after] * (1.0f - p);
}

float AmbientReading(const VirtualString* s) {
  float o = EndReading(s->loopA);
  if (s->loopB) o += s->loopBWeight * EndReading(s->loopB);
  return o;
}

float Pickup(VirtualInstrument* instrument, VirtualString* s, int index) {
  const PlayingModel& working = instrument->working;
  if (instrument->playing.ambiantMic) {
    float o = AmbientReading(s);
    if (s->attackFrames > 0 && s->attackSamples) {
      // The recorded attack is heard only through the ambient pickup. Its delay runs out first,
      // one per output sample, and the pointer stops on the last frame instead of passing it.
      // Since this state moves, Pickup may run only once per output sample.
      if (s->attackDelay < 1) {
        o += static_cast<float>(*s->attackSamples) * s->attackLevel * instrument->playing.plectrumHitVol * kAttackScale;
        s->attackFrames -= 1;
        if (s->attackFrames > 0) ++s->attackSamples;
      } else {
        s->attackDelay -= 1;
      }
    }
    const Microphone* first = instrument->micRows[0];
    // Without a first row there is no level for the ambient pickup.
    return o * (first ? first[index].volume : 0.0f) * working.volMicRow[0];
  }
  float o = 0.0f;
  for (int r = 0; r < kMicrophoneRows; ++r) {
    const Microphone* row = instrument->micRows[r];
    if (!row || row[index].volume == 0.0f || working.volMicRow[r] == 0.0f) continue;
    const float p = row[index].position;
    float reading;
    if (p == 0.0f) {
      reading = AmbientReading(s);
    } else {
      reading = PositionReading(s->loopA, p);
      if (s->loopB) reading += s->loopBWeight * PositionReading(s->loopB, p);
    }
    const float v = working.volMicRow[r] * row[index].volume * reading;
    o += working.revertMicRow[r] ? -v : v;
  }
  return o;
}

void ApplyLength(VirtualString* s, float halfPeriod) {
  // Keeps the requested value, before the loops limit it. UpdateStringBlock compares against it,
  // so an unchanged request does not splice the loops again.
  s->currentHalfPeriod = halfPeriod;
  if (s->loopA) SetLoopLength(s->loopA, true, halfPeriod, s->micReach);
  if (s->loopB && s->loopBRatio > 0.0f) SetLoopLength(s->loopB, true, halfPeriod / s->loopBRatio, s->micReach);
}

}  // namespace

float GlideCurveAt(float position) {
  const auto& curve = GlideCurve();
  if (!(position > 0.0f)) return curve[0];
  if (!(position < 1.0f)) return curve[99];
  // Position 0.5 gives 49.5, halfway between entries 49 and 50, which is 0.5 because the two add
  // up to 1.
  const float q = position * 99.0f;
  const int i = static_cast<int>(q);
  if (i >= 99) return curve[99];
  const auto at = static_cast<size_t>(i);
  return curve[at] + (q - static_cast<float>(i)) * (curve[at + 1] - curve[at]);
}

void SetupStringModel(VirtualString* s, float P, float D, float S, float T, float R) {
  DisposeStringLoop(s->loopA);
  DisposeStringLoop(s->loopB);
  // Cleared at once, so that a loop that cannot be made below leaves null and not a freed pointer.
  s->loopA = s->loopB = nullptr;
  s->sympathyPower = P;
  s->sympathyDecay = D;
  s->sympathySharpness = S;
  s->sympathyDetune = T;
  // The detune is in cents: 1200 doubles loop B's frequency and halves its half period.
  s->loopBRatio = std::pow(2.0f, T / 1200.0f);
  if (R != 0.0f) s->sampleRate = R;
  const float rate = s->sampleRate != 0.0f ? s->sampleRate : 44100.0f;
  // At 44100 samples per second and 110 Hz this is about 200.5 samples. A zero frequency gives an
  // infinite value, which NewStringLoop refuses.
  s->openHalfPeriod = s->currentHalfPeriod = rate / (2.0f * s->emptyfreq);
  // A new set-up drops what was playing: the components may point into
  // tables that are rebuilt.
  std::memset(s->components, 0, sizeof s->components);

  s->loopA = NewStringLoop(s->openHalfPeriod, s->emptyfreq, s->soundsharpness, s->decay, s->sampleRate);
  if (!s->loopA) {
    if (!s->loopFailureReported)
      ReportErrorAlert("String %d cannot be played: no loop for an open string of %g Hz", static_cast<int>(s->index),
                       static_cast<double>(s->emptyfreq));
    s->loopFailureReported = 1;
  } else {
    s->loopACoefBase = s->loopA->coefTarget;
    if (s->loopBRatio > 0.0f && P != 0.0f) {
      s->loopB = NewStringLoop(s->openHalfPeriod / s->loopBRatio, s->emptyfreq * s->loopBRatio, s->soundsharpness * S,
                               s->decay * D, s->sampleRate);
      if (s->loopB) {
        s->loopBCoefBase = s->loopB->coefTarget;
        s->loopBDrive = 1.0f;
        s->loopBWeight = P;
      }
    }
  }

  s->windingDensity = s->traitdensity * s->lengthincm / s->openHalfPeriod;
  // Also covers a half period that is infinite or NaN, so the winding rate stays usable.
  if (!std::isfinite(s->windingDensity)) s->windingDensity = 0.0f;
  s->windingPhase = s->windingRate = s->slideMoving = 0.0f;
  s->windingSign = 1;
  std::memset(s->excitationHistory, 0, sizeof s->excitationHistory);
  s->volumeTarget = s->volume;
  s->vibratoRate = s->tremoloRate = 6.0f;
  // Fifty cents up, a factor of about 1.029.
  s->vibratoDepth = std::pow(std::pow(2.0f, 1.0f / 1200.0f), 50.0f);
  s->tremoloDepth = 1.0f;
  s->pitchFactor = 1.0f;
  if (s->loopA) s->loopA->pitchFactor = 1.0f;
  if (s->loopB) s->loopB->pitchFactor = 1.0f;
  // Comes after the loops are made and the pitch factors set, because a move at once resizes both
  // loops straight away.
  SetStringTarget(s, 1.0f, 1.0f, 0.0f);
  s->pluckPosition = 1.0f;
}

void SetStringTarget(VirtualString* s, float a, float b, float c) {
  s->glideTo = s->openHalfPeriod * a;
  // Starts from where the finger is now, so a new target during a glide causes no jump in
  // position.
  s->glideFrom = s->fingerPosition;
  // Three quarters of the pressure change happens at once: from 1 to 0.2 the glide starts at 0.4.
  // UpdateStringBlock covers the rest by mid-glide, returns towards this value and sets the target
  // exactly at the end.
  s->pressureFrom = s->pressure * 0.25f + b * 0.75f;
  s->pressureTo = b;
  s->glideCounter = 0;
  const float steps = c * kRenderStepsPerSecond;
  // Half a second is 100 steps and 0.004 seconds is none; the cap keeps the conversion inside 32
  // bits.
  s->glideSteps = steps < 1.0f ? 0 : (steps < 1e9f ? static_cast<int32_t>(steps) : 1000000000);
  // A glide shorter than one render step is a move at once.
  if (s->glideSteps > 0) return;
  // A counter of -1 means that no glide is running, and UpdateStringBlock then leaves the finger
  // alone.
  s->glideCounter = -1;
  s->fingerPosition = s->glideFrom = s->glideTo;
  s->pressure = s->pressureFrom = b;
  SnapStringLength(s);
  ApplyLength(s, s->targetHalfPeriod);
}

void SnapStringLength(VirtualString* s) {
  if (s->pressure == 1.0f) {
    if (s->nbfrets <= 0 || !s->frets) {
      s->targetHalfPeriod = s->fingerPosition;
      return;
    }
    int fret = s->nbfrets - 1;
    if (s->fingerPosition == 0.0f) fret = 0;
    for (int i = 0; i < s->nbfrets && s->fingerPosition != 0.0f; ++i) {
      // Relies on fret ratios that fall with the index: the first one at or below the finger is
      // the longest that fits. With an open 200 and ratios 1, 0.944 and 0.891, a finger at 185
      // sounds the third fret, 178.2. Past the last fret, the last one is used.
      if (s->frets[i] * s->openHalfPeriod <= s->fingerPosition) {
        fret = i;
        break;
      }
    }
    s->targetHalfPeriod = s->frets[fret] * s->openHalfPeriod;
  } else if (s->fingerOff) {
    s->targetHalfPeriod = s->openHalfPeriod;
  }
}

void ApplyStringMute(VirtualString* s) {
  // k is 1 unmuted and 0 fully muted. At k 0 loop A gets sharpness and decay -1, which is silence;
  // at 0.5, a sharpness and decay of 0 become -0.75 and -0.5.
  const float k = 1.0f - (s->mutePrevious + (s->muteTarget - s->mutePrevious) * s->muteRamp);
  if (s->loopA) {
    SetLoopToneAndDecay(s->loopA, s->emptyfreq, (s->soundsharpness + 1.0f) * k * k - 1.0f, (s->decay + 1.0f) * k - 1.0f,
                        s->sampleRate);
    // Taken from the target, not from the coefficient still ramping towards it.
    s->loopACoefBase = s->loopA->coefTarget;
  }
  if (s->loopB) {
    SetLoopToneAndDecay(s->loopB, s->emptyfreq * std::pow(2.0f, s->sympathyDetune / 1200.0f),
                        s->sympathySharpness * s->soundsharpness * k, s->sympathyDecay * s->decay * k, s->sampleRate);
    s->loopBCoefBase = s->loopB->coefTarget;
  }
}

void UpdateStringBlock(VirtualString* s, int32_t n) {
  // Cleared on each block, so slide noise ends with the first block after the glide.
  s->windingRate = 0.0f;
  s->slideMoving = 0.0f;
  if (s->glideCounter >= 0 && s->glideSteps > 0) {
    const float d = GlideCurveAt(static_cast<float>(s->glideCounter) / static_cast<float>(s->glideSteps));
    s->glideCurve = d;
    // The triangle peaks at the middle of the curve. When the start and target pressures are both
    // 1 it stays exactly 1, so a slide sounds the frets it passes.
    s->pressure = std::fabs(std::fabs(2.0f * d - 1.0f) - 1.0f) * (s->pressureTo - s->pressureFrom) + s->pressureFrom;
    const float p0 = s->fingerPosition;
    s->fingerPosition = s->glideFrom + (s->glideTo - s->glideFrom) * d;
    if (s->glideFrom != s->glideTo) s->slideMoving = 1.0f;
    if (s->windingDensity > 0.0f && n > 0)
      s->windingRate = std::fabs(p0 - s->fingerPosition) * s->windingDensity / static_cast<float>(n) + 1e-7f;
    float halfPeriod = 0.0f;
    if (++s->glideCounter >= s->glideSteps) {
      s->fingerPosition = s->glideFrom = s->glideTo;
      s->pressure = s->pressureFrom = s->pressureTo;
      s->glideCounter = -1;
      // With noSnap the length changes only here, at the end of a glide to full pressure, and
      // takes the finger's exact place with no fret.
      if (s->pressureTo == 1.0f) halfPeriod = s->glideTo;
    }
    if (!s->noSnap) {
      SnapStringLength(s);
      halfPeriod = s->targetHalfPeriod;
    }
    if (halfPeriod > 0.0f && halfPeriod != s->currentHalfPeriod) ApplyLength(s, halfPeriod);
  }
  if (s->loopA) s->loopA->coefTarget = s->pressure < 1.0f ? s->loopACoefBase * (1.0f - s->pressure) : s->loopACoefBase;
  if (s->loopB) s->loopB->coefTarget = s->pressure < 1.0f ? s->loopBCoefBase * (1.0f - s->pressure) : s->loopBCoefBase;
  // Computed afresh from the volume actually reached, so rounding in one block does not add up
  // over many.
  if (n > 0) s->volumeStep = (s->volumeTarget - s->currentVolume) / static_cast<float>(n);
}

float StringSample(VirtualInstrument* instrument, int index, float m, float gain) {
  if (!instrument || !instrument->strings || index < 0 || index >= instrument->nbStrings) return 0.0f;
  VirtualString* s = instrument->strings[index];
  if (!s || !s->loopA) return 0.0f;

  // A new mute starts only when muteRamp is put back below 1 along with a different target. The
  // tone is then recomputed on each of the 200 samples.
  if (s->muteRamp < 1.0f && s->muteTarget != s->mutePrevious) {
    s->muteRamp += 1.0f / static_cast<float>(kMuteRampSamples);
    // Float steps of 0.005 fall just short of 1 after 200 of them.
    if (s->muteRamp >= 1.0f - 0.1f / static_cast<float>(kMuteRampSamples)) {
      s->muteRamp = 1.0f;
      s->mutePrevious = s->muteTarget;
    }
    ApplyStringMute(s);
  }
  AdvanceLoopA(s);
  if (s->loopB) AdvanceLoopB(s);
  FingerContact(s);
  WindingNoise(s, instrument->working);
  // A quarter of the loop is the middle of the string, since the loop is twice the half period: 50
  // and 150 for a length of 200.
  if (m != 0.0f) InjectPair(s->loopA, s->loopA->length / 4, m);

  const float o = Pickup(instrument, s, index);
  const float result = o * gain * s->volume * s->currentVolume * instrument->body.volume * kPickupScale;
  // Stepped after use, so a block's first sample has the volume the previous block ended on.
  s->currentVolume += s->volumeStep;
  return result;
}

float StringMicrophoneReach(const VirtualInstrument* instrument, int index) {
  float reach = 0.0f;
  for (const MicrophoneRow row : instrument->micRows) {
    // Microphones at volume 0 are skipped, so they do not shorten the splice fades.
    if (row && row[index].volume != 0.0f && row[index].position > reach) reach = row[index].position;
  }
  return reach;
}

void DisposeVirtualString(VirtualString* s) {
  if (!s) return;
  FreeHarmonicTables(s);
  DisposeStringLoop(s->loopA);
  DisposeStringLoop(s->loopB);
  // The play record is released only through its own routine; without one it is left alone. The
  // string itself goes last, since the steps before read its fields.
  if (s->playState && s->releasePlayState) s->releasePlayState(s->playState);
  if (s->frets) DisposePtr(s->frets);
  DisposePtr(s);
}
