// Meter peaks of a staff's bus or of the master, read without the render
// lock: a reading from a step being rendered is good enough for a meter.
#include <algorithm>
#include <cstdlib>

#include "audio/playback/mixer/mix_buses.h"
#include "audio/playback/player/play_state.h"
#include "audio/playback/synth/synth_voices.h"
#include "engine/model/score_instruments.h"

namespace {

int64_t Magnitude(int64_t value) { return value < 0 ? -value : value; }

// Speaker bits of the WAVE channel mask.
constexpr uint32_t kFrontLeft = 0x1, kFrontRight = 0x2, kFrontCentre = 0x4, kBackLeft = 0x10, kBackRight = 0x20,
                   kBackCentre = 0x100, kSideLeft = 0x200, kSideRight = 0x400;


// Largest magnitude over every fourth frame of one channel, scaled to 0..255.
int16_t Peak(const int32_t* values, int frames, int stride, int channel) {
  int64_t peak = 0;
  for (int f = 0; values && f < frames; f += 4) peak = std::max(peak, Magnitude(int64_t{values[f * stride + channel]}));
  return static_cast<int16_t>(std::min<int64_t>(peak >> (kSignalBits - 9), 255));
}

void MultichannelPeaks(const int32_t* values, PlaybackLevels* levels) {
  const int channels = gMasterChannelsMinusOne + 1;
  const uint32_t mask = gMixerSpeakerMask;
  auto peakOf = [&](uint32_t speaker) -> int16_t {
    const int channel = ChannelOfSpeaker(mask, speaker);
    return channel >= 0 && channel < channels ? Peak(values, gSamplesPerStep, channels, channel) : 0;
  };
  *levels = PlaybackLevels{};
  if (mask & kFrontLeft) {
    levels->frontLeft = Peak(values, gSamplesPerStep, channels, 0);
    levels->frontRight = channels > 1 ? Peak(values, gSamplesPerStep, channels, 1) : levels->frontLeft;
  } else if (mask & kFrontCentre) {
    levels->frontLeft = levels->frontRight = Peak(values, gSamplesPerStep, channels, 0);
  }
  if (mask & kSideLeft) levels->rearLeft = peakOf(kSideLeft);
  if (mask & kSideRight) levels->rearRight = peakOf(kSideRight);
  if (mask & kBackLeft) {
    levels->rearLeft = std::max(levels->rearLeft, peakOf(kBackLeft));
    levels->rearRight = std::max(levels->rearRight, peakOf(kBackRight));
  } else if (mask & kBackCentre) {
    const int16_t back = peakOf(kBackCentre);
    levels->rearLeft = std::max(levels->rearLeft, back);
    levels->rearRight = std::max(levels->rearRight, back);
  }
}

bool SoundsThroughBus(Partition score, Portee staff) {
  const ScoreInstrument* instrument = GetScoreInstrument(score, (*staff)->instrument);
  return instrument && (instrument->outputKind == kOutputSynth || instrument->outputKind == kOutputVirtual);
}

}  // namespace

bool GetPlaybackLevels(PlaybackLevels* levels, MusicDocument*, Portee staff) {
  if (!levels || !gMixBuses) return false;
  *levels = PlaybackLevels{};
  if (staff) {
    Partition score = GetPlayingScore();
    if (gRenderMuteCount != 0 || !score || !SoundsThroughBus(score, staff)) return false;
    const MixBus* bus = ResolveMixBus((*staff)->index + 1);
    if (!bus) return false;
    if (bus->multichannel) {
      MultichannelPeaks(bus->multichannel, levels);
    } else {
      levels->frontLeft = levels->frontRight = Peak(bus->mono, gSamplesPerStep, 1, 0);
    }
    return true;
  }
  if (!gMasterBuffer) return false;
  if (gMasterChannelsMinusOne > 0)
    MultichannelPeaks(gMasterBuffer, levels);
  else
    levels->frontLeft = levels->frontRight = Peak(gMasterBuffer, gSamplesPerStep, 1, 0);
  // Staves played by another driver report their own driver's level; no
  // such driver measures yet.
  return true;
}
