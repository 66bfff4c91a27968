#include "audio/playback/synth/synth_voices.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "audio/playback/output/digital_output.h"
#include "audio/playback/synth/note_start.h"
#include "audio/playback/synth/output_format.h"
#include "audio/playback/synth/pitch_tables.h"
#include "engine/model/param_curves.h"
#include "engine/model/score_instruments.h"

namespace {

constexpr int kSampleHeaderBytes = 22;
constexpr uint32_t kFreqKey = FourCharCode("Freq");
constexpr uint32_t kVoluKey = FourCharCode("Volu");

int16_t ReadValue(const uint8_t* values, int32_t position) {
  int16_t v;
  std::memcpy(&v, values + position, sizeof v);
  return v;
}

// A sample's values past its header. A walk holds this address: nothing
// it calls moves the sample's block.
const uint8_t* SampleValues(Handle sample) { return reinterpret_cast<const uint8_t*>(*sample) + kSampleHeaderBytes; }

int16_t ReadFrame(Handle sample, int32_t position) { return ReadValue(SampleValues(sample), position); }

// The primary sample's values.
struct OneLayer {
  const uint8_t* values;
  int32_t operator()(int32_t position) const { return ReadValue(values, position); }
};

// Both samples at the same position, mixed by the crossfade; a second
// sample shorter than the primary reads silence past its end.
struct TwoLayers {
  const uint8_t* values;
  const uint8_t* second;
  int32_t secondBytes;  // the last readable byte position + 2
  int32_t fade;  // the second's share in 1/256
  int32_t operator()(int32_t position) const {
    const int32_t s1 = ReadValue(values, position);
    const int32_t s2 = position + 2 <= secondBytes ? ReadValue(second, position) : 0;
    return s1 + ((s2 - s1) * fade >> 8);
  }
};

int32_t Truncate(double x) {
  if (x >= 2147483647.0) return INT32_MAX;
  if (x <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(x);
}

// area x 65536 / width truncated toward zero (width > 0). Below 2^53 the
// dividend and the divisor are exact doubles and the rounded quotient lies
// nearer its true value than 1 / width, the least distance of a fraction
// to an integer: truncating it gives the integer division's result, far
// sooner than a 64-bit division does.
int64_t StretchMean(int64_t area, int64_t width) {
  const int64_t dividend = area * 65536;
  constexpr int64_t kExact = int64_t{1} << 53;
  if (dividend > -kExact && dividend < kExact)
    return static_cast<int64_t>(static_cast<double>(dividend) / static_cast<double>(width));
  return dividend / width;
}

// Values the walk gathers before adding them: a stretch of this many at most.
constexpr int kWalkStretch = 256;

// Adds each value times its gain and the scale (single precision) to the
// buffer (double precision), truncated and saturated. Four at a time where
// the processor has the vector instructions, with the same roundings.
void AddScaledValues(int32_t* buffer, const int32_t* values, const int32_t* gains, int count, float scale) {
  int i = 0;
#if defined(__SSE2__)
  const __m128 scales = _mm_set1_ps(scale);
  const __m128d highest = _mm_set1_pd(2147483647.0);
  const __m128d lowest = _mm_set1_pd(-2147483648.0);
  for (; i + 4 <= count; i += 4) {
    const __m128 added = _mm_mul_ps(
        _mm_mul_ps(_mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i))),
                   _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(gains + i)))),
        scales);
    const __m128i held = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buffer + i));
    const __m128d low = _mm_add_pd(_mm_cvtepi32_pd(held), _mm_cvtps_pd(added));
    const __m128d high = _mm_add_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(held, _MM_SHUFFLE(1, 0, 3, 2))),
                                    _mm_cvtps_pd(_mm_movehl_ps(added, added)));
    const __m128i lowSums = _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(low, lowest), highest));
    const __m128i highSums = _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(high, lowest), highest));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(buffer + i), _mm_unpacklo_epi64(lowSums, highSums));
  }
#endif
  for (; i < count; ++i) {
    const float added = static_cast<float>(values[i]) * static_cast<float>(gains[i]) * scale;
    buffer[i] = Truncate(static_cast<double>(buffer[i]) + added);
  }
}

// The walk of both mixers: each output value is the mean of the linearly
// interpolated sample over the stretch since the previous output.
template <typename Reader>
void MixWalk(SynthVoice* v, const Reader& read, int32_t* buffer, int count, int signalBits) {
  int32_t position = v->position;
  int64_t gain = int64_t{v->currentGain} << 16;
  const float scale = std::ldexp(1.0f, signalBits - 47);
  int32_t f = v->phase;
  int32_t phase = v->phase;
  // The voice's fields the walk reads at every value, held here: the
  // compiler cannot tell that the buffer written never overlaps them.
  const int32_t step = v->step;
  const int32_t gainStep = v->gainStep;
  const int32_t end = v->end;
  const int32_t loopLength = v->loopLength;
  const int32_t loopFraction = v->loopFraction;
  int32_t lastValue = v->lastValue;
  // Moves one source sample on; false when a sample without loop ended.
  const auto advance = [&]() {
    position += 2;
    if (position < end) return true;
    if (loopLength == 0) {
      v->state = kVoiceFree;
      return false;
    }
    int32_t jump = loopLength;
    f -= loopFraction;
    if (f < 0) {
      f &= 0xFFFF;
      jump += 2;
    }
    position -= jump;
    if (position < 0 || position > end - 1) position = 0;
    return true;
  };
  // The values and gains of a stretch are gathered first, then added.
  int32_t values[kWalkStretch];
  int32_t gains[kWalkStretch];
  int gathered = 0;
  for (int i = 0; i < count; ++i) {
    if (gathered == kWalkStretch) {
      AddScaledValues(buffer + i - gathered, values, gains, gathered, scale);
      gathered = 0;
    }
    const uint32_t p = static_cast<uint32_t>(phase) + static_cast<uint32_t>(step);
    const uint32_t k = p >> 16;
    f = static_cast<int32_t>(p & 0xFFFF);
    int32_t value;
    if (k == 0) {
      const int32_t s0 = read(position);
      const int32_t h = s0 + ((read(position + 2) - s0) * (f >> 1) >> 15);
      value = (lastValue + h) >> 1;
      lastValue = h;
    } else {
      int64_t area = int64_t{(read(position + 2) + lastValue) >> 1} * ((65536 - phase) >> 1) >> 15;
      int64_t width = 65536 - phase;
      for (uint32_t j = 1; j <= k; ++j) {
        if (!advance()) {
          AddScaledValues(buffer + i - gathered, values, gains, gathered, scale);
          v->lastValue = lastValue;
          return;
        }
        if (j < k) {
          area += (read(position) + read(position + 2)) >> 1;
          width += 65536;
        }
      }
      const int32_t s0 = read(position);
      const int32_t h = s0 + ((read(position + 2) - s0) * (f >> 1) >> 15);
      lastValue = h;
      area += int64_t{(s0 + h) >> 1} * (f >> 1) >> 15;
      value = static_cast<int32_t>(StretchMean(area, width + f));
    }
    values[gathered] = value;
    gains[gathered++] = static_cast<int32_t>(gain);
    gain += gainStep;
    phase = f;
  }
  AddScaledValues(buffer + count - gathered, values, gains, gathered, scale);
  v->lastValue = lastValue;
  v->position = position;
  v->phase = static_cast<uint16_t>(f);
  v->currentGain = static_cast<int16_t>(gain >> 16);
}

// The staff's setting of a sound parameter, the value given when none.
int StaffParam(const SynthVoice& v, uint32_t key, int value) {
  Portee staff = VoiceStaff(v);
  return staff ? GetPorteeSoundParam(staff, key, value) : value;
}

// An envelope value scaled by the staff's mixer-override volume.
int32_t StaffVolume(const SynthVoice& v, int32_t e) {
  const int volume = StaffParam(v, kVoluKey, kUnsetParam);
  if (volume == kUnsetParam) return e;
  return static_cast<int32_t>(std::max<int64_t>(0, int64_t{e} * volume / 100));
}

void Vibrato(SynthVoice* v) {
  const int16_t w = StepLFO(&v->vibrato);
  const int32_t sampleHz = static_cast<int32_t>(OutputRateHz(v->sampleRate)) >> 8;
  if (w == 0 || sampleHz == 0) return;
  const int32_t semitone = v->key - v->rootKey;
  const int64_t d = int64_t{PitchStep(v->sampleRate, semitone + 1, 0)} - PitchStep(v->sampleRate, semitone, 0);
  const int64_t outputHz = OutputRateHz(LiveOutputConfig().rate) >> 8;
  const int64_t delta = ((d * w / 10000) >> 2) * outputHz / sampleHz * 4;
  v->step = static_cast<int32_t>(std::clamp<int64_t>(v->step + delta, 0, INT32_MAX));
}

void Tremolo(SynthVoice* v) {
  const int32_t t = StepLFO(&v->tremolo);
  const auto g = static_cast<int16_t>(t / 2 - v->tremolo.currentDepth / 2 + 32767);
  if (g == 0) return;
  v->envelopeLevel = static_cast<int16_t>(std::clamp(v->envelopeLevel * g >> 15, 0, 32767));
}

}  // namespace

Portee VoiceStaff(const SynthVoice& v) {
  if (!v.score || v.staff < 0 || v.staff >= (*v.score)->porteeCount) return nullptr;
  return (*v.score)->portees[v.staff];
}

ScoreInstrument* VoiceInstrument(const SynthVoice& v) {
  return v.score ? GetScoreInstrument(v.score, v.instrumentIndex) : nullptr;
}

int16_t VoiceSampleValue(const SynthVoice& v, int32_t position) { return ReadFrame(v.sample, position); }

void UpdateVoiceControl(SynthVoice* v) {
  if (v->state == kVoiceHeld && --v->holdCount <= 0) ReleaseVoice(v);
  if (v->state == kVoiceFree) return;
  if (v->releaseStep >= 0 && --v->releaseStep < 0) {
    // The loop stops so that the sample's tail plays out.
    v->loopLength = 0;
    v->end = std::max<int32_t>(static_cast<int32_t>(v->frameCount) * 2 - 2, 0);
  }
  const bool released = v->state != kVoicePlaying && v->state != kVoiceHeld;
  if (v->position >= v->end - v->loopLength) v->amplitudeEnvelope.loopReached = 1;
  const int32_t e = StaffVolume(*v, StepEnvelope(&v->amplitudeEnvelope, released, nullptr) / 256);
  v->envelopeLevel = static_cast<int16_t>(std::clamp(v->level * e / 128, 0, 32767));
  const EnvelopeRecord& a = v->amplitudeEnvelope;
  if ((a.index > 2 && a.index >= a.count) || (v->state == kVoicePlaying && a.sustaining && e < 1)) {
    v->state = kVoiceFree;
    return;
  }
  int p = StepEnvelope(&v->pitchEnvelope, released, nullptr);
  p = StaffParam(*v, kFreqKey, p);
  if (p != 0) {
    const auto p16 = static_cast<int16_t>(p);
    v->step = PitchStep(v->sampleRate, v->key - v->rootKey + static_cast<int8_t>(p16 >> 8), p16 & 0xFF);
  } else {
    v->step = v->baseStep;
  }
  v->vibrato.currentDepth = static_cast<int16_t>(v->vibrato.depth * StepEnvelope(&v->vibratoEnvelope, released, nullptr) >> 15);
  v->tremolo.currentDepth = static_cast<int16_t>(v->tremolo.depth * StepEnvelope(&v->tremoloEnvelope, released, nullptr) >> 15);
  if (v->vibrato.depth != 0) Vibrato(v);
  if (v->tremolo.depth != 0) Tremolo(v);
}

void MixVoiceInterpolated(SynthVoice* v, int32_t* buffer, int count, int signalBits) {
  if (v->secondSample) {
    MixVoiceTwoLayers(v, buffer, count, signalBits);
    return;
  }
  if (!v->sample || v->state == kVoiceFree) return;
  MixWalk(v, OneLayer{SampleValues(v->sample)}, buffer, count, signalBits);
}

void MixVoiceTwoLayers(SynthVoice* v, int32_t* buffer, int count, int signalBits) {
  if (!v->sample || !v->secondSample || v->state == kVoiceFree) return;
  const TwoLayers read{SampleValues(v->sample), SampleValues(v->secondSample), static_cast<int32_t>(v->secondFrameCount) * 2,
                       256 - v->crossfadeGain};
  MixWalk(v, read, buffer, count, signalBits);
}

void MixVoicesIntoBuffer(int32_t* buffer, int frames) {
  SynthVoice* voices = SynthVoices();
  const bool ramps = LiveOutputConfig().quality > 0;
  for (int i = 0; i < SynthVoiceCount(); ++i) {
    SynthVoice& v = voices[i];
    if (v.state == kVoiceFree) continue;
    v.currentGain = v.envelopeLevel;
    UpdateVoiceControl(&v);
    if (v.envelopeLevel < 0) v.envelopeLevel = 0;
    if (v.state == kVoiceFree) continue;
    if (ramps && frames > 0) v.gainStep = (v.envelopeLevel - v.currentGain) * 65536 / frames;
    if (v.step == 0) continue;
    if (v.residual != 0) {
      // A stolen voice's last value fades out instead of clicking.
      const int m = frames / 2;
      for (int j = 0; m > 0 && j <= m && j < frames; ++j)
        buffer[j] += static_cast<int32_t>(int64_t{v.residual} * (m - j) / m);
      v.residual = 0;
    }
    MixVoiceInterpolated(&v, buffer, frames, kSignalBits);
  }
}

bool AnyVoiceSounding() {
  const SynthVoice* voices = SynthVoices();
  for (int i = 0; i < SynthVoiceCount(); ++i)
    if (voices[i].state != kVoiceFree) return true;
  return false;
}
