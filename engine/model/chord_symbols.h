// Chord symbols and note names: parsed from text, written back in letter or
// syllable naming, and turned into the pitches of the chord and back.
#pragma once

#include <cstdint>

#include "engine/model/staff_header.h"

struct KeySignature;

// Engine-wide settings: note names in syllables (DO RE MI) instead of
// letters, and chord texts that name a bass note after "/".
extern uint8_t gSyllableNoteNames;
extern uint8_t gChordBassNotes;
// Changes the naming and loads its seven display names.
void SetSyllableNoteNames(bool syllables);
void LoadNoteNames();

// The chord-name notation in use, as files store it: 0 for the names of
// string list 1020 (syllables), 1 for those of list 1021 (letters).
int CurrentChordNotation();
// Replaces the root name that begins `text`, written in notation `from`,
// by the same step's name in notation `to`, keeping the rest; a text that
// begins with no root name of `from` stays as it is.
void TranslateChordRoot(char* text, size_t size, int from, int to);

constexpr int kChordTones = 5;  // root, third, fifth, seventh, ninth
constexpr int kMaxNoteList = 6;

// Default alterations of a chord being parsed.
void InitChordShape(ChordShape* chord);

// The step 0..6 named at *cursor, advancing it past the name; -1 when none.
int MatchNoteRootName(const char** cursor);
// A MIDI pitch 0..127 ("C" and "C4" are 60, "Max" 127), or -1.
int ParseNoteName(const char* text);
// refOctave: the octave left out of the name; below -2 leaves every octave out.
void FormatNoteName(int pitch, int refOctave, char out[16]);

constexpr int kChordTextSize = 64;
bool ParseChordName(const char* text, ChordShape* chord);
void FormatChordName(const ChordShape* chord, char out[kChordTextSize]);
// The five tones, -1 for a tone the chord lacks; invert puts the chord's
// bass tone lowest.
void IntervalsToChord(const ChordShape* chord, int tones[kChordTones], bool invert);
void ChordToIntervals(int32_t neckId, const int pitches[kChordTones], ChordShape* chord);
// The same into a chord-grid cell: the root spelled in the key, the format
// value written, the manual switch cleared; the cell's text stays.
void ChordToIntervalsInKey(int32_t format, const KeySignature* key, const int pitches[kChordTones], ChordShape* chord);
// Up to six pitches of a note list ("C E G", "DO MI SOL"); values ends with -1.
int ParseNoteList(const char* text, int values[kMaxNoteList + 1]);
