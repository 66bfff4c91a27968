// One staff of a score in a native file: its header settings, objects with
// their effect records, texts, diagrams, graphics, family, sound records,
// dynamics, clef and key changes, curves, singing block and break marks.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"

// False when a write failed, among them the audio track's.
bool WritePortee(Portee staff);

// Reads one staff record in the layout of the version being read. With a
// score the staff joins it (and stays there when a later item fails);
// without one it stands alone. `graphics` says whether the record holds
// graphic objects; `tickBase` is the whole note in the ticks of an old
// file's slot value. None on failure, after an alert.
Portee ReadPortee(Partition score, bool graphics, int32_t tickBase);
