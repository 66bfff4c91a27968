// The automatic accompaniment in native files: chord-grid parts with their
// patterns, use lists, the chord grid's lines, rhythm patterns and the old
// pattern ranges.
#pragma once

#include "engine/model/accompaniment.h"
#include "toolbox/appearance/font_spec.h"

bool WriteGridPattern(const GridPattern* pattern);
bool ReadGridPattern(GridPattern* pattern);

bool WriteChordGridPart(const ChordGridPart* part);
// Files before 768 keep the part's bar ranges in the part: they go to the
// grid-use list as entries owned by the part at `index`.
bool ReadChordGridPart(ChordGridPart* part, UseList* gridUse, int index);

bool WriteUseList(const UseList* list);
// Fills a fresh list. A list that is cut short or counts more ranges or
// effects than the bytes left can hold is reported and refused, and the
// list is empty.
bool ReadUseList(UseList* list);
bool ReadOldPatternRanges(UseList* patternUse);

bool WriteGridLine(const GridLine* line);
bool ReadGrilleAccordPartition(GridLine* line);
bool WriteChordGrid(Handle lines, int count, const FontSpec* font);
// The lines (null when none) and their count, and the grid's font.
bool ReadChordGrid(Handle* lines, int16_t* count, FontSpec* font);

bool WriteRhythmPattern(const RhythmPattern* pattern);
bool ReadRhythmPattern(RhythmPattern* pattern);
