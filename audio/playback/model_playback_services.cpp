#include "audio/playback/model_playback_services.h"

#include "audio/playback/player/play_state.h"
#include "audio/playback/tempo_map.h"
#include "engine/model/playback_services.h"

void InstallModelPlaybackServices() {
  PlaybackServices& s = gPlaybackServices;
  s.PlayingScore = GetPlayingScore;
  s.TicksToMilliseconds = TicksToMilliseconds;
  s.MillisecondsToTicks = MillisecondsToTicks;
}
