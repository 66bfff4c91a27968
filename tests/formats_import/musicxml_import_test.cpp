// The MusicXML import driver: what a file makes of the document's score,
// what a failure leaves, and the switches it puts back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/model/score_model.h"
#include "formats/import/musicxml/bar_map.h"
#include "formats/import/musicxml/import_body.h"
#include "formats/import/musicxml/musicxml_import.h"
#include "tests/formats_import/xml_test_support.h"
#include "tests/support/test_interface.h"
#include "toolbox/core/log.h"

namespace musicxml_import_test {

// The open dispatch reads MusicXML through the rows filled here.
[[maybe_unused]] static const bool kDispatchRows = (InstallMusicXMLReaders(), true);

// Global because ShowAlert takes a plain function, which cannot carry a reference to the fixture.
// SetUp empties it, so counts start from zero in each test but add up within one.
std::vector<std::string> gAlerts;
void RecordAlert(const char* text) { gAlerts.push_back(text); }

// With 1 division a quarter, a duration of 4 is a whole note and fills a 4/4 measure.
const char* const kNote = "<note><pitch><step>C</step><octave>4</octave></pitch><duration>4</duration></note>";

// A part with `measures` 4/4 measures; the first two repeated when asked.
std::string ScoreText(int measures, bool repeat) {
  std::string xml =
      "<?xml version='1.0'?><score-partwise version='3.0'><work><work-title>Piece</work-title></work>"
      "<part-list><score-part id='P1'><part-name>Flute</part-name></score-part></part-list><part id='P1'>";
  for (int i = 1; i <= measures; ++i) {
    xml += "<measure number='" + std::to_string(i) + "'>";
    // Divisions and time signature are written once; in MusicXML they hold for the later measures
    // until changed.
    if (i == 1) xml += "<attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time></attributes>";
    // The left barline goes before the note and the right one after it. The closing repeat sits in
    // measure 2, so a repeated score needs at least two measures.
    if (i == 1 && repeat) xml += "<barline location='left'><repeat direction='forward'/></barline>";
    xml += kNote;
    if (i == 2 && repeat) xml += "<barline location='right'><repeat direction='backward'/></barline>";
    xml += "</measure>";
  }
  return xml + "</part></score-partwise>";
}

// The document lives for the whole test, so a second Run imports over the score the first one
// left.
struct Import : ::testing::Test {
  MusicDocument document{};
  TestInterface ui;
  void SetUp() override {
    gAlerts.clear();
    ui.ops.ShowAlert = RecordAlert;
  }
  void TearDown() override {
    FreeMusicDocument(&document);
  }
  // The handle stays the test's own: it is disposed of here whether the import succeeds or fails.
  uint8_t Run(const std::string& xml, bool skeleton = false) {
    Handle h = TextHandle(xml);
    uint8_t result = ImportMusicXML(&document, h, 0, skeleton ? 1 : 0);
    DisposeHandle(h);
    return result;
  }
  Partition Score() { return document.currentScore; }
  // Lists zero-based bars in playing order: three measures with the first two repeated give 0, 1,
  // 0, 1, 2.
  std::vector<int> PlayedBars() {
    std::vector<int> bars;
    for (int i = 0; i < PlayedMesureCount(Score()); ++i) bars.push_back(PlayedMesures(Score())[i].bar);
    return bars;
  }
};

// A missing score and a score without a collection both count as 0.
int CountEntries(Partition score) {
  return score && (*score)->collection ? CountCollectionItems((*score)->collection) : 0;
}

// A failed import still leaves a score in the document, but one with no staves, and reports once.
TEST_F(Import, AScoreWithoutPartListFailsWithoutStaves) {
  EXPECT_EQ(Run("<score-partwise><part id='P1'><measure number='1'/></part></score-partwise>"), 0);
  ASSERT_NE(Score(), nullptr);
  EXPECT_EQ((*Score())->porteeCount, 0);
  EXPECT_EQ(gAlerts.size(), 1u);
}

// The skeleton keeps the staff and all that concerns bars; only the objects on the staff are left
// out. The collection holds one entry for each of the three bars.
TEST_F(Import, ASkeletonHasBarsBarMapAndPlayedOrderButNoNotes) {
  ASSERT_EQ(Run(ScoreText(3, true), true), 1);
  Partition score = Score();
  ASSERT_EQ((*score)->porteeCount, 1);
  EXPECT_EQ((*(*score)->portees[0])->objectCount, 0);
  EXPECT_EQ((*score)->barsInUse, 3);
  EXPECT_EQ(CountEntries(score), 3);
  EXPECT_EQ(BarMapLookup(score, 3), 3);
  EXPECT_EQ(PlayedBars(), (std::vector<int>{0, 1, 0, 1, 2}));
  EXPECT_STREQ(document.titles[0].text, "Piece");
}

TEST_F(Import, AFullImportPlaysRepeatedBarsTwice) {
  ASSERT_EQ(Run(ScoreText(3, true)), 1);
  EXPECT_EQ(PlayedBars(), (std::vector<int>{0, 1, 0, 1, 2}));
  // Start times follow the written bars, not the played ones: bar 2 starts after two bars of
  // 161280, although four bars are played before it.
  EXPECT_EQ(GetMesureStartTime(Score(), 2), 2 * 161280);
  EXPECT_TRUE(gAlerts.empty());
  // Dates are seconds since 1904, past what a signed 32-bit value holds.
  EXPECT_GT(document.dates[0], 3000000000u);
  EXPECT_EQ(document.currentVariant, -1);
}

TEST_F(Import, AShorterFileLeavesNothingOfTheLongerOne) {
  ASSERT_EQ(Run(ScoreText(5, true)), 1);
  Partition first = Score();
  ASSERT_EQ(Run(ScoreText(1, false)), 1);
  // The second import refills the same score handle, so bars, collection entries and repeats of
  // the five-measure file would show here if they were not cleared.
  EXPECT_EQ(Score(), first);
  EXPECT_EQ((*Score())->porteeCount, 1);
  EXPECT_EQ((*Score())->barsInUse, 1);
  EXPECT_EQ(CountEntries(Score()), 1);
  EXPECT_EQ(RenvoiCount(Score()), 0);
  for (int bar : PlayedBars()) EXPECT_EQ(bar, 0);
}

TEST_F(Import, AFailurePutsTheSwitchesBack) {
  // 7 is neither 0 nor 1, so the check tells a restored value from one merely reset to off.
  gMusicXMLImportRunning = 7;
  EXPECT_EQ(Run("<score-partwise><part-list>\n<score-part id='P1'>\n</part-list>"), 0);
  EXPECT_EQ(gMusicXMLImportRunning, 7);
  EXPECT_EQ(gPreserveSwitch, 1);
  ASSERT_EQ(gAlerts.size(), 1u);
  EXPECT_EQ(gAlerts[0], "mismatched tag at line 3");
  // The same switches are checked again after an import that succeeds.
  gMusicXMLImportRunning = 0;
  ASSERT_EQ(Run(ScoreText(2, false), true), 1);
  EXPECT_EQ(gMusicXMLImportRunning, 0);
  EXPECT_EQ(gPreserveSwitch, 1);
}

TEST_F(Import, NothingToReadIsAFailureWithAMessage) {
  EXPECT_EQ(ImportMusicXML(&document, nullptr, 0, 0), 0);
  EXPECT_EQ(gAlerts.size(), 1u);
  // Each of these two calls adds one alert to the first, which makes three.
  EXPECT_EQ(OpenPartitionFile(&document, "/nonexistent/score.xml", nullptr, nullptr, 0, 0), 0);
  EXPECT_EQ(OpenPartitionFile(&document, "score.mid", nullptr, nullptr, 0, 0), 0);
  EXPECT_EQ(gAlerts.size(), 3u);
}

TEST_F(Import, APlayedMeasuresTextReplacesTheUnrolledOrder) {
  Handle h = TextHandle(ScoreText(3, true));
  // The path is null and the text comes from the handle. Measures in "3,1" count from 1 and become
  // bars 2 and 0, in place of the unrolled 0, 1, 0, 1, 2.
  EXPECT_EQ(OpenPartitionFile(&document, nullptr, h, "3,1", 0, 1), 1);
  DisposeHandle(h);
  EXPECT_EQ(PlayedBars(), (std::vector<int>{2, 0}));
}

TEST_F(Import, SingingStavesTakeTheirInstrumentsTranspositionInOctavesAndSemitones) {
  ASSERT_EQ(Run(ScoreText(1, false)), 1);
  Partition score = Score();
  Portee staff = (*score)->portees[0];
  // Turns the staff into a singing one, which must then have voice parameters to receive the
  // transposition.
  ToggleLyricsDisplay(staff);
  ASSERT_NE((*staff)->voiceParams, nullptr);
  struct Case {
    int16_t transposition;
    int16_t octave, semitones;
  };
  // The split rounds toward zero, so both parts share a sign: -14 is -1 octave and -2 semitones,
  // not -2 and +10.
  const Case cases[] = {{-14, -1, -2}, {3, 0, 3}, {24, 2, 0}, {-12, -1, 0}, {11, 0, 11}};
  for (const Case& c : cases) {
    // Clears the previous case's result, so that it cannot pass for this one.
    SetVoiceTransposition(staff, 0, 0);
    GetScoreInstrument(score, (*staff)->instrument)->transposition = c.transposition;
    ApplyStaffTranspositions(&document);
    // No case expects 99, so an output left unfilled would show.
    int16_t octave = 99, semitones = 99;
    ASSERT_TRUE(GetVoiceTransposition(staff, &octave, &semitones));
    EXPECT_EQ(octave, c.octave) << c.transposition;
    EXPECT_EQ(semitones, c.semitones) << c.transposition;
  }
  // A staff that does not sing keeps its voice as it is.
  ToggleLyricsDisplay(staff);
  SetVoiceTransposition(staff, 0, 0);
  GetScoreInstrument(score, (*staff)->instrument)->transposition = -14;
  ApplyStaffTranspositions(&document);
  int16_t octave = 99, semitones = 99;
  // A staff that no longer sings may have no voice transposition to read; if it has one, the
  // instrument's -14 must not have reached it.
  if (GetVoiceTransposition(staff, &octave, &semitones)) {
    EXPECT_EQ(octave, 0);
    EXPECT_EQ(semitones, 0);
  }
}

TEST_F(Import, ImportedVolumeAndPanReachTheStaff) {
  ASSERT_EQ(Run(ScoreText(1, false)), 1);
  Partition score = Score();
  Portee staff = (*score)->portees[0];
  ScoreInstrument* instrument = GetScoreInstrument(score, (*staff)->instrument);
  ASSERT_NE(instrument, nullptr);
  // The enabled flags decide what is copied: volume is on, so the staff takes 33; pan is off, so
  // the staff keeps its own 64 and the instrument's 10 is ignored.
  instrument->volumeEnabled = 1;
  instrument->volume = 33;
  instrument->panEnabled = 0;
  instrument->pan = 10;
  (*staff)->pan = 64;
  CopyImportedPlaySettings(score);
  EXPECT_EQ((*staff)->volume, 33);
  EXPECT_EQ((*staff)->pan, 64);
}

}  // namespace musicxml_import_test
