// The measure pass's timing: each note's computed onset, length and tuplet,
// the measures' lengths and starts, and the measures a multiple rest hides.
#include <gtest/gtest.h>

#include "tests/formats_import/measure_pass_support.h"

namespace measure_timing_test {

// Runs one-part and two-part texts through the measure pass and checks the two results it leaves:
// a NoteTiming for a note element, looked up by the node's sequence number, and a MeasureFrame for
// each measure. Times are in ticks, with 40320 to a quarter. The table cases each load a fresh
// document and look at its first note; the later tests follow positions and lengths from note to
// note and from measure to measure.
struct NoteCase {
  const char* name;
  const char* measure;  // the first note is looked at
  int duration;
  int shownDuration;  // 0 when the note has none
  int tuplet;         // 0 when the note has none
};

// Tuplets are held as actual x 100 + normal, so three in the time of two is 302. A duration is
// value / divisions x 40320: 1 / 3 gives 13440 and 14 / 8 gives 70560. With no divisions, or with
// 0, 16 units make a quarter. An eighth's type gives 20160 even where the duration says a quarter,
// but a rest of type whole keeps 3 quarters, 120960, because such a rest may stand for a bar of
// another length.
const NoteCase kNoteCases[] = {
    {"without divisions a duration of 16 is a quarter", "<note><rest/><duration>16</duration></note>", 40320, 0, 0},
    {"triplet eighth", "<attributes><divisions>3</divisions></attributes><note><rest/><duration>1</duration>"
                       "<type>eighth</type><time-modification><actual-notes>3</actual-notes>"
                       "<normal-notes>2</normal-notes></time-modification></note>", 13440, 0, 302},
    {"dotted half", "<attributes><divisions>1</divisions></attributes><note><rest/><duration>3</duration>"
                    "<type>half</type><dot/></note>", 120960, 0, 0},
    {"double-dotted quarter", "<attributes><divisions>8</divisions></attributes><note><rest/><duration>14</duration>"
                              "<type>quarter</type><dot/><dot/></note>", 70560, 0, 0},
    {"the type wins over a duration that disagrees", "<attributes><divisions>1</divisions></attributes>"
                                                     "<note><rest/><duration>1</duration><type>eighth</type></note>",
     20160, 0, 0},
    {"a whole rest keeps its duration", "<attributes><divisions>1</divisions></attributes>"
                                        "<note><rest/><duration>3</duration><type>whole</type></note>", 120960, 0, 0},
    {"a grace note has only a shown length", "<note><grace/><pitch><step>C</step><octave>4</octave></pitch>"
                                             "<type>eighth</type></note>", 0, 20160, 0},
    {"actual-notes 0 counts as absent", "<attributes><divisions>3</divisions></attributes><note><rest/>"
                                        "<duration>1</duration><type>eighth</type><time-modification>"
                                        "<actual-notes>0</actual-notes><normal-notes>2</normal-notes>"
                                        "</time-modification></note>", 13440, 0, 302},
    {"divisions 0 keeps the divisions in force", "<attributes><divisions>0</divisions></attributes>"
                                                 "<note><rest/><duration>16</duration></note>", 40320, 0, 0},
};

TEST_F(MeasurePass, NotesGetTheirComputedTiming) {
  for (const NoteCase& c : kNoteCases) {
    SCOPED_TRACE(c.name);
    // Run overwrites the tree and the frames handle, and makes a new score only when the document
    // has none, so the previous case has to be released first.
    TearDown();
    ASSERT_TRUE(Run(OnePart({c.measure})));
    const NoteTiming& timing = Timing(Elements("note").at(0));
    EXPECT_TRUE(timing.timed);
    EXPECT_EQ(timing.duration, c.duration);
    EXPECT_EQ(timing.position, 0);
    // A shown length is kept apart from the duration: the grace note takes no time in the bar, yet
    // has an eighth's 20160 to be drawn with.
    EXPECT_EQ(timing.shownDuration, c.shownDuration);
    EXPECT_EQ(timing.tuplet, c.tuplet);
  }
}

TEST_F(MeasurePass, AChordNoteStartsWithTheNoteBeforeIt) {
  ASSERT_TRUE(Run(OnePart({"<attributes><divisions>1</divisions></attributes>" + Note("<duration>1</duration>") +
                           Note("<chord/><duration>1</duration>") + Note("<duration>1</duration>")})));
  const auto notes = Elements("note");
  EXPECT_EQ(Timing(notes[1]).position, 0);
  // The chord note does not move the position on: one quarter has passed here, not two.
  EXPECT_EQ(Timing(notes[2]).position, 40320);
  EXPECT_EQ(Timing(notes[2]).divisions, 1);
}

TEST_F(MeasurePass, ANoteOfASecondPartWithTheSameIdIsNotTimed) {
  ASSERT_TRUE(Run("<part-list><score-part id='P1'/></part-list>"
                  "<part id='P1'><measure number='1'>" + Note("<duration>16</duration>") + "</measure></part>"
                  "<part id='P1'><measure number='1'>" + Note("<duration>16</duration>") + "</measure></part>"));
  const auto notes = Elements("note");
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_TRUE(Timing(notes[0]).timed);
  // The entry exists, since Timing would throw for a number out of range, but the pass never
  // filled it: the first part with an id is the one read.
  EXPECT_FALSE(Timing(notes[1]).timed);
}

TEST_F(MeasurePass, MeasureLengthsAreRoundedUpOrInherited) {
  // 150000 ticks of content (divisions 40320 for exact ticks), then an
  // empty measure, then a 3/4 measure without content.
  ASSERT_TRUE(Run(OnePart({"<attributes><divisions>40320</divisions></attributes><forward><duration>150000</duration></forward>",
                           "", "<attributes><time><beats>3</beats><beat-type>4</beat-type></time></attributes>"})));
  const auto f = Frames();
  ASSERT_EQ(f.size(), 3u);
  // 150000 ticks are not a usable bar length and go up to 151200, which is 3.75 quarters; rounding
  // down would cut off content.
  EXPECT_EQ(f[0].length, 151200);
  // With neither content nor a time signature of its own, the measure takes the length of the one
  // before.
  EXPECT_EQ(f[1].length, 151200);
  // A new time signature goes before the inherited length: 3 x 40320.
  EXPECT_EQ(f[2].length, 120960);
  // Starts add up the lengths before them: 2 x 151200.
  EXPECT_EQ(f[2].start, 302400);
  EXPECT_EQ(BarCount(), 3);
}

TEST_F(MeasurePass, AnEmptyFirstMeasureIsAWholeNote) {
  ASSERT_TRUE(Run(OnePart({""})));
  // There is no earlier measure to inherit from, so four quarters are assumed: 4 x 40320.
  EXPECT_EQ(Frames().at(0).length, 161280);
  EXPECT_EQ(BarCount(), 1);
}

TEST_F(MeasurePass, AMultipleRestHidesTheMeasuresAfterItsFirst) {
  // Without divisions a duration of 64 is four quarters, so each measure is full.
  std::vector<std::string> measures(9, Note("<duration>64</duration>"));
  measures[4] += "<attributes><measure-style><multiple-rest>4</multiple-rest></measure-style></attributes>";
  ASSERT_TRUE(Run(OnePart(measures)));
  const auto f = Frames();
  // The rest of 4 stands in index 4 and covers 4 to 7. Its first measure stays visible to carry
  // the sign, 5 to 7 are hidden, and 8 is outside it.
  const int expected[9] = {0, 0, 0, 0, 0, 1, 1, 1, 0};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(f[i].hidden, expected[i]) << "measure " << i + 1;
}

TEST_F(MeasurePass, AnEmptyMultipleRestHidesNothing) {
  std::vector<std::string> measures(5, Note("<duration>64</duration>"));
  measures[0] += "<attributes><measure-style><multiple-rest/></measure-style></attributes>";
  ASSERT_TRUE(Run(OnePart(measures)));
  for (const MeasureFrame& f : Frames()) EXPECT_EQ(f.hidden, 0);
}

TEST_F(MeasurePass, ALaterPartAddsOnlyTheNumbersItIntroduces) {
  ASSERT_TRUE(Run("<part-list><score-part id='P1'/><score-part id='P2'/></part-list>"
                  "<part id='P1'><measure number='1'/><measure number='2'/></part>"
                  "<part id='P2'><measure number='1'/><measure number='2'/><measure number='2a'/></part>"));
  const auto f = Frames();
  // P2's measures 1 and 2 are matched to P1's by number, so 2a alone makes a new frame.
  ASSERT_EQ(f.size(), 3u);
  EXPECT_STREQ(f[2].number, "2a");
}

TEST_F(MeasurePass, APickupMeasureTakesNoNumber) {
  std::string xml = OnePart({"<attributes><divisions>1</divisions></attributes>" + Note("<duration>1</duration>"),
                             Note("<duration>4</duration>")});
  // The first match is the first measure's attribute, 10 characters long; the part list before it
  // has no number.
  xml.replace(xml.find("number='1'"), 10, "number='0' implicit='YES'");
  ASSERT_TRUE(Run(xml));
  EXPECT_EQ(BarCount(), 2);
  // The pickup is as long as its content, one quarter, not a whole note.
  EXPECT_EQ(GetMesureLength(Score(), 0), 40320);
  EXPECT_EQ(MesureTable((*Score())->barTables[0])[0].notCounted, 1);
  // The pickup is left out of the count, so the second bar shows 1.
  EXPECT_EQ(MesureTable((*Score())->barTables[0])[1].displayNumber, 1);
}

}  // namespace measure_timing_test
