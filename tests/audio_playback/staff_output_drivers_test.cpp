// Staves attached to their instruments' drivers: shared instruments, the
// silent driver, and the instruments a driver cannot be opened on.
#include <algorithm>
#include <cstring>
#include <vector>

#include "tests/audio_playback/play_fixture.h"

namespace staff_output_drivers_test {

// openCount goes 1, 2, 1, 0, and the driver's close is called only on the way to 0, so the first
// staff to close cannot silence the other. Closing sets the staff's driver.instrument to -1, and a
// further close of that staff must not reach the driver again.
TEST(StaffOutputDrivers, TwoStavesOnOneInstrumentOpenItTwiceAndCloseItOnce) {
  PlayFixture f;
  const int instrument = f.Instrument();
  Portee a = f.NoteStaff({{60, kQuarter}}, instrument);
  Portee b = f.NoteStaff({{64, kQuarter}}, instrument);
  ASSERT_TRUE(OpenStaffDriver(f.score, a));
  ASSERT_TRUE(OpenStaffDriver(f.score, b));
  EXPECT_EQ((*f.score)->instruments[instrument].openCount, 2);
  CloseStaffDriver(f.score, a);
  EXPECT_EQ(gClosed, 0);
  EXPECT_EQ((*f.score)->instruments[instrument].openCount, 1);
  CloseStaffDriver(f.score, b);
  EXPECT_EQ(gClosed, 1);
  EXPECT_EQ((*b)->driver.instrument, -1);
  CloseStaffDriver(f.score, b);
  EXPECT_EQ(gClosed, 1) << "closing again does nothing";
}

// A refusal has to leave no trace but its message: the count stays 0, the staff holds no
// instrument, and exactly one text is reported. That text starts with BIG_BAD_ERROR and ends with
// the number of the reason.
TEST(StaffOutputDrivers, RefusedInstrumentsReportTheirNumber) {
  struct Case {
    const char* what;
    uint32_t kind;
    int32_t device;
    int index;  // -1: the staff's own instrument
    bool used;
    const char* report;
  };
  // The space in front of each number is part of the comparison: " 3" does not match a text ending
  // in "13".
  const Case cases[] = {
      {"midi without a device", kOutputMidi, -1, -1, true, " 3"},
      {"unknown output kind", FourCharCode("xxxx"), 0, -1, true, " 3"},
      {"index outside the table", kOutputSynth, 0, 400, true, " 16"},
      {"unused slot", kOutputSynth, 0, -1, false, " 17"},
  };
  for (const Case& c : cases) {
    PlayFixture f;
    Portee staff = f.NoteStaff({{60, kQuarter}});
    // Taken before the staff's index is changed below, so in the case with index 400 this is still
    // a valid record, the one the staff had first, and its openCount can be checked.
    ScoreInstrument& r = (*f.score)->instruments[(*staff)->instrument];
    r.outputKind = c.kind;
    r.device = c.device;
    r.used = c.used;
    if (c.index >= 0) (*staff)->instrument = static_cast<int16_t>(c.index);
    EXPECT_FALSE(OpenStaffDriver(f.score, staff)) << c.what;
    EXPECT_EQ(r.openCount, 0) << c.what;
    EXPECT_EQ((*staff)->driver.instrument, -1) << c.what;
    // An ASSERT, because the next line reads the first text and there must be one.
    ASSERT_EQ(MessageCapture::Texts().size(), 1u) << c.what;
    const std::string& text = MessageCapture::Texts()[0];
    EXPECT_EQ(text.rfind("BIG_BAD_ERROR", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - std::strlen(c.report)), c.report) << text;
  }
}

// Each kind gets a fresh fixture, so no driver or count is left from the kind before.
TEST(StaffOutputDrivers, MidiWithADeviceAndSynthKindsOpen) {
  for (uint32_t kind : {kOutputMidi, FourCharCode("exmo"), kOutputVirtual, kOutputSynth}) {
    PlayFixture f;
    Portee staff = f.NoteStaff({{60, kQuarter}});
    (*f.score)->instruments[(*staff)->instrument].outputKind = kind;
    EXPECT_TRUE(OpenStaffDriver(f.score, staff)) << kind;
    EXPECT_NE((*staff)->driver.ops, nullptr);
    CloseStaffDriver(f.score, staff);
  }
}

// The MIDI output handed to a play serves that play only: the next play
// started without one sounds its MIDI staves through the quiet driver.
TEST(StaffOutputDrivers, MidiStavesPlayOnTheOutputTheirPlayWasGiven) {
  PlayFixture f;
  Portee staff = f.NoteStaff({{60, kQuarter}, {64, kQuarter}});
  ScoreInstrument& r = (*f.score)->instruments[(*staff)->instrument];
  r.outputKind = kOutputMidi;
  // A MIDI instrument with device -1 is refused, so a device number is needed for the staff to
  // open at all.
  r.device = 0;
  struct Play {
    const char* what;
    MidiOutput output;
    std::vector<int> heard;
  };
  // The order matters: the play without an output runs second, on the same score, so an output
  // kept from the first play would show up as heard notes.
  const Play plays[] = {
      {"with the recording driver", MidiOutput{&kRecordingDriver, nullptr}, {60, 64}},
      {"then without an output", MidiOutput{}, {}},
  };
  for (const Play& p : plays) {
    HeardNotes().clear();
    ASSERT_TRUE(StartPlayback(f.score, 2, p.output)) << p.what;
    f.RunToEnd();
    StopPlayback(true);
    EXPECT_EQ(f.KeysOn(), p.heard) << p.what;
    EXPECT_EQ(gPlayState.midiOutput.ops, nullptr) << p.what << ": the output ends with the play";
  }
}

// The tempo staff opens although its instrument is -1, which would be no valid index into the
// table. Its driver.instrument stays -1 too, so it holds no count on any instrument.
TEST(StaffOutputDrivers, TempoStaffGetsTheSilentDriverWithoutAnInstrument) {
  PlayFixture f;
  Portee staff = f.Staff(kPorteeTempo);
  (*staff)->instrument = -1;
  ASSERT_TRUE(OpenStaffDriver(f.score, staff));
  EXPECT_EQ((*staff)->driver.ops, &kSilentDriverOps);
  EXPECT_EQ((*staff)->driver.instrument, -1);
}

// The transposition is 7 when the staff opens and 3 afterwards. The fallback must still say 7,
// which shows that it was copied at opening and does not follow the score's record.
TEST(StaffOutputDrivers, TheSynthesizerKeepsACopyOfTheLastInstrument) {
  PlayFixture f;
  Portee staff = f.NoteStaff({{60, kQuarter}});
  ScoreInstrument& r = (*f.score)->instruments[(*staff)->instrument];
  r.transposition = 7;
  ASSERT_TRUE(OpenStaffDriver(f.score, staff));
  r.transposition = 3;
  EXPECT_EQ(FallbackInstrument().transposition, 7);
  CloseStaffDriver(f.score, staff);
}

// Stopping a play tells every driver that sounds its staves to stop all it
// sounds, however many staves each plays.
int gRecordingStops = 0, gOtherStops = 0;
// A null staff stands for "stop all this driver sounds", and only those calls are counted; stops
// of single notes come with their staff. The call still goes on to RecordOff, so the recording
// stays complete.
void CountRecordingStop(Portee staff, StaffDriver* d, int32_t object, int16_t tag, uint8_t immediate) {
  if (!staff) ++gRecordingStops;
  RecordOff(staff, d, object, tag, immediate);
}
void CountOtherStop(Portee staff, StaffDriver*, int32_t, int16_t, uint8_t) {
  if (!staff) ++gOtherStops;
}

TEST(StaffOutputDrivers, StoppingSilencesEveryDriverOfThePlay) {
  // The two tables differ only in their stop function, so the counters tell which driver was told
  // to stop.
  const DriverOps recording{RecordOpen, RecordOn, CountRecordingStop, nullptr, RecordClose, nullptr, nullptr, nullptr,
                            nullptr};
  const DriverOps other{RecordOpen, RecordOn, CountOtherStop, nullptr, RecordClose, nullptr, nullptr, nullptr, nullptr};
  struct Case {
    std::vector<bool> onOther;  // a staff each
  };
  // One staff, several on one driver, one on each of two drivers, and two drivers taking turns.
  // The last case has staves of the same driver that are not neighbours.
  const Case cases[] = {{{false}}, {{false, false, false}}, {{false, true}}, {{true, false, true, false}}};
  for (const Case& c : cases) {
    PlayFixture f;
    // Set before the play starts, because the staves take their driver when StartPlayback opens
    // them. The other driver is put in afterwards, staff by staff.
    gSynthDriverOps = &recording;
    std::vector<Portee> staves;
    for (size_t i = 0; i < c.onOther.size(); ++i) staves.push_back(f.NoteStaff({{60, kWhole}}));
    ASSERT_TRUE(StartPlayback(f.score, 2, MidiOutput{}));
    for (size_t i = 0; i < staves.size(); ++i)
      if (c.onOther[i]) (*staves[i])->driver.ops = &other;
    // Cleared after the start, so that only the stops sent by StopPlayback count.
    gRecordingStops = gOtherStops = 0;
    StopPlayback(true);
    const bool anyOther = std::count(c.onOther.begin(), c.onOther.end(), true) > 0;
    const bool anyRecording = std::count(c.onOther.begin(), c.onOther.end(), false) > 0;
    // Compared as "at all" and not as a number: a driver with several staves may be told once or
    // more often, but a driver without staves in the play must not be told.
    EXPECT_EQ(gOtherStops > 0, anyOther) << c.onOther.size() << " staves";
    EXPECT_EQ(gRecordingStops > 0, anyRecording) << c.onOther.size() << " staves";
  }
}

}  // namespace staff_output_drivers_test
