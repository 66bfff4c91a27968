// Chord-symbol texts read into harmony records: roots (English, Latin,
// "N.C."), kinds, degree changes, bass, several chords in one word, and
// hostile words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recognition/chords/chords.h"
#include "toolbox/core/memory.h"

namespace chord_symbol_parser_test {

struct Degree {
  int16_t value;
  int32_t type;
  int16_t alter;
};

struct ParseCase {
  const char* text;
  int16_t rootStep;
  int16_t rootAlter;
  int32_t kind;
  std::vector<Degree> degrees;
  int16_t bassStep = -1;
  int16_t bassAlter = 0;
  uint8_t latin = 0;
};

std::vector<ChordSymbol> Parse(const std::string& text) {
  Handle list = ParseChordSymbol(text, nullptr);
  std::vector<ChordSymbol> chords;
  for (long i = 0; i < CountHandleRecords(list, sizeof(ChordSymbol)); ++i)
    chords.push_back(reinterpret_cast<ChordSymbol*>(*list)[i]);
  if (list) DisposeHandleBudget(list);
  return chords;
}

std::vector<Degree> Degrees(const ChordSymbol& chord) {
  std::vector<Degree> degrees;
  for (const DegreeChange& change : chord.degrees)
    if (change.degreeType != kDegreeEmpty)
      degrees.push_back({change.degreeValue, change.degreeType, change.degreeAlter});
  return degrees;
}

class ChordSymbolParse : public testing::TestWithParam<ParseCase> {};

TEST_P(ChordSymbolParse, ReadsRootKindDegreesAndBass) {
  const ParseCase& c = GetParam();
  const std::vector<ChordSymbol> chords = Parse(c.text);
  ASSERT_EQ(chords.size(), 1u) << c.text;
  const ChordSymbol& chord = chords[0];
  EXPECT_EQ(chord.rootStep, c.rootStep) << c.text;
  EXPECT_EQ(chord.rootAlter, c.rootAlter) << c.text;
  EXPECT_EQ(chord.chordKind, c.kind) << c.text;
  EXPECT_EQ(chord.bassStep, c.bassStep) << c.text;
  EXPECT_EQ(chord.bassAlter, c.bassAlter) << c.text;
  EXPECT_EQ(chord.latinRoot, c.latin) << c.text;
  const std::vector<Degree> degrees = Degrees(chord);
  ASSERT_EQ(degrees.size(), c.degrees.size()) << c.text;
  for (size_t i = 0; i < degrees.size(); ++i) {
    EXPECT_EQ(degrees[i].value, c.degrees[i].value) << c.text << " slot " << i;
    EXPECT_EQ(degrees[i].type, c.degrees[i].type) << c.text << " slot " << i;
    EXPECT_EQ(degrees[i].alter, c.degrees[i].alter) << c.text << " slot " << i;
  }
  EXPECT_EQ(chord.diagramIndex, -1);
  EXPECT_EQ(std::string(chord.text), c.text);
}

const ParseCase kParseCases[] = {
    {"N.C.", kNoChordStep, 0, kChordNone, {}},
    {"n.c.", kNoChordStep, 0, kChordNone, {}},
    {"C", 0, 0, kChordMajor, {}},
    {"Cm", 0, 0, kChordMinor, {}},
    {"C7", 0, 0, kChordDominant, {}},
    {"Cmaj7", 0, 0, kChordMajorSeventh, {}},
    {"CM7", 0, 0, kChordMajorSeventh, {}},
    {"Cm7b5", 0, 0, kChordHalfDiminished, {}},
    {"C5", 0, 0, kChordPower, {}},
    {"Calt", 0, 0, kChordOther, {}},
    // The kind text starts with "7": dominant, its ninth added a semitone down.
    {"C7b9", 0, 0, kChordDominant, {{9, kDegreeAdd, -1}}},
    {"Csus4", 0, 0, kChordSuspendedFourth, {}},
    // A suspended third names the kind; the seventh and ninth are added to it
    // (a seventh counts from the minor one), never a third raised or lowered.
    {"C7sus", 0, 0, kChordSuspendedFourth, {{7, kDegreeAdd, 0}}},
    {"C7sus4", 0, 0, kChordSuspendedFourth, {{7, kDegreeAdd, 0}}},
    {"C9sus4", 0, 0, kChordSuspendedFourth, {{7, kDegreeAdd, 0}, {9, kDegreeAdd, 0}}},
    {"C7susb9", 0, 0, kChordSuspendedFourth, {{7, kDegreeAdd, 0}, {9, kDegreeAdd, -1}}},
    {"C7sus2", 0, 0, kChordSuspendedSecond, {{7, kDegreeAdd, 0}}},
    {"Cmaj7sus4", 0, 0, kChordSuspendedFourth, {{7, kDegreeAdd, 1}}},
    {"C2", 0, 0, kChordMajor, {{9, kDegreeAdd, 0}}},
    {"G/B", 4, 0, kChordMajor, {}, 6},
    {"Fa7", 3, 0, kChordDominant, {}, -1, 0, 1},
    // The name "9" in "add9" outweighs the major row's closer seventh.
    {"Fadd9", 3, 0, kChordDominantNinth, {{7, kDegreeSubtract, 0}}},
    // Parentheses are no part of the kind, and no flat of the root.
    {"C(b9)", 0, 0, kChordDominantNinth, {{9, kDegreeAlter, -1}}},
    {"Bbm7b5/F", 6, -1, kChordHalfDiminished, {}, 3},
    {"F#m/C#", 3, 1, kChordMinor, {}, 0, 1},
    {"C\xC2\xB0", 0, 0, kChordDiminished, {}},
    {"C\xC2\xB0" "7", 0, 0, kChordDiminishedSeventh, {}},
    {"C\xC2\xBA" "7", 0, 0, kChordDiminishedSeventh, {}},
    {"Sol7", 4, 0, kChordDominant, {}, -1, 0, 1},
    {"R\xC3\xA9m", 1, 0, kChordMinor, {}, -1, 0, 1},
    {"Domit5", 1, 0, kChordMajor, {{5, kDegreeSubtract, 0}}},
    {"\xC3\x89m", 2, 0, kChordMinor, {}},
    {"C6", 0, 0, kChordMajorSixth, {}},
    {"Caug7", 0, 0, kChordAugmentedSeventh, {}},
    {"Cdim7", 0, 0, kChordDiminishedSeventh, {}},
    // The printed flat and sharp signs (U+266D, U+266F) read as "b" and "#".
    {"B\xE2\x99\xAD" "7\xE2\x99\xAD" "9", 6, -1, kChordDominant, {{9, kDegreeAdd, -1}}},
    {"C\xE2\x99\xAF" "m7", 0, 1, kChordMinorSeventh, {}},
    {"BMaj7/D\xE2\x99\xAF", 6, 0, kChordMajorSeventh, {}, 1, 1},
    {"Cmi7/B\xE2\x99\xAD", 0, 0, kChordMinorSeventh, {}, 6, -1},
    {"A7\xE2\x99\xAF" "11", 5, 0, kChordDominant, {{11, kDegreeAdd, 1}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ChordSymbolParse, testing::ValuesIn(kParseCases));

TEST(ChordSymbolText, RefusesWhatIsNoChord) {
  // A sign's first bytes alone are no accidental.
  for (const char* text : {"", "G/X", "X", "C/", "Cfoo", "m7", "C7 x", "Fine", "B\xE2\x99", "\xE2\x99\xAD" "7"}) {
    EXPECT_FALSE(IsChordSymbolText(text, true, false)) << text;
    EXPECT_EQ(Parse(text).size(), 0u) << text;
  }
}

// Lower-case letters over a staff are words and fingerings ("a Tempo",
// "b", "break"), never English roots; Latin names keep any case.
TEST(ChordSymbolText, EnglishRootIsUpperCase) {
  const struct {
    const char* text;
    bool chord;
  } cases[] = {{"a", false},   {"b", false},  {"am", false},  {"break", false}, {"e7", false},
               {"C/e", false}, {"A", true},   {"Am", true},   {"E7", true},     {"\xC3\xA9m", false},
               {"fa7", true},  {"mi", true}};
  for (const auto& c : cases) EXPECT_EQ(IsChordSymbolText(c.text, true, false), c.chord) << c.text;
}

TEST(ChordSymbolText, LatinRootNeedsPermission) {
  EXPECT_TRUE(IsChordSymbolText("Fa7", true, true));
  EXPECT_FALSE(IsChordSymbolText("Fa7", false, false));
  EXPECT_TRUE(IsChordSymbolText("Fadd9", false, true));
}

TEST(ChordSymbolText, SeveralChordsInOneWord) {
  const std::vector<ChordSymbol> chords = Parse("C G");
  ASSERT_EQ(chords.size(), 2u);
  EXPECT_EQ(chords[0].rootStep, 0);
  EXPECT_EQ(chords[1].rootStep, 4);
  // The blank belongs to the first chord, so the second starts under its letter.
  EXPECT_STREQ(chords[0].text, "C ");
  EXPECT_STREQ(chords[1].text, "G");
  EXPECT_TRUE(IsChordSymbolText("C G", true, false));
  EXPECT_FALSE(IsChordSymbolText("C G", true, true));
  EXPECT_TRUE(IsChordSymbolText("Am7", true, true));
}

TEST(ChordSymbolText, AppendsToAnExistingListAndLeavesItOnFailure) {
  Handle list = ParseChordSymbol("C", nullptr);
  ASSERT_NE(list, nullptr);
  list = ParseChordSymbol("D7 G/X", list);  // the second chord fails: nothing added
  EXPECT_EQ(CountHandleRecords(list, sizeof(ChordSymbol)), 1);
  list = ParseChordSymbol("Dm7", list);
  ASSERT_EQ(CountHandleRecords(list, sizeof(ChordSymbol)), 2);
  EXPECT_EQ(reinterpret_cast<ChordSymbol*>(*list)[1].chordKind, kChordMinorSeventh);
  DisposeHandleBudget(list);
}

TEST(ChordSymbolText, RootReadAlone) {
  ChordSymbol chord{};
  EXPECT_EQ(ParseRoot("Ebmaj7", &chord), 2u);
  EXPECT_EQ(chord.rootStep, 2);
  EXPECT_EQ(chord.rootAlter, -1);
  EXPECT_STREQ(chord.kindText, "maj7");
  EXPECT_EQ(chord.bassStep, -1);
  EXPECT_EQ(ParseRoot("Hm", &chord), 0u);
  EXPECT_EQ(chord.rootStep, -1);
}

TEST(ChordSymbolText, TokensSkipParenthesesAndStopBeforeBass) {
  ChordDegrees degrees;
  degrees.fill(kDegreeUnset);
  const std::string text = " (7(b9))/G";
  size_t at = 0;
  ASSERT_TRUE(MatchToken(text, &at, &degrees));
  EXPECT_EQ(text.substr(at), "))/G");
  EXPECT_EQ(degrees[3], -1);
  EXPECT_EQ(degrees[4], -1);
  EXPECT_FALSE(MatchToken(text, &at, &degrees));
  EXPECT_EQ(text.substr(at), "/G");
}

// Words of any length or bytes come from the PDF.
TEST(ChordSymbolText, HostileWords) {
  const std::string many(100000, 'C');
  EXPECT_FALSE(IsChordSymbolText(many, true, false));
  EXPECT_EQ(Parse(many).size(), 0u);
  // At the limit, a word of single-letter chords is read in one loop.
  EXPECT_EQ(Parse(std::string(kMaxChordText, 'C')).size(), kMaxChordText);
  EXPECT_EQ(Parse(std::string(kMaxChordText + 1, 'C')).size(), 0u);
  const std::string stray(1000, '\xC2');
  EXPECT_FALSE(IsChordSymbolText(stray, true, false));
  EXPECT_FALSE(IsChordSymbolText("C" + std::string(200, '\xC2'), true, false));
  EXPECT_FALSE(IsChordSymbolText(std::string("C\0m", 3), true, false));
  const std::string degrees = "C" + std::string(250, '#');
  EXPECT_FALSE(IsChordSymbolText(degrees, true, false));
  ChordSymbol chord{};
  ParseRoot(std::string(300, 'A'), &chord);
  EXPECT_EQ(std::string(chord.kindText).size(), sizeof chord.kindText - 1);
}

}  // namespace chord_symbol_parser_test
