// Stand-in until the playback controller and the staff output drivers
// exist: nothing is playing.
#pragma once

#include "engine/model/model_records.h"

// The score being played and its document; null when nothing plays.
Partition GetPlayingScore();
MusicDocument* GetPlayingDocument();
// Opens the staff's output driver on its instrument; false when it cannot.
bool OpenStaffDriver(Portee staff);
