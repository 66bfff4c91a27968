// Large generated scores (bench/generated_scores.h at the sizes the growth
// benchmark takes as its quarter sizes): what the import makes of many
// parts, a long chord, a long run in one bar and many measures. Each note's
// accidental byte holds what the import found of its sign against the notes
// before it in the bar (needed but not printed, printed but not needed), so
// a bar's accidental memory carried wrongly from note to note shows here.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "bench/generated_scores.h"
#include "engine/model/score_model.h"
#include "formats/import/musicxml/musicxml_import.h"
#include "tests/formats_import/xml_test_support.h"
#include "tests/support/test_interface.h"

namespace large_score_import_test {

// The accidental byte each entry of kGeneratedNotes gets: alone in its bar
// (D major: F sharp is the key's, B flat without a sign is needed, 0x20);
// in one bar, the first time round; and from the second time on, when the
// flat, the natural and the sharp printed are in force already (0x08).
constexpr uint8_t kAloneInBar[kGeneratedNoteCount] = {2, 1, 0, 1 | 0x08, 3, 3 | 0x20, 0, 1};
constexpr uint8_t kFirstInBar[kGeneratedNoteCount] = {2, 1, 0, 1, 3, 3, 0, 1};
constexpr uint8_t kAgainInBar[kGeneratedNoteCount] = {2, 1, 0, 1, 3 | 0x08, 3, 0 | 0x08, 1 | 0x08};
// MIDI pitches of the entries.
constexpr int kPitch[kGeneratedNoteCount] = {62, 66, 65, 66, 58, 58, 72, 68};

struct Note {
  int staff;
  int32_t tick;
  int pitch;
  uint8_t accidental;
};

struct LargeImport : ::testing::Test {
  MusicDocument document{};
  TestInterface ui;
  void TearDown() override { FreeMusicDocument(&document); }

  bool Import(GeneratedShape shape, int n) {
    Handle h = TextHandle(GeneratedScore(shape, n));
    const bool done = ImportMusicXML(&document, h, 0, 0) != 0;
    DisposeHandle(h);
    return done && document.currentScore;
  }
  // Every note of the score, staff after staff, in each staff's order.
  std::vector<Note> Notes() {
    std::vector<Note> notes;
    Partition score = document.currentScore;
    for (int s = 0; s < (*score)->porteeCount; ++s) {
      Portee staff = GetPortee(score, s);
      for (int i = 0; i < (*staff)->objectCount; ++i) {
        PorteeObjet o = Objets(staff)[i];
        if (o.pitch >= 0) notes.push_back({s, GetObjetTime(staff, i), o.pitch, ObjetAccidental(o)});
      }
    }
    return notes;
  }
};

TEST_F(LargeImport, EveryNoteOfEachShapeArrivesSpelledAgainstItsBar) {
  struct Case {
    const char* name;
    GeneratedShape shape;
    int n;
    int staves;        // staves holding notes
    int bars;          // bars in use
    bool sameTick;     // every note at tick 0 (one chord)
    const uint8_t* first;  // bytes of the first eight notes, then of the rest
    const uint8_t* again;
  };
  const Case cases[] = {
      {"parts", GeneratedShape::kParts, 500, 500, 1, true, kAloneInBar, kAloneInBar},
      {"run", GeneratedShape::kRun, 5000, 1, 1, false, kFirstInBar, kAgainInBar},
      {"measures", GeneratedShape::kMeasures, 2000, 1, 2000, false, kAloneInBar, kAloneInBar},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreeMusicDocument(&document);
    document = MusicDocument{};
    ASSERT_TRUE(Import(c.shape, c.n));
    EXPECT_EQ((*document.currentScore)->barsInUse, c.bars);
    const std::vector<Note> notes = Notes();
    ASSERT_EQ(static_cast<int>(notes.size()), c.n);
    std::set<int> staves;
    for (int k = 0; k < c.n; ++k) {
      const Note& note = notes[static_cast<size_t>(k)];
      staves.insert(note.staff);
      const int entry = k % kGeneratedNoteCount;
      const uint8_t expected = (k < kGeneratedNoteCount ? c.first : c.again)[entry];
      ASSERT_EQ(note.pitch, kPitch[entry]) << "note " << k;
      ASSERT_EQ(note.accidental, expected) << "note " << k;
      if (c.sameTick) {
        ASSERT_EQ(note.tick, 0) << "note " << k;
      } else if (k > 0) {
        ASSERT_GT(note.tick, notes[static_cast<size_t>(k - 1)].tick) << "note " << k;
      }
    }
    EXPECT_EQ(static_cast<int>(staves.size()), c.staves);
  }
}

// A chord keeps every note in one chord, longest and highest first.
TEST_F(LargeImport, ALongChordKeepsEveryNoteInOrder) {
  const int n = 5000;
  ASSERT_TRUE(Import(GeneratedShape::kChord, n));
  const std::vector<Note> notes = Notes();
  ASSERT_EQ(static_cast<int>(notes.size()), n);
  std::vector<int> pitches, expected;
  for (const Note& note : notes) {
    ASSERT_EQ(note.tick, 0);
    pitches.push_back(note.pitch);
  }
  for (int k = 0; k < n; ++k) expected.push_back(kPitch[k % kGeneratedNoteCount]);
  // The last note read takes its place only when another member comes.
  std::sort(expected.rbegin() + 1, expected.rend());
  EXPECT_EQ(pitches, expected);
  Portee staff = GetPortee(document.currentScore, 0);
  int chordHeads = 0;
  for (int i = 0; i < (*staff)->objectCount; ++i)
    if (Objets(staff)[i].pitch >= 0 && !(Objets(staff)[i].flags & kChordNext)) ++chordHeads;
  EXPECT_EQ(chordHeads, 1) << "one chord, its members linked";
}

}  // namespace large_score_import_test
