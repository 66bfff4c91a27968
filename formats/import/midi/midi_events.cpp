// The events of a MIDI track: delta times, channel events under running
// status, system exclusive data and meta events.
#include <algorithm>
#include <cstring>

#include "engine/model/score_model.h"
#include "formats/import/midi/midi_reader.h"

namespace {

// ReadTextEvent's buffer has one byte more than this, for the closing zero. What a longer text has
// beyond it is passed over by the seek at the end of ReadMidiMetaEvent.
constexpr int kLongestText = 254;
// A variable-length number has at most four bytes.
constexpr int kVarLenBytes = 4;

// The next byte of the track's data; -1 at its end.
int NextByte(MidiImportTrack* track) {
  if (track->data.remaining() == 0) return -1;
  return track->data.U8();
}

// A data byte; past the end of the data it reads as 255 and ends the track.
uint8_t DataByte(MidiImportTrack* track) {
  const int c = NextByte(track);
  if (c >= 0) return static_cast<uint8_t>(c);
  track->ended = 1;
  return 255;
}

// Skips up to `count` bytes; a skip past the data ends the track there.
void SkipData(MidiImportTrack* track, uint64_t count) {
  // A skip that stops exactly at the end of the data does not end the track here; the next read
  // that finds no byte does.
  if (count > track->data.remaining()) {
    track->data.Seek(track->data.size());
    track->ended = 1;
    return;
  }
  track->data.Skip(count);
}

// The cases that break also reach the RecordMidiController call at the bottom, so bank, volume or
// pedal are both applied and recorded as controllers. The parameter cases return early: their
// values count only as parts of a selected parameter.
void ReadController(int64_t time, Partition score, MidiImportTrack* track, int channel, int controller,
                    int value) {
  MidiImportChannel& c = gMidiReader.channels[channel];
  MidiParameterSelection& p = gMidiParameters[channel];
  switch (controller) {
    case 0:
      // Controller 0 replaces the upper seven bits of the bank and controller 32 the lower seven,
      // in either order; an unset bank counts as 0. Values 1 and then 5 give 1 * 128 + 5 = 133.
      c.bank = static_cast<int16_t>(((c.bank == kMidiNone ? 0 : c.bank) & 0x7F) | (value & 0x7F) << 7);
      break;
    case 32:
      c.bank = static_cast<int16_t>(((c.bank == kMidiNone ? 0 : c.bank) & ~0x7F) | (value & 0x7F));
      break;
    // Either half of the data is stored and, with a registered parameter selected, recorded at
    // once together with the other half's last value. 2 from controller 6 with a low half of 0
    // records 256. A high selection byte of 127 means that none is selected.
    case 6:
    case 38:
      (controller == 6 ? p.dataMost : p.dataLeast) = static_cast<uint8_t>(value);
      if (p.registeredMost != 127)
        RecordMidiController(kMidiKindRegistered, channel, p.registeredMost * 128 + p.registeredLeast,
                             p.dataMost * 128 + p.dataLeast, time);
      return;
    // Selecting one kind of parameter deselects the other, so that data entry meant for a
    // non-registered parameter is not recorded under the registered one chosen before.
    case 98:
    case 99:
      (controller == 98 ? p.nonRegisteredLeast : p.nonRegisteredMost) = static_cast<uint8_t>(value);
      p.registeredMost = 127;
      return;
    case 100:
    case 101:
      (controller == 100 ? p.registeredLeast : p.registeredMost) = static_cast<uint8_t>(value);
      p.nonRegisteredMost = 127;
      return;
    case 7:
      c.volume = static_cast<int16_t>(value);
      break;
    case 10:
      c.pan = static_cast<int16_t>(value);
      break;
    case 91:
      c.reverb = static_cast<int16_t>(value);
      break;
    case 92:
      c.controller92 = static_cast<int16_t>(value);
      break;
    case 93:
      c.chorus = static_cast<int16_t>(value);
      break;
    case 64:
      AddMidiPedalMark(score, track, channel, value, time);
      break;
    default:
      break;
  }
  RecordMidiController(kMidiKindController, channel, controller, value, time);
}

// A text-like meta event: at most its first 254 bytes, as a C string.
void ReadTextEvent(Partition score, int64_t time, MidiImportTrack* track, int type, uint32_t length) {
  char text[kLongestText + 1];
  const uint32_t kept = std::min<uint32_t>(length, kLongestText);
  uint32_t n = 0;
  for (; n < kept; ++n) {
    const int c = NextByte(track);
    // The track need not be ended here: the declared end then lies past the data, and
    // ReadMidiMetaEvent ends the track on that.
    if (c < 0) break;
    text[n] = static_cast<char>(c);
  }
  text[n] = 0;
  ReadMidiText(score, time, track, type, text);
}

// The tablature set-up of the track: string count, channel, a spare byte
// and the open strings.
void ReadTablatureSetup(MidiImportTrack* track, uint32_t length) {
  if (length < 2) return;
  // Two bytes come before the pitches, so a length of 8 means six strings.
  const uint32_t strings = std::min<uint32_t>(length - 2, kMidiMaxStrings);
  track->tablatureChannel = DataByte(track);
  DataByte(track);
  for (uint32_t i = 0; i < strings; ++i) track->openPitches[i] = DataByte(track);
  track->stringCount = static_cast<uint8_t>(strings);
  track->hasTablature = 1;
  track->nextString = kMidiNoString;
}

}  // namespace

// Seven bits per byte, highest first, and the top bit says that another byte follows: 81 48 gives
// 1 * 128 + 72 = 200. Reading stops after the fourth byte even if its top bit is set, so the
// result fits in 28 bits.
uint32_t ReadMidiVarLen(MidiImportTrack* track) {
  uint32_t value = 0;
  for (int i = 0; i < kVarLenBytes; ++i) {
    const int c = NextByte(track);
    if (c < 0) {
      track->ended = 1;
      return value << 7 | 127;
    }
    value = value << 7 | (c & 0x7F);
    if (!(c & 0x80)) break;
  }
  return value;
}

// Between calls track->time is the time of the next unread event, its delta already consumed;
// ReadTrackChunks reads the first one. With deltas 0 and 96, a call for time 0 reads one event and
// returns 1 with track->time at 96, which lets MergeTracks choose its next time.
uint8_t ReadMidiTrackUntil(Partition score, int64_t time, MidiImportTrack* track) {
  while (!track->ended && track->time <= time) {
    const int c = NextByte(track);
    if (c < 0) {
      track->ended = 1;
      break;
    }
    if (c == 0xF0 || c == 0xF7) {
      SkipData(track, ReadMidiVarLen(track));
    } else if (c == 0xFF) {
      ReadMidiMetaEvent(score, track->time, track);
    } else {
      ReadMidiChannelEvent(track->time, score, track, static_cast<uint8_t>(c));
    }
    // No delta time follows the last event, so whatever is left in the chunk must not be read as
    // one.
    if (track->ended) break;
    track->time += ReadMidiVarLen(track);
  }
  return track->ended ? 0 : 1;
}

void ReadMidiChannelEvent(int64_t time, Partition score, MidiImportTrack* track, uint8_t byte) {
  if (byte >= 0x80) {
    track->runningStatus = byte;
  } else {
    // Under running status this byte is already the first data byte, so it is put back for the
    // cases below. After 90 3C 40, the bytes 3E 40 start another note, key 62.
    track->data.Seek(track->data.position() - 1);
  }
  const int status = track->runningStatus;
  // Before the first status, and under a system status, a data byte starts
  // nothing: it is read again as the next delta time.
  if (status < 0x80 || status >= 0xF0) return;
  const int channel = status & 0x0F;
  switch (status & 0xF0) {
    case 0x80: {
      const uint8_t key = DataByte(track);
      DataByte(track);
      // The range check also drops the 255 that DataByte gives past the end of the data.
      if (key < 128) MidiNoteOff(score, track, channel, key, time);
      break;
    }
    case 0x90: {
      const uint8_t key = DataByte(track);
      const uint8_t velocity = DataByte(track);
      if (key >= 128) break;
      // A note-on with velocity 0 is MIDI's other way to write a note-off.
      if (velocity == 0)
        MidiNoteOff(score, track, channel, key, time);
      else
        MidiNoteOn(score, track, channel, key, velocity, time);
      break;
    }
    case 0xA0:
      DataByte(track);
      DataByte(track);
      break;
    case 0xB0: {
      const uint8_t controller = DataByte(track);
      const uint8_t value = DataByte(track);
      ReadController(time, score, track, channel, controller, value);
      break;
    }
    case 0xC0: {
      const uint8_t program = DataByte(track);
      if (program < 128) gMidiReader.channels[channel].program = program;
      break;
    }
    case 0xD0:
      DataByte(track);
      break;
    case 0xE0: {
      const int least = DataByte(track);
      const int most = DataByte(track);
      // Centred on zero: bytes 0 and 64 give 0, bytes 0 and 96 give 4096.
      RecordMidiController(kMidiKindPitchBend, channel, 0, (most - 64) * 128 + least, time);
      break;
    }
    default:
      break;
  }
}

void ReadMidiMetaEvent(Partition score, int64_t time, MidiImportTrack* track) {
  const int type = NextByte(track);
  if (type < 0) {
    track->ended = 1;
    return;
  }
  const uint32_t length = ReadMidiVarLen(track);
  // Taken before any case reads, so that the seek at the bottom finds the event's end however many
  // bytes the case used.
  const uint64_t start = track->data.position();
  switch (type) {
    case 0x2F:
      track->ended = 1;
      return;
    case 0x51: {
      const uint32_t a = DataByte(track), b = DataByte(track), c = DataByte(track);
      const uint32_t microseconds = a << 16 | b << 8 | c;
      // The value is microseconds per quarter note: 07 A1 20 is 500000, or 120 quarters a minute.
      // Zero would divide by zero and is ignored.
      if (microseconds > 0) AppendMidiTempo(time, 60000000.0 / microseconds);
      return;
    }
    case 0x58: {
      const int numerator = DataByte(track);
      // The denominator is written as a power of two: 6 and 3 stand for 6/8.
      const int power = DataByte(track);
      DataByte(track);
      DataByte(track);
      ReadMidiTimeSignature(score, time, numerator, power);
      return;
    }
    case 0x59: {
      // Flats are negative, so the byte needs its sign: FD is -3, three flats.
      const int sharps = static_cast<int8_t>(DataByte(track));
      const int minor = DataByte(track);
      ReadMidiKeySignature(score, time, sharps, minor);
      return;
    }
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x06:
    case 0x07:
    case 0x4B:
      ReadTextEvent(score, time, track, type, length);
      break;
    case 0x10:
      ReadTablatureSetup(track, length);
      break;
    case 0x11:
      // A shorter event leaves the later fields as they were.
      if (length >= 1) track->nextString = DataByte(track);
      if (length >= 2) track->nextTechnique = DataByte(track);
      if (length >= 3) track->nextExtra = DataByte(track);
      break;
    case 0x21:
      if (length >= 1) track->port = DataByte(track);
      break;
    case 0x00:
    case 0x08:
    case 0x09:
    case 0x12:
    case 0x20:
    case 0x54:
    case 0x62:
    case 0x7F:
      break;
    default:
      // Reported once for the whole import, not per track; the event itself is skipped by its
      // length.
      if (!gMidiReader.badMetaReported) {
        gMidiReader.badMetaReported = true;
        ReportError("Bad meta event FF [0x%02x] %lx. Next errors will be ignored.", type,
                    static_cast<unsigned long>(length));
      }
      break;
  }
  const uint64_t end = start + length;
  if (end > track->data.size()) {
    track->data.Seek(track->data.size());
    track->ended = 1;
  } else {
    track->data.Seek(end);
  }
}
