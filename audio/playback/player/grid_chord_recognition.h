// The two chord recognisers of the chord grid's analysis: the chord of the
// pitches that sound in a cell, found over every root, or over the degrees
// of the bar's key.
#pragma once

#include <cstdint>

#include "engine/model/chord_symbols.h"
#include "engine/model/clef_key_changes.h"

// pitches: MIDI pitches ended by -1; chord: in the previous cell's chord,
// out the recognised one (root, third, fifth, seventh, ninth; -1 absent).
void RecognizeGridChord(const KeySignature* key, int size, const int16_t* pitches, const ChordShape* cell,
                        int chord[kChordTones]);
void RecognizeGridChordAlt(const KeySignature* key, int size, const int16_t* pitches, const ChordShape* cell,
                           int chord[kChordTones]);
// Hands both to the layout's analysis.
void InstallGridChordRecognisers();
