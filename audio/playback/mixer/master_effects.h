// The master output stage: echo, cross-mix, three-point filter, bass boost,
// master volume and a look-ahead limiter on the master sum of each step,
// driven by the playing document's player settings.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"

constexpr int kSignalBitsOfMaster = 30;

// Frees the previous state and allocates it for the output; a block that
// cannot be allocated stays absent and its effect is skipped.
void AllocateMasterEffects(int32_t rateHz, int channels, uint32_t speakerMask);
// Recomputes the stage's values from the playing document's settings.
void SetupMasterEffects(int32_t rateHz, int channels, uint32_t speakerMask);
// count = frames x channels values of the master buffer.
void ApplyMasterEffects(const PlayerSettings* settings, int32_t* master, int count, int channels);
void FreeMasterEffects();
int GetSignalBits();
// The eleven band gains derived from the bass boost and the filter, for
// files that store none.
void ConvertOldEqualizerSettings(PlayerSettings* settings);

// Values derived by SetupMasterEffects, for the meters and tests.
struct MasterEffectValues {
  int32_t echoDelay;      // values
  int32_t echoGain;       // Q15
  int32_t crossMixDelay;  // values
  int32_t crossMixGain;
  int32_t filterGain;
  int32_t bassCoefficient;
  int32_t bassGain;
  int32_t ringLength;     // values, 0 without a ring
  int32_t releaseLength;
  int32_t attackLength;
  int32_t blockLength;    // look-ahead block, 0 without blocks
  uint8_t partners[9][3];  // per channel, ended by 255
  int32_t masterPeak;
  int32_t bassPeak;
  int32_t masterGain;
};
const MasterEffectValues& MasterEffectState();
