// A score's presentation settings read by the layout: flags, 16-bit values,
// two sub-records and four fonts. Every new score copies the default block;
// the native file keeps each score's own block.
#pragma once

#include <cstdint>

#include "toolbox/appearance/font_spec.h"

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

// The defaults, with the chord fonts C and D on the given font id (0 when
// the chord font is missing).
ScoreSettingsBlock DefaultScoreSettings(int16_t chordFont);

// The block every new score copies: the defaults until the open dispatch
// resets it with this machine's chord font before each file.
extern ScoreSettingsBlock gDefaultScoreSettings;

// The notation drawing's sizes, 0 until first raised.
constexpr int kDrawingSizeCount = 13;
extern int16_t gDrawingSizes[kDrawingSizeCount];
// Raises every drawing size to its minimum; run on every recomputation.
void ApplyMinimumDrawingSizes();

// A score's layout defaults: three bytes and fifteen values, numbered from 1
// in their order here. New scores copy the preferences' current record.
struct ScoreLayoutDefaults {
  uint8_t bytes[3];
  uint16_t values[15];
};
extern ScoreLayoutDefaults gCurrentLayoutDefaults;
