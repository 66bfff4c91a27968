// Syllables of lyric lines on their notes: each word goes to the nearest
// note, dashes written as words or drawn as lines count on the syllable
// before them, a syllable with hyphens inside spreads over the next notes,
// and bad input ends in bounded work.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/recognition/lyric_page.h"

namespace lyric_syllables_test {

class LyricSyllables : public LyricPage {
 protected:
  void AddRule(float left, float right, float y) {
    LineRecord rule;
    std::memset(&rule, 0, sizeof rule);
    rule.pdfIndex = ++document_->lastPdfIndex;
    rule.active = 1;
    rule.left = left;
    rule.right = right;
    rule.top = rule.bottom = y;
    ASSERT_TRUE(AppendRecord(&page_()->horizontalLines, &rule, sizeof rule));
  }
};

TEST_F(LyricSyllables, EachWordGoesToTheNearestNote) {
  Notes({200, 260, 320, 600});
  // Centred under 200 + 6, nearer 320 than 260, under the next bar's note.
  Word("Ma", 200, 160, 10, 212);
  Word("gni", 305, 160, 10, 320);
  Word("fi", 595, 160, 10, 612);
  EXPECT_TRUE(Attach());
  EXPECT_EQ(Syllable(0), "Ma");
  EXPECT_EQ(Syllable(1), "(none)");
  EXPECT_EQ(Syllable(2), "gni");
  EXPECT_EQ(Syllable(3), "fi");
  EXPECT_EQ(word(0).category, kWordLyric);
  const LyricRef* ref = LyricRefAt(SymbolAt(bar(0)->symbols, 0)->lyrics, 0);
  EXPECT_EQ(ref->justification, 1);
  EXPECT_FLOAT_EQ(ref->offset, 160 - 140);
  EXPECT_EQ(StaffAt(page_()->staves, 0)->hasLyrics, 1);
}

TEST_F(LyricSyllables, DashWordsVanishIntoTheSyllableBeforeThem) {
  Notes({200, 260, 320});
  Word("Ma", 200, 160, 10, 212);
  const long dash = Word("-", 232, 160, 10, 238);
  Word("gni", 255, 160, 10, 270);
  Word("fi-", 315, 160, 10, 330);  // a trailing hyphen written with the word
  Attach();
  EXPECT_EQ(word(dash).category, kWordHyphen);
  EXPECT_EQ(Syllable(0), "Ma-");
  EXPECT_EQ(Syllable(1), "gni");
  EXPECT_EQ(Syllable(2), "fi-");
}

TEST_F(LyricSyllables, LinesAtTheTextHeightAreHyphensAndAtTheBaseExtenders) {
  Notes({200, 260, 320, 380});
  Word("Ma", 200, 160, 10, 212);
  AddRule(225, 240, 156);  // 4 above the baseline: more than 0.2 x 10
  Word("gni", 255, 160, 10, 270);
  AddRule(280, 370, 160);  // on the baseline
  Attach();
  EXPECT_EQ(Syllable(0), "Ma-");
  const LyricRef* gni = FindLyricOfLine(SymbolAt(bar(0)->symbols, 1)->lyrics, 0);
  ASSERT_NE(gni, nullptr);
  EXPECT_EQ(gni->word->extenders, 1);
  EXPECT_EQ(LineAt(page_()->horizontalLines, 0)->active, 0);
}

TEST_F(LyricSyllables, ASyllableOfThreePartsSpreadsOverThreeNotes) {
  Notes({200, 260, 320, 600});
  Word("Ma-gni-fi", 200, 160, 10, 240);
  Word("cat", 600, 160, 10, 615);  // a line of one word is no lyric line
  Attach();
  EXPECT_EQ(Syllable(0), "Ma--");  // keeps its hyphen and counts one
  EXPECT_EQ(Syllable(1), "gni--");
  EXPECT_EQ(Syllable(2), "fi");
}

TEST_F(LyricSyllables, AHyphenInFrontMarksTheSyllableBefore) {
  Notes({200, 260});
  RecSymbol* first = SymbolAt(bar(0)->symbols, 0);
  RecSymbol* second = SymbolAt(bar(0)->symbols, 1);
  AddLyricToNote(StaffAt(page_()->staves, 0), first, &word(Word("Ma", 200, 160, 10, 212)), 0);
  AddLyricToNote(StaffAt(page_()->staves, 0), second, &word(Word("-gni", 255, 160, 10, 275)), 0);
  LyricRefAt(first->lyrics, 0)->word->extenders = 2;
  SplitHyphenatedLyrics(page_());
  EXPECT_EQ(LyricRefAt(first->lyrics, 0)->word->hyphens, 1);
  EXPECT_EQ(LyricRefAt(first->lyrics, 0)->word->extenders, 0);
}

TEST_F(LyricSyllables, AWordWithoutANoteIsReportedAndLeftUntreated) {
  Word("la", 200, 160, 10, 212);  // no note on the staff
  Word("lo", 260, 160, 10, 272);
  EXPECT_FALSE(Attach());
  EXPECT_EQ(word(0).category, kWordUntreated);
  EXPECT_TRUE(Logged("W Can't find symbol for word #" + std::to_string(word(0).id) + " 'la'"));
}

TEST_F(LyricSyllables, AWordTheUserMarkedAsLyricGoesToTheStaffAboveAndIsPinned) {
  Notes({200, 260});
  const long marked = Word("Oh", 255, 60, 10, 270);  // above staff 0: staff above it is none
  const long sung = Word("Ah", 255, 170, 10, 270);
  word(marked).category = kWordLyric;
  word(sung).category = kWordLyric;
  AttachLyrics(page_(), nullptr);
  EXPECT_EQ(Syllable(1), "Ah");
  EXPECT_EQ(SymbolAt(bar(0)->symbols, 1)->lyricsPinned, 1);
}

TEST_F(LyricSyllables, BadInputEndsInBoundedWork) {
  Notes({200, 260, 320});
  // 5,000 words on one baseline.
  for (int i = 0; i < 5000; ++i) Word("la", 100.0f + 0.15f * float(i), 160, 10, 101.0f + 0.15f * float(i));
  // 500 hyphen lines under the staff.
  for (int i = 0; i < 500; ++i) AddRule(110.0f + float(i), 112.0f + float(i), 158);
  // A syllable of 200 hyphens.
  Word(std::string(200, '-').c_str(), 330, 160, 10, 500);
  Attach();
  long attached = 0;
  for (long i = 0; i < CountSymbols(bar(0)->symbols); ++i)
    attached += CountLyricRefs(SymbolAt(bar(0)->symbols, i)->lyrics);
  EXPECT_GT(attached, 0);
}

}  // namespace lyric_syllables_test
