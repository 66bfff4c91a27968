// The state of the one MIDI export pass that runs at a time, shared by the
// file writer and its lyric tracks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio/voice/lyrics_text.h"
#include "engine/model/model_records.h"
#include "toolbox/core/memory.h"

struct MidiTrack {
  Handle buffer;         // events without chunk header and end of track; null once written
  int32_t lastTick;      // absolute engine tick of the last event
  int32_t lastFileTick;  // file tick of the last event
};

struct LyricTrackEntry {
  Portee staff;
  int16_t savedPan;
  int16_t savedPanSwitch;
  int16_t track;
  int32_t lastSyllable;  // start of the last syllable written, -1 none
  std::unique_ptr<LyricTextRecord> text;
  LyricBarTable bars;
};

struct MidiPass {
  MidiTrack* tracks;
  int trackCount;
  int conductor;
  int karaokeTrack;  // -1 none
  int kind;
  int lyricEventType;  // 1 karaoke text, 5 lyric
  MusicDocument* document;
  Partition score;
  bool abort;
  int32_t tickOffset;
  int32_t division;
  std::vector<uint8_t> staffHeaderWritten;
  std::vector<int32_t> staffTracks;  // each staff's track, found once a pass
  std::vector<LyricTrackEntry> lyrics;
  // The conductor's last written values.
  int lastBar;
  int numerator;
  int denominator;
  int keyIndex;
  int modeFlag;
  float lastTempo;
  // Elapsed 5-ms periods.
  int32_t lastClock;
  double clockTempo;
  float total;
  float totalAtAnswer;
  int lastAnswer;
  bool staffClosed;
};
extern MidiPass gMidiPass;

// Appends one event to a track at the playback clock: the delta from the
// track's last event, then the bytes. A failure to grow sets the abort flag.
void AppendMidiEvent(int track, const uint8_t* bytes, int count);
// FF, type, variable-length length and the text in the settings' encoding.
void AppendMidiTextEvent(int track, int type, const char* utf8);
bool MidiFileOpenStaff(Portee staff, int port);

// Lyric tracks (karaoke and lyric events).
int PrepareLyricTracks(Partition score, int counter);
void WriteKaraokeHeader(Partition score, int karaokeTrack);
void WriteKaraokeLyrics();
void FreeLyricTracks();
