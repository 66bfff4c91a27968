// Test support for the preferences: a scratch home and installation with
// the application's folders set up, and the preference globals and the
// remembered window rectangles put back after each test.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "app/preferences/preference_windows.h"
#include "app/preferences/preferences.h"
#include "app/preferences/recent_files.h"
#include "app/shell/stand_ins.h"
#include "tests/app/folders_test_support.h"
#include "toolbox/core/settings.h"

class PreferencesTest : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(home_.Install() + "/Data/OCRData");
    std::filesystem::create_directories(home_.Install() + "/Jingles");
    ASSERT_TRUE(SetUpApplicationFolders());
    OnlyFirstPage = 0;
    InitPreferences(false);  // no file yet: the record as the start-up makes it
  }
  void TearDown() override {
    gPreferences = savedPreferences_;
    prmBatchProcess = savedBatch_;
    prmDefaultDoc = savedDefaultDoc_;
    OnlyFirstPage = savedOnlyFirstPage_;
    Rect empty = {};
    for (int w = 0; w < kPreferenceWindowCount; ++w) SetPreferenceWindowArea(static_cast<PreferenceWindow>(w), &empty);
    gRecentFiles = {};
    gSynthesizerSwitches = {};
    gCfgStream = savedStream_;
  }

  std::string PreferencesPath() const { return home_.Settings() + kPreferencesFileName; }
  std::string SavedFile() const { return ScratchHome::ReadFile(PreferencesPath()); }
  void WriteUserFile(const std::string& text) const { ScratchHome::WriteFile(PreferencesPath(), text); }

  // Saves the record and starts again from it, as the next run does.
  std::string SaveAndReload() {
    EXPECT_TRUE(SavePreferences());
    std::string saved = SavedFile();
    InitPreferences(false);
    return saved;
  }

  ScratchHome home_;
  Preferences savedPreferences_ = gPreferences;
  PrmCalcul savedBatch_ = prmBatchProcess;
  PrmCalcul savedDefaultDoc_ = prmDefaultDoc;
  uint8_t savedOnlyFirstPage_ = OnlyFirstPage;
  CfgStream savedStream_ = gCfgStream;
};
