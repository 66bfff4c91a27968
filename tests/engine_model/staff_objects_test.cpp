// A staff's timeline: start ticks, lookups by time, insertion at a tick and
// into chords, grid staves, splits at bar lines and rests inside chords.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/model/score_model.h"
#include "tests/engine_model/model_fixture.h"

namespace staff_objects_test {

// Builds small scores, puts notes, rests and fillers on a staff by index or by tick, and compares
// the resulting objects with the expected ones. A start tick is asked from GetObjetTime and
// depends on the objects that come earlier, so one wrong duration or chord flag shifts what
// follows. Timeline reads the staff back, and Show turns both sides into text, so a mismatch
// prints two whole timelines. In 4/4 a bar line falls every four quarters of 40320 ticks, that is
// at 161280 and 322560.
constexpr int32_t kQuarter = 40320;
constexpr int32_t kHalf = 80640;
constexpr int32_t kWhole = 161280;

// One object as a test sees it. The start is computed while reading, and chordNext means that the
// next object belongs to the same chord.
struct Seen {
  int pitch;
  int32_t start, duration;
  bool chordNext;
  bool operator==(const Seen& o) const {
    return pitch == o.pitch && start == o.start && duration == o.duration && chordNext == o.chordNext;
  }
};

// Reads the staff afresh on each call, so a result taken before an edit does not follow the edit.
std::vector<Seen> Timeline(Portee staff) {
  std::vector<Seen> seen;
  for (int i = 0; i < (*staff)->objectCount; ++i) {
    const PorteeObjet& o = Objets(staff)[i];
    seen.push_back({o.pitch, GetObjetTime(staff, i), o.duration, (o.flags & kChordNext) != 0});
  }
  return seen;
}

// Writes an object as pitch@start+duration, with & when the chord goes on: a quarter 60 at tick 0
// inside a chord gives "60@0+40320&".
std::string Show(const std::vector<Seen>& seen) {
  std::string text;
  for (const Seen& s : seen)
    text += std::to_string(s.pitch) + "@" + std::to_string(s.start) + "+" + std::to_string(s.duration) +
            (s.chordNext ? "&" : "") + " ";
  return text;
}

// Inserts by index and not by tick, so the order of the calls and their durations make the
// timeline. A failed ASSERT_TRUE here leaves only this helper; the calling test runs on with the
// record missing.
void Put(Portee staff, int at, int pitch, int32_t duration, uint8_t flags = 0) {
  PorteeObjet o = ModelFixture::Note(pitch, duration);
  o.flags = flags;
  ASSERT_TRUE(InsertObjetRecord(staff, at, &o));
}

// The longest note comes first in the chord and a shortest one last. The object after the chord
// starts at 20160, the duration of that last member, although the first note sounds until 40320.
TEST(ObjetTime, ChordStepsByItsLastMember) {
  ModelFixture f;
  f.Bars({{4, 4}});
  Portee staff = f.Staff();
  PorteeObjet notes[] = {ModelFixture::Note(60, 20160), ModelFixture::Note(64, kQuarter),
                         ModelFixture::Note(67, 20160)};
  for (const PorteeObjet& n : notes) ASSERT_GE(AddObjet(staff, &n, 0), 0);
  std::vector<Seen> seen = Timeline(staff);
  ASSERT_GE(seen.size(), 4u) << Show(seen);
  EXPECT_EQ(seen[0].duration, kQuarter);
  EXPECT_EQ(seen[2].duration, 20160);
  EXPECT_FALSE(seen[2].chordNext);
  EXPECT_EQ(seen[3].start, 20160) << Show(seen);
  // Indexes outside the list still give a tick: 0 before the first object, and for objectCount the
  // end of the staff, here the full bar of 161280.
  EXPECT_EQ(GetObjetTime(staff, -1), 0);
  EXPECT_EQ(GetObjetTime(staff, (*staff)->objectCount), kWhole);
}

// The lookup returns an index and also the tick where that object starts. The second half of the
// first bar is a filler, which is treated differently from a note: a tick well inside it finds the
// filler itself.
TEST(ObjetAtTime, InsideANoteAndNearAFillerEnd) {
  ModelFixture f;
  f.Bars({{4, 4}, {4, 4}});
  Portee staff = f.Staff();
  Put(staff, 0, 60, kHalf);
  Put(staff, 1, kFillerPitch, kHalf);
  Put(staff, 2, 62, kQuarter);
  struct Case {
    int32_t t;
    int index;
    int32_t reached;
  } cases[] = {
      {0, 0, 0},
      {kQuarter, 1, kHalf},                  // inside the note: the next object
      {kHalf + 100, 1, kHalf},               // well inside the filler: the filler
      {kWhole - 2520, 2, kWhole},            // 2520 before its end: the object after it
      {kWhole, 2, kWhole},
      {kWhole + kHalf, 3, kWhole + kQuarter},  // past the end
  };
  for (const Case& c : cases) {
    // -7 is no expected tick, so the check below fails if the lookup leaves its output unwritten.
    int32_t reached = -7;
    EXPECT_EQ(GetObjetAtTime(staff, c.t, &reached), c.index) << c.t;
    EXPECT_EQ(reached, c.reached) << c.t;
    // The lookup also leaves the reached tick in a global, which has to agree with the output
    // argument.
    EXPECT_EQ(gLastLookupTick, c.reached);
  }
}

TEST(InsertAtTime, CasesOfTheTimeline) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int32_t>> before;  // pitch, duration
    int pitch;
    int32_t duration, t;
    std::vector<Seen> after;
  } cases[] = {
      {"a quarter at the start of a whole rest",
       {{kRestPitch, kWhole}}, 60, kQuarter, 0,
       {{60, 0, kQuarter, false}, {kRestPitch, kQuarter, 3 * kQuarter, false}}},
      {"a note inside a sounding half note",
       {{60, kHalf}}, 64, kQuarter, kQuarter,
       {{60, 0, kHalf, true}, {kRestPitch, 0, kQuarter, false}, {64, kQuarter, kQuarter, false},
        {kRestPitch, kHalf, kHalf, false}}},
      {"past the end, rests fill the gap",
       {{60, kQuarter}}, 62, kQuarter, kWhole + kQuarter,
       {{60, 0, kQuarter, false}, {kRestPitch, kQuarter, 3 * kQuarter, false},
        {kRestPitch, kWhole, kQuarter, false}, {62, kWhole + kQuarter, kQuarter, false},
        {kRestPitch, kWhole + kHalf, kHalf, false}}},
      {"the same pitch in a chord becomes a rest that sorting removes",
       {{60, kHalf, }, {kRestPitch, kHalf}}, 60, kHalf, 0,
       {{60, 0, kHalf, false}, {kRestPitch, kHalf, kHalf, false}}},
  };
  for (const Case& c : cases) {
    ModelFixture f;
    f.Bars({{4, 4}, {4, 4}});
    Portee staff = f.Staff();
    // The index grows with i, so the objects stand one after another from tick 0 in the order of
    // the list.
    for (size_t i = 0; i < c.before.size(); ++i) Put(staff, static_cast<int>(i), c.before[i].first, c.before[i].second);
    PorteeObjet o = ModelFixture::Note(c.pitch, c.duration);
    EXPECT_GE(InsertObjetAtTime(staff, &o, c.t), 0) << c.what;
    EXPECT_EQ(Show(Timeline(staff)), Show(c.after)) << c.what;
  }
}

// A chord takes 64 different durations, here 161280 down to 154980 in steps of 100. The next one,
// 154880, is refused with -1 and leaves the object count as it was.
TEST(InsertInChord, SixtyFiveDurationsAreRefused) {
  ModelFixture f;
  f.Bars({{4, 4}});
  Portee staff = f.Staff();
  for (int k = 0; k < 64; ++k) {
    // The pitch wraps after 60 notes, so 40 to 43 occur twice, but each time with another
    // duration.
    PorteeObjet o = ModelFixture::Note(40 + k % 60, kWhole - 100 * k);
    ASSERT_GE(AddObjet(staff, &o, 0), 0) << k;
  }
  int before = (*staff)->objectCount;
  PorteeObjet extra = ModelFixture::Note(100, kWhole - 100 * 64);
  EXPECT_EQ(AddObjet(staff, &extra, 0), -1);
  EXPECT_EQ((*staff)->objectCount, before);
  // A duration the chord already holds still joins it.
  PorteeObjet same = ModelFixture::Note(127, kWhole);
  EXPECT_GE(AddObjet(staff, &same, 0), 0);
}

// In 3/4 a bar holds 120960 ticks. The last entry starts at 161280, one quarter into the second
// bar, and its half note ends at 241920, exactly the end of that bar.
TEST(InsertInChord, NotesEnteredInOrderKeepTheirTimes) {
  ModelFixture f;
  f.Bars({{3, 4}, {3, 4}});
  Portee staff = f.Staff();
  struct Entry {
    int pitch;
    int32_t t, duration;
  } entries[] = {{60, 0, kQuarter}, {64, 0, kHalf}, {62, kQuarter, kQuarter}, {65, kHalf, kQuarter},
                 {67, 120960 + kQuarter, kHalf}};  // the last one after a gap
  for (const Entry& e : entries) {
    PorteeObjet o = ModelFixture::Note(e.pitch, e.duration);
    ASSERT_GE(AddObjet(staff, &o, e.t), 0) << e.pitch;
  }
  for (const Entry& e : entries) {
    bool found = false;
    // Looks through all objects for pitch, start and duration together, because rests and chord
    // order make the index of an entered note hard to foresee.
    for (const Seen& s : Timeline(staff))
      found |= s.pitch == e.pitch && s.start == e.t && s.duration == e.duration;
    EXPECT_TRUE(found) << e.pitch << " in " << Show(Timeline(staff));
  }
  EXPECT_EQ(GetPorteeEndTime(staff), 2 * 120960);
}

// A tick inside a filler or inside a sounding note is where the object
// starts, not the start of what holds that tick.
TEST(InsertInChord, ObjectStartsAtItsTickInsideWhatHoldsIt) {
  struct Case {
    const char* what;
    int32_t firstDuration;
    int32_t t;
  } cases[] = {{"inside the filler after a quarter", kQuarter, 3 * kQuarter},
               {"inside a sounding whole note", kWhole, kQuarter},
               {"in a later bar after a gap", kQuarter, kWhole + kHalf}};
  for (const Case& c : cases) {
    ModelFixture f;
    f.Bars({{4, 4}, {4, 4}});
    Portee staff = f.Staff();
    PorteeObjet first = ModelFixture::Note(60, c.firstDuration);
    PorteeObjet second = ModelFixture::Note(64, kQuarter);
    ASSERT_GE(AddObjet(staff, &first, 0), 0);
    ASSERT_GE(AddObjet(staff, &second, c.t), 0) << c.what;
    std::vector<Seen> seen = Timeline(staff);
    // Counts the notes that match in full, one for each pitch. Anything but 2 means that a note
    // was moved, shortened, lost or doubled.
    int found = 0;
    for (const Seen& s : seen) {
      if (s.pitch == 60) found += s.start == 0 && s.duration == c.firstDuration;
      if (s.pitch == 64) found += s.start == c.t && s.duration == kQuarter;
    }
    EXPECT_EQ(found, 2) << c.what << ": " << Show(seen);
  }
}

// The end of an object, start plus duration, has to fit in 32 bits: INT32_MAX - 100 plus 40320
// does not. A duration of INT32_MAX is refused even at tick 0.
TEST(InsertInChord, ObjectsPastThirtyTwoBitTimeAreRefused) {
  ModelFixture f;
  Portee staff = f.Staff();
  PorteeObjet o = ModelFixture::Note(60, kQuarter);
  EXPECT_EQ(AddObjet(staff, &o, INT32_MAX - 100), -1);
  EXPECT_EQ(InsertObjetAtTime(staff, &o, INT32_MAX - 100), -1);
  PorteeObjet huge = ModelFixture::Note(60, INT32_MAX);
  EXPECT_EQ(AddObjet(staff, &huge, 0), -1);
  // Zero objects also shows that no gap rests were left behind by the refused calls.
  EXPECT_EQ((*staff)->objectCount, 0);
}

// Zero and negative durations are turned down by both ways of inserting, and the staff stays
// empty.
TEST(InsertInChord, BadDurationsAreRefused) {
  ModelFixture f;
  f.Bars({{4, 4}});
  Portee staff = f.Staff();
  for (int32_t duration : {0, -1}) {
    PorteeObjet o = ModelFixture::Note(60, duration);
    EXPECT_EQ(AddObjet(staff, &o, 0), -1) << duration;
    EXPECT_EQ(InsertObjetAtTime(staff, &o, 0), -1) << duration;
  }
  EXPECT_EQ((*staff)->objectCount, 0);
}

// A grid staff rounds the start down to a multiple of 2520: 5000 becomes 2520, though 5040 is
// nearer. The duration becomes one grid step of 2520, whatever was asked, and pitch 72 is stored
// as 0.
TEST(GridStaff, NoteSnapsToTheGrid) {
  ModelFixture f;
  f.Bars({{4, 4}, {4, 4}});
  Portee staff = f.Staff(kPorteeGrid);
  PorteeObjet o = ModelFixture::Note(72, kQuarter);
  ASSERT_GE(AddObjet(staff, &o, 5000), 0);
  bool found = false;
  for (const Seen& s : Timeline(staff)) {
    // Rests and fillers have negative pitches, so this picks out the sounding objects.
    if (s.pitch >= 0) {
      EXPECT_EQ(s.start, 2520);
      EXPECT_EQ(s.duration, 2520);
      EXPECT_EQ(s.pitch, 0);
      found = true;
    }
  }
  EXPECT_TRUE(found) << Show(Timeline(staff));
  // No rest crosses a bar line, none ends the staff on a whole bar.
  for (const Seen& s : Timeline(staff)) {
    // Subtracting 1 gives the last tick an object covers. A rest ending at 161280 covers up to
    // 161279 and so still counts as inside the first bar.
    EXPECT_LE(s.start / kWhole, (s.start + s.duration - 1) / kWhole) << Show(Timeline(staff));
  }
  EXPECT_LE(GetPorteeEndTime(staff), kWhole);
  Portee normal = f.Staff();
  // InsertObjet refuses an ordinary staff, even with a note that the grid staff took.
  EXPECT_EQ(InsertObjet(normal, &o, 0), -1);
}

// Without a time signature the bar lines are still known: the score takes
// its first bar, and the grid rests end.
TEST(GridStaff, ScoreWithoutBarsTakesItsFirstBar) {
  ModelFixture f;
  Portee staff = f.Staff(kPorteeGrid);
  // The whole note shrinks to one grid step. 201600 is 80 steps of 2520, so its start needs no
  // rounding.
  PorteeObjet o = ModelFixture::Note(64, kWhole);
  ASSERT_GE(AddObjet(staff, &o, 201600), 0);
  EXPECT_GE((*f.score)->barTableCount, 1);
  bool found = false;
  for (const Seen& s : Timeline(staff)) found |= s.pitch == 0 && s.start == 201600 && s.duration == 2520;
  EXPECT_TRUE(found) << Show(Timeline(staff));
  EXPECT_EQ(GetPorteeEndTime(staff), 2 * kWhole);  // the rest after the note ends at the bar line
}

// The half note runs from 120960 to 201600 and is cut at 161280 into two parts of 40320.
TEST(SplitAtBar, HalfNoteAcrossTheBarLineBecomesTwoTiedQuarters) {
  ModelFixture f;
  f.Bars({{4, 4}, {4, 4}});
  Portee staff = f.Staff();
  Put(staff, 0, kRestPitch, 3 * kQuarter);
  Put(staff, 1, 60, kHalf);
  SplitObjetsAtBar(f.score, 1);
  std::vector<Seen> seen = Timeline(staff);
  // The staff's end is filled with a rest up to the next bar line.
  EXPECT_EQ(Show(seen), Show({{kRestPitch, 0, 3 * kQuarter, false}, {60, 3 * kQuarter, kQuarter, false},
                              {60, kWhole, kQuarter, false}, {kRestPitch, kWhole + kQuarter, 3 * kQuarter, false}}));
  // Only the first part carries the tie. A flag on the second would tie it to whatever follows.
  EXPECT_TRUE(Objets(staff)[1].flags & kTiedOnward);
  EXPECT_FALSE(Objets(staff)[2].flags & kTiedOnward);
}

// Each member is split, and the parts are regrouped as one chord on either side of the line, not
// as two split notes in a row. Both members of the first chord are tied onward, and 62 keeps its
// start at 201600.
TEST(SplitAtBar, ChordAcrossTheBarLineBecomesTwoTiedChords) {
  ModelFixture f;
  f.Bars({{4, 4}, {4, 4}});
  Portee staff = f.Staff();
  Put(staff, 0, kRestPitch, 3 * kQuarter);
  // The chord flag goes on every member but the last, so 67 carries it and 60 closes the chord.
  Put(staff, 1, 67, kHalf, kChordNext);
  Put(staff, 2, 60, kHalf);
  Put(staff, 3, 62, kHalf);
  SplitObjetsAtBar(f.score, 1);
  EXPECT_EQ(Show(Timeline(staff)),
            Show({{kRestPitch, 0, 3 * kQuarter, false}, {67, 3 * kQuarter, kQuarter, true},
                  {60, 3 * kQuarter, kQuarter, false}, {67, kWhole, kQuarter, true},
                  {60, kWhole, kQuarter, false}, {62, kWhole + kQuarter, kHalf, false}}));
  EXPECT_TRUE(Objets(staff)[1].flags & kTiedOnward);
  EXPECT_TRUE(Objets(staff)[2].flags & kTiedOnward);
}

// A rest is cut at the same place as a note, but its first part gets no tie.
TEST(SplitAtBar, RestAcrossTheBarLineStaysARest) {
  ModelFixture f;
  f.Bars({{4, 4}, {4, 4}});
  Portee staff = f.Staff();
  Put(staff, 0, 60, 3 * kQuarter);
  Put(staff, 1, kRestPitch, kHalf);
  Put(staff, 2, 62, kQuarter);
  SplitObjetsAtBar(f.score, 1);
  EXPECT_EQ(Show(Timeline(staff)),
            Show({{60, 0, 3 * kQuarter, false}, {kRestPitch, 3 * kQuarter, kQuarter, false},
                  {kRestPitch, kWhole, kQuarter, false}, {62, kWhole + kQuarter, kQuarter, false}}));
  EXPECT_FALSE(Objets(staff)[1].flags & kTiedOnward);
}

// The chord steps by its quarter rest and the next quarter rest follows, so 62 starts at 80640.
// Once the two rests are merged they last as long as 60, so the rest can go and 62 keeps its tick.
TEST(RestsInChords, TrailingRestAbsorbsAFollowingRest) {
  ModelFixture f;
  f.Bars({{4, 4}});
  Portee staff = f.Staff();
  Put(staff, 0, 60, kHalf, kChordNext);
  Put(staff, 1, kRestPitch, kQuarter);
  Put(staff, 2, kRestPitch, kQuarter);
  Put(staff, 3, 62, kHalf);
  RemoveRestsInChords(staff, 0, 4);
  EXPECT_EQ(Show(Timeline(staff)), Show({{60, 0, kHalf, false}, {62, kHalf, kHalf, false}}));
}

// Sequence numbers start at 1, so index 1 has number 2, and an unknown number gives -1 and not a
// tick.
TEST(Sequence, ObjectsAreNumberedAndFoundAgain) {
  ModelFixture f;
  f.Bars({{4, 4}});
  Portee staff = f.Staff();
  Put(staff, 0, 60, kQuarter);
  Put(staff, 1, 62, kQuarter);
  PreserveObjetsPartitionAvantChangement(f.score);
  PreserveObjetsPartitionAvantChangement(f.score);  // inner brackets add nothing
  EXPECT_EQ(Objets(staff)[1].sequence, 2);
  EXPECT_NE(gObjetSnapshot, nullptr);
  EXPECT_EQ(GetObjetTimeBySeq(staff, 2), kQuarter);
  EXPECT_EQ(GetObjetTimeBySeq(staff, 9), -1);
  // Preserve and restore calls nest. The first restore only closes the inner bracket, and the
  // snapshot lives until the outer one is closed.
  RestaureObjetsPartitionApresChangement(f.score);
  EXPECT_NE(gObjetSnapshot, nullptr);
  RestaureObjetsPartitionApresChangement(f.score);
  EXPECT_EQ(gObjetSnapshot, nullptr);
  EXPECT_EQ(gPreserveNesting, 0);
}

}  // namespace staff_objects_test
