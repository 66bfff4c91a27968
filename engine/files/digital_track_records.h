// The recording of an audio-track staff in native files: its format,
// level, markers and presentation, then its frames in chunks of silence
// and sound, stored outside the file's LZW coding.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"
#include "engine/model/staff_header.h"

// Writes raw chunks. False when a write failed ("Write error in digital
// track" is shown).
bool WriteStaffDigitalTrack(Portee staff);
// Replaces the staff's recording. False on a bad chunk or a chunk its
// decoder refused (each with its message; *reported is set) or at the end
// of data.
bool ReadStaffDigitalTrack(Portee staff, bool* reported);

// The decoders of coded chunks belong to the sound code above this library
// (gFileAudioServices, audio_services.h).

// Collects a coded chunk's decoded frames in the track's own form (8-bit
// unsigned, wider widths the top bytes of the sample least significant
// first) and appends them with the silence that completes the chunk.
class TrackChunkFrames {
 public:
  TrackChunkFrames(DigitalTrack* track, uint32_t frames);
  ~TrackChunkFrames();
  // Takes 16-bit samples while the chunk has room; the rest is dropped.
  // False when memory is short.
  bool Add(const int16_t* samples, uint32_t count);
  // Appends what was collected and the silence up to the chunk's frames.
  bool Finish();

 private:
  DigitalTrack* track_;
  uint32_t wanted_;
  uint32_t held_ = 0;
  int bytes_;
  Handle data_ = nullptr;
};
