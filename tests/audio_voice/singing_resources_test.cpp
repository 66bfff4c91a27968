// The singing resources (their version, the language file named inside,
// the open count) and the singing data files opened by name.
#include "audio/voice/singing_resources.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_interface.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/text_charsets.h"

namespace singing_resources_test {

namespace fs = std::filesystem;

std::string FixtureData() { return std::string(KORVALIN_FIXTURES) + "/singing-resources"; }

struct SingingResources : ::testing::Test {
  TestInterface ui;
  static inline std::vector<std::string> alerts;
  int16_t savedLanguage = InterfaceLanguage;
  fs::path scratch;
  void SetUp() override {
    alerts.clear();
    ui.ops.ShowAlert = [](const char* text) { alerts.emplace_back(text); };
    InterfaceLanguage = 1;
    PushPath();
    scratch = fs::temp_directory_path() /
              (std::string("singing-resources-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(scratch);
    fs::copy(FixtureData(), scratch, fs::copy_options::recursive);
    Enter(scratch.string());
  }
  void TearDown() override {
    while (SingingResourcesOpenCount() > 0) CloseSingingResources();
    PopPath();
    InterfaceLanguage = savedLanguage;
    fs::remove_all(scratch);
  }
  static void Enter(const std::string& folder) { ASSERT_EQ(SetCurrentFolderByName(folder.c_str(), kLayerVolume), noErr); }
  void SetVersion(uint16_t version) {
    std::fstream file(scratch / "Orvanel.rsr", std::ios::in | std::ios::out | std::ios::binary);
    char bytes[2];
    file.seekg(260);
    file.read(bytes, 2);
    ASSERT_EQ(bytes[0], 3);  // the version record's data: 800
    file.seekp(260);
    const char changed[2] = {static_cast<char>(version >> 8), static_cast<char>(version & 0xFF)};
    file.write(changed, 2);
  }
};

TEST_F(SingingResources, StringsOfTheInterfaceLanguage) {
  EXPECT_STREQ(GetSingingString(2), "Syllable too long, cut to 127 characters: %s");
  InterfaceLanguage = 0;
  EXPECT_STREQ(GetSingingString(2), "Syllabe trop longue, coupée à 127 caractères : %s");
  EXPECT_STREQ(GetSingingString(40), "");  // past the list
  EXPECT_TRUE(alerts.empty());
}

// Each string call opens and closes both files unless they are held open.
TEST_F(SingingResources, OpenCount) {
  GetSingingString(1);
  EXPECT_EQ(SingingResourcesOpenCount(), 0);
  ASSERT_TRUE(OpenSingingResources(true));
  EXPECT_STREQ(GetSingingString(1), "Singing voice");
  EXPECT_STREQ(GetSingingString(3), "Unknown singing language");
  EXPECT_EQ(SingingResourcesOpenCount(), 1);
  ASSERT_TRUE(OpenSingingResources(true));
  EXPECT_EQ(SingingResourcesOpenCount(), 2);
  CloseSingingResources();
  CloseSingingResources();
  EXPECT_EQ(SingingResourcesOpenCount(), 0);
  EXPECT_STREQ(GetSingingString(1), "Singing voice");  // opens again
}

TEST_F(SingingResources, RefusedResources) {
  const struct {
    const char* what;
    uint16_t version;
    const char* removed;
    const char* alert;
  } cases[] = {
      {"version 799", 799, nullptr, "Can't find Orvanel resources, please install it."},
      {"no resource file", 800, "Orvanel.rsr", "Can't find Orvanel resources, please install it."},
      {"no language file", 800, "OrvanelEN.rsr", "Can't find Orvanel language resources, please install it."},
  };
  for (const auto& c : cases) {
    fs::remove_all(scratch);
    fs::copy(FixtureData(), scratch, fs::copy_options::recursive);
    SetVersion(c.version);
    if (c.removed != nullptr) fs::remove(scratch / c.removed);
    alerts.clear();
    EXPECT_FALSE(OpenSingingResources(true)) << c.what;
    EXPECT_TRUE(alerts.empty()) << c.what;
    EXPECT_FALSE(OpenSingingResources(false)) << c.what;
    ASSERT_EQ(alerts.size(), 1u) << c.what;
    EXPECT_EQ(alerts[0], c.alert) << c.what;
    EXPECT_EQ(SingingResourcesOpenCount(), 0) << c.what;
    EXPECT_STREQ(GetSingingString(2), "") << c.what;
  }
  fs::remove_all(scratch);
  fs::copy(FixtureData(), scratch, fs::copy_options::recursive);
  SetVersion(801);
  EXPECT_TRUE(OpenSingingResources(true));
}

TEST(SingingPaths, ConvertMacPath) {
  const struct {
    const char* name;
    const char* path;
  } cases[] = {
      {":Classical:Gregorian.prv", "Classical/Gregorian.prv"},
      {"Classical:Gregorian.prv", "Classical/Gregorian.prv"},
      {"::Up:x.prv", "/Up/x.prv"},
      {"C:\\Voices\\x.prv", "C:\\Voices\\x.prv"},
      {"Bass.prv", "Bass.prv"},
      {"", ""},
  };
  for (const auto& c : cases) {
    char out[256];
    ConvertMacPath(c.name, out, sizeof out);
    EXPECT_STREQ(out, c.path) << c.name;
  }
  char small[4];
  ConvertMacPath(":Classical", small, sizeof small);
  EXPECT_STREQ(small, "Cla");
}

TEST_F(SingingResources, DataFilesByName) {
  const std::string absolute = (scratch / "Bass.prv").string();
  const struct {
    const char* name;
    const char* first;  // first line, null when it must not open
  } cases[] = {
      {":Classical:Gregorian.prv", "voice"},
      {"Bass.prv", "bass"},
      {absolute.c_str(), "bass"},
      {":Classical:Missing.prv", nullptr},
      {":..:singing-resources:Bass.prv", nullptr},  // stays below its folder
      {"", nullptr},
  };
  for (const auto& c : cases) {
    FILE* file = OpenVoiceDataFile(c.name);
    if (c.first == nullptr) {
      EXPECT_EQ(file, nullptr) << c.name;
      if (file != nullptr) std::fclose(file);
      continue;
    }
    ASSERT_NE(file, nullptr) << c.name;
    char line[16] = {0};
    EXPECT_NE(std::fgets(line, sizeof line, file), nullptr);
    std::fclose(file);
    EXPECT_EQ(std::string(line), std::string(c.first) + "\n") << c.name;
  }
  // From the singing data folder (here the current one, no data folder being known).
  FILE* file = OpenVoiceDataFileMode("Bass.prv", "rb");
  EXPECT_NE(file, nullptr);
  if (file != nullptr) std::fclose(file);
}

}  // namespace singing_resources_test
