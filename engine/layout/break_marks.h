// A staff's per-bar layout corrections: a letter code, a bar and a value in
// points at 72 dpi, kept in the order they were made.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"

// The index of the new mark, -1 when the list cannot grow.
int AddBreakMark(Portee staff, int32_t code, int bar, int32_t value);
// The first mark of that code and bar, given the value; -1 when none.
int FindBreakMark(Portee staff, int32_t code, int bar, int32_t value);
bool HasBreakMark(Portee staff, int32_t code, int bar);
// The value of the first mark, in list order, of that code in first..last.
int32_t GetBreakMarkValue(Portee staff, int32_t code, int first, int last);
// Every bar of first..last gets the value; all codes but 'P' and 'A' also
// reach the staves joined after this one.
void SetBreakMarks(Portee staff, int32_t code, int first, int last, int32_t value);
int BreakMarkCount(Portee staff);
// Removes mark i; the list shrinks by one record.
void DeleteBreakMark(Portee staff, int index);
// Bars first..first+count-1 were deleted: their marks go, later marks move
// down. Without its first bars a score keeps its first system's indent.
void ShiftBreakMarks(Partition score, int first, int count);
// After a file is read: marks outside the score's bars go, and the verse
// masks of old files become the staves' shown verses.
void FixupBreakMarksAfterLoad(Partition score);
