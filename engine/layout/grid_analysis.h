// The chord grid's harmonic analysis: before a score is played or exported
// as MIDI, every automatic cell of the grid gets the chord of the notes that
// sound during it.
#pragma once

#include <cstdint>

#include "engine/model/chord_symbols.h"
#include "engine/model/model_records.h"

struct KeySignature;

constexpr int kGridPitchListSize = 1024;

// A chord recogniser: from the pitches that sound in a cell (MIDI pitches
// ended by -1), the key of its bar, the cell and the chord of the cell
// before (five pitches: root, third, fifth, seventh, ninth; -1 absent), the
// recognised chord replaces `chord`. `size` is the most tones it may give.
using GridChordRecogniser = void (*)(const KeySignature* key, int size, const int16_t* pitches,
                                     const ChordShape* cell, int chord[kChordTones]);
// Table: call up to the playback floor, which recognises chords; the
// score's recognition-style switch picks the second one.
struct GridChordRecognisers {
  GridChordRecogniser plain;
  GridChordRecogniser alternative;
};
void SetGridChordRecognisers(const GridChordRecognisers& recognisers);

// The length in ticks of the grid line of `bar`: its bar's signature (the
// last bar's past the table), 161280 without one. Its cells split it
// evenly, in whole ticks.
int64_t ChordGridBarLength(Partition score, int bar);

// Grows the grid to the score's bars, then, once per score, fills its
// automatic cells; true when one of them changed. Without memory for the
// pitch list it answers false and changes no cell.
bool AnalyseChordGrid(Partition score);
