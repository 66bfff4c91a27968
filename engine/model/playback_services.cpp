#include "engine/model/playback_services.h"

#include <cmath>

namespace {

Partition NoPlayingScore() { return nullptr; }

double MsPerTick(Partition score) {
  int tempo = score && (*score)->tempo > 0 ? (*score)->tempo : 120;
  return 60000.0 / (tempo * static_cast<double>(kTicksPerQuarter));
}

int32_t Saturate(double v) {
  if (!(v > INT32_MIN)) return INT32_MIN;
  if (v >= INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(std::lround(v));
}

int32_t OneTempoTicksToMs(Partition score, int32_t tick, bool) { return Saturate(tick * MsPerTick(score)); }
int32_t OneTempoMsToTicks(Partition score, int32_t ms, bool) { return Saturate(ms / MsPerTick(score)); }
bool VoiceOn() { return true; }

}  // namespace

PlaybackServices DefaultPlaybackServices() {
  PlaybackServices s{};
  s.PlayingScore = NoPlayingScore;
  s.TicksToMilliseconds = OneTempoTicksToMs;
  s.MillisecondsToTicks = OneTempoMsToTicks;
  s.VoicePreference = VoiceOn;
  return s;
}

PlaybackServices gPlaybackServices = DefaultPlaybackServices();
