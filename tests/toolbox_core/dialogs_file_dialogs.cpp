// The file and folder dialogs, answered by a scripted provider: the reply
// gets the chosen file's folder ID and name, each dialog remembers its last
// folder and the open dialog its last filter, failures are reported and
// send the next dialog to the program folder, and without a display every
// dialog is cancelled.
#include <deque>
#include <string>
#include <vector>

#include "platform/dialog_replies_table.h"
#include "tests/toolbox_core/files_test_support.h"
#include "tests/toolbox_core/pump_test_support.h"
#include "toolbox/core/dialogs.h"
#include "toolbox/core/startup.h"

namespace dialogs_file_dialogs {

// Tests queue Answers in gScript, call one of the dialog functions, and the provider Scripted
// records the request in gAsked and pops one answer into the reply. The checks then look at three
// places: the caller's reply, the recorded requests, and the globals that carry state from one
// dialog to the next. A dialog for which nothing was queued counts as cancelled, and many tests
// rely on that when only the request matters. The fixture installs the provider and points the
// folders at scratch ones before each test, then puts the former values back.
struct Answer {
  PlatformDialogResult result;
  std::string path;
  int32_t filterIndex;
  uint32_t errorCode;
};

// Holds copies of the request's strings, so that a test can still read them after the dialog
// function has returned.
struct Asked {
  PlatformDialogKind kind;
  std::string title;
  std::string initialDirectory;
  std::vector<std::string> patterns;
  int32_t filterIndex;
  std::string proposedName;
};

// Answers are used up from the front, one for each dialog shown. Both containers outlive a single
// test, so SetUp empties them.
std::deque<Answer> gScript;
std::vector<Asked> gAsked;

PlatformDialogResult Scripted(const PlatformDialogRequest* request, PlatformDialogReply* reply) {
  // The patterns start empty and are filled by the loop below. A null proposedName is stored as an
  // empty string, since a std::string can't be built from null.
  Asked asked{request->kind, request->title, request->initialDirectory, {}, request->filterIndex,
              request->proposedName ? request->proposedName : ""};
  for (int32_t i = 0; i < request->filterCount; ++i) asked.patterns.push_back(request->filterPatterns[i]);
  gAsked.push_back(asked);
  // The request is already recorded here, so a cancelled dialog still counts in gAsked. The reply
  // is left untouched.
  if (gScript.empty()) return PlatformDialogResult::kCancelled;
  // Copied before pop_front, which destroys the queued element.
  const Answer answer = gScript.front();
  gScript.pop_front();
  // A path longer than the reply's array is cut, with its closing NUL kept.
  std::snprintf(reply->path, sizeof reply->path, "%s", answer.path.c_str());
  reply->filterIndex = answer.filterIndex;
  reply->errorCode = answer.errorCode;
  return answer.result;
}

const PlatformDialogOps kScripted = {Scripted};

class DialogTest : public PumpTest {
 protected:
  void SetUp() override {
    // The base class is set up first and torn down last, so its state is there as long as this
    // fixture works.
    PumpTest::SetUp();
    gScript.clear();
    gAsked.clear();
    // The former provider is kept so that TearDown can install it again.
    previousDialogs_ = SetPlatformDialogs(&kScripted);
    scratch_.MakeFolder("scores");
    scratch_.MakeFolder("exports");
    scratch_.MakeFolder("program");
    // A failed dialog sends the next one to this folder, so it is saved and pointed at a scratch
    // folder the tests can name.
    savedProgram_ = gProgramFolder;
    std::snprintf(gProgramFolder, sizeof gProgramFolder, "%s", (scratch_ / "program").c_str());
    savedOpen_ = gOpenDialogFolder;
    savedSave_ = gSaveDialogFolder;
    std::snprintf(savedPattern_, sizeof savedPattern_, "%s", gLastFilterPattern);
    // With no remembered pattern the first open dialog asks for filter index 0. A pattern left by
    // an earlier test could select another one.
    gLastFilterPattern[0] = 0;
    // Gives the open and the save dialog the same known start. Tests then see which of the two has
    // moved away from "scores".
    SetDialogInitialFolders(IdOf("scores"));
  }
  void TearDown() override {
    SetPlatformDialogs(previousDialogs_);
    std::snprintf(gProgramFolder, sizeof gProgramFolder, "%s", savedProgram_.c_str());
    gOpenDialogFolder = savedOpen_;
    gSaveDialogFolder = savedSave_;
    std::snprintf(gLastFilterPattern, sizeof gLastFilterPattern, "%s", savedPattern_);
    PumpTest::TearDown();
  }

  // Finds the ID by making the folder current, asking for the current folder's ID and going back.
  // The folder must already exist under the scratch folder. Going back matters because one test
  // checks that a dialog leaves the current folder alone.
  int32_t IdOf(const std::string& folder) {
    std::string remembered = Current();
    SetCurrentDirectoryUtf8((scratch_ / folder).c_str());
    int32_t id = 0;
    GetCurrentFolder(nullptr, nullptr, &id);
    SetCurrentDirectoryUtf8(remembered.c_str());
    return id;
  }
  static std::string Current() {
    char path[kMaxLayerPath + 1];
    GetCurrentDirectoryUtf8(path, sizeof path);
    return path;
  }
  // Queues a confirmed answer. The filter index counts from 1: with three filters, 2 means the
  // second pattern.
  static void Confirm(const std::string& path, int32_t filterIndex = 1) {
    gScript.push_back({PlatformDialogResult::kConfirmed, path, filterIndex, 0});
  }
  // Queues a failure with an empty path. Only the error code reaches the code under test with a
  // meaning.
  static void Fail(uint32_t code) { gScript.push_back({PlatformDialogResult::kFailed, "", 0, code}); }

  ScratchFolder scratch_;
  const PlatformDialogOps* previousDialogs_ = nullptr;
  std::string savedProgram_;
  int32_t savedOpen_ = 0, savedSave_ = 0;
  char savedPattern_[260];
  Point where_ = {40, 30};
};

TEST_F(DialogTest, AConfirmedOpenFillsTheReplyAndKeepsTheCurrentFolder) {
  const std::string before = Current();
  Confirm(scratch_ / "exports/song.pdf");
  StandardFileReply reply;
  // The filter text is a run of name and pattern pairs, each part closed by a bar.
  StandardGetFileW("Open a score", "PDF|*.pdf|", where_, &reply);
  EXPECT_EQ(reply.good, 1);
  EXPECT_STREQ(reply.fileName, "song.pdf");
  EXPECT_EQ(reply.folderID, IdOf("exports"));
  // The chosen file lies in "exports", yet the process must still be in the folder it was in
  // before the call.
  EXPECT_EQ(Current(), before);
  ASSERT_EQ(gAsked.size(), 1u);
  EXPECT_EQ(gAsked[0].kind, PlatformDialogKind::kOpenFile);
  EXPECT_EQ(gAsked[0].title, "Open a score");
  EXPECT_EQ(gAsked[0].initialDirectory, scratch_ / "scores");
}

// The first open is confirmed in "exports", so the second one starts there. The save dialog still
// starts in "scores", because its folder is remembered apart.
TEST_F(DialogTest, EachDialogRemembersItsOwnLastFolder) {
  Confirm(scratch_ / "exports/song.pdf");
  StandardFileReply reply;
  StandardGetFileA("Open", nullptr, where_, &reply);
  StandardGetFileA("Open", nullptr, where_, &reply);  // cancelled
  StandardPutFileA("Save as", "copy.kvs", where_, &reply);
  ASSERT_EQ(gAsked.size(), 3u);
  EXPECT_EQ(gAsked[1].initialDirectory, scratch_ / "exports");
  EXPECT_EQ(gAsked[2].initialDirectory, scratch_ / "scores");
  // The second open was cancelled, and that must not change the remembered folder.
  EXPECT_EQ(gOpenDialogFolder, IdOf("exports"));
}

TEST_F(DialogTest, ACancelledDialogLeavesGoodAtZero) {
  StandardFileReply reply;
  // Set beforehand so that the zero checked below must have been written by the dialog function.
  reply.good = 1;
  StandardPutFileW("Save", "a.kvs", where_, &reply);
  EXPECT_EQ(reply.good, 0);
  EXPECT_EQ(gSaveDialogFolder, IdOf("scores"));
  // Cancelling is no failure, so no alert is shown.
  EXPECT_TRUE(LayerRecorder::alerts.empty());
}

TEST_F(DialogTest, WithoutADisplayEveryDialogIsCancelled) {
  // Takes the scripted provider away. TearDown installs the former one whatever this test leaves.
  SetPlatformDialogs(nullptr);
  StandardFileReply reply;
  reply.good = 1;
  StandardGetFileW("Open", nullptr, where_, &reply);
  EXPECT_EQ(reply.good, 0);
  StandardPutFileA("Save", "x", where_, &reply);
  EXPECT_EQ(reply.good, 0);
  // Filled beforehand to show that a folder dialog without a choice empties the caller's path.
  char path[kFolderPathSize] = "unchanged";
  EXPECT_FALSE(ChooseFolderDialog("/tmp", path));
  EXPECT_STREQ(path, "");
}

TEST_F(DialogTest, ConfirmingAnEmptyNameShowsTheDialogAgain) {
  // A path that ends in a slash has a folder but no file name. The function asks again within the
  // same call, so this one call uses up both answers.
  Confirm(scratch_ / "exports/");
  Confirm(scratch_ / "exports/b.pdf");
  StandardFileReply reply;
  StandardGetFileW("Open", nullptr, where_, &reply);
  EXPECT_EQ(gAsked.size(), 2u);
  EXPECT_EQ(reply.good, 1);
  EXPECT_STREQ(reply.fileName, "b.pdf");
}

TEST_F(DialogTest, TheOpenDialogStartsOnTheFilterChosenLast) {
  const char* filter = "PDF files|*.pdf|Scores|*.kvs;*.mus|All|*.*|";
  // Index 2 picks "*.kvs;*.mus". The pattern text is remembered, not the index, and the next call
  // finds it again as the second of the three filters.
  Confirm(scratch_ / "exports/a.kvs", 2);
  StandardFileReply reply;
  StandardGetFileW("Open", filter, where_, &reply);
  EXPECT_STREQ(gLastFilterPattern, "*.kvs;*.mus");
  // Nothing is queued any more, so this dialog is cancelled. It is shown only to record its
  // starting filter.
  StandardGetFileW("Open", filter, where_, &reply);
  ASSERT_EQ(gAsked.size(), 2u);
  EXPECT_EQ(gAsked[0].filterIndex, 0);
  EXPECT_EQ(gAsked[1].filterIndex, 2);
  EXPECT_EQ(gAsked[1].patterns, (std::vector<std::string>{"*.pdf", "*.kvs;*.mus", "*.*"}));
}

// The open dialog gets a null filter and the save function takes none at all. Both must offer the
// single pattern "*.*".
TEST_F(DialogTest, WithoutAFilterEveryFileIsShown) {
  StandardFileReply reply;
  StandardGetFileA("Open", nullptr, where_, &reply);
  StandardPutFileW("Save", "x", where_, &reply);
  ASSERT_EQ(gAsked.size(), 2u);
  EXPECT_EQ(gAsked[0].patterns, std::vector<std::string>{"*.*"});
  EXPECT_EQ(gAsked[1].patterns, std::vector<std::string>{"*.*"});
}

struct Failure {
  bool save;
  bool wide;
  const char* text;
};

class DialogFailures : public DialogTest, public ::testing::WithParamInterface<Failure> {};

TEST_P(DialogFailures, AreReportedAndSendTheNextDialogToTheProgramFolder) {
  const Failure f = GetParam();
  // Both cases call the functions ending in A. This flag alone decides whether the alert says
  // ACHAR or WCHAR.
  WideFileApi = f.wide ? 1 : 0;
  // The alert shows the code in hexadecimal without a prefix, so 0x3001 reads as 3001.
  Fail(0x3001);
  StandardFileReply reply;
  reply.good = 1;
  auto run = [&] {
    if (f.save) StandardPutFileA("Save", "x.kvs", where_, &reply);
    else StandardGetFileA("Open", nullptr, where_, &reply);
  };
  run();
  EXPECT_EQ(reply.good, 0);
  // A remembered folder of -1 marks the failure. The next dialog of that kind then starts in the
  // program folder.
  EXPECT_EQ(f.save ? gSaveDialogFolder : gOpenDialogFolder, -1);
  EXPECT_EQ(LayerRecorder::alerts, std::vector<std::string>{f.text});
  // This second dialog is cancelled, as the script is empty. It serves to record where it starts.
  run();
  // Reset before the ASSERT, which would leave the function on failure and let the flag reach
  // later tests.
  WideFileApi = 0;
  ASSERT_EQ(gAsked.size(), 2u);
  EXPECT_EQ(gAsked[1].initialDirectory, scratch_ / "program");
}

INSTANTIATE_TEST_SUITE_P(
    Variants, DialogFailures,
    ::testing::Values(
        Failure{false, false, "G-ACHAR - Erreur d'ouverture de la boite de selection de fichier : 3001"},
        Failure{false, true, "G-WCHAR - Erreur d'ouverture de la boite de selection de fichier : 3001"},
        Failure{true, false, "P-ACHAR - Erreur d'ouverture de la boite de selection de fichier : 3001"},
        Failure{true, true, "P-WCHAR - Erreur d'ouverture de la boite de selection de fichier : 3001"}));

TEST_F(DialogTest, AnInvalidSaveNameWritesTheDiagnosticFile) {
  scratch_.MakeFolder("settings");
  const int32_t savedSettings = gProgramFolders.userSettings;
  // The diagnostic file goes to the user settings folder, so that is moved into the scratch folder
  // for the one call.
  gProgramFolders.userSettings = IdOf("settings");
  Fail(kDialogInvalidFileName);
  StandardFileReply reply;
  StandardPutFileW("Save as", "name", where_, &reply);
  gProgramFolders.userSettings = savedSettings;
  const std::string dump = scratch_.Read(std::string("settings/") + kSaveDialogDiagnosticFile);
  // The wide dialog marks its dump as UTF-8.
  EXPECT_EQ(dump.rfind("\xEF\xBB\xBFlStructSize=", 0), 0u);
  EXPECT_NE(dump.find("lpstrTitle=Save as\n"), std::string::npos);
  EXPECT_NE(dump.find("lpstrFile=name\n"), std::string::npos);
  // A missing default extension is written as the word NULL.
  EXPECT_NE(dump.find("lpstrDefExt=NULL\n"), std::string::npos);
  // This error code raises two alerts, where the other failures tested here raise one.
  EXPECT_EQ(LayerRecorder::alerts.size(), 2u);
}

struct ProposedName {
  const char* given;
  const char* shown;
};

class ProposedNames : public DialogTest, public ::testing::WithParamInterface<ProposedName> {};

// Each character is replaced by exactly one other, so the length in characters stays the same:
// "x\ty\n" becomes "x y " with a blank at its end. Accented letters pass unchanged, and a
// combining accent is not merged with its letter.
TEST_P(ProposedNames, ShowUnderscoresForReservedCharactersAndBlanksForControls) {
  StandardFileReply reply;
  StandardPutFileW("Save", GetParam().given, where_, &reply);
  ASSERT_EQ(gAsked.size(), 1u);
  EXPECT_EQ(gAsked[0].proposedName, GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Names, ProposedNames,
                         ::testing::Values(ProposedName{"a:b/c*d", "a_b_c_d"},
                                           ProposedName{"x\ty\n", "x y "},
                                           ProposedName{"\\?\"<>|", "______"},
                                           ProposedName{"Éte\xCC\x81 été.kvs", "Éte\xCC\x81 été.kvs"}));

// The first two fields are the folder passed in and the one the provider must see. The last two
// are the folder picked and the path the caller must get.
struct FolderChoice {
  const char* initial;
  const char* given;
  const char* chosen;
  const char* result;
};

class FolderChoices : public DialogTest, public ::testing::WithParamInterface<FolderChoice> {};

// The root is the exception: "/" keeps its only slash on the way in and gains no second one on the
// way out. An empty start stays empty.
TEST_P(FolderChoices, StartWithoutTheTrailingSlashAndEndWithIt) {
  const FolderChoice c = GetParam();
  Confirm(c.chosen);
  char path[kFolderPathSize];
  EXPECT_TRUE(ChooseFolderDialog(c.initial, path));
  ASSERT_EQ(gAsked.size(), 1u);
  EXPECT_EQ(gAsked[0].kind, PlatformDialogKind::kChooseFolder);
  EXPECT_EQ(gAsked[0].initialDirectory, c.given);
  EXPECT_STREQ(path, c.result);
}

INSTANTIATE_TEST_SUITE_P(Paths, FolderChoices,
                         ::testing::Values(FolderChoice{"/", "/", "/srv", "/srv/"},
                                           FolderChoice{"/home/ann/", "/home/ann", "/home/ann/", "/home/ann/"},
                                           FolderChoice{"/home/ann", "/home/ann", "/", "/"},
                                           FolderChoice{"", "", "/data/scores", "/data/scores/"}));

TEST_F(DialogTest, AFolderPathTooLongForTheCallerIsNotChosen) {
  // The slash and kFolderPathSize letters make one byte more than the caller's array holds, even
  // before a trailing slash and the NUL.
  Confirm("/" + std::string(kFolderPathSize, 'f'));
  char path[kFolderPathSize];
  EXPECT_FALSE(ChooseFolderDialog("/", path));
}

TEST_F(DialogTest, AFileNameTooLongForTheReplyFailsTheDialog) {
  // The provider confirms, but the 800-letter name does not fit the reply. That counts as a
  // failure and not as a cancel: one alert is shown and the remembered folder becomes -1.
  Confirm(scratch_ / "exports/" + std::string(800, 'n'));
  StandardFileReply reply;
  StandardGetFileW("Open", nullptr, where_, &reply);
  EXPECT_EQ(reply.good, 0);
  EXPECT_EQ(gOpenDialogFolder, -1);
  EXPECT_EQ(LayerRecorder::alerts.size(), 1u);
}

TEST_F(DialogTest, TheNarrowOpenDialogShowsItsMacRomanTitleAsUtf8) {
  StandardFileReply reply;
  // Byte 8E is é in Mac Roman and becomes C3 A9 in UTF-8. The literal is split because the c of
  // "crite" would otherwise be read as a further hexadecimal digit.
  StandardGetFileA("Ouvrir une partition \x8E" "crite", nullptr, where_, &reply);
  ASSERT_EQ(gAsked.size(), 1u);
  EXPECT_EQ(gAsked[0].title, "Ouvrir une partition \xC3\xA9" "crite");
}

}  // namespace dialogs_file_dialogs
