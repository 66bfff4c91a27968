// The recording of an audio-track staff in native files: its format,
// level, markers and presentation, then its frames in chunks of silence
// and sound, stored outside the file's LZW coding.
#pragma once

#include "engine/model/model_records.h"

// Writes raw chunks. False when a write failed ("Write error in digital
// track" is shown).
bool WriteStaffDigitalTrack(Portee staff);
// Replaces the staff's recording. False on a bad chunk or a coded track
// (each with its alert; *reported is set) or at the end of data.
bool ReadStaffDigitalTrack(Portee staff, bool* reported);
