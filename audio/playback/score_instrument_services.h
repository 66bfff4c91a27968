// Playback's part of the score instruments: the drivers of a playing score
// reopened on the table's current block, and the services the instrument
// table calls, installed at start.
#pragma once

#include "engine/model/model_records.h"

// Only for the score being played, in the document being played: every
// staff that names an instrument reopens its driver.
void ReopenPlayingScoreDrivers(Partition score);

// The playing drivers and the output kinds into the
// instrument table's services.
void InstallScoreInstrumentServices();
