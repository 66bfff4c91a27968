// Note preparation for a modelled string instrument: the fingering kept or
// fitted to the instrument's strings (the score's tablature left as it
// was), gaps on a string, rests that cut notes, chord groups with their
// strum order and direction, bar positions, and the strum delays.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/instruments/virtual/note_preparation.h"
#include "engine/layout/family_handlers.h"
#include "engine/layout/objet_display.h"
#include "engine/layout/string_assignment.h"
#include "engine/model/attached_items.h"
#include "engine/model/score_model.h"
#include "engine/model/staff_objects.h"
#include "tests/engine_model/model_fixture.h"
#include "toolbox/core/memory.h"

namespace note_preparation_test {

// Builds small staffs and instruments with chosen open strings, runs PrepareVirtualNotes, and
// reads the results from each object's play record, which is separate from the written tablature.
// The strum tests fill those play fields by hand and call StrumOffset directly; its answer depends
// on earlier strums, so ResetStrumState comes first and chords are passed in time order. Times are
// in ticks, 40320 to a quarter note. KeyFrequency puts key 69 at 440 Hz and doubles every 12 keys,
// so key 40 gives about 82.4 Hz.
float KeyFrequency(int key) { return 440.0f * std::pow(2.0f, static_cast<float>(key - 69) / 12.0f); }

// An instrument whose strings sound the keys given, string 0 first.
struct Strings {
  // Owned by this object and disposed of in the destructor. Copying is deleted because two owners
  // would dispose of the same instrument twice.
  VirtualInstrument* instrument = NewVirtualInstrument();
  explicit Strings(const std::vector<int>& keys) {
    instrument->nbStrings = static_cast<int16_t>(keys.size());
    instrument->strings = reinterpret_cast<VirtualString**>(NewPtrClear(static_cast<Size>(keys.size() * sizeof(VirtualString*))));
    for (size_t i = 0; i < keys.size(); ++i) {
      instrument->strings[i] = reinterpret_cast<VirtualString*>(NewPtrClear(sizeof(VirtualString)));
      instrument->strings[i]->emptyfreq = KeyFrequency(keys[i]);
    }
  }
  ~Strings() { DisposeVirtualInstrument(instrument); }
  Strings(const Strings&) = delete;
  Strings& operator=(const Strings&) = delete;
};

// String 0 is the highest, so a larger string index means a lower open key. The fret arithmetic in
// the tests is open key plus fret.
const std::vector<int> kGuitar = {64, 59, 55, 50, 45, 40};

struct PrepFixture : ModelFixture {
  Portee staff = nullptr;
  explicit PrepFixture(int32_t kind = kPorteeNormal) {
    staff = Staff(kind);
    // Tests that set a neck need the staff to have its own family record first. A normal staff is
    // left without one, which AStaffWithoutANeckIsFingeredForTheStrings relies on.
    if (kind == kPorteeTablature) EnsureFamilyHandlers(staff);
  }
  // A note with its tablature position.
  int Add(int pitch, int32_t tick, int string = -1, int fret = -1, int32_t duration = 40320) {
    PorteeObjet o = Note(pitch, duration);
    // The fields are bytes, so the default of -1 is stored as 255.
    ObjetString(o) = static_cast<uint8_t>(string);
    ObjetFret(o) = static_cast<uint8_t>(fret);
    return AddObjet(staff, &o, tick);
  }
  int AddRest(int32_t tick, int32_t duration = 40320) {
    PorteeObjet o = Note(0, duration);
    o.pitch = kRestPitch;
    return AddObjet(staff, &o, tick);
  }
  const PorteeObjetPlay& Play(int i) const { return Objets(staff)[i].play; }
  void Tempo(int16_t tempo) {
    (*score)->tempo = tempo;
    // The tempo was written straight into the score, so maps built from the old value have to be
    // dropped before times are worked out.
    ClearTempoMaps(score);
  }
};

// 452 Hz lies about 0.47 of a key above 69 and rounds down, while 454 Hz lies about 0.54 above and
// rounds up to 70. A frequency of 0 has no logarithm and is expected to give key 0.
TEST(StringKeys, OpenFrequenciesRoundToTheNearestKey) {
  const struct {
    float frequency;
    int key;
  } cases[] = {{440.0f, 69}, {82.4069f, 40}, {329.628f, 64}, {452.0f, 69}, {454.0f, 70}, {0.0f, 0}};
  for (const auto& c : cases) EXPECT_EQ(StringFrequencyToKey(c.frequency), c.key) << c.frequency;
}

TEST(NotePreparation, AMatchingNeckKeepsItsFingering) {
  PrepFixture f(kPorteeTablature);
  FamilyRecord* family = GetOwnFamily(f.staff);
  ASSERT_NE(family, nullptr);
  std::vector<FamilyString> neck;
  for (int key : kGuitar) neck.push_back({static_cast<int16_t>(key), 20, 0});
  ASSERT_TRUE(SetFamilyStrings(family, neck.data(), static_cast<int32_t>(neck.size())));
  // Written on the second string where the first would do.
  const int i = f.Add(64, 0, 1, 5);
  Strings guitar(kGuitar);
  EXPECT_TRUE(NeckMatchesStrings(guitar.instrument, f.staff));
  PrepareVirtualNotes(guitar.instrument, f.staff);
  // String 1 at fret 5 sounds 59 + 5 = 64, the same key as string 0 open. Had the note been
  // fingered afresh, the easier open string could have been chosen, so this shows the written
  // position was carried over.
  EXPECT_EQ(f.Play(i).string, 1);
  EXPECT_EQ(f.Play(i).fret, 5);
}

TEST(NotePreparation, AnotherNeckIsRefingeredAndTheTablatureKept) {
  PrepFixture f(kPorteeTablature);
  FamilyRecord* family = GetOwnFamily(f.staff);
  ASSERT_NE(family, nullptr);
  std::vector<FamilyString> neck;
  for (int key : kGuitar) neck.push_back({static_cast<int16_t>(key), 20, 0});
  ASSERT_TRUE(SetFamilyStrings(family, neck.data(), static_cast<int32_t>(neck.size())));
  // The code and metrics are noted before preparation, so that any change to the staff's own neck
  // or its drawn size shows up in the comparisons at the end.
  const int32_t code = GetOwnFamily(f.staff)->code;
  const PorteeMetrics metrics = (*f.staff)->metrics;
  const int open = f.Add(40, 0, 5, 0);
  // A position fixed by hand on the tablature.
  const int fixed = f.Add(52, 40320, 4, 7);
  // The flag does not hold the played position when the necks differ: the note is moved for
  // playing, while the flag and the written position stay on the object.
  Objets(f.staff)[fixed].flags |= kFixedFingering;

  // The same guitar with its lowest string dropped to D.
  std::vector<int> dropped = kGuitar;
  dropped[5] = 38;
  Strings guitar(dropped);
  EXPECT_FALSE(NeckMatchesStrings(guitar.instrument, f.staff));
  PrepareVirtualNotes(guitar.instrument, f.staff);
  // Key 40 was the open lowest string; with that string at 38 it needs fret 2. Key 52 was 45 + 7
  // on string 4 and is now played as 50 + 2 on string 3.
  EXPECT_EQ(f.Play(open).string, 5);
  EXPECT_EQ(f.Play(open).fret, 2);
  EXPECT_EQ(f.Play(fixed).string, 3);
  EXPECT_EQ(f.Play(fixed).fret, 2);

  PorteeObjet* objects = Objets(f.staff);
  EXPECT_EQ(ObjetString(objects[open]), 5);
  EXPECT_EQ(ObjetFret(objects[open]), 0);
  EXPECT_EQ(ObjetString(objects[fixed]), 4);
  EXPECT_EQ(ObjetFret(objects[fixed]), 7);
  EXPECT_NE(objects[fixed].flags & kFixedFingering, 0);
  ASSERT_NE(GetOwnFamily(f.staff), nullptr);
  EXPECT_EQ(GetOwnFamily(f.staff)->code, code);
  // The neck still gives 40 for the lowest string, not the instrument's 38.
  EXPECT_EQ(FamilyStringAt(GetOwnFamily(f.staff), 5).field1, 40);
  EXPECT_EQ((*f.staff)->metrics.height.nominal, metrics.height.nominal);
  EXPECT_EQ((*f.staff)->metrics.bottomLine.device, metrics.bottomLine.device);
}

TEST(NotePreparation, AStaffWithoutANeckIsFingeredForTheStrings) {
  PrepFixture f;
  const int i = f.Add(59, 0);
  Strings guitar(kGuitar);
  PrepareVirtualNotes(guitar.instrument, f.staff);
  EXPECT_GE(f.Play(i).string, 0);
  // No particular position is demanded, just one that sounds the right key: string 1 open, or
  // string 2 at fret 4 (55 + 4 = 59), would both pass.
  EXPECT_EQ(kGuitar[static_cast<size_t>(f.Play(i).string)] + f.Play(i).fret, 59);
  EXPECT_EQ(GetOwnFamily(f.staff), nullptr);
}

// Gaps are in milliseconds. At 125 quarters a minute a quarter lasts 480 ms, so 3360 ticks, a
// twelfth of a quarter, give 40. Seventy quarters give 33600, which is held to 32000 and so still
// fits the 16-bit field.
TEST(NotePreparation, GapsToTheNextNoteOnTheSameString) {
  const struct {
    int32_t later;  // ticks after the first note
    int16_t gap;
  } cases[] = {
      {3360, 40},           // at 125 quarters a minute
      {40320 * 70, 32000},  // 33.6 s
  };
  for (const auto& c : cases) {
    PrepFixture f(kPorteeTablature);
    f.Tempo(125);
    std::vector<FamilyString> neck;
    for (int key : kGuitar) neck.push_back({static_cast<int16_t>(key), 20, 0});
    ASSERT_NE(GetOwnFamily(f.staff), nullptr);
    ASSERT_TRUE(SetFamilyStrings(GetOwnFamily(f.staff), neck.data(), 6));
    // The first note lasts until the second starts, and both lie on string 1: 59 + 3 = 62 and 59 +
    // 7 = 66. The gap therefore runs from start to start, not from the end of the first note.
    const int first = f.Add(62, 0, 1, 3, c.later);
    const int second = f.Add(66, c.later, 1, 7);
    Strings guitar(kGuitar);
    PrepareVirtualNotes(guitar.instrument, f.staff);
    EXPECT_EQ(f.Play(first).gapToNext, c.gap) << c.later;
    EXPECT_EQ(f.Play(first).nextFret, 7);
    // With no later note on the string, the gap is 0.
    EXPECT_EQ(f.Play(second).gapToNext, 0);
  }
}

// Both runs have something starting at tick 40320, exactly where the first note ends. A following
// note must not count as a cut; a rest must.
TEST(NotePreparation, ARestStartingWhereANoteEndsCutsIt) {
  for (bool rest : {true, false}) {
    PrepFixture f;
    const int note = f.Add(64, 0);
    if (rest)
      f.AddRest(40320);
    else
      f.Add(62, 40320);
    Strings guitar(kGuitar);
    PrepareVirtualNotes(guitar.instrument, f.staff);
    EXPECT_EQ(f.Play(note).restFollows, rest ? 1 : 0) << (rest ? "rest" : "note");
  }
}

TEST(NotePreparation, ChordsAreOrderedFromTheLowestPlayedKey) {
  PrepFixture f;
  for (int key : {64, 55, 59}) f.Add(key, 0);
  // One member starts a little later than the others, so sameStart must be 0 for the whole chord,
  // not just for the member that was moved.
  Objets(f.staff)[1].startOffset = 12;
  const int single = f.Add(60, 40320);
  Strings guitar(kGuitar);
  PrepareVirtualNotes(guitar.instrument, f.staff);
  // Confirms that objects 0 to 2 are the chord, which the loop below takes for granted.
  ASSERT_EQ(GetObjetTime(f.staff, 2), 0);
  // Results are filed by key, so the test does not depend on the order in which the staff stores
  // the chord's members.
  std::vector<int> orderOfKey(128, 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(f.Play(i).chordGroup, 1);
    EXPECT_EQ(f.Play(i).groupSize, 3);
    EXPECT_EQ(f.Play(i).sameStart, 0);
    orderOfKey[static_cast<size_t>(Objets(f.staff)[i].savedPitch)] = f.Play(i).chordOrder;
  }
  EXPECT_EQ(orderOfKey[55], 1);
  EXPECT_EQ(orderOfKey[59], 2);
  EXPECT_EQ(orderOfKey[64], 3);
  EXPECT_EQ(f.Play(single).chordGroup, 0);
}

TEST(NotePreparation, AChordStillOpenAtTheLastObjectEndsThere) {
  PrepFixture f;
  f.Add(64, 0);
  f.Add(60, 0);
  // The last object claims that its chord goes on, yet nothing follows it. The group has to be
  // closed at the end of the list with its two members counted.
  Objets(f.staff)[(*f.staff)->objectCount - 1].flags |= kChordNext;
  Strings guitar(kGuitar);
  PrepareVirtualNotes(guitar.instrument, f.staff);
  EXPECT_EQ(f.Play(0).groupSize, 2);
  EXPECT_EQ(f.Play(1).groupSize, 2);
}

TEST(NotePreparation, AMarkedDirectionCarriesToTheSamePlaceOfLaterBars) {
  PrepFixture f;
  f.Bars({{4, 4}, {4, 4}, {4, 4}});
  auto chord = [&](int32_t tick) {
    // Chords are added in rising time order, so later additions go behind this one and its index
    // stays valid; its partner is found at the next index.
    const int a = f.Add(64, tick);
    f.Add(59, tick);
    return a;
  };
  const int marked = chord(0);
  const int up = chord(40320);
  // A 4/4 bar is 161280 ticks, so this chord opens the second bar, in the same place as the marked
  // one, and takes its direction. The next one falls on the third beat, where no earlier bar has a
  // mark, and gets 0.
  const int same = chord(161280);
  const int elsewhere = chord(161280 + 80640);
  const int downward = chord(322560);
  ASSERT_GE(AddObjetSymbol(f.staff, marked, 14, 0, 0, 0), 0);
  ASSERT_GE(AddObjetSymbol(f.staff, up, 109, 0, 0, 0), 0);
  ASSERT_GE(AddObjetSymbol(f.staff, downward, 98, 0, 0, 0), 0);
  GetObjetParamEffet(f.staff, downward)->spreadDownward = 1;
  Strings guitar(kGuitar);
  PrepareVirtualNotes(guitar.instrument, f.staff);
  const struct {
    int object;
    int16_t direction;
  } cases[] = {{marked, 1}, {marked + 1, 1}, {up, -1}, {same, 1}, {elsewhere, 0}, {downward, 1}};
  for (const auto& c : cases) EXPECT_EQ(f.Play(c.object).strumDirection, c.direction) << "object " << c.object;
}

// Six, nine and twelve are divided by three and fourteen by two, while three, five, seven and
// eleven keep each beat separate. A numerator of 0 gives 1.
TEST(NotePreparation, BarsGroupTheirBeatsByTheNumerator) {
  const struct {
    int numerator;
    int grouping;
  } cases[] = {{6, 2}, {9, 3}, {7, 7}, {12, 4}, {5, 5}, {3, 3}, {11, 11}, {14, 7}, {0, 1}};
  for (const auto& c : cases) EXPECT_EQ(BarBeatGrouping(c.numerator), c.grouping) << c.numerator;

  PrepFixture f;
  f.Bars({{6, 8}, {9, 8}});
  // A 6/8 bar is 120960 ticks, so each of its two groups is 60480. The second note starts one
  // group in, at position 1. The 9/8 bar has three groups of the same length, so 60480 ticks into
  // it is position 1 again.
  const int start = f.Add(64, 0, -1, -1, 60480);
  const int half = f.Add(64, 60480, -1, -1, 60480);
  const int third = f.Add(64, 120960 + 60480);
  Strings guitar(kGuitar);
  PrepareVirtualNotes(guitar.instrument, f.staff);
  EXPECT_FLOAT_EQ(f.Play(start).barPosition, 0.0f);
  EXPECT_FLOAT_EQ(f.Play(half).barPosition, 1.0f);    // 6/8: two groups
  EXPECT_FLOAT_EQ(f.Play(third).barPosition, 1.0f);   // 9/8: three groups
}

// The lowest of three members has place (1 - 1) / 3 = 0 in one direction and (3 - 1) / 3 = 2/3 in
// the other. At 120 quarters a minute 20160 ticks are 250 ms, close enough to turn the direction
// round, while the first chord's 500 ms and the later pause of 1.5 s both begin again from the
// first direction.
TEST(StrumOffsets, AutomaticStrumsCloseTogetherAlternate) {
  PrepFixture f;
  Strings guitar(kGuitar);
  guitar.instrument->working.humanModeArpeggio = 2;
  guitar.instrument->working.humanArpeggioStrength = 0.0f;
  const struct {
    int32_t start;
    int16_t marked;
    float place;  // of the chord's lowest member
  } cases[] = {
      {40320, 0, 0.0f},          // 500 ms after the start: no alternation
      {60480, 0, 2.0f / 3.0f},   // 250 ms later: the other way
      {80640, 0, 0.0f},          // and back
      {201600, 0, 0.0f},         // 1.5 s of pause: from the start again
      {221760, 0, 2.0f / 3.0f},
      {241920, -1, 0.0f},        // a marked direction wins
      {262080, 1, 2.0f / 3.0f},
  };
  for (size_t k = 0; k < std::size(cases); ++k) {
    PorteeObjet o = ModelFixture::Note(50, 20160);
    const int i = AddObjet(f.staff, &o, cases[k].start);
    ASSERT_EQ(GetObjetTime(f.staff, i), cases[k].start);
    // The group fields are set by hand, as PrepareVirtualNotes is not run here. The reference is
    // used up before the next object is added.
    PorteeObjetPlay& play = Objets(f.staff)[i].play;
    play.chordGroup = static_cast<int32_t>(k + 1);
    play.groupSize = 3;
    play.chordOrder = 1;
    play.strumDirection = cases[k].marked;
  }
  // The model fills the gaps with rests: the chords' own indices.
  std::vector<int32_t> chords;
  // Filler rests have a group size of 0, so a positive size picks out the chords.
  for (int32_t i = 0; i < (*f.staff)->objectCount; ++i)
    if (Objets(f.staff)[i].play.groupSize > 0) chords.push_back(i);
  ASSERT_EQ(chords.size(), std::size(cases));
  // Reset once, not for each chord, because alternation needs to remember the strum before.
  ResetStrumState(guitar.instrument);
  for (size_t k = 0; k < std::size(cases); ++k) {
    int32_t start = cases[k].start;
    int32_t end = start + 40320;
    const float place = StrumOffset(guitar.instrument, f.staff, chords[k], &start, &end, 120.0);
    EXPECT_FLOAT_EQ(place, cases[k].place) << "chord at " << cases[k].start;
    // e members of 32 ms each at 120 quarters a minute.
    const int32_t shift = place > 0 ? 5160 : 0;
    // Two members ahead at 32 ms make 64 ms; 64 / 500 of 40320 is 5160.96, cut to 5160. Start and
    // end move by the same amount, so the chord keeps its length.
    EXPECT_EQ(start, cases[k].start + shift);
    EXPECT_EQ(end, cases[k].start + 40320 + shift);
  }
}

TEST(StrumOffsets, NothingWithoutArpeggioOrForSpreadChords) {
  PrepFixture f;
  Strings guitar(kGuitar);
  PorteeObjet o = ModelFixture::Note(50, 40320);
  ASSERT_EQ(AddObjet(f.staff, &o, 0), 0);
  PorteeObjetPlay& play = Objets(f.staff)[0].play;
  play.chordGroup = 1;
  play.groupSize = 3;
  play.chordOrder = 1;
  play.strumDirection = 1;
  // Mode 0 never strums, mode 1 strums just the chords whose members start together, and mode 2
  // strums whether they do or not. The marked direction of 1 puts the lowest of three members at
  // 2/3.
  const struct {
    uint8_t mode;
    uint8_t sameStart;
    float place;
  } cases[] = {{0, 1, 0.0f}, {1, 0, 0.0f}, {1, 1, 2.0f / 3.0f}, {2, 0, 2.0f / 3.0f}};
  for (const auto& c : cases) {
    guitar.instrument->working.humanModeArpeggio = c.mode;
    Objets(f.staff)[0].play.sameStart = c.sameStart;
    // Clears what the case before left, so each row stands by itself.
    ResetStrumState(guitar.instrument);
    int32_t start = 40320, end = 80640;
    EXPECT_FLOAT_EQ(StrumOffset(guitar.instrument, f.staff, 0, &start, &end, 120.0), c.place)
        << "mode " << int{c.mode} << " same start " << int{c.sameStart};
  }
  int32_t start = 0, end = 0;
  // Index 5 lies past the one note added; the call must give 0 rather than look up an object
  // there.
  EXPECT_EQ(StrumOffset(guitar.instrument, f.staff, 5, &start, &end, 120.0), 0.0f);
}

}  // namespace note_preparation_test
