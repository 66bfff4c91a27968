/*
 * Writes a score as a standard MIDI file by playing it silently through the ordinary sequencer,
 * with a driver client that collects the messages in memory. SaveMidiFile writes the file header,
 * then WriteMidiTracks resets gMidiPass, numbers the tracks, reroutes the instruments and lets
 * RunPass step the play clock. Events from the driver, the conductor checks and the lyrics meet in
 * AppendMidiEventParts, which stamps them from gStampClock and adds them to a track buffer. The
 * buffers become chunks after the pass, and the header's track count is patched last. An abort
 * flag in the pass stops further appending.
 */
#include "audio/export/midi_file_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "audio/export/midi_pass.h"
#include "audio/instruments/midi_event_driver.h"
#include "audio/instruments/sound_ids.h"
#include "audio/playback/player/metronome.h"
#include "audio/playback/player/play_state.h"
#include "audio/playback/player/play_clock.h"
#include "audio/playback/player/staff_output_drivers.h"
#include "engine/files/byte_stream.h"
#include "engine/model/clef_key_changes.h"
#include "engine/model/playback_preparation.h"
#include "engine/model/played_order.h"
#include "engine/model/score_instruments.h"
#include "engine/model/time_model.h"
#include "toolbox/appearance/styled_text.h"
#include "toolbox/core/engine_stream.h"
#include "toolbox/core/text_charsets.h"

MidiFileSettings DefaultMidiFileSettings() { return MidiFileSettings{13, 1, 0, 1, 0}; }
MidiFileSettings gMidiFileSettings = DefaultMidiFileSettings();
MidiPass gMidiPass{};

namespace {

constexpr int kWindowsLatinEncoding = 13;
// Ticks per 5-ms step per quarter note a minute: 40320 / 60 x 220 / 44100.
constexpr double kTicksPerStepPerTempo = 3.35238095245697;

MidiPass& P() { return gMidiPass; }

// The clock that stamps events: the sequencer's, except while playback
// stops, which resets it before the drivers send their last messages.
int32_t gStampClock = 0;

// Rescales an engine tick to the file's division, rounded to the nearest: half a quarter at
// division 480 gives 240. Callers convert absolute times and subtract afterwards, so rounding
// errors do not add up along a track.
int32_t FileTick(int32_t t) {
  const float ticks = static_cast<float>(t) * static_cast<float>(P().division);
  const float quarters = ticks * (1.0f / static_cast<float>(kTicksPerQuarter));
  return static_cast<int32_t>(std::floor(quarters + 0.5f));
}

bool StaffPlaysLinked(Partition score, int i) {
  // The link is stored on the upper staff, so the staff before is asked; the first staff has none
  // before it.
  return i > 0 && (*(*score)->portees[i - 1])->joinWithNext != 0;
}

// The pass's track of a staff of its score.
int PassTrack(int staffIndex) {
  const MidiPass& p = P();
  // The table made at the start of the pass saves working out the tracks for every message. An
  // index outside it falls back to the full lookup.
  if (staffIndex >= 0 && static_cast<size_t>(staffIndex) < p.staffTracks.size()) return p.staffTracks[staffIndex];
  return StaffTrackIndex(p.score, staffIndex);
}

void SendBytesToTrack(Portee staff, int, int count, const uint8_t* bytes) {
  if (P().abort) return;
  // Messages that belong to no staff go to track 0.
  const int track = staff ? PassTrack((*staff)->index) : 0;
  AppendMidiEvent(track, bytes, count);
}

// From the first staff closed on, the driver counts one period a call.
bool CloseStaff(Portee) {
  P().staffClosed = true;
  return true;
}

// Tells the driver how many 5-ms periods have passed, measured on the play clock and not in real
// time, so its timing does not depend on how fast the export runs.
int ElapsedSteps() {
  MidiPass& p = P();
  if (p.staffClosed) return 1;
  const auto c = static_cast<int32_t>(gPlayState.clock);
  // Several staves may ask within one step; while the clock has not moved they all get the same
  // answer.
  if (c <= p.lastClock) return p.lastAnswer;
  int answer = 0;
  if (p.lastClock < 0) {
    answer = 1;
  } else if (p.clockTempo > 0) {
    // At tempo 120 a period is about 402.3 ticks. Moves of 1000 ticks bring the total to 2.49,
    // 4.97 and 7.46, and the answers are 2, 2 and 3: the fractions are carried over, not lost.
    p.total += static_cast<float>((c - p.lastClock) / (p.clockTempo * kTicksPerStepPerTempo));
    const int steps = static_cast<int>(std::floor(p.total)) - static_cast<int>(std::floor(p.totalAtAnswer));
    if (steps > 0) {
      answer = steps;
      p.totalAtAnswer = p.total;
    }
  }
  p.lastAnswer = answer;
  // The tempo is kept for the stretch that begins now, so a tempo change counts from the step
  // where it was first seen.
  p.clockTempo = gPlayState.tempo;
  p.lastClock = c;
  return answer;
}

constexpr MidiDriverClient kFileClient{
    .SendBytes = SendBytesToTrack,
    .Open = MidiFileOpenStaff,
    .Close = CloseStaff,
    .ElapsedPeriods = ElapsedSteps,
    .NoteOnNotice = nullptr,
};

void ResetElapsed() {
  MidiPass& p = P();
  // The negative clock makes the next question answer one period, whatever the clock reads.
  p.lastClock = -1;
  p.total = p.totalAtAnswer = 0;
  p.lastAnswer = 0;
}

// The meta events written here carry a few bytes each: they are put
// together on the stack, not in a block of their own.
template <size_t N>
void AppendMeta(int track, int type, const uint8_t (&data)[N]) {
  // The data starts with its own length byte, so {1, port} of type 0x21 becomes FF 21 01 and the
  // port.
  std::array<uint8_t, N + 2> bytes{0xFF, static_cast<uint8_t>(type)};
  std::copy(std::begin(data), std::end(data), bytes.begin() + 2);
  AppendMidiEvent(track, bytes.data(), static_cast<int>(bytes.size()));
}

void WriteMidiTempo(float tempo) {
  // Stored even when the tempo is unusable, so that RunPass does not see a change at every step.
  P().lastTempo = tempo;
  if (!(tempo > 0)) return;
  // Microseconds per quarter: tempo 120 gives 500000, written as 07 A1 20.
  const auto us = static_cast<int32_t>(60000000.0f / tempo);
  AppendMeta(P().conductor, 0x51, {3, static_cast<uint8_t>(us >> 16), static_cast<uint8_t>(us >> 8),
                                   static_cast<uint8_t>(us)});
}

void WriteMidiTimeSignature(int numerator, int denominator) {
  // The file stores the denominator as a power of two: for 8 the loop passes 2, 4 and 8 and ends
  // at 3.
  int dd = 0;
  while (dd < 15 && (2 << dd) <= denominator) ++dd;
  // The last two bytes stand for 24 MIDI clocks per metronome click and eight 32nds per quarter.
  AppendMeta(P().conductor, 0x58, {4, static_cast<uint8_t>(numerator), static_cast<uint8_t>(dd), 0x18, 0x08});
}

void WriteMidiKeySignature(int index) {
  // Indexes up to 7 are counts of sharps, and 8 to 14 become -1 to -7, counts of flats. The cast
  // below stores -1 as 0xFF.
  const int sf = index <= 7 ? index : 7 - index;
  AppendMeta(P().conductor, 0x59, {2, static_cast<uint8_t>(sf), static_cast<uint8_t>(P().modeFlag ? 0 : 1)});
}

void WriteConductorStart(MusicDocument* document) {
  MidiPass& p = P();
  static constexpr int kTypes[3] = {0x03, 0x02, 0x01};  // title, composer, remarks
  for (int i = 0; i < 3; ++i) {
    const char* text = GetStyledTextPlainText(document->titles[i].text);
    if (text[0]) AppendMidiTextEvent(p.conductor, kTypes[i], text);
  }
  // No real bar, signature or key equals -1, so the first check of the pass writes what it finds.
  p.lastBar = p.numerator = p.denominator = p.keyIndex = -1;
  p.modeFlag = 1;
  WriteMidiTempo(static_cast<float>(gPlayState.tempo));
}

void CheckMidiBarChange() {
  MidiPass& p = P();
  const int bar = gPlayState.currentBar;
  if (bar == p.lastBar) return;
  p.lastBar = bar;
  TimeSignature sig{};
  GetMesureInfo(p.score, bar, &sig);
  // A signature without positive numbers is passed over, and the one written before stays in
  // force.
  if (sig.numerator > 0 && sig.denominator > 0 && (sig.numerator != p.numerator || sig.denominator != p.denominator)) {
    p.numerator = sig.numerator;
    p.denominator = sig.denominator;
    WriteMidiTimeSignature(sig.numerator, sig.denominator);
  }
  KeySignature key{};
  GetPrevailingKey(p.score, bar, &key);
  const int index = FindPresetKey(&key);
  const int mode = key.mode == 1 ? 1 : 0;
  // A key with no preset index writes nothing. The mode is compared too, since major and minor
  // keys can share an index.
  if (index >= 0 && (index != p.keyIndex || mode != p.modeFlag)) {
    p.keyIndex = index;
    // Must be stored before the call, which reads the mode from the pass.
    p.modeFlag = mode;
    WriteMidiKeySignature(index);
  }
}

bool WriteBigEndian(uint32_t value, int bytes) {
  uint8_t b[4];
  // Highest byte first: 480 in two bytes is 01 E0. The buffer holds four bytes at most.
  for (int i = 0; i < bytes; ++i) b[i] = static_cast<uint8_t>(value >> (8 * (bytes - 1 - i)));
  return WriteBytes(b, bytes);
}

// One chunk from the track's buffer, which goes either way; true when a
// chunk was written.
bool WriteMidiTrackChunk(int track) {
  MidiTrack& t = P().tracks[track];
  Handle buffer = t.buffer;
  // Taking the buffer out of the track makes a second call for it write nothing, which
  // WriteAllMidiTracks relies on.
  t.buffer = nullptr;
  if (!buffer) return false;
  const Size size = GetHandleSize(buffer);
  bool written = false;
  if (size > 0) {
    // A zero delta time and the end-of-track event, which must close every chunk.
    static constexpr uint8_t kEnd[4] = {0x00, 0xFF, 0x2F, 0x00};
    bool ok = WriteBytes("MTrk", 4);
    const int32_t at = GetPosWrite();
    // The length is not known to the file yet, so its place is filled and patched below.
    ok = ok && WriteBigEndian(0xFFFFFFFFu, 4) && WriteBytes(*buffer, size) && WriteBytes(kEnd, 4);
    const int32_t end = GetPosWrite();
    if (ok && at >= 0 && end >= 0) {
      SetPosWrite(at);
      // The length leaves out its own four bytes. With the field at 18 and 10 bytes of events the
      // end is 36, and 36 - 18 - 4 = 14 covers the events and the end mark.
      ok = WriteBigEndian(static_cast<uint32_t>(end - at - 4), 4);
      SetPosWrite(end);
    }
    written = ok && at >= 0 && end >= 0;
    if (!written) P().abort = true;
  }
  DisposeHandle(buffer);
  return written;
}

int WriteAllMidiTracks() {
  MidiPass& p = P();
  int written = 0;
  if (p.trackCount >= 2) {
    // The conductor has the highest track number but must come first in the file, as readers look
    // for tempo and signatures there.
    written += WriteMidiTrackChunk(p.conductor);
    if (p.karaokeTrack >= 0) written += WriteMidiTrackChunk(p.karaokeTrack);
    for (const LyricTrackEntry& e : p.lyrics) written += WriteMidiTrackChunk(e.track);
  }
  // Goes over all tracks again; those already written have no buffer left and are skipped.
  for (int i = 0; i < p.trackCount; ++i) written += WriteMidiTrackChunk(i);
  return written;
}

void FreeTracks() {
  MidiPass& p = P();
  // Also clears up after an allocation that stopped halfway.
  for (int i = 0; p.tracks && i < p.trackCount; ++i)
    if (p.tracks[i].buffer) DisposeHandle(p.tracks[i].buffer);
  if (p.tracks) DisposePtr(reinterpret_cast<Ptr>(p.tracks));
  p.tracks = nullptr;
  p.trackCount = 0;
}

bool AllocMidiTrackBuffers(int count) {
  MidiPass& p = P();
  // The cleared block leaves buffers not yet made null, so FreeTracks can tell them apart after a
  // failure.
  p.tracks = reinterpret_cast<MidiTrack*>(NewPtrClear(static_cast<Size>(count * sizeof(MidiTrack))));
  if (!p.tracks) return false;
  p.trackCount = count;
  for (int i = 0; i < count; ++i) {
    p.tracks[i].buffer = NewHandle(0);
    if (!p.tracks[i].buffer) return false;
  }
  return true;
}

// What the pass changes in the score's instruments, to be put back.
struct SavedInstrument {
  uint32_t outputKind;
  int32_t device;
  int16_t channel;
};

bool IsPercussionSound(const ScoreInstrument& r) {
  // The sound number decides when it drives the MIDI output; otherwise the channel does. Channel 9
  // counts from zero and is the drum channel 10.
  return r.soundIdDrivesMidi ? (r.soundId & 0xFFFF) >= kFirstPercussionSoundId : r.channel == 9;
}

// Every instrument on the MIDI-event driver, on a port, and on a channel
// that no instrument of another sound shares; percussion on channel 10.
void RouteInstrumentsToMidi(Partition score) {
  const int n = (*score)->instrumentCount;
  // For each channel, the first instrument that took it; -1 while it is free.
  std::vector<int> owner(16, -1);
  for (int i = 0; i < n; ++i) {
    ScoreInstrument& r = (*score)->instruments[i];
    r.outputKind = kOutputMidi;
    if (r.device < 0 || r.device >= kMidiPorts) r.device = 0;
    // Unused instruments claim no channel, which leaves more for those that play.
    if (!r.used) continue;
    if (IsPercussionSound(r)) {
      r.channel = 9;
      continue;
    }
    // The second remainder brings negative channels into range: -1 becomes 15, and 17 becomes 1.
    int channel = ((r.channel % 16) + 16) % 16;
    auto sameSound = [&](int j) {
      const ScoreInstrument& o = (*score)->instruments[j];
      return o.soundId == r.soundId && o.midiProgram == r.midiProgram && o.midiBank == r.midiBank;
    };
    // An instrument moves when it would land on the drum channel or on one held by another sound.
    // If no channel is free it stays where it is.
    if (channel == 9 || (owner[channel] >= 0 && !sameSound(owner[channel]))) {
      int free = -1;
      for (int c = 0; c < 16 && free < 0; ++c)
        if (c != 9 && owner[c] < 0) free = c;
      if (free >= 0) channel = free;
    }
    r.channel = static_cast<int16_t>(channel);
    if (owner[channel] < 0) owner[channel] = i;
  }
}

// The steps before the next one with anything due, which leave the file as
// it is: the clock passes them in one move. It still moves by whole steps,
// so it stops at the step the stepping would have reached. The level
// factors and curve values a step sets are read by this driver only as it
// starts a note, at a due step.
int64_t IdleStepsAhead(int32_t step) {
  PlayState& s = gPlayState;
  Partition score = s.score;
  // A driver that sends MIDI clock has something to do at every step, so none can be skipped.
  if (!score || MidiOutSendsClock()) return 0;
  const std::vector<StaffPlayBlock>& blocks = StaffPlayBlocks();
  const int n = std::min<int>(static_cast<int>(blocks.size()), (*score)->porteeCount);
  for (int i = 0; i < n; ++i) {
    Portee staff = (*score)->portees[i];
    if (blocks[i].plays && !blocks[i].silent && (*staff)->kind == kPorteeGrid &&
        MidiOutRefreshWaits(staff, &(*staff)->driver))
      return 0;
  }
  const double due = NextDuePlayPosition();
  if (!(due > s.clock)) return 0;
  // Rounded up to whole steps: with 1000 ticks to go and a step of 105, ten steps move the clock
  // by 1050, to the first step at or after the due time.
  return static_cast<int64_t>(std::ceil((due - s.clock) / step));
}

void RunPass(bool withLyrics) {
  MidiPass& p = P();
  PlayState& s = gPlayState;
  // A step is at least 105 ticks, however fine the score's own resolution.
  const int32_t step = std::max((*p.score)->secondResolution, 105);
  // Far more steps than the longest played sequence needs.
  const int64_t limit = static_cast<int64_t>(std::max(GetPlayedEndTime(p.score), 0)) / step + 1000000;
  WriteConductorStart(p.document);
  // The syllables sounding from the very start belong at tick 0, not one
  // step later.
  if (withLyrics) WriteKaraokeLyrics();
  CheckMidiBarChange();
  for (int64_t n = 0; GetPlayingScore(); ++n) {
    // Messages the tick sends carry the time before the step. The stamp moves on below, so a
    // tempo, lyric or bar change found after the step carries the new time.
    gStampClock = static_cast<int32_t>(s.clock);
    SequencerTick();
    s.clock += step;
    s.accumulator = s.clock;
    gStampClock = static_cast<int32_t>(s.clock);
    if (s.endReached) {
      StopPlayback(true);
      break;
    }
    // The step limit ends a playback that does not reach its end by itself, and the pass then
    // counts as failed.
    if (p.abort || n > limit) {
      p.abort = true;
      break;
    }
    if (static_cast<float>(s.tempo) != p.lastTempo) WriteMidiTempo(static_cast<float>(s.tempo));
    if (withLyrics) WriteKaraokeLyrics();
    CheckMidiBarChange();
    // The syllables are looked up by time at every step.
    if (withLyrics) continue;
    // The jump is cut at the limit, so skipped steps count towards it like played ones.
    const int64_t idle = std::min(IdleStepsAhead(step), limit + 1 - n);
    s.clock += static_cast<double>(idle * step);
    s.accumulator = s.clock;
    n += idle;
  }
  // After an abort the sequencer is still running and has to be stopped here.
  if (GetPlayingScore()) StopPlayback(true);
}

}  // namespace

int EncodeMidiVarLen(int32_t value, uint8_t out[5]) {
  // Negative values count as zero, so an event stamped earlier than its predecessor gets delta 0.
  auto v = static_cast<uint32_t>(std::max(value, 0));
  uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = static_cast<uint8_t>(v & 0x7F);
    v >>= 7;
  } while (v);
  // The groups were collected lowest first and go out in reverse, with the top bit set on all but
  // the last. 200 splits into 1 and 72 and is written as 81 48.
  for (int i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(groups[n - 1 - i] | (i + 1 < n ? 0x80 : 0));
  return n;
}

std::string ConvertMidiText(const char* utf8) {
  if (!utf8 || !*utf8) return "";
  // With another encoding setting the text goes out as UTF-8, unconverted.
  if (gMidiFileSettings.textEncoding != kWindowsLatinEncoding) return utf8;
  // Plain ASCII is the same in Windows Latin.
  const char* c = utf8;
  while (static_cast<unsigned char>(*c) >= 1 && static_cast<unsigned char>(*c) < 0x80) ++c;
  if (!*c) return utf8;
  int32_t count = 0;
  Ptr converted = ConvertTextEncoding(utf8, static_cast<int32_t>(std::strlen(utf8)), kTextUtf8, kTextWindowsLatin,
                                      &count);
  if (!converted) return "";
  std::string text(converted, static_cast<size_t>(std::max(count, 0)));
  DisposeTempPtr(converted);
  while (!text.empty() && text.back() == 0) text.pop_back();
  return text;
}

namespace {

// One event from its head and the bytes after it, without putting them
// together first.
void AppendMidiEventParts(int track, const uint8_t* head, int headCount, const uint8_t* body, int bodyCount) {
  MidiPass& p = P();
  // A track number outside the pass is ignored, which covers the -1 that StaffTrackIndex can
  // return.
  if (p.abort || !p.tracks || track < 0 || track >= p.trackCount || !p.tracks[track].buffer) return;
  MidiTrack& t = p.tracks[track];
  // The offset can be negative, so times before the start are moved to 0.
  const int32_t absolute = std::max(0, gStampClock + p.tickOffset);
  const int32_t fileTick = FileTick(absolute);
  uint8_t delta[5];
  // Times in a track are differences: from 480 to 960 the delta is 480, stored as 83 60.
  const int n = EncodeMidiVarLen(fileTick - t.lastFileTick, delta);
  const Size size = GetHandleSize(t.buffer);
  SetHandleSize(t.buffer, size + n + headCount + bodyCount);
  if (MemError() != noErr) {
    p.abort = true;
    return;
  }
  // The handle is dereferenced after resizing, because its block may have moved.
  std::memcpy(*t.buffer + size, delta, static_cast<size_t>(n));
  std::memcpy(*t.buffer + size + n, head, static_cast<size_t>(headCount));
  if (bodyCount > 0) std::memcpy(*t.buffer + size + n + headCount, body, static_cast<size_t>(bodyCount));
  t.lastTick = absolute;
  // The last time does not go back, or the next delta would be too long.
  t.lastFileTick = std::max(t.lastFileTick, fileTick);
}

}  // namespace

void AppendMidiEvent(int track, const uint8_t* bytes, int count) {
  AppendMidiEventParts(track, bytes, count, nullptr, 0);
}

void AppendMidiTextEvent(int track, int type, const char* utf8) {
  const std::string text = ConvertMidiText(utf8);
  uint8_t head[2 + 5] = {0xFF, static_cast<uint8_t>(type)};
  // The length counts bytes after conversion, not characters.
  const int n = EncodeMidiVarLen(static_cast<int32_t>(text.size()), head + 2);
  AppendMidiEventParts(track, head, 2 + n, reinterpret_cast<const uint8_t*>(text.data()),
                       static_cast<int>(text.size()));
}

bool MidiFileOpenStaff(Portee staff, int) {
  ResetElapsed();
  MidiPass& p = P();
  Partition score = staff ? (*staff)->score : nullptr;
  if (!score || score != p.score) return true;
  const auto index = static_cast<size_t>((*staff)->index);
  // A staff can be opened more than once in a pass, first by WriteKaraokeHeader in a karaoke file,
  // but its port and name are written once.
  if (index >= p.staffHeaderWritten.size() || p.staffHeaderWritten[index]) return true;
  p.staffHeaderWritten[index] = 1;
  const int track = PassTrack((*staff)->index);
  const ScoreInstrument* r = GetScoreInstrument(score, (*staff)->instrument);
  const int port = r && r->outputKind == kOutputMidi && r->device >= 0 ? r->device : 0;
  AppendMeta(track, 0x21, {1, static_cast<uint8_t>(port)});
  AppendMeta(track, 0x09, {0});
  AppendMidiTextEvent(track, 0x03, GetStyledTextPlainText((*staff)->name));
  return true;
}

namespace {

// Each staff's track: its own, or with linked staves joined, the one of the
// first staff it plays linked to.
std::vector<int32_t> StaffTracks(Partition score) {
  std::vector<int32_t> tracks;
  for (int i = 0, group = 0; i < (*score)->porteeCount; ++i) {
    if (!StaffPlaysLinked(score, i)) ++group;
    // With the second of three staves linked to the first, joining gives tracks 0, 0 and 1;
    // without joining they are 0, 1 and 2.
    tracks.push_back(gMidiFileSettings.joinLinkedStaves ? group - 1 : i);
  }
  return tracks;
}

}  // namespace

int StaffTrackIndex(Partition score, int staffIndex) {
  if (!score) return 0;
  const std::vector<int32_t> tracks = StaffTracks(score);
  const int n = static_cast<int>(tracks.size());
  // A negative index asks for the first track number after the staves; the other tracks are
  // numbered from there.
  if (staffIndex < 0) return n == 0 ? 0 : tracks.back() + 1;
  if (!gMidiFileSettings.joinLinkedStaves) return staffIndex;
  return n == 0 ? -1 : tracks[std::min(staffIndex, n - 1)];
}

int WriteMidiTracks(MusicDocument* document, int kind, bool withLyrics) {
  Partition score = document ? document->currentScore : nullptr;
  if (!score) return -1;
  MidiPass& p = P();
  // Both values come from the caller and must survive the reset of the pass below.
  const int32_t tickOffset = p.tickOffset;
  const int32_t division = p.division;
  p = MidiPass{};
  p.tickOffset = tickOffset;
  p.division = division;
  p.kind = kind;
  p.document = document;
  p.score = score;
  p.karaokeTrack = -1;
  // Karaoke files carry syllables as text events, type 1; other files as lyric events, type 5.
  p.lyricEventType = kind == kMidiFileKaraoke ? 1 : 5;
  p.staffHeaderWritten.assign(static_cast<size_t>((*score)->porteeCount), 0);
  p.staffTracks = StaffTracks(score);
  gStampClock = 0;
  bool anyLyrics = false;
  for (int i = 0; i < (*score)->porteeCount; ++i) anyLyrics = anyLyrics || (*(*score)->portees[i])->lyricLines;
  withLyrics = withLyrics && anyLyrics;

  DriverOps ops{};
  InstallMidiDriverOps(&ops);
  const MidiOutput toFile{&ops, &kFileClient};
  ResetElapsed();
  const uint8_t savedPlayMode = (*score)->playMode;
  if ((*score)->playMode == 2) (*score)->playMode = 0;

  const int instruments = (*score)->instrumentCount;
  auto* saved = reinterpret_cast<SavedInstrument*>(NewPtr(static_cast<Size>(std::max(instruments, 1) *
                                                                          sizeof(SavedInstrument))));
  int chunks = 0;
  if (saved) {
    // The values must be saved before the routing below overwrites them.
    for (int i = 0; i < instruments; ++i) {
      const ScoreInstrument& r = (*score)->instruments[i];
      saved[i] = {r.outputKind, r.device, r.channel};
    }
    RouteInstrumentsToMidi(score);
    int counter = StaffTrackIndex(score, -1);
    if (withLyrics) {
      counter = PrepareLyricTracks(score, counter);
      p.karaokeTrack = counter++;
    }
    // With two staves and one lyric track the numbers are 0 and 1 for the staves, 2 for the
    // lyrics, 3 for karaoke and 4 for the conductor, so five buffers are needed.
    p.conductor = counter++;
    if (!AllocMidiTrackBuffers(counter)) {
      p.abort = true;
    } else {
      // Written before playback starts, while the stamp clock still stands at 0.
      if (withLyrics && kind == kMidiFileKaraoke) WriteKaraokeHeader(score, p.karaokeTrack);
      if (!StartPlayback(score, 2, toFile)) {
        p.abort = true;
      } else {
        RunPass(withLyrics);
        p.tickOffset += static_cast<int32_t>(gPlayState.clock);
        chunks = WriteAllMidiTracks();
      }
    }
    FreeTracks();
    // The smaller count guards against a score whose number of instruments changed during the
    // pass.
    for (int i = 0; i < std::min<int>(instruments, (*score)->instrumentCount); ++i) {
      ScoreInstrument& r = (*score)->instruments[i];
      r.outputKind = saved[i].outputKind;
      r.device = saved[i].device;
      r.channel = saved[i].channel;
    }
    DisposePtr(reinterpret_cast<Ptr>(saved));
  }
  // Also puts back the pans that PrepareLyricTracks set; with no lyric tracks it changes nothing.
  FreeLyricTracks();
  (*score)->playMode = savedPlayMode;
  return p.abort ? -1 : chunks;
}

bool SaveMidiFile(MusicDocument* document, int kind) {
  Partition score = document ? document->currentScore : nullptr;
  if (!score) return false;
  ComputeTimeDivision(score);
  // The export uses the same play state as listening does, so a running playback has to end first.
  StopPlayback(true);
  MidiPass& p = P();
  p.division = (*score)->midiResolution;
  // The delay at the start is taken off all times: a delay of -200 ticks makes the offset 200.
  p.tickOffset = -static_cast<int32_t>(ConvertDelayToTicks(score, 0, true));
  // The chunk name, its length of 6 and format 1, which is several tracks played together.
  static constexpr uint8_t kHeader[10] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
  bool ok = WriteBytes(kHeader, 10);
  const int32_t countAt = GetPosWrite();
  // The 1 holds the place of the track count until the chunks have been written.
  ok = ok && countAt >= 0 && WriteBigEndian(1, 2) && WriteBigEndian(static_cast<uint32_t>(p.division), 2);
  if (!ok) return false;
  // The clicks are part of the file only when the metronome is on.
  if ((*score)->metronomeOn ? !PrepareScorePlayList(score) : (RemoveMetronomeStaves(score), false)) return false;
  // Play rules and chord symbols are exported as they sound.
  if (!(*score)->metronomeOn) PrepareExportStaves(score);
  const int chunks =
      WriteMidiTracks(document, kind, kind == kMidiFileKaraoke || gMidiFileSettings.writeLyrics != 0);
  if (chunks > 0) {
    const int32_t end = GetPosWrite();
    // Goes back to patch the count, then returns to the end so that later output does not
    // overwrite the tracks.
    SetPosWrite(countAt);
    ok = WriteBigEndian(static_cast<uint32_t>(chunks), 2);
    SetPosWrite(end);
  }
  return ok && chunks > 0 && !gEngineStream.writeError;
}
