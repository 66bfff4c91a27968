// Directions of imported scores: dynamics by their written names, hairpins
// with their open ends, pedals, tempo marks from metronomes and sounds,
// rehearsal marks, the jumps of `sound` with the words that name them, and
// texts far longer than the fields they land in.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/model/dynamics_records.h"
#include "engine/model/jump_marks.h"
#include "engine/model/rehearsal_marks.h"
#include "engine/model/score_model.h"
#include "engine/model/staff_texts.h"
#include "formats/import/musicxml/directions.h"
#include "tests/formats_import/note_pass_support.h"
#include "toolbox/core/text_charsets.h"

namespace directions_test {

// Feeds short scores, written as MusicXML text, through the importer and checks the records that
// come out. Each string given to PartScore is one measure, and a direction's place among the notes
// of that string decides its tick. Dynamics, hairpins, pedals and tempo marks are read back from
// the staff, while jumps, rehearsal marks and the starting tempo are read from the score. The last
// two tests call the jump label table and the note type names directly. Notes are written with 4
// divisions to a quarter of 40320 ticks, so a duration of 16 is a whole note of 161280.
const std::string kWhole = NoteText("C", 5, 16);

// The attributes are joined straight onto the tag name, so they must begin with a space. The last
// argument lands behind the direction-type but inside the direction, where an offset or a sound
// belongs.
std::string Direction(const std::string& types, const std::string& attributes = "", const std::string& after = "") {
  return "<direction" + attributes + "><direction-type>" + types + "</direction-type>" + after + "</direction>";
}

struct Directions : ImportedNotes {
  // Returns copies in stored order, so a test can keep them without holding a pointer into the
  // staff's data.
  std::vector<DynamicRecord> Records(int32_t kind, int staff = 0) {
    std::vector<DynamicRecord> found;
    for (int i = 0; i < DynamicCount(Staff(staff)); ++i)
      if (Dynamics(Staff(staff))[i].kind == kind) found.push_back(Dynamics(Staff(staff))[i]);
    return found;
  }
  std::vector<DynamicRecord> All(int staff = 0) {
    return std::vector<DynamicRecord>(Dynamics(Staff(staff)), Dynamics(Staff(staff)) + DynamicCount(Staff(staff)));
  }
  // Jumps and signs belong to the score, not to a staff, hence no staff argument.
  std::vector<RenvoiRecord> Marks(int32_t kind) {
    std::vector<RenvoiRecord> found;
    for (int i = 0; i < RenvoiCount(Score()); ++i)
      if (Renvois(Score())[i].kind == kind) found.push_back(Renvois(Score())[i]);
    return found;
  }
};

bool ValidUtf8(const char* text) {
  const size_t n = std::strlen(text);
  // The whole length comes back only if the text does not end in the middle of a character.
  return Utf8PrefixLength(text, n, n) == n;
}

// The names of the children are joined before the lookup: f and p make fp, kind 13. An
// other-dynamics element adds nothing to the name, so f, x, p is still 13. A name that is not
// known falls back to kind 7 at level 100, the values of mf, and n with f keeps its letters in the
// label as "$n$f".
TEST_F(Directions, DynamicsAreTypedByTheirJoinedNames) {
  const struct {
    const char* children;
    int32_t kind;
    int16_t level;
    const char* label;
  } cases[] = {
      {"<f/><p/>", 13, 100, ""},
      {"<ppp/>", 3, 20, ""},
      {"<p/>", 5, 60, ""},
      {"<mf/>", 7, 100, ""},
      {"<ff/>", 9, 160, ""},
      {"<sfz/>", 15, 100, ""},
      {"<sfp/>", 25, 100, ""},
      {"<rfz/>", 33, 100, ""},
      {"<other-dynamics>molto</other-dynamics>", 7, 100, ""},
      {"<f/><other-dynamics>x</other-dynamics><p/>", 13, 100, ""},
      {"<n/><f/>", 7, 100, "$n$f"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.children);
    ASSERT_TRUE(Import(PartScore({Direction(std::string("<dynamics>") + c.children + "</dynamics>") + kWhole})));
    ASSERT_EQ(DynamicCount(Staff(0)), 1);
    const DynamicRecord r = All()[0];
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.level, c.level);
    EXPECT_STREQ(r.text, c.label);
    // A dynamic spans 20160 ticks, an eighth, whatever the length of the note beside it.
    EXPECT_EQ(r.end - r.start, 20160);
    EXPECT_EQ(r.enabled, 1);
    EXPECT_EQ(r.marker, 1);
    EXPECT_EQ(r.passMask, kAllPasses);
  }
}

// A height is -(step + 4) * 8, and the mark's top lies 8 above it. Step -6 gives 16 and so a top
// of 8; step 2 gives -48 and a top of -56. Ten tenths of default-y count as one step, so -80 is
// step -8 and gives 32. An offset of 2 divisions moves the start by 2 * 40320 / 4 = 20160 ticks.
TEST_F(Directions, APositionComesFromPlacementHeightsAndTheDirectionsOffset) {
  const struct {
    const char* attributes;
    const char* dynamicsAttributes;
    const char* after;
    int32_t start;
    int32_t top;
  } cases[] = {
      {" placement='below'", "", "", 0, 16 - 8},                  // step -6
      {" placement='above'", "", "", 0, -48 - 8},                 // step 2
      {"", " placement='above'", "", 0, -48 - 8},                 // its own placement
      {"", " default-y='-80'", "", 0, 32 - 8},                    // step -8
      {" placement='below'", "", "<offset>2</offset>", 20160, 8},  // half a quarter later
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attributes + std::string(c.dynamicsAttributes) + c.after);
    ASSERT_TRUE(Import(PartScore(
        {Direction(std::string("<dynamics") + c.dynamicsAttributes + "><f/></dynamics>", c.attributes, c.after) +
         kWhole})));
    ASSERT_EQ(DynamicCount(Staff(0)), 1);
    EXPECT_EQ(All()[0].start, c.start);
    EXPECT_EQ(All()[0].top, c.top);
    EXPECT_EQ(All()[0].bottom, c.top + 16);
  }
}

TEST_F(Directions, DynamicsOfANotesNotationsStandAtTheNote) {
  ASSERT_TRUE(Import(PartScore({NoteText("C", 5, 8) +
                                NoteText("D", 5, 8, "<notations><dynamics placement='below'><sf/></dynamics></notations>")})));
  ASSERT_EQ(Records(11).size(), 1u);
  // The second half note begins after 8 divisions, 80640 ticks, and its mark takes that tick.
  EXPECT_EQ(Records(11)[0].start, 80640);
}

// A crescendo is open at its stop and a diminuendo at its start, so only the spread written there
// counts: 15 tenths become 9 units. A spread at the closed end is ignored, and a missing or zero
// spread gives 12.
TEST_F(Directions, HairpinsOpenByTheSpreadOfTheirOpenEnd) {
  const struct {
    const char* start;
    const char* stop;
    int32_t kind;
    int32_t opening;
  } cases[] = {
      {"<wedge type='crescendo'/>", "<wedge type='stop' spread='15'/>", kDynamicCrescendo, 9},
      {"<wedge type='crescendo' spread='15'/>", "<wedge type='stop'/>", kDynamicCrescendo, 12},
      {"<wedge type='diminuendo' spread='15'/>", "<wedge type='stop'/>", kDynamicDiminuendo, 9},
      {"<wedge type='diminuendo'/>", "<wedge type='stop' spread='15'/>", kDynamicDiminuendo, 12},
      {"<wedge type='crescendo'/>", "<wedge type='stop' spread='0'/>", kDynamicCrescendo, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.start) + c.stop);
    ASSERT_TRUE(Import(PartScore({Direction(c.start) + kWhole, Direction(c.stop) + kWhole})));
    const auto hairpins = Records(c.kind);
    ASSERT_EQ(hairpins.size(), 1u);
    EXPECT_EQ(hairpins[0].start, 0);
    // The stop opens the second measure, so the hairpin ends at the bar line, 161280.
    EXPECT_EQ(hairpins[0].end, 161280);
    EXPECT_EQ(hairpins[0].bottom - hairpins[0].top, c.opening);
    // With no dynamic before it, a crescendo runs from 50 to 100 and a diminuendo from 100 to 50.
    EXPECT_EQ(hairpins[0].level, c.kind == kDynamicCrescendo ? 50 : 100);
    EXPECT_EQ(hairpins[0].endLevel, c.kind == kDynamicCrescendo ? 100 : 50);
  }
}

// The f sets level 120, and the crescendo climbs 30 from there to 150. That end becomes the level
// in force, so the diminuendo starts at 150 and returns to 120. In the second measure the stop
// must come before the new start, as both wedges use the default number.
TEST_F(Directions, AHairpinGrowsFromTheLevelInForce) {
  ASSERT_TRUE(Import(PartScore({Direction("<dynamics><f/></dynamics>") + Direction("<wedge type='crescendo'/>") +
                                    kWhole,
                                Direction("<wedge type='stop'/>") + Direction("<wedge type='diminuendo'/>") + kWhole,
                                Direction("<wedge type='stop'/>") + kWhole})));
  ASSERT_EQ(Records(kDynamicCrescendo).size(), 1u);
  EXPECT_EQ(Records(kDynamicCrescendo)[0].level, 120);
  EXPECT_EQ(Records(kDynamicCrescendo)[0].endLevel, 150);
  ASSERT_EQ(Records(kDynamicDiminuendo).size(), 1u);
  EXPECT_EQ(Records(kDynamicDiminuendo)[0].level, 150);
  EXPECT_EQ(Records(kDynamicDiminuendo)[0].endLevel, 120);
}

// Start and stop are paired by number. The first stop finds nothing open, and the crescendo
// numbered 2 is not closed by the stop numbered 1, so it leaves no record either.
TEST_F(Directions, AStopWithoutItsStartMakesNoHairpin) {
  ASSERT_TRUE(Import(PartScore({Direction("<wedge type='stop'/>") + kWhole,
                                Direction("<wedge type='crescendo' number='2'/>") + kWhole,
                                Direction("<wedge type='stop' number='1'/>") + kWhole})));
  EXPECT_TRUE(Records(kDynamicCrescendo).empty());
}

TEST_F(Directions, PedalMarksPressAndLift) {
  ASSERT_TRUE(Import(PartScore({Direction("<pedal type='start'/>", " placement='below'") + kWhole,
                                Direction("<pedal type='stop'/>") + kWhole})));
  ASSERT_EQ(Records(kDynamicPedalDown).size(), 1u);
  ASSERT_EQ(Records(kDynamicPedalUp).size(), 1u);
  const DynamicRecord down = Records(kDynamicPedalDown)[0];
  EXPECT_EQ(down.start, 0);
  // Placement below gives height 16 as for dynamics, but a pedal mark begins 10 above it instead
  // of 8.
  EXPECT_EQ(down.top, 16 - 10);
  EXPECT_EQ(down.bottom, down.top + 16);
  // Playback reads enabled marks only, and presses by the level.
  EXPECT_EQ(down.enabled, 1);
  EXPECT_EQ(down.level, 100);
  EXPECT_EQ(Records(kDynamicPedalUp)[0].start, 161280);
  EXPECT_EQ(Records(kDynamicPedalUp)[0].level, 0);
}

// The marks a direction makes start from the record's defaults: a native
// file reads a stored value of 0 as 100, so a zero would not survive a save
// and a load.
TEST_F(Directions, MarksHoldTheRecordDefaults) {
  const struct {
    const char* start;
    const char* stop;
  } cases[] = {
      {"<dynamics><p/></dynamics>", ""},
      {"<wedge type='crescendo'/>", "<wedge type='stop'/>"},
      {"<pedal type='start'/>", "<pedal type='stop'/>"},
      {"<octave-shift type='down' size='8'/>", "<octave-shift type='stop' size='8'/>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    // The dynamic has no stop, so its second measure holds the note alone. For the other rows the
    // loop below also checks whatever record the stop makes.
    ASSERT_TRUE(Import(PartScore({Direction(c.start) + kWhole, (c.stop[0] ? Direction(c.stop) : "") + kWhole})));
    ASSERT_FALSE(All().empty());
    for (const DynamicRecord& r : All()) {
      EXPECT_EQ(r.unnamedValue, 100) << r.kind;
      EXPECT_EQ(r.rampShape[0], 33) << r.kind;
      EXPECT_EQ(r.rampShape[1], 66) << r.kind;
    }
  }
}

// A tempo is split into a whole part in level and hundredths in endLevel: 96.5 is 96 and 50. A
// metronome with a beat unit wins over the sound, and its beat is stored in ticks, 80640 for a
// half. Without a beat unit the sound's tempo is taken in quarters and the label has no $T. Words
// before the metronome lead the label, the last words after it close it, and 9000 is limited to
// 5000.
TEST_F(Directions, MetronomesAndSoundsMakeTempoMarks) {
  const struct {
    const char* types;
    const char* sound;
    int16_t tempo;
    int16_t hundredths;
    int32_t beatUnit;
    const char* label;
  } cases[] = {
      {"<metronome><beat-unit>quarter</beat-unit><per-minute>96.5</per-minute></metronome>", "", 96, 50, 40320,
       "$T"},
      {"<metronome><beat-unit>half</beat-unit><per-minute>60</per-minute></metronome>", "<sound tempo='120'/>", 60,
       0, 80640, "$T"},
      {"<words>Allegro</words><metronome><per-minute>100</per-minute></metronome>", "<sound tempo='132'/>", 132, 0,
       40320, "Allegro "},
      {"<words>Allegro</words>", "<sound tempo='144'/>", 144, 0, 40320, "Allegro "},
      {"<words>Lento</words><metronome><beat-unit>eighth</beat-unit><per-minute>72</per-minute></metronome>"
       "<words>ma non troppo</words><words>rubato</words>",
       "", 72, 0, 20160, "Lento $T rubato"},
      {"<metronome><beat-unit>quarter</beat-unit><per-minute>9000</per-minute></metronome>", "", 5000, 0, 40320,
       "$T"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.types);
    ASSERT_TRUE(Import(PartScore({Direction(c.types, "", c.sound) + kWhole})));
    const auto marks = Records(kDynamicTempoMark);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].level, c.tempo);
    EXPECT_EQ(marks[0].endLevel, c.hundredths);
    EXPECT_EQ(marks[0].beatUnit, c.beatUnit);
    EXPECT_STREQ(marks[0].text, c.label);
    EXPECT_EQ(marks[0].unnamedValue, 100);
    EXPECT_EQ(marks[0].ramp, 0);
    EXPECT_EQ(TexteCount(Staff(0)), 0);  // words around a tempo are its label, not a staff text
  }
}

TEST_F(Directions, ASoundAtTheStartSetsTheScoresTempo) {
  const struct {
    const char* first;
    const char* second;
    int16_t tempo;
  } cases[] = {
      {"<sound tempo='132'/>", "", 132},
      {"<sound tempo='8'/>", "", 80},  // too slow: the default stays
      {"", "<sound tempo='60'/>", 80},  // later sounds are tempo marks' business
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first) + c.second);
    ASSERT_TRUE(Import(PartScore({std::string(c.first) + kWhole, std::string(c.second) + kWhole})));
    // 80 is the tempo of a new score, so it shows that the sound was not taken.
    EXPECT_EQ((*Score())->tempo, c.tempo);
  }
}

TEST_F(Directions, WordsWithoutATempoOrAJumpAreStaffTexts) {
  ASSERT_TRUE(Import(PartScore({Direction("<words>dolce</words>") + kWhole})));
  ASSERT_EQ(TexteCount(Staff(0)), 1);
  // Only the last five characters are compared, the length of "dolce"; whatever the stored string
  // has in front of them is left open.
  EXPECT_STREQ(TexteString(Staff(0), 0) + std::strlen(TexteString(Staff(0), 0)) - 5, "dolce");
}

TEST_F(Directions, RehearsalMarksLabelTheirBar) {
  ASSERT_TRUE(Import(PartScore({kWhole, Direction("<rehearsal>B</rehearsal>") + kWhole})));
  Handle labels = (*Score())->rehearsalMarks;
  ASSERT_EQ(RehearsalMarkCount(labels), 1);
  // Bars count from 0 here, so the second measure is number 1.
  EXPECT_EQ(RehearsalMarksOf(labels)[0].number, 1);
  EXPECT_STREQ(RehearsalMarksOf(labels)[0].text, "B");
}

// The words replace the default label, and their ending sets alTarget whatever its case: 2 for
// Fine, 1 for Coda. Without words a da capo gets 0, while a dal segno gets 2 and a label with the
// sign. A mark that is itself a Fine keeps 0.
TEST_F(Directions, AJumpsWordsNameItAndSayWhereItGoesOn) {
  const struct {
    const char* words;
    const char* sound;
    int32_t kind;
    const char* text;
    int32_t alTarget;
  } cases[] = {
      {"<words>D.C. al Fine</words>", "<sound dacapo='yes'/>", kRenvoiDaCapo, "D.C. al Fine", 2},
      {"<words>D.C. al Coda</words>", "<sound dacapo='yes'/>", kRenvoiDaCapo, "D.C. al Coda", 1},
      {"<words>D.S. al FINE</words>", "<sound dalsegno='s'/>", kRenvoiDalSegno, "D.S. al FINE", 2},
      {"", "<sound dacapo='yes'/>", kRenvoiDaCapo, "Da Capo", 0},
      {"<words/>", "<sound dacapo='yes'/>", kRenvoiDaCapo, "Da Capo", 0},  // no text: the label stays
      {"", "<sound dalsegno='s'/>", kRenvoiDalSegno, "Dal Segno $S", 2},
      {"<words>Fine</words>", "<sound fine='yes'/>", kRenvoiFine, "Fine", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.words) + c.sound);
    // A direction without words still needs some direction-type, so an empty other-direction
    // carries the sound.
    ASSERT_TRUE(Import(PartScore({kWhole, kWhole + Direction(c.words[0] ? c.words : "<other-direction/>", "", c.sound),
                                  kWhole})));
    const auto marks = Marks(c.kind);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_STREQ(marks[0].text, c.text);
    EXPECT_EQ(marks[0].alTarget, c.alTarget);
    EXPECT_EQ(marks[0].bar, 1);  // written at the bar's end, it stands on its closing bar line
    // Words used as the name of a jump must not appear a second time as a staff text.
    EXPECT_EQ(TexteCount(Staff(0)), 0);
  }
}

// The number is looked up by name, so the second "A" gets 0 back. The label shows a number only
// from the second name on, and a sound without a written sign gets an empty text.
TEST_F(Directions, SegnoNamesAreNumberedInTheOrderMet) {
  ASSERT_TRUE(Import(PartScore({Direction("<segno/>", "", "<sound segno='A'/>") + kWhole,
                                Direction("<segno/>", "", "<sound segno='B'/>") + kWhole,
                                Direction("<other-direction/>", "", "<sound segno='A'/>") + kWhole})));
  const auto signs = Marks(kRenvoiSegno);
  ASSERT_EQ(signs.size(), 3u);
  EXPECT_EQ(signs[0].number, 0);
  EXPECT_STREQ(signs[0].text, "$S");
  EXPECT_EQ(signs[1].number, 1);
  EXPECT_STREQ(signs[1].text, "$S$N");
  EXPECT_EQ(signs[2].number, 0);  // "A" again
  EXPECT_STREQ(signs[2].text, "");
}

TEST_F(Directions, TimeOnlyMakesTheJumpCountPasses) {
  ASSERT_TRUE(Import(PartScore({kWhole, kWhole + Direction("<other-direction/>", "", "<sound fine='yes' time-only='2'/>")})));
  const auto fine = Marks(kRenvoiFine);
  ASSERT_EQ(fine.size(), 1u);
  // The 2 of time-only becomes the count of an every-nth-pass rule.
  EXPECT_EQ(fine[0].passRule, kPassEveryNth);
  EXPECT_EQ(fine[0].count, 2);
}

TEST_F(Directions, LongTextsAreCutBetweenCharactersToTheirFields) {
  std::string accented;
  // Two bytes for each character, so a cut at an odd length would split one.
  for (int i = 0; i < 5000; ++i) accented += "\xC3\xA9";  // é
  const std::string plain(5000, 'x');
  ASSERT_TRUE(Import(PartScore({Direction("<rehearsal>" + accented + "</rehearsal>") +
                                    Direction("<words>" + accented + "</words>", "", "<sound dacapo='" + plain + "'/>") +
                                    Direction("<words>" + accented + "</words><metronome><per-minute>60</per-minute></metronome>") +
                                    Direction("<words>" + plain + "</words>") + kWhole})));
  const RehearsalMark label = RehearsalMarksOf((*Score())->rehearsalMarks)[0];
  // 254 bytes are 127 whole characters; the 126 of the jump below are 63.
  EXPECT_EQ(std::strlen(label.text), 254u);
  const auto jumps = Marks(kRenvoiDaCapo);
  ASSERT_EQ(jumps.size(), 1u);
  EXPECT_EQ(std::strlen(jumps[0].text), 126u);
  EXPECT_TRUE(ValidUtf8(jumps[0].text));
  const auto tempo = Records(kDynamicTempoMark);
  ASSERT_EQ(tempo.size(), 1u);
  EXPECT_LE(std::strlen(tempo[0].text), 511u);
  EXPECT_TRUE(ValidUtf8(tempo[0].text));
  // Only the plain words make a staff text; the others became a jump's name and a tempo's label.
  EXPECT_EQ(TexteCount(Staff(0)), 1);
}

TEST(JumpLabels, NamesAreNumberedPerKindAndCutAt99Bytes) {
  // The labels are shared by the whole program, so they are emptied before and after the test to
  // keep it independent of earlier imports and later tests.
  FreeJumpLabels();
  const std::string longName(5000, 'n');
  EXPECT_EQ(JumpLabelIndex("SEGN", "A"), 0);
  EXPECT_EQ(JumpLabelIndex("CODA", "A"), 0);
  EXPECT_EQ(JumpLabelIndex("SEGN", "B"), 1);
  EXPECT_EQ(JumpLabelIndex("SEGN", "A"), 0);
  EXPECT_EQ(JumpLabelIndex("SEGN", longName.c_str()), 2);
  // Both names agree in their first 99 bytes and differ only behind them, so they share number 2.
  EXPECT_EQ(JumpLabelIndex("SEGN", (longName.substr(0, 99) + "different").c_str()), 2);
  FreeJumpLabels();
  // Numbering starts over once the labels are freed: B was 1 and is now 0.
  EXPECT_EQ(JumpLabelIndex("SEGN", "B"), 0);
  FreeJumpLabels();
}

// Each value halves from the long's 645120 down to 630 for the 256th. The unknown name, the empty
// one and a null pointer all give 1260, the length of a 128th.
TEST(NoteTypes, NamesGiveTicksWhateverTheirCase) {
  const struct {
    const char* name;
    int32_t ticks;
  } cases[] = {{"long", 645120}, {"breve", 322560}, {"whole", 161280}, {"Half", 80640}, {"QUARTER", 40320},
               {"eighth", 20160}, {"16th", 10080}, {"32nd", 5040},    {"64th", 2520},  {"128th", 1260},
               {"256th", 630},   {"1024th", 1260}, {"", 1260},        {nullptr, 1260}};
  // A null name is replaced in the message, since a null char pointer must not be streamed.
  for (const auto& c : cases) EXPECT_EQ(NoteTypeCode(c.name), c.ticks) << (c.name ? c.name : "(none)");
}

}  // namespace directions_test
