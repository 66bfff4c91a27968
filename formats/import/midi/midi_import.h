// The standard MIDI file import: a file of formats 0, 1 and 2 (also behind a
// RIFF MIDI header, and the karaoke files) opened as a new score of the
// document, one staff per track, channel, program and bank.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/model/model_records.h"

// The import's settings, set at start to the values below.
struct MidiImportOptions {
  int16_t percussionChannel = 10;  // 1-based; negative: channels 9 and 10
  uint8_t importControllers = 1;
  uint8_t groupTrackStaves = 1;
  // Volume, pan, pitch bend, reverb and chorus as parameter curves.
  uint8_t controllerCurves[5] = {1, 1, 1, 1, 1};
  int16_t lyricCharacterSet = -1;  // -1: detect
  uint8_t nameStavesAfterTracks = 0;
  uint8_t loadStaffEffectFiles = 1;
};
extern MidiImportOptions gMidiImportOptions;

// What the import asks of playback and the sound base, which sit above it;
// audio fills the table when it installs the MIDI row. Left empty, no pedal
// marks are made, a staff's sound has no name and no language is told.
// Table: call up to audio, which calls down into this one.
struct MidiImportServices {
  int (*AddPedalMark)(Portee staff, int32_t tick, int amount, int offset);
  bool (*FindClosestSoundBaseEntry)(int16_t id, char* name, size_t nameSize);
  // The singing language of a UTF-8 text; its score (0: none) to `score`.
  int (*DetectLyricsLanguage)(const char* text, int32_t length, float* score);
};
extern MidiImportServices gMidiImportServices;

// The file open as the engine stream becomes the document's current score;
// 1 on success, 0 after a message.
uint8_t ImportMidiFile(MusicDocument* document);

// Fills the MIDI row of the engine's open dispatch
// (engine/files/file_dispatch.h).
void InstallMidiReaders();
