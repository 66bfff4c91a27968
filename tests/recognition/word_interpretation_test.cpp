// Page words classified by the chain of recognisers: what each claims, what
// it writes into the page, and what it leaves to the next.
#include "recognition/records/effect_records.h"
#include "recognition/symbols/symbols.h"
#include "recognition/texts/texts.h"
#include "tests/recognition/text_page.h"

namespace word_interpretation_test {

// The first value is the glyph code given to the rest of an empty bar. The other two are the
// effect kinds looked up on a note, where the kind found tells a fingering from a string number.
constexpr int32_t kWholeRest = 183, kTechnicalFingering = 45, kTechnicalString = 52;

class WordInterpretation : public TextPage {
 protected:
  // Builds the box from the baseline: it reaches from one text size above y down to y itself. A
  // word at y 90 with size 20 gets a box from 70 to 90.
  bool Classify(long index) {
    RecWord* w = &word(index);
    return ClassifyWord(document_, page_(), w, {w->x, w->y - w->size, w->right, w->y});
  }
  // A G clef reaching out of the staff (its lines 100 to 140) by default.
  RecSymbol* Clef(int32_t kind = 1, float top = 85, float bottom = 155) {
    RecSymbol clef;
    // The checks on refused octave marks expect an offsetOctave of 0, which comes from this
    // clearing and not from the recogniser.
    std::memset(&clef, 0, sizeof clef);
    clef.kind = kSymbolClef;
    clef.clef.clefKind = kind;
    clef.boxLeft = 105;
    clef.boxRight = 125;
    clef.boxTop = top;
    clef.boxBottom = bottom;
    return Add(clef);
  }
};

TEST_F(WordInterpretation, MultiRestCountNeedsAnEmptyBarAndACountInRange) {
  struct Case {
    const char* text;
    int notes;  // quarter notes in the bar; 0: one whole rest
    int16_t count;
  };
  // Only the first case may write a count. The second has the same number over a bar with two
  // notes, the last two have the empty bar but numbers outside the accepted range, and all three
  // must leave the bar's count at 0.
  const Case cases[] = {{"12", 0, 12}, {"12", 2, 0}, {"1000", 0, 0}, {"1", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " over " + std::to_string(c.notes) + " notes");
    // The fixture is set up once for the whole test, so each case rebuilds the page by hand.
    // Otherwise the rest, notes and count of one case would still be in bar 0 for the next.
    TearDown();
    SetUp();
    if (c.notes == 0) {
      RecSymbol rest = Rest(294, 161280);
      rest.glyphCode = kWholeRest;
      Add(rest);
    }
    for (int i = 0; i < c.notes; ++i) Add(Note(250.0f + 100 * i));
    // Two spacings high, one spacing above the staff, centred over the bar.
    const float width = 24;
    const long w = Word(c.text, 300 - width / 2, 90, 20, 300 + width / 2);
    const bool claimed = Classify(w);
    EXPECT_EQ(bar(0)->multiRestCount, c.count);
    if (c.count) {
      EXPECT_TRUE(claimed);
      EXPECT_EQ(word(w).category, kWordMultiRestCount);
      // The relative size is the text size in staff spacings: 20 over a spacing of 10 gives 2.
      EXPECT_FLOAT_EQ(word(w).relativeSize, 2.0f);
      // The rest the count stands for stays in the list but loses its kind, so it no longer reads
      // as a rest.
      EXPECT_EQ(at(0).kind, kSymbolUnidentified);
    } else {
      // Only the category is checked here, because a number refused as a count may still be
      // claimed by another recogniser.
      EXPECT_NE(word(w).category, kWordMultiRestCount);
    }
  }
}

// Strings count from 1: a 0 in a circle (a thumb mark drawn as an oval)
// stays a fingering.
TEST_F(WordInterpretation, DigitBesideANoteIsAFingeringAndInACircleAStringNumber) {
  // Means that the note has no such effect. It can't be 0, since 0 is a real result for both:
  // string 1 is stored as 0, and a thumb mark is fingering 0.
  constexpr int kNone = -99;
  const struct {
    const char* name;
    const char* digit;
    bool circled;
    int stringValue;  // the string mark's value (string number - 1), or kNone
    int fingering;    // or kNone
  } cases[] = {
      {"plain 3", "3", false, kNone, 3},
      {"circled 3", "3", true, 2, kNone},
      {"circled 1", "1", true, 0, kNone},
      {"circled 0", "0", true, kNone, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    RecSymbol* note = Add(Note(300));
    // The digit's box runs from 302 to 310 and from 103 to 118, so the circle added below
    // surrounds it with a margin of 3 on each side.
    const long w = Word(c.digit, 302, 118, 15, 310);
    if (c.circled) {
      PDFObject* circle = AddObject(0, PDF_PATH);
      circle->path.box = {299, 100, 313, 121};
      // The page keeps its object count apart from the list, so it is brought up to date from the
      // list's size after the circle is added.
      page_()->objectCount = static_cast<int32_t>(CountHandleRecords(page_()->objects, sizeof(PDFObject)));
    }
    ASSERT_TRUE(Classify(w));
    // A string number gets the same word category as a fingering; only the effect on the note
    // separates the two.
    EXPECT_EQ(word(w).category, kWordFingering);
    // The note is fetched again after Classify, so the checks don't depend on a pointer taken
    // before the pass changed the page.
    note = &at(0);
    const EffectRecord* fingering = FindEffect(note, kTechnicalFingering);
    const EffectRecord* string = FindEffect(note, kTechnicalString);
    EXPECT_EQ(string ? string->value : kNone, c.stringValue);
    EXPECT_EQ(fingering ? fingering->value : kNone, c.fingering);
  }
}

TEST_F(WordInterpretation, TooSmallOrTooLargeDigitIsNoFingering) {
  Add(Note(300));
  // Half a staff spacing and three spacings: both sizes must be refused although the digit stands
  // beside a note. The recogniser is called directly, so no other claim on the digit can blur the
  // result.
  for (float size : {5.0f, 30.0f}) {
    const long w = Word("3", 302, 118, size, 308);
    RecWord* x = &word(w);
    EXPECT_FALSE(RecogniseFingering(document_, page_(), x, {x->x, x->y - x->size, x->right, x->y}));
  }
}

TEST_F(WordInterpretation, OctaveMarksAboveAndBelowAClefShiftIt) {
  struct Case {
    const char* text;
    float y;
    int32_t clefKind;
    float clefTop, clefBottom;
    bool claimed;
    int8_t offset;
  };
  // The offset counts octaves and its sign gives the direction: "8" above gives 1, "15" below
  // gives -2, and a refused word leaves 0. For the F clef, a baseline of 155 is 1.5 spacings under
  // the bottom line at 140 and is accepted, while 170 is 3 spacings under it and is refused.
  const Case cases[] = {
      {"8", 80, 1, 85, 155, true, 1},
      {"15", 165, 1, 85, 155, true, -2},
      {"8", 120, 1, 85, 155, false, 0},
      {"7", 80, 1, 85, 155, false, 0},
      // An F clef lies inside the staff: its "8" under the staff is
      // further than 2.5 spacings from the clef's box, not from the staff.
      {"8", 155, 2, 100, 125, true, -1},
      {"8", 170, 2, 100, 125, false, 0},
      // A tablature clef and a clef of unknown shape take no octave mark.
      {"8", 80, 5, 100, 140, false, 0},
      {"8", 80, 4, 85, 155, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.y) + " clef " + std::to_string(c.clefKind));
    TearDown();
    SetUp();
    Clef(c.clefKind, c.clefTop, c.clefBottom);
    const long w = Word(c.text, 112, c.y, 8, 118);
    EXPECT_EQ(RecogniseClefOctave(page_(), &word(w)), c.claimed);
    EXPECT_EQ(at(0).clef.offsetOctave, c.offset);
    if (c.claimed) {
      EXPECT_EQ(word(w).category, kWordClefOctave);
    }
  }
}

TEST_F(WordInterpretation, WordsLeftOfTheSystemNameTheStaffLineByLine) {
  const long violin = Word("Violin", 20, 120, 10, 60);
  const long one = Word("I", 35, 132, 10, 40);
  const long far = Word("Viola", 20, 170, 10, 60);  // between the staves: neither
  ClassifyPageWords(document_, page_());
  RecStaff* staff0 = StaffAt(page_()->staves, 0);
  // The baselines 120 and 132 make two lines of one name, the upper one first, joined by a
  // carriage return and a line feed.
  EXPECT_EQ(NameTextUtf8(staff0->staffName.nameText), "Violin\r\nI");
  EXPECT_EQ(NameTextUtf8(StaffAt(page_()->staves, 1)->staffName.nameText), "");
  // The pass has sorted the words by column: look them up by id.
  for (long i = 0; i < CountWords(page_()->words); ++i) {
    const RecWord& w = word(i);
    const bool named = std::string(WordText(w)) != "Viola";
    EXPECT_EQ(w.category, named ? kWordStaffName : kWordUntreated) << WordText(w);
  }
  (void)violin, (void)one, (void)far;
}

TEST_F(WordInterpretation, NumberAboveTheFirstBarIsItsPrintedNumber) {
  const long w = Word("17", 130, 95, 8, 138);
  ASSERT_TRUE(Classify(w));
  EXPECT_EQ(word(w).category, kWordBarNumber);
  EXPECT_EQ(bar(0)->printedNumber, 17);
  // The number belongs to the bar it stands over and isn't counted on into the next one.
  EXPECT_EQ(bar(1)->printedNumber, 0);
}

TEST_F(WordInterpretation, ClosingParenthesisMarksTheNoteOrItsAccidental) {
  struct Case {
    const char* name;
    float x;
    float accidentalGap;
    uint8_t parentheses, precaution;
  };
  // The note is at 300. A parenthesis at 314 encloses the whole note and sets both marks. One at
  // 297 falls within the gap of 6 before the head, so it closes around the accidental and sets the
  // precaution alone. One at 280 lies beyond that gap and is left unclaimed.
  const Case cases[] = {
      {"right of the head", 314, 0, 1, 1},
      {"between accidental and head", 297, 6, 0, 1},
      {"left of the accidental", 280, 6, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    RecSymbol note = Note(300);
    note.accidentalGap = c.accidentalGap;
    Add(note);
    const long w = Word(")", c.x, 134, 10, c.x + 3);
    const bool claimed = Classify(w);
    EXPECT_EQ(at(0).inParentheses, c.parentheses);
    EXPECT_EQ(at(0).precaution, c.precaution);
    EXPECT_EQ(claimed, c.parentheses || c.precaution);
    if (claimed) {
      EXPECT_EQ(word(w).category, kWordTaken);
    }
  }
}

TEST_F(WordInterpretation, LeftoverWordsBecomeDirectionsOverAStaffElseFreeTexts) {
  const long over = Word("dolce", 300, 170, 10);
  const long above = Word("Sonata", 300, 30, 20);
  // The classifying chain isn't run first, so both words arrive as they were added. "dolce" is 3
  // spacings under the first staff and goes into its bar; "Sonata" is 7 spacings above it and
  // stays on the page.
  WordsToDirectionsOrFreeTexts(page_());
  EXPECT_EQ(word(over).category, kWordDirection);
  EXPECT_EQ(word(above).category, kWordFreeText);
  ASSERT_EQ(FreeTextCount(), 1);
  EXPECT_EQ(Utf8(freeText(0).chars), "Sonata");
  const RecSymbol* direction = nullptr;
  for (long i = 0; i < CountSymbols(bar(0)->symbols); ++i)
    if (at(i).kind == kSymbolDirection) direction = &at(i);
  ASSERT_NE(direction, nullptr);
  EXPECT_EQ(direction->direction.directionKind, 40);
  EXPECT_EQ(direction->textMark, 1);
  char text[64];
  GetDirectionText(*direction, text, sizeof text);
  EXPECT_STREQ(text, "dolce");
}

TEST_F(WordInterpretation, BadWordsAndPagesClaimNothingAndDoNotCrash) {
  Add(Note(300));
  // A number of 600 digits, a word of blanks, an empty word in the name column and a parenthesis
  // far off the page. Nothing is expected of them afterwards: getting through both passes is the
  // test.
  Word(std::string(600, '7').c_str(), 300, 95, 10);
  Word("   ", 300, 118, 15);
  Word("", 20, 120, 10);
  Word(")", 1e30f, 1e30f, 10);
  ClassifyPageWords(document_, page_());
  WordsToDirectionsOrFreeTexts(page_());
  // A page without staves, bars or systems.
  const long bare = AddPage(0);
  page_(bare)->words = NewHandleBudget(0);
  for (const char* text : {"8", "3", "12", ")", "Title"}) Word(text, 100, 100, 10, -1, 1, bare);
  ClassifyPageWords(document_, page_(bare));
  WordsToDirectionsOrFreeTexts(page_(bare));
  // With no staff or bar to attach to, even the numbers and the parenthesis end as free texts, one
  // for each of the five words.
  EXPECT_EQ(FreeTextCount(bare), 5);
  // This test made the list itself, so it disposes of it and clears the pointer to keep a freed
  // handle off the page.
  DisposeWordList(page_(bare)->words);
  page_(bare)->words = nullptr;
}

}  // namespace word_interpretation_test
