// The preferences at start-up: the record's defaults, then the
// installation's default file, then the user's file, key by key; the
// recognition switches of a job come from them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recognition/web_score_options.h"
#include "tests/app/preferences_test_support.h"

namespace preferences_startup_test {

// The path climbs two folders from the fixtures to the data shipped with the application, so the
// tests read the real default file and not a copy of it.
std::string ShippedDefaults() {
  return ScratchHome::ReadFile(std::string(KORVALIN_FIXTURES) + "/../../data/Data/Preferences.cfg");
}

class StartupPreferences : public PreferencesTest {
 protected:
  // The base set-up runs InitPreferences, which fills both records, so they are cleared after it.
  // A value seen later then comes from what the test itself reads.
  void SetUp() override {
    PreferencesTest::SetUp();
    // Before the preferences are read every field is 0.
    prmBatchProcess = {};
    prmDefaultDoc = {};
  }
  // Writes the default file of the scratch installation; the user's own file is left to
  // WriteUserFile. It must run before the preferences are read.
  void Install(const std::string& text) const {
    ScratchHome::WriteFile(home_.Install() + "/Data/" + kPreferencesFileName, text);
  }
};

TEST_F(StartupPreferences, TheShippedFileHoldsTheRecognitionDefaults) {
  std::string shipped = ShippedDefaults();
  ASSERT_NE(shipped.find("DebutConfig"), std::string::npos);
  Install(shipped);
  Preferences p;
  FillPreferenceDefaults(&p);
  // Cleared again after the defaults are filled in, so that no earlier value can stand in for a
  // key the file lacks.
  prmBatchProcess = {};
  prmDefaultDoc = {};
  ASSERT_TRUE(ReadPreferencesFile((home_.Install() + "/Data/Preferences.cfg").c_str(), &p));
  EXPECT_TRUE(IsDefaultRecognitionOptions(&prmBatchProcess));
  EXPECT_TRUE(IsDefaultRecognitionOptions(&prmDefaultDoc));
}

TEST_F(StartupPreferences, AJobWithoutUserPreferencesTakesTheShippedOnes) {
  std::string shipped = ShippedDefaults();
  // The search gives the first occurrence, which lies in the batch block; the other record keeps
  // its own key and must still hold the defaults.
  size_t at = shipped.find("AllowChords 1");
  ASSERT_NE(at, std::string::npos);
  // 13 is the length of the text sought, and the new text is as long, so nothing after it moves.
  shipped.replace(at, 13, "AllowChords 0");  // the first block: prmBatchProcess
  Install(shipped);
  gLogSettings.verbosity = 1;
  InitPreferences(false);
  EXPECT_EQ(prmBatchProcess.chords, 0);
  // The one changed key is put back, so that the comparison of the whole record shows every other
  // field came through as shipped.
  prmBatchProcess.chords = 1;
  EXPECT_TRUE(IsDefaultRecognitionOptions(&prmBatchProcess));
  EXPECT_TRUE(IsDefaultRecognitionOptions(&prmDefaultDoc));
  EXPECT_EQ(gLogSettings.verbosity, 1);  // a job keeps its "-v"
}

TEST_F(StartupPreferences, WithNoFileAtAllTheDefaultsHold) {
  InitPreferences(false);
  EXPECT_TRUE(IsDefaultRecognitionOptions(&prmBatchProcess));
  EXPECT_TRUE(IsDefaultRecognitionOptions(&prmDefaultDoc));
  EXPECT_EQ(gPreferences.toolbarIconCount, 17);
  EXPECT_FLOAT_EQ(gPreferences.karaokeZoom, 1.3f);
  EXPECT_EQ(gPreferences.batchOnlyIfNotExist, 1);
}

// The user's block names two keys only. They replace the shipped values, while the keys it leaves
// out and the record it does not mention keep them.
TEST_F(StartupPreferences, TheUsersBlockOverridesTheShippedOne) {
  Install(ShippedDefaults());
  WriteUserFile(
      "\nDebutConfig \nprmBatchProcess \nAllowMultiVoices 0 \nniveauSuiviPortee 1 \nFinPrmCalcul "
      "\nLogError 2 \nFinConfig ");
  // Starts at 0, so that the 2 checked below can only come from the LogError key.
  gLogSettings.verbosity = 0;
  InitPreferences(true);
  EXPECT_EQ(prmBatchProcess.multiVoices, 0);
  EXPECT_EQ(prmBatchProcess.matchLevel, 1);
  EXPECT_EQ(prmBatchProcess.tuplets, 1);  // from the shipped block
  EXPECT_TRUE(IsDefaultRecognitionOptions(&prmDefaultDoc));
  EXPECT_EQ(gLogSettings.verbosity, 2);  // the interactive log level is the preference
}

TEST_F(StartupPreferences, TheHighQualityPreferenceSetsTheSynthesizerSwitches) {
  for (const char* value : {"0", "1"}) {
    SCOPED_TRACE(value);
    // Cleared in each round, so that both switches have to be set again and nothing is left from
    // the round before.
    gSynthesizerSwitches = {};
    WriteUserFile(std::string("DebutConfig isTalvexHQEnabled ") + value + " FinConfig");
    InitPreferences(false);
    EXPECT_EQ(gSynthesizerSwitches.plain, 1);
    EXPECT_EQ(gSynthesizerSwitches.highQuality, value[0] - '0');
  }
}

TEST_F(StartupPreferences, TheWebOptionFilesAreReadIntoTheirRecords) {
  // PreferencesTest does not put these three records back, so the test keeps copies, in the order
  // standard, automatic, batch.
  const TlvWebOptions saved[] = {gTlvWebStdOptions, gTlvWebAutoOptions, gTlvWebBatchOptions};
  ScratchHome::WriteFile(home_.Settings() + "TlvWebStd.setup", "Debut exportWav 1 Fin");
  ScratchHome::WriteFile(home_.Settings() + "TlvWebBatch.setup", "Debut exportOgg 1 autoGroups 3 Fin");
  gTlvWebAutoOptions.exportOgg = 1;  // no file: the defaults
  InitPreferences(false);
  // The results are copied out and the globals restored before the checks, so a failed check
  // cannot leave changed options to later tests.
  const TlvWebOptions standard = gTlvWebStdOptions, automatic = gTlvWebAutoOptions, batch = gTlvWebBatchOptions;
  gTlvWebStdOptions = saved[0];
  gTlvWebAutoOptions = saved[1];
  gTlvWebBatchOptions = saved[2];
  EXPECT_EQ(standard.exportWav, 1);
  EXPECT_EQ(standard.exportOgg, 0);
  EXPECT_EQ(automatic.exportOgg, 0);
  EXPECT_EQ(batch.exportOgg, 1);
  EXPECT_EQ(batch.autoGroups, 3);
  EXPECT_EQ(batch.exportWav, 0);
}

}  // namespace preferences_startup_test
