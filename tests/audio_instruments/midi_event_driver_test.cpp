// The MIDI-event driver: the messages it sends for notes, ties, full
// channels, program and bank changes, clocks and out-of-range channels.
#include "audio/instruments/midi_event_driver.h"

#include <vector>

#include "audio/playback/stand_ins.h"
#include "engine/model/ties_and_slurs.h"
#include "tests/audio_playback/play_fixture.h"

namespace midi_event_driver_test {

using Bytes = std::vector<int>;

// One log serves every test, because the client callback is a plain function with nowhere else to
// put its messages. An entry is one SendBytes call, so comparisons check how bytes are grouped
// into messages as well as their order.
std::vector<Bytes>& Sent() {
  static std::vector<Bytes> sent;
  return sent;
}

// The bytes are copied into ints, so an entry outlives the sender's buffer and compares directly
// with literals such as 0x90. The first two arguments are dropped, which means a test here cannot
// tell from the log where a message was addressed.
void Record(Portee, int, int count, const uint8_t* bytes) { Sent().emplace_back(bytes, bytes + count); }
constexpr MidiDriverClient kRecordingClient{
    .SendBytes = Record, .Open = nullptr, .Close = nullptr, .ElapsedPeriods = nullptr, .NoteOnNotice = nullptr};

// A score whose staves play on the MIDI-event driver, as a play with a
// recording client would; every message sent is recorded.
struct MidiFixture : PlayFixture {
  // This initializer runs before the constructor body, so it captures the switches as they were
  // before the body installs the defaults. The destructor puts them back.
  MidiOutputSwitches savedSwitches = gMidiOutputSwitches;

  MidiFixture() {
    Sent().clear();
    // The notice counts are global and would carry over from an earlier test; expectations such as
    // notesOn being 24 need them to start from nothing.
    ForgetKeyboardMidiNotices();
    gPlayState.midiOutput = MidiOutput{nullptr, &kRecordingClient};
    gMidiOutputSwitches = DefaultMidiOutputSwitches();
    Bars({{4, 4}});
    // What a channel last received is remembered between notes. Without this reset a program sent
    // in an earlier test could suppress the program message a later test expects.
    ResetMidiChannelStates();
  }
  ~MidiFixture() {
    gPlayState.midiOutput = {};
    ForgetKeyboardMidiNotices();
    gMidiOutputSwitches = savedSwitches;
  }

  // A staff of notes on a MIDI instrument of that channel and program,
  // with its driver open.
  Portee MidiStaff(std::initializer_list<std::pair<int, int32_t>> notes, int channel = 0, int program = 0) {
    const int index = Instrument();
    ScoreInstrument& r = (*score)->instruments[index];
    r.outputKind = kOutputMidi;
    r.device = 0;
    // The channel is stored unwrapped, so values such as 200 or -3 reach the driver as they are.
    r.channel = static_cast<int16_t>(channel);
    r.midiProgram = static_cast<int16_t>(program);
    r.soundIdDrivesMidi = 0;
    Portee staff = NoteStaff(notes, index);
    (*staff)->driver.instrument = static_cast<int16_t>(index);
    // EXPECT and not ASSERT, since an ASSERT returns without a value and cannot be used in a
    // function that returns the staff.
    EXPECT_TRUE(MidiOutOpen(staff, &(*staff)->driver));
    return staff;
  }

  // The remaining arguments are the same for each strike, so differences between messages come
  // from the note, its instrument and the order of calls. The notes expected below go out with
  // velocity 64.
  static void On(Portee staff, int object) { MidiOutNoteOn(staff, &(*staff)->driver, object, 0, -1, -1, 0, 500); }
  static void Off(Portee staff, int object) { MidiOutNoteOff(staff, &(*staff)->driver, object, 0, 0); }

  // The channel messages of one kind (status high nibble), in order.
  static std::vector<Bytes> OfKind(int kind) {
    // Masking with 0xF0 ignores the channel: 0xC2 counts as kind 0xC0. The messages returned keep
    // their full status byte, so the channel can still be compared.
    std::vector<Bytes> found;
    for (const Bytes& b : Sent())
      if (!b.empty() && (b[0] & 0xF0) == kind) found.push_back(b);
    return found;
  }
};

TEST(MidiEventDriver, ASecondNoteOnOfOnePitchFirstEndsTheFirst) {
  MidiFixture f;
  Portee staff = f.MidiStaff({{60, kQuarter}, {60, kQuarter}});
  f.On(staff, 0);
  f.On(staff, 1);
  const std::vector<Bytes> notes = [] {
    std::vector<Bytes> n;
    // The mask 0xE0 lets note-offs and note-ons through together in their sent order: 0x80 and
    // 0x90 both give 0x80, while a controller, 0xB0, gives 0xA0.
    for (const Bytes& b : Sent())
      if ((b[0] & 0xE0) == 0x80) n.push_back(b);
    return n;
  }();
  // The note-off has to come before the second note-on; in the other order it would silence the
  // note just struck.
  EXPECT_EQ(notes, (std::vector<Bytes>{{0x90, 60, 64}, {0x80, 60, 64}, {0x90, 60, 64}}));
}

TEST(MidiEventDriver, ATiedNoteStrikesOnceAndEndsWithTheLastOfTheTie) {
  MidiFixture f;
  Portee staff = f.MidiStaff({{62, kQuarter}, {62, kQuarter}, {64, kQuarter}});
  ASSERT_TRUE(TieObjets(staff, 0, staff, 1));
  f.On(staff, 0);
  f.Off(staff, 0);
  EXPECT_TRUE(f.OfKind(0x80).empty()) << "the tie holds the first note";
  // The second note continues the first, so the count of note-ons stays at one.
  f.On(staff, 1);
  EXPECT_EQ(f.OfKind(0x90).size(), 1u);
  f.Off(staff, 1);
  EXPECT_EQ(f.OfKind(0x80), (std::vector<Bytes>{{0x80, 62, 64}}));
}

// Two voices of one channel on one key: voice a holds E3 tied over to its
// next note, voice b strikes E3 once. The key is struck by each voice's
// strike, never by a tie, and sounds until the last voice lets it go.
TEST(MidiEventDriver, AKeyHeldInTwoVoicesSoundsUntilTheLastOfThemEnds) {
  enum Step { kOnA0, kOffA0, kOnA1, kOffA1, kOnB, kOffB };
  const Bytes on{0x90, 52, 64}, off{0x80, 52, 64};
  // Each case expects on, off, on, off. In the first, a's strike sends on, b's strike sends off
  // and on, b's end is silent because a still holds the key, a's first end waits for the tie, the
  // tied note does not strike, and a's last end sends the final off.
  const struct {
    const char* name;
    std::vector<Step> steps;
    std::vector<Bytes> notes;
  } cases[] = {
      {"b struck with a's tied note, ends before the tie's end",
       {kOnA0, kOnB, kOffB, kOffA0, kOnA1, kOffA1}, {on, off, on, off}},
      {"b struck first, a's tie ends first",
       {kOnB, kOnA0, kOffA0, kOnA1, kOffA1, kOffB}, {on, off, on, off}},
      {"b struck inside a's tie, ends after it",
       {kOnA0, kOffA0, kOnA1, kOnB, kOffA1, kOffB}, {on, off, on, off}},
      {"b struck while a's first note waits for its tie",
       {kOnA0, kOffA0, kOnB, kOffB, kOnA1, kOffA1}, {on, off, on, off}},
  };
  for (const auto& c : cases) {
    MidiFixture f;
    // Both staves get their own instrument but the default channel 0, which is what makes their
    // notes share key 52.
    Portee a = f.MidiStaff({{52, kQuarter}, {52, kQuarter}});
    Portee b = f.MidiStaff({{52, kQuarter}});
    ASSERT_TRUE(TieObjets(a, 0, a, 1));
    for (Step s : c.steps) {
      switch (s) {
        case kOnA0: f.On(a, 0); break;
        case kOffA0: f.Off(a, 0); break;
        case kOnA1: f.On(a, 1); break;
        case kOffA1: f.Off(a, 1); break;
        case kOnB: f.On(b, 0); break;
        case kOffB: f.Off(b, 0); break;
      }
    }
    std::vector<Bytes> notes;
    for (const Bytes& m : Sent())
      if ((m[0] & 0xE0) == 0x80) notes.push_back(m);
    EXPECT_EQ(notes, c.notes) << c.name;
  }
}

TEST(MidiEventDriver, NotesJoinedByABeamLinkEachStrikeAndEnd) {
  // A beam between stem directions shares the tie slot but is no tie.
  MidiFixture f;
  Portee staff = f.MidiStaff({{62, kQuarter}, {65, kQuarter}});
  ASSERT_TRUE(LinkObjets(staff, 0, staff, 1, kTieSlot));
  f.On(staff, 0);
  f.Off(staff, 0);
  f.On(staff, 1);
  f.Off(staff, 1);
  // The pitches differ, 62 and 65, so a link wrongly taken for a tie would show as a missing
  // note-on or note-off.
  EXPECT_EQ(f.OfKind(0x90), (std::vector<Bytes>{{0x90, 62, 64}, {0x90, 65, 64}}));
  EXPECT_EQ(f.OfKind(0x80), (std::vector<Bytes>{{0x80, 62, 64}, {0x80, 65, 64}}));
}

TEST(MidiEventDriver, TheTwentyFifthNoteOfAChannelIsDropped) {
  MidiFixture f;
  std::vector<std::pair<int, int32_t>> chord;
  Portee staff = f.MidiStaff({});
  // Pitches 40 to 64 are all different, so no strike ends an earlier one, and with no Off call the
  // notes pile up on the channel.
  for (int k = 0; k < 25; ++k) {
    PorteeObjet o = f.Note(40 + k, kQuarter);
    AddObjet(staff, &o, 0);
  }
  for (int k = 0; k < 25; ++k) f.On(staff, k);
  EXPECT_EQ(f.OfKind(0x90).size(), 24u);
  EXPECT_EQ(KeyboardMidiNoticesSoFar().notesOn, 24) << "the keyboard is told only the notes sent";
}

TEST(MidiEventDriver, ProgramAndBankGoOutOnlyWhenTheyChange) {
  MidiFixture f;
  Portee staff = f.MidiStaff({{60, kQuarter}, {62, kQuarter}, {64, kQuarter}}, 2, 40);
  ScoreInstrument& r = (*f.score)->instruments[(*staff)->instrument];
  f.On(staff, 0);
  f.On(staff, 1);
  EXPECT_EQ(f.OfKind(0xC0), (std::vector<Bytes>{{0xC2, 40}})) << "an unchanged program is not sent again";
  r.midiBankEnabled = 1;
  // The bank packs two 7-bit halves: (3 << 7) | 5 is 389, which goes out as 3 on controller 0 and
  // 5 on controller 32.
  r.midiBank = (3 << 7) | 5;
  Sent().clear();
  f.On(staff, 2);
  // The program is repeated although it is still 40, because a MIDI bank select takes effect with
  // the next program change.
  const std::vector<Bytes> expected{{0xB2, 0, 3}, {0xB2, 32, 5}, {0xC2, 40}};
  std::vector<Bytes> got;
  for (const Bytes& b : Sent())
    if (b[0] == 0xC2 || (b[0] == 0xB2 && (b[1] == 0 || b[1] == 32))) got.push_back(b);
  EXPECT_EQ(got, expected) << "a bank change sends bank select, then the program";
}

TEST(MidiEventDriver, ClockAndSongPositionFollowThePlayPosition) {
  MidiFixture f;
  Portee staff = f.MidiStaff({{60, kQuarter}});
  // Set after the fixture is built, since its constructor overwrites the switches with the
  // defaults.
  gMidiOutputSwitches.sendClock[0] = 1;
  // A clock falls every 1680 units, so 0, 1680 and 3360 give three and 1679 adds none. A jump to
  // 100000 stops, relocates and continues; a song position unit is six clocks, or 10080 units, and
  // 100000 / 10080 rounds down to 9, sent low byte first. Position -2 sends just a stop.
  const struct {
    std::vector<int32_t> positions;
    std::vector<Bytes> sent;
  } cases[] = {
      {{0, 1680, 3360}, {{0xFC}, {0xF2, 0, 0}, {0xFB}, {0xF8}, {0xF8}, {0xF8}}},
      {{0, 100000}, {{0xFC}, {0xF2, 0, 0}, {0xFB}, {0xF8}, {0xFC}, {0xF2, 9, 0}, {0xFB}, {0xF8}}},
      {{0, 1000, 1679}, {{0xFC}, {0xF2, 0, 0}, {0xFB}, {0xF8}}},
      {{-2}, {{0xFC}}},
  };
  for (const auto& c : cases) {
    // A case must begin with the clock not yet running, or its first position would not produce
    // the opening stop, song position and continue.
    ResetMidiChannelStates();
    Sent().clear();
    for (int32_t p : c.positions) MidiOutSync(staff, &(*staff)->driver, p);
    EXPECT_EQ(Sent(), c.sent) << c.positions.back();
  }
  gMidiOutputSwitches.sendClock[0] = 0;
  Sent().clear();
  MidiOutSync(staff, &(*staff)->driver, 0);
  MidiOutSync(staff, &(*staff)->driver, -2);
  EXPECT_TRUE(Sent().empty()) << "no clock byte with the switch off";
}

// A staff's clock goes out on its own port, whichever other port sends one.
TEST(MidiEventDriver, TheClockGoesOutOnTheStaffsOwnPort) {
  struct Case {
    int device;
    int switchedOn;  // the port whose clock is on
    bool sent;
  };
  // Two matching and two crossed pairs, so a driver that always looked at port 0, or at whether
  // any port is on, would fail a case.
  for (const Case c : {Case{1, 1, true}, Case{1, 0, false}, Case{0, 1, false}, Case{0, 0, true}}) {
    MidiFixture f;
    Portee staff = f.MidiStaff({{60, kQuarter}});
    (*f.score)->instruments[(*staff)->driver.instrument].device = c.device;
    gMidiOutputSwitches.sendClock[c.switchedOn] = 1;
    ResetMidiChannelStates();
    Sent().clear();
    MidiOutSync(staff, &(*staff)->driver, 0);
    gMidiOutputSwitches.sendClock[c.switchedOn] = 0;
    EXPECT_EQ(!Sent().empty(), c.sent) << "device " << c.device << ", clock on port " << c.switchedOn;
  }
}

TEST(MidiEventDriver, EveryMessageKeepsItsStatusByteWhateverTheChannel) {
  for (int channel : {200, -3, 15}) {
    MidiFixture f;
    Portee staff = f.MidiStaff({{60, kQuarter}}, channel);
    f.On(staff, 0);
    f.Off(staff, 0);
    // In C++ the remainder of a negative number is negative, so 16 is added before the second
    // remainder: -3 gives 13, and 200 gives 8.
    const int expected = ((channel % 16) + 16) % 16;
    ASSERT_FALSE(Sent().empty());
    for (const Bytes& b : Sent()) {
      ASSERT_GE(b.size(), 2u) << channel;
      EXPECT_GE(b[0], 0x80) << channel;
      EXPECT_EQ(b[0] & 0x0F, expected) << channel;
    }
  }
}

TEST(MidiEventDriver, WithoutASinkNothingIsSentButTheKeyboardFollows) {
  MidiFixture f;
  Portee staff = f.MidiStaff({{67, kQuarter}});
  // The client is removed after the driver was opened, so the notes run through an open driver
  // that has nowhere to send.
  gPlayState.midiOutput.client = nullptr;
  f.On(staff, 0);
  f.Off(staff, 0);
  EXPECT_TRUE(Sent().empty());
  const KeyboardMidiNotices& told = KeyboardMidiNoticesSoFar();
  EXPECT_EQ(told.notesOn, 1);
  EXPECT_EQ(told.lastOnNote, 67);
  EXPECT_EQ(told.lastOnInstrument, (*staff)->driver.instrument);
  EXPECT_EQ(told.lastOnVelocity, 64);
  EXPECT_EQ(told.notesOff, 1);
  EXPECT_EQ(told.lastOffNote, 67);
}

// A play started with the driver and a client sends the client its notes;
// once it stops, the driver has no client left.
TEST(MidiEventDriver, APlaySendsItsNotesToTheClientItWasStartedWith) {
  MidiFixture f;
  // Dropping the fixture's client leaves StartPlayback as the one source of the client that hears
  // the notes.
  gPlayState.midiOutput = {};
  Portee staff = f.MidiStaff({{60, kQuarter}, {62, kQuarter}});
  DriverOps ops{};
  ASSERT_TRUE(InstallMidiDriverOps(&ops));
  ASSERT_TRUE(StartPlayback(f.score, 2, MidiOutput{&ops, &kRecordingClient}));
  f.RunToEnd();
  StopPlayback(true);
  EXPECT_EQ(f.OfKind(0x90), (std::vector<Bytes>{{0x90, 60, 64}, {0x90, 62, 64}}));
  EXPECT_EQ(f.OfKind(0x80), (std::vector<Bytes>{{0x80, 60, 64}, {0x80, 62, 64}}));

  // The log is emptied and the driver's instrument set again, so that silence after the next
  // strike comes from the missing client and not from a missing instrument.
  Sent().clear();
  (*staff)->driver.instrument = (*staff)->instrument;
  f.On(staff, 0);
  EXPECT_TRUE(Sent().empty()) << "the stopped play's client still hears the driver";
}

TEST(MidiEventDriver, AFirstNoteSetsTheBendRangeThenTheControllersThenTheNote) {
  MidiFixture f;
  Portee staff = f.MidiStaff({{60, kQuarter}}, 1, 5);
  ScoreInstrument& r = (*f.score)->instruments[(*staff)->instrument];
  r.volumeEnabled = 1;
  r.volume = 100;
  r.panEnabled = 1;
  r.pan = 30;
  f.On(staff, 0);
  // Controllers 101 and 100 at 0 select the pitch bend range, and controller 6 sets it to 24
  // semitones. The bend 0, 64 is 64 * 128 = 8192, the centre. The whole log is compared, so an
  // extra message fails too.
  const std::vector<Bytes> expected{{0xC1, 5},         {0xB1, 101, 0}, {0xB1, 100, 0}, {0xB1, 6, 24},
                                    {0xB1, 7, 100},    {0xE1, 0, 64},  {0xB1, 1, 0},   {0xB1, 10, 30},
                                    {0x91, 60, 64}};
  EXPECT_EQ(Sent(), expected);
}

}  // namespace midi_event_driver_test
