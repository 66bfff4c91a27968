// Accidentals of notes: the glyph code read as an accidental, the note an
// accidental glyph goes to (in its bar or across a bar line), accidentals
// on ornaments and accidental marks above or below the staff.
#include <gtest/gtest.h>

#include <iterator>

#include "recognition/accidentals/accidentals.h"
#include "tests/recognition/modifier_bar.h"

namespace note_accidentals_test {

using NoteAccidentals = ModifierBar;

// Where the cases of a table each take a bar of their own: bars 100-500 and
// 500-900 of both staves, dx across from the first.
struct CasePlace {
  long bar;
  int staff;
  float dx;
};
// Tables index this by case number, so a table that uses it can have at most three rows unless
// places are added here.
constexpr CasePlace kCasePlaces[] = {{0, 0, 0}, {1, 0, 400}, {0, 1, 0}};

// The accidental numbers, here and in the tests below: -1 none, 0 natural, 1 sharp, 3 flat, 4
// double sharp, 5 double flat. The shift is the alteration in semitones, from -2 to 2.
struct CodeCase {
  int32_t code;
  int32_t before;  // the note's accidental
  int32_t accidental;
  int16_t shift;
  uint8_t precaution;
};

TEST_F(NoteAccidentals, GlyphCodesSetAccidentalShiftAndCourtesy) {
  // The result can depend on what the note already has: 98 makes a flat on a bare or sharp note
  // but a double flat on a flat one, while the courtesy flat 309 leaves a flat note a single flat.
  // Codes 304 and 46 change nothing, so the shift stays at the 0 of the cleared record.
  const CodeCase cases[] = {
      {35, -1, 1, 1, 0},   {98, -1, 3, -1, 0},  {98, 3, 5, -2, 0},   {98, 1, 3, -1, 0},  {110, 1, 0, 0, 0},
      {186, -1, 5, -2, 0}, {220, -1, 4, 2, 0},  {308, -1, 1, 1, 1},  {309, 3, 3, -1, 1}, {310, -1, 0, 0, 1},
      {311, -1, 4, 2, 1},  {312, -1, 5, -2, 1}, {304, -1, -1, 0, 0}, {46, 1, 1, 0, 0},
  };
  for (const CodeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code << " on " << c.before);
    RecSymbol note{};
    note.kind = kSymbolNote;
    // Must be set even for a bare note, since the 0 left by clearing the record would mean a
    // natural.
    note.accidental = c.before;
    EXPECT_EQ(SetNoteAccidental(&note, c.code), c.shift);
    EXPECT_EQ(note.accidental, c.accidental);
    EXPECT_EQ(note.accidentalShift, c.shift);
    EXPECT_EQ(note.precaution, c.precaution);
  }
}

TEST_F(NoteAccidentals, AFlatBeforeAFlatNoteMakesADoubleFlat) {
  const long note = AddNote(186, -3);
  symbol(note).accidental = 3;
  symbol(note).accidentalShift = -1;
  AddAccidental(98, 176, -3);
  ApplyBarAccidentals(document_, page_(), bar());
  EXPECT_EQ(symbol(note).accidental, 5);
  EXPECT_EQ(symbol(note).accidentalShift, -2);
  // The flat is 8 wide and spans 176-184, which leaves 2 units to the head at 186.
  EXPECT_FLOAT_EQ(symbol(note).accidentalGap, 2);
}

TEST_F(NoteAccidentals, AFlatDrawnOverItselfIsOneFlatTwoSideBySideADoubleFlat) {
  struct Case {
    const char* name;
    float secondLeft;  // the first flat spans 290-298 before the head at 300
    int32_t accidental;
    int16_t shift;
  };
  // The first flat's centre is at 294. Second flats starting at 291 or 293.5 overlap it and count
  // as the same sign, whereas the one at 281 ends at 289, clear of it, and adds a second flat.
  const Case cases[] = {
      {"a second piece over the first", 291, 3, -1},
      {"left edge just short of the first's centre", 293.5f, 3, -1},
      {"a second flat beside the first", 281, 5, -2},
  };
  for (size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.name);
    const auto [b, staff, dx] = kCasePlaces[k];
    const long note = AddNote(300 + dx, -3, b, staff);
    AddAccidental(98, 290 + dx, -3, b, staff);
    AddAccidental(98, c.secondLeft + dx, -3, b, staff);
    ApplyBarAccidentals(document_, page_(), bar(b, staff));
    EXPECT_EQ(symbol(note, b, staff).accidental, c.accidental);
    EXPECT_EQ(symbol(note, b, staff).accidentalShift, c.shift);
    // Both glyphs are used up in every case, so the piece that adds nothing is not left over for
    // another reading.
    EXPECT_EQ(glyph(0, b, staff).used, 1);
    EXPECT_EQ(glyph(1, b, staff).used, 1);
  }
}

TEST_F(NoteAccidentals, NotesAtTheSameHeightWithinRoundingKeepTheFirst) {
  struct Case {
    const char* name;
    float secondRaisedBy;  // page units; the spacing is 10
    bool firstTakesIt;
  };
  // The sharp is 5 units above the first head. Raising the second by 0.05 leaves 4.95, too small a
  // gain to win, but raising it by 2 leaves 3, and the later note takes the sharp.
  const Case cases[] = {
      {"level", 0, true},
      {"higher by a rounding error", 0.05f, true},
      {"higher by a fifth of a spacing", 2, false},
  };
  for (size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.name);
    const auto [b, staff, dx] = kCasePlaces[k];
    // The sharp stands half a space above both heads, which it reaches.
    const long first = AddNote(300 + dx, -4, b, staff);
    const long second = AddNote(320 + dx, -4, b, staff);
    // Top and bottom move together, so the head keeps its height and only its distance to the
    // sharp changes.
    symbol(second, b, staff).boxTop -= c.secondRaisedBy;
    symbol(second, b, staff).boxBottom -= c.secondRaisedBy;
    AddAccidental(35, 290 + dx, -5, b, staff);
    ApplyBarAccidentals(document_, page_(), bar(b, staff));
    EXPECT_EQ(symbol(first, b, staff).accidental, c.firstTakesIt ? 1 : -1);
    EXPECT_EQ(symbol(second, b, staff).accidental, c.firstTakesIt ? -1 : 1);
  }
}

TEST_F(NoteAccidentals, ASecondSharpBeforeASharpNoteChangesNothing) {
  const long note = AddNote(300, -3);
  symbol(note).accidental = 1;
  symbol(note).accidentalShift = 1;
  AddAccidental(35, 290, -3);
  ApplyBarAccidentals(document_, page_(), bar());
  EXPECT_EQ(symbol(note).accidental, 1);
  EXPECT_EQ(glyph(0).used, 1);
  // The gap stays 0 although the sharp stands just left of the head: the glyph is used up without
  // touching the note's record.
  EXPECT_FLOAT_EQ(symbol(note).accidentalGap, 0);
}

TEST_F(NoteAccidentals, TheVerticallyNearestNoteOfAChordTakesIt) {
  const long upper = AddNote(300, -4);
  // Same x as the upper head, so only the height can decide between them.
  const long lower = AddNote(300, -3);
  // Half a space above the lower head: nearer to it than to the upper one.
  AddGlyph(35, {288, 112, 296, 136}, 288, 124);
  ApplyBarAccidentals(document_, page_(), bar());
  EXPECT_EQ(symbol(upper).accidental, -1);
  EXPECT_EQ(symbol(lower).accidental, 1);
}

TEST_F(NoteAccidentals, AnAccidentalBeforeTheBarLineGoesToTheNextBarsNote) {
  AddNote(300, 0);
  const long next = AddNote(502, -3, 1);
  // The sharp belongs to the first bar, which ends at x 500, and the note at 502 to the second.
  // Only the first bar is passed over below, so that pass itself has to look across the line.
  AddAccidental(35, 492, -3);
  ApplyBarAccidentals(document_, page_(), bar());
  EXPECT_EQ(symbol(next, 1).accidental, 1);
  EXPECT_EQ(symbol(0).accidental, -1);
}

struct MarkCase {
  const char* name;
  int32_t code;
  int position;  // of the glyph; the note is on position -6
  int32_t accidental;
  int32_t effect;  // 0: none
};

TEST_F(NoteAccidentals, AnAccidentalAboveOrBelowTheStaffIsAlsoAMark) {
  // The first three signs set the note's accidental and also add an effect that keeps the glyph
  // code. A double sharp has no such effect, so it alters the note without counting as a mark.
  const MarkCase cases[] = {
      {"sharp above", 35, -12, 1, ACCIDENTAL_MARK_SHARP},
      {"flat above", 98, -12, 3, ACCIDENTAL_MARK_FLAT},
      {"parenthesised natural below", 310, 4, 0, ACCIDENTAL_MARK_NATURAL},
      {"double sharp above", 220, -12, 4, 0},
  };
  float x = 150;
  for (const MarkCase& c : cases) {
    SCOPED_TRACE(c.name);
    const long note = AddNote(x, -6);
    AddAccidental(c.code, x - 2, c.position);
    ApplyBarAccidentals(document_, page_(), bar());
    EXPECT_EQ(symbol(note).accidental, c.accidental);
    // For the double sharp this asks for effect 0, which must not be found.
    EXPECT_EQ(HasEffect(&symbol(note), c.effect), c.effect != 0);
    EXPECT_EQ(symbol(note).accidentalIsMark, c.effect != 0 ? 1 : 0);
    if (c.effect) { EXPECT_EQ(FindEffect(&symbol(note), c.effect)->glyphCode, c.code); }
    // The notes share one bar, which is passed over again in each round; the 80 units keep a sign
    // away from the notes of other rounds.
    x += 80;
  }
}

// A segno drawn with paths reads as a double sharp over three spaces tall;
// over the staff above a note, or beside a note in the top space, it is no
// accidental of either.
TEST_F(NoteAccidentals, ASegnoShapedDoubleSharpIsNoAccidental) {
  const struct {
    const char* name;
    int position;  // of the sign's middle; the note is on position -6
  } cases[] = {{"over the staff", -14}, {"at the note's height", -6}};
  float x = 150;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const long note = AddNote(x, -6);
    const float y = PositionOnStaff(0, c.position);
    // 34 units tall is 3.4 spaces. The sign ends 2 units before the head, so in the second case
    // its place alone would make it the note's accidental.
    const long sign = AddGlyph(220, {x - 24, y - 17, x - 2, y + 17}, x - 24, y);
    ApplyBarAccidentals(document_, page_(), bar());
    EXPECT_EQ(symbol(note).accidental, -1);
    EXPECT_EQ(symbol(note).accidentalIsMark, 0);
    // The sign is used up all the same, though no note takes it.
    EXPECT_EQ(glyph(sign).used, 1);
    x += 80;
  }
}

TEST_F(NoteAccidentals, AnAccidentalAmongFiguresUnderTheStaffIsNoMark) {
  enum Digit { kGlyph, kWord };
  struct Case {
    const char* name;
    int position;  // of the accidental; the note is on position -6 at x 300
    Digit digit;
    float digitX;
    int digitPosition;
    long digitBar;
    int32_t accidental;
  };
  // Below the staff, a digit in the same row, even one from the next bar, or one 20 units higher
  // in the same column makes the sign a figure, and the note stays bare. A digit 60 units lower
  // does not, nor does a digit in its row when both are above the staff.
  const Case cases[] = {
      {"a digit further along its row", 4, kGlyph, 360, 4, 0, -1},
      {"a digit of the next bar's figures in its row", 4, kGlyph, 560, 4, 1, -1},
      {"a digit over it in its column", 8, kGlyph, 298, 4, 0, -1},
      {"a word of digits in its row", 4, kWord, 360, 4, 0, -1},
      {"a digit under it two rows down", 4, kGlyph, 298, 16, 0, 1},
      {"above the staff, a digit in its row", -12, kGlyph, 360, -12, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh page, or the digits of earlier cases would still stand in the row.
    TearDown();
    SetUp();
    const long note = AddNote(300, -6);
    AddAccidental(35, 298, c.position);
    const float y = PositionOnStaff(0, c.digitPosition);
    // A figure can come as a glyph or as a word of text, and either must be noticed.
    if (c.digit == kGlyph)
      AddGlyph('6', {c.digitX, y - 5, c.digitX + 7, y + 5}, c.digitX, y, c.digitBar);
    else
      AddWord("6", c.digitX, y);
    ApplyBarAccidentals(document_, page_(), bar());
    EXPECT_EQ(symbol(note).accidental, c.accidental);
    EXPECT_EQ(HasEffect(&symbol(note), ACCIDENTAL_MARK_SHARP), c.accidental == 1);
    // The accidental was added first, so it is glyph 0 of the bar. It is used up whether or not
    // the note takes it.
    EXPECT_EQ(glyph(0).used, 1);
  }
}

TEST_F(NoteAccidentals, AMarkSkipsGraceNotesAndNotesWithAccidentals) {
  const long grace = AddNote(300, -6);
  symbol(grace).isGrace = 1;
  const long sharp = AddNote(302, -6);
  symbol(sharp).accidental = 1;
  // The three heads stand within 4 units of one another under the flat, but only this one is
  // neither a grace note nor already altered.
  const long plain = AddNote(304, -6);
  AddAccidental(98, 300, -12);
  ApplyBarAccidentals(document_, page_(), bar());
  EXPECT_EQ(symbol(grace).accidental, -1);
  EXPECT_EQ(symbol(sharp).accidental, 1);
  EXPECT_EQ(symbol(plain).accidental, 3);
  EXPECT_TRUE(HasEffect(&symbol(plain), ACCIDENTAL_MARK_FLAT));
}

TEST_F(NoteAccidentals, AnAccidentalOverAnOrnamentIsTheOrnaments) {
  const struct {
    int32_t code;
    int32_t ornamentAccidental;
  } cases[] = {{35, 1}, {98, 3}, {110, 0}};
  float x = 150;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const long note = AddNote(x, -6);
    ASSERT_TRUE(AddEffect(&symbol(note), ORNAMENT_DOWN_MORDENT, 0, {x, 70, x + 15, 80}, 0, 0));
    // Inside the ornament's width and overlapping its top by 4 units, from y 70 to 74. The
    // ornament takes the sign before the note below can, so the note stays at -1.
    AddGlyph(c.code, {x + 3, 58, x + 9, 74}, x + 3, 66);
    ApplyBarAccidentals(document_, page_(), bar());
    EXPECT_EQ(FindEffect(&symbol(note), ORNAMENT_DOWN_MORDENT)->ornamentAccidental, c.ornamentAccidental);
    EXPECT_EQ(symbol(note).accidental, -1);
    x += 80;
  }
}

}  // namespace note_accidentals_test
