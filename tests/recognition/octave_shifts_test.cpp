// Octave shifts: the kinds their glyphs and texts start, the octave change
// of a clef under a mark, and the end mark a dashed line gives.
#include <gtest/gtest.h>

#include <string>

#include "recognition/directions/directions.h"
#include "recognition/endings/endings.h"
#include "tests/recognition/ending_page.h"

namespace octave_shifts_test {

using OctaveShiftKinds = EndingPage;

// Start kinds are the odd numbers 29 to 35, and the matching end kind is the start plus one, which
// later tests rely on. The words 8va, 8vb, 15ma and 15mb give the same four kinds in the same
// order.
TEST_F(OctaveShiftKinds, GlyphsStartTheirShift) {
  struct Case {
    int32_t glyph, kind;
  };
  for (const Case& c : {Case{195, 29}, Case{215, 31}, Case{337, 33}, Case{336, 35}})
    EXPECT_EQ(CvtConvertedGlyphEnOctaveShift(c.glyph), c.kind) << c.glyph;
  // Checked before the bad glyph is tried, so the single error counted below can only come from
  // that glyph.
  EXPECT_TRUE(errors_.empty());
  // A glyph that is no octave mark gives 0 and also reports an error, so callers can test the
  // result against 0.
  EXPECT_EQ(CvtConvertedGlyphEnOctaveShift(38), 0);
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0], "pdfoctaveshift: CvtConvertedGlyphEnOctaveShift mauvais caractere");
}

TEST(OctaveShiftText, NamesTheWholeTextInAnyCase) {
  struct Case {
    std::u16string text;
    int32_t kind;
  };
  const Case cases[] = {{u"8va", 29}, {u"8VA", 29}, {u"8vb", 31}, {u"15ma", 33}, {u"15MB", 35},
                        {u"8va.", 0}, {u"8", 0},    {u"", 0},     {u"loco", 0}};
  // The whole text must match, so a trailing dot gives 0. A bare "8" also gives 0 here; it becomes
  // a shift only through ClassifyDirectionWord, which looks for a line after it.
  for (const Case& c : cases) EXPECT_EQ(OctaveShiftTextKind(c.text), c.kind) << std::string(c.text.begin(), c.text.end());
}

using ClefOctave = EndingPage;

TEST_F(ClefOctave, AMarkOnAClefSetsItsOctaveUpForAbove) {
  // An "8" above the clef sounds up, as the 8va glyph does.
  struct Case {
    int32_t glyph;
    float x;
    bool applied;
    int8_t octave;
  };
  // An 8 moves the clef by one octave and a 15 by two, positive for up. The last two rows leave it
  // at 0: one mark stands 95 units from the clef's x, the other is no octave glyph.
  const Case cases[] = {{195, 110, true, 1},  {215, 110, true, -1}, {337, 110, true, 2}, {336, 110, true, -2},
                        {195, 200, false, 0}, {38, 110, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.glyph);
    // The framework runs SetUp once per test, not per case, so the page is freed and rebuilt by
    // hand. The framework's own TearDown then frees the page of the last case.
    TearDown();
    SetUp();
    AddClef(0, 105);
    // A copy of the symbol, so the call gets a mark that is separate from the one in the bar's
    // list.
    RecSymbol mark = *AddSymbol(0, kSymbolDirection, c.glyph, c.x, 90, 10);
    EXPECT_EQ(ApplyOctaveToClef(bar(0), &mark), c.applied);
    EXPECT_EQ(SymbolAt(bar(0)->symbols, 0)->clef.offsetOctave, c.octave);
  }
}

using OctaveShiftExtent = EndingPage;

TEST_F(OctaveShiftExtent, An8vaOverAClefBecomesTheClefsOctave) {
  AddClef(0, 105);
  AddOctaveMark(0, 195, 110, 90);
  ExtendOctaveShifts(document_, page_());
  EXPECT_EQ(SymbolAt(bar(0)->symbols, 0)->clef.offsetOctave, 1);
  // The used mark keeps its place in the list and only loses its kind, so indices into the bar's
  // symbols stay valid.
  EXPECT_EQ(SymbolAt(bar(0)->symbols, 1)->kind, kSymbolUnidentified);
  // A mark taken over by a clef starts no shift, so it gets no end either.
  EXPECT_TRUE(Directions(30).empty());
}

TEST_F(OctaveShiftExtent, EndsAtTheLastOfItsDashes) {
  AddOctaveMark(1, 195, 320, 85);
  // Dashes of 10 units with gaps of 5: 340 to 350, 355 to 365, and so on up to 400 to 410.
  for (int d = 0; d < 5; ++d) AddHorizontalLine(340.0f + 15 * d, 350.0f + 15 * d, 84);
  ExtendOctaveShifts(document_, page_());
  const std::vector<RecSymbol> ends = Directions(30);
  ASSERT_EQ(ends.size(), 1u);
  // The end symbol sits an eighth of an interline before the last dash's right edge, while its box
  // reaches the full 410.
  EXPECT_FLOAT_EQ(ends[0].xPage, 410 - kSpacing / 8);
  EXPECT_FLOAT_EQ(ends[0].yPage, 85);
  EXPECT_FLOAT_EQ(ends[0].direction.directionBox.left, 320);
  EXPECT_FLOAT_EQ(ends[0].direction.directionBox.right, 410);
  // Every dash taken into the shift is switched off, so it no longer counts as a free horizontal
  // line.
  for (long d = 0; d < 5; ++d) EXPECT_EQ(Horizontal(d)->active, 0) << d;
  EXPECT_EQ(Directions(29).size(), 1u);
}

TEST_F(OctaveShiftExtent, WithoutADashEndsOneInterlineAfterTheMark) {
  struct Case {
    int32_t glyph;
    int32_t endKind;
  };
  for (const Case& c : {Case{195, 30}, Case{215, 32}, Case{337, 34}, Case{336, 36}}) {
    SCOPED_TRACE(c.glyph);
    TearDown();
    SetUp();
    AddOctaveMark(1, c.glyph, 320, 85);
    ExtendOctaveShifts(document_, page_());
    const std::vector<RecSymbol> ends = Directions(c.endKind);
    ASSERT_EQ(ends.size(), 1u);
    // With no dash to follow, the line is taken to end one interline after the mark, and the same
    // eighth is then taken off.
    EXPECT_FLOAT_EQ(ends[0].xPage, 320 + kSpacing - kSpacing / 8);
  }
}

TEST_F(OctaveShiftExtent, ASolidStretchEndsTheDashedLine) {
  AddOctaveMark(1, 195, 320, 85);
  AddHorizontalLine(340, 350, 84);
  // At 65 units this is no dash, but it still belongs to the shift: the end is measured from its
  // right edge at 420.
  AddHorizontalLine(355, 420, 84);  // longer than a dash
  AddHorizontalLine(425, 435, 84);
  ExtendOctaveShifts(document_, page_());
  const std::vector<RecSymbol> ends = Directions(30);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_FLOAT_EQ(ends[0].xPage, 420 - kSpacing / 8);
  // The dash after the solid stretch was never reached, so it stays free.
  EXPECT_EQ(Horizontal(2)->active, 1);
}

TEST_F(OctaveShiftExtent, ADashedLineIntoTheNextBarEndsThere) {
  AddOctaveMark(1, 215, 460, 160);
  // The last dash runs from 555 to 565, which lies in the bar after the one holding the mark.
  for (int d = 0; d < 6; ++d) AddHorizontalLine(480.0f + 15 * d, 490.0f + 15 * d, 159);
  ExtendOctaveShifts(document_, page_());
  // Only the start mark remains in its own bar; the end is stored in the bar where the dashes
  // stop.
  EXPECT_EQ(CountSymbols(bar(1)->symbols), 1);
  ASSERT_EQ(CountSymbols(bar(2)->symbols), 1);
  EXPECT_EQ(SymbolAt(bar(2)->symbols, 0)->direction.directionKind, 32);
}

TEST_F(OctaveShiftExtent, EveryMarkOfABarGetsItsOwnEnd) {
  // The second mark's end lands in front of the first mark's end; both
  // marks are still seen.
  AddOctaveMark(1, 195, 400, 85);
  // Added after the mark to its right, and without dashes, so both ends come from the
  // one-interline rule.
  AddOctaveMark(1, 195, 320, 85);
  ExtendOctaveShifts(document_, page_());
  EXPECT_EQ(Directions(30).size(), 2u);
}


using OctaveShiftWords = EndingPage;

TEST_F(OctaveShiftWords, AWordStartsAShiftThatEndsAtItsDashes) {
  struct Case {
    std::u16string text;
    int32_t kind;
  };
  for (const Case& c : {Case{u"8va", 29}, Case{u"8VB", 31}, Case{u"15ma", 33}, Case{u"15mb", 35}}) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    TearDown();
    SetUp();
    RecWord* word = AddWord(c.text, 320, 85, 12);
    for (int d = 0; d < 5; ++d) AddHorizontalLine(345.0f + 15 * d, 355.0f + 15 * d, 84);
    // One call makes both the start and its end; unlike the glyph marks, words need no
    // ExtendOctaveShifts here.
    ASSERT_TRUE(ClassifyDirectionWord(page_(), document_, word));
    EXPECT_EQ(WordAt(page_()->words, 0)->category, kWordDirection);
    const std::vector<RecSymbol> starts = Directions(c.kind);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_FLOAT_EQ(starts[0].xPage, 320 - kSpacing / 4);  // a little left of its text
    EXPECT_EQ(starts[0].direction.fromText, 1);
    const std::vector<RecSymbol> ends = Directions(c.kind + 1);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_FLOAT_EQ(ends[0].xPage, 415 - kSpacing / 8);
    // The box begins at the start symbol's x, a quarter interline left of the word, and not at the
    // word itself.
    EXPECT_FLOAT_EQ(ends[0].direction.directionBox.left, 320 - kSpacing / 4);
    EXPECT_FLOAT_EQ(ends[0].direction.directionBox.right, 415);
    for (long d = 0; d < 5; ++d) EXPECT_EQ(Horizontal(d)->active, 0) << d;
  }
}

TEST_F(OctaveShiftWords, WordsReadAgainLeaveNoEndBehind) {
  // The end belongs to the word's start: both go when the words are read
  // again, so a second reading does not pile up ends.
  AddWord(u"8va", 320, 85, 12);
  ASSERT_TRUE(ClassifyDirectionWord(page_(), document_, WordAt(page_()->words, 0)));
  ASSERT_EQ(Directions(30).size(), 1u);
  // Without dashes the interline is counted from the start symbol, not from the word: with a
  // spacing s this is 320 + 5/8 s.
  EXPECT_FLOAT_EQ(Directions(30)[0].xPage, 320 - kSpacing / 4 + kSpacing - kSpacing / 8);
  RemoveTextDirections(document_);
  EXPECT_TRUE(Directions(29).empty());
  EXPECT_TRUE(Directions(30).empty());
}

TEST_F(OctaveShiftWords, OtherTextsAndWordsOffTheStavesMakeNoShift) {
  AddWord(u"8vaa", 320, 85, 12);
  // One extra letter is enough to refuse the word, although it begins with a valid mark.
  EXPECT_FALSE(ClassifyDirectionWord(page_(), document_, WordAt(page_()->words, 0)));
  AddWord(u"8va", 950, 85, 12);  // right of the staff
  EXPECT_FALSE(ClassifyDirectionWord(page_(), document_, WordAt(page_()->words, 1)));
  // A refused word keeps its untreated category, so it is not lost as a direction that was never
  // made.
  EXPECT_EQ(WordAt(page_()->words, 1)->category, kWordUntreated);
  EXPECT_TRUE(Directions(29).empty());
  EXPECT_TRUE(Directions(30).empty());
}


TEST_F(OctaveShiftWords, ANumberAloneIsAShiftOnlyWithItsLineRightAfterIt) {
  // LilyPond writes "8" or "15" alone before the shift's line (its dashes
  // captured as one stroke); above the staff up, below it down.
  struct Case {
    const char* name;
    std::u16string text;
    float y;          // baseline; the staff spans 100-140
    float lineLeft;   // 0: no line; the number ends at 326 or 332
    int32_t kind;     // 0: no direction
  };
  const Case cases[] = {
      {"8 above", u"8", 85, 330, 29},
      {"15 above", u"15", 85, 336, 33},
      {"8 below", u"8", 165, 330, 31},
      {"8 without a line", u"8", 85, 0, 0},
      {"8 with a line far after it", u"8", 85, 360, 0},
      {"another number", u"7", 85, 330, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    RecWord* word = AddWord(c.text, 320, c.y, 12);
    // The line is placed 4 units above the baseline, level with the number. Starting at 330 it
    // leaves a gap of 4 after an "8" that ends at 326; starting at 360 the gap is 34 and the
    // number is refused.
    if (c.lineLeft > 0) AddHorizontalLine(c.lineLeft, c.lineLeft + 100, c.y - 4);
    // Kind 0 doubles as the expected refusal, so one comparison covers both sorts of case.
    EXPECT_EQ(ClassifyDirectionWord(page_(), document_, word), c.kind != 0);
    if (c.kind == 0) {
      EXPECT_TRUE(Directions(29).empty());
      EXPECT_TRUE(Directions(30).empty());
      continue;
    }
    EXPECT_EQ(Directions(c.kind).size(), 1u);
    const std::vector<RecSymbol> ends = Directions(c.kind + 1);
    ASSERT_EQ(ends.size(), 1u);
    // A single 100-unit stroke counts as the whole line here: starting at 330, the box must reach
    // 430.
    EXPECT_FLOAT_EQ(ends[0].direction.directionBox.right, c.lineLeft + 100);
  }
}

}  // namespace octave_shifts_test
