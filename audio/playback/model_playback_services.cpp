/*
 * Fills the score model's table of playback callbacks, so that the model reaches time conversions,
 * driver reopening and output-kind checks through pointers instead of calling playback by name;
 * the grid-chord and digital-track installers then run from the same call.
 */
#include "audio/playback/model_playback_services.h"

#include "audio/playback/output_kinds.h"
#include "audio/playback/player/grid_chord_recognition.h"
#include "audio/playback/player/play_rule_staves.h"
#include "audio/playback/player/staff_output_drivers.h"
#include "audio/playback/streams/digital_tracks.h"
#include "audio/playback/tempo_map.h"
#include "engine/model/playback_services.h"

void InstallModelPlaybackServices() {
  PlaybackServices& s = gPlaybackServices;
  s.TicksToMilliseconds = TicksToMilliseconds;
  s.MillisecondsToTicks = MillisecondsToTicks;
  s.ReopenPlayingScoreDrivers = ReopenPlayingScoreDrivers;
  s.ValidateOutputKind = ValidateOutputKind;
  s.IsInstrumentUsedForPlay = IsInstrumentUsedForPlay;
  InstallGridChordRecognisers();
  InstallDigitalTrackServices();
}
