// The whole word pass on a page made in code: lyrics reach their notes,
// a line of chord names becomes harmony symbols, a second run starts from
// the same words and makes the same, and a line where chord names stand
// among plain words gets its words back unsplit.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "recognition/words/words.h"
#include "tests/recognition/lyric_page.h"

namespace word_pass_test {

class WordPass : public LyricPage {
 protected:
  long Harmonies() {
    long count = 0;
    for (long b = 0; b < 2; ++b)
      for (long i = 0; i < CountSymbols(bar(b)->symbols); ++i) count += SymbolAt(bar(b)->symbols, i)->kind == kSymbolHarmony;
    return count;
  }
  std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (long i = 0; i < CountWords(page_()->words); ++i) texts.push_back(WordText(word(i)));
    return texts;
  }
};

TEST_F(WordPass, LyricsAndChordNamesReachTheBarsAndASecondRunMakesTheSame) {
  document_->options.chords = 1;
  Notes({200, 260, 320, 600});
  Word("Ky", 195, 160, 10, 210);
  Word("ri", 255, 160, 10, 270);
  Word("e", 317, 160, 10, 323);
  Word("son", 590, 160, 10, 615);
  Word("C", 200, 90, 10, 206);
  Word("G7", 600, 90, 10, 612);
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    RecogniseWords(document_);
    EXPECT_EQ(document_->lyricsFound, 1);
    EXPECT_EQ(Syllable(0), "Ky");
    EXPECT_EQ(Syllable(1), "ri");
    EXPECT_EQ(Syllable(2), "e");
    EXPECT_EQ(Syllable(3), "son");
    for (long i = 0; i < 4; ++i) {
      long n = 0;
      for (long b = 0; b < 2; ++b)
        for (long k = 0; k < CountSymbols(bar(b)->symbols); ++k) {
          const RecSymbol* s = SymbolAt(bar(b)->symbols, k);
          if (s->kind == kSymbolNote && n++ == i) { EXPECT_EQ(CountLyricRefs(s->lyrics), 1); }
        }
    }
    EXPECT_EQ(Harmonies(), 2);
  }
}

TEST_F(WordPass, WithoutLyricsTheWordsBecomeDirectionsOrFreeTexts) {
  document_->options.lyrics = 0;
  Notes({200, 260});
  Word("Ky", 195, 160, 10, 210);
  Word("ri", 255, 160, 10, 270);
  RecogniseWords(document_);
  EXPECT_EQ(document_->lyricsFound, 0);
  EXPECT_EQ(Syllable(0), "(none)");
  for (long i = 0; i < CountWords(page_()->words); ++i)
    EXPECT_TRUE(word(i).category == kWordDirection || word(i).category == kWordFreeText) << WordText(word(i));
}

TEST_F(WordPass, ChordNamesAmongPlainWordsAreNotSplit) {
  document_->options.chords = 1;
  Word("CG", 200, 90, 10, 212);
  Word("hello", 240, 90, 10, 270);
  Word("world", 280, 90, 10, 310);
  Word("again", 320, 90, 10, 350);
  Word("today", 360, 90, 10, 390);
  // Split alone, the first word is two chord names.
  Handle saved = CopyWordList(page_()->words);
  SplitChordWords(page_());
  const std::vector<std::string> split = Texts();
  DisposeWordList(page_()->words);
  page_()->words = saved;
  ASSERT_GT(split.size(), 5u) << "the chord reader splits \"CG\"";
  RecogniseWords(document_);
  const std::vector<std::string> texts = Texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "CG"), texts.end());
  EXPECT_EQ(Harmonies(), 0);
}

}  // namespace word_pass_test
