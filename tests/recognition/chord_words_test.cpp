// Words of chord names: run-together chords cut apart by the width of
// their characters, a chord's pieces put back together, the words of a
// chord line made into harmony symbols.
#include <gtest/gtest.h>

#include <string>

#include "tests/recognition/word_page.h"

namespace chord_words_test {

constexpr float kOverFirstStaff = 280;

class ChordWords : public WordPage {
 protected:
  long HarmonyCount() {
    long count = 0;
    for (long s = 0; s < CountStaves(page()->staves); ++s) {
      Handle bars = StaffAt(page()->staves, s)->bars;
      for (long b = 0; b < CountBarRecords(bars); ++b) {
        Handle symbols = BarAt(bars, b)->symbols;
        for (long i = 0; i < CountSymbols(symbols); ++i) count += SymbolAt(symbols, i)->kind == kSymbolHarmony;
      }
    }
    return count;
  }
};

TEST_F(ChordWords, ChordsRunTogetherAreCutByCharacterWidths) {
  Write(u"CG7", 200, kOverFirstStaff);
  ASSERT_EQ(WordCount(), 1);
  SplitChordWords(page());
  ASSERT_EQ(WordCount(), 2);
  EXPECT_EQ(Text(0), "C");
  EXPECT_EQ(Text(1), "G7");
  EXPECT_EQ(Word(0)->chordPiece, 1);
  EXPECT_EQ(Word(1)->chordPiece, 1);
  EXPECT_FLOAT_EQ(Word(0)->x, 200);
  EXPECT_FLOAT_EQ(Word(0)->right, 200 + kCharWidth);
  EXPECT_FLOAT_EQ(Word(1)->x, 200 + kCharWidth);
  EXPECT_FLOAT_EQ(Word(1)->right, 200 + 3 * kCharWidth);
}

TEST_F(ChordWords, OneChordWordJoinsThePieceItCompletes) {
  Write(u"F", 200, kOverFirstStaff);
  Write(u"a7", 200 + kCharWidth + 5, kOverFirstStaff);
  Write(u"Dm", 400, kOverFirstStaff);
  ASSERT_EQ(WordCount(), 3);
  SplitChordWords(page());
  ASSERT_EQ(WordCount(), 2);
  EXPECT_EQ(Text(0), "Fa7");
  EXPECT_FLOAT_EQ(Word(0)->right, 200 + 3 * kCharWidth + 5);
  // Too far from the piece (twice its size) it stays apart.
  TearDown();
  SetUp();
  Write(u"F", 200, kOverFirstStaff);
  Write(u"a7", 200 + kCharWidth + 25, kOverFirstStaff);
  SplitChordWords(page());
  ASSERT_EQ(WordCount(), 2);
  EXPECT_EQ(Text(0), "F");
}

// A flat printed apart from its root ("E" "b") is no chord alone, yet it
// completes the root.
TEST_F(ChordWords, ALoneFlatJoinsTheRootBeforeIt) {
  Write(u"E", 200, kOverFirstStaff);
  Write(u"b", 200 + kCharWidth + 5, kOverFirstStaff);
  SplitChordWords(page());
  ASSERT_EQ(WordCount(), 1);
  EXPECT_EQ(Text(0), "Eb");
}

TEST_F(ChordWords, WordsBelowTheLastStaffOrAlreadyTakenStayWhole) {
  Write(u"CG7", 200, 600);  // below the last staff
  Write(u"DA", 400, kOverFirstStaff);
  Word(1)->category = kWordTupletNumber;
  Write(u"Allegro", 600, kOverFirstStaff);  // no chord
  SplitChordWords(page());
  ASSERT_EQ(WordCount(), 3);
  EXPECT_EQ(Text(0), "CG7");
  EXPECT_EQ(Text(1), "DA");
  EXPECT_EQ(Text(2), "Allegro");
  for (long i = 0; i < 3; ++i) EXPECT_EQ(Word(i)->chordPiece, 0);
  EXPECT_EQ(FindStaffBelowWord(page(), *Word(0)), nullptr);
  EXPECT_EQ(FindStaffBelowWord(page(), *Word(1)), StaffAt(page()->staves, 0));
}

TEST_F(ChordWords, ChordLineWordsBecomeChordSymbols) {
  struct Case {
    const char16_t* text;
    bool chord;
  };
  // Words that start with no note name stay words ("a Tempo" over a line
  // of chords).
  const Case cases[] = {{u"Am7", true}, {u"mf", false},    {u"12", false}, {u"cresc.", false},
                        {u"molto", false}, {u"N.C.", true}, {u"Tempo", false}, {u"a", false}};
  constexpr long kCount = sizeof cases / sizeof cases[0];
  float x = 150;
  for (const Case& c : cases) {
    Write(c.text, x, kOverFirstStaff);
    x += 100;
  }
  ASSERT_EQ(WordCount(), kCount);
  Handle lines = NewHandleBudget(sizeof(TextLine));
  ASSERT_NE(lines, nullptr);
  TextLineAt(lines, 0)[0] = TextLine{};
  TextLineAt(lines, 0)->chord = 1;
  for (long i = 0; i < WordCount(); ++i) Word(i)->line = 0;
  Write(u"G", 150, 200);  // a word of no line
  Word(kCount)->line = 9999;
  RecogniseChordLines(document_, page(), lines);
  DisposeHandleBudget(lines);
  for (long i = 0; i < kCount; ++i)
    EXPECT_EQ(Word(i)->category, cases[i].chord ? kWordChordSymbol : kWordUntreated) << Text(i);
  EXPECT_EQ(Word(kCount)->category, kWordUntreated);
  EXPECT_EQ(HarmonyCount(), 2);
  EXPECT_FLOAT_EQ(Word(0)->relativeSize, 1.0f);
}

}  // namespace chord_words_test
