// How a clef fixes the pitch of its staff's bottom line, and the clef that
// opens a bar.
#pragma once

#include <cstdint>

#include "recognition/records/symbol_records.h"

constexpr int32_t kClefG = 1;
constexpr int32_t kClefF = 2;
constexpr int32_t kClefC = 3;
constexpr int32_t kClefUnknown = 4;

// Octave and diatonic step (0 C .. 6 B, not normalised) of the bottom line;
// a missing clef counts as a G clef.
void GetClefBottomLine(const ClefRecord* clef, int32_t* octave, int32_t* step);
// Chromatic pitch of the bottom line (middle C 60): G 64, F 43, C 53.
int32_t GetClefBottomLinePitch(const ClefRecord* clef);
// Diatonic step of each semitone of an octave.
int32_t StepOfSemitone(int32_t semitone);
// The first clef before any note or rest of the list, null when none.
RecSymbol* FindLeadingClef(Handle symbols);
