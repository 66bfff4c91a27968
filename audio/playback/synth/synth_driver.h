// The internal synthesizer as a staff's output driver: open prepares the
// instrument's playing samples, note-on starts voices, note-off releases
// them, close frees them and the samples, and the pedal lengthens the
// releases.
#pragma once

#include "engine/model/staff_drivers.h"

extern const DriverOps kSynthDriverOps;

bool SynthOpen(Portee staff, StaffDriver* driver);
void SynthNoteOff(Portee staff, StaffDriver* driver, int32_t object, int16_t tag, uint8_t immediate);
bool SynthClose(Portee staff, StaffDriver* driver);
// amount 0..100; 0 gives every voice of the instrument its normal release.
void SynthPedal(Portee staff, StaffDriver* driver, int amount);
