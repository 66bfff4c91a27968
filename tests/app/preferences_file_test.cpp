// "Preferences.cfg": saved whole and privately, read back to the same
// record and the same bytes, and the reader's special keys.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/app/preferences_test_support.h"

namespace preferences_file_test {

// Saves the global preferences, reads them back and compares fields and bytes, then feeds
// hand-written files to the reader and checks what each key changes. The state under test is wider
// than gPreferences: prmBatchProcess, prmDefaultDoc, OnlyFirstPage and the window rectangles are
// globals of their own that travel in the same file. The key cases fill in the defaults before
// loading, because keys absent from the file keep their earlier values. TemporaryFilesLeft looks
// for the marker of half-written files in a folder, which must be gone after a good save and after
// a failed one.
std::vector<std::string> TemporaryFilesLeft(const std::string& folder) {
  std::vector<std::string> names;
  for (auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (name.find(".korvalin-new-") != std::string::npos) names.push_back(name);
  }
  return names;
}

// A record far from the defaults in every kind of field.
void ChangeEverything(Preferences* p) {
  p->openDialogAtStart = 0;
  p->glyphCache = 1;
  // A negative value shows that the sign survives the file.
  p->signalJingle = -1;
  p->instantRecomputation = 0;
  // The space and the accented letter check that a text is read up to its closing quote and that
  // bytes beyond ASCII are kept.
  std::strcpy(p->batchSourceFolder, "/home/user/Scores à traiter/");
  p->batchFormat = 13;
  p->batchMaxFileSize = 2048;
  p->autoExportFormat = 12;
  for (int kind = 0; kind < kExportKindCount; ++kind) {
    std::snprintf(p->applications[kind].folder, sizeof p->applications[kind].folder, "/opt/k%d/", kind);
    std::snprintf(p->applications[kind].fileName, sizeof p->applications[kind].fileName, "prog %d", kind);
  }
  p->proxyType = 3;
  std::strcpy(p->proxyHost, "proxy.example");
  std::strcpy(p->proxyPort, "3128");
  std::strcpy(p->proxyUser, "me");
  std::strcpy(p->proxyPassword, "s3cret pass");
  p->logLevel = 1;
  p->errorSlurs = 0;
  p->toolbarIconCount = 3;
  // The ids are not in ascending order, so a reader that sorted them would change the bytes of the
  // second save.
  p->toolbarIcons[0] = 42, p->toolbarIcons[1] = 0, p->toolbarIcons[2] = 7;
  std::strcpy(p->fileSelectorFolders[3], "/srv/scores");
  p->leftHandColor = 0x123456;
  // 2.5 is exact in binary and lies inside the range 0.5 to 5.0, so neither rounding nor clamping
  // alters it.
  p->karaokeZoom = 2.5f;
  p->countInBars = 2;
  // These settings and OnlyFirstPage are not members of the record passed in; they are set here
  // because the same file carries them.
  prmBatchProcess.keyChanges = 0;
  prmBatchProcess.matchLevel = 3;
  prmDefaultDoc.highDefinition = 1;
  OnlyFirstPage = 1;
  Rect mixer = {10, 20, 300, 400};
  SetPreferenceWindowArea(PreferenceWindow::kMixer, &mixer);
  // Rect lists top, left, bottom, right: here the left is -6 and the bottom 100, the two values
  // checked after the reload.
  Rect log = {-5, -6, 100, 200};
  SetPreferenceWindowArea(PreferenceWindow::kLogWindow, &log);
}

TEST_F(PreferencesTest, SaveLoadSaveGivesTheSameBytes) {
  ChangeEverything(&gPreferences);
  std::string first = SaveAndReload();
  const Preferences& p = gPreferences;
  EXPECT_EQ(p.openDialogAtStart, 0);
  EXPECT_EQ(p.signalJingle, -1);
  EXPECT_STREQ(p.batchSourceFolder, "/home/user/Scores à traiter/");
  EXPECT_EQ(p.batchFormat, 13);
  EXPECT_EQ(p.autoExportFormat, 12);
  EXPECT_STREQ(p.applications[13].folder, "/opt/k13/");
  EXPECT_STREQ(p.applications[12].fileName, "prog 12");
  EXPECT_EQ(p.proxyType, 3);
  EXPECT_STREQ(p.proxyPassword, "s3cret pass");
  EXPECT_EQ(p.logLevel, 1);
  EXPECT_EQ(p.toolbarIconCount, 3);
  EXPECT_EQ(p.toolbarIcons[0], 42);
  EXPECT_STREQ(p.fileSelectorFolders[3], "/srv/scores");
  EXPECT_EQ(p.leftHandColor, 0x123456);
  EXPECT_FLOAT_EQ(p.karaokeZoom, 2.5f);
  EXPECT_EQ(p.countInBars, 2);
  ASSERT_TRUE(SavePreferences());
  // Comparing the bytes also covers the fields without a check of their own, such as
  // batchMaxFileSize and errorSlurs.
  EXPECT_EQ(SavedFile(), first);
  EXPECT_EQ(prmBatchProcess.keyChanges, 0);
  EXPECT_EQ(prmBatchProcess.matchLevel, 3);
  EXPECT_EQ(prmDefaultDoc.highDefinition, 1);
  EXPECT_EQ(OnlyFirstPage, 1);
  Rect log;
  GetPreferenceWindowArea(PreferenceWindow::kLogWindow, &log);
  EXPECT_EQ(log.left, -6);
  EXPECT_EQ(log.bottom, 100);
}

// Runs the same round trip on the record as the fixture leaves it, where empty texts and unset
// fields must be stable too.
TEST_F(PreferencesTest, DefaultsSaveLoadSaveGivesTheSameBytes) {
  std::string first = SaveAndReload();
  ASSERT_TRUE(SavePreferences());
  EXPECT_EQ(SavedFile(), first);
}

TEST_F(PreferencesTest, TheFileIsReadableByItsOwnerOnly) {
  WriteUserFile("\nDebutConfig \nFinConfig ");
  // The old file is made readable by everyone, so the test fails if a save keeps the mode of the
  // file it replaces.
  chmod(PreferencesPath().c_str(), 0644);
  ASSERT_TRUE(SavePreferences());
  struct stat info;
  ASSERT_EQ(stat(PreferencesPath().c_str(), &info), 0);
  // The mask drops the file type bits of st_mode and leaves the permissions, where 0600 is read
  // and write for the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_TRUE(TemporaryFilesLeft(home_.Settings()).empty());
}

// A save that cannot replace the file says so and leaves nothing behind.
TEST_F(PreferencesTest, AFailedSaveIsReportedAndCleansUp) {
  // A folder with content stands under the file's name. A file cannot be renamed over it and a
  // plain remove fails as well, so the save has no way to succeed.
  std::filesystem::create_directories(PreferencesPath() + "/inside");
  EXPECT_FALSE(SavePreferences());
  EXPECT_TRUE(std::filesystem::is_directory(PreferencesPath() + "/inside"));
  EXPECT_TRUE(TemporaryFilesLeft(home_.Settings()).empty());
  // A folder under the name is no preferences file either.
  EXPECT_FALSE(LoadPreferences(&gPreferences));
}

TEST_F(PreferencesTest, TheFileFollowsTheWritersOrder) {
  std::string text = SaveAndReload();
  // The newline before and the space after the key make it match only as a whole word at the start
  // of a line, so a longer key that contains it is not found. DebutConfig therefore needs a
  // newline before it too.
  auto at = [&](const char* key) { return text.find(std::string("\n") + key + " "); };
  // A selection of the keys in file order. A key that is written twice, such as
  // instantRecomputation, is checked apart, since the search finds its first place only.
  std::vector<const char*> order = {
      "DebutConfig", "OuvrirSelecteurAuDemarrage", "LanceMusiqueAuto", "SignalSonore", "ModeLutrin",
      "UseMusicXMLv2", "formatExportAuto", "NePasExporterMiseEnPage", "ApplicationBegin",
      "AutoCloseAlert", "formatExportLotName", "prmBatchProcess", "prmDefaultDoc", "LogLot",
      "ProxyPassword", "AfficheNomIcones", "OnlyFirstPage", "NbMesuresAvantJeu",
      "FileSelectorPathBegin", "Icones", "isMixerOpen", "zoomKaraoke", "nombreOctave",
      "virtualKeyboardArea", "rightHandColor", "AnnotationsArea", "LogWindowArea",
      "isTalvexHQEnabled", "FinConfig"};
  for (size_t i = 0; i + 1 < order.size(); ++i) {
    ASSERT_NE(at(order[i]), std::string::npos) << order[i];
    EXPECT_LT(at(order[i]), at(order[i + 1])) << order[i] << " before " << order[i + 1];
  }
  // "instantRecomputation" twice, with the same value.
  size_t first = at("instantRecomputation");
  // Starts one character past the first hit, which would otherwise be found again.
  size_t second = text.find("\ninstantRecomputation ", first + 1);
  ASSERT_NE(second, std::string::npos);
  // The newline, the 20 letters of the key and the space make 22 characters; the other two take in
  // the value's digit and the character after it, so a differing value shows.
  EXPECT_EQ(text.substr(first, 24), text.substr(second, 24));
  // The first number is the count: 17 ids follow it, with 39 and 41 placed among the ascending
  // ones.
  EXPECT_NE(text.find("\nIcones 17 0 1 2 3 4 5 6 39 7 8 9 10 11 12 13 41 14 "), std::string::npos);
}

// ---- Keys of the reader ----

struct KeyCase {
  // Also becomes the last part of the test's name, so it must be unique and made of letters and
  // digits only.
  const char* name;
  const char* text;  // the whole file
  // Gets the loaded record, but may look at the other globals instead, as the RecognitionBlocks
  // case does.
  std::function<void(const Preferences&)> check;
};

class PreferenceKeys : public PreferencesTest, public testing::WithParamInterface<KeyCase> {};

TEST_P(PreferenceKeys, AreReadAsTheFileSays) {
  WriteUserFile(GetParam().text);
  FillPreferenceDefaults(&gPreferences);
  ResetToolbarButtons(&gPreferences);
  // No zoom case expects 1.3, so a zoom key that was not read cannot pass by chance.
  gPreferences.karaokeZoom = 1.3f;
  // Loading succeeds even for the case whose file holds no block at all.
  EXPECT_TRUE(LoadPreferences(&gPreferences));
  GetParam().check(gPreferences);
}

// Out-of-range zooms are clamped, not refused: 0.2 becomes 0.5 and 9 becomes 5.0. Export kinds are
// found by name, and an application block also accepts an extension: "kar" leads to kind 4, the
// same as "Midi_Karaoke".
INSTANTIATE_TEST_SUITE_P(
    Cases, PreferenceKeys,
    testing::Values(
        KeyCase{"TwoBlocksTheLaterWins",
                "DebutConfig AutoLoad 0 LogError 2 FinConfig\nDebutConfig AutoLoad 1 FinConfig",
                [](const Preferences& p) {
                  EXPECT_EQ(p.autoLoad, 1);
                  // The second block does not mention LogError, so the 2 from the first one stays:
                  // blocks are applied in turn to one record.
                  EXPECT_EQ(p.logLevel, 2);
                }},
        KeyCase{"NoBlockChangesNothing", "AutoLoad 0 LogError 2",
                [](const Preferences& p) { EXPECT_EQ(p.autoLoad, 1); }},
        KeyCase{"ZoomBelow", "DebutConfig zoomKaraoke 0.2 FinConfig",
                [](const Preferences& p) { EXPECT_FLOAT_EQ(p.karaokeZoom, 0.5f); }},
        KeyCase{"ZoomAbove", "DebutConfig zoomKaraoke 9 FinConfig",
                [](const Preferences& p) { EXPECT_FLOAT_EQ(p.karaokeZoom, 5.0f); }},
        KeyCase{"ZoomWithin", "DebutConfig zoomKaraoke 2.5 FinConfig",
                [](const Preferences& p) { EXPECT_FLOAT_EQ(p.karaokeZoom, 2.5f); }},
        KeyCase{"UnknownKindName", "DebutConfig formatExportAuto \"Gif\" FinConfig",
                [](const Preferences& p) { EXPECT_EQ(p.autoExportFormat, 2); }},
        KeyCase{"KaraokeKindName", "DebutConfig formatExportLotName \"Midi_Karaoke\" FinConfig",
                [](const Preferences& p) { EXPECT_EQ(p.batchFormat, 4); }},
        KeyCase{"ThreeIcons", "DebutConfig Icones 3 4 5 6 FinConfig",
                [](const Preferences& p) {
                  // The leading 3 is the count and not an id; the ids are 4, 5 and 6.
                  ASSERT_EQ(p.toolbarIconCount, 3);
                  EXPECT_EQ(p.toolbarIcons[0], 4);
                  EXPECT_EQ(p.toolbarIcons[2], 6);
                }},
        KeyCase{"SlotSevenChangesNoSlot",
                "DebutConfig FileSelectorPathBegin 7 \"/x FinConfig y\" FileSelectorPathEnd "
                "AutoLoad 0 FinConfig",
                [](const Preferences& p) {
                  // If the FinConfig inside the quoted path ended the block, the AutoLoad key
                  // behind it would be missed and the check below would find 1.
                  for (int s = 1; s < kFileSelectorSlotCount; ++s) EXPECT_STREQ(p.fileSelectorFolders[s], "");
                  EXPECT_EQ(p.autoLoad, 0);  // the block's path was not taken for keys
                }},
        KeyCase{"SlotTwo", "DebutConfig FileSelectorPathBegin 2 \"/a b\" FileSelectorPathEnd FinConfig",
                [](const Preferences& p) { EXPECT_STREQ(p.fileSelectorFolders[2], "/a b"); }},
        KeyCase{"LogLevelOneStays", "DebutConfig LogError 1 FinConfig",
                [](const Preferences& p) { EXPECT_EQ(p.logLevel, 1); }},
        KeyCase{"ProxyKindWidened", "DebutConfig ProxyType -2 FinConfig",
                [](const Preferences& p) { EXPECT_EQ(p.proxyType, -2); }},
        KeyCase{"ApplicationByOldExtension",
                "DebutConfig ApplicationBegin \"kar\" PathApplication \"/opt/\" NameApplication "
                "\"karaoke\" ApplicationEnd FinConfig",
                [](const Preferences& p) { EXPECT_STREQ(p.applications[4].fileName, "karaoke"); }},
        KeyCase{"BothSvgProgramsByName",
                "DebutConfig ApplicationBegin \"Svg\" NameApplication \"one\" ApplicationEnd "
                "ApplicationBegin \"Svg_mult\" NameApplication \"many\" ApplicationEnd FinConfig",
                [](const Preferences& p) {
                  EXPECT_STREQ(p.applications[11].fileName, "one");
                  EXPECT_STREQ(p.applications[12].fileName, "many");
                }},
        KeyCase{"UnknownApplicationKindIsSkippedWhole",
                "DebutConfig ApplicationBegin \"gif\" NameApplication \"AutoLoad 0\" "
                "ApplicationEnd FinConfig",
                [](const Preferences& p) { EXPECT_EQ(p.autoLoad, 1); }},
        KeyCase{"UnknownKeysAreSkipped", "DebutConfig Nouveau 12 AutoLoad 0 FinConfig",
                [](const Preferences& p) { EXPECT_EQ(p.autoLoad, 0); }},
        KeyCase{"RecognitionBlocks",
                "DebutConfig prmBatchProcess AllowChords 0 FinPrmCalcul prmDefaultDoc "
                "niveauSuiviPortee 0 FinPrmCalcul OnlyFirstPage 1 FinConfig",
                [](const Preferences&) {
                  // AllowChords acts only on the record whose block it stands in, so prmDefaultDoc
                  // keeps its 1. FinPrmCalcul closes each block, after which OnlyFirstPage is read
                  // as an ordinary key again.
                  EXPECT_EQ(prmBatchProcess.chords, 0);
                  EXPECT_EQ(prmDefaultDoc.chords, 1);
                  EXPECT_EQ(prmDefaultDoc.matchLevel, 0);
                  EXPECT_EQ(OnlyFirstPage, 1);
                }}),
    [](const testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

// Kinds 11 and 12 need different names in the file; under a shared one, both blocks would be read
// into the same entry and one program would be lost.
TEST_F(PreferencesTest, BothSvgProgramsSurviveARestart) {
  std::strcpy(gPreferences.applications[11].fileName, "inkscape");
  std::strcpy(gPreferences.applications[12].fileName, "viewer");
  SaveAndReload();
  EXPECT_STREQ(gPreferences.applications[11].fileName, "inkscape");
  EXPECT_STREQ(gPreferences.applications[12].fileName, "viewer");
}

TEST_F(PreferencesTest, EmptySlotsWriteNoBlock) {
  // Every slot has to be emptied, since an unchanged record does write such a block, as the order
  // test expects.
  for (auto& slot : gPreferences.fileSelectorFolders) slot[0] = 0;
  std::string text = SaveAndReload();
  EXPECT_EQ(text.find("FileSelectorPathBegin"), std::string::npos);
}

// ---- The windows' keys ----

// No tool window can open yet: the rectangles read are remembered for
// when one does, and the windows stay closed whatever the file says.
TEST_F(PreferencesTest, TheWindowsRectanglesAreKeptWhileNoWindowOpens) {
  WriteUserFile("DebutConfig mixerArea 1 2 3 4 karaokeArea 5 6 7 8 isKaraokeOpen 1 isMixerOpen 0 FinConfig");
  LoadPreferences(&gPreferences);
  Rect mixer{}, karaoke{};
  GetPreferenceWindowArea(PreferenceWindow::kMixer, &mixer);
  GetPreferenceWindowArea(PreferenceWindow::kKaraoke, &karaoke);
  // The third number in the file is the right edge, unlike the order of Rect's own members, where
  // right comes last.
  EXPECT_EQ(mixer.right, 3);
  EXPECT_EQ(karaoke.right, 7);
  // The file asks for this window to be open with isKaraokeOpen 1, and it is still reported
  // closed.
  EXPECT_FALSE(IsPreferenceWindowOpen(PreferenceWindow::kKaraoke));
  EXPECT_FALSE(IsPreferenceWindowOpen(PreferenceWindow::kMixer));
}

}  // namespace preferences_file_test
