// The sample walk: how a voice reads its 16-bit sample (or two mixed by
// their crossfade) and resamples it into output values, each the mean of
// the linearly interpolated sample over its stretch, scaled by the voice's
// ramping gain into a buffer.
#include "audio/playback/synth/synth_voices.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define KORVALIN_WALK_AVX2 1
#endif

namespace {

constexpr int kSampleHeaderBytes = 22;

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
// buffer (double precision), truncated and saturated. The gain starts at
// gain and moves by gainStep a value; its low 32 bits are the 16.16 gain.
// Eight or four at a time where the processor has the vector instructions,
// with the same roundings.
#if defined(KORVALIN_WALK_AVX2)
// The vector instructions of eight lanes, when the processor has them.
bool WalkHasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

__attribute__((target("avx2"))) int AddScaledEights(int32_t* buffer, const int32_t* values, int count, int64_t gain,
                                                     int32_t gainStep, float scale) {
  const __m256 scales = _mm256_set1_ps(scale);
  const __m256d highest = _mm256_set1_pd(2147483647.0);
  const __m256d lowest = _mm256_set1_pd(-2147483648.0);
  __m256i gains = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(gain)),
                                   _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(gainStep)));
  const __m256i gainSteps = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(gainStep) * 8u));
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256 added = _mm256_mul_ps(
        _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + i))),
                      _mm256_cvtepi32_ps(gains)),
        scales);
    const __m256i held = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(buffer + i));
    const __m256d low = _mm256_add_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(held)),
                                      _mm256_cvtps_pd(_mm256_castps256_ps128(added)));
    const __m256d high = _mm256_add_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(held, 1)),
                                       _mm256_cvtps_pd(_mm256_extractf128_ps(added, 1)));
    const __m128i lowSums = _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(low, lowest), highest));
    const __m128i highSums = _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(high, lowest), highest));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(buffer + i),
                        _mm256_inserti128_si256(_mm256_castsi128_si256(lowSums), highSums, 1));
    gains = _mm256_add_epi32(gains, gainSteps);
  }
  return i;
}
#endif

void AddScaledValues(int32_t* buffer, const int32_t* values, int count, int64_t gain, int32_t gainStep, float scale) {
  int i = 0;
#if defined(KORVALIN_WALK_AVX2)
  if (WalkHasAvx2()) {
    i = AddScaledEights(buffer, values, count, gain, gainStep, scale);
    gain += int64_t{gainStep} * i;
  }
#endif
#if defined(__SSE2__)
  const __m128 scales = _mm_set1_ps(scale);
  const __m128d highest = _mm_set1_pd(2147483647.0);
  const __m128d lowest = _mm_set1_pd(-2147483648.0);
  for (; i + 4 <= count; i += 4) {
    const int32_t g[4] = {static_cast<int32_t>(gain), static_cast<int32_t>(gain + gainStep),
                          static_cast<int32_t>(gain + 2 * int64_t{gainStep}), static_cast<int32_t>(gain + 3 * int64_t{gainStep})};
    gain += 4 * int64_t{gainStep};
    const __m128 added = _mm_mul_ps(
        _mm_mul_ps(_mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i))),
                   _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(g)))),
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
    const float added = static_cast<float>(values[i]) * static_cast<float>(static_cast<int32_t>(gain)) * scale;
    buffer[i] = Truncate(static_cast<double>(buffer[i]) + added);
    gain += gainStep;
  }
}

// area x 65536 / width truncated toward zero, as StretchMean gives it, from
// the width's reciprocal: a multiplication in place of a division. Below
// 2^47 the rounded product lies within one of the true quotient; the
// remainder sets it right.
int64_t StretchMeanBy(int64_t area, int64_t width, double reciprocal) {
  const int64_t dividend = area * 65536;
  constexpr int64_t kNear = int64_t{1} << 47;
  if (dividend <= -kNear || dividend >= kNear) return StretchMean(area, width);
  const int64_t magnitude = dividend < 0 ? -dividend : dividend;
  int64_t q = static_cast<int64_t>(static_cast<double>(magnitude) * reciprocal);
  const int64_t rest = magnitude - q * width;
  q += (rest >= width) - (rest < 0);
  return dividend < 0 ? -q : q;
}

// Where a walk stands between two output values.
struct WalkState {
  int32_t position;
  int32_t phase;  // the fraction where the last value's stretch ended
  int32_t lastValue;
};

// One output value the long way: its stretch may reach the sample's end or
// cross its loop (whose fraction moves the phase). False when a sample
// without loop ended inside it (the voice is then free).
template <typename Reader>
bool WalkValueAtEdge(SynthVoice* v, const Reader& read, WalkState* w, int32_t* value) {
  const int32_t end = v->end;
  const int32_t loopLength = v->loopLength;
  int32_t position = w->position;
  const uint32_t p = static_cast<uint32_t>(w->phase) + static_cast<uint32_t>(v->step);
  const uint32_t k = p >> 16;
  int32_t f = static_cast<int32_t>(p & 0xFFFF);
  if (k == 0) {
    const int32_t s0 = read(position);
    const int32_t h = s0 + ((read(position + 2) - s0) * (f >> 1) >> 15);
    *value = (w->lastValue + h) >> 1;
    w->lastValue = h;
    w->phase = f;
    return true;
  }
  int64_t area = int64_t{(read(position + 2) + w->lastValue) >> 1} * ((65536 - w->phase) >> 1) >> 15;
  int64_t width = 65536 - w->phase;
  for (uint32_t j = 1; j <= k; ++j) {
    position += 2;
    if (position >= end) {
      if (loopLength == 0) {
        v->state = kVoiceFree;
        return false;
      }
      int32_t jump = loopLength;
      f -= v->loopFraction;
      if (f < 0) {
        f &= 0xFFFF;
        jump += 2;
      }
      position -= jump;
      if (position < 0 || position > end - 1) position = 0;
    }
    if (j < k) {
      area += (read(position) + read(position + 2)) >> 1;
      width += 65536;
    }
  }
  const int32_t s0 = read(position);
  const int32_t h = s0 + ((read(position + 2) - s0) * (f >> 1) >> 15);
  area += int64_t{(s0 + h) >> 1} * (f >> 1) >> 15;
  *value = static_cast<int32_t>(StretchMean(area, width + f));
  w->lastValue = h;
  w->position = position;
  w->phase = f;
  return true;
}

#if defined(KORVALIN_WALK_AVX2)
// Whether the reads of eight values from this position stay at or before
// the sample's end (or loop end) value: below one sample per value the
// eight end on the eight samples from the first value's, from one to two
// they lie within the seventeen samples after the position.
template <bool kUpToTwo>
bool EightsFit(int32_t position, int32_t phase, int32_t step, int32_t end) {
  if constexpr (kUpToTwo) return int64_t{position} + 34 <= end;
  return int64_t{position} + 2 * ((phase + step) >> 16) + 16 <= end;
}

// Per lane, the 32-bit word r of the pairs from an even sample (even) or
// from an odd one (odd): the word of two samples r and r + 1 on.
__attribute__((target("avx2"))) inline __m256i PairAt(__m256i even, __m256i odd, __m256i r) {
  const __m256i half = _mm256_srli_epi32(r, 1);
  const __m256i one = _mm256_set1_epi32(1);
  return _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(even, half), _mm256_permutevar8x32_epi32(odd, half),
                            _mm256_cmpeq_epi32(_mm256_and_si256(r, one), one));
}

// Eight values at a time of a walk of the primary sample away from the
// edge, below one source sample per value or (kUpToTwo) from one to two:
// the stretch ends of a run of values follow from the first one (phase +
// i x step), so the eight are computed side by side with the scalar walk's
// integer arithmetic (every product fits 32 bits for 16-bit values) and its
// double-precision division. Below one sample a stretch crosses no sample
// or one; from one to two it crosses one or two, the second adding the mean
// of the sample pair between. The values are written to out; returns how
// many (a multiple of eight), and stops before eight values whose reads
// could pass the sample's end (or loop end) value.
template <bool kUpToTwo>
__attribute__((target("avx2"))) int WalkEights(const uint8_t* sample, int32_t* out, int count, int32_t end,
                                               int32_t step, int32_t* position, int32_t* phase, int32_t* lastValue) {
  int32_t pos = *position;
  int32_t ph = *phase;
  int32_t last = *lastValue;
  if (last < -32768 || last > 32767) return 0;  // not a 16-bit value yet: the scalar walk's int64 products
  const __m256i steps = _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(step));
  const __m256i previousLane = _mm256_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6);
  const __m256i low16 = _mm256_set1_epi32(0xFFFF);
  const __m256i one = _mm256_set1_epi32(1);
  const __m256i full = _mm256_set1_epi32(65536);
  const __m256d scale = _mm256_set1_pd(65536.0);
  const __m256d width = _mm256_set1_pd(static_cast<double>(step));
  int done = 0;
  for (; done + 8 <= count; done += 8) {
    const __m256i start = _mm256_add_epi32(_mm256_set1_epi32(ph), steps);  // phase + i x step
    const __m256i stop = _mm256_add_epi32(start, _mm256_set1_epi32(step));
    const __m256i from = _mm256_srli_epi32(start, 16);
    const __m256i to = _mm256_srli_epi32(stop, 16);
    const __m256i oldPhase = _mm256_and_si256(start, low16);
    const __m256i f = _mm256_and_si256(stop, low16);
    // Both samples of each value's interpolation in one 32-bit word, and
    // the first sample its stretch crosses (a) with the next (b).
    __m256i word, a, b;
    if constexpr (kUpToTwo) {
      if (!EightsFit<true>(pos, ph, step, end)) break;
      const __m256i even = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sample + pos + 2));
      const __m256i odd = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sample + pos + 4));
      const __m256i crossedWord = PairAt(even, odd, from);
      word = PairAt(even, odd, _mm256_sub_epi32(to, one));
      a = _mm256_srai_epi32(_mm256_slli_epi32(crossedWord, 16), 16);
      b = _mm256_srai_epi32(crossedWord, 16);
    } else {
      if (!EightsFit<false>(pos, ph, step, end)) break;
      const int32_t first = (ph + step) >> 16;
      const int32_t base = pos + 2 * first;
      // Eight pairs suffice: those from an even sample below, from an odd one above.
      const __m256i pairs = _mm256_inserti128_si256(
          _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sample + base))),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(sample + base + 2)), 1);
      const __m256i r = _mm256_sub_epi32(to, _mm256_set1_epi32(first));
      word = _mm256_permutevar8x32_epi32(
          pairs, _mm256_add_epi32(_mm256_srli_epi32(r, 1), _mm256_slli_epi32(_mm256_and_si256(r, one), 2)));
      a = _mm256_srai_epi32(_mm256_slli_epi32(word, 16), 16);  // a crossed sample is the interpolation's first
    }
    const __m256i s0 = _mm256_srai_epi32(_mm256_slli_epi32(word, 16), 16);
    const __m256i s1 = _mm256_srai_epi32(word, 16);
    const __m256i halfF = _mm256_srli_epi32(f, 1);
    const __m256i h = _mm256_add_epi32(s0, _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(s1, s0), halfF), 15));
    // Each value's previous interpolated point: the lane before, the first
    // one the walk's last.
    const __m256i before =
        _mm256_blend_epi32(_mm256_permutevar8x32_epi32(h, previousLane), _mm256_set1_epi32(last), 0x01);
    // A stretch that crossed a sample: its trapezoids over the width.
    const __m256i head = _mm256_srai_epi32(
        _mm256_mullo_epi32(_mm256_srai_epi32(_mm256_add_epi32(a, before), 1),
                           _mm256_srai_epi32(_mm256_sub_epi32(full, oldPhase), 1)),
        15);
    const __m256i tail = _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(_mm256_add_epi32(s0, h), 1), halfF), 15);
    __m256i area = _mm256_add_epi32(head, tail);
    if constexpr (kUpToTwo) {
      const __m256i twice = _mm256_cmpgt_epi32(_mm256_sub_epi32(to, from), one);
      area = _mm256_add_epi32(area, _mm256_and_si256(twice, _mm256_srai_epi32(_mm256_add_epi32(a, b), 1)));
    }
    const __m128i lowMeans = _mm256_cvttpd_epi32(
        _mm256_div_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(area)), scale), width));
    const __m128i highMeans = _mm256_cvttpd_epi32(
        _mm256_div_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(area, 1)), scale), width));
    __m256i value = _mm256_inserti128_si256(_mm256_castsi128_si256(lowMeans), highMeans, 1);
    if constexpr (!kUpToTwo) {
      // A stretch within one sample: the mean of its two points.
      const __m256i within = _mm256_srai_epi32(_mm256_add_epi32(before, h), 1);
      value = _mm256_blendv_epi8(within, value, _mm256_cmpgt_epi32(_mm256_sub_epi32(to, from), _mm256_setzero_si256()));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + done), value);
    last = _mm256_extract_epi32(h, 7);
    const int32_t next = ph + 8 * step;
    pos += 2 * (next >> 16);
    ph = next & 0xFFFF;
  }
  *position = pos;
  *phase = ph;
  *lastValue = last;
  return done;
}
#endif

// The walk of both mixers: each output value is the mean of the linearly
// interpolated sample over the stretch since the previous output. Away from
// the sample's end and loop, a stretch spans `whole` or `whole` + 1 source
// samples and its width is the step: those values take a path without
// branches (a mispredicted one cost more than the value), one for steps
// below a sample and one for longer steps; the values near the edge take
// the long way.
template <typename Reader, bool kBelowOneSample>
void MixWalkSteps(SynthVoice* v, const Reader& read, int32_t* buffer, int count, int signalBits) {
  WalkState w{v->position, v->phase, v->lastValue};
  int64_t gain = int64_t{v->currentGain} << 16;
  const float scale = std::ldexp(1.0f, signalBits - 47);
  // The voice's fields the walk reads at every value, held here: the
  // compiler cannot tell that the buffer written never overlaps them.
  const int32_t step = v->step;
  const int32_t gainStep = v->gainStep;
  const int32_t whole = step >> 16;
  // Below this position a stretch of whole + 1 samples ends before the
  // edge. A voice that stands still (step 0) walks the long way only.
  const int64_t clear = step > 0 ? int64_t{v->end} - 2 * (int64_t{whole} + 1) : INT64_MIN;
  const double reciprocal = step > 0 ? 1.0 / step : 0.0;
  // The values and gains of a stretch are gathered first, then added.
  int32_t values[kWalkStretch];
  int32_t position = w.position;
  int32_t phase = w.phase;
  int32_t lastValue = w.lastValue;
#if defined(KORVALIN_WALK_AVX2)
  const bool eights = std::is_same_v<Reader, OneLayer> && (kBelowOneSample || whole == 1) && WalkHasAvx2();
#endif
  int done = 0;
  while (done < count) {
    const int n = std::min(count - done, kWalkStretch);
    for (int i = 0; i < n; ++i) {
#if defined(KORVALIN_WALK_AVX2)
      if constexpr (std::is_same_v<Reader, OneLayer>) {
        // Near the edge the eight-value walk would stop at once: the
        // values there take the scalar way without the call.
        if (eights && n - i >= 8 && position < clear && EightsFit<!kBelowOneSample>(position, phase, step, v->end)) {
          i += WalkEights<!kBelowOneSample>(read.values, values + i, n - i, v->end, step, &position, &phase, &lastValue);
          if (i == n) break;
        }
      }
#endif
      int32_t value;
      if (position < clear) {
        const uint32_t p = static_cast<uint32_t>(phase) + static_cast<uint32_t>(step);
        const int32_t k = static_cast<int32_t>(p >> 16);
        const int32_t f = static_cast<int32_t>(p & 0xFFFF);
        if (kBelowOneSample && k == 0) {
          const int32_t s0 = read(position);
          const int32_t h = s0 + ((read(position + 2) - s0) * (f >> 1) >> 15);
          value = (lastValue + h) >> 1;
          lastValue = h;
        } else {
          int64_t area = int64_t{(read(position + 2) + lastValue) >> 1} * ((65536 - phase) >> 1) >> 15;
          if (!kBelowOneSample) {
            for (int32_t j = 1; j < whole; ++j) area += (read(position + 2 * j) + read(position + 2 * j + 2)) >> 1;
            if (k > whole) area += (read(position + 2 * whole) + read(position + 2 * whole + 2)) >> 1;
          }
          position += 2 * k;
          const int32_t s0 = read(position);
          const int32_t h = s0 + ((read(position + 2) - s0) * (f >> 1) >> 15);
          area += int64_t{(s0 + h) >> 1} * (f >> 1) >> 15;
          value = static_cast<int32_t>(StretchMeanBy(area, step, reciprocal));
          lastValue = h;
        }
        phase = f;
      } else {
        w = {position, phase, lastValue};
        if (!WalkValueAtEdge(v, read, &w, &value)) {
          AddScaledValues(buffer + done, values, i, gain, gainStep, scale);
          v->lastValue = w.lastValue;
          return;
        }
        position = w.position;
        phase = w.phase;
        lastValue = w.lastValue;
      }
      values[i] = value;
    }
    AddScaledValues(buffer + done, values, n, gain, gainStep, scale);
    gain += int64_t{gainStep} * n;
    done += n;
  }
  v->lastValue = lastValue;
  v->position = position;
  v->phase = static_cast<uint16_t>(phase);
  v->currentGain = static_cast<int16_t>(gain >> 16);
}

template <typename Reader>
void MixWalk(SynthVoice* v, const Reader& read, int32_t* buffer, int count, int signalBits) {
  if (v->step >= 65536)
    MixWalkSteps<Reader, false>(v, read, buffer, count, signalBits);
  else
    MixWalkSteps<Reader, true>(v, read, buffer, count, signalBits);
}

}  // namespace

int16_t VoiceSampleValue(const SynthVoice& v, int32_t position) { return ReadFrame(v.sample, position); }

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
