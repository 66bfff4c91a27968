// Chord symbols read from a staff's chord-symbol line and played on a
// hidden staff.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "audio/playback/player/chord_naming.h"
#include "audio/playback/player/chord_symbol_staves.h"
#include "engine/model/chord_symbols.h"
#include "engine/model/staff_header.h"
#include "engine/model/engine_messages.h"
#include "engine/model/lyric_lines.h"
#include "engine/model/staff_texts.h"
#include "engine/model/staves.h"
#include "tests/audio_playback/play_fixture.h"

namespace chord_symbol_staves_test {

// Takes chord texts from a staff's lyric line to chord records and on to a generated staff, and
// also goes the other way, from notes to texts. ChordLine builds a score with one text per bar and
// turns playback on; its Built method runs the generator and finds the staff by its owner. KeysOf
// works out the expected keys from a chord text, while Played and Notes turn the generated objects
// into values that can be compared. Where only the records matter, tests call ParseChordSymbols,
// which with naming on also writes the texts.
struct Played {
  int32_t time;
  int pitch;
  int32_t duration;
  int offset;
  bool operator==(const Played& o) const {
    return time == o.time && pitch == o.pitch && duration == o.duration && offset == o.offset;
  }
};
// Lets a failed comparison print the notes; it has to stay in the namespace of Played for the test
// library to find it.
std::ostream& operator<<(std::ostream& out, const Played& p) {
  return out << "{" << p.time << ", " << p.pitch << ", " << p.duration << ", " << p.offset << "}";
}

// Entries with a negative pitch are skipped. The result keeps the staff's object order, so tests
// with several notes at one time sort it before comparing.
std::vector<Played> Notes(Portee staff) {
  std::vector<Played> notes;
  for (int i = 0; i < (*staff)->objectCount; ++i) {
    const PorteeObjet& o = Objets(staff)[i];
    if (o.pitch >= 0) notes.push_back({GetObjetTime(staff, i), o.pitch, o.duration, o.startOffset});
  }
  return notes;
}

// The keys of a chord text at octave 4, ascending.
std::vector<int> KeysOf(const char* text, int octave = 4) {
  ChordShape shape;
  EXPECT_TRUE(ParseChordName(text, &shape)) << text;
  shape.octave = static_cast<uint8_t>(octave);
  int tones[kChordTones];
  IntervalsToChord(&shape, tones, true);
  std::vector<int> keys;
  for (int t : tones)
    if (t >= 0) keys.push_back(t);
  std::sort(keys.begin(), keys.end());
  return keys;
}

TEST(ChordSymbolStaves, BracketOptionsAreTakenOutOfTheText) {
  struct Case {
    const char* text;
    const char* left;
    int arpeggio, inversion, octave;
  } cases[] = {
      {"C7[A-20]", "C7", -20, 0, 4},
      {"Am[O3]", "Am", 0, 0, 3},
      {"[I2]G", "G", 0, 2, 4},
      {"D[r 1][o =1]", "D", 0, 1, -1},
      {"F[a  15 O5]", "F", 15, 0, 5},
      {"C7[A", "C7[A", 0, 0, 4},  // no closing bracket: text
      {"E[]m", "Em", 0, 0, 4},
      {"G[A99999999]", "G", 32767, 0, 4},
  };
  for (const Case& c : cases) {
    char text[64];
    std::snprintf(text, sizeof text, "%s", c.text);
    // Options not in the text leave their variable alone, so these starting values are also the
    // expected ones for texts without options.
    int arpeggio = 0, inversion = 0, octave = 4;
    ReadChordTextOptions(text, &arpeggio, &inversion, &octave);
    EXPECT_STREQ(text, c.left) << c.text;
    EXPECT_EQ(arpeggio, c.arpeggio) << c.text;
    EXPECT_EQ(inversion, c.inversion) << c.text;
    EXPECT_EQ(octave, c.octave) << c.text;
  }
}

// A staff named Piano with notes under a chord line, ready for the generator. The number of texts
// sets the number of bars, and an empty text leaves its bar without a chord.
struct ChordLine : PlayFixture {
  Portee staff = nullptr;
  int chordInstrument = -1;

  // Two bars of whole notes, the chord line written one text per bar.
  explicit ChordLine(std::vector<std::string> bars, int notesPerBar = 1) {
    std::vector<std::pair<int, int32_t>> notes;
    for (size_t b = 0; b < bars.size(); ++b)
      for (int k = 0; k < notesPerBar; ++k) notes.push_back({60, kWhole / notesPerBar});
    staff = NoteStaff({});
    int32_t t = 0;
    for (const auto& n : notes) {
      PorteeObjet o = Note(n.first, n.second);
      AddObjet(staff, &o, t);
      t += n.second;
    }
    // Texts are addressed by bar number, so the bars are counted before any text is set.
    UpdateMesureCount(score, true);
    SetPorteeName(staff, "Piano");
    (*staff)->lyricLines2 = 1;
    for (size_t b = 0; b < bars.size(); ++b)
      if (!bars[b].empty()) SetLyricText(staff, static_cast<int>(b), 0, kTexteLyric2, bars[b].c_str(), nullptr);
    chordInstrument = Instrument();
    ChordLineSettings s = GetChordLineSettings(staff);
    s.playback = 1;
    s.instrument = static_cast<int16_t>(chordInstrument);
    EXPECT_TRUE(SetChordLineSettings(staff, s));
  }

  // Generates the staves, then looks for the first one owned by the chord symbols, as its place in
  // the score is not assumed. Returns null when none was made, so callers check it before use.
  Portee Built() {
    BuildChordSymbolStaves(score);
    for (int i = 0; i < (*score)->porteeCount; ++i)
      if ((*(*score)->portees[i])->owner == kOwnerChordSymbols) return (*score)->portees[i];
    return nullptr;
  }
};

TEST(ChordSymbolStaves, ChordsPlayOnAHiddenStaffOfTheChordInstrument) {
  ChordLine f({"C", "F"});
  Portee chords = f.Built();
  ASSERT_NE(chords, nullptr);
  char name[256];
  GetPorteeName(chords, name);
  EXPECT_EQ(std::string(name), std::string("Piano (") + GetMessageCString(51) + ")");
  EXPECT_EQ((*chords)->shown, 0);
  EXPECT_EQ((*chords)->instrument, f.chordInstrument);
  EXPECT_EQ((*chords)->linkIndex, (*f.staff)->index);
  std::vector<Played> expected;
  for (int k : KeysOf("C")) expected.push_back({0, k, kWhole, 0});
  for (int k : KeysOf("F")) expected.push_back({kWhole, k, kWhole, 0});
  std::vector<Played> notes = Notes(chords);
  auto byTimeAndPitch = [](const Played& a, const Played& b) {
    return a.time != b.time ? a.time < b.time : a.pitch < b.pitch;
  };
  std::sort(notes.begin(), notes.end(), byTimeAndPitch);
  EXPECT_EQ(notes, expected);
}

TEST(ChordSymbolStaves, ArpeggioOctaveAndSpellingOptions) {
  // Octave and arpeggio carry over to later chords on the line: index 1 checks the second chord,
  // whose own text has no option.
  struct Case {
    const char* what;
    std::vector<std::string> bars;
    int index;  // of the record checked
    std::vector<int> keys;
    int arpeggio;
  } cases[] = {
      {"C7[A-20] from the top down", {"C7[A-20]"}, 0, KeysOf("C7"), -20},
      {"Am[O3] then F: both in octave 3", {"Am[O3]", "F"}, 1, KeysOf("F", 3), 0},
      {"G=7 reads as G-7", {"G=7"}, 0, KeysOf("G-7"), 0},
      {"the arpeggio stays in force", {"C[A30]", "D"}, 1, KeysOf("D"), 30},
  };
  for (const Case& c : cases) {
    ChordLine f(c.bars);
    const ChordSymbolRecord* r = GetChordSymbol(f.staff, c.index);
    ASSERT_NE(r, nullptr) << c.what;
    std::vector<int> keys;
    for (int k = 0; k < kChordSymbolKeys && r->keys[k] >= 0; ++k) keys.push_back(r->keys[k]);
    EXPECT_EQ(keys, c.keys) << c.what;
    EXPECT_EQ(r->arpeggio, c.arpeggio) << c.what;
  }
  // From the top key down, 20/256 of a quarter apart.
  ChordLine f({"C7[A-20]"});
  Portee chords = f.Built();
  ASSERT_NE(chords, nullptr);
  std::vector<int> keys = KeysOf("C7");
  std::vector<Played> expected;
  // All four keys share time 0 and the full length; only the start offset spreads them, 0, 20, 40
  // and 60 from the highest key down.
  for (size_t k = 0; k < keys.size(); ++k)
    expected.push_back({0, keys[keys.size() - 1 - k], kWhole, static_cast<int>(20 * k)});
  std::vector<Played> heard = Notes(chords);
  std::sort(heard.begin(), heard.end(), [](const Played& a, const Played& b) { return a.offset < b.offset; });
  EXPECT_EQ(heard, expected);
}

TEST(ChordSymbolStaves, DurationsRunToTheNextChord) {
  ChordLine single({"Dm"});
  Portee chords = single.Built();
  ASSERT_NE(chords, nullptr);
  for (const Played& p : Notes(chords)) EXPECT_EQ(p.duration, 161280);
  // Two chords in a bar of two half notes, then a bar without a chord: the
  // last chord keeps the length of the one before.
  ChordLine two({"C G", "", "A"}, 2);
  ParseChordSymbols(two.staff);
  // The empty bar adds no record. C starts at 0, G on the second half note and A at the start of
  // the third bar.
  ASSERT_EQ(ChordSymbolCount(two.staff), 3);
  EXPECT_EQ(GetChordSymbol(two.staff, 1)->time, kWhole / 2);
  EXPECT_EQ(GetChordSymbol(two.staff, 2)->time, 2 * kWhole);
  // The search goes forward: time 1 is already past C, so it returns G, and a time after A finds
  // nothing.
  EXPECT_EQ(FindChordSymbolAt(two.staff, 1)->time, kWhole / 2);
  EXPECT_EQ(FindChordSymbolAt(two.staff, 3 * kWhole), nullptr);
  Portee played = two.Built();
  ASSERT_NE(played, nullptr);
  std::vector<int32_t> durations;
  // The lowest key of A sounds in neither other chord, so this picks out the last chord alone. G
  // runs from kWhole / 2 to 2 * kWhole, one and a half bars, and A takes over that length.
  for (const Played& p : Notes(played))
    if (p.pitch == KeysOf("A")[0]) durations.push_back(p.duration);
  EXPECT_EQ(durations, (std::vector<int32_t>{kWhole + kWhole / 2}));
}

TEST(ChordSymbolStaves, TextsThatAreNotChordsAndLongOrCrowdedLinesAreSilentOrCut) {
  std::string crowded;
  for (int i = 0; i < 100; ++i) crowded += "C ";
  const std::string longText(300, 'C');
  ChordLine f({"xyz", longText, "C7[A", crowded});
  ParseChordSymbols(f.staff);
  ASSERT_GE(ChordSymbolCount(f.staff), 3);
  EXPECT_EQ(GetChordSymbol(f.staff, 0)->keys[0], -1);  // not a chord: silent
  EXPECT_LT(std::strlen(GetChordSymbol(f.staff, 1)->chord.text), sizeof GetChordSymbol(f.staff, 1)->chord.text);
  EXPECT_STREQ(GetChordSymbol(f.staff, 2)->chord.text, "C7[A");
  EXPECT_NE(f.Built(), nullptr);
}

TEST(ChordSymbolStaves, NamingWritesTheChordsOfTheNotesOnTheLine) {
  struct Case {
    const char* what;
    bool chromatic;
    int size;
    std::vector<int> notes;
    std::string name;
  } cases[] = {
      {"C E G in C major", false, 3, {60, 64, 67}, "C"},
      {"C Eb G Bb by root, size 4", true, 4, {60, 63, 67, 70}, "Cm7"},
  };
  for (const Case& c : cases) {
    PlayFixture f;
    Portee staff = f.Staff();
    (*staff)->instrument = static_cast<int16_t>(f.Instrument());
    for (size_t k = 0; k < c.notes.size(); ++k) {
      PorteeObjet o = ModelFixture::Note(c.notes[k], kWhole);
      // The first note creates the object at time 0 and the others join it, so the staff holds one
      // chord to name.
      if (k == 0) {
        AddObjet(staff, &o, 0);
      } else {
        AddObjetToChord(staff, &o, 0);
      }
    }
    UpdateMesureCount(f.score, true);
    (*staff)->lyricLines2 = 1;
    ChordLineSettings s = GetChordLineSettings(staff);
    s.naming = 1;
    s.chromatic = c.chromatic;
    s.size = static_cast<uint8_t>(c.size);
    ASSERT_TRUE(SetChordLineSettings(staff, s));
    ParseChordSymbols(staff);
    // The expected text goes through the parser and the name writer, so it has the writer's
    // spelling; the naming then adds a space after the name.
    ChordShape expected;
    ASSERT_TRUE(ParseChordName(c.name.c_str(), &expected));
    char written[kChordTextSize];
    FormatChordName(&expected, written);
    EXPECT_EQ(GetLyricText(staff, kTexteLyric2, 0, 0), std::string(written) + " ") << c.what;
    ASSERT_EQ(ChordSymbolCount(staff), 1) << c.what;
  }
}

// An instrument with chord buttons: its own buttons name the chords of its
// notes and give the keys its chord texts play; a text no button has is
// silent.
TEST(ChordSymbolStaves, ButtonInstrumentsNameAndPlayChordsByTheirButtons) {
  struct Button {
    const char* name;
    const char* notes;
  };
  const Button buttons[] = {{"C", "C E G"}, {"c", "C3"}, {"G7", "G B D F"}, {"g", "G3"}};
  PlayFixture f;
  Portee staff = f.Staff();
  (*staff)->instrument = static_cast<int16_t>(f.Instrument());
  PorteeHeader* h = GetPorteeHeader(staff);
  ASSERT_NE(h, nullptr);
  h->family = NewHandleClear(static_cast<Size>(sizeof(FamilyRecord)));
  ASSERT_NE(h->family, nullptr);
  FamilyRecord* family = reinterpret_cast<FamilyRecord*>(*h->family);
  family->code = 3000;
  family->buttonColumns = 2;
  family->buttons = NewHandleClear(static_cast<Size>(sizeof(FamilyButtonEntry) * kButtonRows * 2));
  ASSERT_NE(family->buttons, nullptr);
  FamilyButtonEntry* entries = reinterpret_cast<FamilyButtonEntry*>(*family->buttons);
  // Four buttons fill two rows of two: C and c, then G7 and g. The cleared handles leave the other
  // names and notes empty.
  for (size_t i = 0; i < std::size(buttons); ++i) {
    std::snprintf(entries[i / 2].buttons[i % 2].name, kButtonNameSize, "%s", buttons[i].name);
    std::snprintf(entries[i / 2].buttons[i % 2].notes, kButtonNotesSize, "%s", buttons[i].notes);
  }
  // Single notes on the bars' first beats.
  PorteeObjet c = ModelFixture::Note(48, kWhole), g = ModelFixture::Note(55, kWhole);
  // Key 48 is exactly what button c plays, yet the bar is expected to be named C: here the chord
  // buttons win over the single-note ones.
  AddObjet(staff, &c, 0);
  AddObjet(staff, &g, kWhole);
  UpdateMesureCount(f.score, true);
  (*staff)->lyricLines2 = 1;
  ChordLineSettings s = GetChordLineSettings(staff);
  s.naming = 1;
  ASSERT_TRUE(SetChordLineSettings(staff, s));
  ParseChordSymbols(staff);
  // A seventh chord no three-note naming gives, from the G7 button.
  EXPECT_EQ(GetLyricText(staff, kTexteLyric2, 0, 0), "C ");
  EXPECT_EQ(GetLyricText(staff, kTexteLyric2, 1, 0), "G7 ");
  ASSERT_EQ(ChordSymbolCount(staff), 2);
  // The copied range takes in the closing -1 to check that no key follows. Notes without an octave
  // number land in 60 to 71, so G B D F comes out as 62, 65, 67, 71, while C3 gives 48.
  EXPECT_EQ(std::vector<int>(GetChordSymbol(staff, 0)->keys, GetChordSymbol(staff, 0)->keys + 4),
            (std::vector<int>{60, 64, 67, -1}));
  // The button's own voicing, not the chord name's G B D F from G.
  EXPECT_EQ(std::vector<int>(GetChordSymbol(staff, 1)->keys, GetChordSymbol(staff, 1)->keys + 5),
            (std::vector<int>{62, 65, 67, 71, -1}));

  // Texts given by hand: a button's name plays its notes, others are silent.
  s.naming = 0;
  // Naming has to be off by now, as the next parse would otherwise write its own names over these
  // texts.
  ASSERT_TRUE(SetChordLineSettings(staff, s));
  // Case matters in button names: c plays the single key 48, not the C chord.
  ASSERT_GE(SetLyricText(staff, 0, 0, kTexteLyric2, "c", nullptr), 0);
  ASSERT_GE(SetLyricText(staff, 1, 0, kTexteLyric2, "Zz", nullptr), 0);
  ParseChordSymbols(staff);
  ASSERT_EQ(ChordSymbolCount(staff), 2);
  EXPECT_EQ(std::vector<int>(GetChordSymbol(staff, 0)->keys, GetChordSymbol(staff, 0)->keys + 2),
            (std::vector<int>{48, -1}));
  EXPECT_EQ(GetChordSymbol(staff, 1)->keys[0], -1);
}

// Chord-symbol staves are generated: hidden, not drawn, made by no part.
TEST(ChordSymbolStaves, TheChordStaffIsNeitherShownNorDrawnNorAPartsStaff) {
  ChordLine f({"C"});
  // generatorIndex is -1 on both staves, so it cannot tell the chord staff from its source; the
  // owner field does, and Built relies on it.
  EXPECT_EQ((*f.staff)->displayed, 1);
  EXPECT_EQ((*f.staff)->generatorIndex, -1);
  Portee chords = f.Built();
  ASSERT_NE(chords, nullptr);
  EXPECT_EQ((*chords)->shown, 0);
  EXPECT_EQ((*chords)->displayed, 0);
  EXPECT_EQ((*chords)->generatorIndex, -1);
}

}  // namespace chord_symbol_staves_test
