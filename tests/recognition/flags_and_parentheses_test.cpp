// Flags beside stems divide the durations of the stem's notes; closing
// parentheses put a note, or its accidental, in parentheses.
#include <gtest/gtest.h>

#include "recognition/accidentals/accidentals.h"
#include "recognition/records/symbol_lists.h"
#include "tests/recognition/modifier_bar.h"

namespace flags_and_parentheses_test {

using Flags = ModifierBar;
using Parentheses = ModifierBar;

struct FlagCase {
  int32_t code;
  bool stemDown;
  int32_t ticks;
};

TEST_F(Flags, AFlagDividesTheDurationsOfItsStem) {
  const FlagCase cases[] = {
      {106, false, 20160}, {107, false, 10080}, {257, false, 5040}, {258, false, 2520}, {259, false, 1260},
      {74, true, 20160},   {75, true, 10080},   {240, true, 5040},  {261, true, 2520},  {262, true, 1260},
  };
  float x = 150;
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(c.code);
    const long note = AddNote(x, -3, 0, 0, c.stemDown);
    const float flagX = c.stemDown ? x : x + 12;
    const long flag = AddGlyph(c.code, {flagX, 70, flagX + 8, 100}, flagX, 100);
    ASSERT_TRUE(AttachFlag(bar(), &glyph(flag)));
    EXPECT_EQ(symbol(note).displayedDuration, c.ticks);
    EXPECT_EQ(symbol(note).realDuration, c.ticks);
    EXPECT_EQ(symbol(note).compatibleDuration, c.ticks);
    EXPECT_EQ(symbol(note).flagAttached, 1);
    x += 30;
  }
}

TEST_F(Flags, EveryHeadOfTheStemTakesTheFlagAndTheStemReachesIt) {
  const long lower = AddNote(300, -1);
  const long upper = AddNote(300, -3);
  symbol(upper).note.stemUniqueId = symbol(lower).note.stemUniqueId;
  const long other = AddNote(330, -1);
  const long flag = AddGlyph(107, {312, 80, 320, 100}, 312, 100);
  ASSERT_TRUE(AttachFlag(bar(), &glyph(flag)));
  EXPECT_EQ(symbol(lower).displayedDuration, 10080);
  EXPECT_EQ(symbol(upper).displayedDuration, 10080);
  EXPECT_EQ(symbol(other).displayedDuration, kQuarter);
  // The lower head at y 135: its stem rose to 100, now to the flag's top.
  EXPECT_FLOAT_EQ(symbol(lower).note.stemTop, 80);
  EXPECT_FLOAT_EQ(symbol(lower).note.stemLength, 55);
}

struct HollowHeadCase {
  const char* name;
  bool lowerHollow;   // the stem's lower head is a half head too
  int32_t upperTicks;  // the upper (half) head after the flag
};

// Two voices' stems drawn along one line: a half head above and a black
// head below, the flag at the line's end the black head's. A half head
// carries no flag; on a stem of half heads only, the flag is still taken.
TEST_F(Flags, AHalfHeadBesideBlackHeadsOnTheStemKeepsItsValue) {
  const HollowHeadCase cases[] = {
      {"half above a black head", false, 2 * kQuarter},
      {"half heads only", true, kQuarter},
  };
  for (const HollowHeadCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    const long lower = AddNote(300, -1);
    const long upper = AddNote(300, -3);
    symbol(upper).note.stemUniqueId = symbol(lower).note.stemUniqueId;
    for (long head : {upper, lower}) {
      if (head == lower && !c.lowerHollow) continue;
      RecSymbol& s = symbol(head);
      s.displayedDuration = s.realDuration = s.compatibleDuration = 2 * kQuarter;
    }
    const long flag = AddGlyph(106, {312, 80, 320, 100}, 312, 100);
    ASSERT_TRUE(AttachFlag(bar(), &glyph(flag)));
    EXPECT_EQ(symbol(upper).displayedDuration, c.upperTicks);
    EXPECT_EQ(symbol(upper).compatibleDuration, c.upperTicks);
    EXPECT_EQ(symbol(lower).displayedDuration, c.lowerHollow ? kQuarter : kQuarter / 2);
  }
}

TEST_F(Flags, AStemWithItsFlagOnAHeadWhoseStemWasNotFound) {
  const long note = AddNote(300, -3);
  symbol(note).note.hasStem = 0;
  symbol(note).note.stemNotFound = 1;
  symbol(note).note.stemDown = 1;
  const long flag = AddGlyph(1361, {311, 90, 320, 125}, 312, 125);
  ASSERT_TRUE(AttachFlag(bar(), &glyph(flag)));
  const RecSymbol& s = symbol(note);
  EXPECT_EQ(s.note.stemDown, 0);
  EXPECT_EQ(s.note.stemNotFound, 0);
  EXPECT_EQ(s.note.stemUniqueId, glyph(flag).pdfIndex);
  EXPECT_FLOAT_EQ(s.note.stemLength, 35);
  EXPECT_EQ(s.displayedDuration, 10080);
}

// Heads whose stem was looked for and not found keep the stem id 0, as do
// heads that never have a stem (a whole note): they share no stem, so a flag
// taken by one of them is no other's.
TEST_F(Flags, HeadsWithoutAFoundStemShareNoFlag) {
  const struct {
    const char* name;
    int32_t code;
    float flagTop, flagBottom;
  } cases[] = {
      {"flag alone", 106, 90, 110},
      {"stem drawn with its flag", 1361, 90, 125},
  };
  float x = 110;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto stemless = [&](float at, int position) {
      const long n = AddNote(at, position);
      RecSymbol& s = symbol(n);
      s.note.stemUniqueId = 0;
      s.note.stemNotFound = 1;
      s.note.stemTop = s.note.stemBottom = 0;
      return n;
    };
    const long flagged = stemless(x, -3);
    const long chordHead = stemless(x, -5);  // same x: a stem glyph serves it
    const long elsewhere = stemless(x + 60, -3);
    const long whole = AddNote(x + 120, -3);
    symbol(whole).glyphCode = 119;
    symbol(whole).note.stemUniqueId = 0;
    symbol(whole).note.hasStem = 0;
    const long wholeAtX = AddNote(x, 1);
    symbol(wholeAtX).glyphCode = 119;
    symbol(wholeAtX).note.stemUniqueId = 0;
    symbol(wholeAtX).note.hasStem = 0;
    const long flag = AddGlyph(c.code, {x + 11, c.flagTop, x + 20, c.flagBottom}, x + 12, c.flagBottom);
    ASSERT_TRUE(AttachFlag(bar(), &glyph(flag)));
    const bool withStem = c.code == 1361;
    EXPECT_EQ(symbol(flagged).displayedDuration, withStem ? kQuarter / 4 : kQuarter / 2);
    EXPECT_EQ(symbol(chordHead).displayedDuration, withStem ? kQuarter / 4 : kQuarter);
    EXPECT_EQ(symbol(elsewhere).displayedDuration, kQuarter);
    EXPECT_EQ(symbol(elsewhere).flagAttached, 0);
    EXPECT_EQ(symbol(whole).displayedDuration, kQuarter);
    EXPECT_EQ(symbol(wholeAtX).displayedDuration, kQuarter);
    EXPECT_EQ(symbol(wholeAtX).flagAttached, 0);
    x += 200;
  }
}

TEST_F(Flags, NoNoteTakesAFlagOfTheWrongSideOrFarFromItsStem) {
  const struct {
    const char* name;
    bool stemDown;
    bool hasStem;
    float flagX;
  } cases[] = {
      {"up flag on a stem down", true, true, 312},
      {"stemless head", false, false, 312},
      {"a space and a half away", false, true, 327},
  };
  float x = 150;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const long note = AddNote(x, -3, 0, 0, c.stemDown);
    symbol(note).note.hasStem = c.hasStem;
    const float flagX = x + c.flagX - 300;
    const long flag = AddGlyph(106, {flagX, 80, flagX + 8, 100}, flagX, 100);
    EXPECT_FALSE(AttachFlag(bar(), &glyph(flag)));
    EXPECT_EQ(symbol(note).displayedDuration, kQuarter);
    x += 60;
  }
}

// The note at position -3 has its head at y 125 and its stem up to 90, or
// down to 160 (spacing 10). A flag floating more than a space beyond that
// end (the note of a metronome mark above the staff) is not its flag.
TEST_F(Flags, AFlagAloneHangsAtItsStemsEnd) {
  const struct {
    const char* name;
    bool stemDown;
    float top, bottom;
    bool taken;
  } cases[] = {
      {"up flag from the stem's end down", false, 90, 110, true},
      {"up flag ending just within a space above the stem", false, 62, 82, true},
      {"up flag two spaces above the stem", false, 50, 70, false},
      {"down flag up to the stem's end", true, 140, 160, true},
      {"down flag starting just within a space below the stem", true, 168, 188, true},
      {"down flag two spaces below the stem", true, 180, 200, false},
  };
  float x = 150;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const long note = AddNote(x, -3, 0, 0, c.stemDown);
    const float flagX = c.stemDown ? x : x + 12;
    const long flag = AddGlyph(c.stemDown ? 74 : 106, {flagX, c.top, flagX + 8, c.bottom}, flagX, c.bottom);
    EXPECT_EQ(AttachFlag(bar(), &glyph(flag)), c.taken);
    EXPECT_EQ(symbol(note).displayedDuration, c.taken ? kQuarter / 2 : kQuarter);
    x += 60;
  }
}

// Two voices' stems drawn at one x (a quarter's long stem passing the end of
// an eighth's short one, as in a guitar part): the flag alone belongs to the
// stem ending at it, whichever head the bar lists first. The upper head
// (position -3, y 125) has its stem up to 70, the lower one (position -1,
// y 135) up to 100.
TEST_F(Flags, OfTwoStemsAtOneXTheFlagGoesToTheOneEndingAtIt) {
  const struct {
    const char* name;
    bool upperFirst;
    float flagTop;
    bool upperTakes;
  } cases[] = {
      {"flag at the short stem's end, long stem listed first", true, 100, false},
      {"flag at the short stem's end, short stem listed first", false, 100, false},
      {"flag at the long stem's end", true, 70, true},
      {"flag at the long stem's end, short stem listed first", false, 70, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    long upper = -1, lower = -1;
    for (int k = 0; k < 2; ++k) {
      if ((k == 0) == c.upperFirst)
        upper = AddNote(300, -3);
      else
        lower = AddNote(300, -1);
    }
    symbol(upper).note.stemTop = 70;
    symbol(upper).note.stemLength = 55;
    const long flag = AddGlyph(106, {312, c.flagTop, 320, c.flagTop + 25}, 312, c.flagTop + 25);
    ASSERT_TRUE(AttachFlag(bar(), &glyph(flag)));
    EXPECT_EQ(symbol(upper).displayedDuration, c.upperTakes ? kQuarter / 2 : kQuarter);
    EXPECT_EQ(symbol(lower).displayedDuration, c.upperTakes ? kQuarter : kQuarter / 2);
  }
}

// Two voices stemmed up at one x: a half head above, its stem up to 80,
// and a black head below whose stem ends at the half head, where its flag
// hangs. The flag is the stem's that ends at it, whichever head comes
// first in the bar; the half head keeps its value.
TEST_F(Flags, AFlagGoesToTheStemEndingAtItNotOneAtTheSameXPassingBy) {
  for (bool halfFirst : {true, false}) {
    SCOPED_TRACE(halfFirst ? "half head first" : "black head first");
    TearDown();
    SetUp();
    long half = -1, black = -1;
    for (int k = 0; k < 2; ++k) {
      if ((k == 0) == halfFirst) {
        half = AddNote(300, -5);  // head at 115, stem up to 80
        RecSymbol& s = symbol(half);
        s.displayedDuration = s.realDuration = s.compatibleDuration = 2 * kQuarter;
      } else {
        black = AddNote(300, 3);  // head at 155
        symbol(black).note.stemTop = 117;
      }
    }
    const long flag = AddGlyph(106, {312, 117, 320, 140}, 312, 140);
    ASSERT_TRUE(AttachFlag(bar(), &glyph(flag)));
    EXPECT_EQ(symbol(black).displayedDuration, kQuarter / 2);
    EXPECT_EQ(symbol(half).displayedDuration, 2 * kQuarter);
  }
}

struct DoubledFlagCase {
  const char* name;
  bool ownStems;  // the two heads stand on stems of their own (two voices)
  int32_t upperTicks, lowerTicks;
};

// Two heads a third apart at one x, stems down, and two eighth flags drawn
// one over the other at the stems' end. Two voices' stems drawn along one
// another carry a flag each: each note becomes an eighth, not one of them a
// sixteenth and the other a quarter. On one stem (a chord) both flags are
// that stem's.
TEST_F(Flags, AFlagDrawnOverAnotherGoesToTheStemWithoutOne) {
  const DoubledFlagCase cases[] = {
      {"two voices' stems", true, kQuarter / 2, kQuarter / 2},
      {"one stem", false, kQuarter / 4, kQuarter / 4},
  };
  for (const DoubledFlagCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    const long upper = AddNote(300, -3, 0, 0, true);
    const long lower = AddNote(300, -1, 0, 0, true);
    if (!c.ownStems) symbol(upper).note.stemUniqueId = symbol(lower).note.stemUniqueId;
    for (int i = 0; i < 2; ++i) {
      const long flag = AddGlyph(74, {300, 150, 308, 170}, 300, 170);
      ASSERT_TRUE(AttachFlag(bar(), &glyph(flag)));
    }
    EXPECT_EQ(symbol(upper).displayedDuration, c.upperTicks);
    EXPECT_EQ(symbol(lower).displayedDuration, c.lowerTicks);
  }
}

struct ParenthesisCase {
  const char* name;
  int32_t code;
  FloatRect box;
  bool taken;
  uint8_t inParentheses, precaution;
};

// The note stands at 300-312 with its sharp at 284-292.
TEST_F(Parentheses, AParenthesisAfterTheHeadOrBeforeIt) {
  const ParenthesisCase cases[] = {
      {"closing, right of the head", 41, {314, 115, 318, 135}, true, 1, 0},
      {"closing, between accidental and head", 41, {294, 115, 298, 135}, true, 0, 1},
      {"closing, left of the accidental", 41, {278, 115, 282, 135}, false, 0, 0},
      {"closing, above the head", 41, {314, 80, 318, 110}, false, 0, 0},
      {"opening", 40, {314, 115, 318, 135}, false, 0, 0},
      {"a pair around the head", 513, {296, 115, 316, 135}, true, 1, 0},
      {"a pair around the accidental", 513, {280, 115, 297, 135}, true, 0, 1},
  };
  for (const ParenthesisCase& c : cases) {
    SCOPED_TRACE(c.name);
    const long note = AddNote(300, -3);
    symbol(note).accidental = 1;
    symbol(note).accidentalGap = 8;
    const long p = AddGlyph(c.code, c.box, c.box.left, c.box.bottom);
    EXPECT_EQ(AttachParenthesis(bar(), &glyph(p)), c.taken);
    EXPECT_EQ(symbol(note).inParentheses, c.inParentheses);
    EXPECT_EQ(symbol(note).precaution, c.precaution);
    RemoveSymbolFromBar(bar(), note);
  }
}

// Two notes at one height: a parenthesis closes the one nearest left of
// it, not the bar's first.
TEST_F(Parentheses, AParenthesisBelongsToTheNearestNoteLeftOfIt) {
  const long first = AddNote(200, -3);
  const long second = AddNote(300, -3);
  symbol(second).accidental = 1;
  symbol(second).accidentalGap = 8;
  const long courtesy = AddGlyph(41, {294, 115, 298, 135}, 294, 135);
  ASSERT_TRUE(AttachParenthesis(bar(), &glyph(courtesy)));
  EXPECT_EQ(symbol(second).precaution, 1);
  const long closing = AddGlyph(41, {314, 115, 318, 135}, 314, 135);
  ASSERT_TRUE(AttachParenthesis(bar(), &glyph(closing)));
  EXPECT_EQ(symbol(second).inParentheses, 1);
  EXPECT_EQ(symbol(first).inParentheses, 0);
  EXPECT_EQ(symbol(first).precaution, 0);
}

}  // namespace flags_and_parentheses_test
