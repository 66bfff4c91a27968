// What a score needs once it has been read or imported: the derived data
// rebuilt (sounding pitches, level ramps, sorted texts, graphics and chord
// diagrams, the tempo map), and the content of older native files
// converted to the current model.
#pragma once

#include <cstdint>

#include "engine/model/accompaniment.h"
#include "engine/model/model_records.h"

void FixupPartitionAfterLoad(Partition score);

// On the tempo staff, objects of velocity 1 were rests.
void UpgradeOldRests(Partition score);
// Notes of the tempo staff under a tempo mark of another staff become rests.
void RestTempoStaffUnderTempoMarks(Partition score);
// Where the played order jumps after a bar holding a level mark, the level
// the score order has there is written as a mark of its own.
void RestoreDynamicsAtRepeats(Partition score);

// Old files kept style ranges in blocks of 9999 bars: the block from bar
// `a` is removed, later ranges move back over it.
constexpr int kOldRangeBlock = 9999;
void RemoveBarBlockFromStyleRanges(Partition score, StyleRanges* ranges, int a);
// Everything from bar `a` on moves into the bars from 8001 on.
void ParkStyleRangesAfter(StyleRanges* ranges, int a);

// The end of a native load of a file of that version, over every score of
// the document: the upgrades the version needs, unique variant
// identifiers, the derived data and the variants' staff entries.
void FinishNativeLoad(MusicDocument* document, uint16_t fileVersion);
