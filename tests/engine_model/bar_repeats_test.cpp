// Bar-repeat signs as playback hears them: the hidden copy of a staff in
// which every sign is written out as the bars it repeats.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/model/score_model.h"
#include "tests/engine_model/model_fixture.h"

namespace bar_repeats_test {

// Times count 40320 to a quarter note, so a 4/4 bar is 161280 long and bar b starts at b * 161280.
constexpr int32_t kQuarter = 40320;
constexpr int32_t kBar = 4 * kQuarter;
constexpr int kOne = kOneBarRepeatPitch;
constexpr int kTwo = kTwoBarRepeatPitch;

// Bars in 4/4: a value 0 or more is four rising quarter notes from that
// pitch, kOne and kTwo signs, anything else an empty bar.
Portee StaffOfBars(ModelFixture& f, const std::vector<int>& bars) {
  // Two bars beyond the list get a signature too, so that a two-bar sign in the last listed bar
  // would still end inside a 4/4 bar.
  for (size_t i = 0; i < bars.size() + 2; ++i) EXPECT_TRUE(SetSimpleTimeSignature(f.score, static_cast<int>(i), 4, 4));
  Portee staff = f.Staff();
  for (size_t b = 0; b < bars.size(); ++b) {
    const int32_t start = static_cast<int32_t>(b) * kBar;
    if (bars[b] == kOne) {
      PorteeObjet sign = ModelFixture::Note(kOne, kBar);
      EXPECT_GE(AddObjet(staff, &sign, start), 0);
    } else if (bars[b] == kTwo) {
      // The sign lasts two bars, so the list entry after a kTwo has to be one that adds nothing,
      // such as -9. A pitch there would put notes into time the sign already takes up.
      PorteeObjet sign = ModelFixture::Note(kTwo, 2 * kBar);
      EXPECT_GE(AddObjet(staff, &sign, start), 0);
    } else if (bars[b] >= 0) {
      // The steps are whole tones: 60 gives 60, 62, 64 and 66.
      for (int k = 0; k < 4; ++k) {
        PorteeObjet o = ModelFixture::Note(bars[b] + 2 * k, kQuarter);
        EXPECT_GE(AddObjet(staff, &o, start + k * kQuarter), 0);
      }
    }
  }
  return staff;
}

// The first pitch heard in each bar of a staff (-1 for none), up to n bars.
std::vector<int> FirstPitchPerBar(Portee staff, int n) {
  // An entry changes from -1 just for a note that starts exactly on the bar line, so a bar opening
  // with a rest stays -1 even if notes follow. For a chord the first note in object order is kept.
  // The test bar < n comes before the index into firsts, so objects past the asked range are
  // skipped.
  std::vector<int> firsts(n, -1);
  for (int i = 0; i < (*staff)->objectCount; ++i) {
    const PorteeObjet& o = Objets(staff)[i];
    int32_t t = GetObjetTime(staff, i);
    int bar = t / kBar;
    if (o.pitch >= 0 && bar < n && firsts[bar] < 0 && t % kBar == 0) firsts[bar] = o.pitch;
  }
  return firsts;
}

// Rests have pitch -1 and are left out, so the result counts notes and not objects.
int NotesIn(Portee staff) {
  int n = 0;
  for (int i = 0; i < (*staff)->objectCount; ++i) n += Objets(staff)[i].pitch >= 0;
  return n;
}

// A copy is known by two fields together: its owner mark, and a linkIndex equal to the index of
// the staff it was made from. The result is nullptr when no staff matches, so callers assert on it
// before reading through it.
Portee CopyOf(ModelFixture& f, Portee staff) {
  for (int i = 0; i < (*f.score)->porteeCount; ++i) {
    Portee p = (*f.score)->portees[i];
    if ((*p)->owner == kOwnerPlaybackCopy && (*p)->linkIndex == (*staff)->index) return p;
  }
  return nullptr;
}

struct RepeatCase {
  const char* what;
  std::vector<int> bars;
  std::vector<int> heard;  // first pitch per bar in the copy
};

TEST(BarRepeats, SignsSoundLikeTheBarsTheyRepeat) {
  const RepeatCase cases[] = {
      {"A % %", {60, kOne, kOne}, {60, 60, 60}},
      {"A B %% (two bars)", {60, 70, kTwo, -9}, {60, 70, 60, 70}},
      {"A B %% then %", {60, 70, kTwo, -9, kOne}, {60, 70, 60, 70, 70}},
      {"% in bar 0 is a rest, and so is the % after it", {kOne, kOne, 50}, {-1, -1, 50}},
      {"A % B %", {60, kOne, 70, kOne}, {60, 60, 70, 70}},
  };
  // Each case has a fixture of its own, so CopyOf can't find a copy left by an earlier case. In "A
  // B %% then %" the two-bar sign fills bars 2 and 3 with 60 and 70. The last sign repeats bar 3,
  // not the sign itself, and is heard as 70.
  for (const RepeatCase& c : cases) {
    ModelFixture f;
    Portee staff = StaffOfBars(f, c.bars);
    ASSERT_TRUE(SplitStaffVoices(f.score)) << c.what;
    Portee copy = CopyOf(f, staff);
    ASSERT_NE(copy, nullptr) << c.what;
    EXPECT_EQ(FirstPitchPerBar(copy, static_cast<int>(c.heard.size())), c.heard) << c.what;
    EXPECT_EQ((*staff)->playbackCopy, 1) << c.what;
    // The copy may hold notes and rests (-1) but nothing lower.
    for (int i = 0; i < (*copy)->objectCount; ++i) EXPECT_GE(Objets(copy)[i].pitch, -1) << c.what;
  }
}

TEST(BarRepeats, WrittenBarOfEachBar) {
  ModelFixture f;
  Portee staff = StaffOfBars(f, {60, 70, kTwo, -9, kOne, 50});
  // Bars 2 and 3 lie under the two-bar sign and lead back to bars 0 and 1. Bar 4 repeats bar 3,
  // which is itself a repeat, so the answer is followed through to bar 1. Bar 5 is written out and
  // is its own source.
  const int expected[] = {0, 1, 0, 1, 1, 5};
  for (int bar = 0; bar < 6; ++bar) EXPECT_EQ(GetRepeatSourceBar(staff, bar), expected[bar]) << bar;
}

TEST(BarRepeats, StaffWithoutSignsPlaysItself) {
  ModelFixture f;
  Portee staff = StaffOfBars(f, {60, 62});
  ASSERT_TRUE(SplitStaffVoices(f.score));
  // With no sign to write out, no staff is added and the flag that points playback to a copy stays
  // 0.
  EXPECT_EQ((*f.score)->porteeCount, 1);
  EXPECT_EQ((*staff)->playbackCopy, 0);
}

TEST(BarRepeats, CopyIsHiddenGeneratedAndGoesWithTheGeneratedStaves) {
  ModelFixture f;
  Portee staff = StaffOfBars(f, {60, kOne});
  (*staff)->instrument = 3;
  ASSERT_TRUE(ExpandBarRepeats(f.score, staff));
  Portee copy = CopyOf(f, staff);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ((*copy)->shown, 0);
  EXPECT_EQ((*copy)->auxiliary, 1);
  EXPECT_EQ((*copy)->linkedCopy, 1);
  EXPECT_EQ((*copy)->instrument, 3);
  // A second call finds the copy made and the copy has nothing to expand.
  ASSERT_TRUE(ExpandBarRepeats(f.score, staff));
  ASSERT_TRUE(ExpandBarRepeats(f.score, copy));
  EXPECT_EQ((*f.score)->porteeCount, 2);
  // Four notes of the written bar and four for the sign; a second expansion into the same copy
  // would raise the count.
  EXPECT_EQ(NotesIn(copy), 8);
  // The copy goes here, so the pointer to it must not be used afterwards. The written staff keeps
  // its four notes.
  DeleteGeneratedPortees(f.score);
  EXPECT_EQ((*f.score)->porteeCount, 1);
  EXPECT_EQ(NotesIn(staff), 4);
}

TEST(BarRepeats, SlurInARepeatedBarGetsItsOwnKeysEachTime) {
  ModelFixture f;
  Portee staff = StaffOfBars(f, {60, kOne, kOne});
  ASSERT_TRUE(LinkObjets(staff, 0, staff, 1, kSlurSlot));
  // The key is read before the copy is made, as the numbers expected in the copy are offsets from
  // it.
  int32_t key = GetObjetLiaisonStartKey(staff, 0, nullptr, kSlurSlot);
  ASSERT_GT(key, 0);
  ASSERT_TRUE(SplitStaffVoices(f.score));
  Portee copy = CopyOf(f, staff);
  ASSERT_NE(copy, nullptr);
  std::vector<std::pair<int32_t, int32_t>> starts, ends;  // (bar, key)
  for (int i = 0; i < (*copy)->objectCount; ++i) {
    int bar = GetObjetTime(copy, i) / kBar;
    // A key of 0 means that no slur starts or ends at this object, so such objects are passed
    // over.
    if (int32_t k = GetObjetLiaisonStartKey(copy, i, nullptr, kSlurSlot)) starts.push_back({bar, k});
    if (int32_t k = GetObjetLiaisonEndKey(copy, i, nullptr, kSlurSlot)) ends.push_back({bar, k});
  }
  // The second sign repeats the first written-out bar, whose keys moved already.
  const std::vector<std::pair<int32_t, int32_t>> expected = {{0, key}, {1, key + 65536}, {2, key + 3 * 65536}};
  // Bar 1 is bar 0 with 65536 added. Bar 2 is made from bar 1 with another 2 * 65536 added, which
  // gives 3 * 65536 in total. Starts and ends have the same list, so each slur closes in its own
  // bar and no two slurs share a key.
  EXPECT_EQ(starts, expected);
  EXPECT_EQ(ends, expected);
}

TEST(BarRepeats, WhatIsAttachedToTheSignAppliesToEveryWrittenOutNote) {
  ModelFixture f;
  Portee staff = StaffOfBars(f, {60, kOne});
  int sign = GetObjetAtTime(staff, kBar);
  ASSERT_EQ(Objets(staff)[sign].pitch, kOne);
  ASSERT_EQ(AddObjetSymbol(staff, sign, 60, 0, 0, 0), 0);
  ASSERT_TRUE(SplitStaffVoices(f.score));
  Portee copy = CopyOf(f, staff);
  ASSERT_NE(copy, nullptr);
  int marked = 0;
  for (int i = 0; i < (*copy)->objectCount; ++i) {
    const ParamEffet* r = GetObjetParamEffet(copy, i);
    uint8_t active = 0;
    // An object may have no effects record, and it then counts as unmarked.
    bool staccato = r && FindObjetSymbol(r, 60, &active);
    if (Objets(copy)[i].pitch >= 0) {
      EXPECT_EQ(staccato, GetObjetTime(copy, i) >= kBar) << i;
    }
    marked += staccato;
  }
  // Rests are counted in marked as well, so 4 also shows that the symbol went to nothing but the
  // four notes of the repeated bar.
  EXPECT_EQ(marked, 4);
}

TEST(BarRepeats, GridStaffCopyIsSnappedToItsGrid) {
  ModelFixture f;
  for (int b = 0; b < 3; ++b) ASSERT_TRUE(SetSimpleTimeSignature(f.score, b, 4, 4));
  Portee staff = f.Staff(kPorteeGrid);
  // A hit off the grid, as a file may hold it, then a sign.
  const PorteeObjet written[] = {ModelFixture::Note(-1, 5000), ModelFixture::Note(0, kBar - 5000),
                                 ModelFixture::Note(kOne, kBar)};
  // The records go in by index, in time order. The rest and the hit last 5000 + (kBar - 5000),
  // which puts the sign exactly at the start of bar 1.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(InsertObjetRecord(staff, i, &written[i]));
  ASSERT_TRUE(SplitStaffVoices(f.score));
  Portee copy = CopyOf(f, staff);
  ASSERT_NE(copy, nullptr);
  std::vector<int32_t> hits;
  for (int i = 0; i < (*copy)->objectCount; ++i)
    if (Objets(copy)[i].pitch >= 0) hits.push_back(GetObjetTime(copy, i));
  // The hit in the written bar keeps its time of 5000. Its repeat moves down to 2520 within the
  // bar, although 5040 would be the nearer multiple of 2520.
  EXPECT_EQ(hits, (std::vector<int32_t>{5000, kBar + 2520}));
}

TEST(BarRepeats, ChordsAreWrittenOutWhole) {
  ModelFixture f;
  Portee staff = StaffOfBars(f, {60, kOne});
  PorteeObjet third = ModelFixture::Note(64, kQuarter);
  ASSERT_GE(AddObjetToChord(staff, &third, 0), 0);
  ASSERT_TRUE(SplitStaffVoices(f.score));
  Portee copy = CopyOf(f, staff);
  ASSERT_NE(copy, nullptr);
  std::vector<std::pair<int32_t, int>> heard;
  for (int i = 0; i < (*copy)->objectCount; ++i)
    if (Objets(copy)[i].pitch >= 0) heard.push_back({GetObjetTime(copy, i) % kBar, Objets(copy)[i].pitch});
  // Times are taken within the bar, so both bars fall onto the same values, and sorting brings
  // equal pairs together.
  std::sort(heard.begin(), heard.end());
  const std::vector<std::pair<int32_t, int>> bar = {{0, 60}, {0, 64}, {kQuarter, 62}, {2 * kQuarter, 64},
                                                     {3 * kQuarter, 66}};
  std::vector<std::pair<int32_t, int>> twice;
  // Both copies of a pair go in side by side, which keeps twice in the sorted order that the
  // comparison needs.
  for (const auto& p : bar) twice.insert(twice.end(), 2, p);
  EXPECT_EQ(heard, twice);
}

TEST(BarRepeats, TwoHundredSignsInARowEnd) {
  ModelFixture f;
  std::vector<int> bars = {60};
  for (int i = 0; i < 200; ++i) bars.push_back(i % 3 == 0 ? kTwo : kOne);
  // A two-bar sign covers the next bar, so whatever stood there is replaced. After bar 0 the list
  // runs kTwo, -9, kOne over and over.
  for (size_t i = 1; i < bars.size(); ++i)
    if (bars[i - 1] == kTwo) bars[i] = -9;
  Portee staff = StaffOfBars(f, bars);
  ASSERT_TRUE(SplitStaffVoices(f.score));
  Portee copy = CopyOf(f, staff);
  ASSERT_NE(copy, nullptr);
  std::vector<int> heard = FirstPitchPerBar(copy, static_cast<int>(bars.size()));
  // Every chain of repeats ends at bar 0, the one bar with notes. That includes the two-bar sign
  // in bar 1, which has a single bar before it.
  for (size_t b = 0; b < bars.size(); ++b) EXPECT_EQ(heard[b], 60) << b;
}

}  // namespace bar_repeats_test
