// Chord names and keys found from sounding notes, diatonic and by root.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/playback/player/chord_naming.h"
#include "engine/model/chord_symbols.h"

namespace chord_naming_test {

constexpr int C = 0, F = 5, A = 9;

std::vector<int> Keys(const int* keys) {
  std::vector<int> out;
  for (int i = 0; i <= kChordKeyCount && keys[i] >= 0; ++i) out.push_back(keys[i]);
  return out;
}

// The name the chord-name writer gives to a chord read from text.
std::string Written(const char* text) {
  ChordShape shape;
  EXPECT_TRUE(ParseChordName(text, &shape)) << text;
  char name[kChordTextSize];
  FormatChordName(&shape, name);
  return name;
}

TEST(ChordNaming, CandidateScoresCountRootMissingAndForeignNotes) {
  struct Case {
    std::vector<int> notes;
    ChordCandidate candidate;
    int score;
  } cases[] = {
      {{60, 64, 67}, {{C, 4, 7, -1, -1}}, 1001},              // the triad on C, one note on its root
      {{60, 64, 67}, {{A, C, 4, -1, -1}}, 890},               // A C E: A missing, G foreign
      {{60, 64}, {{C, 4, 7, -1, -1}}, 901},                   // G missing
      {{60, 64}, {{A, C, 4, -1, -1}}, 900},                   // A missing
      {{48, 60, 64, 67}, {{C, 4, 7, -1, -1}}, 1002},          // two notes on the root
      {{}, {{C, 4, 7, -1, -1}}, 700},                         // no notes: every class missing
  };
  for (const Case& c : cases) {
    std::vector<int> notes = c.notes;
    notes.push_back(-1);
    EXPECT_EQ(ScoreChordCandidate(notes.data(), c.candidate), c.score) << c.notes.size() << " notes";
  }
}

TEST(ChordNaming, DiatonicSearchNamesTheBestChordOfTheKey) {
  struct Case {
    const char* what;
    int tonic;
    bool major;
    int size;
    std::vector<int> notes;
    std::string name;
    std::vector<int> keys;
  } cases[] = {
      {"C E G in C major", C, true, 3, {60, 64, 67}, Written("C"), {60, 64, 67}},
      {"C E in C major: C E G beats A C E", C, true, 3, {60, 64}, Written("C"), {60, 64, 67}},
      {"F A C in C major", C, true, 3, {53, 57, 60}, Written("F"), {53, 57, 60}},
      {"F A C in F major, low", F, true, 3, {41, 45, 48}, Written("F"), {41, 45, 48}},
      {"no notes", C, true, 3, {}, "??", {48, 52, 55}},
  };
  for (const Case& c : cases) {
    std::vector<int> notes = c.notes;
    notes.push_back(-1);
    char name[kChordNameSize];
    int keys[kChordKeyCount + 1];
    ChordFromNotes(c.tonic, c.major, c.size, notes.data(), name, keys);
    EXPECT_EQ(name, c.name) << c.what;
    EXPECT_EQ(Keys(keys), c.keys) << c.what;
  }
}

TEST(ChordNaming, EqualCandidatesFollowTheBestInParentheses) {
  // A lone E is the root of Em and only a member of C and Am: Em alone.
  const int e[] = {64, -1};
  char name[kChordNameSize];
  ChordFromNotes(C, true, 3, e, name, nullptr);
  EXPECT_EQ(std::string(name), Written("Em"));
  // A lone C sharp belongs to no chord of C major: all seven tie, the first
  // three after the best are listed and the rest elided.
  const int foreign[] = {61, -1};
  int keys[kChordKeyCount + 1];
  ChordFromNotes(C, true, 3, foreign, name, keys);
  EXPECT_EQ(std::string(name), Written("C") + "(" + Written("Dm") + "," + Written("Em") + "," + Written("F") + "...)");
  EXPECT_EQ(Keys(keys), (std::vector<int>{60, 64, 67}));
}

TEST(ChordNaming, SearchByRootFindsChromaticChords) {
  struct Case {
    const char* what;
    int size;
    std::vector<int> notes;
    std::string name;
    std::vector<int> keys;
  } cases[] = {
      {"C Eb G Bb size 4: a minor seventh on C", 4, {60, 63, 67, 70}, Written("Cm7"), {60, 63, 67, 70}},
      {"the same at size 3: its triad", 3, {60, 63, 67, 70}, Written("Cm"), {60, 63, 67}},
      {"Eb G: the missing fifth is added", 3, {63, 67}, Written("Eb"), {63, 67, 70}},
      {"no notes", 4, {}, "??", {48, 52, 55}},
  };
  for (const Case& c : cases) {
    std::vector<int> notes = c.notes;
    notes.push_back(-1);
    char name[kChordNameSize];
    int keys[kChordKeyCount + 1];
    ChordFromNotesByRoot(notes.data(), c.size, name, keys);
    EXPECT_EQ(name, c.name) << c.what;
    EXPECT_EQ(Keys(keys), c.keys) << c.what;
  }
}

}  // namespace chord_naming_test
