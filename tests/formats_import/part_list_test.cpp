// The part list: engine staves per MusicXML staff, voice and instrument,
// their routes, the score instruments and their MIDI settings.
#include <gtest/gtest.h>

#include "engine/model/staff_header.h"
#include "formats/import/musicxml/layout_tables.h"
#include "tests/formats_import/measure_pass_support.h"

namespace part_list_test {

// Runs the measure pass on small scores and checks what it makes of the part list: one engine
// staff per needed staff, voice or instrument, the routes that lead to them, and the instrument
// records they point to. OnePart wraps measures and optional score-part content into a score, Run
// processes it, and the tests then read Score and the lookup functions. XML numbers for staves and
// voices count from 1, while routes count from 0. Tests that loop over cases call TearDown before
// each Run, because gtest itself calls it only once, after the test body.
std::string VoiceNote(int staff, int voice) {
  return "<note><rest/><duration>1</duration><voice>" + std::to_string(voice) + "</voice><staff>" +
         std::to_string(staff) + "</staff></note>";
}

// Reduces the route table to staff and voice pairs in table order, so one comparison covers both
// the set of routes and their order.
std::vector<std::pair<int, int>> Routes() {
  std::vector<std::pair<int, int>> routes;
  for (const StaffRoute& r : StaffRoutes()) routes.push_back({r.staff, r.voice});
  return routes;
}

TEST_F(MeasurePass, EveryVoiceUpToTheHighestGetsAStaff) {
  ASSERT_TRUE(Run(OnePart({"<attributes><staves>2</staves></attributes>" + VoiceNote(1, 1) + VoiceNote(1, 2) +
                           VoiceNote(2, 5) + VoiceNote(2, 6)})));
  // Staff 1 uses voices 1 and 2, while staff 2 uses only 5 and 6. Staves are made for every voice
  // up to the highest, so staff 2 gets six, among them four for the unused voices 1 to 4, and the
  // total is 2 + 6 = 8.
  const std::vector<std::pair<int, int>> expected = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}};
  EXPECT_EQ(Routes(), expected);
  ASSERT_EQ((*Score())->porteeCount, 8);
  int32_t part = -1, staff = -1, voice = -1;
  ASSERT_TRUE(GetStaffRouteItems((*Score())->portees[7], &part, &staff, &voice));
  EXPECT_EQ(part, 0);
  EXPECT_EQ(staff, 1);
  EXPECT_EQ(voice, 5);
  char name[256];
  GetPorteeName((*Score())->portees[1], name);
  // Later voices of a staff add their number to the part's name. Index 2 is the first voice of the
  // second staff, so it has the plain name again.
  EXPECT_STREQ(name, "Flute-2");
  GetPorteeName((*Score())->portees[2], name);
  EXPECT_STREQ(name, "Flute");
  // Each staff's voices are joined; the staves themselves are not.
  EXPECT_EQ((*(*Score())->portees[0])->joinWithNext, 1);
  EXPECT_EQ((*(*Score())->portees[1])->joinWithNext, 0);
}

// With two staves the brace record carries the part's name and abbreviation, and nameDisplay is 0
// on both staves so that the name is not shown again beside each.
TEST_F(MeasurePass, APartOfSeveralStavesIsNamedByItsBrace) {
  ASSERT_TRUE(Run(OnePart({"<attributes><staves>2</staves></attributes>" + VoiceNote(1, 1) + VoiceNote(2, 1)},
                          "<part-abbreviation>Fl.</part-abbreviation>")));
  ASSERT_EQ((*Score())->porteeCount, 2);
  Handle groups = (*Score())->partGroups;
  ASSERT_EQ(PartGroupCount(groups), 1);
  const PartGroupRecord& g = PartGroupsOf(groups)[0];
  EXPECT_EQ(g.kind, kPartGroupBrace);
  EXPECT_EQ(g.barLineMode, 1) << "bar lines drawn through the group";
  EXPECT_EQ(g.firstStaff, 0);
  EXPECT_EQ(g.lastStaff, 1);
  EXPECT_EQ(g.indent, 2);
  EXPECT_STREQ(g.name, "Flute");
  EXPECT_STREQ(g.abbreviation, "Fl.");
  for (int i = 0; i < 2; ++i) EXPECT_EQ(GetPorteeHeader((*Score())->portees[i])->nameDisplay, 0) << i;
}

// Two voices on one staff still make two engine staves, but the brace depends on the MusicXML
// staff count and not on the number of engine staves.
TEST_F(MeasurePass, APartOfOneStaffGetsNoGroup) {
  ASSERT_TRUE(Run(OnePart({VoiceNote(1, 1) + VoiceNote(1, 2)})));
  EXPECT_EQ(PartGroupCount((*Score())->partGroups), 0);
}

// Staves are made for every voice up to the highest, so a number like 1000000 taken literally
// would ask for a million of them. Such numbers create none, and a lookup without a route of its
// own falls back to the part's first staff.
TEST_F(MeasurePass, HugeVoiceAndStaffNumbersShareTheFirstStaff) {
  ASSERT_TRUE(Run(OnePart({"<note><rest/><duration>1</duration><voice>1000000</voice></note>"
                           "<note><rest/><duration>1</duration><staff>99999</staff></note>"})));
  EXPECT_EQ((*Score())->porteeCount, 1);
  EXPECT_EQ(RouteStaff(0, 98, 999999), (*Score())->portees[0]);
}

// The only measure is empty, so the second staff comes from the second score-instrument alone. The
// two are joined like voices, and each points to its own instrument record.
TEST_F(MeasurePass, EachScoreInstrumentGetsAJoinedStaff) {
  ASSERT_TRUE(Run(OnePart({""}, "<score-instrument id='I1'><instrument-name>A</instrument-name></score-instrument>"
                                "<score-instrument id='I2'><instrument-name>B</instrument-name></score-instrument>")));
  ASSERT_EQ((*Score())->porteeCount, 2);
  Portee first = (*Score())->portees[0], second = (*Score())->portees[1];
  EXPECT_EQ((*first)->joinWithNext, 1);
  EXPECT_STREQ(GetScoreInstrument(Score(), (*first)->instrument)->name, "A");
  EXPECT_STREQ(GetScoreInstrument(Score(), (*second)->instrument)->name, "B");
}

// Instrument ids are shared by the whole part list, not kept per part. The second I1 does not
// replace the first, so the staves of both parts resolve to the instrument named A.
TEST_F(MeasurePass, AnInstrumentIdGivenTwiceKeepsItsFirstInstrument) {
  ASSERT_TRUE(Run("<part-list>"
                  "<score-part id='P1'><score-instrument id='I1'><instrument-name>A</instrument-name>"
                  "</score-instrument></score-part>"
                  "<score-part id='P2'><score-instrument id='I1'><instrument-name>B</instrument-name>"
                  "</score-instrument></score-part></part-list>"
                  "<part id='P1'><measure number='1'/></part><part id='P2'><measure number='1'/></part>"));
  ASSERT_EQ((*Score())->porteeCount, 2);
  for (int i = 0; i < 2; ++i)
    EXPECT_STREQ(GetScoreInstrument(Score(), (*(*Score())->portees[i])->instrument)->name, "A") << "staff " << i;
}

// The clef names no staff, yet both staves become percussion, and the sign is matched whatever its
// case. Only the first clef counts: the G clef in measure 2 does not turn them back.
TEST_F(MeasurePass, APercussionFirstClefMakesEveryStaffPercussion) {
  ASSERT_TRUE(Run(OnePart({"<attributes><staves>2</staves><clef><sign>PERCUSSION</sign></clef></attributes>",
                           "<attributes><clef><sign>G</sign></clef></attributes>"})));
  ASSERT_EQ((*Score())->porteeCount, 2);
  for (int i = 0; i < 2; ++i) EXPECT_EQ((*(*Score())->portees[i])->kind, kPorteePercussion);
}

TEST_F(MeasurePass, TwoPartsWithOneIdStayInsideTheFrameTable) {
  ASSERT_TRUE(Run("<part-list><score-part id='P1'/><score-part id='P1'/></part-list>"
                  "<part id='P1'><measure number='1'/></part><part id='P1'><measure number='1'/>"
                  "<measure number='2'/><measure number='3'/></part>"));
  // The second part repeats the id and has three measures where the first has one. Its measures 2
  // and 3 must add no frame, so the table and the bar count both stay at 1.
  EXPECT_EQ(Frames().size(), 1u);
  EXPECT_EQ(BarCount(), 1);
}

struct MidiCase {
  const char* midi;
  int channel, program, soundId, transposition, fixedKey;
};

// Channels and programs count from 1 in MusicXML and from 0 in the record, so channel 10 becomes 9
// and program 41 becomes 40. Channels outside the range are clamped, 0 to 0 and 20 to 15, and an
// unreadable program gives 0. An unpitched key of 39 is stored as transposition 38 with fixedKey
// set, and an iddigit is taken as the sound id unchanged.
TEST_F(MeasurePass, MidiInstrumentsGiveTheirSoundIds) {
  const MidiCase cases[] = {
      {"<midi-channel>10</midi-channel><midi-program>1</midi-program><midi-unpitched>39</midi-unpitched>", 9, 0, 20038,
       38, 1},
      {"<midi-channel>1</midi-channel><midi-program>41</midi-program><midi-bank>13</midi-bank>", 0, 40, 4021, 0, 0},
      {"<midi-channel>0</midi-channel>", 0, 0, 0, 0, 0},
      {"<midi-channel>20</midi-channel><midi-program>x</midi-program>", 15, 0, 0, 0, 0},
      {"<iddigit>777</iddigit><midi-program>5</midi-program>", 0, 4, 777, 0, 0},
  };
  for (const MidiCase& c : cases) {
    SCOPED_TRACE(c.midi);
    // The first pass gets here before any Run, so TearDown must also cope with a fixture that has
    // imported nothing.
    TearDown();
    ASSERT_TRUE(Run(OnePart({""}, std::string("<score-instrument id='I1'/><midi-instrument id='I1'>") + c.midi +
                                      "</midi-instrument>")));
    const ScoreInstrument* r = GetScoreInstrument(Score(), (*(*Score())->portees[0])->instrument);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->channel, c.channel);
    EXPECT_EQ(r->midiProgram, c.program);
    EXPECT_EQ(r->soundId, c.soundId);
    EXPECT_EQ(r->transposition, c.transposition);
    EXPECT_EQ(r->fixedKey, c.fixedKey);
  }
}

// Volume goes from 0..100 to 0..127 with the fraction dropped: 80 * 127 / 100 = 101.6 gives 101.
// Angles go from -90..90 to 0..126, so -90 is 0, 0 is 63 and 90 is 126. An elevation of 0 is
// therefore 63, while a missing one leaves 0. Where two spellings of a setting appear, the
// standard volume and pan elements decide.
TEST_F(MeasurePass, VolumePanAndElevationAreScaled) {
  const struct {
    const char* midi;
    int volume, pan, elevation;
  } cases[] = {
      {"<volume>80</volume><pan>-90</pan><elevation>0</elevation>", 101, 0, 63},
      {"<midi-volume>50</midi-volume><volume>100</volume><pan>0</pan>", 127, 63, 0},
      {"<midi-panning>0</midi-panning><pan>90</pan>", -1, 126, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.midi);
    TearDown();
    ASSERT_TRUE(Run(OnePart({""}, std::string("<score-instrument id='I1'/><midi-instrument id='I1'>") + c.midi +
                                      "</midi-instrument>")));
    const ScoreInstrument* r = GetScoreInstrument(Score(), (*(*Score())->portees[0])->instrument);
    // A volume of -1 in the table means that the case says nothing about volume, so it is not
    // compared.
    if (c.volume >= 0) { EXPECT_EQ(r->volume, c.volume); }
    EXPECT_EQ(r->pan, c.pan);
    EXPECT_EQ(r->elevation, c.elevation);
  }
}

TEST_F(MeasurePass, APartWithoutInstrumentGetsTheDefaultOfItsPosition) {
  ASSERT_TRUE(Run("<part-list><part-group type='start'/><score-part id='A'/><part-group type='stop'/>"
                  "<score-part id='B'/></part-list><part id='A'><measure number='1'/></part>"
                  "<part id='B'><measure number='1'/></part>"));
  ASSERT_EQ((*Score())->porteeCount, 2);
  const ScoreInstrument* r = GetScoreInstrument(Score(), (*(*Score())->portees[1])->instrument);
  // The number is the part's position among all children of the part list, counted from 0 and
  // including the part-group elements: start 0, A 1, stop 2, B 3. Counting only score-parts would
  // give 1.
  EXPECT_STREQ(r->name, "def 3");
  EXPECT_EQ(InstrumentIndexForId("default 3"), (*(*Score())->portees[1])->instrument);
  // Index 0 is also the answer for an unknown or null id, so a result of 0 does not prove that the
  // id was found.
  EXPECT_EQ(InstrumentIndexForId("unknown"), 0);
  EXPECT_EQ(InstrumentIndexForId(nullptr), 0);
}

TEST_F(MeasurePass, ALongInstrumentNameKeeps79Characters) {
  const std::string name(100, 'n');
  ASSERT_TRUE(Run(OnePart({""}, "<score-instrument id='I1'><instrument-name>" + name +
                                    "</instrument-name></score-instrument>")));
  EXPECT_EQ(std::string(GetScoreInstrument(Score(), (*(*Score())->portees[0])->instrument)->name), name.substr(0, 79));
}

// The engine keeps instrument names in Mac Roman; a character it lacks is '?'.
TEST_F(MeasurePass, InstrumentNamesAreKeptInMacRoman) {
  // The two bytes of the e-acute are bytes 79 and 80, so a limit of 79 bytes applied to the UTF-8
  // text falls in the middle of it, and the x after it is lost too.
  const std::string cut = std::string(78, 'n') + "\xC3\xA9x";  // an e-acute across the 79th byte
  const struct {
    std::string name;
    std::string kept;
  } cases[] = {
      {"Fl\xC3\xBBte", "Fl\x9E" "te"},
      {"B\xE2\x99\xAD Clarinet", "B? Clarinet"},
      {"Cor anglais \xE2\x80\x93 Oboe", "Cor anglais \xD0 Oboe"},
      {cut, std::string(78, 'n')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    ASSERT_TRUE(Run(OnePart({""}, "<score-instrument id='I1'><instrument-name>" + c.name +
                                      "</instrument-name></score-instrument>")));
    const std::string kept = GetScoreInstrument(Score(), (*(*Score())->portees[0])->instrument)->name;
    // Only the expected beginning is compared, with at most one more character allowed, so a split
    // character may either vanish or turn into '?'.
    EXPECT_EQ(kept.substr(0, c.kept.size()), c.kept);
    EXPECT_LE(kept.size(), c.kept.size() + 1) << "at most a '?' for the cut character";
  }
}

// A staff's height is its number of line gaps times 10 tenths: the default five lines give 40 and
// three lines give 20. One line has no gap and keeps 40 instead of collapsing to 0. A staff-size
// is a percentage, so 50 halves 40 to 20.
TEST_F(MeasurePass, StaffDetailsGiveThePartsStaffHeights) {
  const struct {
    const char* details;
    float tenths;
  } cases[] = {{"", 40}, {"<staff-lines>1</staff-lines>", 40}, {"<staff-lines>3</staff-lines>", 20},
               {"<staff-size>50</staff-size>", 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.details);
    TearDown();
    ASSERT_TRUE(Run("<part-list><score-part id='P1'/></part-list><part id='P1'><measure number='1'><attributes>"
                    "<staff-details>" + std::string(c.details) + "</staff-details></attributes></measure></part>"));
    // The height is kept in millimetres, so the expected tenths are multiplied by the scale of the
    // same import.
    EXPECT_FLOAT_EQ(StaffHeightOf(0, 1), c.tenths * ImportLayout().mmPerTenth);
  }
}

}  // namespace part_list_test
