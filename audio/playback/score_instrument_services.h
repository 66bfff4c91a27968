// Playback's part of the score instruments: the services the instrument
// table calls, installed at start.
#pragma once

#include "engine/model/model_records.h"

// The playing drivers and the output kinds into the
// instrument table's services.
void InstallScoreInstrumentServices();
