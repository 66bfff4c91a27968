// Attaching a staff to the output driver of its instrument's output kind,
// and letting it go. Drivers hold their instrument by index: a table that
// grows while a score plays never leaves one pointing at freed memory.
#pragma once

#include "engine/model/model_records.h"
#include "engine/model/score_instruments.h"
#include "engine/model/staff_drivers.h"

// Kind-4 staves sound nothing but still take part in a play.
extern const DriverOps kSilentDriverOps;
// What each output kind installs: the internal synthesizer, and until the
// MIDI-event driver exists one that accepts every note and sounds none. A
// tool or a test may put a driver of its own in either.
extern const DriverOps* gSynthDriverOps;
extern const DriverOps* gMidiDriverOps;

bool OpenStaffDriver(Partition score, Portee staff);
bool OpenInstrumentDriver(Partition score, int instrument, StaffDriver* driver);
void CloseStaffDriver(Partition score, Portee staff);
// A copy of the instrument of the last staff given the synthesizer, for a
// bus whose staff has no valid instrument (all zero when it had none).
const ScoreInstrument& FallbackInstrument();
// Drivers hold indices: nothing to repoint when the table moves.
void ReopenPlayingScoreDrivers(Partition score);
