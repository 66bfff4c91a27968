// The sound-base map: how sampled and named sounds are registered, and the
// lookups that choose the sound played for a requested id.
#include <cstdio>
#include <cstring>
#include <string>

#include "audio/instruments/sound_ids.h"
#include "tests/audio_instruments/sound_list_fixture.h"

namespace soundtest {
namespace sound_base_lookups_test {

using SoundBaseMapTest = SoundLists;

// The flag is a request, not the final state: a sound asked for as named becomes unnamed when its
// list line is marked '+' or the list does not hold it. A name given by the bank is kept, as for
// 3811, but does not make the sound a named one. Kit 40 keeps "Brush 36" untranslated because its
// translation list has 59 names against 60.
TEST_F(SoundBaseMapTest, SampledSoundsAreNamedByTheListOrByDefault) {
  struct Case {
    int16_t id;
    const char* given;
    int32_t flag;
    const char* name;
    int32_t state;
  } cases[] = {
      {2400, "", kSoundSampledNamed, "Nylon Guitar", kSoundSampledNamed},
      {2500, "", kSoundNamedOnly, "Steel Guitar", kSoundNamedOnly},
      {2419, "", kSoundSampledNamed, "Guitar", kSoundSampledUnnamed},  // marked '+'
      {3809, "", kSoundSampledNamed, "Techno bass", kSoundSampledUnnamed},
      {8709, "", kSoundSampledNamed, "Techno 1", kSoundSampledUnnamed},
      {8719, "", kSoundSampledNamed, "Techno 2", kSoundSampledUnnamed},
      {3810, "", kSoundSampledNamed, "Anonyme ID 3810", kSoundSampledUnnamed},
      {3811, "Bank Name", kSoundSampledNamed, "Bank Name", kSoundSampledUnnamed},
      {20036, "", kSoundSampledNamed, "Tambour 36", kSoundSampledNamed},  // translated note name
      {20000 + 40 * 125 + 36, "", kSoundSampledNamed, "Brush 36", kSoundSampledNamed},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(RegisterSampledSound(3, c.id, 7, c.flag, c.given, 1, 1)) << c.id;
    // Registering appends, so the new entry is the last one until the map is sorted.
    const SoundBaseEntry& e = SoundBaseEntries()[gSoundBaseMap.count - 1];
    EXPECT_EQ(e.id, c.id);
    EXPECT_STREQ(e.name, c.name) << c.id;
    EXPECT_EQ(e.state, c.state) << c.id;
    EXPECT_EQ(e.alias, 7);
    EXPECT_EQ(e.bankFileIndex, 3);
    EXPECT_EQ(e.replacement, -1);
    EXPECT_EQ(e.hasStrc, 1);
    EXPECT_EQ(e.templateFlag, 1);
  }
}

TEST_F(SoundBaseMapTest, LongNamesAreCutToTheEntry) {
  const std::string longName(300, 'x');
  ASSERT_TRUE(RegisterSampledSound(0, 3900, -1, 0, longName.c_str(), 0, 0));
  // The cut leaves 63 characters plus the ending zero.
  EXPECT_EQ(std::strlen(SoundBaseEntries()[0].name), 63u);
}

TEST_F(SoundBaseMapTest, NamedSoundsMissingFromTheBaseAreAddedUnlessMarked) {
  Sampled(0);
  Sampled(2400);
  // The map is sorted before the listed names are merged in, and again afterwards, because the
  // additions go in at the end and the ids are compared in ascending order below.
  SortSoundBaseMap();
  AddNamedSounds();
  SortSoundBaseMap();
  std::vector<int16_t> ids;
  for (int32_t i = 0; i < gSoundBaseMap.count; ++i) ids.push_back(SoundBaseEntries()[i].id);
  // 2419 is marked '+'; "bad line" has no number; 4000 has no name.
  EXPECT_EQ(ids, (std::vector<int16_t>{0, 2400, 2500, 3000, 4000, 5273}));
  const SoundBaseEntry* steel = Entry(2500);
  EXPECT_EQ(steel->state, kSoundNamedOnly);
  EXPECT_EQ(steel->bankFileIndex, -1);
  // A sound without a sample of its own borrows one: its alias is the nearest sampled id below it,
  // here 2400 for 2500.
  EXPECT_EQ(steel->alias, 2400);
  EXPECT_STREQ(steel->name, "Steel Guitar");
  EXPECT_EQ(Entry(2400)->state, kSoundSampledNamed);
}

TEST_F(SoundBaseMapTest, SoundNamesFromTheList) {
  // The result is false only for a '+' line. An id that is not in the list, such as 1234, is still
  // offered but with an empty name. Kit note lists begin at note 27, so 20027 has a name and 20026
  // has none.
  struct Case {
    int16_t id;
    const char* name;
    bool offered;
  } cases[] = {{2400, "Nylon Guitar", true}, {2419, "Guitar", false}, {1234, "", true}, {4000, "", true},
               {20027, "Tambour 27", true},  {20026, "", true}};
  for (const Case& c : cases) {
    char name[kSoundNameSize];
    // The name is filled in whatever the result is, as 2419 gives "Guitar" together with false.
    EXPECT_EQ(GetSoundName(c.id, name), c.offered) << c.id;
    EXPECT_STREQ(name, c.name) << c.id;
  }
}

TEST(ListedSoundIds, AreReadAsAShortFormattedScanReadsThem) {
  // The expected values come from sscanf itself, so oversized numbers, signs and leading blanks
  // follow the platform's scan. "0x10" gives 0, since a decimal scan stops at the x.
  for (const char* text : {"2400 Nylon Guitar", "  -12 x", "+7", "007", "99999 wraps", "70000", "-", "x 12", "", "12abc",
                           "\t3\tTab", "0x10"}) {
    short scanned = 0;
    const bool scannedOk = std::sscanf(text, "%hd", &scanned) == 1;
    short listed = 0;
    EXPECT_EQ(ListedSoundId(text, &listed), scannedOk) << text;
    // The value is compared only after a successful scan, as a text without a number leaves
    // nothing to compare.
    if (scannedOk) { EXPECT_EQ(listed, scanned) << text; }
  }
}

TEST(SoundNameTranslations, TheFirstPairForANameCountsUntilCleared) {
  ClearSoundNameTranslations();
  AddSoundNameTranslation("Snare", "Caisse claire");
  AddSoundNameTranslation("Snare", "Other");
  const char* kept = FindSoundNameTranslation("Snare");
  // The additions force the table to grow while the pointer found above is still held. Storage
  // that moved its strings on growth would leave that pointer dangling.
  for (int i = 0; i < 500; ++i) AddSoundNameTranslation(std::to_string(i).c_str(), "n");
  EXPECT_STREQ(kept, "Caisse claire") << "a found name stays valid while others are added";
  EXPECT_EQ(FindSoundNameTranslation("snare"), nullptr) << "names compare exactly";
  ClearSoundNameTranslations();
  EXPECT_EQ(FindSoundNameTranslation("Snare"), nullptr);
}

TEST_F(SoundBaseMapTest, MapSoundIdTakesTheReplacement) {
  Sampled(2400, 2500);
  Sampled(2500);
  // Only the replacement decides: 2400 gives 2500, a sound without one gives itself, and 1200,
  // which is not in the map, comes back unchanged.
  EXPECT_EQ(MapSoundId(2400), 2500);
  EXPECT_EQ(MapSoundId(2500), 2500);
  EXPECT_EQ(MapSoundId(1200), 1200);
}

TEST_F(SoundBaseMapTest, NearestSoundOfAMissingMelodicId) {
  // With nothing below the requested id the answer is 0, so 0 also serves as "none found".
  EXPECT_EQ(FindNearestSoundId(2450), 0);
  Sampled(2400);
  Sampled(2500);
  SortSoundBaseMap();
  EXPECT_EQ(FindNearestSoundId(2450), 2400);
  EXPECT_EQ(FindNearestSoundId(2400), 0);  // only ids below count
  // There is no limit on the distance: 9000 still falls back to 2500, the highest sampled id below
  // it.
  EXPECT_EQ(FindNearestSoundId(9000), 2500);
  // Named-only sounds are not available.
  ASSERT_TRUE(RegisterSampledSound(-1, 2450, 2400, kSoundNamedOnly, "", 0, 0));
  SortSoundBaseMap();
  // The entry 2450 is closer, but it has no sample of its own, so the search goes on down to 2400.
  EXPECT_EQ(FindNearestSoundId(2460), 2400);
}

TEST_F(SoundBaseMapTest, NearestPercussionSoundPrefersTheLowestKit) {
  EXPECT_EQ(FindNearestSoundId(20200), 0);
  Sampled(20075);  // kit 0, note 75
  Sampled(20200);  // kit 1, note 75
  Sampled(20040);  // kit 0, note 40
  SortSoundBaseMap();
  // The requested sound 20200 is in the map itself, yet the same note in kit 0 wins: 20200 - 20125
  // = 75, hence 20075.
  EXPECT_EQ(FindNearestSoundId(20200), 20075);
  // This asks for kit 1 note 41, which no kit has. The next lower note is 40, found in kit 0.
  EXPECT_EQ(FindNearestSoundId(20000 + 125 + 41), 20040);
}

TEST_F(SoundBaseMapTest, ClosestEntryNamePrefersTheSameProgram) {
  char name[256];
  EXPECT_FALSE(FindClosestSoundBaseEntry(2400, name, sizeof name));
  // The buffer is filled on failure too, so a caller can show it without looking at the result.
  EXPECT_STREQ(name, "???");
  Sampled(2400);
  Sampled(2500);
  SortSoundBaseMap();
  ASSERT_TRUE(FindClosestSoundBaseEntry(2499, name, sizeof name));
  EXPECT_STREQ(name, "Nylon Guitar");  // 99 away in the same program beats 1 away in another
  ASSERT_TRUE(FindClosestSoundBaseEntry(2501, name, sizeof name));
  EXPECT_STREQ(name, "Steel Guitar");
}

TEST_F(SoundBaseMapTest, EntryInfoGivesTheFamilyOrTheDrumSet) {
  Sampled(2400);
  Sampled(20000 + 30 * 125 + 36);
  int16_t id = 0;
  int16_t group = 0;
  char name[kSoundBaseNameSize];
  ASSERT_TRUE(GetSoundBaseEntryInfo(0, &id, name, &group));
  EXPECT_EQ(id, 2400);
  // For a melodic sound the group is the family of eight programs: 2400 is program 24, and 24 / 8
  // = 3.
  EXPECT_EQ(group, 3);
  ASSERT_TRUE(GetSoundBaseEntryInfo(1, &id, name, &group));
  // For a percussion sound the group is the position of its kit in the drum-set table, not the kit
  // number 30.
  EXPECT_EQ(group, DrumSetIndexOfKit(30));
  EXPECT_FALSE(GetSoundBaseEntryInfo(2, &id, name, &group));
  EXPECT_FALSE(GetSoundBaseEntryInfo(-1, &id, name, &group));
}

TEST_F(SoundBaseMapTest, TheMapGrowsBeyondItsFirstThousandEntries) {
  for (int i = 0; i < 1001; ++i) ASSERT_GE(AddSoundBaseEntry(1), 0);
  EXPECT_EQ(gSoundBaseMap.count, 1001);
  // The 1001st entry exceeds the first block of 1000, and the map then grows by 100.
  EXPECT_EQ(gSoundBaseMap.capacity, 1100);
  // The entry at index 1000 lies in the added part and must start with the same defaults as the
  // earlier ones.
  EXPECT_EQ(SoundBaseEntries()[1000].replacement, -1);
  FreeSoundBaseMap();
  EXPECT_EQ(gSoundBaseMap.count, 0);
  EXPECT_EQ(gSoundBaseMap.capacity, 0);
}

// The missing 2450 first falls back to 2400 and then takes its replacement, 2401. With nothing
// below it, 2300 stays. The singing id 5273 is left alone unless overrideSinging is set. Base
// index 6 and a base without a remap file change nothing.
TEST_F(SoundBaseMapTest, InstrumentIdsFollowTheRemappedBase) {
  Sampled(2400, 2401);
  Sampled(2500);
  Sampled(5273, 5274);
  SortSoundBaseMap();
  struct Case {
    int16_t baseIndex;
    bool remapped;
    bool overrideSinging;
    std::vector<int32_t> before, after;
  } cases[] = {
      {-1, true, false, {2400, 2450, 2500, 2300, 5273}, {2401, 2401, 2500, 2300, 5273}},
      {-1, true, true, {5273}, {5274}},
      {5, true, false, {2400}, {2401}},
      {6, true, false, {2400}, {2400}},
      {-1, false, false, {2400}, {2400}},
  };
  for (Case& c : cases) {
    gSoundBaseRemapApplied = c.remapped;
    // The ids are rewritten in place, so "before" holds the result when it is compared.
    MapInstrumentSoundIds(c.baseIndex, c.before.data(), static_cast<int32_t>(c.before.size()),
                          c.overrideSinging);
    EXPECT_EQ(c.before, c.after) << c.baseIndex << " " << c.remapped;
  }
}

}  // namespace sound_base_lookups_test
}  // namespace soundtest
