// The kind of a parsed chord and the degree changes that lead from the
// kind's row to the chord's degrees.
#include <gtest/gtest.h>

#include <vector>

#include "recognition/chords/chords.h"

namespace chord_kinds_test {

struct Change {
  int16_t value;
  int32_t type;
  int16_t alter;
};

// chordValue is the alteration the chord has on this degree, rowValue the one in the kind's row;
// kDegreeAbsent on either side means the degree is missing there. changes lists the slots
// expected, in order.
struct DegreeCase {
  const char* what;
  int16_t degree;
  int32_t chordValue;
  int32_t rowValue;
  std::vector<Change> changes;
};

std::vector<Change> Written(const ChordSymbol& chord, int slots) {
  std::vector<Change> changes;
  for (int i = 0; i < slots; ++i)
    changes.push_back({chord.degrees[i].degreeValue, chord.degrees[i].degreeType, chord.degrees[i].degreeAlter});
  return changes;
}

ChordSymbol EmptyChord() {
  ChordSymbol chord{};
  // Each slot is set to kDegreeEmpty by name, so the tests do not depend on that constant being
  // zero.
  for (DegreeChange& change : chord.degrees) change = {0, kDegreeEmpty, 0};
  return chord;
}

class ChordDegreeChange : public testing::TestWithParam<DegreeCase> {};

TEST_P(ChordDegreeChange, FillsSlotsFromTheFirst) {
  const DegreeCase& c = GetParam();
  ChordSymbol chord = EmptyChord();
  int slot = 0;
  // slot is both input and output: AddDegree starts writing there and moves it on by one for each
  // change written.
  AddDegree(&chord, &slot, c.degree, c.chordValue, c.rowValue);
  // This must stop the test on a mismatch, because the loop below indexes c.changes by the number
  // of slots written.
  ASSERT_EQ(slot, static_cast<int>(c.changes.size())) << c.what;
  const std::vector<Change> written = Written(chord, slot);
  for (size_t i = 0; i < written.size(); ++i) {
    EXPECT_EQ(written[i].value, c.changes[i].value) << c.what << " slot " << i;
    EXPECT_EQ(written[i].type, c.changes[i].type) << c.what << " slot " << i;
    EXPECT_EQ(written[i].alter, c.changes[i].alter) << c.what << " slot " << i;
  }
  // The slot after the last change must be untouched.
  EXPECT_EQ(chord.degrees[slot].degreeType, kDegreeEmpty) << c.what;
}

// A degree too far down is replaced by its lower neighbour: a third at -2 becomes the third
// subtracted and a second added, whose alteration is -2 + 2 = 0.
const DegreeCase kDegreeCases[] = {
    {"equal", 5, 0, 0, {}},
    {"row lacks it, small", 9, -1, kDegreeAbsent, {{9, kDegreeAdd, -1}}},
    // The 7th counts from the minor seventh.
    {"row lacks the 7th", 7, -1, kDegreeAbsent, {{7, kDegreeAdd, 0}}},
    {"row lacks it, a second", 3, -2, kDegreeAbsent, {{3, kDegreeSubtract, 0}, {2, kDegreeAdd, 0}}},
    {"row lacks it, far up", 5, 3, kDegreeAbsent, {{5, kDegreeSubtract, 0}, {5, kDegreeAdd, 1}}},
    {"chord lacks it", 5, kDegreeAbsent, 0, {{5, kDegreeSubtract, 0}}},
    {"both, altered", 5, -1, 0, {{5, kDegreeAlter, -1}}},
    {"both, sus2 against sus4", 3, -2, 1, {{3, kDegreeSubtract, 0}, {2, kDegreeAdd, 0}}},
    // d = -1 lies between -2 and 2: kept, on the degree below.
    {"both, diminished against major 7th", 7, -2, 0, {{7, kDegreeSubtract, 0}, {6, kDegreeAdd, -1}}},
    {"both, far up", 9, 3, 0, {{9, kDegreeSubtract, 0}, {9, kDegreeAdd, 1}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ChordDegreeChange, testing::ValuesIn(kDegreeCases));

TEST(ChordDegreeSlots, ChangesBeyondTheEighthSlotAreDropped) {
  ChordSymbol chord = EmptyChord();
  // Index 7 is the last slot. The subtraction takes it, the addition that belongs to it is lost,
  // and slot 8 means full, so the next call writes nothing.
  int slot = 7;
  AddDegree(&chord, &slot, 3, -2, kDegreeAbsent);  // two slots needed, one left
  EXPECT_EQ(slot, 8);
  EXPECT_EQ(chord.degrees[7].degreeValue, 3);
  EXPECT_EQ(chord.degrees[7].degreeType, kDegreeSubtract);
  AddDegree(&chord, &slot, 5, -1, 0);
  EXPECT_EQ(slot, 8);
  EXPECT_EQ(chord.degrees[7].degreeValue, 3);
}

TEST(ChordKindNames, ScoreByPrefixThenByOccurrence) {
  // Alternatives are separated by bars, and a prefix earns 100 for each character. Both "m" and
  // "min" begin "min7"; the longer one counts, 3 * 100 = 300. A name found only further inside
  // earns 1.
  EXPECT_EQ(NameScore("m|min|mi|Min", "min7"), 300);
  EXPECT_EQ(NameScore("7", "7b9"), 100);
  EXPECT_EQ(NameScore("9", "(b9)"), 1);
  EXPECT_EQ(NameScore("sus4|Sus4|sus", "add9"), 0);
  EXPECT_EQ(NameScore("", "m"), 0);
}

TEST(ChordKindClassification, ExactRowsTakeNoChanges) {
  struct Row {
    ChordDegrees degrees;
    int32_t kind;
  };
  constexpr int32_t X = kDegreeAbsent;
  // The columns begin with third and fifth, and the seventh is at index 3. Half-diminished thus
  // has -1 in all three of these.
  const Row rows[] = {
      {{X, X, X, X, X, X, X}, kChordOther},
      {{-1, -1, X, -1, X, X, X}, kChordHalfDiminished},
      {{0, 0, X, -1, 0, 0, 0}, kChordDominantThirteenth},
      {{X, 0, X, X, X, X, X}, kChordPower},
  };
  for (const Row& row : rows) {
    ChordSymbol chord = EmptyChord();
    chord.degrees[0] = {9, kDegreeAdd, 1};  // cleared by the classification
    ClassifyChordKind(&chord, row.degrees);
    EXPECT_EQ(chord.chordKind, row.kind);
    // Changes fill from slot 0, so an empty first slot shows both that the stale change is gone
    // and that none was written.
    EXPECT_EQ(chord.degrees[0].degreeType, kDegreeEmpty);
  }
}

TEST(ChordKindClassification, NoChordIsNone) {
  ChordSymbol chord = EmptyChord();
  chord.rootStep = kNoChordStep;
  // These degrees would spell a dominant seventh; the root step alone decides that the kind is
  // none.
  ClassifyChordKind(&chord, {0, 0, kDegreeAbsent, -1, kDegreeAbsent, kDegreeAbsent, kDegreeAbsent});
  EXPECT_EQ(chord.chordKind, kChordNone);
}

}  // namespace chord_kinds_test
