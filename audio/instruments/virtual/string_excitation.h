// The excitation of a modelled string: a pluck or a slap is a short burst
// of the body's impulse, then two crossfaded harmonic wavetables of the
// sounding fret and a noise burst, shaped by the strum table entry of the
// attack strength. The wavetables of every fret are built when the
// instrument is prepared.
#pragma once

#include "audio/instruments/virtual/virtual_instrument.h"

constexpr int kTableHarmonics = 149;

// Eleven tables per fret of four periods each, from the fundamental alone
// (table 0) to the full spectrum (table 10), shaped by the string's
// harmonic levels and the body's gains; harmonics at or above half the
// body's rate are left out. None for a string set up without a loop.
void BuildHarmonicTables(VirtualString* string, const BodyModel* body);
void FreeHarmonicTables(VirtualString* string);
// The pluck distance from the bridge, in centimetres, for a strength 0 .. 1
// at a fret: between the working strum distances, nearer the bridge up the
// neck.
float StrumDistance(const PlayingModel& working, float strength, int fret, int nbfrets);
// A distance moved 2.1 cm away from any first microphone of a row that it
// lies within 2 cm of, to the free side nearer the request.
float AdjustPluckPosition(const VirtualInstrument* instrument, int stringIndex, float distance);
// Sets the string's four components for a pluck at `distance` cm with
// `strength` 0 .. 1, or a slap when `slapAmount` is above 0.
void ExciteString(VirtualInstrument* instrument, VirtualString* string, float distance, float strength,
                  float slapAmount);
