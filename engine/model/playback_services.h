// What the model asks of playback, which sits above it: the score that is
// playing, its time conversions in milliseconds and the singing switch.
// Playback installs its own at start; until then (and in the model's own
// tests) nothing plays and milliseconds follow the score's one tempo.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"

struct PlaybackServices {
  Partition (*PlayingScore)();
  int32_t (*TicksToMilliseconds)(Partition score, int32_t tick, bool playedOrder);
  int32_t (*MillisecondsToTicks)(Partition score, int32_t ms, bool playedOrder);
  // Staves that sing play through the singing voice, not their own channel.
  bool (*VoicePreference)();
};
PlaybackServices DefaultPlaybackServices();
extern PlaybackServices gPlaybackServices;
