// The notes and beats of the web score captured from a silent play: a
// repeated bar's notes once per pass, a same-pitch restart, the cut of
// long exports and the notes still sounding there, the fingering leaves of
// fretted necks and harmonicas, note colours, metronome beats.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/export/score_saving.h"
#include "audio/export/web/web_data.h"
#include "audio/playback/model_playback_services.h"
#include "audio/playback/player/staff_output_drivers.h"
#include "audio/playback/tempo_map.h"
#include "engine/layout/family_handlers.h"
#include "engine/layout/harmonica_family.h"
#include "engine/model/staves.h"
#include "engine/model/staff_objects.h"
#include "tests/support/test_interface.h"
#include "tests/audio_export/web_chunk_tree.h"
#include "tests/engine_files/memory_stream_support.h"

// Each capture test opens a short score at 60 to the quarter, so a quarter lasts 1000 ms and a 4/4
// bar 4000 ms, and the expected times follow from that. A staff or the metronome is played
// silently into memory, and the chunks are decoded into notes or beats. The cut is shared through
// the options: whatever sets cutTick before a capture limits it. Other tests call the fingering
// and colour writers directly, without playing.
[[maybe_unused]] static const bool kCaptureDispatchRows = (InstallScoreFileRows(), true);

namespace web_note_capture_test {

using memory_stream::BytesOf;
using namespace web_chunk_tree;

// A note leaf decoded from its 17 bytes: start and end in milliseconds as big-endian words at 0
// and 4, five single bytes from 8 to 12, and the colour at 14 to 16. Byte 13 is not read.
struct CapturedNote {
  int32_t start, end;
  int pitch, velocity, style, string, fret;
  int rgb[3];
};

std::vector<CapturedNote> NotesOf(const std::vector<Chunk>& chunks) {
  std::vector<CapturedNote> notes;
  for (const Chunk& c : chunks) {
    if (c.tag != "Note") continue;
    EXPECT_EQ(c.body.size(), 17u);
    // EXPECT records the wrong size but goes on, so the leaf is skipped before fixed offsets are
    // read from it.
    if (c.body.size() != 17) continue;
    // The cast through uint8_t keeps a byte such as 255 from turning into -1 where char is signed.
    auto b = [&](int i) { return static_cast<int>(static_cast<uint8_t>(c.body[static_cast<size_t>(i)])); };
    notes.push_back({static_cast<int32_t>(U32(c.body, 0)), static_cast<int32_t>(U32(c.body, 4)), b(8), b(9), b(10),
                     b(11), b(12), {b(14), b(15), b(16)}});
  }
  return notes;
}

class WebCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallModelPlaybackServices();
    // No sound base here: the staves open on a driver that sounds nothing.
    savedSynth = gSynthDriverOps;
    gSynthDriverOps = &kSilentDriverOps;
    InitTlvWebOptions(&options);
    options.compressData = 0;
  }
  void TearDown() override {
    FreeMusicDocument(&document);
    gSynthDriverOps = savedSynth;
  }
  const DriverOps* savedSynth = nullptr;
  void Open(const std::string& measures) {
    ASSERT_TRUE(OpenScore(&document, ScoreXML({{"Flute", measures}})));
  }
  // Plays one staff and returns its notes. The "piano" fingering is what a staff without fretted
  // or harmonica data gives, so this helper suits only such staves.
  std::vector<CapturedNote> Capture(int staff = 0) {
    bool ok = false;
    const auto leaves = Parse(BytesOf([&] { ok = WriteTlvWebStaff(&document, &options, staff); }));
    EXPECT_TRUE(ok);
    EXPECT_EQ(TagValue(leaves, "fingering"), "piano");
    return NotesOf(leaves);
  }
  MusicDocument document{};
  TlvWebOptions options{};
};

TEST_F(WebCapture, RepeatedBarIsCapturedOncePerPass) {
  // Bar 2 is played twice, so three written bars make four passes of 4000 ms: C at 0, D at 4000, D
  // again at 8000 and E at 12000.
  Open(Measure(1, std::string(kFirstAttributes) + Note("C", 64)) +
       Measure(2, "<barline location='left'><repeat direction='forward'/></barline>" + Note("D", 64) +
                      "<barline location='right'><repeat direction='backward'/></barline>") +
       Measure(3, Note("E", 64)));
  const auto notes = Capture();
  ASSERT_EQ(notes.size(), 4u);
  const int pitches[] = {60, 62, 62, 64};
  const int32_t starts[] = {0, 4000, 8000, 12000};
  for (size_t i = 0; i < notes.size(); ++i) {
    EXPECT_EQ(notes[i].pitch, pitches[i]) << i;
    // A few milliseconds of slack allow for rounding between ticks and milliseconds.
    EXPECT_NEAR(notes[i].start, starts[i], 5) << i;
    EXPECT_GT(notes[i].end, notes[i].start) << i;
    // A note may end at the next bar's start but not later, so the two D passes do not overlap.
    EXPECT_LE(notes[i].end, notes[i].start + 4000) << i;
  }
}

TEST_F(WebCapture, SamePitchRestartClosesTheSoundingNote) {
  // The first C is held half as long again as written: it still sounds
  // when the second C begins.
  Open(Measure(1, std::string(kFirstAttributes) + Note("C", 16) + Note("C", 16) +
                      "<note><rest/><duration>32</duration></note>"));
  // A percentage of the written length: the quarter of 1000 ms would sound until 1500, past the
  // second C at 1000. The rest of 32 fills the bar to 64.
  Objets(GetPortee(document.currentScore, 0))[0].playedLength = 150;
  const auto notes = Capture();
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_NEAR(notes[0].start, 0, 5);
  EXPECT_NEAR(notes[1].start, 1000, 5);
  // The first C ends where the second begins.
  EXPECT_EQ(notes[0].end, notes[1].start);
  EXPECT_GT(notes[1].end, notes[1].start);
}

TEST_F(WebCapture, CutStopsTheCaptureAndClosesWhatSounds) {
  Open(Measure(1, std::string(kFirstAttributes) + Note("C", 64)) + Measure(2, Note("D", 64)));
  // Falls in the middle of the first C, which is written from 0 to 4000 ms. The D would start at
  // 4000, after the cut, so it must not appear.
  options.cutTick = MillisecondsToTicks(document.currentScore, 2000, true);
  const auto notes = Capture();
  ASSERT_EQ(notes.size(), 1u);
  const CapturedNote& n = notes[0];
  EXPECT_EQ(n.pitch, 60);
  EXPECT_NEAR(n.end, 2000, 10);
  EXPECT_EQ(n.velocity, 64);
  EXPECT_EQ(n.style, 255);
  EXPECT_EQ(n.string, 0);
  EXPECT_EQ(n.fret, 0);
  uint8_t first[3];
  // The expected colour is asked of the same table instead of being written out, so a change of
  // palette does not break the test.
  NoteColourBytes(1, first);
  EXPECT_EQ(n.rgb[0], first[0]);
  EXPECT_EQ(n.rgb[1], first[1]);
  EXPECT_EQ(n.rgb[2], first[2]);
}

TEST_F(WebCapture, MetronomeGivesOneEventPerBeatAccentedOnTheBar) {
  Open(Measure(1, std::string(kFirstAttributes) + Note("C", 64)) + Measure(2, Note("D", 64)));
  bool ok = false;
  const auto events = Parse(BytesOf([&] { ok = WriteTlvWebMetronome(&document, &options, 0); }));
  EXPECT_TRUE(ok);
  // Two bars of four beats.
  ASSERT_EQ(events.size(), 8u);
  for (size_t i = 0; i < events.size(); ++i) {
    ASSERT_EQ(events[i].tag, "Event");
    EXPECT_NEAR(static_cast<int32_t>(U32(events[i].body, 0)), 1000 * static_cast<int32_t>(i), 10) << i;
    // The fifth byte is the accent: 2 for events 0 and 4, the first beats of the bars, and 1 for
    // the others.
    EXPECT_EQ(events[i].body[4], i % 4 == 0 ? 2 : 1) << i;
  }
  // The click staves are gone again.
  EXPECT_EQ((*document.currentScore)->porteeCount, 1);
}

TEST_F(WebCapture, LongExportStopsAtFortyFiveMinutes) {
  // 50 minutes: 750 bars of a whole note at 60 to the quarter.
  std::string bars = Measure(1, std::string(kFirstAttributes) + Note("C", 64));
  // Neighbouring bars differ in pitch, so no note ends through a same-pitch restart.
  for (int i = 2; i <= 750; ++i) bars += Measure(i, Note(i % 2 ? "C" : "D", 64));
  Open(bars);
  options.musicXMLText = nullptr;
  // The lambda below captures nothing and can reach the list only because it is static. It is
  // cleared first, since a static keeps its content when the test is repeated in one process.
  static std::vector<std::string> messages;
  messages.clear();
  TestInterface ui;
  ui.ops.ShowMessage = [](const char* text) { messages.push_back(text); };
  // The length check runs before the file is made; without a MusicXML
  // text nothing is embedded.
  BytesOf([&] { EXPECT_FALSE(EmbedMusicalFileTlvWeb("Data", &document, kFileKindXml, &options)); });
  // The call fails, yet it has already stored the cut in the options, and the capture below
  // depends on that.
  EXPECT_EQ(options.cutTick, MillisecondsToTicks(document.currentScore, kLongestWebExportMs, true));
  // A job is not asked, but told.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("45 minutes"), std::string::npos);
  const auto notes = Capture();
  ASSERT_FALSE(notes.empty());
  // 45 minutes are 2,700,000 ms, or 675 bars of 4000 ms. The last note captured is therefore that
  // of bar 675, starting at 2,696,000, exactly the lower bound; bar 676 would start on the limit
  // itself and is left out.
  EXPECT_LT(notes.back().start, kLongestWebExportMs);
  EXPECT_GE(notes.back().start, kLongestWebExportMs - 4000);
  EXPECT_NEAR(notes.back().end, kLongestWebExportMs, 10);
}

// Each string is given with its pitch first and its fret count second. The text expected for the
// strings has a blank before every pitch, the first included.
struct FrettedCase {
  std::vector<FamilyString> strings;
  int16_t capo;
  uint8_t displayMode;
  std::string stringsText;
  int32_t frets;
  std::string mode;
};

TEST_F(WebCapture, FrettedNeckLeaves) {
  Open(Measure(1, std::string(kFirstAttributes) + Note("C", 64)));
  Portee staff = GetPortee(document.currentScore, 0);
  // The fret count expected is the largest among the strings, wherever it stands: 12, 19 and 5
  // give 19.
  const FrettedCase cases[] = {
      {{{64, 22, 0}, {59, 17, 0}}, 2, 0, " 64 59", 22, "standard"},
      {{{40, 12, 0}, {45, 19, 0}, {50, 5, 0}}, 0, 2, " 40 45 50", 19, "dulcimer"},
      {{{55, 15, 0}}, 5, 4, " 55", 15, "kountigui"},
  };
  for (const FrettedCase& c : cases) {
    FamilyRecord* family = EnsureFamilyHandlers(staff);
    ASSERT_NE(family, nullptr);
    // The same staff serves all rows, so each call has to replace the strings of the row before,
    // even with fewer of them.
    ASSERT_TRUE(SetFamilyStrings(family, c.strings.data(), static_cast<int32_t>(c.strings.size())));
    family->capo = c.capo;
    family->displayMode = c.displayMode;
    const auto leaves = Parse(BytesOf([&] { EXPECT_TRUE(WriteStaffFingering(staff)); }));
    EXPECT_EQ(Labels(leaves), (std::vector<std::string>{"TagStr:strings", "TagStr:fingering", "TagLong:nbStrings",
                                                         "TagLong:nbFrets", "TagLong:capo", "TagStr:displayMode"}));
    EXPECT_EQ(TagValue(leaves, "strings"), c.stringsText);
    EXPECT_EQ(TagValue(leaves, "fingering"), "fretted");
    EXPECT_EQ(TagLongValue(leaves, "nbStrings"), static_cast<int32_t>(c.strings.size()));
    EXPECT_EQ(TagLongValue(leaves, "nbFrets"), c.frets);
    EXPECT_EQ(TagLongValue(leaves, "capo"), c.capo);
    EXPECT_EQ(TagValue(leaves, "displayMode"), c.mode);
  }
}

TEST_F(WebCapture, HarmonicaSlideHolesOnlyWhenChromatic) {
  // The slide notes are filled in for both cases, so only the chromatic flag can decide whether
  // they are written.
  HarmonicaDescription h{};
  h.holeCount = 2;
  h.draw[0] = 62;
  h.draw[1] = 67;
  h.blow[0] = 60;
  h.blow[1] = 64;
  h.drawSlide[0] = 63;
  h.drawSlide[1] = 68;
  h.blowSlide[0] = 61;
  h.blowSlide[1] = 65;
  struct Case {
    uint8_t chromatic;
    std::vector<std::string> labels;
  };
  const std::vector<std::string> plain{"TagStr:fingering", "TagLong:nbHoles", "TagLong:chromatic",
                                       "TagStr:holesDraw", "TagStr:holesBlow"};
  std::vector<std::string> chromatic = plain;
  // The two slide leaves are added after the plain ones, whose order stays the same.
  chromatic.push_back("TagStr:holesDrawAcc");
  chromatic.push_back("TagStr:holesBlowAcc");
  for (const Case& c : {Case{0, plain}, Case{1, chromatic}}) {
    h.chromatic = c.chromatic;
    const auto leaves = Parse(BytesOf([&] { EXPECT_TRUE(WriteHarmonicaFingering(h)); }));
    EXPECT_EQ(Labels(leaves), c.labels);
    EXPECT_EQ(TagValue(leaves, "holesDraw"), " 62 67");
    EXPECT_EQ(TagValue(leaves, "holesBlow"), " 60 64");
    if (c.chromatic) {
      EXPECT_EQ(TagValue(leaves, "holesDrawAcc"), " 63 68");
    }
  }
}

TEST(WebNoteColour, InvalidIndexTakesTheFirstEntry) {
  uint8_t first[3], other[3];
  NoteColourBytes(1, first);
  // Values below 1 and above 255. Cut down to a byte, 256 would become 0 and 300 would become 44,
  // a different entry, so the range has to be checked on the full integer.
  for (int32_t index : {0, 300, -4, 256}) {
    // Preset so that a call leaving the buffer untouched is noticed.
    uint8_t rgb[3] = {7, 7, 7};
    NoteColourBytes(index, rgb);
    EXPECT_EQ(std::vector<uint8_t>(rgb, rgb + 3), std::vector<uint8_t>(first, first + 3)) << index;
  }
  // Shows that the entries differ; otherwise the comparisons above would hold for any index.
  NoteColourBytes(2, other);
  EXPECT_NE(std::vector<uint8_t>(other, other + 3), std::vector<uint8_t>(first, first + 3));
}

}  // namespace web_note_capture_test
