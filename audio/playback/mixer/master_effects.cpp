#include "audio/playback/mixer/master_effects.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "audio/playback/mixer/mix_buses.h"
#include "audio/playback/player/play_state.h"
#include "toolbox/core/memory.h"

namespace {

int64_t Magnitude(int64_t value) { return value < 0 ? -value : value; }

constexpr float kSaturation = 2147483520.0f;
constexpr int kMaxChannels = 32;
constexpr uint8_t kNoPartner = 255;

// Speaker bits of the WAVE channel mask.
constexpr uint32_t kFrontLeft = 0x1, kFrontRight = 0x2, kBackLeft = 0x10, kBackRight = 0x20, kSideLeft = 0x200,
                   kSideRight = 0x400;

struct PartnerRule {
  uint32_t speaker;
  uint32_t first;
  uint32_t second;
  uint32_t otherwise;
};
constexpr PartnerRule kPartnerRules[] = {
    {kFrontLeft, kFrontRight, kBackLeft, kSideLeft},   {kFrontRight, kFrontLeft, kBackRight, kSideRight},
    {kBackLeft, kBackRight, kFrontLeft, kSideLeft},    {kBackRight, kBackLeft, kFrontRight, kSideRight},
    {kSideLeft, kSideRight, kFrontLeft, kBackLeft},    {kSideRight, kSideLeft, kFrontRight, kBackRight},
};

struct MasterState {
  MasterEffectValues values;
  int32_t* ring;
  int32_t ringWrite;
  int32_t* blocks[2];
  int32_t blockTarget[2];
  int32_t blockCount[2];
  int current;
  float gain;  // Q15
  int64_t bassState;
  uint8_t partners[kMaxChannels][3];
};
MasterState gMaster{};

int32_t S(double value) {
  if (value > kSaturation) return 2147483519;
  if (value < -kSaturation) return -2147483519;
  return static_cast<int32_t>(value);
}

int32_t Clamp32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

int32_t Q15(double value, int32_t gain) { return S(value * gain * (1.0 / 32768)); }

void BuildPartners(int channels, uint32_t mask) {
  std::memset(gMaster.partners, kNoPartner, sizeof gMaster.partners);
  for (const PartnerRule& rule : kPartnerRules) {
    const int32_t channel = ChannelOfSpeaker(mask, rule.speaker);
    if (channel < 0 || channel >= std::min(channels, kMaxChannels)) continue;
    int n = 0;
    const int32_t first = ChannelOfSpeaker(mask, rule.first);
    if (first >= 0 && first < channels) gMaster.partners[channel][n++] = static_cast<uint8_t>(first);
    int32_t second = ChannelOfSpeaker(mask, rule.second);
    if (second < 0) second = ChannelOfSpeaker(mask, rule.otherwise);
    if (second >= 0 && second < channels) gMaster.partners[channel][n++] = static_cast<uint8_t>(second);
  }
  for (int c = 0; c < 9; ++c) std::memcpy(gMaster.values.partners[c], gMaster.partners[c], 3);
}

int32_t RingIndex(int32_t position) {
  const int32_t length = gMaster.values.ringLength;
  position %= length;
  return position < 0 ? position + length : position;
}

void ApplyEcho(int32_t* master, int count, int channels) {
  const MasterEffectValues& v = gMaster.values;
  int32_t* ring = gMaster.ring;
  int32_t read = RingIndex(gMaster.ringWrite - v.echoDelay);
  int32_t write = gMaster.ringWrite;
  if (channels >= 2) {
    for (int i = 0; i + channels <= count; i += channels) {
      const int64_t pair = int64_t{ring[RingIndex(read)]} + ring[RingIndex(read + 1)];
      const int32_t echo = Q15(static_cast<double>(static_cast<int32_t>(pair / 2)), v.echoGain);
      master[i] = Clamp32(int64_t{master[i]} + echo);
      master[i + 1] = Clamp32(int64_t{master[i + 1]} + echo);
      for (int c = 0; c < channels; ++c) ring[RingIndex(write + c)] = master[i + c];
      read = RingIndex(read + channels);
      write = RingIndex(write + channels);
    }
  } else {
    for (int i = 0; i < count; ++i) {
      master[i] = Clamp32(int64_t{master[i]} + Q15(ring[read], v.echoGain));
      ring[write] = master[i];
      read = RingIndex(read + 1);
      write = RingIndex(write + 1);
    }
  }
  gMaster.ringWrite = RingIndex(gMaster.ringWrite + count);
}

void ApplyCrossMix(int32_t* master, int count, int channels, bool echoWrote) {
  const MasterEffectValues& v = gMaster.values;
  int32_t* ring = gMaster.ring;
  if (!echoWrote) {
    for (int i = 0; i < count; ++i) ring[RingIndex(gMaster.ringWrite + i)] = master[i];
    gMaster.ringWrite = RingIndex(gMaster.ringWrite + count);
  }
  // Delays are kept below the ring: a longer one would read the block
  // being written.
  const int32_t delay = std::min(v.crossMixDelay, v.ringLength - count);
  const int32_t start = gMaster.ringWrite - delay - count;
  for (int i = 0; i + channels <= count; i += channels) {
    for (int j = 0; j < channels; ++j) {
      const int32_t own = ring[RingIndex(start + i + j)];
      double value = master[i + j];
      const uint8_t* partners = j < kMaxChannels ? gMaster.partners[j] : nullptr;
      for (int p = 0; partners && p < 3 && partners[p] != kNoPartner; ++p) {
        const int32_t other = ring[RingIndex(start + i + partners[p])];
        value += 2.0 * Q15(static_cast<double>(other / 2 - own / 2), v.crossMixGain);
      }
      master[i + j] = S(value);
    }
  }
}

void ApplyThreePointFilter(int32_t* master, int count, int channels) {
  const int stride = channels >= 2 ? channels : 1;
  const int frames = count / stride;
  if (frames < 3) return;
  for (int c = 0; c < stride; ++c)
    for (int f = 1; f <= frames - 2; ++f) {
      int32_t& x = master[f * stride + c];
      const int64_t mean = (int64_t{master[(f - 1) * stride + c]} + master[(f + 1) * stride + c]) / 2;
      x = Clamp32(int64_t{x} + Q15(static_cast<double>(mean - x), gMaster.values.filterGain));
    }
}

void ApplyBassBoost(int32_t* master, int count, int channels) {
  MasterEffectValues& v = gMaster.values;
  int64_t& d = gMaster.bassState;
  const int64_t limit = int64_t{1} << (kSignalBitsOfMaster + 3);
  int64_t peak = 0;
  if (channels >= 2) {
    for (int i = 0; i + channels <= count; i += channels) {
      const int64_t s = (int64_t{master[i]} + master[i + 1]) * 16;
      peak = std::max(peak, Magnitude(s));
      d = (d + Q15(static_cast<double>(s - d), v.bassCoefficient)) * 99 / 100;
      int64_t u = static_cast<int64_t>(static_cast<double>(d) * v.bassGain / 32768);
      if (Magnitude(u) > limit) {
        u = u < 0 ? -limit : limit;
        d = d * 9 / 10;
      }
      master[i] = Clamp32(master[i] + u);
      master[i + 1] = Clamp32(master[i + 1] + u);
    }
    peak /= 32;
  } else {
    for (int i = 0; i < count; ++i) {
      peak = std::max(peak, Magnitude(int64_t{master[i]}));
      d = Clamp32(d + Q15(static_cast<double>(int64_t{master[i]} * 16 - d), v.bassCoefficient));
      master[i] = Clamp32(master[i] + int64_t{Q15(static_cast<double>(d), v.bassGain)});
    }
  }
  v.bassPeak = static_cast<int32_t>(std::min<int64_t>(peak, INT32_MAX));
}

void ApplyMasterVolume(const PlayerSettings& settings, int32_t* master, int count) {
  const auto g = static_cast<uint16_t>(settings.masterVolume * 256);
  gMaster.values.masterGain = g;
  if (g <= 1) {
    std::memset(master, 0, static_cast<size_t>(count) * sizeof(int32_t));
    gMaster.values.masterPeak = 0;
    return;
  }
  int32_t peak = 0;
  for (int i = 0; i < count; ++i) {
    master[i] = static_cast<int32_t>(int64_t{master[i]} * (g - 1) / 32768);
    peak = std::max(peak, std::abs(master[i]));
  }
  gMaster.values.masterPeak = peak;
}

// Writes length values of a ramp from start toward end over rampLength.
float Ramp(int32_t* out, const int32_t* in, int length, float start, float end, int rampLength) {
  const float step = rampLength > 0 ? (end - start) / static_cast<float>(rampLength) : 0;
  float gain = start;
  for (int i = 0; i < length; ++i) {
    out[i] = S(static_cast<double>(static_cast<int16_t>(static_cast<int32_t>(gain))) * in[i] / 32768);
    gain += step;
  }
  return gain;
}

void ApplyLimiter(int32_t* master, int count) {
  MasterState& m = gMaster;
  if (count > m.values.blockLength || count <= 0) return;
  int32_t peak = 0;
  for (int i = 0; i < count; ++i) peak = std::max(peak, master[i] == INT32_MIN ? INT32_MAX : std::abs(master[i]));
  peak >>= kSignalBitsOfMaster - 16;
  const int32_t target = peak > 0 ? std::min<int32_t>(1073709056 / peak, 32767) : 32767;
  const int stored = m.current;
  const int heard = stored ^ 1;
  std::memcpy(m.blocks[stored], master, static_cast<size_t>(count) * sizeof(int32_t));
  m.blockTarget[stored] = target;
  m.blockCount[stored] = count;
  m.current = heard;
  // The step stored one call earlier is heard now; before it, silence.
  const int32_t* in = m.blocks[heard];
  const int available = std::min(count, m.blockCount[heard]);
  std::fill(master + available, master + count, 0);
  const float f = static_cast<float>(std::min(m.blockTarget[stored], m.blockTarget[heard]));
  // Rising toward f takes the release length, falling the attack; a ramp
  // longer than the step goes on in the next one.
  const int32_t rampLength = std::max(m.gain < f ? m.values.releaseLength : m.values.attackLength, 0);
  const int length = std::min(rampLength, available);
  const float reached = Ramp(master, in, length, m.gain, f, rampLength);
  for (int i = length; i < available; ++i) master[i] = S(static_cast<double>(in[i]) * f / 32768);
  m.gain = length == rampLength ? f : reached;
}

}  // namespace

void AllocateMasterEffects(int32_t rateHz, int channels, uint32_t speakerMask) {
  FreeMasterEffects();
  channels = std::clamp(channels, 1, kMaxChannels);
  const int32_t ringLength = channels * (rateHz / 4);
  const int32_t blockLength = channels * (rateHz / 100);
  gMaster.ring = reinterpret_cast<int32_t*>(NewPtrClear(static_cast<Size>(ringLength) * sizeof(int32_t)));
  for (int32_t*& block : gMaster.blocks)
    block = reinterpret_cast<int32_t*>(NewPtrClear(static_cast<Size>(blockLength) * sizeof(int32_t)));
  gMaster.values.ringLength = gMaster.ring ? ringLength : 0;
  gMaster.values.blockLength = gMaster.blocks[0] && gMaster.blocks[1] ? blockLength : 0;
  gMaster.blockTarget[0] = gMaster.blockTarget[1] = 32767;
  gMaster.gain = 32767;
  SetupMasterEffects(rateHz, channels, speakerMask);
}

void SetupMasterEffects(int32_t rateHz, int channels, uint32_t speakerMask) {
  channels = std::clamp(channels, 1, kMaxChannels);
  BuildPartners(channels, speakerMask);
  MusicDocument* document = GetPlayingDocument();
  if (!document) return;
  const PlayerSettings& p = document->playerSettings;
  MasterEffectValues& v = gMaster.values;
  const int32_t perMs = channels * (rateHz / 1000);
  // Delays stay below the ring, in whole frames.
  const int32_t longest = std::max(v.ringLength - channels, 0);
  v.echoDelay = std::min(perMs * p.echoDelay, longest);
  v.echoGain = static_cast<int32_t>(p.echoLevel * 1.6384);
  v.crossMixDelay = std::min(perMs * p.crossMixDelay, longest);
  v.crossMixGain = static_cast<int32_t>(p.crossMixLevel * 3.2768);
  v.filterGain = static_cast<int32_t>(p.filterAmount * 3.2768);
  v.bassCoefficient = p.bassFrequency * 10;
  const auto h = static_cast<int32_t>(p.bassLevel * 3.2768);
  v.bassGain = p.bassFrequency < 5 ? h * 6 : h * 6 / (p.bassFrequency - 4);
  v.releaseLength = perMs * p.limiterRelease;
  v.attackLength = perMs * 2;
  gMaster.bassState = 0;
}

void ApplyMasterEffects(const PlayerSettings* settings, int32_t* master, int count, int channels) {
  if (!settings || !master || count <= 0) return;
  const bool effects = gMixerEffects;
  const bool ring = gMaster.values.ringLength > count;
  if (effects) {
    if (settings->echoOn && ring) ApplyEcho(master, count, channels);
    if (settings->crossMixOn && channels >= 2 && ring) ApplyCrossMix(master, count, channels, settings->echoOn);
    if (settings->filterOn) ApplyThreePointFilter(master, count, channels);
    if (settings->bassOn) ApplyBassBoost(master, count, channels);
  }
  ApplyMasterVolume(*settings, master, count);
  if (effects && settings->limiterOn && gMaster.values.blockLength > 0) ApplyLimiter(master, count);
}

void FreeMasterEffects() {
  DisposePtrAndClear(reinterpret_cast<Ptr*>(&gMaster.ring));
  for (int32_t*& block : gMaster.blocks) DisposePtrAndClear(reinterpret_cast<Ptr*>(&block));
  gMaster = MasterState{};
}

int GetSignalBits() { return kSignalBitsOfMaster; }

const MasterEffectValues& MasterEffectState() { return gMaster.values; }

void ConvertOldEqualizerSettings(PlayerSettings* p) {
  if (!p) return;
  std::fill(std::begin(p->eqBandGains), std::end(p->eqBandGains), 0);
  if (p->bassOn) {
    int32_t v[7] = {-24, -5, -4, -3, -2, -2, -1};
    const float f = static_cast<float>(p->bassFrequency * 2.0 * 0.01);
    for (int i = 0; i < 7; ++i) {
      const float c = static_cast<float>(32 << i);
      float e = f > 0 ? std::max(c, f) / std::min(c, f) * 0.33333334f : 1.0f;
      e = std::min(e, 1.0f);
      v[i] = static_cast<int32_t>(static_cast<float>(v[i]) + (1 - e) * 20);
      p->eqBandGains[i] = static_cast<int16_t>(p->filterAmount * v[i] / 10000);
    }
  }
  if (p->filterOn) {
    p->eqBandGains[8] = static_cast<int16_t>(-p->filterAmount / 1000);
    p->eqBandGains[9] = -24;
    p->eqBandGains[10] = -24;
  }
}
