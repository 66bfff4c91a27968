// A score's presentation settings read by the layout: flags, 16-bit values,
// two sub-records and four fonts, with the defaults every new score copies
// and the form the native file stores them in.
#pragma once

#include <cstdint>

#include "engine/files/font_specs.h"

struct SettingsSubRecord {
  int16_t v1;  // holds a byte
  int16_t v2;  // holds a byte
  int16_t values[6];
};

// Fields are numbered from 1 as the settings' own numbering has them;
// element 0 of each array is unused.
struct ScoreSettingsBlock {
  uint8_t A[9];
  int16_t W[80];
  FontSpec fontA;
  FontSpec fontB;
  SettingsSubRecord R[2];
  FontSpec fontC;
  FontSpec fontD;
  int32_t L1;
};

// The block every new score copies; reset before each file is opened.
extern ScoreSettingsBlock gDefaultScoreSettings;

void InitImportDefaults();
// Through the engine stream, in the layout of the version being written.
bool WriteScoreSettings(const ScoreSettingsBlock* block);
// Reads over the current values: what the file's version lacks stays.
// False at the end of data.
bool ReadScoreSettings(ScoreSettingsBlock* block);
