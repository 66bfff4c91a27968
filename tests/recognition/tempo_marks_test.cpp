// Tempo directions read from words: metronome marks round a note glyph,
// tempo words of the vocabulary, one-line free texts "q=NN".
#include <gtest/gtest.h>

#include <string>

#include "recognition/directions/directions.h"
#include "tests/recognition/word_page.h"

namespace tempo_marks_test {

// Checks that metronome marks, tempo words and short free texts become tempo directions with the
// right beat and speed, or are refused. The tests lay glyphs and letters on a page, then hand a
// word to one recogniser through the fixture's helpers. Each outcome is read in two places: the
// direction made, and the category left on the word, which tells whether the word was used.
// Several cases share a test by rebuilding the page between them, so words must be looked up again
// by index after that.
constexpr float kAbove = 290;  // a baseline just above the first staff

class TempoMarks : public WordPage {
 protected:
  // The box spans the word's width and reaches from its baseline y up by its type size.
  bool Metronome(long index) {
    FloatRect box{Word(index)->x, Word(index)->y - Word(index)->size, Word(index)->right, Word(index)->y};
    return RecogniseMetronomeMark(document_, page(), Word(index), &box);
  }
  bool TempoWord(long index) {
    FloatRect box{Word(index)->x, Word(index)->y - Word(index)->size, Word(index)->right, Word(index)->y};
    return RecogniseTempoWord(document_, page(), Word(index), &box);
  }
  // Throws the page away and builds a fresh one, so a second case in the same test sees no words
  // or directions of the first.
  void Reset() {
    TearDown();
    SetUp();
  }
  // The one tempo direction of the page.
  const RecSymbol& Tempo() {
    const std::vector<RecSymbol*> found = Directions();
    EXPECT_EQ(found.size(), 1u);
    static RecSymbol none{};
    return found.empty() ? none : *found[0];
  }
};

TEST_F(TempoMarks, NoteEqualsNumberInOneWord) {
  const float x = Note(300, kAbove);
  // A gap of 2 after the note keeps the number in the note's word, hence the single word expected.
  Write(u"=120", x + 2, kAbove);
  ASSERT_EQ(WordCount(), 1);
  EXPECT_EQ(Text(0), "=120");
  ASSERT_TRUE(Metronome(0));
  const RecSymbol& tempo = Tempo();
  EXPECT_EQ(tempo.direction.directionKind, kDirectionTempo);
  EXPECT_FLOAT_EQ(tempo.direction.tempoBpm, 120);
  // 40320 is the undotted quarter; the dotted case further down expects one and a half times as
  // much.
  EXPECT_FLOAT_EQ(tempo.direction.tempoBeat, 40320);
  EXPECT_FLOAT_EQ(tempo.direction.tempoDotted, 0);
  EXPECT_EQ(DirectionText(tempo), "$T");
  EXPECT_EQ(tempo.pdfIndex, Word(0)->id);
  EXPECT_EQ(tempo.direction.staffIndex, 0);
  EXPECT_EQ(Word(0)->category, kWordTempo);
  EXPECT_EQ(Text(0), "$T");
}

TEST_F(TempoMarks, NumberFurtherRightIsJoined) {
  Note(300, kAbove);
  Write(u"=120", 350, kAbove);
  ASSERT_EQ(WordCount(), 2);
  // The note is word 0 and the number word 1; a successful call also marks the second word as
  // taken.
  ASSERT_TRUE(Metronome(0));
  EXPECT_FLOAT_EQ(Tempo().direction.tempoBpm, 120);
  EXPECT_EQ(Word(1)->category, kWordTaken);
  // Beyond 100 units nothing is joined.
  Reset();
  Note(300, kAbove);
  Write(u"=120", 410, kAbove);
  EXPECT_FALSE(Metronome(0));
  EXPECT_TRUE(Directions().empty());
  EXPECT_EQ(Word(1)->category, kWordUntreated);
}

TEST_F(TempoMarks, TempoWordTakesTheNoteAndTheNumber) {
  float x = Write(u"Allegro", 200, kAbove);
  x = Note(x + 2, kAbove);
  Write(u"=96", x + 2, kAbove);
  ASSERT_EQ(WordCount(), 1);
  EXPECT_EQ(Text(0), "Allegro$T=96");
  ASSERT_TRUE(Metronome(0));
  EXPECT_FLOAT_EQ(Tempo().direction.tempoBpm, 96);
  EXPECT_EQ(DirectionText(Tempo()), "Allegro$T");
  // The note's right edge, built up from the left: seven letters of Allegro from 200, the gap of
  // 2, then one more character width for the note itself.
  EXPECT_FLOAT_EQ(Tempo().direction.tempoNoteRight, 200 + 7 * kCharWidth + 2 + kCharWidth);
}

TEST_F(TempoMarks, DottedNoteBeat) {
  float x = Note(300, kAbove);
  Char('.', x, kAbove);
  // The offset counts from the note's right edge, where the dot also starts, so the real gap after
  // the dot is smaller than 4.
  Write(u"=60", x + 4, kAbove);
  ASSERT_EQ(WordCount(), 1);
  ASSERT_TRUE(Metronome(0));
  // 40320 * 1.5 = 60480.
  EXPECT_FLOAT_EQ(Tempo().direction.tempoBeat, 60480);
  EXPECT_FLOAT_EQ(Tempo().direction.tempoDotted, 1);
  EXPECT_FLOAT_EQ(Tempo().direction.tempoBpm, 60);
}

TEST_F(TempoMarks, SmallNumberIsNoTempo) {
  float x = Write(u"Lento", 200, kAbove);
  x = Note(x + 2, kAbove);
  Write(u"12", x + 2, kAbove);
  ASSERT_EQ(Text(0), "Lento$T12");
  EXPECT_FALSE(Metronome(0));
  EXPECT_TRUE(Directions().empty());
  // Refusal still changes the word: the note's marker $T is dropped, and the remaining text stays
  // untreated.
  EXPECT_EQ(Text(0), "Lento12");
  EXPECT_EQ(Word(0)->category, kWordUntreated);
  // A lone "=" is absorbed.
  Reset();
  Write(u"=", 300, kAbove);
  EXPECT_FALSE(Metronome(0));
  // A false result does not mean an untouched word; here it is taken though no direction comes of
  // it.
  EXPECT_EQ(Word(0)->category, kWordTaken);
}

TEST_F(TempoMarks, NotAndPasHalveTheTempo) {
  struct Case {
    const char16_t* tempo;
    const char16_t* next;
    float bpm;
  };
  // NOT leaves Adagio at 35, half of 70, and pas leaves Lento at 30, half of 60.
  const Case cases[] = {
      {u"Adagio", u"NOT", 35}, {u"Lento", u"pas", 30}, {u"Allegro", u"non", 135}, {u"Andante", nullptr, 88}};
  for (const Case& c : cases) {
    Reset();
    const float x = Write(c.tempo, 200, kAbove);
    // A gap of 4 starts a new word, so the recogniser has to look beyond the word it is given.
    if (c.next) Write(c.next, x + 4, kAbove);
    ASSERT_TRUE(TempoWord(0)) << std::string(Text(0));
    EXPECT_FLOAT_EQ(Tempo().direction.tempoBpm, c.bpm) << Text(0);
    EXPECT_FLOAT_EQ(Tempo().direction.tempoBeat, 40320);
    EXPECT_EQ(Word(0)->category, kWordTempo);
    if (c.next) { EXPECT_EQ(Word(1)->category, kWordTempo); }
  }
}

TEST_F(TempoMarks, TitleWordHighAboveTheFirstStaff) {
  Write(u"Allegro", 200, 300 - 20 * kSpacing);
  EXPECT_FALSE(TempoWord(0));
  // The refused word must stay untreated, because the same word is offered again below with only
  // the page number changed.
  EXPECT_EQ(Word(0)->category, kWordUntreated);
  // On a later page it is a tempo.
  page()->pageIndex = 1;
  EXPECT_TRUE(TempoWord(0));
}

TEST_F(TempoMarks, WithoutTheTempoOptionNothingIsMade) {
  // The page is otherwise that of the first test, so the option alone accounts for the refusal.
  document_->options.tempi = 0;
  const float x = Note(300, kAbove);
  Write(u"=120", x + 2, kAbove);
  EXPECT_FALSE(Metronome(0));
  EXPECT_TRUE(Directions().empty());
  EXPECT_EQ(Word(0)->category, kWordUntreated);
}

TEST_F(TempoMarks, FreeTextsOfOneMetronomeLine) {
  struct Case {
    const char16_t* text;
    bool tempo;
    float bpm;
  };
  // Spaces and parentheses are accepted. 30 is refused while 72 passes, a missing number or equals
  // sign is refused, and the last number is too large for 32 bits.
  const Case cases[] = {{u"q = 108", true, 108}, {u"(q=72)", true, 72}, {u"q=30", false, 0},
                        {u"q=", false, 0},       {u"quasi", false, 0},  {u"q=99999999999", false, 0}};
  for (const Case& c : cases) {
    Reset();
    page()->words = NewHandleBudget(0);
    RecWord* word = AddWord(77, words(), 200, kAbove, 40, kTextFont, 0, kTextSize, nullptr, 0);
    ASSERT_NE(word, nullptr);
    const std::u16string units = c.text;
    AppendUnitsToWord(word, units.data(), static_cast<long>(units.size()));
    AddFreeTextFromWord(page(), Word(0));
    ASSERT_EQ(CountFreeTexts(page()->freeTexts), 1);
    ConvertMetronomeFreeTexts(document_, page());
    // A converted text leaves the free text list; a refused one must stay there.
    EXPECT_EQ(CountFreeTexts(page()->freeTexts), c.tempo ? 0 : 1) << Text(0);
    if (!c.tempo) {
      EXPECT_TRUE(Directions().empty());
      // Tempo() expects exactly one direction and would report a failure here.
      continue;
    }
    EXPECT_FLOAT_EQ(Tempo().direction.tempoBpm, c.bpm);
    EXPECT_EQ(DirectionText(Tempo()), "");
    EXPECT_EQ(Word(0)->category, kWordTempo);
  }
}

TEST_F(TempoMarks, FreeTextNoStaffTakesKeepsItsText) {
  page()->words = NewHandleBudget(0);
  RecWord* word = AddWord(77, words(), 950, kAbove, 40, kTextFont, 0, kTextSize, nullptr, 0);  // right of the staves
  AppendTextToWord(word, "q=100");
  AddFreeTextFromWord(page(), Word(0));
  ConvertMetronomeFreeTexts(document_, page());
  ASSERT_EQ(CountFreeTexts(page()->freeTexts), 1);
  // The size is in bytes: five characters of two bytes each, so nothing of q=100 was cut off.
  EXPECT_EQ(GetHandleSize(FreeTextAt(page()->freeTexts, 0)->chars), 10);
}

TEST_F(TempoMarks, QuarterWrittenAsLetterInADirectionWord) {
  Write(u"q=132", 200, kAbove);
  ASSERT_TRUE(ClassifyDirectionWord(page(), document_, Word(0)));
  EXPECT_FLOAT_EQ(Tempo().direction.tempoBpm, 132);
  EXPECT_FLOAT_EQ(Tempo().direction.tempoBeat, 40320);
  // This path puts the $T marker in the direction's text, whereas the free text conversion above
  // leaves that text empty.
  EXPECT_EQ(DirectionText(Tempo()), "$T");
}

}  // namespace tempo_marks_test
