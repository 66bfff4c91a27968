// Attaching a staff to the output driver of its instrument's output kind,
// and letting it go. Drivers hold their instrument by index: a table that
// grows while a score plays never leaves one pointing at freed memory.
#pragma once

#include "engine/model/model_records.h"
#include "engine/model/score_instruments.h"
#include "engine/model/staff_drivers.h"

// Kind-4 staves sound nothing but still take part in a play.
extern const DriverOps kSilentDriverOps;
// What synthesizer-kind staves install. A tool or a test may put a driver
// of its own here.
extern const DriverOps* gSynthDriverOps;

// Where the MIDI-event driver's bytes go: the MIDI file writer, the one
// client there is; null entries are left out.
// Table: call up to audio/export, which calls down into this one.
struct MidiDriverClient {
  // One message of 1 to 3 bytes.
  void (*SendBytes)(Portee staff, int port, int count, const uint8_t* bytes);
  // False stops the opening.
  bool (*Open)(Portee staff, int port);
  bool (*Close)(Portee staff);
  // 5-ms periods of music time since the last call.
  int (*ElapsedPeriods)();
  void (*NoteOnNotice)(Portee staff, int note);
};

// What a play does with its MIDI-kind staves, handed to StartPlayback.
// Live playback has no MIDI output and sounds them through a driver that
// accepts every note and sounds none; the MIDI file writer hands the
// MIDI-event driver and itself as its client.
struct MidiOutput {
  const DriverOps* ops;  // null: the quiet driver
  const MidiDriverClient* client;  // null: the driver's bytes go nowhere
};

bool OpenStaffDriver(Partition score, Portee staff);
bool OpenInstrumentDriver(Partition score, int instrument, StaffDriver* driver);
void CloseStaffDriver(Partition score, Portee staff);
// A copy of the instrument of the last staff given the synthesizer, for a
// bus whose staff has no valid instrument (all zero when it had none).
const ScoreInstrument& FallbackInstrument();
// Drivers hold indices: nothing to repoint when the table moves.
void ReopenPlayingScoreDrivers(Partition score);
