// Tuplet numbers and brackets: which texts are tuplet numbers and the ratio
// each gives, which of several numbers a line takes, a bracket found
// through its two halves or over its middle, the notes and rests a bracket
// gives its ratio to, and the weighing of small digits as fingerings.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "recognition/beams/beams.h"
#include "recognition/corrections/corrections.h"
#include "tests/recognition/beam_page.h"

namespace tuplet_brackets_test {

using TupletBrackets = BeamPage;

TEST_F(TupletBrackets, TextsThatAreTupletNumbersAndTheirRatio) {
  struct Case {
    std::u16string text;
    bool number;
    int16_t actual, normal;
    uint8_t colon;
  } cases[] = {
      {u"3", true, 3, 2, 0},    {u"3:2", true, 3, 2, 1},  {u"9", true, 9, 2, 0},    {u"2", true, 2, 3, 0},
      {u"4", true, 4, 6, 0},    {u"5", true, 5, 4, 0},    {u"7", true, 7, 4, 0},    {u"11", true, 11, 2, 0},
      {u"6:4", true, 6, 4, 1},  {u"8", false, 0, 0, 0},   {u"8:6", false, 0, 0, 0}, {u"1", false, 0, 0, 0},
      {u"12", false, 0, 0, 0},  {u"123456789012", false, 0, 0, 0}, {u"3:99999", false, 0, 0, 0},
      {u"(3)", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    Handle text = TextHandle(c.text);
    EXPECT_EQ(IsTupletNumberText(text), c.number);
    if (text) DisposeHandleBudget(text);
    // Found on the page with that ratio, or not at all.
    DisposeWordList(page_()->words);
    page_()->words = nullptr;
    std::string ascii(c.text.begin(), c.text.end());
    AddWord(ascii.c_str(), 250, 80);
    TupletRecord ratio{};
    ratio.actual = 99;
    RecWord* found = FindTupletNumber(document_, page_(), 250, 80, 0, 1.7f, 1, kSpacing, &ratio, false);
    EXPECT_EQ(found != nullptr, c.number);
    EXPECT_EQ(ratio.actual, c.actual) << "cleared when nothing is found";
    EXPECT_EQ(ratio.normal, c.normal);
    EXPECT_EQ(ratio.ratioWritten, c.colon);
  }
}

TEST_F(TupletBrackets, TheNumberLyingHigherRelativeToTheLineWinsThoughFarther) {
  const long nearBelow = AddWord("3", 250, 83);
  const long farAbove = AddWord("6", 250, 72);
  TupletRecord ratio;
  RecWord* found = FindTupletNumber(document_, page_(), 250, 80, 0, 1.7f, 1, kSpacing, &ratio, false);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->id, word(farAbove).id);
  EXPECT_EQ(ratio.actual, 6);
  // Once the higher one is taken, the other is found.
  word(farAbove).category = kWordFingering;
  EXPECT_EQ(FindTupletNumber(document_, page_(), 250, 80, 0, 1.7f, 1, kSpacing, &ratio, false)->id,
            word(nearBelow).id);
}

TEST_F(TupletBrackets, HookedOrCorrectedWordsAreLeftOut) {
  const long number = AddWord("3", 250, 80);
  auto find = [&](bool anyWord) {
    TupletRecord ratio;
    return FindTupletNumber(document_, page_(), 250, 80, 0, 1.7f, 1, kSpacing, &ratio, anyWord) != nullptr;
  };
  word(number).bracketHooked = 1;
  EXPECT_FALSE(find(false));
  EXPECT_TRUE(find(true));
  word(number).bracketHooked = 0;
  AddCorrection(document_, 0, word(number).id, kCorrectionWord, kWordLyric, 0, false);
  EXPECT_FALSE(find(true)) << "the user made it a lyric";
  AddCorrection(document_, 0, word(number).id, kCorrectionWord, kWordTupletNumber, 0, false);
  EXPECT_TRUE(find(true)) << "the user made it a tuplet number";
}

TEST_F(TupletBrackets, ABracketIsFoundThroughItsHalvesOrOverItsMiddle) {
  struct Case {
    const char* name;
    float x1, x2;           // the line tried
    float numberX;          // the number, at the line's height
    float otherX1, otherX2; // the other half; 0 for none
    bool found;
    bool joinedIsOther;
  } cases[] = {
      {"broken around its number", 200, 240, 250, 260, 300, true, true},
      {"3 spacings without a joined half", 200, 230, 240, 0, 0, false, false},
      {"6 spacings with its number over the middle", 200, 260, 230, 0, 0, true, false},
      {"a number too far from the middle", 200, 260, 190, 0, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DisposeWordList(page_()->words);
    page_()->words = nullptr;
    DisposeHandleAndClear(&page_()->obliqueLines);
    AddWord("3", c.numberX, 80);
    const long line = AddLine(c.x1, 80, c.x2, 80, 1);
    const long other = c.otherX2 > 0 ? AddLine(c.otherX1, 80, c.otherX2, 80, 1) : -1;
    ObliqueLine* joined = nullptr;
    RecWord* number = nullptr;
    TupletRecord ratio;
    EXPECT_EQ(FindTupletBracketNumber(document_, page_(), &this->line(line), &joined, &number, &ratio), c.found);
    if (!c.found) continue;
    EXPECT_EQ(joined, c.joinedIsOther ? &this->line(other) : &this->line(line));
    EXPECT_EQ(ratio.actual, 3);
  }
}

// Notes of one beam on both staves of a system under a hooked bracket.
TEST_F(TupletBrackets, ABracketOverABeamMarksEveryNoteOfTheBeamInTheSystem) {
  SetSystems(0, {{0, 1}});
  for (int staff = 0; staff < 2; ++staff) {
    for (float x : {200.0f, 230.0f, 260.0f}) Add(Note(x), 0, staff)->beamUniqueId = 7;
    Add(Note(400), 0, staff)->beamUniqueId = 7;  // the same beam, beyond the bracket
  }
  Add(Note(240), 0, 0)->beamUniqueId = 8;  // another beam inside the span
  Add(Rest(245, kQuarterTicks), 0, 0);
  const long number = AddWord("3", 235, 72);
  const long bracket = AddLine(195, 80, 275, 80, 1);
  AddVerticalLine(0, 195, 80, 88);  // the hook down to the notes
  TupletRecord ratio{0, 3, 2, 0, 0, {}};
  ASSERT_TRUE(AttachTupletToNotes(document_, page_(), &line(bracket), &line(bracket), &word(number), &ratio));
  EXPECT_EQ(ratio.applied, 1);
  EXPECT_EQ(line(bracket).state, OBLIC_LINE_PROCESSED_AS_TUPLET);
  auto symbol = [&](int staff, long i) { return *SymbolAt(bar(0, staff)->symbols, i); };
  const int32_t expected[2][4] = {{1, 2, 3, 0}, {2, 2, 3, 0}};
  for (int staff = 0; staff < 2; ++staff)
    for (long i = 0; i < 4; ++i) {
      SCOPED_TRACE(testing::Message() << "staff " << staff << " note " << i);
      EXPECT_EQ(symbol(staff, i).tupletState, expected[staff][i]);
      EXPECT_EQ(symbol(staff, i).multiplicateur, i < 3 ? 3 : 0);
    }
  EXPECT_EQ(symbol(0, 4).tupletState, 0) << "another beam";
  EXPECT_EQ(symbol(0, 4).multiplicateur, 0);
  EXPECT_EQ(symbol(0, 5).kind, kSymbolRest);
  EXPECT_EQ(symbol(0, 5).tupletState, 0) << "a rest gets the ratio's own state";
  EXPECT_EQ(symbol(0, 5).multiplicateur, 3);
  EXPECT_EQ(symbol(0, 5).diviseur, 2);
}

TEST_F(TupletBrackets, UnbeamedNotesFromStartToEndTakeTheRatio) {
  Add(Note(200));
  RecSymbol clef = Note(215);
  clef.kind = kSymbolClef;
  Add(clef);
  Add(Rest(230, kQuarterTicks));
  Add(Note(260));
  const long number = AddWord("3", 235, 72);
  const long bracket = AddLine(195, 80, 275, 80, 1);
  AddVerticalLine(0, 195, 80, 88);
  TupletRecord ratio{0, 3, 2, 1, 0, {}};
  ASSERT_TRUE(AttachTupletToNotes(document_, page_(), &line(bracket), &line(bracket), &word(number), &ratio));
  const int32_t states[] = {1, 0, 2, 3};
  for (long i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(at(i).tupletState, states[i]);
    EXPECT_EQ(at(i).ratioWritten, i == 1 ? 0 : 1);
  }
}

// A bracket over three stem-up quarters (200, 250, 300; heads 12 wide) with
// a fourth head between them: a stem-down head pushed beside one of the
// tuplet's heads is another voice's note at the same onset (a held bass
// under a triplet) and keeps its value; a head standing apart, or one with
// its stem the tuplet's way, is the tuplet's.
TEST_F(TupletBrackets, AnotherVoicesHeadBesideTheTupletKeepsItsValue) {
  const struct {
    const char* name;
    float x;
    bool stemDown;
    bool inTuplet;
  } cases[] = {
      {"stem down, beside the first head", 215, true, false},
      {"stem down, beside the second head", 264, true, false},
      {"stem down, standing apart", 225, true, true},
      {"stem up, beside the first head", 215, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartAgain();
    std::vector<RecSymbol> notes = {Note(200), Note(250), Note(300), Note(c.x, c.stemDown)};
    std::sort(notes.begin(), notes.end(), [](const RecSymbol& a, const RecSymbol& b) { return a.xPage < b.xPage; });
    for (const RecSymbol& n : notes) Add(n);
    const long number = AddWord("3", 250, 72);
    const long bracket = AddLine(195, 80, 315, 80, 1);
    AddVerticalLine(0, 195, 80, 88);
    TupletRecord ratio{0, 3, 2, 0, 0, {}};
    ASSERT_TRUE(AttachTupletToNotes(document_, page_(), &line(bracket), &line(bracket), &word(number), &ratio));
    for (long i = 0; i < 4; ++i) {
      const RecSymbol& s = at(i);
      SCOPED_TRACE(s.xPage);
      const bool own = s.xPage != c.x;
      EXPECT_EQ(s.multiplicateur, own || c.inTuplet ? 3 : 0);
    }
    EXPECT_EQ(at(0).tupletState, 1);
    EXPECT_EQ(at(3).tupletState, 3);
  }
}

// A bracket over a 64th rest and a note of the upper voice, the lower
// voice's quarter rest standing under the 64th rest in its column: that
// rest, farther from the bracket, keeps its value, whichever of the two
// rests the bar lists first; a rest of the lower voice standing apart from
// the upper voice's symbols is under the span and takes the ratio.
TEST_F(TupletBrackets, AnotherVoicesRestInTheColumnOfTheTupletsRestKeepsItsValue) {
  const struct {
    const char* name;
    float lowerX;
    bool lowerFirst;
    bool lowerInTuplet;
  } cases[] = {
      {"under the tuplet's rest, listed after it", 200, false, false},
      {"under the tuplet's rest, listed before it", 200, true, false},
      {"standing apart", 225, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartAgain();
    RecSymbol upper = Rest(200, 2520);
    // Two spaces lower, in the staff's lower half.
    RecSymbol lower = Rest(c.lowerX, kQuarterTicks);
    lower.yPage += 20;
    lower.boxTop += 20;
    lower.boxBottom += 20;
    if (c.lowerFirst) Add(lower);
    Add(upper);
    if (!c.lowerFirst) Add(lower);
    Add(Note(250));
    const long number = AddWord("3", 225, 72);
    const long bracket = AddLine(195, 80, 265, 80, 1);
    AddVerticalLine(0, 195, 80, 88);
    TupletRecord ratio{0, 3, 2, 1, 0, {}};
    ASSERT_TRUE(AttachTupletToNotes(document_, page_(), &line(bracket), &line(bracket), &word(number), &ratio));
    for (long i = 0; i < 3; ++i) {
      const RecSymbol& s = at(i);
      const bool isLower = s.kind == kSymbolRest && s.displayedDuration == kQuarterTicks;
      SCOPED_TRACE(isLower ? "lower rest" : "tuplet's symbol");
      EXPECT_EQ(s.multiplicateur, isLower && !c.lowerInTuplet ? 0 : 3);
    }
    const long upperIndex = c.lowerFirst ? 1 : 0;
    EXPECT_EQ(at(upperIndex).tupletState, 1) << "the tuplet opens on its own rest";
  }
}

TEST_F(TupletBrackets, ABracketWhoseEndsFallInDifferentBarsMarksNothing) {
  Add(Note(450), 0);
  Add(Note(520), 1);
  const long number = AddWord("3", 490, 72);
  const long bracket = AddLine(445, 80, 535, 80, 1);
  AddVerticalLine(0, 445, 80, 88);
  TupletRecord ratio{0, 3, 2, 0, 0, {}};
  EXPECT_FALSE(AttachTupletToNotes(document_, page_(), &line(bracket), &line(bracket), &word(number), &ratio));
  EXPECT_EQ(at(0, 0).tupletState, 0);
  EXPECT_EQ(at(0, 1).tupletState, 0);
  EXPECT_EQ(at(0, 0).multiplicateur, 0);
  EXPECT_EQ(ratio.applied, 0);
}

TEST_F(TupletBrackets, TheSecondLoopPassMakesTheBracketsNumberATupletWord) {
  AddNotes(3);
  const long number = AddWord("3", 250, 72);
  AddLine(195, 80, 240, 80, 1);
  AddLine(260, 80, 290, 80, 1);
  AddVerticalLine(0, 195, 80, 88);
  DetectBeamsAndTuplets(document_, page_());
  EXPECT_EQ(word(number).category, kWordTupletNumber);
  EXPECT_FLOAT_EQ(word(number).relativeSize, 1.2f);
  EXPECT_EQ(at(0).tupletState, 1);
  EXPECT_EQ(at(2).tupletState, 3);
  EXPECT_EQ(document_->tupletBracketWidthSum.count, 1);
}

TEST_F(TupletBrackets, SmallDigitsAreWeighedAsFingeringsOrTupletNumbers) {
  // What lies under the digit "3".
  enum Under { kNothing, kFreeLine, kLedgerLine, kTakenLine };
  struct Case {
    const char* name;
    uint8_t fingeringOption;
    bool withWord;
    Under under;
    uint8_t before, after;
  } cases[] = {
      {"fingerings not read: cleared", 0, true, kFreeLine, 1, 0},
      {"a digit by a line: tuplet numbers", 1, true, kFreeLine, 1, 0},
      {"a digit without a line: fingerings", 1, true, kNothing, 0, 1},
      {"no candidate: unchanged", 1, false, kNothing, 1, 1},
      // A fingering over a note's ledger line, or over a stroke an
      // accidental took, stands by no bracket.
      {"a digit over a ledger line: fingerings", 1, true, kLedgerLine, 0, 1},
      {"a digit by a line another pass took: fingerings", 1, true, kTakenLine, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DisposeWordList(page_()->words);
    page_()->words = nullptr;
    DisposeHandleAndClear(&page_()->obliqueLines);
    DisposeHandleAndClear(&page_()->horizontalLines);
    document_->options.fingering = c.fingeringOption;
    document_->digitsAreFingerings = c.before;
    if (c.withWord) AddWord("3", 300, 90);
    if (c.under != kNothing) {
      const long index = AddLine(280, 88, 320, 88, 1);
      if (c.under == kTakenLine) line(index).state = OBLIC_LINE_PROCESSED_AS_DOUBLE_DIESE;
      // The ledger line's own record, made from the same object.
      LineRecord ledger;
      std::memset(&ledger, 0, sizeof ledger);
      ledger.pdfIndex = line(index).pdfIndex;
      ledger.left = 280;
      ledger.right = 320;
      ledger.top = 87.5f;
      ledger.bottom = 88.5f;
      ledger.ledger = c.under == kLedgerLine;
      ASSERT_TRUE(AppendRecord(&page_()->horizontalLines, &ledger, sizeof ledger));
    }
    WeighTupletDigits(document_);
    EXPECT_EQ(document_->digitsAreFingerings, c.after);
  }
}

// A tuplet printed without its bracket stands over the middle of its beam,
// on either side of the heads: here over heads whose stems go down to a
// beam seven spaces under the digit, too far for a bracket's reach.
TEST_F(TupletBrackets, ADigitOverTheMiddleOfABeamOfItsCountWeighsAsATupletNumber) {
  struct Case {
    const char* name;
    const char* digit;
    int notes;
    float digitX;
    uint8_t after;
  } cases[] = {
      {"3 over three beamed notes: tuplet numbers", "3", 3, 236, 0},
      {"3 over four beamed notes: fingerings", "3", 4, 251, 1},
      {"3 beside the group: fingerings", "3", 3, 330, 1},
      // A bar number or a measure repeat's count over an ordinary group.
      {"2 over two beamed notes: fingerings", "2", 2, 221, 1},
  };
  document_->options.fingering = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartAgain();
    for (int i = 0; i < c.notes; ++i) Add(Note(200 + 30.f * i, true));
    AddLine(200, 163, 200 + 30.f * (c.notes - 1), 163);
    AddWord(c.digit, c.digitX, 95);
    document_->digitsAreFingerings = !c.after;
    WeighTupletDigits(document_);
    EXPECT_EQ(document_->digitsAreFingerings, c.after);
  }
}

}  // namespace tuplet_brackets_test
