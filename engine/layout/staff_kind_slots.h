// The small slot routines and kind fields that every staff kind's installer
// shares; for the installers of this folder only.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"

// The drawing slots: nothing in this system draws notation.
void DrawNothing(Portee staff);
void IgnoreCallback(Portee staff);
uint8_t ReturnFalse(Portee staff);
void SetKindFields(Portee staff, int32_t kind, uint8_t pitched, int16_t lineSpaces);
