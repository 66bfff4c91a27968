// The MIDI-event driver: the output driver of instruments whose output kind
// is 'midi'. It turns the sequencer's calls into MIDI channel messages,
// keeps one state per (port, channel) so that program, bank and controller
// messages go out only when they change, and sends clock and song-position
// messages. Its bytes go to the client the play was started with (the MIDI
// file writer); without one it sends nothing but still tells the on-screen
// keyboard about its notes.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"
#include "engine/model/staff_drivers.h"

constexpr int kMidiPorts = 3;
constexpr int kMidiChannels = 16;
constexpr int kMidiNoteSlots = 24;

// Per port: whether clock messages go out, and per channel (bit n for
// channel n) whether program changes, bank selects, pitch bends and
// controllers do. Clocks are off and everything else on by default.
struct MidiOutputSwitches {
  uint8_t sendClock[kMidiPorts];
  uint16_t program[kMidiPorts];
  uint16_t bankSelect[kMidiPorts];
  uint16_t pitchBend[kMidiPorts];
  uint16_t controllers[kMidiPorts];
};
extern MidiOutputSwitches gMidiOutputSwitches;
MidiOutputSwitches DefaultMidiOutputSwitches();

struct MidiNoteSlot {
  Portee staff;
  int32_t object;  // -1 free
  int16_t tag;
  int16_t velocity;
  int16_t note;
  uint8_t sent;
  uint8_t tie;  // took over the sound of the note it continues
  // Another voice struck the key again: the key sounds through that slot,
  // and this one only keeps it held until it ends.
  uint8_t muted;
};

struct MidiChannelState {
  int16_t program;  // last sent, -1 none
  int16_t bank;
  int16_t instrumentVolume;
  int16_t instrumentPan;  // -1 none
  int16_t reverb;
  int16_t chorus;
  uint8_t active;  // the bend range has been sent
  uint8_t refreshed;  // the first refresh of the run has been done
  int16_t modulationSent;
  int16_t volumeSent;
  int16_t panSent;
  int16_t pitchBendSent;  // -9999 none
  int16_t computedVolume;
  MidiNoteSlot slots[kMidiNoteSlots];
};

// Fills the driver's slots with the MIDI-event driver's operations.
bool InstallMidiDriverOps(DriverOps* driver);

bool MidiOutOpen(Portee staff, StaffDriver* driver);
void MidiOutNoteOn(Portee staff, StaffDriver* driver, int32_t object, int16_t tag, int16_t key, int16_t velocity,
                   uint8_t noTie, int32_t milliseconds);
void MidiOutNoteOff(Portee staff, StaffDriver* driver, int32_t object, int16_t tag, uint8_t force);
bool MidiOutRefresh(Portee staff, StaffDriver* driver);
bool MidiOutClose(Portee staff, StaffDriver* driver);
void MidiOutSync(Portee staff, StaffDriver* driver, int32_t tick);
void MidiOutSetParameter(Portee staff, StaffDriver* driver, int percent);

// What the driver does at a step of the clock without a note: a port that
// sends the clock has its messages due as the position moves, and a
// channel's first refresh of a run (its only one) is due while it waits.
bool MidiOutSendsClock();
bool MidiOutRefreshWaits(Portee staff, const StaffDriver* driver);

// The state of a port and channel (both taken into range); for tests and
// the keyboard window.
const MidiChannelState& GetMidiChannelState(int port, int channel);
// Forgets every channel state and clock position, as the first open after
// a close does.
void ResetMidiChannelStates();
