// The sound names the program ships with its interface language: every
// General MIDI program, the ten drum sets and the notes of their kits.
#include <gtest/gtest.h>

#include <string>

#include "audio/instruments/drum_sets.h"
#include "audio/instruments/sound_base_map.h"
#include "audio/instruments/sound_names.h"
#include "engine/model/engine_messages.h"
#include "tests/toolbox_core/resource_test_support.h"

namespace shipped_sound_names_test {

// Checks the sound names in the shipped resource file. The fixture makes that file current and
// drops the sound map and drum sets, so that lookups are built from its lists, and releases them
// again afterwards. The tests then compare list lengths and look up names by sound number.
class ShippedSoundNames : public restest::ResourceTest {
 protected:
  void SetUp() override {
    restest::ResourceTest::SetUp();
    const std::string path = std::string(KORVALIN_FIXTURES) + "/../../data/Wvemo/KorvalinUS2.rsr";
    file_ = OpenResFile(path.c_str());
    ASSERT_GT(file_, 0) << path;
    UseResFile(file_);
    // Anything built before this file became current would hide its contents.
    FreeSoundBaseMap();
    ResetDrumSets();
  }
  void TearDown() override {
    FreeSoundBaseMap();
    FreeDrumSets();
    ClearSoundNameTranslations();
    restest::ResourceTest::TearDown();
  }
  int16_t file_ = 0;
};

TEST_F(ShippedSoundNames, EveryProgramIsNamedAndOffered) {
  ASSERT_EQ(CountStrList(kMelodicSoundNamesList), 128);
  for (int16_t program = 0; program < 128; ++program) {
    char name[kSoundNameSize];
    // A melodic sound's number is its program times 100.
    EXPECT_TRUE(GetSoundName(static_cast<int16_t>(program * 100), name)) << program;
    EXPECT_GT(std::strlen(name), 2u) << program;
  }
  AddNamedSounds();
  EXPECT_EQ(gSoundBaseMap.count, 128);
}

TEST_F(ShippedSoundNames, DrumSetsAndTheirNotes) {
  ASSERT_EQ(gDrumSets.count, 10);
  for (int i = 0; i < gDrumSets.count; ++i) EXPECT_STRNE(gDrumSets.sets[i].name, "") << i;
  struct Case {
    int kit, note;
    const char* name;
  } cases[] = {{0, 36, "Bass Drum 1"}, {0, 81, "Open Triangle"}, {26, 38, "Acoustic Snare"},
               {40, 38, "Brush Tap"},  {48, 41, "Timpani F"},    {56, 72, "Gun Shot"},
               {100, 72, "Gun Shot"}};
  for (const Case& c : cases) {
    char name[kSoundNameSize];
    // Each kit takes 125 numbers from 20000 on, so kit 26 with note 38 is 23288.
    GetPercussionSoundName(static_cast<int16_t>(20000 + c.kit * 125 + c.note), name);
    EXPECT_STREQ(name, c.name) << c.kit << " " << c.note;
  }
}

TEST_F(ShippedSoundNames, EveryKitNoteListHasItsShownNames) {
  // A shown-name list of another length than its note list adds nothing.
  for (int16_t list = 0; list < 4; ++list) {
    // Note lists 402 to 405 each pair with the shown-name list at the same distance from
    // kKitNoteTranslationsList.
    const int16_t notes = static_cast<int16_t>(402 + list);
    ASSERT_GT(CountStrList(notes), 0) << notes;
    EXPECT_EQ(CountStrList(static_cast<int16_t>(kKitNoteTranslationsList + list)), CountStrList(notes)) << notes;
  }
  EXPECT_STREQ(FindSoundNameTranslation("Bass Drum 1"), "Bass Drum 1");
  EXPECT_STREQ(FindSoundNameTranslation("Brush Tap"), "Brush Tap");
}

}  // namespace shipped_sound_names_test
