// The application's folder trees on a clean home: what the first run makes,
// that a second run makes nothing, and the clear failures.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <string>

#include "app/shell/application_folders.h"
#include "app/shell/capture_hooks.h"
#include "app/shell/installation.h"
#include "pdfcapture/device/capture_hooks.h"
#include "pdfcapture/device/capture_services.h"
#include "tests/app/folders_test_support.h"
#include "toolbox/core/folders.h"

namespace folders_application_tree_test {

namespace fs = std::filesystem;

// Maps every path below root to its bytes, or to "<folder>" for a directory, so two snapshots are
// equal only when the same entries exist with the same content. Times are not compared: a file
// rewritten with identical bytes still counts as unchanged.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    entries[entry.path().string()] =
        entry.is_directory() ? "<folder>" : ScratchHome::ReadFile(entry.path().string());
  return entries;
}

// The text comes back with a closing slash, which is why the expected paths below end in one.
std::string CurrentFolder() {
  char path[kFolderPathSize];
  GetCurrentFolder(nullptr, path, nullptr);
  return path;
}

TEST(ApplicationFolders, FirstRunMakesTheSettingsAndDocumentsTrees) {
  ScratchHome home;
  ASSERT_TRUE(SetUpApplicationFolders());
  static const char* const kMade[] = {
      ".config/VEMOPREF/Talvex/Korvalin/Cache",
      ".config/VEMOPREF/Talvex/Korvalin/Temporary",
      ".config/VEMOPREF/Talvex/Korvalin/GlyphesData",
      "Talvex Documents/Korvalin/Export",
      "Talvex Documents/Korvalin/Correction",
      "Talvex Documents/Korvalin/Annotations",
      "Talvex Documents/Korvalin/OCRCorrection",
      "Talvex Documents/Korvalin/Setup",
  };
  for (const char* folder : kMade) EXPECT_TRUE(fs::is_directory(home.Home() + "/" + folder)) << folder;
  // ScratchHome set gDebugMode to 0, and the set-up makes the Debug branch only when it is on.
  EXPECT_FALSE(fs::exists(home.Home() + "/Talvex Documents/Korvalin/Debug"));

  std::string id = ScratchHome::ReadFile(home.Maker() + "setup.cfg");
  // 16 hexadecimal digits and a newline make 17 bytes. This has to be an ASSERT, because the lines
  // below index the text up to 15 and call back().
  ASSERT_EQ(id.size(), 17u);
  EXPECT_EQ(id.back(), '\n');
  // The cast is needed because isxdigit is undefined for a negative char, which a byte above 0x7F
  // can be.
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(id[i]))) << id;
  EXPECT_EQ(std::string(GetInstallationId()), id.substr(0, 16));

  // Each folder id names its folder, and the installation folder is current.
  char path[kFolderPathSize];
  EXPECT_EQ(std::string(GetApplicationFolderPath(gApplicationFolders.settings, path)), home.Settings());
  // ScratchHome made the installation folder current before the set-up, and the set-up has to
  // leave it so although it has visited or made the other trees.
  EXPECT_EQ(CurrentFolder(), home.Install() + "/");
  EnterExportFolder();
  EXPECT_EQ(CurrentFolder(), home.Home() + "/Talvex Documents/Korvalin/Export/");
  // After an export worked elsewhere, the temporary folder is current again.
  RestoreSavedFolder();
  EXPECT_EQ(CurrentFolder(), home.Settings() + "Temporary/");
}

TEST(ApplicationFolders, SecondRunMakesNothingNew) {
  ScratchHome home;
  ASSERT_TRUE(SetUpApplicationFolders());
  // Only the home is compared, since both the settings and the documents trees lie there.
  auto before = Snapshot(home.Home());
  // The id is copied into a string because the second set-up may write again to the storage behind
  // the returned pointer.
  std::string id = GetInstallationId();
  // Forgetting the folder ids makes the next call find each folder again, as a new start would,
  // while the disk keeps what the first call made.
  gApplicationFolders = {};
  ASSERT_TRUE(SetUpApplicationFolders());
  EXPECT_EQ(Snapshot(home.Home()), before);
  EXPECT_EQ(std::string(GetInstallationId()), id);
}

TEST(ApplicationFolders, MissingOcrDataIsReportedByName) {
  ScratchHome home;
  ASSERT_TRUE(SetUpApplicationFolders());
  // The set-up still succeeds without the OCR data. The lack shows only as this one alert, so a
  // caller can't learn of it from the return value.
  ASSERT_EQ(ReportRecorder::Alerts().size(), 1u);
  EXPECT_EQ(ReportRecorder::Alerts()[0], "Folder 'OCRData/' not found please reinstall the application.");

  // This second home is built while the first still lives. Its constructor clears the folder ids
  // and the recorded alerts, so the alert above does not count below. It is destroyed first and
  // puts back the first home's environment, which the first then replaces with the real one.
  ScratchHome installed;
  // Both folders must exist before the set-up runs, since it looks them up in the installation and
  // does not make them.
  fs::create_directories(installed.Install() + "/Data/OCRData");
  fs::create_directories(installed.Install() + "/Rsrc");
  ASSERT_TRUE(SetUpApplicationFolders());
  EXPECT_TRUE(ReportRecorder::Alerts().empty());
  EXPECT_NE(gApplicationFolders.ocrData, 0);
  EnterRsrcFolder();
  EXPECT_EQ(CurrentFolder(), installed.Install() + "/Rsrc/");
}

TEST(ApplicationFolders, UnusableSettingsTreeFailsWithAMessage) {
  ScratchHome home;
  // A file where the maker's folder belongs: nothing can be made below it.
  ScratchHome::WriteFile(home.Home() + "/.config/VEMOPREF/Talvex", "not a folder");
  EXPECT_FALSE(SetUpApplicationFolders());
  // ASSERT guards the next line: back() on an empty list is undefined.
  ASSERT_FALSE(ReportRecorder::Alerts().empty());
  EXPECT_NE(ReportRecorder::Alerts().back().find("settings folder"), std::string::npos);
  // The blocking file must survive, so the set-up may not delete or overwrite it to make room for
  // its folder.
  EXPECT_EQ(ScratchHome::ReadFile(home.Home() + "/.config/VEMOPREF/Talvex"), "not a folder");
}

TEST(ApplicationFolders, DamagedInstallationIdIsNeitherUsedNorReplaced) {
  // The third text has the right length of 17 bytes and fails only on its sixteenth character, Z,
  // so a check of the length alone would let it through. The last has 16 characters, none of them
  // a hexadecimal digit.
  static const char* const kDamaged[] = {"", "12345", "0123456789abcdeZ\n", "zzzzzzzzzzzzzzzz"};
  for (const char* content : kDamaged) {
    // Each text gets its own home, so the folders and alerts of one case can't influence the next.
    ScratchHome home;
    ScratchHome::WriteFile(home.Maker() + "setup.cfg", content);
    EXPECT_FALSE(SetUpApplicationFolders()) << content;
    EXPECT_EQ(ScratchHome::ReadFile(home.Maker() + "setup.cfg"), content);
    EXPECT_STREQ(GetInstallationId(), "");
  }
}

TEST(ApplicationFolders, ExistingInstallationIdIsKept) {
  ScratchHome home;
  ScratchHome::WriteFile(home.Maker() + "setup.cfg", "0123456789abcdef\n");
  ASSERT_TRUE(SetUpApplicationFolders());
  // The newline in the file is not part of the id: 17 bytes are read and 16 characters returned.
  EXPECT_STREQ(GetInstallationId(), "0123456789abcdef");
}

// The capture reads and writes its folders by the ids the set-up found,
// with no installing step in between; the debug folder only in debug mode.
TEST(ApplicationFolders, TheCaptureKnowsTheFoldersTheSetUpMade) {
  for (const uint8_t debugMode : {uint8_t(0), uint8_t(1)}) {
    SCOPED_TRACE(int(debugMode));
    ScratchHome home;
    std::filesystem::create_directories(home.Install() + "/Data/OCRData");
    // This must stand between the two calls around it: the ScratchHome constructor resets the mode
    // to 0, and the set-up reads it to decide on the debug tree.
    gDebugMode = debugMode;
    ASSERT_TRUE(SetUpApplicationFolders());
    const ApplicationFolders& f = gApplicationFolders;
    const struct {
      CaptureFolder which;
      int32_t id;
      const char* name;
    } cases[] = {
        {kCaptureDataFolder, f.data, "data"},
        {kCaptureOcrDataFolder, f.ocrData, "OCRData"},
        {kCaptureSettingsFolder, f.settings, "settings"},
        {kCaptureGlyphesFolder, f.glyphes, "GlyphesData"},
        {kCaptureOcrCorrectionFolder, f.ocrCorrection, "OCRCorrection"},
        {kCaptureTemporaryFolder, f.temporary, "Temporary"},
        {kCaptureDebugFolder, f.debug, "Debug"},
    };
    for (const auto& c : cases) {
      EXPECT_EQ(CaptureFolderId(c.which), c.id) << c.name;
      // An id of 0 means the folder is unknown. With debugMode 0 the right side is false only for
      // the debug row, so that id must be 0 and the other six not. With debugMode 1 it is true for
      // all seven rows.
      EXPECT_EQ(c.id != 0, debugMode != 0 || c.which != kCaptureDebugFolder) << c.name;
    }
    // The ScratchHome destructor leaves the debug mode alone, so it is switched off here.
    gDebugMode = 0;
  }
  // A new home starts from unknown folders again.
  ScratchHome home;
  EXPECT_EQ(CaptureFolderId(kCaptureGlyphesFolder), 0);
}

TEST(ApplicationFolders, DebugTreeOnlyWithTheDebugSwitch) {
  ScratchHome home;
  gDebugMode = 1;
  ASSERT_TRUE(SetUpApplicationFolders());
  for (const char* name : {"Fonts", "Glyphes", "Images", "Logs", "Mots", "Outputs", "Pages", "Paths",
                           "Lyrics", "OCR", "CollisionOCR", "Connection"})
    EXPECT_TRUE(fs::is_directory(home.Home() + "/Talvex Documents/Korvalin/Debug/" + name)) << name;
  // The enter functions return a non-zero value once the folder is current.
  EXPECT_NE(EnterFontsDebugFolder(), 0);
  EXPECT_EQ(CurrentFolder(), home.Home() + "/Talvex Documents/Korvalin/Debug/Fonts/");

  // The capture's debug bitmaps go to the tree's folder of their kind.
  const CaptureHooks saved = gCaptureHooks;
  InstallCaptureServices();
  const std::string debug = home.Home() + "/Talvex Documents/Korvalin/Debug/";
  const struct {
    const char* kind;
    const char* folder;  // null: none
  } cases[] = {{"pages", "Pages/"}, {"images", "Images/"}, {"paths", "Paths/"}, {"fonts", nullptr}};
  // "fonts" expects null although Debug/Fonts exists: the hook answers for the three bitmap kinds
  // and not for each folder of the tree.
  for (const auto& c : cases) {
    const char* folder = gCaptureHooks.DebugFolder(c.kind);
    if (c.folder) {
      // A null folder is replaced by "(none)" because building a std::string from null is
      // undefined. The test then fails with a readable text instead of crashing.
      EXPECT_EQ(std::string(folder ? folder : "(none)"), debug + c.folder) << c.kind;
    } else {
      EXPECT_EQ(folder, nullptr) << c.kind;
    }
  }
  gDebugMode = 0;
  // The same hook now answers null although the folder is still on disk, so it consults the debug
  // mode at each call and not just when it is installed.
  EXPECT_EQ(gCaptureHooks.DebugFolder("images"), nullptr);
  gCaptureHooks = saved;
}

TEST(ApplicationFolders, TemporaryFilesAreDeletedAtExit) {
  ScratchHome home;
  ASSERT_TRUE(SetUpApplicationFolders());
  std::string temporary = home.Settings() + "Temporary/";
  ScratchHome::WriteFile(temporary + "a.tmp", "1");
  ScratchHome::WriteFile(temporary + "b.tmp", "2");
  ScratchHome::WriteFile(temporary + "keep.txt", "3");
  // Only the two .tmp files may go. A file with another extension stays, even in the temporary
  // folder.
  DeleteTemporaryFiles();
  EXPECT_FALSE(fs::exists(temporary + "a.tmp"));
  EXPECT_FALSE(fs::exists(temporary + "b.tmp"));
  EXPECT_TRUE(fs::exists(temporary + "keep.txt"));
}

}  // namespace folders_application_tree_test
