// Chords whose members sound at different offsets become a run of smaller
// chords, one per quantised offset, keeping the group's time span.
#include <gtest/gtest.h>

#include <vector>

#include "engine/model/score_model.h"
#include "tests/engine_model/model_fixture.h"

namespace event_regrouping_test {

// Builds a staff with one chord and optional objects after it, runs RegroupPorteeChords and
// compares the whole staff with an expected list. ChordStaff turns Member rows into linked notes
// and Objects flattens the staff into Result rows for the comparison. A last test covers the
// release of the staves' auxiliary lists.
constexpr int32_t kQuarter = 40320;

struct Member {
  int pitch;
  int32_t duration;
  int16_t offset;
};

struct Result {
  int pitch;
  int32_t duration;
  int chordNext;
  int16_t offset;
  bool operator==(const Result& o) const {
    return pitch == o.pitch && duration == o.duration && chordNext == o.chordNext && offset == o.offset;
  }
};

// The test framework uses this to print rows when two lists differ.
std::ostream& operator<<(std::ostream& os, const Result& r) {
  return os << "{" << r.pitch << " " << r.duration << " " << r.chordNext << " " << r.offset << "}";
}

// A staff holding the chord, then the objects after it.
Portee ChordStaff(ModelFixture& f, std::initializer_list<Member> chord, std::initializer_list<Member> after) {
  Portee staff = f.Staff();
  int i = 0;
  const int n = static_cast<int>(chord.size());
  for (const Member& m : chord) {
    PorteeObjet o = ModelFixture::Note(m.pitch, m.duration);
    o.startOffset = m.offset;
    // Each member but the last is linked to the one after it; the unlinked note closes the chord.
    if (i < n - 1) o.flags |= kChordNext;
    EXPECT_TRUE(InsertObjetRecord(staff, i++, &o));
  }
  for (const Member& m : after) {
    PorteeObjet o = ModelFixture::Note(m.pitch, m.duration);
    EXPECT_TRUE(InsertObjetRecord(staff, i++, &o));
  }
  return staff;
}

std::vector<Result> Objects(Portee staff) {
  std::vector<Result> v;
  for (int i = 0; i < (*staff)->objectCount; ++i) {
    const PorteeObjet& o = Objets(staff)[i];
    // The masked flag is compared as a number, so the expected rows write 1 for a linked member
    // and 0 for the last.
    v.push_back({o.pitch, o.duration, o.flags & kChordNext, o.startOffset});
  }
  return v;
}

struct RegroupCase {
  const char* what;
  std::initializer_list<Member> chord;
  std::initializer_list<Member> after;
  std::vector<Result> expected;
};

TEST(EventRegrouping, ChordsSplitByQuantisedOffset) {
  // The results fit 256 offset units to a quarter, rounded to steps of 2520 ticks. Offset 40 is
  // 6300 ticks, 2.5 steps, and becomes 7560; offsets 3 and 5 become 0. The first group then lasts
  // 7560 and the second 40320 - 7560 = 32760, so the quarter is still filled. Offset 256 begins
  // only where the quarter ends, so that chord can be split only if a rest behind it gives up
  // time.
  const RegroupCase cases[] = {
      {"offsets 3, 5, 40: a two-note chord, then one note",
       {{60, kQuarter, 40}, {64, kQuarter, 3}, {67, kQuarter, 5}},
       {},
       {{64, kQuarter, 1, 0}, {67, 7560, 0, 0}, {60, 32760, 0, 0}}},
      {"offsets quantising alike leave the chord untouched",
       {{60, kQuarter, 3}, {64, kQuarter, 7}},
       {},
       {{60, kQuarter, 1, 3}, {64, kQuarter, 0, 7}}},
      {"too long with no rest after: left as it was",
       {{60, kQuarter, 0}, {62, kQuarter, 128}, {64, kQuarter, 256}},
       {{65, kQuarter, 0}},
       {{60, kQuarter, 1, 0}, {62, kQuarter, 1, 128}, {64, kQuarter, 0, 256}, {65, kQuarter, 0, 0}}},
      {"too long: the rest after takes the excess",
       {{60, kQuarter, 0}, {62, kQuarter, 128}, {64, kQuarter, 256}},
       {{-1, 2 * kQuarter, 0}},
       {{60, 20160, 0, 0}, {62, 20160, 0, 0}, {64, kQuarter, 0, 0}, {-1, kQuarter, 0, 0}}},
      {"a short last group fills the old step",
       {{62, 1000, 16}, {60, kQuarter, 0}},
       {},
       {{60, 2520, 0, 0}, {62, kQuarter - 2520, 0, 0}}},
  };
  for (const RegroupCase& c : cases) {
    ModelFixture f;
    Portee staff = ChordStaff(f, c.chord, c.after);
    // Groups come out in order of offset, not in the order the members were entered. Split notes
    // have their offset cleared, while a chord left alone keeps its offsets.
    RegroupPorteeChords(staff);
    EXPECT_EQ(Objects(staff), c.expected) << c.what;
  }
}

TEST(EventRegrouping, AuxiliaryListIsReleased) {
  ModelFixture f;
  Portee a = f.Staff();
  Portee b = f.Staff();
  (*a)->auxList = NewHandle(16);
  (*a)->auxCount = 4;
  (*a)->auxValue = 9;
  // One call covers the staves of the score, including one whose list is already null.
  FreeScoreAuxLists(f.score);
  EXPECT_EQ((*a)->auxList, nullptr);
  EXPECT_EQ((*a)->auxCount, 0);
  EXPECT_EQ((*a)->auxValue, 0);
  EXPECT_EQ((*b)->auxList, nullptr);
}

}  // namespace event_regrouping_test
