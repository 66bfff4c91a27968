// The effect-settings reader of the singing voice's effect files, which an
// instrument's 'FXpr' preset goes through. Until the effect files are
// built, a preset leaves the settings at their defaults.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/model/score_instruments.h"

void ReadEffectPreset(const uint8_t* bytes, size_t size, EffectSettings* settings);
