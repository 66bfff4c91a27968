// Text lines of the word pass: which words share a line, which lines are
// chord lines or lyric candidates, which staff a lyric line goes to and
// with which number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recognition/records/slur_records.h"
#include "tests/recognition/lyric_page.h"

namespace word_pass_text_lines_test {

class TextLines : public LyricPage {};

struct Baselines {
  float first, second;
  bool shared;
};

TEST_F(TextLines, BaselinesWithinAFifthOfTheSizeShareALine) {
  // Whole baselines are compared: |100 - 101| = 1 < 10 x 0.22, |100 - 103| = 3 is not.
  const Baselines cases[] = {{100.4f, 101.2f, true}, {100.4f, 103.0f, false}, {101.9f, 99.1f, true}};
  for (const Baselines& c : cases) {
    DisposeWordList(page_()->words);
    page_()->words = NewHandleBudget(0);
    Word("la", 300, c.first, 10);
    Word("lo", 340, c.second, 10);
    Lines();
    EXPECT_EQ(word(0).line == word(1).line, c.shared) << c.first << " " << c.second;
    EXPECT_EQ(CountTextLines(lines_), c.shared ? 1 : 2);
  }
}

TEST_F(TextLines, ALoneDigitJoinsNoLine) {
  Word("7", 300, 170, 10);
  Word("12", 340, 170, 10);
  Lines();
  EXPECT_EQ(word(0).line, 9999);
  EXPECT_EQ(CountTextLines(lines_), 1);
  EXPECT_EQ(line(0).NbMots, 1);
  EXPECT_EQ(line(0).NbNumbers, 1);
}

struct LineCase {
  const char* name;
  std::vector<const char*> words;
  bool chord, lyric, someChords;
};

TEST_F(TextLines, ChordNamesNumbersAndDynamicsDecideTheLine) {
  document_->options.chords = 1;
  const LineCase cases[] = {
      // 4 >= 5 x 0.8: a chord line.
      {"four chords of five", {"C", "G7", "Am", "F", "hello"}, true, false, false},
      // 3 < 4: not, and the page is told some chords stand among words.
      {"three chords of five", {"C", "G7", "Am", "hello", "world"}, false, true, true},
      // 3 numbers of 6 words, no dynamics: a lyric candidate.
      {"three numbers of six", {"12", "34", "(5)", "lo", "ve", "ly"}, false, true, false},
      {"only numbers", {"12", "34"}, false, false, false},
      // 3 dynamics of 4 words: 3 is not below 4 / 2.
      {"three dynamics of four", {"mf", "pp", "ff", "so"}, false, false, false},
      {"one dynamic of four", {"mf", "we", "so", "it"}, false, true, false},
  };
  for (const LineCase& c : cases) {
    DisposeWordList(page_()->words);
    page_()->words = NewHandleBudget(0);
    float x = 120;
    for (const char* text : c.words) {
      Word(text, x, 60, 10);
      x += 40;
    }
    uint8_t someChords = 0;
    DisposeTextLines(lines_);
    lines_ = AnalyseTextLines(document_, page_(), kWordUntreated, &someChords);
    ASSERT_EQ(CountTextLines(lines_), 1) << c.name;
    EXPECT_EQ(line(0).chord, c.chord) << c.name;
    EXPECT_EQ(line(0).lyric, c.lyric) << c.name;
    EXPECT_EQ(someChords, c.someChords) << c.name;
  }
}

// With chord names off (the default) a line of them between two staves is
// still no lyric line of the staff above; Latin note names are syllables.
TEST_F(TextLines, ChordNamesKeepTheirLineOutOfTheLyricsWithChordNamesOff) {
  const LineCase cases[] = {
      {"chord names", {"Fmi", "b5", "Bb", "b9", "Ebma"}, true, false, false},
      {"chord names and a bass", {"Cmi", "Cmi", "/Bb", "Ami", "D"}, true, false, false},
      {"Latin syllables", {"la", "mi", "do", "re", "sol"}, false, true, false},
      {"three chord names of five", {"C", "G7", "Am", "hello", "world"}, false, true, false},
  };
  std::vector<float> xs;
  for (int i = 0; i < 10; ++i) xs.push_back(110.0f + 70.0f * float(i));
  for (const LineCase& c : cases) {
    TearDown();
    SetUp();
    document_->options.chords = 0;
    Notes(xs);
    float x = 120;
    for (const char* text : c.words) {
      Word(text, x, 165, 10);
      x += 60;
    }
    Lines();
    ASSERT_EQ(CountTextLines(lines_), 1) << c.name;
    EXPECT_EQ(line(0).chord, c.chord) << c.name;
    EXPECT_EQ(line(0).lyric, c.lyric) << c.name;
  }
}

TEST_F(TextLines, TheLineTextMarksChordLikeWords) {
  document_->options.chords = 1;
  Word("Am", 120, 60, 10);
  Word("yes", 160, 60, 10);
  Word("D7", 200, 60, 10);
  DisposeTextLines(lines_);
  lines_ = AnalyseTextLines(document_, page_(), kWordUntreated, nullptr);
  ASSERT_EQ(CountTextLines(lines_), 1);
  EXPECT_EQ(std::string(*line(0).text, size_t(GetHandleSize(line(0).text))), "*Am|yes|*D7");
}

TEST_F(TextLines, ALineInsideAStaffIsNeitherLyricNorChords) {
  Word("so", 200, 120, 10);
  Word("lo", 240, 120, 10);
  Lines();
  EXPECT_EQ(line(0).lyric, 0);
}

struct NoteRatio {
  int notes;
  bool kept;
};

TEST_F(TextLines, AStaffWithTooManyNotesPerWordDropsTheLine) {
  // 10 lettered words and 2 dashes weigh 12: 36 notes are 3 a word, 40
  // are more.
  for (const NoteRatio c : {NoteRatio{40, false}, NoteRatio{36, true}}) {
    TearDown();
    SetUp();
    std::vector<float> xs;
    for (int i = 0; i < c.notes; ++i) xs.push_back(110.0f + 20.0f * float(i));
    Notes(xs);
    float x = 120;
    for (int i = 0; i < 12; ++i, x += 30) Word(i == 3 || i == 7 ? "-" : "la", x, 165, 10);
    Lines();
    ASSERT_EQ(CountTextLines(lines_), 1);
    EXPECT_EQ(line(0).NbLettres, 10);
    EXPECT_EQ(line(0).NbTirets, 2);
    EXPECT_EQ(line(0).lyric, c.kept) << c.notes;
  }
}

TEST_F(TextLines, LyricLinesUnderAStaffAreNumberedDownThePage) {
  // Staff 0's bottom line is at 140, spacing 10. Lines of two words: a
  // line of one word is no lyric candidate (0 dynamics are not below 1 / 2).
  const float baselines[] = {155, 167, 186};  // 186: 9 under 167 + 10
  for (float y : baselines) {
    Word("so", 200, y, 10);
    Word("la", 240, y, 10);
  }
  Lines();
  ASSERT_EQ(CountTextLines(lines_), 3);
  for (long l = 0; l < 3; ++l) {
    EXPECT_EQ(line(l).lyric, 1) << l;
    EXPECT_EQ(line(l).staff, 0) << l;
    EXPECT_EQ(line(l).lineNumber, l) << l;
  }
  EXPECT_EQ(document_->largestLyricLine, 2);
}

TEST_F(TextLines, AThirdLineTooFarBelowIsNoLyricLine) {
  for (float y : {155.0f, 167.0f, 188.0f}) {  // 188: 11 under 177
    Word("so", 200, y, 10);
    Word("la", 240, y, 10);
  }
  Lines();
  ASSERT_EQ(CountTextLines(lines_), 3);
  EXPECT_EQ(line(1).lineNumber, 1);
  EXPECT_EQ(line(2).lyric, 0);
}

TEST_F(TextLines, AOneWordLineIsNoLyricLine) {
  Word("so", 200, 160, 10);
  Lines();
  EXPECT_EQ(line(0).lyric, 0);
}

TEST_F(TextLines, LyricLinesNeedTheLyricsSwitchAndAStaffAbove) {
  Word("la", 200, 60, 10);  // above the first staff
  Word("li", 240, 60, 10);
  Word("lo", 200, 160, 10);
  Word("lu", 240, 160, 10);
  document_->options.lyrics = 0;
  Lines();
  ASSERT_EQ(CountTextLines(lines_), 2);
  EXPECT_EQ(line(0).lyric, 0);
  EXPECT_EQ(line(1).lyric, 0);
  document_->options.lyrics = 1;
  Lines();
  EXPECT_EQ(line(0).lyric, 0);
  EXPECT_EQ(line(1).lyric, 1);
}

TEST_F(TextLines, StaffNotesCountChordsOnceAndSlurredNotesHalf) {
  RecSymbol chordTop = Note(200);
  RecSymbol slurred = Note(260);
  SlurEnd end{};
  end.isStart = 1;
  ASSERT_TRUE(AppendRecord(&slurred.slurs, &end, sizeof end));
  RecSymbol grace = Note(300);
  grace.isGrace = 1;
  Add(chordTop);
  Add(Note(200));
  Add(Note(230));
  Add(slurred);
  Add(grace);
  Add(Note(600), 1);
  EXPECT_FLOAT_EQ(CountStaffNotes(page_(), 0), 1 + 1 + 0.5f + 1);
}

}  // namespace word_pass_text_lines_test
