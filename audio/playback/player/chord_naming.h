// Chord names from sounding notes: the diatonic search over the chords in
// thirds on the degrees of the key, the chromatic search over every root,
// and the naming of a staff's chords on its chord-symbol line. Also the
// staff's chord-line settings, which naming and chord playback share.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"

constexpr int kChordNameSize = 64;
constexpr int kChordKeyCount = 5;
// Most notes one chord range collects.
constexpr int kMaxChordNotes = 100;

// One chord tried against the notes: its root and up to four more pitch
// classes (-1 none).
struct ChordCandidate {
  int classes[kChordKeyCount];
};

// notes: MIDI keys ended by a negative value.
int ScoreChordCandidate(const int* notes, const ChordCandidate& candidate);
// name: kChordNameSize bytes, "??" when no chord is found; keys: up to five
// ascending keys ended by -1 (kChordKeyCount + 1 entries). Either may be null.
void ChordFromNotes(int tonic, bool major, int size, const int* notes, char* name, int* keys);
void ChordFromNotesByRoot(const int* notes, int size, char* name, int* keys);

// What a staff does with its chord-symbol line (kept with the staff's
// header, so that files carry it).
struct ChordLineSettings {
  uint8_t naming;     // names its chords from its notes
  uint8_t onePerBar;  // one name per bar
  uint8_t chromatic;  // tries every root, not only the key's degrees
  uint8_t size;       // notes per chord, 3 to 5
  uint8_t playback;   // its chord symbols sound on a hidden staff
  int16_t instrument;  // of that staff
  int16_t arpeggio;    // default step between the chord's notes, 1/256 quarter
};
ChordLineSettings GetChordLineSettings(Portee staff);
bool SetChordLineSettings(Portee staff, const ChordLineSettings& settings);

// Writes the chord names of the staff's notes on its chord-symbol line when
// the staff asks for naming and has not been named since its last change.
void NameChordsOfStaff(Partition score, Portee staff);
