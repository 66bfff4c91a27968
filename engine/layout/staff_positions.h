// Where an object of a normal, percussion or tablature staff sits
// vertically, and which pitch a height on the staff stands for.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"

constexpr uint8_t kRestCode = 99;  // a pitch code that turns the object into a rest
constexpr uint8_t kStemDownBit = 0x80;

// The diatonic step of a MIDI pitch (a black key takes the white key below).
int DiatonicStep(int pitch);
// Writes into the object the pitch of height y (layout units) at the tick,
// spelled in a key without accidentals (code bits 0 to 2), and answers it.
int32_t PitchAtStep(Portee staff, int32_t y, int32_t tick, uint8_t code, PorteeObjet* object);
// The MIDI pitch of the staff's bottom line at a bar.
int PorteeReferencePitch(Portee staff, int bar);
int32_t GetObjetY(Portee staff, int32_t tick, int32_t index, PorteeObjet* object, uint8_t* display);
int32_t GetObjetY2(Portee staff, int32_t tick, int32_t index, PorteeObjet* object, uint8_t* display);
int32_t StepToPitch(Portee staff, int32_t y, int32_t tick, uint8_t code, PorteeObjet* object, uint8_t place);
int32_t PointToPitch(Portee staff, int32_t x, int32_t y, uint8_t code, PorteeObjet* object, uint8_t place);
