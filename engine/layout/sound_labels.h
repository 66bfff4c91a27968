// The labels that name the sound record a note plays with: made, retexted,
// placed clear of each other above or below the staff, and removed, as each
// record's label mode asks.
#pragma once

#include <cstdint>

#include "engine/layout/symbol_geometry.h"
#include "engine/model/model_records.h"

// Label modes of a sound record.
constexpr int32_t kLabelFirstNote = 1;
constexpr int32_t kLabelEachSystem = 2;
constexpr int32_t kLabelEveryNote = 3;

// The notes' visit mark during the pass, in the second flag byte.
constexpr uint8_t kLabelVisit = 0x08;

// Lays the score out, then places the labels of every staff.
bool PlaceAllObjetSymbols(Partition score);
// The pass over the staves joined with this one.
bool PlaceObjetSymbols(Portee staff);
// The box of the record's label, its text set to the name.
void MeasureSoundLabel(Portee staff, ParamEffet* record, const char* name, int32_t x, int32_t y,
                       const PorteeObjet* object, int32_t objectIndex, SymbolBox* box);
// Gives the object its label: an existing one only takes the name.
void SetSoundLabel(Portee staff, int32_t objectIndex, const char* name, int16_t dx, int16_t dy);
void RemoveSoundLabels(Portee staff, int32_t objectIndex);
