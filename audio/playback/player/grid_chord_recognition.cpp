/*
 * Adapts the chord searches of the naming code to the form the grid analysis calls. Each
 * recogniser copies the pitches into a list ended by -1, runs its search and spreads the resulting
 * keys over five chord tones. The install call must run before the analysis can use them.
 */
#include "audio/playback/player/grid_chord_recognition.h"

#include <vector>

#include "audio/playback/player/chord_naming.h"
#include "engine/layout/grid_analysis.h"

namespace {

std::vector<int> NoteList(const int16_t* pitches) {
  std::vector<int> notes;
  for (int i = 0; pitches && pitches[i] >= 0; ++i) notes.push_back(pitches[i]);
  notes.push_back(-1);
  return notes;
}

// The search's ascending keys (root first, each tone above the one before)
// as the five tones of a chord.
void KeysToChord(const int keys[kChordKeyCount + 1], int chord[kChordTones]) {
  bool ended = false;
  for (int i = 0; i < kChordTones; ++i) {
    // The first negative key ends the list; the tones after it are set to -1 without reading
    // further.
    if (!ended && (i >= kChordKeyCount || keys[i] < 0)) ended = true;
    chord[i] = ended ? -1 : keys[i];
  }
}

}  // namespace

void RecognizeGridChord(const KeySignature*, int size, const int16_t* pitches, const ChordShape*,
                        int chord[kChordTones]) {
  const std::vector<int> notes = NoteList(pitches);
  // Only the end mark is there, so nothing sounds and the previous cell's chord stays in `chord`.
  if (notes.size() < 2) return;
  int keys[kChordKeyCount + 1];
  ChordFromNotesByRoot(notes.data(), size, nullptr, keys);
  KeysToChord(keys, chord);
}

void RecognizeGridChordAlt(const KeySignature* key, int size, const int16_t* pitches, const ChordShape*,
                           int chord[kChordTones]) {
  const std::vector<int> notes = NoteList(pitches);
  if (notes.size() < 2) return;
  int keys[kChordKeyCount + 1];
  ChordFromNotes(GetPitchClass(key), key->mode == 1, size, notes.data(), nullptr, keys);
  KeysToChord(keys, chord);
}

void InstallGridChordRecognisers() { SetGridChordRecognisers({RecognizeGridChord, RecognizeGridChordAlt}); }
