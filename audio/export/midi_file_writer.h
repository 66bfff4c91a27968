// Standard MIDI files (format 1) and karaoke files of a document's current
// score. The writer does not walk the score: it plays it through the
// sequencer at full speed with every instrument on the MIDI-event driver,
// and files each message the driver sends, with its delta time, in the
// track of its staff. Tempo, time and key signatures and the document's
// texts go to a conductor track, the lyrics to one track per singing staff.
#pragma once

#include <cstdint>
#include <string>

#include "engine/model/model_records.h"
#include "toolbox/core/memory.h"

constexpr int kMidiFileStandard = 1;
constexpr int kMidiFileKaraoke = 3;

// The user's MIDI settings; the application copies its preferences here.
struct MidiFileSettings {
  int16_t textEncoding;      // 13 Windows Latin 1; 0 and 1 keep UTF-8
  uint8_t writeLyrics;       // lyric tracks in standard files
  uint8_t lyricCrToSpace;    // carriage returns of lyrics become spaces in standard files
  uint8_t joinLinkedStaves;  // staves linked to the next one share its track
  uint8_t noProgress;
};
extern MidiFileSettings gMidiFileSettings;
MidiFileSettings DefaultMidiFileSettings();

// Writes the current score to the engine stream, open for writing; the
// caller closes it. True when the whole pass was written.
bool SaveMidiFile(MusicDocument* document, int kind);
// One pass over the current score: the number of chunks written, -1 on
// failure.
int WriteMidiTracks(MusicDocument* document, int kind, bool withLyrics);
// The track of a staff; with a negative index the number of staff tracks.
int StaffTrackIndex(Partition score, int staffIndex);

// The variable-length form of a value (a negative one as 0) into out; its
// byte count, 1 to 5.
int EncodeMidiVarLen(int32_t value, uint8_t out[5]);
// The text in the settings' encoding, without a terminating zero.
std::string ConvertMidiText(const char* utf8);
