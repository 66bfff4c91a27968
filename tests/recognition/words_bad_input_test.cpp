// Word building and the word recognisers on hostile text: very long words,
// lone surrogates, NUL characters, huge numbers, a page without staves.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "tests/recognition/word_page.h"

namespace words_bad_input_test {

// Words get onto the page in two ways here: AddWord with AppendUnitsToWord puts a given string
// into one word, while Char and Write send single characters through word building.
class WordsBadInput : public WordPage {
 protected:
  FloatRect BoxOf(long index) {
    return {Word(index)->x, Word(index)->y - Word(index)->size, Word(index)->right, Word(index)->y};
  }
  // Every recogniser over every word; none may crash.
  void RecogniseAll() {
    // No result is looked at, so a word claimed by one recogniser still goes through the others.
    // The word is fetched by index for each call instead of keeping a pointer across them.
    for (long i = 0; i < WordCount(); ++i) {
      FloatRect box = BoxOf(i);
      RecogniseMetronomeMark(document_, page(), Word(i), &box);
      RecogniseTempoWord(document_, page(), Word(i), &box);
      RecogniseChordWord(document_, page(), Word(i));
      AddFreeTextFromWord(page(), Word(i));
    }
    // These two work on the whole page and come last, when the loop has already made its free
    // texts.
    SplitChordWords(page());
    ConvertMetronomeFreeTexts(document_, page());
  }
};

TEST_F(WordsBadInput, WordOfTenThousandCharacters) {
  page()->words = NewHandleBudget(0);
  RecWord* word = AddWord(1, words(), 200, 290, 60000, kTextFont, 0, kTextSize, nullptr, 0);
  std::u16string text(10000, u'9');
  text[0] = u'=';
  text[600] = u'\u00E9';  // two UTF-8 bytes where the cut may fall
  ASSERT_TRUE(AppendUnitsToWord(word, text.data(), static_cast<long>(text.size())));
  // With a beat and a leading equals sign the word can pass for a metronome mark, whose number is
  // then 599 nines up to the accented letter.
  Word(0)->noteDuration = 40320;
  RecogniseAll();
  std::u16string chords;
  for (int i = 0; i < 2000; ++i) chords += u"CG";
  Write(chords, 100, 280);
  RecogniseAll();
}

TEST_F(WordsBadInput, SurrogatesNulsAndHugeNumbers) {
  // Lengths are given where a string holds NULs, which would otherwise end it early. The literal
  // "=1\0" is closed before "20" because \020 would be read as one octal escape.
  const std::u16string texts[] = {std::u16string(u"\xD800=120\xDC00", 6), std::u16string(u"=1\0" u"20", 5),
                                  u"=99999999999999999999999999999999999999999", u"=1e400", u"q=70000",
                                  std::u16string(u"\0\0\0", 3), u"$T$T$T"};
  float y = 100;
  page()->words = NewHandleBudget(0);
  for (const std::u16string& text : texts) {
    RecWord* word = AddWord(static_cast<int32_t>(y), words(), 200, y, 60, kTextFont, 0, kTextSize, nullptr, 0);
    ASSERT_TRUE(AppendUnitsToWord(word, text.data(), static_cast<long>(text.size())));
    y += 30;
  }
  // Characters of such codes in word building.
  for (int32_t code : {0, 0xD800, 0xDFFF, 0x10FFFF, 0x110000, -5, 0x7FFFFFFF}) Char(code, 600, 100);
  RecogniseAll();
  for (const RecSymbol* tempo : Directions()) {
    // A tempo need not be found, but one that is must lie in this range; a NaN fails both
    // comparisons.
    EXPECT_TRUE(tempo->direction.tempoBpm >= 20 && tempo->direction.tempoBpm < 1e6f) << tempo->direction.tempoBpm;
  }
}

TEST_F(WordsBadInput, PageWithoutStaves) {
  FreeStaffList(page()->staves);
  page()->staves = nullptr;
  page()->meanInterline = 0;
  const float x = Note(300, 290);
  Write(u"=120", x + 2, 290);
  Write(u"CG7", 300, 500);
  Write(u"Andante", 300, 700);
  RecogniseAll();
  EXPECT_TRUE(Directions().empty());
  for (long i = 0; i < WordCount(); ++i) {
    // Without a staff spacing to divide by, the size is taken against 10: a word of size 10 gets
    // 1.
    if (Word(i)->category == kWordFreeText) { EXPECT_FLOAT_EQ(Word(i)->relativeSize, Word(i)->size * 0.1f); }
  }
  EXPECT_EQ(FindStaffBelowWord(page(), *Word(0)), nullptr);
}

TEST_F(WordsBadInput, NotANumberPositions) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(Char('a', nan, 290));
  EXPECT_FALSE(Char('a', 300, std::numeric_limits<float>::infinity()));
  // Both characters are refused before a word is started, so the list stays empty.
  EXPECT_EQ(WordCount(), 0);
}

}  // namespace words_bad_input_test
