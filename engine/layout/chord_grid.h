// The score's chord grid (module NERGRILL): one line per bar, each split
// into 1 to 16 equal cells that hold a chord, either entered by the user
// (manual) or found in the notes by the analysis.
#pragma once

#include <cstdint>

#include "engine/model/accompaniment.h"
#include "engine/model/model_records.h"

constexpr int kMaxGridLines = 32767;

// The grid's lines, null without a grid.
GridLine* ChordGridLines(Partition score);
// A cell that holds no chord: text "...", root -1, the intervals of a new
// chord, octave 4; the rest of its text and its format value stay.
void ClearChordCell(ChordShape* cell);
// Zero-fills line `line` when it exists and makes it one new cell.
void InitChordGridLine(Partition score, int line);
// Grows or shrinks the grid to n lines (0 to 32767); new lines are one new
// cell each. False, the grid as it was, without memory.
bool SetChordGridLineCount(Partition score, int n);
// Removes `count` lines from `first`, as the bars they belong to go.
void DeleteChordGridLines(Partition score, int first, int count);
void FreeChordGrid(Partition score);
// The last line that holds a manual cell among its used cells; 0 when none.
int16_t GetLastUsedGridLine(Partition score);
// Texts, root, accidental, intervals, octave, bass and manual switch equal;
// the format value is not compared.
bool ChordCellsEqual(const ChordShape* a, const ChordShape* b);
