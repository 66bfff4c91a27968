// Drum sets: the built-in kits, the set that serves a kit, and the names
// of percussion notes with their translations.
#include "tests/audio_instruments/sound_list_fixture.h"

namespace soundtest {
namespace drum_sets_test {

using DrumSets = SoundLists;

TEST_F(DrumSets, BuiltInSetsAreSortedByKit) {
  ASSERT_EQ(gDrumSets.count, 10);
  std::vector<int> kits;
  for (int i = 0; i < gDrumSets.count; ++i) kits.push_back(gDrumSets.sets[i].kit);
  EXPECT_EQ(kits, (std::vector<int>{0, 8, 16, 24, 25, 26, 32, 40, 48, 56}));
  EXPECT_STREQ(gDrumSets.sets[4].name, "Machine");
  EXPECT_EQ(gDrumSets.sets[7].noteList, kBrushKitNotesList);
  EXPECT_EQ(gDrumSets.sets[9].noteList, kEffectKitNotesList);
  EXPECT_EQ(gDrumSets.sets[9].builtIn, 1);
}

TEST_F(DrumSets, AKitUsesTheSetAtOrBelowIt) {
  struct Case {
    int kit;
    int setKit;
  } cases[] = {{30, 26}, {127, 56}, {0, 0}, {7, 0}, {8, 8}, {26, 26}, {56, 56}};
  for (const Case& c : cases) {
    const int32_t i = DrumSetIndexOfKit(c.kit);
    ASSERT_GE(i, 0) << c.kit;
    EXPECT_EQ(gDrumSets.sets[i].kit, c.setKit) << c.kit;
  }
  AddDrumSet("Bank kit", 30, -1, 0);
  EXPECT_EQ(gDrumSets.sets[DrumSetIndexOfKit(30)].kit, 30);
  EXPECT_EQ(gDrumSets.sets[DrumSetIndexOfKit(31)].builtIn, 0);
}

TEST_F(DrumSets, FewerThanTwoSetsGiveTheLast) {
  FreeDrumSets();
  EXPECT_EQ(DrumSetIndexOfKit(5), -1);
  AddDrumSet("Only", 40, kStandardKitNotesList, 0);
  EXPECT_EQ(DrumSetIndexOfKit(5), 0);
  EXPECT_EQ(DrumSetIndexOfKit(100), 0);
}

TEST_F(DrumSets, PercussionNamesComeFromTheKitsNoteList) {
  struct Case {
    int16_t id;
    const char* name;
  } cases[] = {
      {20000 + 36, "Tambour 36"},           // standard list, translated
      {20000 + 40 * 125 + 36, "Brush 36"},  // brush list: its translations do not pair
      {20000 + 48 * 125 + 36, ""},          // the orchestra list is missing
      {20000 + 26, ""},                     // below the first note name
      {20000 + 27 + 60, ""},                // past the list
  };
  for (const Case& c : cases) {
    char name[kSoundNameSize];
    GetPercussionSoundName(c.id, name);
    EXPECT_STREQ(name, c.name) << c.id;
  }
  FreeDrumSets();
  char name[kSoundNameSize] = "x";
  GetPercussionSoundName(20036, name);
  EXPECT_STREQ(name, "");
}

}  // namespace drum_sets_test
}  // namespace soundtest
