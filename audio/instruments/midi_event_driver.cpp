/*
 * Turns the player's note, refresh, clock and pedal calls into MIDI messages for the client.
 * Staves that play on the same port and channel share one entry of gChannels, which remembers the
 * values last sent, so that just changes go out, and the notes being held. A note-on sets up the
 * channel and fills a slot or takes one over through a tie; RefreshChannel then sends the
 * controllers and strikes the waiting notes. Closing a staff merely asks for a reset, which the
 * next open carries out.
 */
#include "audio/instruments/midi_event_driver.h"

#include <algorithm>
#include <iterator>

#include "audio/instruments/sound_ids.h"
#include "audio/playback/player/play_state.h"
#include "audio/playback/player/tie_queries.h"
#include "audio/playback/stand_ins.h"
#include "engine/model/score_instruments.h"
#include "engine/model/staff_objects.h"

MidiOutputSwitches DefaultMidiOutputSwitches() {
  MidiOutputSwitches s{};
  // With all sixteen bits set, these messages are let through on every channel.
  for (int p = 0; p < kMidiPorts; ++p) s.program[p] = s.bankSelect[p] = s.pitchBend[p] = s.controllers[p] = 0xFFFF;
  return s;
}
MidiOutputSwitches gMidiOutputSwitches = DefaultMidiOutputSwitches();

namespace {

constexpr int32_t kTicksPerClock = 1680;     // 24 clocks a quarter note
constexpr int32_t kTicksPerSixteenth = 10080;  // a song-position unit
// Serves both as the position that asks for a stop and as the state of a stopped port. Being
// negative, it makes the next position start the clock afresh.
constexpr int32_t kClockStopped = -2;
// Outside the bend range of -8192 to 8191, so the first real bend differs from it and is sent.
constexpr int16_t kNoBend = -9999;

MidiChannelState gChannels[kMidiPorts][kMidiChannels];
int32_t gClockPosition[kMidiPorts] = {-1, -1, -1};
bool gResetPending = true;

int PortOf(int32_t port) { return port >= 0 && port < kMidiPorts ? port : 0; }
// The second remainder brings negative numbers into range: with 16 channels, -1 becomes 15 and 17
// becomes 1.
int ChannelOf(int32_t channel) { return ((channel % kMidiChannels) + kMidiChannels) % kMidiChannels; }
bool Switched(const uint16_t* bits, int port, int channel) { return (bits[port] >> channel) & 1; }

// What the instrument plays, decoded from its sound id when that drives it.
struct MidiSound {
  int program;
  bool bankGiven;
  int bank;
  int note;
  bool percussion;
};

MidiSound SoundOf(const ScoreInstrument& r) {
  if (r.soundIdDrivesMidi) {
    const auto id = static_cast<int16_t>(r.soundId & 0xFFFF);
    const SoundIdParts parts = SplitSoundId(id);
    return {parts.program, parts.bankGiven != 0, parts.bank, parts.note, id >= kFirstPercussionSoundId};
  }
  // Channels count from 0 here, so 9 is MIDI channel 10, the usual percussion channel. The
  // instrument's own number is compared, before it is taken into range.
  return {r.midiProgram, r.midiBankEnabled != 0, r.midiBank, r.fixedMidiKey, r.channel == 9};
}

// The staff's instrument with its port and channel taken into range.
struct Target {
  ScoreInstrument* instrument;
  int port;
  int channel;
};

Target TargetOf(Portee staff, const StaffDriver* driver) {
  if (!staff || !driver) return {nullptr, 0, 0};
  // A null instrument in the result tells the callers that there is nothing to play on.
  ScoreInstrument* r = GetScoreInstrument((*staff)->score, driver->instrument);
  if (!r) return {nullptr, 0, 0};
  return {r, PortOf(r->device), ChannelOf(r->channel)};
}

// The client the play was started with; null entries are left out.
const MidiDriverClient& Client() {
  static constexpr MidiDriverClient kNone{};
  return gPlayState.midiOutput.client ? *gPlayState.midiOutput.client : kNone;
}

void Send(Portee staff, int port, std::initializer_list<int> bytes) {
  if (!Client().SendBytes) return;
  uint8_t message[3];
  int n = 0;
  // A value of 256 or more has no place in a message.
  for (int b : bytes)
    if (b >= 0 && b < 256 && n < 3) message[n++] = static_cast<uint8_t>(b);
  if (n > 0) Client().SendBytes(staff, port, n, message);
}

void Controller(Portee staff, int port, int channel, int number, int value) {
  Send(staff, port, {0xB0 + channel, number, std::clamp(value, 0, 127)});
}

void SendNoteOn(Portee staff, int instrument, int port, int channel, int note, int velocity) {
  Send(staff, port, {0x90 + channel, note, velocity});
  // The keyboard is told even when no client takes the bytes.
  KeyboardMidiNoteOn(instrument, note, velocity);
}

void SendNoteOff(Portee staff, int instrument, int port, int channel, int note, int velocity) {
  Send(staff, port, {0x80 + channel, note, velocity});
  KeyboardMidiNoteOff(instrument, note);
}

void SendPitchBend(Portee staff, int port, int channel, int v) {
  if (!Switched(gMidiOutputSwitches.pitchBend, port, channel)) return;
  // MIDI sends a bend as 14 bits around 8192, the low seven first. A bend of 0 gives 0 and 64, and
  // 8191 gives 127 and 127.
  const int u = std::clamp(v + 8192, 0, 16383);
  Send(staff, port, {0xE0 + channel, u & 127, u >> 7});
}

void SendBendRange(Portee staff, int port, int channel) {
  // Controllers 101 and 100 select registered parameter 0, the bend range, and controller 6 then
  // sets it to 24 semitones, so the order matters.
  Controller(staff, port, channel, 101, 0);
  Controller(staff, port, channel, 100, 0);
  Controller(staff, port, channel, 6, 24);
}

void FreeSlot(MidiNoteSlot& slot) {
  slot = MidiNoteSlot{};
  // A slot is free when its object is negative; the loops over the slots test just that.
  slot.object = -1;
  slot.note = -1;
}

void ResetChannel(MidiChannelState& c) {
  // No real value is -1, so the first note on the channel sends its settings whatever they are.
  c.program = c.bank = c.instrumentVolume = c.instrumentPan = c.reverb = c.chorus = -1;
  c.modulationSent = c.volumeSent = c.panSent = -1;
  c.pitchBendSent = kNoBend;
  c.computedVolume = -1;
  c.active = 0;
  c.refreshed = 0;
  for (MidiNoteSlot& slot : c.slots) FreeSlot(slot);
}

void SetUpChannel(Portee staff, const Target& t, MidiChannelState& c) {
  const ScoreInstrument& r = *t.instrument;
  const MidiSound sound = SoundOf(r);
  const bool bankChanged = sound.bankGiven && sound.bank != c.bank;
  // A new bank sends the program again even if its number is unchanged, because a bank select
  // takes effect with the program change that follows it.
  if (sound.program != c.program || bankChanged) {
    if (bankChanged && Switched(gMidiOutputSwitches.bankSelect, t.port, t.channel)) {
      // The bank is a 14-bit number sent in two halves, the upper first: bank 130 goes out as 1
      // and 2.
      Send(staff, t.port, {0xB0 + t.channel, 0, (sound.bank >> 7) & 127});
      Send(staff, t.port, {0xB0 + t.channel, 32, sound.bank & 127});
    }
    if (Switched(gMidiOutputSwitches.program, t.port, t.channel))
      Send(staff, t.port, {0xC0 + t.channel, std::clamp(sound.program, 0, 127)});
    // Remembered even when the switch kept the message back, and without the clamp, so that the
    // comparison above holds for the next note.
    c.program = static_cast<int16_t>(sound.program);
    if (sound.bankGiven) c.bank = static_cast<int16_t>(sound.bank);
  }
  if (!Switched(gMidiOutputSwitches.controllers, t.port, t.channel)) return;
  // Volume and pan are just noted here and go out in RefreshChannel; reverb and chorus are sent at
  // once.
  c.instrumentVolume = static_cast<int16_t>(r.volumeEnabled ? std::clamp<int>(r.volume, 0, 127) : 127);
  c.instrumentPan = static_cast<int16_t>(r.panEnabled ? std::clamp<int>(r.pan, 0, 127) : 64);
  if (r.reverbEnabled && r.reverb != c.reverb) {
    c.reverb = r.reverb;
    Controller(staff, t.port, t.channel, 91, r.reverb);
  }
  if (r.chorusEnabled && r.chorus != c.chorus) {
    c.chorus = r.chorus;
    Controller(staff, t.port, t.channel, 93, r.chorus);
  }
}

bool SlotsSound(const MidiChannelState& c) {
  for (const MidiNoteSlot& slot : c.slots)
    if (slot.object >= 0) return true;
  return false;
}

// The envelopes are flat until the synthesizer's envelope records exist:
// the level is the instrument's volume, no bend, no modulation.
void RefreshChannel(Portee staff, const Target& t, MidiChannelState& c, bool afterNoteOn) {
  if (!c.active) return;
  if (SlotsSound(c)) {
    int steps = Client().ElapsedPeriods ? Client().ElapsedPeriods() : 1;
    // A note just struck needs a level even if no period has passed, since the volume must go out
    // before the note.
    if (steps == 0 && afterNoteOn) steps = 1;
    if (steps > 0) {
      // Scaled to 16 bits and back down: volume 127 gives 32767 and then 127, volume 64 gives
      // 16512 and then 64. An instrument volume of -1 counts as 0.
      const int32_t v = 32767 * std::max<int>(c.instrumentVolume, 0) / 127;
      c.computedVolume = static_cast<int16_t>(v / 256);
    }
  }
  if (Switched(gMidiOutputSwitches.controllers, t.port, t.channel)) {
    const int16_t volume = c.computedVolume;
    const int16_t bend = 0;
    const int16_t modulation = 0;
    const int16_t pan = c.instrumentPan >= 0 ? c.instrumentPan : 64;
    if (volume >= 0 && volume != c.volumeSent) {
      c.volumeSent = volume;
      Controller(staff, t.port, t.channel, 7, volume);
    }
    if (bend >= -8192 && bend != c.pitchBendSent) {
      c.pitchBendSent = bend;
      SendPitchBend(staff, t.port, t.channel, bend);
    }
    if (modulation != c.modulationSent) {
      c.modulationSent = modulation;
      Controller(staff, t.port, t.channel, 1, modulation);
    }
    if (pan != c.panSent) {
      c.panSent = pan;
      Controller(staff, t.port, t.channel, 10, pan);
    }
  }
  // The notes come after the controllers so that they start with the right level and pan. Setting
  // sent keeps a later refresh from striking them again.
  for (MidiNoteSlot& slot : c.slots) {
    if (slot.object < 0 || slot.sent || !slot.staff || (*slot.staff)->kind == kPorteeTempo) continue;
    if (Client().NoteOnNotice) Client().NoteOnNotice(slot.staff, slot.note);
    SendNoteOn(slot.staff, t.instrument->index, t.port, t.channel, slot.note, slot.velocity);
    slot.sent = 1;
  }
}

int VelocityOf(Portee staff, const ScoreInstrument& r, const PorteeObjet& o, int16_t given) {
  int v = given >= 0 ? given : o.velocity;
  // The staff's level applies before the instrument's gain and offset. Velocity 80 at level 0.5 is
  // 40; a gain of 100 makes it 31 and an offset of 10 gives 41.
  v = static_cast<int>(static_cast<float>(v) * (*staff)->levelFactor);
  return std::clamp(r.velocityGain * v / 127 + r.velocityOffset, 0, 127);
}

// A key that two voices hold sounds until the last of them lets it go: the
// one that stays takes the sound over, and only the last sends the note-off.
void ReleaseSlot(MidiChannelState& c, MidiNoteSlot& slot, int instrument, int port, int channel, int velocity) {
  // A muted slot has had its note-off already, so it is freed without a message. If a second voice
  // strikes key 60, the first is muted; when the second ends, the first is unmuted and the key
  // sounds on, and the end of the first sends the note-off.
  if (slot.sent && !slot.muted) {
    MidiNoteSlot* holder = nullptr;
    for (MidiNoteSlot& other : c.slots)
      if (&other != &slot && other.object >= 0 && other.sent && other.note == slot.note) holder = &other;
    if (holder)
      holder->muted = 0;
    else
      SendNoteOff(slot.staff, instrument, port, channel, slot.note, velocity);
  }
  FreeSlot(slot);
}

}  // namespace

void ResetMidiChannelStates() {
  for (auto& port : gChannels)
    for (MidiChannelState& c : port) ResetChannel(c);
  std::fill(std::begin(gClockPosition), std::end(gClockPosition), -1);
  gResetPending = false;
}

const MidiChannelState& GetMidiChannelState(int port, int channel) {
  return gChannels[PortOf(port)][ChannelOf(channel)];
}

bool InstallMidiDriverOps(DriverOps* driver) {
  if (!driver) return false;
  *driver = DriverOps{};
  driver->open = MidiOutOpen;
  driver->noteOn = MidiOutNoteOn;
  driver->noteOff = MidiOutNoteOff;
  driver->refresh = MidiOutRefresh;
  driver->close = MidiOutClose;
  driver->sync = MidiOutSync;
  driver->setParameter = MidiOutSetParameter;
  driver->spare1 = [] {};
  driver->spare2 = [] {};
  return true;
}

bool MidiOutOpen(Portee staff, StaffDriver* driver) {
  if (staff) {
    ChannelParams& p = (*staff)->channelParams;
    p.set = 0;
    std::fill(std::begin(p.values), std::end(p.values), kUnsetParam);
  }
  // Just the first open after a close resets the channels, so staves opened after it do not wipe
  // what is already set up.
  if (gResetPending) ResetMidiChannelStates();
  const Target t = TargetOf(staff, driver);
  // A client that refuses to open makes the staff's open fail, and the clock positions stay
  // untouched.
  if (Client().Open && !Client().Open(staff, t.instrument ? t.instrument->device : 0))
    return false;
  std::fill(std::begin(gClockPosition), std::end(gClockPosition), -1);
  return true;
}

void MidiOutNoteOn(Portee staff, StaffDriver* driver, int32_t object, int16_t tag, int16_t key, int16_t velocity,
                   uint8_t noTie, int32_t) {
  const Target t = TargetOf(staff, driver);
  if (!t.instrument || object < 0 || object >= (*staff)->objectCount) return;
  const PorteeObjet o = Objets(staff)[object];
  if (o.pitch < 0) return;
  MidiChannelState& c = gChannels[t.port][t.channel];
  // Comes before the note is placed, because the program has to be set on the channel before a key
  // is struck.
  SetUpChannel(staff, t, c);

  const ScoreInstrument& r = *t.instrument;
  const MidiSound sound = SoundOf(r);
  // A percussion sound fixes the key, so neither the written pitch nor the transposition counts
  // for it.
  int note = sound.note;
  if (!sound.percussion) {
    const int transposition = r.transposition == kNoSavedTransposition ? 0 : r.transposition;
    // A negative key falls back to the pitch of the object: pitch 60 with a transposition of -12
    // plays 48.
    note = (key >= 0 ? key : o.pitch) + transposition;
  }
  // A key outside the MIDI range has no message that could carry it.
  if (note < 0 || note > 127) return;
  const int v = VelocityOf(staff, r, o, velocity);

  MidiNoteSlot* taken = nullptr;
  int32_t from = -1;
  if (!noTie && FindTiedPredecessor(staff, object, &from)) {
    for (MidiNoteSlot& slot : c.slots)
      if (slot.object == from && slot.staff == staff && slot.sent) taken = &slot;
  }
  if (taken) {
    // The tie holds the sound: the slot changes hands, nothing is struck.
    const int16_t heldNote = taken->note;
    // The held values are read before FreeSlot wipes them. They must be those of the struck note,
    // since the note-off has to name the key that is really sounding.
    const int16_t heldVelocity = taken->velocity;
    const uint8_t heldMuted = taken->muted;
    FreeSlot(*taken);
    taken->staff = staff;
    taken->object = object;
    taken->tag = tag;
    taken->note = heldNote;
    taken->velocity = heldVelocity;
    // Already marked as sent, so RefreshChannel does not strike the key again.
    taken->sent = 1;
    taken->tie = 1;
    // A predecessor whose sound was taken over by another voice passes that state on, or its end
    // would cut the other voice off.
    taken->muted = heldMuted;
  } else {
    MidiNoteSlot* free = nullptr;
    for (MidiNoteSlot& slot : c.slots)
      if (slot.object < 0) {
        free = &slot;
        break;
      }
    // With every slot taken, one whose key was struck again (its sound
    // has ended already) makes room rather than the new note being lost.
    for (MidiNoteSlot& slot : c.slots)
      if (!free && slot.sent && slot.muted) {
        FreeSlot(slot);
        free = &slot;
      }
    // The slots are all held by waiting or sounding notes, so the new note is dropped.
    if (!free) return;
    // The key is struck again: its sound ends here, but a voice that holds
    // it keeps its slot, so that its tie goes on without a new strike and
    // the key sounds until its end.
    for (MidiNoteSlot& slot : c.slots) {
      // Looks at every staff on the channel, since they share its keys. It must run before the new
      // slot is filled, or the new note would match itself.
      if (slot.object < 0 || slot.note != note) continue;
      if (!slot.sent) {
        // Still waiting to be struck, so there is no sound to end.
        FreeSlot(slot);
      } else if (!slot.muted) {
        SendNoteOff(slot.staff, r.index, t.port, t.channel, slot.note, 64);
        slot.muted = 1;
      }
    }
    free->staff = staff;
    free->object = object;
    free->tag = tag;
    free->velocity = static_cast<int16_t>(v);
    free->note = static_cast<int16_t>(note);
    // Left for RefreshChannel to strike, after the controllers.
    free->sent = 0;
    free->tie = 0;
    free->muted = 0;
  }
  if (!c.active) {
    SendBendRange(staff, t.port, t.channel);
    // RefreshChannel does nothing on an inactive channel, so this has to be set before the call
    // below. It also limits the bend range to one message until the channel is reset.
    c.active = 1;
  }
  RefreshChannel(staff, t, c, true);
}

void MidiOutNoteOff(Portee staff, StaffDriver* driver, int32_t object, int16_t tag, uint8_t force) {
  if (!staff) {
    // Everything the driver sounds stops.
    for (int p = 0; p < kMidiPorts; ++p)
      for (int ch = 0; ch < kMidiChannels; ++ch)
        for (MidiNoteSlot& slot : gChannels[p][ch].slots) {
          if (slot.object < 0) continue;
          // A muted slot is skipped because its note-off has gone out already.
          if (slot.sent && !slot.muted) Send(slot.staff, p, {0x80 + ch, slot.note, slot.velocity});
          FreeSlot(slot);
        }
    return;
  }
  const Target t = TargetOf(staff, driver);
  if (!t.instrument) return;
  MidiChannelState& c = gChannels[t.port][t.channel];
  // A negative object stands for every note of the staff.
  for (MidiNoteSlot& slot : c.slots) {
    // The tag has to match along with the object, so a note-off for an earlier playing of an
    // object does not end a later one.
    if (slot.object < 0 || slot.staff != staff || (object >= 0 && (slot.object != object || slot.tag != tag)))
      continue;
    if (!slot.sent) {
      FreeSlot(slot);
      continue;
    }
    // A tied note keeps its slot so that the note it leads to can take it over in MidiOutNoteOn.
    // Force, or a call for all notes of the staff, ends it anyway.
    if (force || object < 0 || !IsTiedNote(staff, object))
      ReleaseSlot(c, slot, t.instrument->index, t.port, t.channel, slot.velocity);
  }
}

bool MidiOutRefresh(Portee staff, StaffDriver* driver) {
  const Target t = TargetOf(staff, driver);
  // A device outside the ports is passed over here, while a note-on sends it to port 0.
  if (!t.instrument || t.instrument->device < 0 || t.instrument->device >= kMidiPorts) return true;
  MidiChannelState& c = gChannels[t.port][t.channel];
  // Staves that share a channel would repeat the work; the first one does it and the others return
  // until the flag is cleared.
  if (c.refreshed) return true;
  c.refreshed = 1;
  RefreshChannel(staff, t, c, false);
  return true;
}

bool MidiOutSendsClock() {
  return std::any_of(std::begin(gMidiOutputSwitches.sendClock), std::end(gMidiOutputSwitches.sendClock),
                     [](uint8_t on) { return on != 0; });
}

bool MidiOutRefreshWaits(Portee staff, const StaffDriver* driver) {
  const Target t = TargetOf(staff, driver);
  if (!t.instrument || t.instrument->device < 0 || t.instrument->device >= kMidiPorts) return false;
  return !gChannels[t.port][t.channel].refreshed;
}

void MidiOutSync(Portee staff, StaffDriver* driver, int32_t position) {
  // Every staff is asked at every step of the clock: without a port that
  // sends the clock its instrument is not even looked up.
  if (!MidiOutSendsClock()) return;
  const Target t = TargetOf(staff, driver);
  const int port = t.port;
  // A staff without an instrument counts for port 0.
  if (!gMidiOutputSwitches.sendClock[port]) return;
  if (position == kClockStopped) {
    Send(staff, port, {0xFC});
    return;
  }
  int32_t& last = gClockPosition[port];
  // Playing on normally, at most a quarter note past the last clock. From 0 to 4000, clocks go out
  // for 1680 and 3360, and last stays at 3360 so that the remaining 640 ticks count towards the
  // next. A step back or a longer jump goes to the restart below.
  if (last >= 0 && position >= last && position <= last + kTicksPerQuarter) {
    // A clock is due at every 1680 ticks from the last one.
    while (position >= last + kTicksPerClock) {
      Send(staff, port, {0xF8});
      last += kTicksPerClock;
    }
    return;
  }
  // A song position counts sixteenths and is sent as two groups of seven bits, the low one first:
  // tick 50400 is 5, and position 200 is sent as 72 and 1.
  const int32_t s = std::max(position, 0) / kTicksPerSixteenth;
  // Receivers expect a new song position while stopped, so the order is stop, position, continue
  // and then the first clock.
  Send(staff, port, {0xFC});
  Send(staff, port, {0xF2, s & 127, (s >> 7) & 127});
  Send(staff, port, {0xFB});
  Send(staff, port, {0xF8});
  last = position;
}

bool MidiOutClose(Portee staff, StaffDriver* driver) {
  // The channels are not cleared here, since other staves may still have notes on them to release.
  gResetPending = true;
  const Target t = TargetOf(staff, driver);
  if (!t.instrument || t.instrument->device < 0) return true;
  // The stop goes out while the port's clock is running; the next line marks it stopped, so
  // further staves closing on that port do not repeat it.
  if (gClockPosition[t.port] >= 0) MidiOutSync(staff, driver, kClockStopped);
  gClockPosition[t.port] = kClockStopped;
  if (!Client().Close) return true;
  // All notes off, then all sound off, then the pedal if it was down. These must go out before the
  // client closes.
  Controller(staff, t.port, t.channel, 123, 0);
  Controller(staff, t.port, t.channel, 120, 0);
  if (driver->appliedPedal != 0) Controller(staff, t.port, t.channel, 64, 0);
  return Client().Close(staff);
}

void MidiOutSetParameter(Portee staff, StaffDriver* driver, int percent) {
  const Target t = TargetOf(staff, driver);
  if (!t.instrument) return;
  // Adding 50 before the division rounds to the nearest value: 50 percent gives 64 and 100 percent
  // gives 127.
  Controller(staff, t.port, t.channel, 64, (std::clamp(percent, 0, 100) * 127 + 50) / 100);
}
