// Notes and rests into staff objects: pitches and accidentals, tuplet
// ratios, the note's own attributes, staves and voices, measure repeats,
// stems and tuplet runs, and hostile values that must stay in their fields.
#include <gtest/gtest.h>

#include <string>

#include "tests/formats_import/note_pass_support.h"

namespace note_reading_test {

using NotePitches = ImportedNotes;

// A plain pitch is (octave + 1) x 12 + step + alter: C without an octave is 4 x 12 = 48, F sharp 4
// is 60 + 5 + 1 = 66. In these rows the accidental byte holds 1 for sharp, 2 for unaltered and 3
// for flat. 0x08 joins it when the sign is printed though the key already gives that pitch, 0x20
// when the key calls for a sign and none is printed, and 0x10 when the sign is editorial.
TEST_F(NotePitches, PitchAndAccidentalByteFollowKeyAndAlter) {
  const struct {
    const char* what;
    const char* key;    // fifths
    const char* pitch;  // inside <pitch>
    const char* accidental;
    int pitchWanted;
    int byteWanted;
  } kCases[] = {
      {"no octave is octave 3", "0", "<step>C</step>", "", 48, 2},
      {"F sharp in G, printed", "1", "<step>F</step><alter>1</alter><octave>4</octave>", "<accidental>sharp</accidental>",
       66, 1 | 0x08},
      {"F sharp in G, from alter", "1", "<step>F</step><alter>1</alter><octave>4</octave>", "", 66, 1},
      {"C sharp in C, not printed", "0", "<step>C</step><alter>1</alter><octave>4</octave>", "", 61, 1 | 0x20},
      {"B flat printed in C", "0", "<step>B</step><alter>-1</alter><octave>4</octave>", "<accidental>flat</accidental>",
       70, 3},
      {"editorial natural", "0", "<step>E</step><octave>4</octave>",
       "<accidental editorial='yes'>natural</accidental>", 64, 0x10 | 0x08},
  };
  // The rows share one document and Notes() reads its current score, so a count of one also shows
  // that no note of the row before is left in it.
  for (const auto& c : kCases) {
    const std::string note = std::string("<note><pitch>") + c.pitch + "</pitch><duration>16</duration>" +
                             c.accidental + "</note>";
    ASSERT_TRUE(Import(PartScore({note}, std::string("<key><fifths>") + c.key + "</fifths></key>"))) << c.what;
    ASSERT_EQ(Notes().size(), 1u) << c.what;
    EXPECT_EQ(NoteAt(0).pitch, c.pitchWanted) << c.what;
    EXPECT_EQ(ObjetAccidental(NoteAt(0)), c.byteWanted) << c.what;
  }
}

// The raw sums leave the range 0 to 127 on both sides: C with alter 100 in octave 12 gives 256, C
// with alter -100 in octave -3 gives -124, and the last octave is the largest int, where adding
// one would overflow.
TEST_F(NotePitches, PitchesOutsideMidiAreFoldedByOctavesNeverIntoRests) {
  const char* kPitches[] = {"<step>C</step><alter>100</alter><octave>12</octave>",
                            "<step>G</step><octave>10</octave>", "<step>C</step><alter>-100</alter><octave>-3</octave>",
                            "<step>C</step><octave>2147483647</octave>"};
  for (const char* pitch : kPitches) {
    ASSERT_TRUE(Import(PartScore({std::string("<note><pitch>") + pitch + "</pitch><duration>16</duration></note>"})));
    // Notes() passes over negative pitches other than the repeat sign, so a pitch left below zero
    // would show here as a missing note.
    ASSERT_EQ(Notes().size(), 1u) << pitch;
    EXPECT_GE(NoteAt(0).pitch, 0) << pitch;
    EXPECT_LE(NoteAt(0).pitch, 127) << pitch;
  }
  ASSERT_TRUE(Import(PartScore({"<note><pitch><step>G</step><octave>10</octave></pitch><duration>16</duration></note>"})));
  // G in octave 10 is 11 x 12 + 7 = 139; one octave down is 127, and 127 % 12 is still 7.
  EXPECT_EQ(NoteAt(0).pitch % 12, 7);  // still a G
}

using NoteAttributes = ImportedNotes;

// The normal count sits in the high nibble and the actual count in the low one, so 3:2 is 0x23.
// 24:16 and 48:32 fit only after division by their common factor, 8 and 16. 17:16 has no common
// factor and 17 exceeds a nibble's 15; the expected 0x88 is what halving both without remainder
// gives.
TEST_F(NoteAttributes, TupletRatiosAreReducedIntoTwoNibbles) {
  const struct {
    int actual, normal, wanted;
  } kCases[] = {{3, 2, 0x23}, {24, 16, 0x23}, {5, 4, 0x45}, {48, 32, 0x23}, {17, 16, 0x88}};
  for (const auto& c : kCases) {
    const std::string modification = "<type>eighth</type><time-modification><actual-notes>" +
                                     std::to_string(c.actual) + "</actual-notes><normal-notes>" +
                                     std::to_string(c.normal) + "</normal-notes></time-modification>";
    ASSERT_TRUE(Import(PartScore({NoteText("C", 4, 1, modification)})));
    ASSERT_FALSE(Notes().empty());
    EXPECT_EQ(ObjetTuplet(NoteAt(0))[0], c.wanted) << c.actual << ":" << c.normal;
  }
}

// The first row gives the defaults that the other rows change one field at a time. With 4
// divisions a quarter, an attack of 2 is 128, so 64 a division; a release of -8 on a note of 16
// leaves 50 percent; a relative-x of -3.5 becomes -14, four units a tenth. Large values stop at
// the field's limit (127 or 32767), but dynamics of 1e30 fall back to the default 64 while 1e19
// still stops at 127.
TEST_F(NoteAttributes, PlayingAttributesAreConvertedAndHeldInTheirFields) {
  const struct {
    const char* attributes;
    int velocity, playedLength, startOffset, shift;
  } kCases[] = {
      {"", 64, 100, 0, 0},
      {"release='0'", 64, 100, 0, 0},
      {"dynamics='50'", 64, 100, 0, 0},
      {"dynamics='100'", 127, 100, 0, 0},
      {"dynamics='-5'", 0, 100, 0, 0},
      {"dynamics='1e30'", 64, 100, 0, 0},
      {"dynamics='1e19'", 127, 100, 0, 0},
      {"attack='2'", 64, 100, 128, 0},
      {"attack='1e19'", 64, 100, 32767, 0},
      {"release='-8'", 64, 50, 0, 0},
      {"relative-x='-3.5'", 64, 100, 0, -14},
      {"relative-x='1e10'", 64, 100, 0, 127},
  };
  for (const auto& c : kCases) {
    ASSERT_TRUE(Import(PartScore({NoteText("C", 4, 16, "", c.attributes)}))) << c.attributes;
    ASSERT_EQ(Notes().size(), 1u) << c.attributes;
    const PorteeObjet& o = NoteAt(0);
    EXPECT_EQ(o.velocity, c.velocity) << c.attributes;
    EXPECT_EQ(o.playedLength, c.playedLength) << c.attributes;
    EXPECT_EQ(o.startOffset, c.startOffset) << c.attributes;
    EXPECT_EQ(ObjetXOffset(NoteAt(0)), c.shift) << c.attributes;
  }
}

// An attack is counted in divisions, so a divisions value of 0 would be its divisor. The note must
// still arrive with its pitch, an offset that is not negative and the default played length
// despite the huge release.
TEST_F(NoteAttributes, DivisionsOfZeroLeaveTheAttackWithinItsField) {
  const std::string xml = PartScore({NoteText("C", 4, 16, "", "attack='4' release='1e30'")});
  const std::string zero = "<divisions>4</divisions>";
  std::string broken = xml;
  // PartScore writes this element into the first measure, so the search finds it; a text that is
  // not found would make replace throw.
  broken.replace(broken.find(zero), zero.size(), "<divisions>0</divisions>");
  ASSERT_TRUE(Import(broken));
  ASSERT_EQ(Notes().size(), 1u);
  EXPECT_EQ(NoteAt(0).pitch, 60);
  EXPECT_GE(NoteAt(0).startOffset, 0);
  EXPECT_EQ(NoteAt(0).playedLength, 100);
}

// Expected sizes are percentages: 70 for a cue note, 100 for a plain one. The notehead codes are 3
// for x, 2 for diamond and 0 when none is given.
TEST_F(NoteAttributes, CueNotesAreSmallAndNoteheadsAreCoded) {
  ASSERT_TRUE(Import(PartScore({NoteText("C", 4, 4, "<cue/><notehead>x</notehead>") +
                                NoteText("D", 4, 4, "<notehead>diamond</notehead>") + NoteText("E", 4, 8)})));
  ASSERT_EQ(Notes().size(), 3u);
  EXPECT_EQ(ObjetSize(NoteAt(0)), 70);
  EXPECT_EQ(ObjetNotehead(NoteAt(0)), 3);
  EXPECT_EQ(ObjetNotehead(NoteAt(1)), 2);
  EXPECT_EQ(ObjetSize(NoteAt(2)), 100);
  EXPECT_EQ(ObjetNotehead(NoteAt(2)), 0);
}

using NoteStaves = ImportedNotes;

// The backup of 16 divisions returns to the start of the bar, so both voices sound together. With
// a lyric in the part they must share staff 0; the same notes without it must use two staves.
TEST_F(NoteStaves, ALyricPartPutsEveryVoiceOnItsFirstVoiceStaff) {
  const std::string voices = NoteText("E", 4, 16, "<voice>1</voice><lyric><text>la</text></lyric>") +
                             "<backup><duration>16</duration></backup>" + NoteText("C", 4, 16, "<voice>2</voice>");
  ASSERT_TRUE(Import(PartScore({voices})));
  int withNotes = 0;
  // The comparison adds 1 for a staff that has notes, so staves holding nothing but rests do not
  // count.
  for (int s = 0; s < StaffCount(); ++s) withNotes += !Notes(s).empty();
  EXPECT_EQ(withNotes, 1);
  EXPECT_EQ(Notes(0).size(), 2u);

  // Without a lyric the second voice keeps a staff of its own.
  const std::string plain = NoteText("E", 4, 16, "<voice>1</voice>") + "<backup><duration>16</duration></backup>" +
                            NoteText("C", 4, 16, "<voice>2</voice>");
  ASSERT_TRUE(Import(PartScore({plain})));
  withNotes = 0;
  for (int s = 0; s < StaffCount(); ++s) withNotes += !Notes(s).empty();
  EXPECT_EQ(withNotes, 2);
}

// The same text serves as voice and staff number: negative, zero, near the largest int, and not a
// number. The note must land on staff 0 as D4, 5 x 12 + 2 = 62.
TEST_F(NoteStaves, StaffAndVoiceNumbersOutOfRangeFallBackToThePartsFirstStaff) {
  const char* kNumbers[] = {"-2147483648", "0", "2147483646", "x"};
  for (const char* n : kNumbers) {
    const std::string inside = std::string("<voice>") + n + "</voice><staff>" + n + "</staff>";
    ASSERT_TRUE(Import(PartScore({NoteText("D", 4, 16, inside)}))) << n;
    ASSERT_EQ(Notes(0).size(), 1u) << n;
    EXPECT_EQ(NoteAt(0).pitch, 62) << n;
  }
}

// A measure-repeat bar without notes is one sign spanning the bar; one
// whose notes are written out keeps them (they are what it plays).
TEST_F(NoteStaves, AMeasureRepeatBarIsOneSignUnlessItsNotesAreWritten) {
  // The start goes into the second bar and the stop into the third, so the second bar alone is
  // under the repeat.
  const std::string start = "<attributes><measure-style><measure-repeat type='start'>1</measure-repeat>"
                            "</measure-style></attributes>";
  const std::string stop = "<attributes><measure-style><measure-repeat type='stop'/></measure-style></attributes>";
  const struct {
    std::string repeatedBar;
    int pitch;
    int xOffset;
  } cases[] = {{"<note><rest measure='yes'/><duration>16</duration></note>", kOneBarRepeatPitch, 100},
               {NoteText("D", 4, 16), 62, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.repeatedBar);
    ASSERT_TRUE(Import(PartScore({NoteText("C", 4, 16), start + c.repeatedBar, stop + NoteText("E", 4, 16)})));
    const std::vector<int> notes = Notes();
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(NoteAt(0).pitch, 60);
    EXPECT_EQ(NoteAt(1).pitch, c.pitch);
    // A 4/4 bar is 4 x 40320 = 161280 ticks. The sign or the written note fills the second bar,
    // and begins where the first one ends.
    EXPECT_EQ(NoteAt(1).duration, 161280);
    EXPECT_EQ(GetObjetTime(Staff(0), notes[1]), 161280);
    EXPECT_EQ(ObjetXOffset(NoteAt(1)), c.xOffset);
    EXPECT_EQ(NoteAt(2).pitch, 64);
  }
}

// The written D lasts the whole bar, yet four objects of one beat are expected in its place, at 0,
// 40320, 80640 and 120960 ticks. Notehead 6 and velocity 0 tell them from notes that were read.
TEST_F(NoteStaves, SlashBarsFillTheBarWithSlashesAndReadNoNotes) {
  const std::string start = "<attributes><measure-style><slash type='start'/></measure-style></attributes>";
  ASSERT_TRUE(Import(PartScore({start + NoteText("D", 4, 16)})));
  const std::vector<int> notes = Notes();
  ASSERT_EQ(notes.size(), 4u);  // four beats of 4/4
  for (size_t k = 0; k < notes.size(); ++k) {
    EXPECT_EQ(Object(0, notes[k]).duration, 40320);
    EXPECT_EQ(GetObjetTime(Staff(0), notes[k]), static_cast<int32_t>(k) * 40320);
    EXPECT_EQ(ObjetNotehead(Object(0, notes[k])), 6);
    EXPECT_EQ(Object(0, notes[k]).velocity, 0);
  }
}

using NoteStems = ImportedNotes;

// One note element becomes two objects of pitch 67. The first carries kChordNext, which ties it to
// the second; the test asks that the stems differ, not which one points down.
TEST_F(NoteStems, ADoubleStemMakesTwoChordMembersWithOppositeStems) {
  ASSERT_TRUE(Import(PartScore({NoteText("G", 4, 16, "<stem>double</stem>")})));
  const std::vector<int> notes = Notes();
  ASSERT_EQ(notes.size(), 2u);
  const PorteeObjet& a = Object(0, notes[0]);
  const PorteeObjet& b = Object(0, notes[1]);
  EXPECT_EQ(a.pitch, 67);
  EXPECT_EQ(b.pitch, 67);
  EXPECT_TRUE(a.flags & kChordNext);
  EXPECT_NE(a.flags & kStemDown, b.flags & kStemDown);
  EXPECT_NE(ObjetStemSetting(Object(0, notes[0])), ObjetStemSetting(Object(0, notes[1])));
}

// An offset of 10 gives a length of 25. The length is a signed byte, so the huge offsets must stop
// at 127 and -128 instead of wrapping.
TEST_F(NoteStems, StemLengthsComeFromTheStemsOffsetsAndStayInTheirByte) {
  const struct {
    const char* stem;
    int wanted;
  } kCases[] = {{"<stem relative-y='10'>up</stem>", 25},
                {"<stem relative-y='1e9'>up</stem>", 127},
                {"<stem relative-y='-1e9'>down</stem>", -128}};
  for (const auto& c : kCases) {
    ASSERT_TRUE(Import(PartScore({NoteText("G", 4, 16, c.stem)})));
    EXPECT_EQ(ObjetStemLength(NoteAt(0)), c.wanted) << c.stem;
  }
}

// kGroupedWithNext links a note to the one after it, so a run of three carries it on the first
// two. On the third it would draw the plain F into the tuplet. The last duration, 10, fills the
// bar: 2 + 2 + 2 + 10 = 16.
TEST_F(NoteStems, ATupletRunGroupsTheNotesFromItsStartUpToItsStop) {
  const std::string tuplet = "<type>eighth</type><time-modification><actual-notes>3</actual-notes>"
                             "<normal-notes>2</normal-notes></time-modification>";
  ASSERT_TRUE(Import(PartScore({NoteText("C", 4, 2, tuplet + "<notations><tuplet type='start'/></notations>") +
                                NoteText("D", 4, 2, tuplet) +
                                NoteText("E", 4, 2, tuplet + "<notations><tuplet type='stop'/></notations>") +
                                NoteText("F", 4, 10)})));
  ASSERT_EQ(Notes().size(), 4u);
  EXPECT_TRUE(NoteAt(0).flags & kGroupedWithNext);
  EXPECT_TRUE(NoteAt(1).flags & kGroupedWithNext);
  EXPECT_FALSE(NoteAt(2).flags & kGroupedWithNext);
  EXPECT_FALSE(NoteAt(3).flags & kGroupedWithNext);
  EXPECT_EQ(ObjetTupletBracket(NoteAt(0)) & 0x02, 0x02);
}

using RestReading = ImportedNotes;

// The rest element, the forward and the note each last one beat and become objects 0, 1 and 2 in
// that order. Both silences have kRestPitch, so kFillerRest is what tells the gap left by a
// forward from a rest the source wrote.
TEST_F(RestReading, RestsFromElementsAreKeptApartFromFillers) {
  ASSERT_TRUE(Import(PartScore({"<note><rest><display-step>B</display-step><display-octave>4</display-octave></rest>"
                                "<duration>4</duration></note><forward><duration>4</duration></forward>" +
                                NoteText("C", 5, 4)})));
  Portee staff = Staff(0);
  // The three elements cover 12 of the bar's 16 divisions, so more objects may follow them.
  ASSERT_GE((*staff)->objectCount, 3);
  EXPECT_EQ(Objets(staff)[2].pitch, 72);
  const PorteeObjet& rest = Objets(staff)[0];
  EXPECT_EQ(rest.pitch, kRestPitch);
  EXPECT_EQ(ObjetRestOffset(Objets(staff)[0]), 0);  // the middle line of a treble staff
  EXPECT_FALSE(rest.flags & kFillerRest);
  EXPECT_FALSE(rest.flags2 & kRestElementMark);  // the reader's mark is cleared at the end
  const PorteeObjet& filler = Objets(staff)[1];
  EXPECT_EQ(filler.pitch, kRestPitch);
  EXPECT_TRUE(filler.flags & kFillerRest);
}

}  // namespace note_reading_test
