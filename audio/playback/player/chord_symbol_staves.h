// Chord symbols that sound: the texts of a staff's chord-symbol line read
// as chords (with their bracketed arpeggio, inversion and octave options)
// and the hidden staff that plays them during play and export.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"
#include "engine/model/staff_header.h"

constexpr int kChordSymbolKeys = 7;
constexpr int32_t kOwnerChordSymbols = 5;

struct ChordSymbolRecord {
  int32_t time;  // score ticks of the slot
  int16_t bar;
  ChordShape chord;   // text, root, alterations, octave
  int16_t inversion;
  int16_t keys[kChordSymbolKeys];  // ascending, ended by -1
  int16_t arpeggio;  // step between notes, 1/256 quarter; negative from the top down
};

// Reads the staff's chord-symbol line into its list of records (names its
// chords first when the staff asks for it).
void ParseChordSymbols(Portee staff);
int ChordSymbolCount(Portee staff);
// Both read the line first when the staff's list does not exist yet.
const ChordSymbolRecord* GetChordSymbol(Portee staff, int index);
const ChordSymbolRecord* FindChordSymbolAt(Portee staff, int32_t time);

// The options of one chord text: the bracketed parts are taken out of the
// text (a bracket left open is text) and change the values given.
void ReadChordTextOptions(char* text, int* arpeggio, int* inversion, int* octave);

// A hidden staff for each staff of the score that plays its chord symbols.
void BuildChordSymbolStaves(Partition score);
