// String and fret assignment: the hand's costs, what resets it, what forces
// a string, the window's look-ahead and its bound on dense chords.
#include <vector>

#include "engine/layout/fretted_family.h"
#include "engine/layout/objet_display.h"
#include "engine/layout/string_assignment.h"
#include "engine/model/attached_items.h"
#include "engine/model/ties_and_slurs.h"
#include "tests/engine_layout/layout_fixture.h"

namespace string_assignment_test {

// A tablature staff with the strings given (open key, highest fret, first
// fret) and the fingering costs.
struct TabFixture : LayoutFixture {
  Portee tab = nullptr;
  FamilyRecord* family = nullptr;
  explicit TabFixture(const std::vector<FamilyString>& strings, int16_t window = 8) {
    tab = Staff(kPorteeTablature);
    family = GetOwnFamily(tab);
    EXPECT_NE(family, nullptr);
    if (!family) return;
    EXPECT_TRUE(SetFamilyStrings(family, strings.data(), static_cast<int32_t>(strings.size())));
    family = GetOwnFamily(tab);
    family->savedPitchSwitch = 0;
    family->capo = 0;
    family->entry17[0] = 5;   // span
    family->entry17[1] = 20;  // shift
    family->entry17[2] = 0;   // open string
    family->entry18[0] = 1;   // string change
    family->entry18[1] = 200;  // gap
    family->entry18[2] = window;
  }
  int Add(int pitch, int32_t tick, int32_t duration = 40320) {
    return LayoutFixture::Add(tab, pitch < 0 ? Rest(duration) : Note(pitch, duration), tick);
  }
  static PorteeObjet Rest(int32_t duration) {
    PorteeObjet o = Note(0, duration);
    o.pitch = kRestPitch;
    o.savedPitch = kRestPitch;
    return o;
  }
  int StringOf(int i) const { return static_cast<int8_t>(ObjetString(Objets(tab)[i])); }
  int FretOf(int i) const { return static_cast<int8_t>(ObjetFret(Objets(tab)[i])); }
};

FingeringSettings OneString(int16_t span, int16_t shift) {
  FingeringSettings s{};
  s.stringCount = 1;
  s.strings[0] = {40, 24, 0};
  s.span = span;
  s.shiftCost = shift;
  s.window = 1;
  return s;
}

FingeringNote At(int16_t fret) {
  FingeringNote n{};
  for (int16_t& f : n.frets) f = -1;
  n.frets[0] = fret;
  return n;
}

TEST(FingeringCosts, TheHandWidensWithinItsSpanAndShiftsBeyondIt) {
  const struct {
    HandState from;
    int16_t fret;
    int64_t cost;
    int16_t low, high;
  } cases[] = {
      {{0, 0, 0, 0}, 3, 0, 0, 3},      // fresh: widening to [0, 3] is free
      {{1, 0, 0, 3}, 9, 180, 9, 9},    // 9 is past 0 + 4: a shift of 9 frets
      {{1, 0, 0, 3}, 4, 0, 0, 4},      // 4 is within the span
      {{1, 0, 9, 9}, 0, 0, 9, 9},      // an open string leaves the hand
      {{1, 0, 9, 12}, 8, 0, 8, 12},    // down within the span
      {{1, 0, 9, 12}, 5, 140, 5, 5},   // down past 12 - 4: 7 frets from the top
  };
  for (const auto& c : cases) {
    FingeringSettings s = OneString(4, 20);
    const FingeringNote note = At(c.fret);
    HandState hand = c.from;
    int8_t string = -2;
    FingeringSearchStats stats{};
    EXPECT_EQ(SearchFingering(s, &note, 1, &hand, &string, &stats), 1);
    EXPECT_EQ(string, 0);
    EXPECT_EQ(stats.cost, c.cost) << "fret " << c.fret;
    EXPECT_EQ(hand.low, c.low) << "fret " << c.fret;
    EXPECT_EQ(hand.high, c.high) << "fret " << c.fret;
  }
}

TEST(FingeringCosts, NegativeCostsStayAtOrAboveZero) {
  // A negative shift cost counts once whatever the distance, and the base
  // cost of each note makes up for it.
  FingeringSettings s = OneString(4, -7);
  const FingeringNote note = At(15);
  HandState hand{};
  int8_t string = -1;
  FingeringSearchStats stats{};
  SearchFingering(s, &note, 1, &hand, &string, &stats);
  EXPECT_EQ(stats.cost, 0);
  EXPECT_EQ(hand.low, 15);
}

TEST(FingeringCosts, AChordLeavingAStringOutPaysTheGapCost) {
  FingeringSettings s{};
  s.stringCount = 3;
  for (int i = 0; i < 3; ++i) s.strings[i] = {static_cast<int16_t>(40 + 5 * i), 24, 0};
  s.span = 5;
  s.gapCost = 200;
  s.window = 2;
  // Two notes of a chord, each open on strings 0 and 2 only, or fret 5
  // on the middle string: contiguous strings cost a fret, the gap more.
  FingeringNote notes[2] = {};
  for (FingeringNote& n : notes)
    for (int16_t& f : n.frets) f = -1;
  notes[0].frets[0] = 0;
  notes[0].chord = 1;
  notes[1].frets[1] = 0;
  notes[1].frets[2] = 0;
  HandState hand{};
  int8_t strings[2] = {-1, -1};
  FingeringSearchStats stats{};
  EXPECT_EQ(SearchFingering(s, notes, 2, &hand, strings, &stats), 2);
  EXPECT_EQ(strings[0], 0);
  EXPECT_EQ(strings[1], 1);
  EXPECT_EQ(stats.cost, 0);
  notes[1].frets[1] = -1;
  SearchFingering(s, notes, 2, &hand, strings, &stats);
  EXPECT_EQ(strings[1], 2);
  EXPECT_EQ(stats.cost, 200);
}

// Strings E2 (40) and A2 (45), 20 frets each.
const std::vector<FamilyString> kTwoStrings = {{40, 20, 0}, {45, 20, 0}};

TEST(StringAssignment, ARestResetsTheHand) {
  const struct {
    bool rest;
    int string, fret;
  } cases[] = {
      // After fret 13, fret 10 of the low string keeps the hand near.
      {false, 0, 10},
      // After a rest the note is placed afresh: fret 5 costs no shift.
      {true, 1, 5},
  };
  for (const auto& c : cases) {
    TabFixture f(kTwoStrings);
    f.Add(58, 0);
    if (c.rest) f.Add(-1, 40320);
    const int note = f.Add(50, c.rest ? 80640 : 40320);
    AssignStringsAndFrets(f.tab);
    EXPECT_EQ(f.StringOf(0), 1);
    EXPECT_EQ(f.FretOf(0), 13);
    if (c.rest) {
      EXPECT_EQ(Objets(f.tab)[1].display[objet_display::kFret], kNoFretObjet);
    }
    EXPECT_EQ(f.StringOf(note), c.string) << (c.rest ? "rest" : "no rest");
    EXPECT_EQ(f.FretOf(note), c.fret) << (c.rest ? "rest" : "no rest");
  }
}

TEST(StringAssignment, ANoteNoStringCanPlayKeepsNone) {
  TabFixture f(kTwoStrings);
  const int low = f.Add(30, 0);
  const int high = f.Add(90, 40320);
  const int after = f.Add(47, 80640);
  AssignStringsAndFrets(f.tab);
  for (int i : {low, high}) {
    EXPECT_EQ(f.StringOf(i), -1);
    EXPECT_EQ(f.FretOf(i), -1);
  }
  EXPECT_EQ(f.StringOf(after), 1);
  EXPECT_EQ(f.FretOf(after), 2);
}

TEST(StringAssignment, ATiedNoteKeepsTheStringOfTheNoteItContinues) {
  const struct {
    bool tied;
    uint8_t fretMode;
    int string, fret;
  } cases[] = {
      {false, 0, 1, 5},
      {true, 0, 0, 10},
      {true, kKountiguiMode, 1, 5},  // this mode lets ties change string
  };
  for (const auto& c : cases) {
    const bool tied = c.tied;
    TabFixture f(kTwoStrings);
    f.family->displayMode = c.fretMode;
    const int first = f.Add(50, 0);
    const int second = f.Add(50, 40320);
    // The first note is fixed by hand on the low string at fret 10.
    Objets(f.tab)[first].flags |= kFixedFingering;
    ObjetString(Objets(f.tab)[first]) = 0;
    ObjetFret(Objets(f.tab)[first]) = 10;
    if (tied) TieObjets(f.tab, first, f.tab, second);
    AssignStringsAndFrets(f.tab);
    EXPECT_EQ(f.StringOf(first), 0);
    EXPECT_EQ(f.FretOf(first), 10);
    EXPECT_EQ(f.StringOf(second), c.string) << (tied ? "tied" : "free") << " mode " << int{c.fretMode};
    EXPECT_EQ(f.FretOf(second), c.fret) << (tied ? "tied" : "free") << " mode " << int{c.fretMode};
  }
}

TEST(StringAssignment, AWindowOfOneChoosesNoteByNote) {
  const struct {
    int16_t window;
    int string, fret;
  } cases[] = {
      // Alone, fret 10 of the high string is the cheaper start...
      {1, 1, 10},
      // ...but the next note lies on the low string at 19: looking ahead,
      // starting at 15 there saves the shift.
      {8, 0, 15},
  };
  for (const auto& c : cases) {
    // The high string has only 12 frets.
    TabFixture f({{40, 20, 0}, {45, 12, 0}}, c.window);
    const int first = f.Add(55, 0);
    const int second = f.Add(59, 40320);
    AssignStringsAndFrets(f.tab);
    EXPECT_EQ(f.StringOf(first), c.string) << "window " << c.window;
    EXPECT_EQ(f.FretOf(first), c.fret) << "window " << c.window;
    EXPECT_EQ(f.StringOf(second), 0);
    EXPECT_EQ(f.FretOf(second), 19);
  }
}

TEST(StringAssignment, HarmonicsMarksCapoAndShortStringsChangeTheFret) {
  const struct {
    const char* what;
    int16_t capo;
    uint8_t playMode;
    int8_t mark;        // a mark slot's value, 0 none
    int16_t firstFret;  // of both strings
    int pitch;
    int string, fret;
  } cases[] = {
      {"plain", 0, 0, 0, 0, 52, 1, 7},
      {"capo 2 raises the open strings", 2, 0, 0, 0, 52, 1, 5},
      {"a natural harmonic an octave up", 0, 2, 0, 0, 57, 1, 12},
      {"a harmonic at the seventh fret", 0, 13, 0, 0, 59, 0, 7},
      {"no harmonic sounds 13 semitones up", 0, 2, 0, 0, 53, -1, -1},
      {"a mark of -9 asks for fret 9 or above", 0, 0, -9, 0, 52, 0, 12},
      {"a short string counts from its first fret", 0, 0, 0, 5, 52, 1, 12},
  };
  for (const auto& c : cases) {
    TabFixture f({{40, 20, c.firstFret}, {45, 20, c.firstFret}});
    f.family->capo = c.capo;
    f.family->flags[kHarmonicsSwitch] = 1;
    const int i = f.Add(c.pitch, 0);
    ObjetPlayMode(Objets(f.tab)[i]) = c.playMode;
    if (c.mark) {
      ASSERT_GE(GetOrAddObjetParamEffet(f.tab, i), 0);
      ParamEffet* r = GetObjetParamEffet(f.tab, i);
      r->marks[0].used = 1;
      r->marks[0].pitchOffset = c.mark;
    }
    AssignStringsAndFrets(f.tab);
    EXPECT_EQ(f.StringOf(i), c.string) << c.what;
    EXPECT_EQ(f.FretOf(i), c.fret) << c.what;
  }
}

TEST(StringAssignment, DenseChordsOnSixteenStringsStayBoundedAndDistinct) {
  std::vector<FamilyString> strings;
  for (int i = 0; i < kMaxFamilyStrings; ++i) strings.push_back({static_cast<int16_t>(70 - 2 * i), 24, 0});
  TabFixture f(strings, kMaxFingeringWindow);
  constexpr int kChords = 8;
  constexpr int kMembers = 6;
  for (int c = 0; c < kChords; ++c)
    for (int m = 0; m < kMembers; ++m) f.Add(50 + (c * 5 + m * 3) % 20, c * 40320);
  AssignStringsAndFrets(f.tab);
  ASSERT_EQ((*f.tab)->objectCount, kChords * kMembers);
  for (int c = 0; c < kChords; ++c) {
    uint32_t used = 0;
    for (int i = 0; i < (*f.tab)->objectCount; ++i) {
      if (GetObjetTime(f.tab, i) != c * 40320) continue;
      const int s = f.StringOf(i);
      ASSERT_GE(s, 0) << "chord " << c;
      EXPECT_EQ(used & (1u << s), 0u) << "chord " << c << " repeats string " << s;
      used |= 1u << s;
      EXPECT_EQ(strings[s].field1 + f.FretOf(i), Objets(f.tab)[i].pitch);
    }
  }

  // One window of such chords reaches the bound.
  FingeringSettings s = FingeringSettingsOf(f.family);
  FingeringNote notes[kMaxFingeringWindow];
  for (int p = 0; p < kMaxFingeringWindow; ++p) {
    for (int k = 0; k < kMaxFamilyStrings; ++k) notes[p].frets[k] = static_cast<int16_t>((p + k) % 12);
    notes[p].chord = (p % kMembers) != kMembers - 1;
    notes[p].unplayable = 0;
  }
  HandState hand{};
  int8_t chosen[kMaxFingeringWindow];
  FingeringSearchStats stats{};
  EXPECT_EQ(SearchFingering(s, notes, kMaxFingeringWindow, &hand, chosen, &stats), kMembers);
  EXPECT_EQ(stats.visits, kFingeringVisitLimit);
  EXPECT_GE(stats.cost, 0);
}

TEST(StringAssignment, OnlyPlainMusicStavesPassTheImportFilter) {
  LayoutFixture f;
  const struct {
    int32_t kind;
    int32_t owner;
    bool plain;
  } cases[] = {
      {kPorteeNormal, 0, true},  {kPorteeLyrics, 0, true},     {kPorteeTablature, 0, true},
      {kPorteeAudioTrack, 0, true}, {kPorteeGrid, 0, false},    {kPorteePercussion, 0, false},
      {kPorteeTempo, 0, false},  {kPorteeNormal, 1, false},
  };
  for (const auto& c : cases) {
    Portee staff = f.Staff(c.kind);
    (*staff)->owner = c.owner;
    EXPECT_EQ(IsPlainMusicStaff(staff), c.plain) << "kind " << c.kind << " owner " << c.owner;
  }
  EXPECT_FALSE(IsPlainMusicStaff(nullptr));
}

}  // namespace string_assignment_test
