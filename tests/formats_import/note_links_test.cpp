// Ties, slurs, beams and grace notes: ends queued note by note and linked
// once the far end exists, and the hostile cases that must link nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/model/ties_and_slurs.h"
#include "tests/formats_import/note_pass_support.h"

namespace note_links_test {

// Holds both forms of a tie: the tie element stands for the sound and tied for the drawn curve.
const char* const kTieStart = "<tie type='start'/><notations><tied type='start'/></notations>";
const char* const kTieStop = "<tie type='stop'/><notations><tied type='stop'/></notations>";

// A null number leaves the attribute out, which is a case of its own: a stop without number closes
// every queued slur.
std::string Slur(const char* type, const char* number = nullptr) {
  std::string n = number ? std::string(" number='") + number + "'" : "";
  return std::string("<notations><slur type='") + type + "'" + n + "/></notations>";
}

// The number is a string and not an integer, so a test can pass one that fits no integer type.
std::string Beam(const char* text, const std::string& number = "1") {
  return "<beam number='" + number + "'>" + text + "</beam>";
}

using NoteTies = ImportedNotes;

TEST_F(NoteTies, ATieAcrossTheBarLinksOnceAndBendsOverHighNotes) {
  // The last column says whether the curve bends over the note: it does on C5, and no longer on
  // B4, one step lower.
  const struct {
    const char* step;
    int octave;
    bool over;
  } kCases[] = {{"C", 5, true}, {"B", 4, false}, {"E", 4, false}};
  for (const auto& c : kCases) {
    // Each bar is 12 + 4 or 4 + 12 = 16 divisions long, so the tie starts on the last quarter of
    // the first bar and ends on the first quarter of the second.
    ASSERT_TRUE(Import(PartScore({NoteText("C", 4, 12) + NoteText(c.step, c.octave, 4, kTieStart),
                                  NoteText(c.step, c.octave, 4, kTieStop) + NoteText("D", 4, 12)})));
    const std::vector<int> notes = Notes();
    ASSERT_EQ(notes.size(), 4u);
    Portee staff = Staff(0);
    // Both ends of a link carry the same positive key, and 0 means no link. Comparing the two keys
    // therefore proves that these two notes are joined to each other.
    const int32_t key = GetObjetLiaisonStartKey(staff, notes[1], nullptr, kTieSlot);
    EXPECT_GT(key, 0) << c.step << c.octave;
    EXPECT_EQ(GetObjetLiaisonEndKey(staff, notes[2], nullptr, kTieSlot), key);
    EXPECT_TRUE(IsTiedToNext(staff, notes[1]));
    EXPECT_TRUE(IsTiedFromPrevious(staff, notes[2]));
    EXPECT_FALSE(IsTiedFromPrevious(staff, notes[3]));
    TieRecord record;
    ASSERT_TRUE(GetTieRecord(staff, notes[1], &record));
    EXPECT_EQ(record.tieFlag != 0, c.over) << c.step << c.octave;
  }
}

TEST_F(NoteTies, ATieWithoutStopTakesTheNextNoteOfThatPitchOnly) {
  // Just the drawn form is given, without a tie element and without a stop anywhere.
  const std::string start = "<notations><tied type='start'/></notations>";
  ASSERT_TRUE(Import(PartScore({NoteText("G", 4, 4, start) + NoteText("G", 4, 4) + NoteText("A", 4, 4, start) +
                                NoteText("B", 4, 4)})));
  const std::vector<int> notes = Notes();
  ASSERT_EQ(notes.size(), 4u);
  EXPECT_TRUE(IsTiedFromPrevious(Staff(0), notes[1]));
  // A different pitch never takes a tie.
  EXPECT_FALSE(IsTiedFromPrevious(Staff(0), notes[3]));
  // The start on A finds no A after it and must leave no half link behind.
  EXPECT_EQ(GetObjetLiaisonStartKey(Staff(0), notes[2], nullptr, kTieSlot), 0);
}

TEST_F(NoteTies, AStopWithoutStartLinksNothing) {
  // The second note has the pitch of the first, so a stop that wrongly served as a start would
  // show up as a link.
  ASSERT_TRUE(Import(PartScore({NoteText("G", 4, 8, kTieStop) + NoteText("G", 4, 8, kTieStop)})));
  for (int i : Notes()) {
    EXPECT_EQ(GetObjetLiaisonStartKey(Staff(0), i, nullptr, kTieSlot), 0);
    EXPECT_EQ(GetObjetLiaisonEndKey(Staff(0), i, nullptr, kTieSlot), 0);
  }
}

using NoteSlurs = ImportedNotes;

TEST_F(NoteSlurs, ASecondSlurFromANoteStartsAtAnInvisibleTwin) {
  const std::string both = "<notations><slur type='start' number='1'/><slur type='start' number='2'/></notations>";
  ASSERT_TRUE(Import(PartScore({NoteText("C", 5, 4, both) + NoteText("D", 5, 4, Slur("stop", "1")) +
                                NoteText("E", 5, 8, Slur("stop", "2"))})));
  const std::vector<int> notes = Notes();
  ASSERT_EQ(notes.size(), 4u);  // the first note and its twin form a chord
  Portee staff = Staff(0);
  int twins = 0, starts = 0;
  // The order of the note and its twin within the chord is not fixed, so both are examined and the
  // results counted. The twin is the one of size 0. It has the same pitch, 72 for C5, and carries
  // the start of the second slur.
  for (int k = 0; k < 2; ++k) {
    twins += ObjetSize(Object(0, notes[k])) == 0;
    starts += GetObjetLiaisonStartKey(staff, notes[k], nullptr, kSlurSlot) > 0;
    EXPECT_EQ(Object(0, notes[k]).pitch, 72);
  }
  EXPECT_EQ(twins, 1);
  EXPECT_EQ(starts, 2);
  EXPECT_GT(GetObjetLiaisonEndKey(staff, notes[2], nullptr, kSlurSlot), 0);
  EXPECT_GT(GetObjetLiaisonEndKey(staff, notes[3], nullptr, kSlurSlot), 0);
}

TEST_F(NoteSlurs, ASlurStopWithoutNumberClosesEveryQueuedSlur) {
  // The stop on E has no number while slurs 1 and 2 are both waiting, so both C and D must end up
  // with a start key.
  ASSERT_TRUE(Import(PartScore({NoteText("C", 5, 4, Slur("start", "1")) + NoteText("D", 5, 4, Slur("start", "2")) +
                                NoteText("E", 5, 8, Slur("stop"))})));
  const std::vector<int> notes = Notes();
  ASSERT_EQ(notes.size(), 3u);
  Portee staff = Staff(0);
  EXPECT_GT(GetObjetLiaisonStartKey(staff, notes[0], nullptr, kSlurSlot), 0);
  EXPECT_GT(GetObjetLiaisonStartKey(staff, notes[1], nullptr, kSlurSlot), 0);
  EXPECT_GT(GetObjetLiaisonEndKey(staff, notes[2], nullptr, kSlurSlot), 0);
}

TEST_F(NoteSlurs, StopsWithoutStartsAndSlursEndingEarlyLinkNothing) {
  // Covers a numbered stop, a stop without number and a continue, none of them with an open slur.
  // A continue must not open one.
  ASSERT_TRUE(Import(PartScore({NoteText("C", 5, 4, Slur("stop", "1")) + NoteText("D", 5, 4, Slur("stop")) +
                                NoteText("E", 5, 8, Slur("continue", "3"))})));
  for (int i : Notes()) {
    EXPECT_EQ(GetObjetLiaisonStartKey(Staff(0), i, nullptr, kSlurSlot), 0);
    EXPECT_EQ(GetObjetLiaisonEndKey(Staff(0), i, nullptr, kSlurSlot), 0);
  }
}

using NoteBeams = ImportedNotes;

TEST_F(NoteBeams, FourEighthsOnOneStaffGroupTheFirstThree) {
  ASSERT_TRUE(Import(PartScore({NoteText("C", 5, 2, Beam("begin")) + NoteText("D", 5, 2, Beam("continue")) +
                                NoteText("E", 5, 2, Beam("continue")) + NoteText("F", 5, 2, Beam("end")) +
                                NoteText("G", 5, 8)})));
  ASSERT_EQ(Notes().size(), 5u);
  // The flag describes the bond to the following note, so four beamed notes carry it three times
  // and the last one does not.
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(NoteAt(k).flags & kGroupedWithNext) << k;
  EXPECT_FALSE(NoteAt(3).flags & kGroupedWithNext);
  // On one staff the flags are enough. Links in the tie slot are used for beams between staves, as
  // the next test shows.
  for (int i : Notes()) EXPECT_EQ(GetObjetLiaisonStartKey(Staff(0), i, nullptr, kTieSlot), 0);
}

TEST_F(NoteBeams, ABeamAcrossTwoStavesLinksEachPairBetweenThem) {
  std::string notes;
  const char* kTexts[] = {"begin", "continue", "continue", "end"};
  // Even notes go to staff 1 and odd ones to staff 2, all in voice 1. The four eighths take 8 of
  // the 16 divisions, and the forward fills the rest of the bar.
  for (int k = 0; k < 4; ++k)
    notes += NoteText(k % 2 ? "C" : "G", k % 2 ? 3 : 4, 2,
                      "<voice>1</voice><staff>" + std::to_string(k % 2 + 1) + "</staff>" + Beam(kTexts[k]));
  ASSERT_TRUE(Import(PartScore({notes + "<forward><duration>8</duration></forward>"}, "<staves>2</staves>")));
  int links = 0;
  for (int s = 0; s < StaffCount(); ++s)
    for (int i : Notes(s)) links += GetObjetLiaisonStartKey(Staff(s), i, nullptr, kTieSlot) > 0;
  // Four notes make three neighbouring pairs, each crossing the staves.
  EXPECT_EQ(links, 3);
  // Beam links share the slot of the ties, so they must not be read as ties.
  for (int s = 0; s < StaffCount(); ++s)
    for (int i : Notes(s)) EXPECT_FALSE(IsTiedFromPrevious(Staff(s), i));
}

TEST_F(NoteBeams, AHugeBeamNumberIsCutLikeEveryKey) {
  // Begin and end carry the same 5000 digits. Both must be shortened in the same way, or the end
  // would no longer match its begin.
  const std::string number(5000, '7');
  ASSERT_TRUE(Import(PartScore({NoteText("C", 5, 2, Beam("begin", number)) + NoteText("D", 5, 2, Beam("end", number)) +
                                NoteText("E", 5, 12)})));
  ASSERT_EQ(Notes().size(), 3u);
  EXPECT_TRUE(NoteAt(0).flags & kGroupedWithNext);
  EXPECT_FALSE(NoteAt(1).flags & kGroupedWithNext);
}

using GraceNotes = ImportedNotes;

std::string Grace(const char* step, const std::string& inside = "", const char* grace = "<grace/>") {
  return std::string("<note>") + grace + "<pitch><step>" + step + "</step><octave>5</octave></pitch>" +
         "<type>eighth</type>" + inside + "</note>";
}

TEST_F(GraceNotes, TwoEighthGracesStealTheirShareOfTheMainNote) {
  ASSERT_TRUE(Import(PartScore({Grace("D") + Grace("E") + NoteText("C", 5, 16)})));
  // Grace notes do not become notes of the staff; they are kept as marks in the effect record of
  // the main note.
  ASSERT_EQ(Notes().size(), 1u);
  const ParamEffet* r = Effect(0);
  ASSERT_NE(r, nullptr);
  // Each grace takes 2520 where an eighth counts 40320, so the share is 2 x 2520 x 512 / (2 x
  // 40320) = 32.
  EXPECT_EQ(r->graceShare, 32);
  EXPECT_EQ(r->unnamedBytes[0], 32);
  ASSERT_TRUE(r->marks[0].used && r->marks[1].used);
  // Offsets are semitones above the main note C: 2 for D and 4 for E.
  EXPECT_EQ(r->marks[0].pitchOffset, 2);
  EXPECT_EQ(r->marks[1].pitchOffset, 4);
  EXPECT_EQ(r->marks[0].after, 0);
  EXPECT_FALSE(r->marks[2].used);
}

TEST_F(GraceNotes, ASlurFromANoteIntoAGraceMakesAnAfterGrace) {
  // The slur from C ends on the grace, which ties the grace to C as its after-grace. Without the
  // slur it would belong to E, the note that follows.
  ASSERT_TRUE(Import(PartScore({NoteText("C", 5, 4, Slur("start", "1")) +
                                Grace("D", Slur("stop", "1"), "<grace slash='yes'/>") + NoteText("E", 5, 12)})));
  ASSERT_EQ(Notes().size(), 2u);
  const ParamEffet* r = Effect(0);
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(r->marks[0].used);
  EXPECT_EQ(r->marks[0].after, 1);
  EXPECT_EQ(r->marks[0].pitchOffset, 2);
  EXPECT_EQ(r->graceCurve, 1);
  EXPECT_EQ(r->graceSlash, 1);
  const ParamEffet* next = Effect(1);
  // E may have no effect record at all or one whose first mark is free; both mean that it got no
  // grace.
  EXPECT_TRUE(!next || !next->marks[0].used);
}

TEST_F(GraceNotes, TwentyGracesFillTenMarksAndStillCountInTheTiming) {
  std::string graces;
  for (int k = 0; k < 20; ++k) graces += Grace("D");
  ASSERT_TRUE(Import(PartScore({graces + NoteText("C", 5, 16)})));
  ASSERT_EQ(Notes().size(), 1u);
  const ParamEffet* r = Effect(0);
  ASSERT_NE(r, nullptr);
  // The record has room for ten marks. The other ten graces get none, yet the share stays at 32
  // because the number of graces cancels out.
  for (const ObjetMark& m : r->marks) EXPECT_TRUE(m.used);
  EXPECT_EQ(r->graceShare, 32);  // 20 x 2520 of 20 eighths
}

TEST_F(GraceNotes, StealTimesAreHeldToPercentages) {
  // The previous note B lasts 8 divisions, a half note. 1000000 is cut to 100 percent of it, and
  // -7 takes nothing away.
  ASSERT_TRUE(Import(PartScore({NoteText("B", 4, 8) +
                                Grace("D", "", "<grace steal-time-previous='1000000' steal-time-following='-7'/>") +
                                NoteText("C", 5, 8)})));
  const ParamEffet* r = Effect(1);
  ASSERT_NE(r, nullptr);
  // All of the previous half note against the 40320 an eighth grace counts:
  // 80640 x 512 / 40320.
  EXPECT_EQ(r->graceShare, 1024);
}

}  // namespace note_links_test
