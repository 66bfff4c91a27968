#include "audio/playback/score_instrument_services.h"

#include "audio/playback/output_kinds.h"
#include "audio/playback/standins_play_state.h"
#include "engine/model/score_instruments.h"

void ReopenPlayingScoreDrivers(Partition score) {
  if (!score || score != GetPlayingScore() || (*score)->document != GetPlayingDocument()) return;
  for (int i = 0; i < (*score)->porteeCount; ++i) {
    Portee staff = (*score)->portees[i];
    if ((*staff)->instrument >= 0) OpenStaffDriver(staff);
  }
}

void InstallScoreInstrumentServices() {
  ScoreInstrumentServices& s = gScoreInstrumentServices;
  s.ReopenPlayingScoreDrivers = ReopenPlayingScoreDrivers;
  s.ValidateOutputKind = ValidateOutputKind;
}
