// scoredump --prepare FILE: the score of a line script as playback and the
// MIDI export prepare it before they play a note.
#include <cstdio>

#include "audio/playback/player/play_rule_staves.h"
#include "engine/model/score_model.h"
#include "tools/scoredump/commands.h"

namespace {

bool PrepareForPlay(Partition score) {
  UpdatePartition(score, kUpdateMesures | kUpdateTimes);
  if (!PrepareStaffChannels(score)) {
    std::fprintf(stderr, "scoredump: the staves could not be prepared for playback\n");
    return false;
  }
  PrepareScoreOrnaments(score);
  ComputeTimeDivision(score);
  return true;
}

}  // namespace

int PrepareCommand(int argc, char** argv) { return ScriptCommand(argc, argv, PrepareForPlay, true); }
