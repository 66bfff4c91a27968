// Notes and rests: durations and types, pitches, accidentals, stems,
// noteheads, chords, beam groups and their corrections, whole-bar rests,
// grace and cue notes, and the backups between staves.
#include <gtest/gtest.h>

#include <string>

#include "tests/recognised/score_document.h"
#include "tests/support/debug_switches_on.h"
#include "tests/support/test_interface.h"

namespace musicxml_notes_test {

// Collects the warnings, one a line, once `MusicXMLBeams` has installed `RecordWarning`. Its
// `SetUp` empties the string, so text from an earlier test cannot satisfy a search.
std::string gWarnings;
void RecordWarning(const char* module, long, const char* text) { gWarnings += std::string(module) + ": " + text + "\n"; }

// The first note element of the text.
std::string FirstNote(const std::string& text, size_t start = 0) { return Between(text, "<note>", "</note>", start); }

// Writes a one-bar, one-part score holding a G clef and the symbol. The clef comes first, so the
// symbol has index 1 in the bar.
std::string WriteOne(const RecSymbol& symbol, bool version2 = true) {
  ScoreDocument score;
  const long p = score.AddPart();
  score.Add(score.AddBar(p), {Clef(kClefG), symbol});
  return score.Write(version2);
}

// The real duration stays 20160 in each case, so `<duration>` is always 20160 / 6 = 3360 while the
// type changes alone. A 256th is 40320 / 64 = 630 ticks, the shortest length here that gets a
// type; 629 and 0 leave the element out.
TEST(MusicXMLNotes, DurationsAreTicksOverSixAndTypesFollowTheDisplayedDuration) {
  struct Case {
    int32_t displayed;
    const char* type;  // null: no type element
  } cases[] = {{20160, "<type>eighth</type>"}, {40320, "<type>quarter</type>"}, {645120, "<type>long</type>"},
               {630, "<type>256th</type>"},    {629, nullptr},                  {0, nullptr}};
  for (const Case& c : cases) {
    RecSymbol note = Note(0, 20160, 0);
    note.displayedDuration = c.displayed;
    const std::string text = FirstNote(WriteOne(note));
    EXPECT_NE(text.find("<duration>3360</duration>"), std::string::npos) << c.displayed;
    if (c.type)
      EXPECT_NE(text.find(c.type), std::string::npos) << c.displayed;
    else
      EXPECT_EQ(text.find("<type>"), std::string::npos) << c.displayed;
    EXPECT_EQ(text.find("???"), std::string::npos) << c.displayed;
  }
}

// Positions count half spaces from the bottom line, upwards negative: on a G clef 0 is E4, -2 is
// G4 and 2 is C4. Positions far off the staff are held to octaves 0 to 9. -9999, the value
// `BlankSymbol` leaves in a note without a position, comes out as C0.
TEST(MusicXMLNotes, PitchesFollowTheClefAndStayInMusicXMLsOctaves) {
  struct Case {
    int32_t clef;
    int16_t position;
    int16_t alteration;
    const char* pitch;
  } cases[] = {
      {kClefG, 0, 0, "<step>E</step>\r\n\t\t\t\t\t<octave>4</octave>"},
      {kClefG, -2, 1, "<step>G</step>\r\n\t\t\t\t\t<alter>1</alter>\r\n\t\t\t\t\t<octave>4</octave>"},
      {kClefG, 2, 0, "<step>C</step>\r\n\t\t\t\t\t<octave>4</octave>"},
      {kClefC, 0, 0, "<step>F</step>\r\n\t\t\t\t\t<octave>3</octave>"},
      {kClefG, -60, 0, "<octave>9</octave>"},
      {kClefG, 60, 0, "<octave>0</octave>"},
      {kClefG, -9999, 0, "<step>C</step>\r\n\t\t\t\t\t<octave>0</octave>"},
  };
  for (const Case& c : cases) {
    ScoreDocument score;
    const long p = score.AddPart();
    RecSymbol note = Note(0, kWhole, c.position);
    note.accidentalShift = c.alteration;
    score.Add(score.AddBar(p), {Clef(c.clef), note});
    EXPECT_NE(Between(score.Write(true), "<pitch>", "</pitch>").find(c.pitch), std::string::npos) << c.position;
  }
}

// A drum staff's notes are places on the staff: written unpitched, at the
// step and octave the place has on a G clef, never with an alteration.
TEST(MusicXMLNotes, NotesUnderAPercussionClefAreUnpitched) {
  // An unknown clef alone is not enough: the part must also have a single line or a drum
  // instrument. The last two cases show that a known clef keeps the notes pitched even when one of
  // those holds.
  struct Case {
    int32_t clef;
    int16_t lines;
    bool drums;
    const char* written;  // null: a pitch
  } cases[] = {
      {kClefUnknown, 1, false, "<unpitched>\r\n\t\t\t\t\t<display-step>G</display-step>\r\n\t\t\t\t\t"
                               "<display-octave>4</display-octave>\r\n\t\t\t\t</unpitched>"},
      {kClefUnknown, 5, true, "<display-step>G</display-step>"},
      {kClefUnknown, 5, false, nullptr},  // an unknown clef on a plain staff
      {kClefG, 1, false, nullptr},
      {kClefF, 5, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.clef << " " << c.lines << " " << c.drums);
    ScoreDocument score;
    const long p = score.AddPart(1, c.lines);
    // The instrument is what makes a five-line part a drum part here; without it the same clef and
    // lines give a pitch.
    if (c.drums) score.AddInstrument(p, 11700, 10);
    RecSymbol note = Note(0, kWhole, -2);
    // The alteration is set so that the missing `<alter>` below proves it was dropped, not merely
    // that there was none to write.
    note.accidentalShift = 1;
    score.Add(score.AddBar(p), {Clef(c.clef), note});
    const std::string text = FirstNote(score.Write(true));
    if (c.written) {
      EXPECT_NE(text.find(c.written), std::string::npos) << text;
      EXPECT_EQ(text.find("<pitch>"), std::string::npos);
      EXPECT_EQ(text.find("<alter>"), std::string::npos);
    } else {
      EXPECT_EQ(text.find("<unpitched>"), std::string::npos);
      EXPECT_NE(text.find("<pitch>"), std::string::npos);
    }
  }
}

TEST(MusicXMLNotes, AccidentalsStemsAndNoteheadsComeFromTheirTables) {
  // Each `change` edits a plain whole note on the bottom line, so a case shows the effect of its
  // own fields. For the stem with a length, the end is at 75.5, which is 3.5 below the top line at
  // 72: half a space of 7, or -5.00 in MusicXML's tenths of a space.
  struct Case {
    const char* name;
    void (*change)(RecSymbol*);
    const char* present;
    const char* absent;
  } cases[] = {
      {"flat", [](RecSymbol* n) { n->accidental = 3; }, "<accidental>flat</accidental>", nullptr},
      {"editorial sharp", [](RecSymbol* n) { n->accidental = 1; n->precaution = 1; },
       "<accidental editorial=\"yes\">sharp</accidental>", nullptr},
      {"unknown accidental", [](RecSymbol* n) { n->accidental = 2; }, nullptr, "<accidental"},
      {"no stem", [](RecSymbol* n) { n->note.hasStem = 0; }, "<stem>none</stem>", nullptr},
      {"stem down without length", [](RecSymbol* n) { n->note.stemDown = 1; }, "<stem>down</stem>", "default-y"},
      // The staff's top line at 72, the stem's end at 100 - 24.5, 7 a space.
      {"stem up with length", [](RecSymbol* n) { n->note.stemLength = 24.5f; n->yPage = 100; },
       "<stem default-y=\"-5.00\">up</stem>", nullptr},
      {"diamond head", [](RecSymbol* n) { n->glyphCode = 226; }, "<notehead>diamond</notehead>", nullptr},
      {"plain head in parentheses", [](RecSymbol* n) { n->inParentheses = 1; },
       "<notehead parentheses=\"yes\">normal</notehead>", nullptr},
      {"plain head", [](RecSymbol*) {}, nullptr, "<notehead"},
  };
  for (const Case& c : cases) {
    RecSymbol note = Note(0, kWhole, 0);
    c.change(&note);
    const std::string text = FirstNote(WriteOne(note));
    // A null `present` or `absent` means that side is not checked.
    if (c.present) {
      EXPECT_NE(text.find(c.present), std::string::npos) << c.name << "\n" << text;
    }
    if (c.absent) {
      EXPECT_EQ(text.find(c.absent), std::string::npos) << c.name << "\n" << text;
    }
  }
}

// The three members share time, stem and beam, and all carry beam state 1, yet just the first may
// write the `<beam>`. The other two are marked `<chord/>`, which in MusicXML keeps the time from
// moving on, so no backup is needed between them.
TEST(MusicXMLNotes, AChordOfThreeMarksTheLastTwoAndBeamsTheFirst) {
  ScoreDocument score;
  const long p = score.AddPart();
  RecBar* bar = score.AddBar(p);
  std::vector<RecSymbol> notes;
  for (int16_t position : {0, -2, -4}) {
    RecSymbol member = Note(0, kQuarter / 2, position);
    member.note.stemUniqueId = 9;
    member.beamUniqueId = 3;
    member.beamState = 1;
    notes.push_back(member);
  }
  RecSymbol next = Note(kQuarter / 2, kQuarter / 2, 0);
  next.beamUniqueId = 3;
  next.beamState = 3;
  score.Add(bar, {Clef(kClefG), notes[0], notes[1], notes[2], next});
  const std::string text = score.Write(true);
  size_t at = 0;
  const bool chord[] = {false, true, true, false};
  const bool beam[] = {true, false, false, true};
  for (int i = 0; i < 4; ++i) {
    const std::string note = FirstNote(text, at);
    // Stepping one character past the start of the closing tag makes the next search begin after
    // this note, so each pass sees the following one.
    at = text.find("</note>", at) + 1;
    EXPECT_EQ(note.find("<chord/>") != std::string::npos, chord[i]) << i;
    EXPECT_EQ(note.find("<beam number=\"1\">") != std::string::npos, beam[i]) << i;
  }
  EXPECT_EQ(text.find("<backup>"), std::string::npos);
}

// Gives the beam tests a warning recorder and puts `gCaptureFolders` back afterwards, so a change
// made during one test does not reach the next.
class MusicXMLBeams : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = gCaptureFolders;
    DiagnosticHooks::OnWarning() = RecordWarning;
    gWarnings.clear();
  }
  void TearDown() override { gCaptureFolders = saved_; }
  DiagnosticHooks diagnostics_;
  CaptureFolders saved_;
};

// A beam end (state 3) with no begin before it is turned into a begin (state 1), and its tuplet
// state goes from 2 to 1 with it. The writer changes the document's own record, not just the text,
// which is why the symbol is read back after `Write`.
TEST_F(MusicXMLBeams, AnUnbegunBeamEndBecomesABeginAndSaysSo) {
  ScoreDocument score;
  const long p = score.AddPart();
  RecSymbol end = Note(0, kQuarter / 2, 0);
  end.beamUniqueId = 4;
  end.beamState = 3;
  end.tupletState = 2;
  score.Add(score.AddBar(p), {Clef(kClefG), end});
  const std::string text = score.Write(true);
  EXPECT_NE(text.find("<beam number=\"1\">begin</beam>"), std::string::npos);
  // The clef has index 0, so the note is at 1. Its `pdfIndex` must come from the stored symbol:
  // `Add` numbers its own copy, and the local `end` never gets one.
  const RecSymbol* written = score.symbol(p, 0, 1);
  EXPECT_NE(gWarnings.find("pdfsavemusicxml: Correction on BEAM_END symbol #" + std::to_string(written->pdfIndex)),
            std::string::npos)
      << gWarnings;
  EXPECT_EQ(written->beamState, 1);
  EXPECT_EQ(written->tupletState, 1);
}

// The rest is given voice 3 but lies between two beamed notes of voice 0, so it must be written in
// theirs. Voices count from 1 in the text, hence `<voice>1</voice>`. This adjustment is silent: no
// warning is expected.
TEST_F(MusicXMLBeams, RestsInsideABeamGroupTakeItsVoice) {
  ScoreDocument score;
  const long p = score.AddPart();
  RecSymbol first = Note(0, kQuarter / 2, 0, 0, 0);
  first.beamUniqueId = 8;
  first.beamState = 1;
  RecSymbol last = Note(kQuarter, kQuarter / 2, 0, 0, 0);
  last.beamUniqueId = 8;
  last.beamState = 3;
  score.Add(score.AddBar(p), {Clef(kClefG), first, Rest(kQuarter / 2, kQuarter / 2, 0, 3), last});
  const std::string text = score.Write(true);
  const std::string rest = Between(text, "<rest/>", "</note>");
  EXPECT_NE(rest.find("<voice>1</voice>"), std::string::npos) << rest;
  EXPECT_NE(text.find("<beam number=\"1\">end</beam>"), std::string::npos);
  EXPECT_EQ(gWarnings, "");
}

// The bar lasts 3 * 40320 = 120960 ticks, but a whole rest lasts 161280. Beside a voice that fills
// the bar the rest is cut to 120960 / 6 = 20160; alone it keeps 161280 / 6 = 26880. The type stays
// whole either way.
TEST(MusicXMLNotes, AWholeRestBesideAShorterVoiceTakesItsLength) {
  struct Case {
    const char* name;
    bool beside;
    const char* duration;
  } cases[] = {{"beside a voice ending at 120960", true, "<duration>20160</duration>"},
               {"alone in its bar", false, "<duration>26880</duration>"}};
  for (const Case& c : cases) {
    ScoreDocument score;
    const long p = score.AddPart();
    RecBar* bar = score.AddBar(p, 3 * kQuarter);
    score.Add(bar, {Clef(kClefG), Time(3, 4), Rest(0, kWhole, 0, 1)});
    // The note is in voice 0 and the rest in voice 1, so the two sound together rather than in
    // turn.
    if (c.beside) score.Add(score.bar(p, 0), {Note(0, 3 * kQuarter, 0)});
    const std::string rest = Between(score.Write(true), "<rest/>", "</note>");
    EXPECT_NE(rest.find(c.duration), std::string::npos) << c.name;
    EXPECT_NE(rest.find("<type>whole</type>"), std::string::npos) << c.name;
  }
}

// The first staff fills four quarters, so returning to the bar's start takes 161280 / 6 = 26880.
// The second staff's note begins at time 0, which is why no `<forward>` may follow.
TEST(MusicXMLNotes, ASecondStaffStartsWithABackupOfTheWholeBar) {
  ScoreDocument score;
  const long p = score.AddPart(2);
  score.Add(score.AddBar(p), {Note(0, kQuarter, 0, 0), Note(kQuarter, 3 * kQuarter, 0, 0), Note(0, kQuarter, 0, 1)});
  const std::string text = score.Write(true);
  EXPECT_NE(text.find("<backup>\r\n\t\t\t\t<duration>26880</duration>\r\n\t\t\t</backup>"), std::string::npos);
  EXPECT_EQ(Occurrences(text, "<forward>"), 0);
}

// A rest of no length vanishes, while a note of no length that still displays as an eighth becomes
// a grace note. Grace notes carry no `<duration>` in MusicXML, so a zero must not appear either.
TEST(MusicXMLNotes, ZeroDurationsBecomeGraceNotesOrNothing) {
  ScoreDocument score;
  const long p = score.AddPart();
  RecSymbol instant = Note(0, 0, 0);
  instant.displayedDuration = kQuarter / 2;
  score.Add(score.AddBar(p), {Clef(kClefG), Rest(0, 0), instant, Note(0, kWhole, -1)});
  const std::string text = score.Write(true);
  EXPECT_EQ(text.find("<rest"), std::string::npos);
  const std::string grace = FirstNote(text);
  EXPECT_NE(grace.find("<grace/>"), std::string::npos);
  EXPECT_EQ(grace.find("<duration>"), std::string::npos);
  EXPECT_EQ(text.find("<duration>0</duration>"), std::string::npos);
}

// With both flags set the grace note wins, in either version of the format.
TEST(MusicXMLNotes, AGraceNoteIsNeverACueNoteToo) {
  RecSymbol grace = Note(0, kQuarter / 2, 0);
  grace.isGrace = 1;
  grace.isCue = 1;
  grace.graceSlash = 1;
  for (bool version2 : {false, true}) {
    const std::string note = FirstNote(WriteOne(grace, version2));
    EXPECT_NE(note.find("<grace slash=\"yes\"/>"), std::string::npos);
    EXPECT_EQ(note.find("<cue/>"), std::string::npos);
  }
  // A cue note's duration follows its displayed length, unlike an ordinary note's: it lasts 40320
  // ticks but displays 20160, and 20160 / 6 = 3360 is written.
  RecSymbol cue = Note(0, kQuarter, 0);
  cue.isCue = 1;
  cue.displayedDuration = kQuarter / 2;
  const std::string note = FirstNote(WriteOne(cue));
  EXPECT_NE(note.find("<cue/>"), std::string::npos);
  EXPECT_NE(note.find("<duration>3360</duration>"), std::string::npos);
}

// 13440 is two thirds of an eighth's 20160, matching three notes in the time of two.
// `multiplicateur` supplies the actual notes and `diviseur` the normal ones; the dot comes from
// `dots` and not from the duration.
TEST(MusicXMLNotes, TupletsAndDotsAreWritten) {
  RecSymbol note = Note(0, 13440, 0);
  note.displayedDuration = kQuarter / 2;
  note.multiplicateur = 3;
  note.diviseur = 2;
  note.dots = 1;
  const std::string text = FirstNote(WriteOne(note));
  EXPECT_NE(text.find("<dot/>"), std::string::npos);
  EXPECT_NE(text.find("<actual-notes>3</actual-notes>\r\n\t\t\t\t\t<normal-notes>2</normal-notes>"),
            std::string::npos);
}

TEST_F(MusicXMLBeams, DebugModeCommentsTheSymbolsAndBeams) {
  ScoreDocument score;
  const long p = score.AddPart();
  RecSymbol begin = Note(0, kQuarter / 2, 0);
  begin.beamUniqueId = 6;
  begin.beamState = 1;
  RecSymbol end = Note(kQuarter / 2, kQuarter / 2, 0);
  end.beamUniqueId = 6;
  end.beamState = 3;
  score.Add(score.AddBar(p), {Clef(kClefG), begin, end});
  // The same score is written before and after the switch is turned on, so the comments can only
  // come from debug mode.
  EXPECT_EQ(score.Write(true).find("<!--===PDFRef"), std::string::npos);
  DebugSwitchesOn debug({kDebugMode});
  const std::string text = score.Write(true);
  const std::string id = std::to_string(score.symbol(p, 0, 1)->pdfIndex);
  EXPECT_NE(text.find("<!--===PDFRef #" + id + " [1,1]===-->"), std::string::npos);
  // Both notes carry beam id 6, and each gets its own comment, hence two.
  EXPECT_EQ(Occurrences(text, "<!--===Beam #6 [1,1]===-->"), 2);
}

}  // namespace musicxml_notes_test
