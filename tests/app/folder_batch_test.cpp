// Folder batches over a small tree of real PDFs: which files and folders
// are taken up, where each export lands, what the counting pass counts,
// and that a damaged, an encrypted or a looping entry never stops the rest.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/batch/folder_batch.h"
#include "app/preferences/preferences.h"
#include "app/shell/file_helpers.h"
#include "app/shell/log_window.h"
#include "recognised/page_exports.h"
#include "recognition/command_line.h"
#include "tests/support/test_interface.h"
#include "toolbox/core/events.h"
#include "toolbox/core/log.h"
#include "toolbox/ui/alerts.h"
#include "toolbox/ui/progress_dialogs.h"
#include "tests/pdfcapture/micro_pdf.h"

namespace folder_batch_test {

namespace fs = std::filesystem;

std::vector<std::string> gPrompts;

// Recording the prompt before cancelling lets a test count how often a password was asked for and
// for which file.
bool RecordPrompt(const char* prompt, char* text, int16_t) {
  gPrompts.push_back(prompt);
  text[0] = 0;
  return false;  // the user cancels
}

// Answers the password question from a script, then cancels.
std::vector<std::string> gAnswers;
std::vector<std::string> gReports;
// maximumLength leaves out the terminating zero, hence the 1 added for snprintf: a maximum of 8
// allows 9 bytes. Each answer is used once, and when none is left the prompt is cancelled, so a
// batch that keeps asking still comes to an end.
bool AnswerPrompt(const char* prompt, char* text, int16_t maximumLength) {
  gPrompts.push_back(prompt);
  if (gAnswers.empty()) return false;
  std::snprintf(text, static_cast<size_t>(maximumLength) + 1, "%s", gAnswers.front().c_str());
  gAnswers.erase(gAnswers.begin());
  return true;
}
void RecordReport(const char* text) { gReports.push_back(text); }

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// src/ a.pdf, damaged.pdf, locked.pdf (encrypted), sub/b.pdf, (old)/c.pdf,
// loop -> src (a symbolic link back up the tree).
struct FolderBatch : testing::Test {
  fs::path root, src;
  Preferences saved;
  TestInterface ui;

  void SetUp() override {
    root = MakeTestFolder("korvalin-batch");
    src = root / "src";
    const fs::path pdf = fs::path(KORVALIN_FIXTURES) / "pdf";
    fs::create_directories(src / "sub");
    fs::create_directories(src / "(old)");
    fs::copy_file(pdf / "one-glyph-type1c.pdf", src / "a.pdf");
    fs::copy_file(pdf / "one-glyph-type1c.pdf", src / "sub" / "b.pdf");
    fs::copy_file(pdf / "one-glyph-type1c.pdf", src / "(old)" / "c.pdf");
    fs::copy_file(pdf / "encrypted-user-korvalin.pdf", src / "locked.pdf");
    const std::string whole = ReadWhole(pdf / "one-glyph-type1c.pdf");
    // The first third of a PDF still has its header but lacks the end, where the cross-reference
    // position and the trailer normally lie.
    ASSERT_TRUE(WriteBytes((src / "damaged.pdf").string(), whole.substr(0, whole.size() / 3)));
    // A walk that followed this link would come back to src again and again.
    fs::create_directory_symlink(src, src / "loop");

    InstallPageExports();
    saved = gPreferences;
    ui.ops.AskText = RecordPrompt;
    gPrompts.clear();
    ui.ops.LogWindowLine = AppendToLogWindow;
    gLogSettings.verbosity = 2;
    Preferences& p = gPreferences;
    std::snprintf(p.batchSourceFolder, sizeof p.batchSourceFolder, "%s", src.c_str());
    // With no destination and batchSameFolder at 0 these settings do not pass
    // CheckFolderBatchSettings, so a test that runs a whole batch first picks one or the other.
    p.batchDestFolder[0] = 0;
    p.batchSubFolders = 1;
    p.batchSameFolder = 0;
    p.batchCreateHierarchy = 0;
    p.batchOnlyIfNotExist = 0;
    p.batchFormat = kExportSvgAllPages;  // one "name.svg" per PDF, from the capture alone
    p.batchLog = 0;
    // Zero means no size limit.
    p.batchMaxFileSize = 0;
  }
  void TearDown() override {
    gPreferences = saved;
    RemoveTestFolder(root.string());
  }
  void SetDestination(const fs::path& folder) {
    std::snprintf(gPreferences.batchDestFolder, sizeof gPreferences.batchDestFolder, "%s",
                  folder.c_str());
  }
  // Every file below the folder, relative, links not followed.
  std::vector<std::string> Files(const fs::path& folder, const char* extension) {
    std::vector<std::string> names;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::end(it); ++it)
      if (it->is_regular_file() && it->path().extension() == extension)
        names.push_back(fs::relative(it->path(), folder).string());
    // Directory iteration has no defined order, so the names are sorted before they are compared
    // with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(FolderBatch, SameFolderWritesBesideEachPdfAndTheRestGoesOnPastBadFiles) {
  gPreferences.batchSameFolder = 1;
  gPreferences.batchLog = 1;
  RunConfirmedFolderBatch();
  // Neither the damaged nor the locked file leaves an export behind, and c.pdf in "(old)" is not
  // taken up.
  EXPECT_EQ(Files(src, ".svg"), (std::vector<std::string>{"a.svg", "sub/b.svg"}));
  // The encrypted file asked once for its password, was left after the
  // cancel, and the batch went on.
  ASSERT_EQ(gPrompts.size(), 1u);
  EXPECT_NE(gPrompts[0].find("locked.pdf"), std::string::npos);
  EXPECT_EQ(gFolderBatch.scanned, 4);  // a, damaged, locked, sub/b; not (old), not the link
  // A file counts as processed once it is exported: a.pdf and sub/b.pdf. The damaged and the
  // locked one are scanned only.
  EXPECT_EQ(gFolderBatch.processed, 2);
  EXPECT_EQ(BatchExportActive, 0);
  // The log file lies beside the PDFs and holds the summary.
  std::vector<std::string> logs;
  for (const auto& entry : fs::directory_iterator(src))
    if (entry.path().filename().string().rfind("log", 0) == 0) logs.push_back(entry.path());
  // There must be exactly one log, and the ASSERT also guards the logs[0] below.
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_NE(ReadWhole(logs[0]).find("4 files scanned, 2 files processed."), std::string::npos);
}

TEST_F(FolderBatch, AWrongPasswordIsReportedAndAskedAgain) {
  gPreferences.batchSameFolder = 1;
  gPreferences.batchSubFolders = 0;
  ui.ops.AskText = AnswerPrompt;
  ui.ops.ShowErrorReport = RecordReport;
  // The first answer is refused, which gives one report and a second prompt; the second opens the
  // file. That makes two prompts and one report in all.
  gAnswers = {"wrong", "korvalin"};
  gReports.clear();
  RunConfirmedFolderBatch();
  EXPECT_EQ(gPrompts.size(), 2u);
  EXPECT_EQ(gReports.size(), 1u);
  EXPECT_TRUE(fs::exists(src / "locked.svg"));
  EXPECT_EQ(gFolderBatch.processed, 2);  // a.pdf and locked.pdf
}

TEST_F(FolderBatch, HierarchyMirrorsTheTreeIntoADestinationInsideTheSource) {
  gPreferences.batchCreateHierarchy = 1;
  // The destination lies inside the source, so the walk itself comes across it and has to pass it
  // over.
  fs::create_directory(src / "out");
  SetDestination(src / "out");
  RunConfirmedFolderBatch();
  EXPECT_EQ(Files(src / "out", ".svg"), (std::vector<std::string>{"a.svg", "sub/b.svg"}));
  // Folders that are passed over must not be mirrored either, not even as empty ones.
  EXPECT_FALSE(fs::exists(src / "out" / "out"));
  EXPECT_FALSE(fs::exists(src / "out" / "(old)"));
  EXPECT_FALSE(fs::exists(src / "out" / "loop"));
  // A second batch finds the first one's exports in the destination but
  // never scans them as sources.
  RunConfirmedFolderBatch();
  // The count is again a, damaged, locked and sub/b. It is not 8, so a batch starts its counts
  // afresh.
  EXPECT_EQ(gFolderBatch.scanned, 4);
}

TEST_F(FolderBatch, WithoutHierarchyEveryExportGoesToTheDestination) {
  fs::create_directory(root / "out");
  SetDestination(root / "out");
  RunConfirmedFolderBatch();
  // The export of sub/b.pdf lands directly in the destination as b.svg, without its folder.
  EXPECT_EQ(Files(root / "out", ".svg"), (std::vector<std::string>{"a.svg", "b.svg"}));
}

TEST_F(FolderBatch, SubFoldersAreLeftWhenNotAsked) {
  gPreferences.batchSubFolders = 0;
  gPreferences.batchSameFolder = 1;
  // ProcessFolder is called directly here, without the batch around it, so the counts are cleared
  // by hand.
  gFolderBatch = {};
  EXPECT_EQ(ProcessFolder(0, src.c_str(), "", false), 0);
  EXPECT_EQ(gFolderBatch.scanned, 3);
  // The damaged and the locked file are included, so being counted does not mean that a file can
  // be exported.
  EXPECT_EQ(gFolderBatch.toProcess, 3);
}

TEST_F(FolderBatch, TheCountingPassCountsOnlyFilesPassingTheSizeAndExportTests) {
  // One byte under the limit is converted, the limit itself is skipped.
  const std::string pdf = ReadWhole(src / "a.pdf");
  fs::create_directory(root / "sized");
  // The limit of 1024 set below is in KiB, that is 1024 * 1024 = 1048576 bytes. Newlines pad
  // small.pdf to 1048575 bytes and large.pdf to 1048576. The fixture has to be smaller than that,
  // as the subtraction is unsigned and would wrap round.
  ASSERT_TRUE(WriteBytes((root / "sized" / "small.pdf").string(),
                         pdf + std::string(1048575 - pdf.size(), '\n')));
  ASSERT_TRUE(WriteBytes((root / "sized" / "large.pdf").string(),
                         pdf + std::string(1048576 - pdf.size(), '\n')));
  ASSERT_TRUE(WriteBytes((root / "sized" / "done.pdf").string(), pdf));
  ASSERT_TRUE(WriteBytes((root / "sized" / "done.svg").string(), "<svg/>"));
  Preferences& p = gPreferences;
  std::snprintf(p.batchSourceFolder, sizeof p.batchSourceFolder, "%s", (root / "sized").c_str());
  p.batchSameFolder = 1;
  p.batchMaxFileSize = 1024;
  p.batchOnlyIfNotExist = 1;
  RunConfirmedFolderBatch();
  // Of the three scanned files, large.pdf fails the size test and done.pdf already has its export,
  // which leaves small.pdf.
  EXPECT_EQ(gFolderBatch.total, 1);
  EXPECT_EQ(gFolderBatch.scanned, 3);
  EXPECT_EQ(gFolderBatch.processed, 1);
  EXPECT_TRUE(fs::exists(root / "sized" / "small.svg"));
  EXPECT_FALSE(fs::exists(root / "sized" / "large.svg"));
  // The placeholder content shows that the existing export was not written again.
  EXPECT_EQ(ReadWhole(root / "sized" / "done.svg"), "<svg/>");
}

TEST_F(FolderBatch, ALimitAbove32767KiBReadsAsUnsigned) {
  gPreferences.batchSameFolder = 1;
  // In 16 signed bits 40000 becomes 40000 - 65536 = -25536. Taken as negative, the limit would lie
  // below the size of every file; read as unsigned it is 40000 KiB again, and all four files pass.
  gPreferences.batchMaxFileSize = static_cast<int16_t>(40000);  // as "%hd" reads 40000
  gFolderBatch = {};
  ProcessFolder(0, src.c_str(), "", false);
  EXPECT_EQ(gFolderBatch.toProcess, 4);
}

TEST_F(FolderBatch, AStopEndsTheScan) {
  gPreferences.batchSameFolder = 1;
  // The user stops while the second entry is looked at: "(old)" was passed
  // over, a.pdf counted, and nothing after it.
  // The click on the batch dialog's Cancel, confirmed with yes.
  static int checks;
  // The lambdas below capture nothing, so the counter has to be static. It keeps its value when
  // the test is repeated in one process, hence the reset.
  checks = 0;
  static const ProgressDisplayOps cancelOnSecondCheck = [] {
    // The current display is copied and only the opening and the cancel poll are replaced.
    ProgressDisplayOps ops = *ProgressDisplay();
    ops.OpenDialog = [] { return true; };
    ops.PollDialogCancel = [] { return ++checks == 2; };
    return ops;
  }();
  const ProgressDisplayOps* previousDisplay = SetProgressDisplay(&cancelOnSecondCheck);
  SetStandardAlertScript([](int16_t, const char*, int16_t) -> int16_t { return 1; });
  FolderBatchFlag = 1;
  BeginProgress(0, 0, kFolderBatchProgressOwner);
  ShowProgressDialog();
  gMouseButtonState = 1;
  gFolderBatch = {};
  // A stopped scan returns -1, where a finished one returns 0.
  EXPECT_EQ(ProcessFolder(0, src.c_str(), "", false), -1);
  EXPECT_EQ(gFolderBatch.scanned, 1);
  gMouseButtonState = 0;
  // The dialog is reset while the replaced display is still installed; the previous display goes
  // back last.
  ResetProgressDialogs();
  SetStandardAlertScript(nullptr);
  SetProgressDisplay(previousDisplay);
}

TEST_F(FolderBatch, TheDialogChecksNameTheMissingSetting) {
  const std::string missing = (root / "missing").string();
  struct Case {
    const char* source;
    const char* destination;
    uint8_t sameFolder;
    int16_t entry;
    const char* folder;
  } cases[] = {
      {"", "", 0, 7, nullptr},
      {missing.c_str(), "", 1, 6, missing.c_str()},
      {src.c_str(), "", 1, 0, nullptr},
      {src.c_str(), "", 0, 8, nullptr},
      {src.c_str(), missing.c_str(), 0, 6, missing.c_str()},
      {src.c_str(), root.c_str(), 0, 0, nullptr},
  };
  // The result names the entry at fault, or is 0 when all is well: 7 for an empty source, 8 for an
  // empty destination, 6 for a folder that does not exist, which is then also handed back. With
  // batchSameFolder set, an empty destination is accepted.
  for (const Case& c : cases) {
    std::snprintf(gPreferences.batchSourceFolder, sizeof gPreferences.batchSourceFolder, "%s",
                  c.source);
    std::snprintf(gPreferences.batchDestFolder, sizeof gPreferences.batchDestFolder, "%s",
                  c.destination);
    gPreferences.batchSameFolder = c.sameFolder;
    const char* folder = nullptr;
    EXPECT_EQ(CheckFolderBatchSettings(&folder), c.entry) << c.source << " " << c.destination;
    // A null folder is compared as an empty string, since a std::string must not be built from a
    // null pointer.
    EXPECT_EQ(folder ? std::string(folder) : "", c.folder ? std::string(c.folder) : "");
  }
  // A batch whose settings fail writes nothing.
  gPreferences.batchSameFolder = 0;
  std::snprintf(gPreferences.batchDestFolder, sizeof gPreferences.batchDestFolder, "%s",
                missing.c_str());
  RunConfirmedFolderBatch();
  EXPECT_TRUE(Files(src, ".svg").empty());
}

TEST(CompareFilesTest, EqualOnlyWhenEveryByteIs) {
  const std::string folder = MakeTestFolder("korvalin-compare");
  const std::string a = folder + "/a", b = folder + "/b", c = folder + "/c", d = folder + "/d";
  WriteBytes(a, "abc");
  WriteBytes(b, "abc");
  WriteBytes(c, "abd");
  // This is a strict prefix of a, so a comparison that stopped at the shorter end would wrongly
  // find them equal. File c has the same length as a and differs in its last byte.
  WriteBytes(d, "ab");
  EXPECT_TRUE(CompareFiles(a.c_str(), b.c_str()));
  EXPECT_FALSE(CompareFiles(a.c_str(), c.c_str()));
  EXPECT_FALSE(CompareFiles(a.c_str(), d.c_str()));
  EXPECT_FALSE(CompareFiles(a.c_str(), (folder + "/missing").c_str()));
  RemoveTestFolder(folder);
}

}  // namespace folder_batch_test
