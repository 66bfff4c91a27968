// Rhythm patterns as heard: before a score plays or is exported, every bar
// range where a pattern plays is written into hidden percussion-line
// staves, one per track instrument, shared by the patterns.
#pragma once

#include <cstdint>

#include "engine/model/accompaniment.h"
#include "engine/model/model_records.h"

constexpr int32_t kOwnerPatternTrack = 1;

// The time an object of a pattern takes: time never runs backwards through
// a pattern, whatever a file says.
int64_t PatternObjetTicks(const PorteeObjet& o);
// The ticks of one bar of a pattern; 2147483647 for a signature without a
// denominator.
int64_t PatternBarLength(int numerator, int denominator);
// False after "No more mem" or a failed insertion.
bool PreparePatternStaves(Partition score);
// Writes the use's bars into the staves its pattern's tracks remember.
bool FillPatternUse(Partition score, const UseEntry& use);
void CopyUseEffectsToTrackStaves(Partition score, const UseEntry& use);
