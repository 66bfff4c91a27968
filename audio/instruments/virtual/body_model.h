// The body of a modelled instrument at play time: its gain curve over
// frequency from the equalizer points and the impulse-response spectrum,
// the noise impulse with random phases the pre and noise components play,
// and the slap table. A "simplified" body first takes its equalizer and
// spectrum from a few descriptive values and its "Bodies" spectrum file.
#pragma once

#include "audio/instruments/virtual/virtual_instrument.h"

// The seed of the impulse's phases and the slap table's noise: a body
// always yields the same impulse, so a rendered piece is reproducible.
constexpr uint32_t kBodyRandomSeed = 10343;
// The table size of a body without spectrum: 2^13 + 1 bins.
constexpr int32_t kDefaultBodyTableSize = 8193;
// Sample rates a body is prepared for.
constexpr float kHighestBodyRate = 768000.0f;

// Reads the spectrum "<name>_IR.dat" of the "Bodies" folder inside the
// program's "Guitars" folder and replaces the equalizer by the five
// standard points. False when the file is missing or unreadable, or the
// name is not a plain file name (the body is then left without spectrum).
bool VIBodyApplyStdParams(BodyModel* body);
// The body's gain at a frequency in Hz.
float BodyGainAt(const BodyModel* body, float frequency);
// Builds the gain and envelope tables and the impulse for the body's
// preparedRate. False with a message for a rate outside 0 .. 768000 Hz
// or a spectrum too large to transform, or without memory.
bool PrepareBody(BodyModel* body);
// The impulse from the gain table, with its peak and onset indices.
bool BuildBodyImpulse(BodyModel* body);
// The slap table of the playing model's slap size (a 16-bit value, at
// most the impulse length), drawn after the impulse's phases.
bool BuildSlapTable(VirtualInstrument* instrument);
// Frees the spectrum, the equalizer, the impulse, the slap table and the
// gain and envelope tables, and zeroes their lengths.
void FreeBodyTables(BodyModel* body);
