// Opening an exported file in the application chosen for its kind: which
// files are handed on, a vanished application folder, and a file name full
// of shell syntax that must reach the program as one plain argument.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/preferences/preferences.h"
#include "app/shell/application_folders.h"
#include "app/shell/export_applications.h"
#include "platform/dialog_replies_table.h"
#include "tests/support/test_interface.h"
#include "toolbox/core/files.h"
#include "toolbox/core/log.h"
#include "tests/pdfcapture/micro_pdf.h"

namespace export_applications_test {

namespace fs = std::filesystem;

// The hooks are free functions with no fixture to write to, so they collect into these globals.
// SetUp empties both before each test.
std::vector<std::string> gTrace;
std::vector<std::string> gReports;
void RecordTrace(int, const char* text) { gTrace.push_back(text); }
void RecordReport(const char* text) { gReports.push_back(text); }

// A file that cannot be opened gives an empty string, so a missing file shows as a failed
// comparison and not as an exception.
std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each test starts with an empty application table and a folder of its own holding the recording
// program. A test picks a program with Choose, calls OpenExportedFile and reads back through
// WaitForArguments what the program was given.
struct ExportApplications : testing::Test {
  fs::path root;
  Preferences saved;
  TestInterface savedHooks;
  // The current folder before the test. Tests also compare against it to see that OpenExportedFile
  // left the current folder as it was.
  char savedFolder[kMaxLayerPath + 1] = "";

  void SetUp() override {
    root = MakeTestFolder("korvalin-apps");
    saved = gPreferences;
    GetCurrentDirectoryUtf8(savedFolder, sizeof savedFolder);
    // Emptying every entry keeps the stored choices out of the test, so a kind has an application
    // only after Choose.
    for (ApplicationEntry& entry : gPreferences.applications) entry = ApplicationEntry{};
    savedHooks.ops.LogWindowLine = RecordTrace;
    savedHooks.ops.ShowErrorReport = RecordReport;
    gLogSettings.verbosity = 2;
    gTrace.clear();
    gReports.clear();
    // The recording program writes its argument count and arguments, one
    // to a line, beside itself.
    fs::create_directory(root / "bin");
    const fs::path program = root / "bin" / "record";
    // printf repeats its format for each argument, so one argument /t/a.mid gives the lines "1"
    // and "/t/a.mid". The text goes to args.tmp first and is then renamed within the same folder,
    // so a reader waiting for args.txt never sees it half written. The stream is a temporary that
    // closes at the end of this statement, before the program can be started.
    std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$(dirname \"$0\")/args.tmp\"\n"
                              "mv \"$(dirname \"$0\")/args.tmp\" \"$(dirname \"$0\")/args.txt\"\n";
    // A file made by ofstream has no execute permission, and without it the program could not be
    // started.
    chmod(program.c_str(), 0700);
  }
  void TearDown() override {
    gPreferences = saved;
    // A test may have made root the current folder, so the old one is entered again before root is
    // removed.
    SetCurrentDirectoryUtf8(savedFolder);
    RemoveTestFolder(root.string());
  }
  // The folder is stored exactly as given, with or without a final '/', so that tests can try both
  // forms.
  void Choose(int32_t kind, const std::string& folder, const char* name) {
    std::snprintf(gPreferences.applications[kind].folder, sizeof gPreferences.applications[kind].folder,
                  "%s", folder.c_str());
    std::snprintf(gPreferences.applications[kind].fileName,
                  sizeof gPreferences.applications[kind].fileName, "%s", name);
  }
  // The program may finish after OpenExportedFile has returned, hence the polling: at most 500
  // waits of 20 ms, about 10 seconds. After that the missing file reads as an empty string and the
  // caller's comparison fails.
  std::string WaitForArguments() {
    const fs::path out = root / "bin" / "args.txt";
    for (int i = 0; i < 500 && !fs::exists(out); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return ReadWhole(out);
  }
};

TEST_F(ExportApplications, AFileOfShellSyntaxReachesTheProgramAsOneArgument) {
  Choose(kExportMidi, (root / "bin/").string(), "record");
  // A shell reading this name unquoted would split it at the spaces and the ';', run rm and put
  // the output of id in place of $(id). The expected count of 1 and the unchanged path rule out
  // both the splitting and the substitution.
  const fs::path file = root / "a;rm -rf x $(id).mid";
  ASSERT_TRUE(WriteBytes(file.string(), "MThd"));
  ASSERT_TRUE(WriteBytes((root / "x").string(), "kept"));
  EXPECT_TRUE(OpenExportedFile(file.c_str()));
  EXPECT_EQ(WaitForArguments(), "1\n" + file.string() + "\n");
  EXPECT_EQ(ReadWhole(root / "x"), "kept");
  // The current folder is the one from before the call.
  char folder[kMaxLayerPath + 1];
  GetCurrentDirectoryUtf8(folder, sizeof folder);
  EXPECT_STREQ(folder, savedFolder);
}

TEST_F(ExportApplications, ARelativeFileCountsFromTheFolderOfTheCaller) {
  Choose(kExportWav, (root / "bin").string(), "record");  // no trailing '/'
  // The capital extension must still be matched to kExportWav.
  ASSERT_TRUE(WriteBytes((root / "tune.WAV").string(), "RIFF"));
  // The bare name below has a meaning only relative to this folder, which is neither the folder of
  // the program nor the one the test started in.
  ASSERT_EQ(SetCurrentDirectoryUtf8(root.c_str()), 0);
  EXPECT_TRUE(OpenExportedFile("tune.WAV"));
  // The program gets the full path, so the bare name must be resolved against the caller's folder
  // before it is handed on.
  EXPECT_EQ(WaitForArguments(), "1\n" + (root / "tune.WAV").string() + "\n");
}

TEST_F(ExportApplications, FilesOfNoKindOrWithoutApplicationAreLeftAlone) {
  Choose(kExportMidi, (root / "bin/").string(), "record");
  // "score.wav" has a known kind but its entry is empty, "mid" is a bare name without a dot, and
  // in "score.mid.bak" the last extension decides. None of them may fall through to the program
  // chosen for MIDI.
  for (const char* file : {"score.txt", "score", "score.wav", "mid", "score.mid.bak"}) {
    EXPECT_FALSE(OpenExportedFile((root / file).c_str())) << file;
  }
  // A program started by mistake would write its file a little later, so it gets some time before
  // the check that nothing was written.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(fs::exists(root / "bin" / "args.txt"));
  // Leaving a file alone is a normal outcome and must not show the user an error.
  EXPECT_TRUE(gReports.empty());
}

TEST_F(ExportApplications, AVanishedFolderIsLoggedAndReported) {
  // The folder "gone" is never created, so the failure comes from the folder and not from the
  // program.
  Choose(kExportMp3, (root / "gone/").string(), "record");
  EXPECT_FALSE(OpenExportedFile((root / "song.mp3").c_str()));
  const std::string line = "Can't set path '" + (root / "gone/").string() + "' for application";
  bool logged = false;
  // The text is searched for inside each line, so anything the log puts before or after it does
  // not matter.
  for (const std::string& text : gTrace) logged = logged || text.find(line) != std::string::npos;
  EXPECT_TRUE(logged);
  EXPECT_EQ(gReports.size(), 1u);
  char folder[kMaxLayerPath + 1];
  GetCurrentDirectoryUtf8(folder, sizeof folder);
  EXPECT_STREQ(folder, savedFolder);
}

TEST_F(ExportApplications, AProgramThatCannotStartIsReported) {
  // Here the folder exists and only the program is missing. The false result means that a failed
  // start has to be known before OpenExportedFile returns.
  Choose(kExportOgg, (root / "bin/").string(), "missing-program");
  EXPECT_FALSE(OpenExportedFile((root / "song.ogg").c_str()));
  EXPECT_EQ(gReports.size(), 1u);
}

std::string gChosen;  // empty: the dialog is cancelled
PlatformDialogResult ChooseScripted(const PlatformDialogRequest*, PlatformDialogReply* reply) {
  if (gChosen.empty()) return PlatformDialogResult::kCancelled;
  std::snprintf(reply->path, sizeof reply->path, "%s", gChosen.c_str());
  reply->filterIndex = 1;
  return PlatformDialogResult::kConfirmed;
}

TEST_F(ExportApplications, AChosenProgramFillsTheKindsRecordAndTheApplicationsFolder) {
  // The save that follows a choice writes nowhere: no settings folder.
  const int32_t savedSettings = gApplicationFolders.settings;
  gApplicationFolders.settings = 0;
  const PlatformDialogOps scripted = {ChooseScripted};
  // The scripted table is a local of this test, so the previous one is put back before the test
  // ends.
  const PlatformDialogOps* previous = SetPlatformDialogs(&scripted);
  ApplicationEntry record{};
  gChosen.clear();
  EXPECT_FALSE(ChooseApplicationForKind(&record));
  // A cancelled dialog leaves the record without a program name.
  EXPECT_EQ(record.fileName[0], 0);

  gChosen = (root / "bin" / "record").string();
  EXPECT_TRUE(ChooseApplicationForKind(&record));
  EXPECT_STREQ(record.fileName, "record");
  // The chosen path is split after its last '/': the folder keeps the separator and the file name
  // has none. The same folder is also stored in the preferences.
  EXPECT_EQ(std::string(record.folder), (root / "bin").string() + "/");
  EXPECT_EQ(std::string(gPreferences.applicationsFolder), (root / "bin").string() + "/");
  SetPlatformDialogs(previous);
  gApplicationFolders.settings = savedSettings;

  // The record so chosen starts the program on an export of its kind.
  gPreferences.applications[kExportKaraoke] = record;
  ASSERT_TRUE(WriteBytes((root / "song.kar").string(), "MThd"));
  EXPECT_TRUE(OpenExportedFile((root / "song.kar").c_str()));
  EXPECT_EQ(WaitForArguments(), "1\n" + (root / "song.kar").string() + "\n");
}

}  // namespace export_applications_test
