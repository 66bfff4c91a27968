// A score rendered into an audio file: the playback path of live play run
// offline, 5-ms step after step, into large memory blocks that go to the
// file writers until the music, its lead and its tail are done.
#pragma once

#include <cstdint>

#include "audio/export/audio_file_writers.h"

struct MusicDocument;

// File kinds of the renderer.
constexpr int kAudioFileAiff = 14;
constexpr int kAudioFileWav = 15;
constexpr int kAudioFileMp3 = 21;
constexpr int kAudioFileOgg = 24;

struct AudioRenderParams {
  uint32_t rate;  // 16.16 Hz, or 0xF0000000 | Hz above 65535 Hz
  int16_t bits;   // 8, 16, 24 or 32
  uint8_t channelsMinusOne;
  int16_t masterVolume;  // the document's for the time of the render
  uint8_t keep;
  uint8_t noTail;  // 0: 2000 ms after the music
  uint8_t spare;
  int32_t encoderQuality;  // 0..4
  int32_t leadSilence;     // ms of silence before the music
  int32_t trailingTime;    // ms added to the length
  int16_t countIn;         // metronome bars before the music
  uint32_t byteLimit;      // most bytes of samples, 0 = none
  int32_t longestSeconds;  // the longest render, lead and tail in; 0: 24 hours
};

// The save's record: the export settings' rate and bits, stereo unless
// they are mono, level 64, keep flag 1, encoder quality 2, the 2000-ms
// tail.
AudioRenderParams DefaultAudioRenderParams();

// The render block's size preference, rounded down to whole steps when used.
extern int32_t gRenderBlockBytes;

// Renders the document's current score to path (the document's own path
// when none). With shortRender, stops once the 9th played bar is reached.
// The file is written beside its destination and renamed only when
// complete: after a failure or a cancel in the progress display an
// earlier file of that name is untouched. A score that plays longer than
// the longest render is refused with a message before anything is written.
bool RenderScoreToFile(MusicDocument* document, int kind, AudioRenderParams* params, const char* path,
                       bool shortRender);
// Fills buffer with bytes / bytes-per-step steps of the playing score;
// the bytes rendered.
int32_t RenderSteps(MusicDocument* document, uint8_t* buffer, int32_t bytes);
// The exporters' format record for a file kind; false for the kinds it
// does not describe.
bool GetAudioExportFormat(int kind, int quality, AudioExportParams* out);
