// The score's table of accompaniment patterns: short note sequences, one
// track per instrument, that play over ranges of bars.
#pragma once

#include "engine/model/accompaniment.h"
#include "engine/model/model_records.h"

int AccompanimentPatternCount(Partition score);
AccompanimentPattern* AccompanimentPatternsOf(Partition score);
AccompanimentTrack* AccompanimentTracksOf(AccompanimentPattern* pattern);

// A new pattern of one bar in the time signature of the score's first bar;
// its index, -1 without memory.
int NewAccompanimentPattern(Partition score);
// A new empty track of pattern `index`; its index, -1 without memory or for
// a pattern that does not exist.
int NewAccompanimentTrack(Partition score, int index);
bool IsInstrumentInPatterns(Partition score, int instrument);
// Frees the patterns with their tracks, objects and effect records, then
// the table itself. Null-safe.
void DisposeAccompanimentPatterns(Handle table, int count);
// The score's table, freed and forgotten.
void DeleteAccompanimentPatterns(Partition score);
