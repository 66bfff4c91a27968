// The correction palettes' handlers: what a chosen code does to a note,
// rest, clef, time or key signature, direction, word or free text, and the
// stored correction it leaves; the dialogs' answers that are refused; the
// same routines replaying stored corrections, recording nothing; a
// selection of many symbols.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pdfcapture/identification/symbol_codes.h"
#include "recognition/corrections/corrections.h"
#include "recognition/palettes/palettes.h"
#include "recognition/records/effect_records.h"
#include "recognition/records/symbol_lists.h"
#include "recognition/records/word_records.h"
#include "recognition/symbols/symbols.h"
#include "recognition/window_hooks.h"
#include "tests/recognition/correction_text.h"
#include "tests/recognition/rhythm_bars.h"
#include "tests/support/test_interface.h"

namespace palette_handlers_test {

// Copies the stored corrections out of the document, so a test can count them or, through Entries,
// compare them as one line of text.
std::vector<CorrectionRecord> Table(PDFDocument* document) { return CorrectionTable(document); }

// Writes each stored correction as kind, key and value, in table order, with the extra value after
// a slash only when it is not zero, as in "Mot 42=12/120". Tests compare the whole string, so a
// surplus, missing or reordered entry fails them.
std::string Entries(PDFDocument* document) {
  std::string text;
  for (const CorrectionRecord& c : Table(document))
    text += std::string(text.empty() ? "" : " ") + CorrectionKindKey(c.kind) + " " + std::to_string(c.key) + "=" +
            std::to_string(c.value) + (c.extra ? "/" + std::to_string(c.extra) : "");
  return text;
}

// What the scripted dialogs answer.
std::string gTextAnswer;
// SetUp clears this flag, so a dialog counts as cancelled until a test confirms it. The answer
// texts are not cleared, so a test that confirms must also set its answer.
bool gTextConfirmed = false;
// The text the dialog was opened with, kept so that a test can check what the palette proposed.
std::string gTextPrefill;
int16_t gKnobAnswer = 0;
int16_t gKnobOffered = 0;
bool gKnobConfirmed = false;

bool ScriptedText(const char*, char* text, int16_t maximumLength) {
  // The proposal is saved before the answer overwrites the same buffer, and also when the dialog
  // is cancelled.
  gTextPrefill = text;
  if (!gTextConfirmed) return false;
  std::strncpy(text, gTextAnswer.c_str(), size_t(maximumLength));
  // strncpy writes no terminator when the answer fills the limit, so one is set here. The caller's
  // buffer must therefore hold maximumLength + 1 characters.
  text[maximumLength] = 0;
  return true;
}

// The value goes both ways: the proposed number comes in and the chosen one goes out. A cancelled
// knob leaves it as it was.
bool ScriptedKnob(int16_t, int16_t* value) {
  gKnobOffered = *value;
  if (!gKnobConfirmed) return false;
  *value = gKnobAnswer;
  return true;
}

// The ids are all different, so the key in an entry shows which object a correction was stored
// under.
constexpr int32_t kNoteId = 501, kOtherNoteId = 502, kRestId = 601, kClefId = 701, kTimeId = 801,
                  kDynamicId = 901, kBarId = 77, kEffectId = 1001;

class PaletteHandlers : public testing::Test {
 protected:
  // Builds one bar with one symbol for each palette under test, and puts scripted answers in place
  // of the dialogs. The palettes are reset first because they are shared between tests and a typed
  // ratio stays in the tuplet palette.
  void SetUp() override {
    ResetCorrectionPalettes();
    savedHooks_ = gRecognitionWindowHooks;
    ui_.ops.AskText = ScriptedText;
    gRecognitionWindowHooks.GetShortPotard = ScriptedKnob;
    gTextConfirmed = gKnobConfirmed = false;
    part_ = doc_.AddPart();
    Sym note = Note(10);
    note.s.pdfIndex = kNoteId;
    Sym other = Note(50);
    other.s.pdfIndex = kOtherNoteId;
    Sym rest = Rest(90);
    rest.s.pdfIndex = kRestId;
    Sym clef(kSymbolClef, 5, 0);
    clef.s.pdfIndex = kClefId;
    clef.s.clef.clefKind = 1;
    Sym time = Time(8, 3, 4);
    time.s.pdfIndex = kTimeId;
    Sym dynamic(kSymbolDirection, 20, 0);
    dynamic.s.pdfIndex = kDynamicId;
    // The order in this list fixes the indices 0 to 5 used by clef(), time(), note(), other(),
    // rest() and dynamic(). A new symbol belongs at the end, or those accessors return the wrong
    // ones.
    RecBar* bar = doc_.AddBar(part_, {clef, time, note, other, rest, dynamic});
    bar->barUniqueId = kBarId;
    ASSERT_TRUE(AppendDirectionText(&doc_.at(part_, 0, 5), "p"));
    doc_.at(part_, 0, 5).direction.directionKind = 7;
    SetPaletteDocument(doc_.document(), 0);
  }
  // The palettes must let go of the document here, because doc_ is destroyed only after TearDown.
  // The hooks are global too, so the saved ones go back for the next test.
  void TearDown() override {
    ClearPaletteDocument();
    gRecognitionWindowHooks = savedHooks_;
    ResetCorrectionPalettes();
  }
  RecSymbol& clef() { return doc_.at(part_, 0, 0); }
  RecSymbol& time() { return doc_.at(part_, 0, 1); }
  RecSymbol& note() { return doc_.at(part_, 0, 2); }
  RecSymbol& other() { return doc_.at(part_, 0, 3); }
  RecSymbol& rest() { return doc_.at(part_, 0, 4); }
  RecSymbol& dynamic() { return doc_.at(part_, 0, 5); }
  RecBar* bar() { return doc_.bar(part_, 0); }
  PDFDocument* document() { return doc_.document(); }

  // The other fields stay zero, so a time signature target means its numerator unless the test
  // sets the denominator flag.
  PaletteTarget On(RecSymbol* symbol) {
    PaletteTarget target{};
    target.document = document();
    target.symbol = symbol;
    return target;
  }
  // The code chosen in the palette, as the pop-up applies it.
  bool Choose(PaletteId id, const PaletteTarget& target, int16_t code) {
    CorrectionPalette* palette = GetCorrectionPalette(id);
    return palette->apply(palette, target, code, false, true);
  }
  // Besides returning the code, getCode refreshes the palette's selected flags for this target,
  // which the toggle cell test relies on.
  int16_t CurrentCode(PaletteId id, const PaletteTarget& target) {
    CorrectionPalette* palette = GetCorrectionPalette(id);
    return palette->getCode(palette, target);
  }

  RhythmDocument doc_;
  long part_ = 0;
  RecognitionWindowHooks savedHooks_;
  TestInterface ui_;
};

// ---- Notes ----

TEST_F(PaletteHandlers, TheDotOnATwoDottedNoteGivesOneThenNone) {
  // Code 46 asks for exactly one dot: on two dots it leaves one, and only on a single dot does it
  // remove it. The entry stores the chosen code, not the resulting number of dots, so both choices
  // leave the same text.
  note().dots = 2;
  EXPECT_TRUE(Choose(PaletteId::kNote, On(&note()), 46));
  EXPECT_EQ(note().dots, 1);
  EXPECT_TRUE(Choose(PaletteId::kNote, On(&note()), 46));
  EXPECT_EQ(note().dots, 0);
  EXPECT_EQ(Entries(document()), "NotePointe 501=46");
  EXPECT_EQ(note().compatibleDuration, kQuarterTicks) << "the durations follow the dots";
  note().dots = 1;
  EXPECT_TRUE(Choose(PaletteId::kNote, On(&note()), 4096));
  EXPECT_EQ(note().dots, 2);
  // Two dots add a half and a quarter: 40320 * 7 / 4 = 70560 ticks.
  EXPECT_EQ(note().compatibleDuration, kQuarterTicks * 7 / 4);
  EXPECT_EQ(Entries(document()), "NotePointe 501=4096") << "one and two dots share their kind";
}

// One choice in the note palette: the code of its cell, the duration it gives and the glyph the
// note's head takes.
struct NoteValue {
  int16_t code;
  int32_t ticks;
  int32_t head;
};

// Each duration is half the one before, from 645120 down to 2520, with the quarter at 40320. The
// three longest values use their own code as head, 104 uses 250, and the quarter and all shorter
// ones share 207.
const NoteValue kNoteValues[] = {
    {221, 645120, 221}, {87, 322560, 87}, {119, 161280, 119}, {104, 80640, 250}, {113, 40320, 207},
    {101, 20160, 207},  {120, 10080, 207}, {114, 5040, 207},   {198, 2520, 207},
};

TEST_F(PaletteHandlers, ANoteValueSetsTheDurationHeadAndStoredEntry) {
  // The same note takes all values in turn, so the single entry expected each time also shows that
  // a new value replaces the stored one instead of adding to it.
  for (const NoteValue& v : kNoteValues) {
    SCOPED_TRACE(v.code);
    EXPECT_TRUE(Choose(PaletteId::kNote, On(&note()), v.code));
    EXPECT_EQ(note().displayedDuration, v.ticks);
    EXPECT_EQ(note().compatibleDuration, v.ticks);
    EXPECT_EQ(note().realDuration, v.ticks);
    EXPECT_EQ(note().glyphCode, v.head);
    EXPECT_EQ(CurrentCode(PaletteId::kNote, On(&note())), v.code) << "read back as the current code";
    EXPECT_EQ(Entries(document()), "NoteDuration 501=" + std::to_string(v.code));
  }
}

TEST_F(PaletteHandlers, TheCurrentCodeOfADurationBetweenValues) {
  // The current code is that of the longest value that fits in the duration. One tick under 645120
  // gives 87, and 40319, one under a quarter, gives 101. Below the shortest value, 2520, no cell
  // matches and the code is 0.
  const std::pair<int32_t, int16_t> cases[] = {{645120, 221}, {645119, 87}, {322559, 119}, {40319, 101},
                                               {2520, 198},   {2519, 0},    {0, 0}};
  for (const auto& [ticks, code] : cases) {
    note().displayedDuration = ticks;
    EXPECT_EQ(CurrentCode(PaletteId::kNote, On(&note())), code) << ticks;
  }
}

TEST_F(PaletteHandlers, AShortValueGivesAFlagOnlyWithoutABeam) {
  // A beamed note shows its short value by the beam, so code 101 must not attach a flag. The
  // second note has no beam and gets one.
  note().beamState = 1;
  Choose(PaletteId::kNote, On(&note()), 101);
  EXPECT_EQ(note().flagAttached, 0);
  other().beamState = 0;
  Choose(PaletteId::kNote, On(&other()), 101);
  EXPECT_EQ(other().flagAttached, 1);
}

TEST_F(PaletteHandlers, TheRhythmRatioOfTheNoteIsKeptThroughANewValue) {
  // The rhythm correction made this quarter sound as a dotted quarter.
  note().realDuration = 60480;
  // The ratio of real to compatible duration is 60480 / 40320 = 1.5. The new value makes the
  // compatible duration 80640, and the real one follows as 80640 * 1.5 = 120960.
  note().compatibleDuration = 40320;
  Choose(PaletteId::kNote, On(&note()), 104);
  EXPECT_EQ(note().compatibleDuration, 80640);
  EXPECT_EQ(note().realDuration, 120960);
}

TEST_F(PaletteHandlers, AGraceNoteTakesAValueWithoutDividingByItsZeroDuration) {
  note().isGrace = 1;
  // With both durations at zero, the ratio kept through a new value would be 0 / 0. Only the
  // displayed duration may change here, and the tuplet choice below must leave the zero alone too.
  note().realDuration = note().compatibleDuration = 0;
  EXPECT_TRUE(Choose(PaletteId::kNote, On(&note()), 101));
  EXPECT_EQ(note().displayedDuration, 20160);
  EXPECT_EQ(note().compatibleDuration, 0) << "a grace note takes no time";
  EXPECT_TRUE(Choose(PaletteId::kTuplet, On(&note()), 302));
  EXPECT_EQ(note().compatibleDuration, 0);
}

TEST_F(PaletteHandlers, TheGraceToggleAndANoteValueKeepOnlyTheLaterChoice) {
  // The grace toggle, code 59, is stored under the same kind as the note values. One note
  // therefore has room for only one of them, and the value chosen next replaces it.
  Choose(PaletteId::kNote, On(&note()), 59);
  EXPECT_EQ(note().isGrace, 1);
  EXPECT_EQ(Entries(document()), "NoteDuration 501=59");
  Choose(PaletteId::kNote, On(&note()), 104);
  EXPECT_EQ(Entries(document()), "NoteDuration 501=104");
}

TEST_F(PaletteHandlers, TheNotesToggleCellsShowItsDotsAndGrace) {
  CorrectionPalette* palette = GetCorrectionPalette(PaletteId::kNote);
  // Positions of the three toggle cells in the palette. The selected flags run parallel to the
  // codes, so the check of codes[dot] stops the test if the layout changes.
  const int dot = 11, twoDots = 12, grace = 13;
  ASSERT_EQ(palette->codes[dot], 46);
  note().dots = 2;
  note().isGrace = 1;
  // The returned code is dropped on purpose: the call is made for the selected flags it sets.
  CurrentCode(PaletteId::kNote, On(&note()));
  EXPECT_EQ(palette->selected[dot], 0);
  EXPECT_EQ(palette->selected[twoDots], 1);
  EXPECT_EQ(palette->selected[grace], 1);
  note().dots = 1;
  note().isGrace = 0;
  CurrentCode(PaletteId::kNote, On(&note()));
  EXPECT_EQ(palette->selected[dot], 1);
  EXPECT_EQ(palette->selected[twoDots], 0) << "the flags of the previous note do not stay";
  EXPECT_EQ(palette->selected[grace], 0);
}

TEST_F(PaletteHandlers, NoneDisablesTheNoteAndRemoveTakesItsEntriesAway) {
  Choose(PaletteId::kNote, On(&note()), 104);
  Choose(PaletteId::kNote, On(&note()), 46);
  // Code 4097 adds a DisableObject entry whose value repeats the note's id and keeps the earlier
  // entries. Code 4104 then removes everything stored for the note, whatever its kind.
  EXPECT_TRUE(Choose(PaletteId::kNote, On(&note()), 4097));
  EXPECT_EQ(Entries(document()), "NoteDuration 501=104 NotePointe 501=46 DisableObject 501=501");
  EXPECT_TRUE(Choose(PaletteId::kNote, On(&note()), 4104));
  EXPECT_EQ(Entries(document()), "");
  // A code that the palette does not know is refused with false.
  EXPECT_FALSE(Choose(PaletteId::kNote, On(&note()), -5));
}

// ---- Accidentals and tuplets ----

TEST_F(PaletteHandlers, AFlatOnAFlatMakesADoubleFlat) {
  Choose(PaletteId::kAccidental, On(&note()), 98);
  EXPECT_EQ(note().accidental, 3);
  EXPECT_EQ(note().accidentalShift, -1);
  // The result depends on the accidental already there: the same code 98 turns 3 into 5 and moves
  // the shift from -1 to -2. The current code then reads 186, while the entry still holds the code
  // that was chosen.
  Choose(PaletteId::kAccidental, On(&note()), 98);
  EXPECT_EQ(note().accidental, 5);
  EXPECT_EQ(note().accidentalShift, -2);
  EXPECT_EQ(CurrentCode(PaletteId::kAccidental, On(&note())), 186);
  EXPECT_EQ(Entries(document()), "NoteAlteration 501=98");
  // Code 4097 means no accidental, which is held as -1 and not as 0.
  Choose(PaletteId::kAccidental, On(&note()), 4097);
  EXPECT_EQ(note().accidental, -1);
  EXPECT_EQ(note().accidentalShift, 0);
}

TEST_F(PaletteHandlers, ATypedRatioJoinsTheTupletPaletteBeforeAskAndIsRecorded) {
  CorrectionPalette* palette = GetCorrectionPalette(PaletteId::kTuplet);
  gTextConfirmed = true;
  gTextAnswer = "5:4";
  EXPECT_TRUE(Choose(PaletteId::kTuplet, On(&note()), 4103));
  EXPECT_EQ(gTextPrefill, "3:2") << "a note without a tuplet offers 3:2";
  // A ratio is coded as the actual count times 100 plus the normal count, so 5:4 becomes 504. It
  // takes cell 8, the ask cell moves to 9, and the zero after it still ends the list.
  EXPECT_EQ(palette->codes[8], 504);
  EXPECT_EQ(palette->codes[9], 4103);
  EXPECT_EQ(palette->codes[10], 0);
  EXPECT_EQ(Entries(document()), "Tuplet 501=504");
  EXPECT_EQ(note().multiplicateur, 5);
  EXPECT_EQ(note().diviseur, 4);
  // Five notes fill the time of four, so the quarter shrinks to 40320 * 4 / 5 = 32256 ticks.
  EXPECT_EQ(note().compatibleDuration, 40320 * 4 / 5);
  // The same ratio again adds no second cell; the prompt shows the ratio.
  EXPECT_TRUE(Choose(PaletteId::kTuplet, On(&note()), 4103));
  EXPECT_EQ(gTextPrefill, "5:4");
  EXPECT_EQ(palette->codes[10], 0);
}

TEST_F(PaletteHandlers, TheTupletPaletteNeverPassesThirtyCodes) {
  CorrectionPalette* palette = GetCorrectionPalette(PaletteId::kTuplet);
  gTextConfirmed = true;
  // Types 49 different ratios, 11:8 to 59:8, more than the palette has cells for.
  for (int actual = 11; actual < 60; ++actual) {
    gTextAnswer = std::to_string(actual) + ":8";
    Choose(PaletteId::kTuplet, On(&note()), 4103);
  }
  // The count may run one past the limit, so a list that lost its closing zero gives a number
  // above kPaletteMaxCodes instead of passing.
  int count = 0;
  while (count <= kPaletteMaxCodes && palette->codes[count] != 0) ++count;
  EXPECT_EQ(count, kPaletteMaxCodes);
  EXPECT_EQ(palette->codes[kPaletteMaxCodes], 0);
  EXPECT_EQ(palette->codes[kPaletteMaxCodes - 1], 4103) << "ask stays the last cell";
  EXPECT_EQ(note().multiplicateur, 59) << "a ratio that finds no room still applies";
}

TEST_F(PaletteHandlers, RemoveInTheTupletPaletteLeavesTheTuplet) {
  note().multiplicateur = 3;
  note().diviseur = 2;
  AddCorrection(document(), 0, kNoteId, kCorrectionTuplet, 302, 0, false);
  AddCorrection(document(), 0, kNoteId, kCorrectionNoteAccidental, 35, 0, false);
  EXPECT_EQ(CurrentCode(PaletteId::kTuplet, On(&note())), 302);
  // Code 4104 deletes every entry of the note, the accidental's included, but does not undo what
  // was applied: the ratio 3:2 stays on the note.
  EXPECT_TRUE(Choose(PaletteId::kTuplet, On(&note()), 4104));
  EXPECT_EQ(Entries(document()), "");
  EXPECT_EQ(note().multiplicateur, 3);
  EXPECT_EQ(note().diviseur, 2);
  // Here 4097 clears the ratio and is stored under the tuplet kind, unlike in the note palette,
  // where it disables the whole note.
  EXPECT_TRUE(Choose(PaletteId::kTuplet, On(&note()), 4097));
  EXPECT_EQ(note().multiplicateur, 0);
  EXPECT_EQ(Entries(document()), "Tuplet 501=4097");
}

// ---- Refused answers ----

struct TypedAnswer {
  // Decides which symbol the answer is tried on: the note for the tuplet palette, the time
  // signature otherwise.
  PaletteId palette;
  const char* text;
};

// Ratios are written with a colon and time signatures with a slash. Counts of 0 and 100 are
// refused on both sides of a ratio: 3:100 would be coded as 3 * 100 + 100 = 400, the same number
// as 4:0. Text after the number and values too large for an integer are refused as well.
const TypedAnswer kRefusedAnswers[] = {
    {PaletteId::kTuplet, "0:3"},   {PaletteId::kTuplet, "3:0"},   {PaletteId::kTuplet, "-5:4"},
    {PaletteId::kTuplet, "100:3"}, {PaletteId::kTuplet, "3:100"}, {PaletteId::kTuplet, "3/2"},
    {PaletteId::kTuplet, "3:2x"},  {PaletteId::kTuplet, ""},      {PaletteId::kTuplet, "99999999999:2"},
    {PaletteId::kTimeSignature, "4/0"}, {PaletteId::kTimeSignature, "0/4"}, {PaletteId::kTimeSignature, "100/4"},
    {PaletteId::kTimeSignature, "4/-8"}, {PaletteId::kTimeSignature, "four"},
};

TEST_F(PaletteHandlers, MalformedRatiosAndTimeSignaturesAreRefusedAndChangeNothing) {
  gTextConfirmed = true;
  note().multiplicateur = 3;
  note().diviseur = 2;
  // Whole records are copied once before the loop and compared byte by byte after each answer, so
  // a change to any field shows, even one this test does not name.
  const RecSymbol noteBefore = note();
  const RecSymbol timeBefore = time();
  for (const TypedAnswer& answer : kRefusedAnswers) {
    SCOPED_TRACE(answer.text);
    gTextAnswer = answer.text;
    const bool tuplet = answer.palette == PaletteId::kTuplet;
    EXPECT_FALSE(Choose(answer.palette, On(tuplet ? &note() : &time()), 4103));
    EXPECT_EQ(std::memcmp(&note(), &noteBefore, sizeof noteBefore), 0);
    EXPECT_EQ(std::memcmp(&time(), &timeBefore, sizeof timeBefore), 0);
    EXPECT_EQ(Entries(document()), "");
    // A refused answer must not save an undo snapshot, or the next undo would appear to do
    // nothing.
    EXPECT_EQ(CountCorrectionsUndo(document()), 0);
  }
  // The ask cell is still at position 8, so the closing zero is still at 9.
  EXPECT_EQ(GetCorrectionPalette(PaletteId::kTuplet)->codes[9], 0) << "no refused ratio joined the palette";
}

TEST_F(PaletteHandlers, CancelledDialogsApplyNothing) {
  // SetUp left the dialogs unconfirmed, so the scripted one returns false. The palette must pass
  // that on and store nothing.
  EXPECT_FALSE(Choose(PaletteId::kTuplet, On(&note()), 4103));
  EXPECT_FALSE(Choose(PaletteId::kTimeSignature, On(&time()), 4103));
  EXPECT_EQ(Entries(document()), "");
}

TEST_F(PaletteHandlers, WellFormedAnswersWithBlanksAreTaken) {
  gTextConfirmed = true;
  // Blanks are accepted around both numbers and the slash, unlike other stray characters.
  gTextAnswer = " 7 / 8 ";
  EXPECT_TRUE(Choose(PaletteId::kTimeSignature, On(&time()), 4103));
  EXPECT_EQ(gTextPrefill, "3/4");
  EXPECT_EQ(time().timeSignature.numerator, 7);
  EXPECT_EQ(time().timeSignature.denominator, 8);
  // A typed signature is stored as two entries under the same id, one for each number.
  EXPECT_EQ(Entries(document()), "TimeSignatureNumerateur 801=7 TimeSignatureDenominateur 801=8");
}

// ---- Rests, clefs ----

TEST_F(PaletteHandlers, RemoveInTheRestPaletteLeavesNoEntryForTheRest) {
  Choose(PaletteId::kRest, On(&rest()), 238);
  EXPECT_EQ(rest().displayedDuration, 80640);
  EXPECT_EQ(rest().glyphCode, 238);
  EXPECT_EQ(Entries(document()), "RestDuration 601=238");
  EXPECT_TRUE(Choose(PaletteId::kRest, On(&rest()), 4104));
  EXPECT_EQ(Entries(document()), "");
  // On a rest, 4097 is stored twice: as the rest's own duration entry and as a DisableObject
  // entry. In the note palette only the second is written.
  Choose(PaletteId::kRest, On(&rest()), 4097);
  EXPECT_EQ(Entries(document()), "RestDuration 601=4097 DisableObject 601=601");
}

TEST_F(PaletteHandlers, AClefTakesItsKindAndOctaveMarks) {
  // The list ends with code 38, so that is the one clef entry left at the end; each earlier choice
  // was replaced.
  const std::pair<int16_t, int32_t> clefs[] = {{63, 2}, {66, 3}, {32767, 4}, {38, 1}};
  for (const auto& [code, kind] : clefs) {
    Choose(PaletteId::kClef, On(&clef()), code);
    EXPECT_EQ(clef().clef.clefKind, kind);
    EXPECT_EQ(clef().glyphCode, code);
    EXPECT_EQ(CurrentCode(PaletteId::kClef, On(&clef())), code);
  }
  // The octave mark has a kind of its own, so its entry stands beside the clef's instead of
  // replacing it.
  Choose(PaletteId::kOctaveClef, On(&clef()), 4101);
  EXPECT_EQ(clef().clef.offsetOctave, -2);
  Choose(PaletteId::kOctaveClef, On(&clef()), 4097);
  EXPECT_EQ(clef().clef.offsetOctave, 0) << "4097 means no octave mark here";
  EXPECT_EQ(Entries(document()), "ClefChange 701=38 OctaveClefChange 701=4097");
}

// ---- Time and key signatures ----

TEST_F(PaletteHandlers, CommonTimeIsAnAbbreviatedFourFourWithOnlyTheNumeratorEntry) {
  EXPECT_TRUE(Choose(PaletteId::kTimeSignature, On(&time()), 99));
  EXPECT_EQ(time().timeSignature.abreviated, 1);
  EXPECT_EQ(time().timeSignature.numerator, 4);
  EXPECT_EQ(time().timeSignature.denominator, 4);
  // Code 99 says everything about the signature, so it is stored in the numerator's entry and no
  // denominator entry is written.
  EXPECT_EQ(Entries(document()), "TimeSignatureNumerateur 801=99");
  EXPECT_EQ(CurrentCode(PaletteId::kTimeSignature, On(&time())), 99);
  // Code 67 is the other abbreviated form and sets the numerator to 2. Reading back gives 67 and
  // not 2, so the abbreviation takes precedence over the number.
  Choose(PaletteId::kTimeSignature, On(&time()), 67);
  EXPECT_EQ(time().timeSignature.numerator, 2);
  EXPECT_EQ(CurrentCode(PaletteId::kTimeSignature, On(&time())), 67);
}

TEST_F(PaletteHandlers, ANumberGoesToTheNumeratorOrTheDenominatorAsTheTargetSays) {
  // The same palette serves both numbers, and only this flag tells them apart. Each number has its
  // own entry, in the order of the choices, so setting 6 leaves the 8 alone.
  PaletteTarget denominator = On(&time());
  denominator.denominator = true;
  Choose(PaletteId::kTimeSignature, denominator, 8);
  Choose(PaletteId::kTimeSignature, On(&time()), 6);
  EXPECT_EQ(time().timeSignature.numerator, 6);
  EXPECT_EQ(time().timeSignature.denominator, 8);
  EXPECT_EQ(CurrentCode(PaletteId::kTimeSignature, denominator), 8);
  EXPECT_EQ(Entries(document()), "TimeSignatureDenominateur 801=8 TimeSignatureNumerateur 801=6");
}

TEST_F(PaletteHandlers, TheKeyPaletteSetsOrClearsTheBarsExplicitKey) {
  // A key belongs to a bar and not to a symbol, so the target carries only the document and the
  // bar.
  PaletteTarget target{};
  target.document = document();
  target.bar = bar();
  // Negative codes count flats and positive ones sharps: -3 gives three flats and no sharps.
  EXPECT_TRUE(Choose(PaletteId::kKey, target, -3));
  EXPECT_EQ(bar()->keyAtStart.keyPresent, 1);
  EXPECT_EQ(bar()->keyAtStart.keyFlats, 3);
  EXPECT_EQ(bar()->keyAtStart.keySharps, 0);
  EXPECT_EQ(CurrentCode(PaletteId::kKey, target), -3);
  // Naturals are put in by hand so that the check below shows code 99 clearing them along with the
  // flats and the present flag.
  bar()->keyAtStart.keyNaturals = 2;
  EXPECT_TRUE(Choose(PaletteId::kKey, target, 99));
  EXPECT_EQ(bar()->keyAtStart.keyPresent, 0);
  EXPECT_EQ(bar()->keyAtStart.keyFlats, 0);
  EXPECT_EQ(bar()->keyAtStart.keyNaturals, 0);
  EXPECT_EQ(Entries(document()), "Key 77=99") << "keyed by the bar's identifier";
}

TEST_F(PaletteHandlers, BarLinesTakeTheirKindAndRecordIt) {
  PaletteTarget target{};
  target.document = document();
  target.bar = bar();
  // Bar lines are stored under the bar's index, here 4, and not under its unique id 77 as a key
  // is. The stored value is the resulting style, 5 for code 93, and not the code itself.
  bar()->barIndex = 4;
  Choose(PaletteId::kBeginBarLine, target, 93);
  EXPECT_EQ(bar()->startStyle, 5);
  EXPECT_EQ(CurrentCode(PaletteId::kBeginBarLine, target), 93);
  Choose(PaletteId::kEndBarLine, target, 125);
  EXPECT_EQ(bar()->endStyle, 7);
  // Code 92 has no effect on an end bar line, so neither the style nor the entry of 7 changes.
  Choose(PaletteId::kEndBarLine, target, 92);
  EXPECT_EQ(bar()->endStyle, 7) << "92 leaves the end bar line";
  EXPECT_EQ(Entries(document()), "BeginBarLine 4=5 EndBarLine 4=7");
}

// ---- Directions and effects ----

TEST_F(PaletteHandlers, ADynamicReplacesTheDirectionsCodeAndText) {
  // The direction kind serves as the palette code itself; 7 is the value SetUp gave it.
  EXPECT_EQ(CurrentCode(PaletteId::kDynamics, On(&dynamic())), 7);
  Choose(PaletteId::kDynamics, On(&dynamic()), 26);
  char text[16];
  GetDirectionText(dynamic(), text, sizeof text);
  EXPECT_STREQ(text, "ffff");
  EXPECT_EQ(dynamic().direction.directionKind, 26);
  // Code 4097 empties the text and sets the kind to 0, and a kind of 0 is read back as 4097.
  Choose(PaletteId::kDynamics, On(&dynamic()), 4097);
  GetDirectionText(dynamic(), text, sizeof text);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(dynamic().direction.directionKind, 0);
  EXPECT_EQ(CurrentCode(PaletteId::kDynamics, On(&dynamic())), 4097);
  Choose(PaletteId::kDynamics, On(&dynamic()), 4104);
  EXPECT_EQ(Entries(document()), "");
}

TEST_F(PaletteHandlers, AnEffectTakesTheGlyphsKindAndIsRecordedUnderItsOwnId) {
  ASSERT_TRUE(AddEffect(&note(), ARTICULATION_STACCATO, 46, FloatRect{0, 0, 1, 1}, 0, kEffectId));
  PaletteTarget target = On(&note());
  // The effect lives in the note's own list, so the target needs both: the note that owns it and
  // the effect to change.
  target.effect = EffectAt(note().effects, 0);
  EXPECT_EQ(CurrentCode(PaletteId::kEffect, target), 46);
  Choose(PaletteId::kEffect, target, 62);
  EXPECT_EQ(target.effect->glyphCode, 62);
  // The kind is derived from the chosen glyph, so code and kind cannot drift apart. With 4097
  // below, the kind becomes 0.
  EXPECT_EQ(target.effect->kind, CvtGlyphCodeToEffectKind(62));
  Choose(PaletteId::kEffect, target, 4097);
  EXPECT_EQ(target.effect->kind, 0);
  // The key is the effect's own id, 1001, not the note's 501, so several effects on one note can
  // be corrected separately.
  EXPECT_EQ(Entries(document()), "EffectChange 1001=4097");
}

// ---- Words and free texts ----

class WordPalettes : public PaletteHandlers {
 protected:
  void SetUp() override {
    // The base SetUp has to run first: it creates the document the page is added to.
    PaletteHandlers::SetUp();
    RecPage page;
    std::memset(&page, 0, sizeof page);
    page.document = document();
    ASSERT_TRUE(AppendRecord(&document()->pages, &page, sizeof page));
    // This points at the handle inside the page record, not at a copy, so words added through it
    // belong to the page. The tests add no further page while they use it.
    words_ = &PageAt(document()->pages, 0)->words;
    *words_ = NewHandle(0);
    // The ids 41, 42 and 43 stand at indices 0, 1 and 2, which is how word() and OnWord() reach
    // them.
    for (int32_t id : {41, 42, 43}) {
      RecWord* word = AddWord(id, *words_, 0, 0, 10, 0, 0, 10, nullptr, 0);
      ASSERT_NE(word, nullptr);
      word->category = kWordLyric;
    }
  }
  RecWord* word(long i) { return WordAt(*words_, i); }
  PaletteTarget OnWord(long i) {
    PaletteTarget target{};
    target.document = document();
    target.word = word(i);
    return target;
  }
  Handle* words_ = nullptr;
};

TEST_F(WordPalettes, ACategoryGoesToEverySelectedWordThatDiffers) {
  word(0)->selected = word(2)->selected = 1;
  // Word 2 already has the chosen category, so although selected it gets no entry. Only word 41 is
  // stored, with 17 as the value of kWordDirection.
  word(2)->category = kWordDirection;
  EXPECT_TRUE(Choose(PaletteId::kWordCategory, OnWord(0), kWordDirection));
  EXPECT_EQ(word(0)->category, kWordDirection);
  EXPECT_EQ(word(1)->category, kWordLyric) << "not selected";
  EXPECT_EQ(Entries(document()), "Mot 41=17");
  EXPECT_EQ(CountCorrectionsUndo(document()), 1);
  // Word 1 is not selected, so the choice acts on it alone and leaves the selection as it is.
  Choose(PaletteId::kWordCategory, OnWord(1), 4097);
  EXPECT_EQ(word(1)->category, kWordJoined) << "4097 stands for the ignored category";
}

TEST_F(WordPalettes, RemoveOnASelectedWordGivesTheOthersNoCategory) {
  AddCorrection(document(), 0, 41, kCorrectionWord, 17, 0, false);
  AddCorrection(document(), 0, 43, kCorrectionWord, 17, 0, false);
  word(0)->selected = word(1)->selected = 1;
  // Code 4104 is an order to remove, not a category. It takes away the entry of word 41, finds
  // none for the selected word 42, and leaves that of word 43, which is not selected.
  EXPECT_TRUE(Choose(PaletteId::kWordCategory, OnWord(0), 4104));
  EXPECT_EQ(Entries(document()), "Mot 43=17") << "no word takes 4104 as its category";
  EXPECT_EQ(word(1)->category, kWordLyric);
}

TEST_F(WordPalettes, ATempoWordAsksTheKnobFromItsStoredTempo) {
  // For category 12 the extra field holds the tempo, and the knob starts from that stored 96. The
  // answer of 120 replaces it, giving "12/120".
  AddCorrection(document(), 0, 42, kCorrectionWord, 12, 96, false);
  gKnobConfirmed = true;
  gKnobAnswer = 120;
  EXPECT_TRUE(Choose(PaletteId::kWordCategory, OnWord(1), 12));
  EXPECT_EQ(gKnobOffered, 96);
  EXPECT_EQ(Entries(document()), "Mot 42=12/120");
  // Cancelling the knob cancels the whole choice. The proposal is recorded all the same, which
  // shows the default of 80.
  gKnobConfirmed = false;
  EXPECT_FALSE(Choose(PaletteId::kWordCategory, OnWord(0), 12));
  EXPECT_EQ(gKnobOffered, 80) << "no stored, marked or document tempo";
}

TEST_F(WordPalettes, AFreeTextTakesItsCategoryAndNoneIgnoresIt) {
  RecFreeText text{};
  text.id = 55;
  PaletteTarget target{};
  target.document = document();
  target.freeText = &text;
  EXPECT_TRUE(Choose(PaletteId::kFreeText, target, 2));
  EXPECT_EQ(text.role, 2);
  // The return value tells whether anything changed, so choosing the role the text already has
  // gives false.
  EXPECT_FALSE(Choose(PaletteId::kFreeText, target, 2)) << "the same category changes nothing";
  // None is translated to role 4, and the entry stores that role instead of the code 4097.
  Choose(PaletteId::kFreeText, target, 4097);
  EXPECT_EQ(text.role, 4);
  EXPECT_EQ(Entries(document()), "FreeText 55=4");
}

TEST_F(WordPalettes, TheRemovalPalettesTakeTheObjectEntriesAway) {
  AddCorrection(document(), 0, 42, kCorrectionWord, 21, 0, false);
  AddCorrection(document(), 0, 43, kCorrectionWord, 21, 0, false);
  AddCorrection(document(), 0, 7000, kCorrectionDisableObject, 7000, 0, false);
  // Both words are selected, so one removal takes away both word entries. The entry of object 7000
  // is of another kind and key and stays.
  word(1)->selected = word(2)->selected = 1;
  EXPECT_FALSE(Choose(PaletteId::kWordRemoval, OnWord(1), 4097));
  EXPECT_EQ(Table(document()).size(), 3u) << "4097 changes nothing, selected or not";
  EXPECT_TRUE(Choose(PaletteId::kWordRemoval, OnWord(1), 4104));
  EXPECT_EQ(Entries(document()), "DisableObject 7000=7000");
  PaletteTarget object{};
  // This target has neither a symbol nor a word: the id alone is enough to find the entries to
  // remove.
  object.indexInPdf = 7000;
  EXPECT_TRUE(Choose(PaletteId::kRemoval, object, 4104));
  EXPECT_EQ(Entries(document()), "");
}

// ---- Selections ----

TEST_F(PaletteHandlers, EverySelectedNoteTakesTheValueWithOneUndoSnapshot) {
  // The target is part of the selection, so the choice spreads to all selected symbols of its
  // kind. The rest is selected as well but must be skipped.
  note().selected = other().selected = 1;
  rest().selected = 1;
  EXPECT_TRUE(Choose(PaletteId::kNote, On(&note()), 104));
  EXPECT_EQ(note().displayedDuration, 80640);
  EXPECT_EQ(other().displayedDuration, 80640);
  EXPECT_EQ(rest().displayedDuration, kQuarterTicks) << "a rest is no note";
  EXPECT_EQ(Entries(document()), "NoteDuration 501=104 NoteDuration 502=104");
  // One snapshot is taken for the whole choice, not one for each note, so a single undo takes both
  // entries back.
  EXPECT_EQ(CountCorrectionsUndo(document()), 1);
  UndoLastCorrection(document());
  EXPECT_EQ(Entries(document()), "") << "one undo takes the whole selection back";
}

TEST_F(PaletteHandlers, AnUnselectedTargetTakesTheValueAlone) {
  // The selection only counts when the target belongs to it; here it does not, so the selected
  // note stays as it was.
  other().selected = 1;
  Choose(PaletteId::kNote, On(&note()), 104);
  EXPECT_EQ(other().displayedDuration, kQuarterTicks);
}

TEST_F(PaletteHandlers, TenThousandSelectedNotesTakeOneValue) {
  std::vector<Sym> notes;
  for (int32_t i = 0; i < 10000; ++i) {
    Sym n = Note(float(i));
    // Ids from 20000 upwards stay clear of those SetUp gives, so each note gets its own entry and
    // the count can be exact.
    n.s.pdfIndex = 20000 + i;
    n.s.selected = 1;
    notes.push_back(n);
  }
  doc_.AddBar(part_, notes);
  // The target is fetched after the bar has been added. Its notes are in bar 1, since SetUp made
  // bar 0.
  PaletteTarget first = On(&doc_.at(part_, 1, 0));
  EXPECT_TRUE(Choose(PaletteId::kNote, first, 119));
  long changed = 0;
  for (long i = 0; i < doc_.count(part_, 1); ++i) changed += doc_.at(part_, 1, i).displayedDuration == 161280;
  EXPECT_EQ(changed, 10000);
  EXPECT_EQ(CountCorrections(document()->corrections), 10000);
  EXPECT_EQ(CountCorrectionsUndo(document()), 1);
}

TEST_F(PaletteHandlers, ATimeSignatureSelectionKeepsTheWrappersNumberChoice) {
  Sym second = Time(8, 3, 4);
  second.s.pdfIndex = 802;
  second.s.selected = 1;
  // The second signature goes into a bar of its own, so the selection has to be followed across
  // bars.
  doc_.AddBar(part_, {second});
  time().selected = 1;
  PaletteTarget denominator = On(&time());
  // The flag set on the one target applies to all selected signatures: 3/4 becomes 3/2 in both
  // bars, with the numerator untouched.
  denominator.denominator = true;
  Choose(PaletteId::kTimeSignature, denominator, 2);
  EXPECT_EQ(time().timeSignature.denominator, 2);
  EXPECT_EQ(doc_.at(part_, 1, 0).timeSignature.denominator, 2);
  EXPECT_EQ(doc_.at(part_, 1, 0).timeSignature.numerator, 3);
}

// ---- Stored corrections replayed ----

TEST_F(PaletteHandlers, StoredCorrectionsActOnEveryRunAndRecordNothing) {
  // False as the last argument adds an entry without an undo snapshot, so the count of 0 checked
  // below also covers the replay.
  AddCorrection(document(), 0, kNoteId, kCorrectionNoteDuration, 104, 0, false);
  AddCorrection(document(), 0, kNoteId, kCorrectionNoteAccidental, 35, 0, false);
  // The removal code 4104 is stored as a value here and for the tuplet below. During a replay it
  // must not delete entries, since the table is being read at that moment.
  AddCorrection(document(), 0, kRestId, kCorrectionRestDuration, 4104, 0, false);
  AddCorrection(document(), 0, kClefId, kCorrectionClef, 63, 0, false);
  AddCorrection(document(), 0, kTimeId, kCorrectionTimeNumerator, 6, 0, false);
  AddCorrection(document(), 0, kTimeId, kCorrectionTimeDenominator, 8, 0, false);
  AddCorrection(document(), 0, kBarId, kCorrectionKey, 2, 0, false);
  AddCorrection(document(), 0, kDynamicId, kCorrectionDynamic, 10, 0, false);
  AddCorrection(document(), 0, kOtherNoteId, kCorrectionTuplet, 4104, 0, false);
  const std::string stored = Entries(document());
  // The second run starts from symbols already corrected. The results must be the same, so that
  // repeating a replay does not add up.
  for (int run = 0; run < 2; ++run) {
    ApplySymbolCorrections(document());
    EXPECT_EQ(note().displayedDuration, 80640);
    EXPECT_EQ(note().accidental, 1);
    EXPECT_EQ(clef().clef.clefKind, 2);
    EXPECT_EQ(time().timeSignature.numerator, 6);
    EXPECT_EQ(time().timeSignature.denominator, 8);
    EXPECT_EQ(bar()->keyAtStart.keySharps, 2);
    EXPECT_EQ(dynamic().direction.directionKind, 10);
    EXPECT_EQ(Entries(document()), stored) << "nothing recorded or removed";
    EXPECT_EQ(CountCorrectionsUndo(document()), 0);
  }
  // SetUp had given the palettes this document; the replay leaves them without one.
  EXPECT_EQ(PaletteDocument(), nullptr);
}

// One stored correction, with a name that is printed when its case fails.
struct StoredValue {
  const char* name;
  int32_t kind;
  int32_t key;
  int32_t value;
};

// Values a palette never stores, as an edited settings file may hold them.
const StoredValue kForeignValues[] = {
    {"a ratio with no actual count", kCorrectionTuplet, kNoteId, 5},
    {"a ratio with no normal count", kCorrectionTuplet, kNoteId, 300},
    {"a negative ratio", kCorrectionTuplet, kNoteId, -504},
    {"a value whose low 16 bits are negative", kCorrectionTuplet, kNoteId, 0xFFFF},
    {"no note value", kCorrectionNoteDuration, kNoteId, 777},
    {"a note value on a clef", kCorrectionNoteDuration, kClefId, 104},
    {"a rest value on a note", kCorrectionRestDuration, kNoteId, 238},
    {"a time signature of 500", kCorrectionTimeNumerator, kTimeId, 500},
    {"a key of 12 sharps", kCorrectionKey, kBarId, 12},
    {"an effect on a note without it", kCorrectionEffect, kNoteId, 62},
};

TEST_F(PaletteHandlers, StoredValuesNoPaletteGivesChangeNothing) {
  for (const StoredValue& v : kForeignValues) {
    SCOPED_TRACE(v.name);
    // The table is emptied for each case, so every value acts alone and an earlier one cannot hide
    // or cause a change.
    DisposeHandleAndClear(&document()->corrections);
    AddCorrection(document(), 0, v.key, v.kind, v.value, 0, false);
    // Copies are taken just before the replay, so each case is compared with its own starting
    // state.
    const RecSymbol noteBefore = note(), clefBefore = clef(), timeBefore = time();
    const KeyRecord keyBefore = bar()->keyAtStart;
    // The replay must check values itself. A ratio of 300 splits into 3 and 0 and would lead to a
    // division by zero, and 0xFFFF cut to 16 signed bits is -1.
    ApplySymbolCorrections(document());
    EXPECT_EQ(note().multiplicateur, noteBefore.multiplicateur);
    EXPECT_EQ(note().displayedDuration, noteBefore.displayedDuration);
    EXPECT_EQ(note().compatibleDuration, noteBefore.compatibleDuration);
    // The clef is compared as a whole because one case stores a note value under its id: the kind
    // of symbol has to be checked before a correction is applied.
    EXPECT_EQ(std::memcmp(&clef(), &clefBefore, sizeof clefBefore), 0);
    EXPECT_EQ(std::memcmp(&time(), &timeBefore, sizeof timeBefore), 0);
    EXPECT_EQ(std::memcmp(&bar()->keyAtStart, &keyBefore, sizeof keyBefore), 0);
  }
}

}  // namespace palette_handlers_test
