// The recorded noises a modelled instrument adds to its strings: the golpe
// samples (taps on the body and wipes over the strings) named in the
// "Golpe" folder's golpe-config.txt, which play through each instrument's
// ten attack slots, dry and filtered by its body; and the plectrum attacks
// of the "PlectrumHit" folder, mixed into a string at each pluck. Both
// folders are in the program's "Guitars" folder; the tables are
// process-wide and follow the output rate.
#pragma once

#include <cstdint>

#include "audio/instruments/virtual/virtual_instrument.h"

// Loads the golpe table and the plectrum set for the rate; nothing when
// they are loaded for it already.
void LoadPlectrumHitSamples(int32_t rate);

// ---- Golpe samples ----
// Reads golpe-config.txt of the current folder into the table (the table
// emptied first when its rate was another); false when the file is
// missing.
bool LoadGolpeConfig(int32_t rate);
// One word of a block of the file, the values after it read on; true.
bool ReadGolpeConfigKey(const char* word);
// Appends the sample of the pending file name (a name inside the current
// folder) for the kind and level range; nothing when it cannot be read.
void AddGolpeSample(int32_t kind, int16_t lowest, int16_t highest);
void FreeGolpeSamples();
int32_t GolpeSampleCount();
const GolpeSample* GolpeSampleAt(int32_t i);

// ---- Plectrum attacks ----
// Reads "0.wav", "1.wav" ... of the "PlectrumHit" folder up to the first
// missing one; nothing when the set is loaded for the rate.
void LoadAttackSampleSet(int32_t rate);
void FreeAttackSampleSet();
int32_t AttackSampleCount();
// The recording for a pluck of value 0 .. 1 (the set loaded for the rate
// when needed), its level (the value) and frames; null, 0 and 0 for an
// empty set.
const int16_t* PickAttackSample(float value, int32_t rate, float* level, int32_t* frames);

// ---- An instrument's attack slots ----
// Starts the first golpe sample of the kind whose range holds the level in
// a free slot, or in the busy slot furthest through its sample; answers
// the slot, or -1 (the slot freed again) when no sample serves the level.
int32_t AllocStrumSlot(VirtualInstrument* instrument, int32_t kind, float level);
// The instrument's AttackKind table: the golpe samples filtered by its
// prepared body, each with the dry sample's peak. False without memory.
bool BuildBodyAttackSamples(VirtualInstrument* instrument);
// The copy gets a table and filtered samples of its own, and free slots.
bool CopyAttackKinds(const VirtualInstrument* source, VirtualInstrument* copy);
// Frees the slots, the filtered samples and the table.
void ResetAttackSlots(VirtualInstrument* instrument);
