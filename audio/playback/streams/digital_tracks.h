// Digital tracks: the recorded sound of an audio-track staff (kind 10),
// kept in the staff's audio stream. The track's block in a native staff
// record, its conversion to another rate or depth, and its playback: every
// track bus owns a ring of 400 slots of one 5-ms step each, which
// StreamDigitalTracks fills ahead of time from the stream and
// RenderDigitalTrackStep empties, one slot per rendered step.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"

constexpr int16_t kTrackRingSlots = 400;
// Slots the filler moves per bus and call (half a second).
constexpr int16_t kTrackSlotsPerCall = 100;

// ---- The block in native files ----
// Written for the version being written, frames from the staff's stream in
// chunks of silence (runs of 256 zero frames or more) and sound. False
// with "Write error in digital track" shown.
bool WriteStaffDigitalTrack(Portee staff);
// Replaces the staff's stream by a new one, "FlxRead", holding the block's
// frames. False on a bad chunk, a chunk larger than what the track has
// left, a chunk its decoder refused (each with its message; *reported is
// set) or at the end of data.
bool ReadStaffDigitalTrack(Portee staff, bool* reported);

// ---- The track of a staff ----
// 0 keeps the current rate or bits. The frames are converted and the
// markers moved with them; false with the track unchanged.
bool ChangeDigitalTrackFormat(Portee staff, int32_t rate, int16_t bits);
// True when the staff has a stream, the frame lies before its end and the
// stream could be moved there.
bool SeekStaffTrack(Portee staff, int32_t frame);
// count native frames from `first`; silence (128 for 8-bit tracks, else 0)
// where the stream has none.
bool ReadStaffTrackFrames(Portee staff, int32_t first, void* buffer, int32_t count);

// ---- Playback ----
// The track step that plays at a tick of the playing score.
int32_t DigitalTrackStepAt(int busIndex, int32_t tick);
// Puts a bus's track at a tick (start of play and every jump), then fills
// the rings.
void RestartDigitalTrack(int busIndex, int32_t tick);
// Fills the rings of every track bus, at most kTrackSlotsPerCall slots
// each; a nested call returns at once.
void StreamDigitalTracks();
// One step of the bus's track into its step buffer, at volumePercent and
// a signal of signalBits; true when the bus received signal. The slot is
// used up in any case.
bool RenderDigitalTrackStep(int busIndex, int volumePercent, int signalBits);
// Frame `index` of a slot as a float in [-1, 1).
float TrackSampleToFloat(const uint8_t* slot, int32_t index, int bytesPerFrame);

// What the files and the model ask of tracks: installed at start.
void InstallDigitalTrackServices();
