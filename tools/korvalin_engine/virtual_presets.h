// The --virtual option of save and render: every melodic instrument of the
// score played by one virtual instrument, from a physical preset and a
// playing-mode preset.
#pragma once

#include "engine/model/model_records.h"

struct ScoreInstrument;

struct VirtualPresets {
  const char* physical;  // null: the option was not given
  const char* playing;
};

// Takes "--virtual P.vph P.vpl" at argv[*i], moving *i past it; false when
// the option is not there or its files are not named as presets.
bool ParseVirtualOption(int argc, char** argv, int* i, VirtualPresets* presets);
// False with a message when a preset cannot be loaded.
bool ApplyVirtualPresets(Partition score, const VirtualPresets& presets);
// Both presets into the instrument's virtual record; false with a message.
bool LoadVirtualPresets(ScoreInstrument* instrument, const char* physical, const char* playing);
// A simplified body reads its spectrum from the data tree beside the
// program, as an installed copy does.
void FindProgramFolders();
