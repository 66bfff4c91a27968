// The two tables every voice's phase step comes from: 16.16 steps for
// whole semitones from a sample's root key, and the ratios of 1/256
// semitone, built for the output's tuning of A.
#pragma once

#include <cstdint>

constexpr int kPitchTableSize = 257;  // semitones -128 .. +128; fine steps 0 .. 256

// tuning: A in tenths of a hertz (4400 = 440 Hz). False without memory.
bool BuildPitchTables(int32_t tuning);
void FreePitchTables();
// Null until built.
const int32_t* PitchStepTable();
const float* FineTuneTable();

// The 16.16 phase step that plays a sample of that rate (16.16 Hz, or
// 0xF0000000 | Hz) semitones (and fraction/256) above its root key at the
// live output rate; 0 when the tables or the rates are missing.
int32_t PitchStep(uint32_t sampleRate, int32_t semitones, int32_t fraction);
