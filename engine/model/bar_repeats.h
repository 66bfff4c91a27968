// Bar-repeat signs as they sound (the written bar a bar shows is
// GetRepeatSourceBar, with the lyric slots): the hidden playback copy of a staff in which every sign is written out as
// the notes it stands for; and the preparation of a score's staves for
// play and export that builds those copies.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"

// Owner code of a staff's playback copy.
constexpr int32_t kOwnerPlaybackCopy = 6;

// True when there was nothing to do or the copy was built.
bool ExpandBarRepeats(Partition score, Portee staff);
// The voice split of every staff: builds the playback copies; false when a
// copy could not be built.
bool SplitStaffVoices(Partition score);
