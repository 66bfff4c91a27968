// Preferences files that are not what the writer makes: values of the wrong
// type or out of range fall back to the defaults, counts larger than the
// input never swallow keys, a stray quote costs one value, and no mutation
// of a saved file breaks the record. The proxy password is never logged.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "tests/app/preferences_test_support.h"
#include "toolbox/core/log.h"

namespace preferences_bad_input_test {

std::string Fixture(const char* name) {
  return ScratchHome::ReadFile(std::string(KORVALIN_FIXTURES) + "/preferences/" + name);
}

bool Terminated(const char* text, size_t size) { return std::memchr(text, 0, size) != nullptr; }

// What every record read from any file must hold.
void ExpectSoundRecord(const Preferences& p) {
  ASSERT_GE(p.toolbarIconCount, 0);
  ASSERT_LE(p.toolbarIconCount, kToolbarIconCapacity);
  for (int i = 0; i < p.toolbarIconCount; ++i) {
    EXPECT_GE(p.toolbarIcons[i], 0);
    EXPECT_LT(p.toolbarIcons[i], kToolbarButtonCount);
  }
  EXPECT_GE(p.logLevel, 0);
  EXPECT_LE(p.logLevel, 2);
  EXPECT_TRUE(std::isfinite(p.karaokeZoom));
  EXPECT_GE(p.karaokeZoom, kMinKaraokeZoom);
  EXPECT_LE(p.karaokeZoom, kMaxKaraokeZoom);
  EXPECT_GE(p.autoExportFormat, 0);
  EXPECT_LT(p.autoExportFormat, kExportKindCount);
  EXPECT_GE(p.batchFormat, 0);
  EXPECT_LT(p.batchFormat, kExportKindCount);
  EXPECT_TRUE(Terminated(p.proxyPassword, sizeof p.proxyPassword));
  EXPECT_TRUE(Terminated(p.batchSourceFolder, sizeof p.batchSourceFolder));
  for (const ApplicationEntry& entry : p.applications) {
    EXPECT_TRUE(Terminated(entry.folder, sizeof entry.folder));
    EXPECT_TRUE(Terminated(entry.fileName, sizeof entry.fileName));
  }
  for (const auto& slot : p.fileSelectorFolders) EXPECT_TRUE(Terminated(slot, sizeof slot));
}

class BadPreferences : public PreferencesTest {
 protected:
  void LoadFresh() {
    FillPreferenceDefaults(&gPreferences);
    ResetToolbarButtons(&gPreferences);
    gPreferences.karaokeZoom = 1.3f;
    LoadPreferences(&gPreferences);
  }
};

TEST_F(BadPreferences, GarbageValuesFallBackToTheDefaults) {
  WriteUserFile(Fixture("garbage.cfg"));
  Preferences defaults;
  FillPreferenceDefaults(&defaults);
  LoadFresh();
  const Preferences& p = gPreferences;
  ExpectSoundRecord(p);
  EXPECT_EQ(p.autoLoad, 1);
  EXPECT_EQ(p.checkUpdate, 1);
  EXPECT_EQ(p.logLevel, 0);
  EXPECT_EQ(p.signalJingle, 0);
  EXPECT_EQ(p.proxyMethod, 0);
  EXPECT_FLOAT_EQ(p.karaokeZoom, 1.3f);
  EXPECT_EQ(p.leftHandColor, 0xFF0000);
  EXPECT_EQ(p.rightHandColor, 0x0000FF);
  EXPECT_EQ(p.autoExportFormat, 0);
  EXPECT_EQ(p.countInBars, 0);
  EXPECT_STREQ(p.batchDestFolder, defaults.batchDestFolder);
  for (const auto& slot : p.fileSelectorFolders) EXPECT_NE(std::string(slot), "/tmp/x");
  // An unquoted text is no value, and does not take the next key's.
  EXPECT_STREQ(p.proxyHost, "");
  EXPECT_STREQ(p.proxyPort, "8080");
  // A quote inside a text ends it there; the rest is skipped.
  EXPECT_STREQ(p.proxyPassword, "pa");
  EXPECT_STREQ(p.proxyUser, "bob");
  // A count beyond the values stops at the next key.
  ASSERT_EQ(p.toolbarIconCount, 3);
  EXPECT_EQ(p.toolbarIcons[2], 3);
  EXPECT_EQ(p.exportGlyphCacheAtQuit, 0);
  Rect mixer;
  GetPreferenceWindowArea(PreferenceWindow::kMixer, &mixer);
  EXPECT_EQ(mixer.right, 0);
  // Long texts are cut to their fields; an unknown program kind is dropped.
  EXPECT_EQ(std::strlen(p.autoExportFolder), 200u);
  EXPECT_EQ(std::strlen(p.batchSourceFolder), sizeof p.batchSourceFolder - 1);
  for (int kind = 0; kind < kExportKindCount; ++kind)
    EXPECT_STREQ(p.applications[kind].fileName, defaults.applications[kind].fileName);
  EXPECT_EQ(prmBatchProcess.multiVoices, 1);
  EXPECT_EQ(prmBatchProcess.matchLevel, 2);
  EXPECT_EQ(prmBatchProcess.tuplets, 0);
  EXPECT_EQ(prmBatchProcess.highDefinition, 0);
  // Reading went on to the end of the block.
  EXPECT_EQ(p.toolbarIconSize, 3);
}

TEST_F(BadPreferences, MoreIconsThanTheListHoldsAreDropped) {
  std::string text = "DebutConfig Icones 200";
  for (int i = 0; i < 200; ++i) text += " " + std::to_string(i % 50);
  text += " AutoLoad 0 FinConfig";
  WriteUserFile(text);
  LoadFresh();
  ExpectSoundRecord(gPreferences);
  // 53 values read, those that are no button ids dropped.
  EXPECT_EQ(gPreferences.toolbarIconCount, 43 + 3);
  EXPECT_EQ(gPreferences.autoLoad, 0);
}

TEST_F(BadPreferences, AnUnendedTextOrBlockEndsTheReading) {
  for (const char* text : {"DebutConfig ProxyHost \"never ends", "DebutConfig ApplicationBegin \"xml\"",
                           "DebutConfig FileSelectorPathBegin 1", "DebutConfig prmDefaultDoc AllowChords",
                           "DebutConfig Icones", "", "\"\"\"", "DebutConfig"}) {
    WriteUserFile(text);
    LoadFresh();
    ExpectSoundRecord(gPreferences);
  }
}

TEST_F(BadPreferences, MutatedFilesNeverBreakTheRecord) {
  std::strcpy(gPreferences.proxyPassword, "pw");
  ASSERT_TRUE(SavePreferences());
  const std::string original = SavedFile();
  std::mt19937 random(1234);
  const char kBytes[] = "\"\n -0123456789.xFinConfigDebutIcones\xff";
  for (int round = 0; round < 400; ++round) {
    std::string text = original;
    int changes = 1 + static_cast<int>(random() % 8);
    for (int c = 0; c < changes; ++c) {
      size_t at = random() % text.size();
      switch (random() % 3) {
        case 0: text[at] = kBytes[random() % (sizeof kBytes - 1)]; break;
        case 1: text.erase(at, 1 + random() % 20); break;
        default: text.insert(at, std::string(1 + random() % 4, kBytes[random() % (sizeof kBytes - 1)]));
      }
      if (text.empty()) text = "x";
    }
    WriteUserFile(text);
    LoadFresh();
    ExpectSoundRecord(gPreferences);
    if (HasFatalFailure() || HasFailure()) {
      ADD_FAILURE() << "round " << round << ":\n" << text;
      return;
    }
  }
}

TEST_F(BadPreferences, TheProxyPasswordNeverReachesALog) {
  std::strcpy(gPreferences.proxyPassword, "Tr0ub4dor&3");
  gLogSettings.verbosity = 2;
  WriteProgramLog("a line, so that the program log exists");
  ASSERT_TRUE(SavePreferences());
  WriteUserFile(SavedFile() + Fixture("garbage.cfg"));
  LoadFresh();
  for (const auto& line : ReportRecorder::Trace()) EXPECT_EQ(line.second.find("Tr0ub4dor"), std::string::npos);
  for (const auto& alert : ReportRecorder::Alerts()) EXPECT_EQ(alert.find("Tr0ub4dor"), std::string::npos);
  for (auto& entry : std::filesystem::recursive_directory_iterator(home_.Home())) {
    if (!entry.is_regular_file() || entry.path() == PreferencesPath()) continue;
    EXPECT_EQ(ScratchHome::ReadFile(entry.path()).find("Tr0ub4dor"), std::string::npos) << entry.path();
  }
}

}  // namespace preferences_bad_input_test
