// What a loaded score gets rebuilt, and the conversions of old native
// files: octave marks on the sounding pitches, rests of old tempo staves,
// levels written out where the played order jumps.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "engine/model/score_model.h"
#include "tests/engine_model/model_fixture.h"

namespace load_fixups_test {

// The length of a 4/4 bar; other signatures do not fit it.
constexpr int32_t kBar = TICKS_PER_WHOLE;

int AddDynamic(Portee staff, int32_t kind, int32_t start, int32_t end) {
  return ModelFixture::AddDynamic(staff, kind, start, end);
}

// The mark covers the first two quarters, so 60 sounds as 72. A second run must start from the
// written pitch again, since raising savedPitch would give 84.
TEST(LoadFixups, OctaveMarksRaiseTheSoundingPitchOnceHoweverOftenTheyRun) {
  ModelFixture f;
  f.Bars({{4, 4}, {4, 4}});
  Portee staff = f.Staff();
  PorteeObjet note = ModelFixture::Note(60, kTicksPerQuarter);
  InsertObjetAtTime(staff, &note, 0);
  PorteeObjet after = ModelFixture::Note(62, kTicksPerQuarter);
  InsertObjetAtTime(staff, &after, kBar);
  AddDynamic(staff, kDynamicOctaveUp, 0, kTicksPerQuarter * 2);
  // A level record, so that the fixup has a ramp to build.
  AddHairpin(staff, 0, 0, 80, 80);
  // The second note is found by its pitch, not by a fixed index, since inserting at a later time
  // may put other objects between the two.
  int last = 0;
  while (last < (*staff)->objectCount && Objets(staff)[last].pitch != 62) ++last;
  ASSERT_LT(last, (*staff)->objectCount);
  for (int run = 1; run <= 2; ++run) {
    FixupPartitionAfterLoad(f.score);
    EXPECT_EQ(Objets(staff)[0].savedPitch, 72) << "run " << run;
    EXPECT_EQ(Objets(staff)[0].pitch, 60) << "the written pitch stays";
    EXPECT_EQ(Objets(staff)[last].savedPitch, 62) << "outside the mark";
    EXPECT_GT(LevelRampCount(staff), 0) << "ramps are built";
  }
}

TEST(LoadFixups, TextsAndGraphicsAreSortedByTime) {
  ModelFixture f;
  f.Bars({{4, 4}});
  Portee staff = f.Staff();
  PorteeHeader* h = GetPorteeHeader(staff);
  ASSERT_NE(h, nullptr);
  // The graphics hang on the staff header while their count is on the staff itself, so both are
  // set by hand.
  h->graphics = NewHandleClear(3 * sizeof(GraphicObject));
  const int32_t starts[] = {500, 100, 300};
  for (int i = 0; i < 3; ++i) reinterpret_cast<GraphicObject*>(*h->graphics)[i].start = starts[i];
  (*staff)->graphicCount = 3;
  FixupPartitionAfterLoad(f.score);
  // Fetched again after the fixup, so the checks do not depend on h still pointing at the live
  // header.
  const GraphicObject* sorted = reinterpret_cast<const GraphicObject*>(*GetPorteeHeader(staff)->graphics);
  EXPECT_EQ(sorted[0].start, 100);
  EXPECT_EQ(sorted[1].start, 300);
  EXPECT_EQ(sorted[2].start, 500);
}

// Below version 2128 a note of velocity 1 on a tempo staff becomes a rest with velocity 64.
// Version 2127 is the last one converted; at 2128 the same note is an ordinary soft note and
// stays.
TEST(LoadFixups, OldTempoStavesMarkedTheirRestsWithVelocityOne) {
  struct Case {
    uint16_t version;
    int pitch, velocity;
  } cases[] = {{2127, kRestPitch, 64}, {2128, 60, 1}, {1500, kRestPitch, 64}};
  for (const Case& c : cases) {
    ModelFixture f;
    f.Bars({{4, 4}});
    Portee normal = f.Staff();
    Portee tempo = f.Staff(kPorteeTempo);
    PorteeObjet note = ModelFixture::Note(60, kTicksPerQuarter);
    note.velocity = 1;
    InsertObjetAtTime(tempo, &note, 0);
    // The same note on an ordinary staff shows that velocity 1 means a rest on the tempo staff
    // only.
    InsertObjetAtTime(normal, &note, 0);
    FinishNativeLoad(&f.document, c.version);
    EXPECT_EQ(Objets(tempo)[0].pitch, c.pitch) << c.version;
    EXPECT_EQ(Objets(tempo)[0].velocity, c.velocity) << c.version;
    EXPECT_EQ(Objets(normal)[0].pitch, 60) << "only the tempo staff";
  }
}

TEST(LoadFixups, TempoMarksSilenceTheTempoStaffUnderThem) {
  ModelFixture f;
  f.Bars({{4, 4}, {4, 4}});
  // The mark goes on this staff and the notes on the other, so the silencing has to reach across
  // staves.
  Portee other = f.Staff();
  Portee tempo = f.Staff(kPorteeTempo);
  for (int i = 0; i < 4; ++i) {
    PorteeObjet note = ModelFixture::Note(60, kTicksPerQuarter);
    InsertObjetAtTime(tempo, &note, i * kTicksPerQuarter);
  }
  // Both ends round down to whole sixteenths: the mark covers the second
  // and third quarters, the fourth starts where it ends.
  AddDynamic(other, kDynamicTempoMark, kTicksPerQuarter + 5000, 3 * kTicksPerQuarter + 9000);
  // Unrounded, the mark would start after the second note's onset and reach into the fourth.
  // Rounded, it runs exactly from the second quarter to the start of the fourth.
  RestTempoStaffUnderTempoMarks(f.score);
  const int expected[] = {60, kRestPitch, kRestPitch, 60};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Objets(tempo)[i].pitch, expected[i]) << i;
}

// In "1-3,1-3" the jump back to bar 0 would carry the 120 of bar 2 along, so a mark with bar 0's
// own level is added. None is added if bar 0 already has a mark, if nothing repeats, or if the
// jump comes before the forte, as in "1,2,1,2,3".
TEST(LoadFixups, ARepeatAfterALevelMarkRestatesTheLevelOfTheBarItJumpsTo) {
  struct Case {
    const char* order;
    int markAtBarZero;  // level of a mark already at bar 0, 0 none
    bool added;
  } cases[] = {{"1-3,1-3", 0, true}, {"1-3,1-3", 50, false}, {"1-3", 0, false}, {"1,2,1,2,3", 0, false}};
  for (const Case& c : cases) {
    ModelFixture f;
    f.Bars({{4, 4}, {4, 4}, {4, 4}});
    Portee staff = f.Staff();
    if (c.markAtBarZero) AddHairpin(staff, 0, 0, c.markAtBarZero, c.markAtBarZero);
    int forte = AddHairpin(staff, 2 * kBar, 2 * kBar, 120, 120);
    // Distinct positions, so the added mark can be seen to copy them.
    Dynamics(staff)[forte].top = -30;
    Dynamics(staff)[forte].bottom = -10;
    ASSERT_TRUE(SetPlayedMesuresFromText(c.order, f.score, static_cast<int32_t>(std::strlen(c.order))));
    int before = DynamicCount(staff);
    RestoreDynamicsAtRepeats(f.score);
    ASSERT_EQ(DynamicCount(staff), before + (c.added ? 1 : 0)) << c.order << " " << c.markAtBarZero;
    if (!c.added) continue;
    // The added mark starts at 0, ahead of the forte, so it is the first record.
    const DynamicRecord& r = Dynamics(staff)[0];
    EXPECT_EQ(r.start, 0);
    EXPECT_EQ(r.level, 100) << "bar 0's level in score order";
    EXPECT_EQ(r.kind, LevelToDynamicKind(100));
    EXPECT_STREQ(r.text, "($X)");
    EXPECT_EQ(r.top, -30) << "placed like the staff's first mark";
    EXPECT_EQ(r.bottom, -10);
  }
}

// Each conversion is called directly. The velocity 1 note is on an ordinary staff, and no played
// order is set, so none of them finds anything to change.
TEST(LoadFixups, ScoresWithoutTempoStaffOrPlayedOrderAreLeftAlone) {
  ModelFixture f;
  f.Bars({{4, 4}});
  Portee staff = f.Staff();
  PorteeObjet note = ModelFixture::Note(60, kTicksPerQuarter);
  note.velocity = 1;
  InsertObjetAtTime(staff, &note, 0);
  AddHairpin(staff, 0, 0, 120, 120);
  UpgradeOldRests(f.score);
  RestTempoStaffUnderTempoMarks(f.score);
  RestoreDynamicsAtRepeats(f.score);
  EXPECT_EQ(Objets(staff)[0].pitch, 60);
  EXPECT_EQ(DynamicCount(staff), 1);
}

// Lists the bars in table order, so the expectations also pin where split parts end up.
std::vector<std::pair<int, int>> Ranges(const StyleRanges* list) {
  std::vector<std::pair<int, int>> out;
  for (int i = 0; i < list->entryCount; ++i) {
    const UseEntry& r = reinterpret_cast<const UseEntry*>(*list->entries)[i];
    out.emplace_back(r.firstBar, r.lastBar);
  }
  return out;
}

// Styles are numbered from 0 in the order given, which lets a test recognise a range's style after
// a split. The caller frees the list with FreeStyleRanges.
StyleRanges* MakeRanges(std::initializer_list<std::pair<int, int>> ranges) {
  StyleRanges* list = NewStyleRanges();
  int style = 0;
  for (const auto& r : ranges) AddRangeCopy(list, -1, 0, r.first, r.second, style++);
  return list;
}

TEST(LoadFixups, AnOldBlockOfBarsLeavesTheStyleRanges) {
  ModelFixture f;
  // The block runs from bar 10 to 10008.
  StyleRanges* list = MakeRanges({{5, 8}, {12, 100}, {5, 20}, {20, 10020}, {10010, 10020}, {5, 10020}});
  // The block is 9999 bars long, so bars after it move down by that much: 10020 becomes 21 and
  // 10010 becomes 11. {12, 100} lies inside and disappears, {5, 20} is cut to end at 9, {20,
  // 10020} now starts at 10, and {5, 10020} closes up to {5, 21}.
  RemoveBarBlockFromStyleRanges(f.score, list, 10);
  EXPECT_EQ(Ranges(list), (std::vector<std::pair<int, int>>{{5, 8}, {5, 9}, {10, 21}, {11, 21}, {5, 21}}));
  FreeStyleRanges(&list);
}

TEST(LoadFixups, RangesFromABarOnAreParkedPastBar8000) {
  StyleRanges* list = MakeRanges({{10, 50}, {100, 200}, {150, 9000}, {10, 150}, {10, 9000}, {8500, 8600}});
  // Bars 100 to 8000 are cleared. {100, 200} goes entirely, {150, 9000} keeps its part from 8001,
  // and {10, 150} ends at 99. {10, 9000} is split: the first part stays in place and the rest is
  // appended as {8001, 9000}.
  ParkStyleRangesAfter(list, 100);
  EXPECT_EQ(Ranges(list), (std::vector<std::pair<int, int>>{
                              {10, 50}, {8001, 9000}, {10, 99}, {10, 99}, {8500, 8600}, {8001, 9000}}));
  // Entry 5 is the appended part of {10, 9000}, which was the fifth range given and so has style
  // 4.
  const UseEntry& copy = reinterpret_cast<const UseEntry*>(*list->entries)[5];
  EXPECT_EQ(copy.index, 4) << "the split part keeps its style";
  FreeStyleRanges(&list);
}

TEST(LoadFixups, TheLoadRaisesTheLargestIdentifierAndCleansTheVariants) {
  ModelFixture f;
  f.Bars({{4, 4}});
  Portee staff = f.Staff();
  InitBaseVariant(&f.document);
  DocumentVariant v{};
  v.identifier = 500;
  f.document.variants = NewHandle(0);
  // PtrAndHand appends, so the variant becomes number 0 in the empty handle.
  ASSERT_EQ(PtrAndHand(&v, f.document.variants, sizeof v), noErr);
  StoreVariant(&f.document, 0);
  VariantStaffEntry gone{};
  // An identifier that no staff of this one-staff score has.
  gone.identifier = (*staff)->identifier + 77;
  ASSERT_EQ(PtrAndHand(&gone, GetVariant(&f.document, 0)->staffEntries, sizeof gone), noErr);
  // The version is far above 2128, so the conversion of old tempo rests stays out of this test.
  FinishNativeLoad(&f.document, 0x9700);
  EXPECT_EQ(f.document.largestId, 500);
  // Only the entry of the existing staff is left; the one without a staff was dropped.
  EXPECT_EQ(CountVariantStaffEntries(GetVariant(&f.document, 0)), 1);
}

// A file keeps its link keys but not the counter: a reader leaves it 0, and
// a tie made after opening took key 1, which another link already held.
TEST(LoadFixups, ALinkMadeAfterTheLoadTakesAKeyNoLinkHolds) {
  ModelFixture f;
  f.Bars({{4, 4}});
  Portee staff = f.Staff();
  for (int i = 0; i < 6; ++i) {
    PorteeObjet note = ModelFixture::Note(60 + i, kTicksPerQuarter);
    ASSERT_TRUE(InsertObjetRecord(staff, i, &note));
  }
  // The slur takes key 1 and the tie key 2. Resetting the counter to 0 afterwards puts the score
  // in the state a reader leaves.
  ASSERT_TRUE(LinkObjets(staff, 0, staff, 1, kSlurSlot));
  ASSERT_TRUE(TieObjets(staff, 2, staff, 3));
  (*f.score)->linkKeyCounter = 0;
  FinishNativeLoad(&f.document, 0x9700);
  ASSERT_TRUE(TieObjets(staff, 4, staff, 5));
  int32_t key = GetObjetLiaisonStartKey(staff, 4, nullptr, kTieSlot);
  // The load has to raise the counter to the largest key in use, 2, or the new tie would share a
  // key with the slur.
  EXPECT_GT(key, 2);
  EXPECT_EQ(GetObjetLiaisonEndKey(staff, 1, nullptr, kSlurSlot), 1) << "the old links keep their keys";
  EXPECT_EQ(GetObjetLiaisonEndKey(staff, 3, nullptr, kTieSlot), 2);
  // Both ends of a link carry the same key, which is how they find each other.
  EXPECT_EQ(GetObjetLiaisonEndKey(staff, 5, nullptr, kTieSlot), key);
}

}  // namespace load_fixups_test
