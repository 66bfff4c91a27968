// Stereo motion (a pan and depth that glide or circle) and the placement of
// a bus's mono signal on the output's speakers.
#include "audio/playback/effects/speaker_placement.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "audio/playback/effects/effect_units.h"
#include "engine/model/param_curves.h"
#include "engine/model/score_instruments.h"
#include "toolbox/core/folders.h"

namespace {

constexpr uint32_t kFrontLeft = 0x1, kFrontRight = 0x2, kCentre = 0x4, kLowFrequency = 0x8, kBackLeft = 0x10,
                   kBackRight = 0x20, kBackCentre = 0x100, kSideLeft = 0x200, kSideRight = 0x400;
constexpr int32_t kHalfCycle = 13107200;  // the phase of half a turn

int32_t Q15(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, 32767)); }
// Product of two Q15 values, rounded half up: 16384 times 32767 gives 16383.5, which becomes
// 16384.
int32_t Scaled(int64_t amount, int64_t panGain) {
  return Q15(static_cast<int64_t>(std::floor(static_cast<double>(amount * panGain) / 32768.0 + 0.5)));
}

// The bus's own place: its instrument's pan and depth.
void BasePlace(const BusStepContext& context, int32_t* pan, int32_t* depth) {
  // Without a staff, a score or an instrument, the place is the middle and the front. The pan
  // comes out relative to the centre, from -16384 for a byte of 0 to 16382 for 127, with 64 giving
  // 128; PlaceOnSpeakers adds the rest.
  const ScoreInstrument* instrument =
      context.staff && context.score ? GetScoreInstrument(context.score, (*context.staff)->instrument) : nullptr;
  const int32_t panByte = instrument && instrument->panEnabled ? instrument->pan : 64;
  const int32_t depthByte = instrument && instrument->elevationEnabled ? instrument->elevation : 0;
  *pan = panByte * 258 - 16384;
  *depth = context.channels > 2 ? depthByte * 258 : 0;
}

}  // namespace

int SpeakerGains(int32_t pan, int32_t depth, uint32_t mask, int32_t gains[kMaxSpeakers]) {
  const int64_t a = Q15(pan), b = Q15(depth);
  // In the middle both sides get 19660, more than half. The slope of 1.2 makes the right speaker
  // full from a pan of 27306, before the end of the range.
  const int64_t left = Q15((39321600 - 1200 * a) / 1000), right = Q15(1200 * a / 1000);
  if (mask == (kFrontLeft | kFrontRight)) {
    gains[0] = static_cast<int32_t>(left);
    gains[1] = static_cast<int32_t>(right);
    return 2;
  }
  // A wider law, where both sides are full in the middle and only the far side fades as the pan
  // moves outwards.
  const int64_t w = Q15(65536 - 2 * a), v = Q15(2 * a);
  const int64_t centre = Q15(16384 - std::llabs(a - 16384));
  int64_t front = Q15(32768 - b), back = Q15(b);
  // The sides are loudest halfway back, 26214 at a depth of 16384, and silent at both ends.
  int64_t side = Q15((16384 - std::llabs(b - 16384)) * 1600 / 1000);
  // With back and side speakers together, the depth runs over three rows; at the middle depth,
  // front and back get 18022 each. With fewer rows the sides take the back's gain.
  if ((mask & (kBackLeft | kBackCentre)) && (mask & kSideLeft)) {
    front = Q15((32768 - b) * 1100 / 1000);
    back = Q15(b * 1100 / 1000);
  } else {
    side = back;
  }
  const bool hasCentre = mask & kCentre, hasBackCentre = mask & kBackCentre;
  int count = 0;
  for (int bit = 0; bit < 32 && count < kMaxSpeakers; ++bit) {
    const uint32_t speaker = uint32_t{1} << bit;
    if (!(mask & speaker)) continue;
    int32_t gain = 0;
    switch (speaker) {
      // A centre speaker carries part of the middle itself, so the pair beside it then uses the
      // law that drops to 19660 there.
      case kFrontLeft: gain = Scaled(front, hasCentre ? left : w); break;
      case kFrontRight: gain = Scaled(front, hasCentre ? right : v); break;
      case kCentre: gain = Scaled(front, centre); break;
      case kLowFrequency: gain = 16000; break;
      case kBackLeft: gain = Scaled(back, hasBackCentre ? left : w); break;
      case kBackRight: gain = Scaled(back, hasBackCentre ? right : v); break;
      case kBackCentre: gain = Scaled(back, centre); break;
      case kSideLeft: gain = Scaled(side, w); break;
      case kSideRight: gain = Scaled(side, v); break;
      // A speaker with no rule here gets gain 0 but still takes its place, which keeps later gains
      // on the right channels.
      default: break;
    }
    gains[count++] = gain;
  }
  return count;
}

// Sets the pan and depth that PlaceOnSpeakers moves to during the step: a timed ramp, a held
// place, or a circle.
void UpdateStereoMotion(MixBus* bus, int32_t now, const BusStepContext& context) {
  if (bus->motionOn && !bus->motionSine) {
    const bool ramp = bus->motionDuration != 0;
    bus->panTarget = ramp ? RampValue(now, bus->motionStart, bus->motionDuration, bus->panRampFrom, bus->panRampDelta)
                          : bus->panCurrent;
    bus->depthTarget = ramp ? RampValue(now, bus->motionStart, bus->motionDuration, bus->depthRampFrom,
                                        bus->depthRampDelta)
                            : bus->depthCurrent;
  } else if (bus->motionOn) {
    // The phase runs over one turn, -half ... +half.
    int64_t phase = int64_t{bus->phase} + bus->phaseStep;
    // Wraps the phase into one turn; the second remainder handles sums below zero. A sum of
    // 13108000 becomes -13106400.
    phase = ((phase + kHalfCycle) % (2 * kHalfCycle) + 2 * kHalfCycle) % (2 * kHalfCycle) - kHalfCycle;
    bus->phase = static_cast<int32_t>(phase);
    // The added 6553600 is a quarter turn, so at phase 0 the pan is halfway and the depth at
    // depthFrom. At 6553600 the pan is at panTo and the depth halfway, which traces a circle.
    const float angle = 3.1415926f * static_cast<float>(phase + 6553600) / static_cast<float>(kHalfCycle);
    bus->panTarget = SaturatingTruncate((0.5f - 0.5f * std::cos(angle)) *
                                            static_cast<float>(int64_t{bus->panTo} - bus->panFrom) +
                                        static_cast<float>(bus->panFrom));
    bus->depthTarget = SaturatingTruncate((0.5f - 0.5f * std::sin(angle)) *
                                              static_cast<float>(int64_t{bus->depthTo} - bus->depthFrom) +
                                          static_cast<float>(bus->depthFrom));
  }
  bus->motionOverride = 0;
  const int position = context.score ? BusOverride(context, FourCharCode("Ster")) : kUnsetParam;
  // Read after the motion, so it replaces the pan just worked out. The depth target is left as it
  // was.
  if (position != kUnsetParam) {
    bus->panTarget = PanFromPercent(position);
    bus->motionOverride = 1;
  }
}

void PlaceOnSpeakers(MixBus* bus, int count, const BusStepContext& context) {
  if (context.channels <= 1 || !bus->mono || !bus->multichannel || count <= 0) return;
  int32_t pan, depth;
  BasePlace(context, &pan, &depth);
  auto clamp = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, 32767)); };
  const bool moving = bus->motionOn || bus->motionOverride;
  // A moving bus takes its pan from the motion, shifted by the instrument's offset from the
  // centre; a bus at rest adds the centre, 16384, instead. The depth follows the motion only when
  // motionOn is set, so an override alone moves just the pan.
  const int32_t panStart = moving ? clamp(int64_t{pan} + bus->panCurrent) : pan + 16384;
  const int32_t panEnd = moving ? clamp(int64_t{pan} + bus->panTarget) : pan + 16384;
  const int32_t depthStart = bus->motionOn ? clamp(int64_t{depth} + bus->depthCurrent) : depth;
  const int32_t depthEnd = bus->motionOn ? clamp(int64_t{depth} + bus->depthTarget) : depth;
  // Zeroed because SpeakerGains fills only as many entries as the mask has speakers; further
  // channels stay silent.
  int32_t from[kMaxSpeakers] = {}, to[kMaxSpeakers] = {};
  SpeakerGains(panStart, depthStart, context.speakerMask, from);
  SpeakerGains(panEnd, depthEnd, context.speakerMask, to);
  const int channels = std::min(context.channels, kMaxSpeakers);
  bool still = true;
  // Compares gains rather than pans, since different places can give equal gains where a law is
  // clamped.
  for (int c = 0; c < channels; ++c) still = still && from[c] == to[c];
  if (still) {
    // A placement that does not move: each gain is its start, with no
    // ramp to work out value by value (the ramp's term is exactly 0).
    float gains[kMaxSpeakers];
    for (int c = 0; c < channels; ++c) gains[c] = static_cast<float>(from[c]);
    int32_t* out = bus->multichannel;
    const int32_t* in = bus->mono;
    int i = 0;
#if defined(__SSE2__)
    if (context.channels == 2) {
      // Stereo, two values at a time, with ClampSignal's limits and
      // truncation (the products are never NaN).
      const __m128 pair = _mm_setr_ps(gains[0], gains[1], gains[0], gains[1]);
      const __m128 scale = _mm_set1_ps(0x1p-15f);
      // The largest float below 2^31. The conversion to integers turns anything beyond the range
      // into the lowest value, so a loud positive sample would flip its sign without this limit.
      const __m128 highest = _mm_set1_ps(2147483520.0f);
      const __m128 lowest = _mm_set1_ps(-2147483520.0f);
      const auto place = [&](__m128 x, int32_t* to) {
        const __m128 placed = _mm_mul_ps(_mm_mul_ps(pair, x), scale);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_cvttps_epi32(_mm_max_ps(_mm_min_ps(placed, highest), lowest)));
      };
      // Four values read at once, each doubled for its two speakers.
      for (; i + 4 <= count; i += 4) {
        const __m128 x = _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)));
        place(_mm_unpacklo_ps(x, x), out + 2 * i);
        place(_mm_unpackhi_ps(x, x), out + 2 * i + 4);
      }
      for (; i + 2 <= count; i += 2) place(_mm_cvtepi32_ps(_mm_setr_epi32(in[i], in[i], in[i + 1], in[i + 1])), out + 2 * i);
    }
#endif
    // Takes the odd value left by the loops above, or the whole step when the output is not stereo
    // or SSE2 is absent.
    for (; i < count; ++i) {
      const float x = static_cast<float>(in[i]);
      for (int c = 0; c < channels; ++c) out[i * context.channels + c] = ClampSignal(gains[c] * x * 0x1p-15f);
    }
  } else {
    for (int i = 0; i < count; ++i) {
      // With four values and gains from 0 to 100, the steps are 0, 25, 50 and 75; the next step
      // starts at 100.
      const float along = static_cast<float>(i) / static_cast<float>(count);
      const float x = static_cast<float>(bus->mono[i]);
      for (int c = 0; c < channels; ++c) {
        const float gain = static_cast<float>(from[c]) + static_cast<float>(to[c] - from[c]) * along;
        bus->multichannel[i * context.channels + c] = ClampSignal(gain * x * 0x1p-15f);
      }
    }
  }
  // The next step must start where this one ended, or the gains would jump.
  bus->panCurrent = bus->panTarget;
  bus->depthCurrent = bus->depthTarget;
}
