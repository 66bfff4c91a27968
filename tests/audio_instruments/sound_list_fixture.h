// A language resource file with small sound lists, open and current for
// each test, an empty sound-base map and drum sets built from the lists.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/instruments/drum_sets.h"
#include "audio/instruments/sound_base_map.h"
#include "audio/instruments/sound_names.h"
#include "tests/support/test_interface.h"
#include "tests/toolbox_core/resource_test_support.h"
#include "toolbox/core/log.h"

namespace soundtest {

inline std::string StringList(const std::vector<std::string>& strings) {
  std::string data;
  data += static_cast<char>(strings.size() >> 8);
  data += static_cast<char>(strings.size() & 0xFF);
  for (const std::string& s : strings) {
    data += static_cast<char>(s.size());
    data += s;
  }
  return data;
}

// Note names of notes 27 and up, as a note list holds them.
inline std::vector<std::string> NoteNames(const std::string& prefix, int count) {
  std::vector<std::string> names;
  for (int n = 0; n < count; ++n) names.push_back(prefix + " " + std::to_string(27 + n));
  return names;
}

class SoundLists : public restest::ResourceTest {
 protected:
  void SetUp() override {
    restest::ResourceTest::SetUp();
    Messages().clear();
    savedHooks_.ops.ShowAlert = [](const char* text) { Messages().emplace_back(text); };
    Write("Sounds.rsr",
          restest::BuildResourceFile({
              {"STR#", kMelodicSoundNamesList, nullptr,
               StringList({"0 Grand Piano", "2400 Nylon Guitar", "2419 +Guitar", "2500 Steel Guitar",
                           "3000 Distortion", "5273 Choir", "bad line", "4000"})},
              {"STR#", kDrumSetNamesList, nullptr,
               StringList({"Standard", "Room", "Power", "Electronic", "Analog", "Brush", "Orchestra",
                           "Effects", "Machine", "Dance"})},
              {"STR#", kStandardKitNotesList, nullptr, StringList(NoteNames("Drum", 60))},
              {"STR#", kBrushKitNotesList, nullptr, StringList(NoteNames("Brush", 60))},
              {"STR#", kKitNoteTranslationsList, nullptr, StringList(NoteNames("Tambour", 60))},
              // A translation list of another length pairs nothing.
              {"STR#", kKitNoteTranslationsList + 1, nullptr, StringList(NoteNames("Balai", 59))},
          }));
    file_ = OpenResFile("Sounds.rsr");
    ASSERT_GT(file_, 0);
    UseResFile(file_);
    FreeSoundBaseMap();
    gSoundBaseRemapApplied = false;
    ResetDrumSets();
  }
  void TearDown() override {
    FreeSoundBaseMap();
    FreeDrumSets();
    ClearSoundNameTranslations();
    restest::ResourceTest::TearDown();
  }

  static std::vector<std::string>& Messages() {
    static std::vector<std::string> texts;
    return texts;
  }

  // A sampled sound of bank file 0, named as the lists name it.
  static void Sampled(int16_t id, int16_t replacement = -1) {
    ASSERT_TRUE(RegisterSampledSound(0, id, -1, kSoundSampledNamed, "", 0, 0));
    SoundBaseEntries()[gSoundBaseMap.count - 1].replacement = replacement;
  }

  static const SoundBaseEntry* Entry(int16_t id) {
    for (int32_t i = 0; i < gSoundBaseMap.count; ++i) {
      if (SoundBaseEntries()[i].id == id) return &SoundBaseEntries()[i];
    }
    return nullptr;
  }

  int16_t file_ = 0;
  TestInterface savedHooks_;
};

}  // namespace soundtest
