// The player's controls over the playback document, what is heard now
// (the marker rings and the staff levels), the note preview document, and
// the player settings an open-and-play gives the document.
#include "audio/export/player_controls.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>

#include "audio/export/note_preview.h"
#include "audio/export/open_and_play.h"
#include "audio/playback/output/wave_output.h"
#include "audio/playback/output_kinds.h"
#include "audio/playback/player/audible_position.h"
#include "audio/playback/player/play_state.h"
#include "engine/model/dynamics_records.h"
#include "engine/model/score_instruments.h"
#include "engine/model/score_model.h"
#include "engine/model/staff_objects.h"
#include "engine/model/staves.h"
#include "platform/clock_table.h"
#include "tests/support/test_interface.h"
#include "toolbox/core/log.h"

namespace player_controls_test {

// Drives the player controls on the shared playback document and checks what they leave there. The
// fixture builds a fresh score in that document and takes it down after the test. The tests then
// set tempo, transposition, output kind and opening options, and read the results back from the
// score, the document settings or gPlayState. Marker rings and staff levels are fed by hand with a
// fixed clock or a hand-made play block, so no sound has to run. Much of this state is global, so
// a test that changes the device, the clock, the player level or the play blocks puts it back.
struct PlaybackDocumentFixture : ::testing::Test {
  TestInterface ui;
  Partition score = nullptr;
  void SetUp() override {
    ui.ops.ShowAlert = [](const char*) {};
    score = NewPartition(PlaybackDocument());
    ASSERT_NE(score, nullptr);
  }
  // Playback stops before the score it may be using is freed. The assignment then gives the next
  // test a document with default settings, since the document itself is global and outlives the
  // fixture.
  void TearDown() override {
    StopPlayback(true);
    FreeMusicDocument(PlaybackDocument());
    *PlaybackDocument() = MusicDocument{};
  }
  // Adds a tempo mark whose level holds the whole part and endLevel the hundredths: 59 and 75
  // stand for 59.75. It returns the index, so a test looks the record up again after the tempo
  // change.
  int TempoMark(Portee staff, int tempo, int hundredths) {
    const int i = NewDynamic(staff);
    DynamicRecord& d = Dynamics(staff)[i];
    InitDynamicRecord(&d, kDynamicTempoMark);
    d.level = static_cast<int16_t>(tempo);
    d.endLevel = static_cast<int16_t>(hundredths);
    return i;
  }
};

using PlayerControls = PlaybackDocumentFixture;

// Packs four characters with the first in the top byte, so "midi" gives 0x6D696469. The casts to
// uint8_t keep a character above 127 from spreading its sign bit over the other bytes. The text
// needs at least four characters.
uint32_t Kind(const char* c) {
  return static_cast<uint32_t>(static_cast<uint8_t>(c[0])) << 24 | static_cast<uint32_t>(static_cast<uint8_t>(c[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(c[2])) << 8 | static_cast<uint8_t>(c[3]);
}

TEST_F(PlayerControls, TheIntegerTempoClearsTheFractionAndRescalesTheMarks) {
  Portee staff = AddPortee(score, kPorteeNormal, 1);
  const int mark = TempoMark(staff, 60, 0);
  (*score)->tempo = 120;
  (*score)->tempoFraction = 32767;  // 120.5
  // The whole tempo is already 120, yet the call must still do its work: dropping the half beat
  // slows the score, and the marks have to follow by the same ratio.
  SetDocumentTempo(120);
  EXPECT_EQ((*score)->tempo, 120);
  EXPECT_EQ((*score)->tempoFraction, 0);
  const DynamicRecord& d = Dynamics(staff)[mark];
  // 60 / (120.5 / 120) = 59.75
  EXPECT_EQ(d.level, 59);
  EXPECT_EQ(d.endLevel, 75);
}

TEST_F(PlayerControls, RescaledTempoMarksStayWithinOneAndFiveThousand) {
  struct Case {
    int from, to, mark, level;
  };
  // The mark is scaled by to / from, then held in range: 5 x 10 = 50, 5 / 10 = 0.5 is raised to 1,
  // 4990 x 10 = 49900 is cut to 5000, and 4990 / 10 = 499 needs no limit.
  for (const Case& k : {Case{100, 1000, 5, 50}, Case{1000, 100, 5, 1}, Case{10, 100, 4990, 5000}, Case{100, 10, 4990, 499}}) {
    Portee staff = AddPortee(score, kPorteeNormal, 1);
    const int mark = TempoMark(staff, k.mark, 0);
    (*score)->tempo = static_cast<int16_t>(k.from);
    (*score)->tempoFraction = 0;
    SetDocumentTempo(k.to);
    EXPECT_EQ(Dynamics(staff)[mark].level, k.level) << k.from << " to " << k.to << " on " << k.mark;
  }
}

TEST_F(PlayerControls, ATranspositionOfEverythingReplacesThePreviousOne) {
  const int a = NewScoreInstrument(score);
  const int b = NewScoreInstrument(score);
  ASSERT_GE(b, 0);
  // Both instruments start out alike, so fixedKey, set below on b, is the one difference that can
  // explain their results.
  for (int i : {a, b}) {
    (*score)->instruments[i].used = 1;
    (*score)->instruments[i].transposition = 0;
    (*score)->instruments[i].savedTransposition = 9999;
  }
  (*score)->instruments[b].fixedKey = 1;  // a drum keeps its key
  SetPlaybackTransposition(2);
  // The second call counts from the untransposed key and not from the 2 already applied; adding
  // them up would give 5.
  SetPlaybackTransposition(3);
  EXPECT_EQ((*score)->instruments[a].transposition, 3) << "+2 then +3 gives +3";
  EXPECT_EQ((*score)->instruments[b].transposition, 0);
}

TEST_F(PlayerControls, OutputKindsWithoutAndWithTheWaveDevice) {
  // The selected device is a setting outside the fixture, so it is kept here and restored after
  // the last case.
  const std::string saved = SelectedDeviceName(kWaveOutputDeviceType);
  struct Case {
    const char* device;
    const char* kind;
    int32_t number;
    const char* result;
    bool ok;
  };
  char mapper[kDeviceNameSize];
  WindowsGetDriverName(-1, kWaveOutputDeviceType, mapper);
  // The result tells whether the device was found, not whether the kind was kept: "exmo" with a
  // good device turns into "obsn" and still returns true, while "obsn" with an unknown device
  // stays as it is and returns false. With the good device "tlvs" passes through unchanged.
  for (const Case& k : {Case{"no such card", "exmo", 0, "obsn", false}, Case{"no such card", "midi", 0, "obsn", false},
                        Case{"no such card", "obsn", 0, "obsn", false}, Case{mapper, "exmo", 0, "obsn", true},
                        Case{mapper, "midi", 1, "obsn", true}, Case{mapper, "tlvs", 0, "tlvs", true}}) {
    SetSelectedDeviceName(kWaveOutputDeviceType, k.device);
    uint32_t kind = Kind(k.kind);
    int32_t device = k.number;
    EXPECT_EQ(ValidateOutputKind(&kind, &device), k.ok) << k.device << " " << k.kind;
    EXPECT_EQ(kind, Kind(k.result)) << k.device << " " << k.kind;
  }
  SetSelectedDeviceName(kWaveOutputDeviceType, saved.c_str());
}

// A MusicXML text of one part with one note, in a new handle.
Handle OneNoteScore() {
  const char text[] =
      "<?xml version='1.0'?><score-partwise version='3.0'><part-list><score-part id='P1'><part-name>Flute"
      "</part-name></score-part></part-list><part id='P1'><measure number='1'><attributes><divisions>1</divisions>"
      "</attributes><note><pitch><step>C</step><octave>4</octave></pitch><duration>4</duration></note></measure>"
      "</part></score-partwise>";
  // The handle is sized without the terminating zero, so its reader has to take the length from
  // the handle. The caller disposes of it.
  Handle xml = NewHandle(static_cast<Size>(std::strlen(text)));
  std::memcpy(*xml, text, std::strlen(text));
  return xml;
}

TEST_F(PlayerControls, ALevelOfZeroIsSilenceAndTheStageIsSetForPlaying) {
  Handle xml = OneNoteScore();
  const int16_t savedLevel = gPlayerLevel;
  // Level 0 must arrive as a real volume of 0, not be taken for a level left out. The second pass
  // shows that a later open replaces the 0 with 90 while the limiter and cross-mix values stay the
  // same.
  for (int level : {0, 90}) {
    // "MIDI" loads the score and sets the document up, then plays nothing.
    EXPECT_FALSE(OpenAndPlayFile("", xml, "", "MIDI", level, 0, 0, 0, 0));
    ASSERT_NE(PlaybackDocument()->currentScore, nullptr);
    const PlayerSettings& p = PlaybackDocument()->playerSettings;
    EXPECT_EQ(p.masterVolume, level);
    EXPECT_EQ(p.limiterOn, 1);
    EXPECT_EQ(p.limiterRelease, 500);
    EXPECT_EQ(p.crossMixDelay, 15);
    EXPECT_EQ(p.crossMixLevel, 5000);
    EXPECT_EQ(GetPlayingScore(), nullptr);
  }
  gPlayerLevel = savedLevel;
  DisposeHandle(xml);
}

TEST_F(PlayerControls, OpenAndPlayGivesTheScoreItsByteAndTheCountIn) {
  Handle xml = OneNoteScore();
  struct Case {
    uint8_t scoreByte;
    int32_t countdown;
    int16_t countIn;
  };
  // A count-in below zero becomes 0, and one too large for 16 bits stops at 32767; a plain cast of
  // 70000 would give 4464. The score byte 255 checks that the value is kept unsigned.
  for (const Case& c : {Case{7, 2, 2}, Case{0, 0, 0}, Case{255, -3, 0}, Case{1, 70000, INT16_MAX}}) {
    EXPECT_FALSE(OpenAndPlayFile("", xml, "", "MIDI", -1, 0, 0, c.scoreByte, c.countdown));
    ASSERT_NE(PlaybackDocument()->currentScore, nullptr);
    EXPECT_EQ((*PlaybackDocument()->currentScore)->file.byte1, c.scoreByte);
    EXPECT_EQ(gPlayState.countIn, c.countIn) << c.countdown;
  }
  // One handle serves all four opens and is disposed of once here, so an open must neither free it
  // nor use it up.
  DisposeHandle(xml);
}

// The marker rings: 16 entries per tick of lead time, gaps filled with the
// last values, and the entry heard now.
struct FixedClock {
  static inline std::atomic<uint64_t> now{0};
  static uint64_t Milliseconds() { return now.load(); }
  // Sleeping moves the clock on by the time asked, so code that waits for a moment to come reaches
  // it without real delay.
  static void Sleep(uint32_t ms) { now += ms; }
  static int64_t Calendar() { return 0; }
  static uint32_t MinimumPeriod() { return 1; }
  // The callback is dropped, so no timer can run during a test.
  static uintptr_t StartTimer(uint32_t, void (*)()) { return 0; }
  static bool StopTimer(uintptr_t) { return true; }
};
// The functions are matched by position, so their order must follow the members of
// PlatformClockOps.
const PlatformClockOps kFixedClock = {FixedClock::Milliseconds, FixedClock::Sleep,      FixedClock::Calendar,
                                      FixedClock::MinimumPeriod, FixedClock::StartTimer, FixedClock::StopTimer};

TEST(MarkerRings, ALeadOf1125MsGivesRingsOf1088EntriesAndHearsWhatIs69TicksOld) {
  // At 60 ticks a second 1125 ms is 67.5 ticks, counted as 68, and 68 x 16 = 1088. Likewise 300 ms
  // is 18 ticks and 18 x 16 = 288.
  EXPECT_EQ(MarkerRingSize(1125), 1088);
  EXPECT_EQ(MarkerRingSize(300), 288);
  EXPECT_EQ(MarkerRingSize(0), 0);
  MarkerRing ring;
  ResetMarkerRing(&ring, 1088, kPositionRingFlags);
  EXPECT_EQ(ring.size.load(), 1088);
  // These 201 consecutive stamps fit in the 1088 entries, so nothing is overwritten and stamp
  // 1131, the one expected below, is still there with the value 11310.
  for (int32_t stamp = 1000; stamp <= 1200; ++stamp) StoreMarker(&ring, stamp, stamp * 10, stamp, 0, 0);
  const PlatformClockOps* saved = SetPlatformClock(&kFixedClock);
  // A tick is 50/3 ms, so 1200 ticks are 20000 ms.
  FixedClock::now = 1200 * 50 / 3;  // TickCount 1200
  const int i = FindAudibleMarker(&ring);
  ASSERT_GE(i, 0);
  EXPECT_EQ(ring.entries[i].stamp.load(), 1200 - 69);
  EXPECT_EQ(ring.entries[i].values[0].load(), (1200 - 69) * 10);
  FixedClock::now = 10 * 50 / 3;  // before the first entry is older than the delay
  // With no entry old enough the search falls back to the first one; -1 is kept for a ring that
  // was never given a size, as checked below.
  EXPECT_EQ(FindAudibleMarker(&ring), 0);
  SetPlatformClock(saved);
  MarkerRing empty;
  EXPECT_EQ(FindAudibleMarker(&empty), -1);
}

TEST(MarkerRings, AGapIsFilledWithTheLastValuesAndOneTickCombines) {
  MarkerRing ring;
  ResetMarkerRing(&ring, 32, kStaffRingFlags);
  StoreMarker(&ring, 10, 7, 8, 9, 9);
  StoreMarker(&ring, 14, 1, 2, 3, 3);
  // Stamp 10 went to entry 0, so stamp 14 belongs four entries on, and the three between stand for
  // ticks 11 to 13.
  ASSERT_EQ(ring.current.load(), 4);
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(ring.entries[k].stamp.load(), 10 + k);
    EXPECT_EQ(ring.entries[k].values[0].load(), 7) << "a skipped tick keeps the last value";
    EXPECT_EQ(ring.entries[k].values[1].load(), 8);
  }
  StoreMarker(&ring, 14, 5, 1, 0, 0);  // the same tick again: the larger level stays
  EXPECT_EQ(ring.entries[4].values[0].load(), 5);
  EXPECT_EQ(ring.entries[4].values[1].load(), 2);

  MarkerRing position;
  // The flags given at the reset choose how two stores on one tick combine. Each value is compared
  // on its own, so 500/500 and 400/600 give 400/500, a pair that was never stored as such.
  ResetMarkerRing(&position, 32, kPositionRingFlags);
  StoreMarker(&position, 3, 500, 500, 0, 0);
  StoreMarker(&position, 3, 400, 600, 0, 0);
  EXPECT_EQ(position.entries[0].values[0].load(), 400) << "positions keep the smaller";
  EXPECT_EQ(position.entries[0].values[1].load(), 500);
}

using StaffLevels = PlaybackDocumentFixture;

TEST_F(StaffLevels, PanShowsTheFarSideAtItsShare) {
  struct Case {
    int pan;
    int32_t left, right;
  };
  Portee staff = AddPortee(score, kPorteeNormal, 1);
  const int index = NewScoreInstrument(score);
  (*staff)->instrument = static_cast<int16_t>(index);
  ScoreInstrument& instrument = (*score)->instruments[index];
  // With these settings and the volume off, pan is the one thing that varies between the cases.
  instrument.velocityOffset = 0;
  instrument.velocityGain = 127;
  instrument.volumeEnabled = 0;
  PorteeObjet note{};
  InitObjet(&note, 60, 40320);
  note.velocity = 127;
  AddObjet(staff, &note, 0);
  // ComputeStaffLevel finds the sounding note through the play blocks and the play position, so
  // both are set by hand here in place of a running playback.
  StaffPlayBlocks().assign(1, StaffPlayBlock{});
  StaffPlayBlock& block = StaffPlayBlocks()[0];
  block.events = {StaffEvent{0, 0, 1, 0, -1, -1, 0, 40320}};
  gPlayState.position = 0;
  // Pan 64 is the centre and leaves both sides at 254. At 96 or 32, halfway to an edge, the near
  // side keeps 254 and the far side drops to half, 127.
  for (const Case& k : {Case{96, 127, 254}, Case{32, 254, 127}, Case{64, 254, 254}}) {
    instrument.panEnabled = 1;
    instrument.pan = static_cast<int16_t>(k.pan);
    // The start value -1 is no valid expectation here, so a side left unwritten fails the test.
    int32_t left = -1, right = -1;
    ComputeStaffLevel(staff, &left, &right);
    EXPECT_EQ(left, k.left) << "pan " << k.pan;
    EXPECT_EQ(right, k.right) << "pan " << k.pan;
  }
  instrument.volumeEnabled = 1;
  instrument.volume = 16;
  instrument.panEnabled = 0;
  int32_t left = -1, right = -1;
  ComputeStaffLevel(staff, &left, &right);
  // The exact result is 63.5, and the fraction is dropped.
  EXPECT_EQ(left, 63) << "127 x 16 / 32";
  EXPECT_EQ(right, 63);
  // The play blocks are global and would otherwise still describe this staff after its score is
  // freed.
  StaffPlayBlocks().clear();
}

TEST(NotePreview, TwoPreviewsReuseOneDocumentWithAnEmptyStaff) {
  TestInterface ui;
  ui.ops.ShowAlert = [](const char*) {};
  const GrafPtr callersPort = GetPort();
  ASSERT_TRUE(NewPreviewDocument(5));
  MusicDocument* document = PreviewDocument();
  ASSERT_NE(document, nullptr);
  const GrafPtr window = PreviewWindow();
  EXPECT_NE(window, nullptr) << "the document has a port of its own";
  EXPECT_NE(window, callersPort);
  EXPECT_EQ(GetPort(), callersPort) << "the caller's port comes back";
  EXPECT_EQ(document->playerSettings.masterVolume, 64);
  EXPECT_EQ(document->playerSettings.limiterOn, 1);
  EXPECT_EQ(document->playerSettings.crossMixOn, 0);
  AddPreviewNote(60, 40320, 64);
  AddPreviewNote(64, 40320, 80);
  EXPECT_EQ(GetPreviewNoteCount(), 2);
  ASSERT_TRUE(NewPreviewDocument(9));
  EXPECT_EQ(PreviewDocument(), document) << "the same document";
  EXPECT_EQ(PreviewWindow(), window);
  EXPECT_EQ(GetPreviewNoteCount(), 0) << "an empty staff";
  Partition score = document->currentScore;
  ASSERT_NE(score, nullptr);
  EXPECT_EQ((*score)->instruments[0].soundId, 5) << "the sound id counts only the first time";
  EXPECT_EQ((*score)->instruments[0].outputKind, kOutputSynth);
  EXPECT_EQ((*score)->tempo, 100);
  AddPreviewNote(67, 20160, 100);
  // The new note is at index 0, which shows that the second preview really emptied the staff and
  // did not just reset a count.
  EXPECT_EQ(Objets((*score)->portees[0])[0].velocity, 100);
  FreePreviewDocument();
  EXPECT_EQ(PreviewDocument(), nullptr);
  EXPECT_EQ(PreviewWindow(), nullptr);
  EXPECT_EQ(GetPort(), callersPort);
  EXPECT_EQ(GetPreviewNoteCount(), 0);
}

}  // namespace player_controls_test
