#include "audio/playback/score_instrument_services.h"

#include "audio/playback/output_kinds.h"
#include "audio/playback/player/staff_output_drivers.h"
#include "engine/model/score_instruments.h"

void InstallScoreInstrumentServices() {
  ScoreInstrumentServices& s = gScoreInstrumentServices;
  s.ReopenPlayingScoreDrivers = ReopenPlayingScoreDrivers;
  s.ValidateOutputKind = ValidateOutputKind;
}
