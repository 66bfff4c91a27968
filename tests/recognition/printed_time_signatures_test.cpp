// Documents drawn without a music font print their time signatures as
// text: number words inside a bar become the bar's time signature. Also
// the clef search on the page that the octave marks use.
#include "recognition/bars/bars.h"
#include "recognition/records/clef_pitch.h"
#include "recognition/texts/texts.h"
#include "tests/recognition/text_page.h"

namespace printed_time_signatures_test {

// Staff 0 runs from 100 (top line) to 140; digits 1.8 spacings high, one
// in each half of the staff, like abcm2ps prints them.
constexpr float kDigitSize = 18, kUpperBaseline = 119, kLowerBaseline = 139;

// Fixture for number words printed on a staff: words are put on the page, classified, and the
// symbols of their bar are then inspected. The page has staves of 10-unit spacing, with the first
// bar starting at x 100 and the second at 500.
class PrintedTimeSignatures : public TextPage {
 protected:
  void SetUp() override {
    TextPage::SetUp();
    // Number words become time signatures only with this producer kind; a test below sets it to 0
    // and the word gets another result.
    document_->producerKind = kProducerPathsAsSymbols;
    // Needed for numbers in any bar after the first: with 0 here, a number in the second bar is
    // refused.
    document_->options.timeSignatureChanges = 1;
  }
  // The box runs from one font size above the baseline down to the baseline, so an upper digit
  // covers y 101 to 119 and a lower one 121 to 139.
  bool Classify(long index) {
    RecWord* w = &word(index);
    return ClassifyWord(document_, page_(), w, {w->x, w->y - w->size, w->right, w->y});
  }
  long CountTimeSignatures(long barIndex, int staff = 0) {
    long count = 0;
    Handle symbols = bar(barIndex, staff)->symbols;
    for (long i = 0; i < CountSymbols(symbols); ++i) count += SymbolAt(symbols, i)->kind == kSymbolTimeSignature;
    return count;
  }
  // Looks on the first staff only. Tests assert the count before they dereference the result.
  const RecSymbol* Time(long barIndex) { return FindTimeSignature(bar(barIndex)->symbols); }
};

TEST_F(PrintedTimeSignatures, NumbersInTheUpperAndLowerHalfOfTheFirstBarAreNumeratorAndDenominator) {
  struct Case {
    const char* upper;  // null: none printed
    const char* lower;
    int16_t numerator, denominator;
  };
  // A half that is not printed stays 0 in the record, so a lone "3" gives 3 over 0.
  const Case cases[] = {{"2", "4", 2, 4}, {"12", "8", 12, 8}, {"3", nullptr, 3, 0}, {nullptr, "2", 0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.upper ? c.upper : "-") + "/" + (c.lower ? c.lower : "-"));
    // Each case needs a fresh page, or the time signature of the case before would take the new
    // numbers. Tearing down first keeps the calls paired with the framework's own.
    TearDown();
    SetUp();
    RecSymbol note = Note(200);
    note.XBar = 100;
    Add(note);
    std::vector<long> words;
    if (c.upper) words.push_back(Word(c.upper, 112, kUpperBaseline, kDigitSize, 122));
    if (c.lower) words.push_back(Word(c.lower, 112, kLowerBaseline, kDigitSize, 122));
    // The first word creates the symbol and the second fills its other half, which is why two
    // words still leave a count of 1.
    for (long w : words) {
      EXPECT_TRUE(Classify(w));
      EXPECT_EQ(word(w).category, kWordTimeSignatureNumber);
      // Size in staff spacings: 18 / 10.
      EXPECT_FLOAT_EQ(word(w).relativeSize, 1.8f);
    }
    ASSERT_EQ(CountTimeSignatures(0), 1);
    const RecSymbol* time = Time(0);
    EXPECT_EQ(time->timeSignature.numerator, c.numerator);
    EXPECT_EQ(time->timeSignature.denominator, c.denominator);
    // Made from the first word: at its left and bottom, its top the reference.
    EXPECT_FLOAT_EQ(time->xPage, 112);
    // Measured from the bar's left edge: 112 - 100.
    EXPECT_FLOAT_EQ(time->XBar, 12);
    EXPECT_FLOAT_EQ(time->timeSignature.referenceTop, (c.upper ? kUpperBaseline : kLowerBaseline) - kDigitSize);
    // Placed before the bar's note, and the content starts after it.
    EXPECT_EQ(&at(0), time);
    EXPECT_EQ(at(1).kind, kSymbolNote);
    // 122 is the right edge given to the words.
    EXPECT_GE(bar(0)->contentLeft, 122);
  }
}

// The "8" lies in the lower half, so it sets the denominator of the symbol already there; the
// numerator 3 stays and no second symbol appears.
TEST_F(PrintedTimeSignatures, AnExistingTimeSignatureOfTheBarTakesTheNumber) {
  RecSymbol existing;
  std::memset(&existing, 0, sizeof existing);
  existing.kind = kSymbolTimeSignature;
  existing.xPage = 110;
  existing.timeSignature.numerator = 3;
  Add(existing);
  ASSERT_TRUE(Classify(Word("8", 112, kLowerBaseline, kDigitSize, 122)));
  ASSERT_EQ(CountTimeSignatures(0), 1);
  EXPECT_EQ(Time(0)->timeSignature.numerator, 3);
  EXPECT_EQ(Time(0)->timeSignature.denominator, 8);
}

TEST_F(PrintedTimeSignatures, WordsThatAreNoTimeSignatureNumberAreLeftToTheOtherRecognisers) {
  struct Case {
    const char* name;
    const char* text;
    float x, baseline, size;
    uint8_t changes;  // timeSignatureChanges
  };
  // Each row breaks one condition: size 14 is 1.4 spacings, baseline 96 lies above the top line at
  // 100, and 99999 exceeds the 32767 an int16_t holds.
  const Case cases[] = {
      {"letters", "C", 112, kUpperBaseline, kDigitSize, 1},
      {"parentheses only", "()", 112, kUpperBaseline, kDigitSize, 1},
      {"blanks", "   ", 112, kUpperBaseline, kDigitSize, 1},
      {"lower than 1.5 spacings", "2", 112, kUpperBaseline, 14, 1},
      {"above the staff", "2", 112, 96, kDigitSize, 1},
      {"too large for the record", "99999", 112, kUpperBaseline, kDigitSize, 1},
      {"a later bar without changes", "2", 512, kUpperBaseline, kDigitSize, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    document_->options.timeSignatureChanges = c.changes;
    const long w = Word(c.text, c.x, c.baseline, c.size);
    RecWord* x = &word(w);
    // Calls the recogniser directly, because the full classification could let another recogniser
    // claim the refused word and change its category.
    EXPECT_FALSE(RecogniseTimeSignatureDigit(document_, page_(), x, {x->x, x->y - x->size, x->right, x->y}));
    EXPECT_EQ(word(w).category, kWordUntreated);
    EXPECT_EQ(CountTimeSignatures(0) + CountTimeSignatures(1), 0);
  }
}

TEST_F(PrintedTimeSignatures, ALaterBarTakesANumberWhenTimeSignaturesMayChange) {
  // x 512 falls in the second bar, so its offset there is 512 - 500 = 12.
  ASSERT_TRUE(Classify(Word("3", 512, kUpperBaseline, kDigitSize, 522)));
  EXPECT_EQ(CountTimeSignatures(0), 0);
  ASSERT_EQ(CountTimeSignatures(1), 1);
  EXPECT_EQ(Time(1)->timeSignature.numerator, 3);
  EXPECT_FLOAT_EQ(Time(1)->XBar, 12);
}

TEST_F(PrintedTimeSignatures, OnlyDocumentsDrawnAsPathsReadNumbersAsTimeSignatures) {
  document_->producerKind = 0;
  const long w = Word("2", 112, kUpperBaseline, kDigitSize, 122);
  // The return value is ignored: another recogniser may still accept the word, just not as a time
  // signature number.
  Classify(w);
  EXPECT_NE(word(w).category, kWordTimeSignatureNumber);
  EXPECT_EQ(CountTimeSignatures(0), 0);
}

TEST_F(PrintedTimeSignatures, ClefOnThePageIsSearchedInTheStaffAtY) {
  RecSymbol clef;
  std::memset(&clef, 0, sizeof clef);
  clef.kind = kSymbolClef;
  clef.boxLeft = 505;
  clef.boxRight = 520;
  Add(clef, 1, 1);  // second bar of the second staff
  struct Case {
    const char* name;
    float x, y;
    bool found;
    int staff;  // -1: none
  };
  // The clef spans x 505 to 520 with its right edge included, so 520 hits and 521 misses. The
  // staff is reported even when no clef is found.
  const Case cases[] = {{"inside the clef", 510, 220, true, 1},     {"on its right edge", 520, 235, true, 1},
                        {"right of it", 521, 220, false, 1},        {"in the staff above", 510, 120, false, 0},
                        {"between the staves, nearer below", 510, 175, true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts null, so a staff seen afterwards was set by the search.
    RecStaff* staff = nullptr;
    RecSymbol* found = FindClefOnPage(page_(), &staff, c.x, c.y);
    EXPECT_EQ(found != nullptr, c.found);
    if (found) {
      EXPECT_EQ(found, SymbolAt(bar(1, 1)->symbols, 0));
    }
    ASSERT_NE(staff, nullptr);
    EXPECT_EQ(staff, StaffAt(page_()->staves, c.staff));
  }
}

TEST_F(PrintedTimeSignatures, NoClefAndNoStaffOnAPageWithoutStaves) {
  const long empty = AddPage(0);
  // Starts at a real staff to show that the search resets it to null when the page has none.
  RecStaff* staff = StaffAt(page_()->staves, 0);
  EXPECT_EQ(FindClefOnPage(page_(empty), &staff, 510, 220), nullptr);
  EXPECT_EQ(staff, nullptr);
  // The staff output is optional; null is accepted.
  EXPECT_EQ(FindClefOnPage(page_(empty), nullptr, 510, 220), nullptr);
  page_(empty)->words = NewHandleBudget(0);
  const long w = Word("2", 112, kUpperBaseline, kDigitSize, 122, 1, empty);
  RecWord* x = &word(w, empty);
  EXPECT_FALSE(RecogniseTimeSignatureDigit(document_, page_(empty), x, {x->x, x->y - x->size, x->right, x->y}));
  // The list made for this page is disposed here and its pointer cleared, so nothing later reaches
  // the freed words.
  DisposeWordList(page_(empty)->words);
  page_(empty)->words = nullptr;
}

}  // namespace printed_time_signatures_test
