// The bar map: with a score read from MusicXML, one entry per measure of
// the source (tag 'bnum' in the score's collection, id = the measure's
// position from 0, data = its measure record), so that source measures and
// engine bars and ticks can be converted both ways.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"

constexpr int32_t kBarMapTag = 0x626E756D;  // 'bnum'

// Adds or replaces entry i for every record i of the measure table.
void StoreBarMap(Partition score, Handle measureTable);
// Removes every entry.
void ClearBarMap(Partition score);
// The engine bar (from 1) that source measure n (from 1) became; n itself
// without a map or entry.
int16_t BarMapLookup(Partition score, int32_t n);
// The source bar (from 0, a multi-measure rest counting once) that holds
// the tick, and the part of it already played.
void BarMapLocate(Partition score, int32_t tick, int32_t* sourceBar, float* fraction);
