// The score settings block in native files: the form each file version
// stores it in, the values a reader mends, and the reset of the default
// block before a file is opened.
#pragma once

#include "engine/model/score_settings.h"

// The defaults, with this machine's chord font, into the default block.
void InitImportDefaults();
// Through the engine stream, in the layout of the version being written.
bool WriteScoreSettings(const ScoreSettingsBlock* block);
// Reads over the current values: what the file's version lacks stays.
// False at the end of data, the block then unchanged.
bool ReadScoreSettings(ScoreSettingsBlock* block);

// A score's layout defaults: 42 bytes, its values in their stored order.
bool WriteScoreLayoutDefaults(const ScoreLayoutDefaults* defaults);
// False at the end of data, the record then unchanged.
bool ReadScoreLayoutDefaults(ScoreLayoutDefaults* defaults);
