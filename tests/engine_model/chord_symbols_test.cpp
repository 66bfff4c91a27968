/*
 * Checks how chord and note names are read and written, and how a chord's fields turn into pitches
 * and back. A name is parsed into a ChordShape of small interval numbers; that shape is then
 * written as text or turned into a fixed-size array of tones, with -1 for a tone that is missing.
 * Two engine-wide settings change the results: syllables or letters for note names, and whether a
 * slash names a bass note. Tests that change them do so while a NamingSettings object is alive.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/model/score_model.h"

namespace chord_symbols_test {

// The engine-wide naming settings, put back after each test.
struct NamingSettings {
  // Both initializers run before the constructor's body, so they hold the old settings and not the
  // ones about to be set.
  uint8_t syllables = gSyllableNoteNames;
  uint8_t bass = gChordBassNotes;
  NamingSettings(bool syllableNames, bool bassNotes) {
    SetSyllableNoteNames(syllableNames);
    gChordBassNotes = bassNotes ? 1 : 0;
  }
  ~NamingSettings() {
    gChordBassNotes = bass;
    SetSyllableNoteNames(syllables != 0);
  }
};

std::string Written(const ChordShape& chord) {
  char out[kChordTextSize];
  FormatChordName(&chord, out);
  return out;
}

TEST(ChordNames, ParsedFieldsAndWrittenBack) {
  // Root counts the letters from C = 0 to B = 6; accidental is 1 for sharp, 2 for none and 3 for
  // flat. In the interval fields 0 is the plain form (major third, perfect fifth, major seventh,
  // major ninth) and -1 is a semitone lower. A seventh or ninth of 2 means there is none, and a
  // seventh of -2 is the sixth. A third of 1 or 2 is a sus4 or sus chord, and a fifth of 2 is left
  // out.
  const struct {
    const char* text;
    int root, accidental, third, seventh, fifth, ninth;
    const char* letters;
    const char* syllables;
  } cases[] = {
      {"Cmaj7", 0, 2, 0, 0, 0, 2, "CM7", "DOM7"},  // the m is followed by a: no minor
      {"Cm7", 0, 2, -1, -1, 0, 2, "Cm7", "DOm7"},
      {"CM7", 0, 2, 0, 0, 0, 2, "CM7", "DOM7"},
      {"Do#m7b5", 0, 1, -1, -1, -1, 2, "C#m7-5", "DO#m7-5"},
      {"Cdim", 0, 2, -1, 2, -1, 2, "Cdim", "DODim"},
      {"Caug", 0, 2, 0, 2, 1, 2, "C+5", "DO+5"},
      {"C7aug", 0, 2, 0, -1, 1, 2, "C7+5", "DO7+5"},  // keeps its minor seventh
      {"Cadd9", 0, 2, 0, 2, 0, 0, "Cadd9", "DOAdd9"},
      {"C9", 0, 2, 0, -1, 0, 0, "C9", "DO9"},
      {"G#m9", 4, 1, -1, -1, 0, 0, "G#m9", "SOL#m9"},  // the minor m is not read again as major
      {"C7DIM", 0, 2, -1, -2, -1, 2, "C7dim", "DO7Dim"},
      {"CDIM7", 0, 2, -1, -1, -1, 2, "Cm7-5", "DOm7-5"},
      {"Csus4", 0, 2, 1, 2, 0, 2, "Csus4", "DOSus4"},
      {"Csus", 0, 2, 2, 2, 0, 2, "Csus", "DOSus"},
      {"Bb7b9", 6, 3, 0, -1, 0, -1, "Bb7-9", "SIb7-9"},
      {"C6/9", 0, 2, 0, -2, 0, 0, "C6/9", "DO6/9"},  // the slash of 6/9 names no bass
      {"Ebma7", 2, 3, 0, 0, 0, 2, "EbM7", "MIbM7"},
      {"Fmi7b5", 3, 2, -1, -1, -1, 2, "Fm7-5", "FAm7-5"},
      {"COMIT5", 0, 2, 0, 2, 2, 2, "Comit5", "DOOmit5"},
      {"  SOLm", 4, 2, -1, 2, 0, 2, "Gm", "SOLm"},
  };
  for (const auto& c : cases) {
    // Made anew for each case, because the second half of the loop switches to syllables. The
    // destructor undoes that before the next case.
    NamingSettings letters(false, true);
    ChordShape chord;
    ASSERT_TRUE(ParseChordName(c.text, &chord)) << c.text;
    EXPECT_EQ(chord.root, c.root) << c.text;
    EXPECT_EQ(chord.accidental, c.accidental) << c.text;
    EXPECT_EQ(chord.third, c.third) << c.text;
    EXPECT_EQ(chord.seventh, c.seventh) << c.text;
    EXPECT_EQ(chord.fifth, c.fifth) << c.text;
    EXPECT_EQ(chord.ninth, c.ninth) << c.text;
    EXPECT_EQ(chord.isText, 0) << c.text;
    // The text comes from the fields and not from the input, so spellings are unified: "Do#m7b5"
    // is read even while letters are in use and is written "C#m7-5".
    EXPECT_EQ(Written(chord), c.letters) << c.text;
    SetSyllableNoteNames(true);
    EXPECT_EQ(Written(chord), c.syllables) << c.text;
  }
}

TEST(ChordNames, BassNoteFollowsTheSetting) {
  {
    NamingSettings on(false, true);
    ChordShape chord;
    ASSERT_TRUE(ParseChordName("C/E", &chord));
    // Bass is the place of the note among the chord's tones, with 0 for the root, so E in a C
    // chord is 1.
    EXPECT_EQ(chord.bass, 1);
    EXPECT_EQ(chord.isText, 0);
    EXPECT_EQ(Written(chord), "C/E");
    int tones[kChordTones];
    IntervalsToChord(&chord, tones, true);
    EXPECT_EQ(tones[0], 60);  // the root goes above the E
    EXPECT_EQ(tones[1], 52);
    ASSERT_TRUE(ParseChordName("C/F#", &chord));  // no tone of the chord
    EXPECT_EQ(chord.isText, 1);
    EXPECT_EQ(Written(chord), "C/F#");
  }
  // The block above has ended, so its settings are already back and this object saves the original
  // ones.
  NamingSettings off(false, false);
  ChordShape chord;
  ASSERT_TRUE(ParseChordName("C/E", &chord));
  // With bass notes off the slash can't be put into fields, so the name is kept as text and still
  // written unchanged.
  EXPECT_EQ(chord.isText, 1);
  EXPECT_EQ(chord.bass, 0);
  EXPECT_EQ(Written(chord), "C/E");
}

TEST(ChordNames, OnlyTheFirstEighteenCharactersOfALongText) {
  NamingSettings letters(false, true);
  // Two characters and sixteen more make 18, which puts the 7 in place 19.
  const std::string head = "Cm" + std::string(16, 'x');
  ChordShape chord;
  ASSERT_TRUE(ParseChordName((head + "7").c_str(), &chord));  // 19 characters: all read
  EXPECT_EQ(chord.seventh, -1);
  ASSERT_TRUE(ParseChordName((head + "7" + std::string(11, 'x')).c_str(), &chord));  // 30: the 7 is cut
  EXPECT_EQ(chord.seventh, 2);
  // The m stands within the part that is kept, so the chord is still minor.
  EXPECT_EQ(chord.third, -1);
}

TEST(ChordNames, TextsWithoutAChord) {
  NamingSettings letters(false, true);
  const std::string huge(1000, '7');
  for (const char* text : {"/", "", "x7", "  ", "H7", huge.c_str()}) {
    ChordShape chord;
    EXPECT_FALSE(ParseChordName(text, &chord)) << text;
    // A root below 0 marks a shape without a chord. Writing it gives an empty text, and all its
    // tones are -1.
    EXPECT_LT(chord.root, 0);
    EXPECT_EQ(Written(chord), "");
    int tones[kChordTones];
    IntervalsToChord(&chord, tones, false);
    for (int t : tones) EXPECT_EQ(t, -1);
  }
  ChordShape chord;
  EXPECT_TRUE(ParseChordName(("C" + std::string(999, '/')).c_str(), &chord));
  EXPECT_TRUE(ParseChordName("C99999", &chord));
  EXPECT_EQ(chord.ninth, 0);
}

TEST(NoteNames, ParsedPitches) {
  // Octave 4 begins at 60 and is assumed when no number is given. Bb3 is 48 + 10 = 58; C10 would
  // be 132, above 127, and gives -1. The minus in "C-1" is not read as part of an octave, and an
  // accidental may follow the number: F#3b is 53 + 1 - 1.
  const struct {
    const char* text;
    int pitch;
  } cases[] = {{"Max", 127}, {"max", 127}, {"-3", -1},    {"60", 60},     {"200", -1},   {"C", 60},
               {"C4", 60},   {"C9", 120},  {"C10", -1},   {"Bb3", 58},    {"SOL#2", 44}, {"sol#2", 44},
               {"D##", 64},  {"Cb4", 59},  {"C-1", 60},   {"C99999", -1}, {"", -1},      {"X", -1},
               {"12a", -1},  {"B 3", 59},  {"F#3b", 53}};
  for (const auto& c : cases) EXPECT_EQ(ParseNoteName(c.text), c.pitch) << c.text;
}

TEST(NoteNames, WrittenNames) {
  NamingSettings letters(false, true);
  // The octave is left out when it equals refOctave or when refOctave is negative: 61 is "C#"
  // against 4 but "C#4" against 3. Pitch 5 would fall in octave -1 and is written as a number.
  const struct {
    int pitch, refOctave;
    const char* text;
  } cases[] = {{127, 4, "Max"}, {5, 4, "5"}, {61, 4, "C#"}, {61, 3, "C#4"}, {70, -3, "Bb"}, {12, 0, "C"}, {12, 5, "C0"}};
  for (const auto& c : cases) {
    char out[16];
    FormatNoteName(c.pitch, c.refOctave, out);
    EXPECT_STREQ(out, c.text) << c.pitch;
  }
}

TEST(ChordTones, IntervalsAndBack) {
  NamingSettings letters(false, true);
  for (const char* text : {"C", "Cm7", "Ebma7", "G#m9", "Fm7b5", "A7b9", "Bb6", "Dsus4", "C7#9", "Cdim"}) {
    ChordShape chord;
    ASSERT_TRUE(ParseChordName(text, &chord));
    int tones[kChordTones];
    IntervalsToChord(&chord, tones, false);
    ChordShape back;
    ChordToIntervals(7, tones, &back);
    EXPECT_EQ(back.neckId, 7);
    EXPECT_EQ(back.third, chord.third) << text;
    EXPECT_EQ(back.fifth, chord.fifth) << text;
    EXPECT_EQ(back.seventh, chord.seventh) << text;
    EXPECT_EQ(back.ninth, chord.ninth) << text;
    int again[kChordTones];
    // Root and accidental are not compared as fields. Equal tones show that the root has the same
    // pitch, however it is spelled.
    IntervalsToChord(&back, again, false);
    for (int i = 0; i < kChordTones; ++i) EXPECT_EQ(again[i], tones[i]) << text << " tone " << i;
  }
}

TEST(ChordTones, InversionMovesTonesByOctaves) {
  ChordShape chord;
  InitChordShape(&chord);
  chord.root = 0;
  chord.ninth = 0;
  chord.seventh = 0;
  // With bass 2 the root and third, 48 and 52, lie below the fifth at 55 and go up an octave to 60
  // and 64. With bass 4 the tones keep the order of bass 0 and all sound 12 lower.
  const struct {
    uint8_t bass;
    int tones[kChordTones];
  } cases[] = {{0, {48, 52, 55, 59, 62}},
               {2, {60, 64, 55, 59, 62}},
               {4, {36, 40, 43, 47, 50}}};
  for (const auto& c : cases) {
    chord.bass = c.bass;
    int tones[kChordTones];
    IntervalsToChord(&chord, tones, true);
    for (int i = 0; i < kChordTones; ++i) EXPECT_EQ(tones[i], c.tones[i]) << int(c.bass) << " tone " << i;
  }
  chord.octave = 11;  // tones past 127 are dropped
  chord.bass = 0;
  int tones[kChordTones];
  IntervalsToChord(&chord, tones, false);
  EXPECT_EQ(tones[0], -1);
}

TEST(NoteLists, LettersAndSyllables) {
  NamingSettings letters(false, true);
  // The list of seven notes expects six values, so B is dropped. Its row has no -1, and the loop
  // below stops at kMaxNoteList instead.
  const struct {
    const char* text;
    int values[kMaxNoteList + 1];
  } cases[] = {{"C E G", {60, 64, 67, -1}},
               {"do mi sol", {60, 64, 67, -1}},
               {"Bb3, F#", {58, 66, -1}},
               {"C D E F G A B", {60, 62, 64, 65, 67, 69}},
               {"", {-1}},
               {"?? !!", {-1}}};
  for (const auto& c : cases) {
    int values[kMaxNoteList + 1];
    int n = ParseNoteList(c.text, values);
    int i = 0;
    for (; i < kMaxNoteList && c.values[i] >= 0; ++i) EXPECT_EQ(values[i], c.values[i]) << c.text;
    EXPECT_EQ(n, i) << c.text;
    // The closing -1 is checked for lists that are not full; the arrays have one place more than
    // kMaxNoteList to leave room for it.
    if (n < kMaxNoteList) { EXPECT_EQ(values[n], -1) << c.text; }
    EXPECT_EQ(gSyllableNoteNames, 0) << c.text;  // the naming is put back
  }
}

}  // namespace chord_symbols_test
