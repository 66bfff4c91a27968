// The application's file dialogs, answered by a scripted provider: full
// paths handed back and their folder made current, cancelled dialogs that
// change nothing, the filter built from extensions, the remembered folders
// by slot, and the path pop-up of a document window's title.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "app/shell/file_dialogs.h"
#include "app/preferences/preferences.h"
#include "app/shell/application_folders.h"
#include "platform/dialog_replies_table.h"
#include "platform/folders_posix.h"
#include "tests/app/folders_test_support.h"
#include "toolbox/core/dialogs.h"
#include "toolbox/core/folders.h"

namespace file_dialogs_test {

namespace fs = std::filesystem;

// The strings are copied because the pointers in a request need not outlive the dialog call.
struct Asked {
  PlatformDialogKind kind;
  std::string initialDirectory;
  std::vector<std::string> descriptions;
  std::vector<std::string> patterns;
  std::string proposedName;
};

std::deque<std::string> gConfirmed;  // each answer confirms this path
std::vector<Asked> gAsked;

// Every request is recorded, also one that ends in a cancel. With gConfirmed empty the dialog is
// cancelled; otherwise the front path is used up, so a test queues one path for each dialog it
// wants confirmed. Null strings in the request are recorded as empty ones.
PlatformDialogResult Scripted(const PlatformDialogRequest* request, PlatformDialogReply* reply) {
  Asked asked{request->kind, request->initialDirectory ? request->initialDirectory : "", {}, {},
              request->proposedName ? request->proposedName : ""};
  for (int32_t i = 0; i < request->filterCount; ++i) {
    asked.descriptions.push_back(request->filterDescriptions[i]);
    asked.patterns.push_back(request->filterPatterns[i]);
  }
  gAsked.push_back(asked);
  reply->path[0] = 0;
  reply->filterIndex = 1;
  reply->errorCode = 0;
  if (gConfirmed.empty()) return PlatformDialogResult::kCancelled;
  std::snprintf(reply->path, sizeof reply->path, "%s", gConfirmed.front().c_str());
  gConfirmed.pop_front();
  return PlatformDialogResult::kConfirmed;
}
const PlatformDialogOps kScripted = {Scripted};

// The path comes back with a final '/', which the expected values below include.
std::string CurrentFolder() {
  char path[kFolderPathSize];
  GetCurrentFolder(nullptr, path, nullptr);
  return path;
}

class FileDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    gConfirmed.clear();
    gAsked.clear();
    previous_ = SetPlatformDialogs(&kScripted);
    // Both values are read before SetDialogInitialFolders(0), so TearDown puts back what stood
    // there before the test.
    savedOpen_ = gOpenDialogFolder;
    savedSave_ = gSaveDialogFolder;
    SetDialogInitialFolders(0);
    fs::create_directories(home_.Home() + "/scores");
    ScratchHome::WriteFile(home_.Home() + "/scores/My score.pdf", "%PDF");
  }
  void TearDown() override {
    SetPlatformDialogs(previous_);
    gOpenDialogFolder = savedOpen_;
    gSaveDialogFolder = savedSave_;
  }

  ScratchHome home_;

 private:
  const PlatformDialogOps* previous_ = nullptr;
  int32_t savedOpen_ = 0, savedSave_ = 0;
};

TEST(OpenDialogFilter, IsBuiltFromTheExtensions) {
  struct Case {
    const char* extensions;
    const char* filter;
  };
  // The text before the first '|' is the description, left empty here, and the patterns follow up
  // to the closing '|'. In "pdf, mxl ,xml" the spaces around a name are dropped, and in
  // "pdf,,xml," the empty items are. When no name remains, as in " , ", the filter is empty and
  // not a pair of bars around nothing.
  const Case cases[] = {
      {"pdf", "|*.pdf|"},
      {"pdf,xml", "|*.pdf;*.xml|"},
      {"pdf, mxl ,xml", "|*.pdf;*.mxl;*.xml|"},
      {"pdf,,xml,", "|*.pdf;*.xml|"},
      {"", ""},
      {nullptr, ""},
      {" , ", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OpenDialogFilter(c.extensions), c.filter) << (c.extensions ? c.extensions : "null");
}

TEST_F(FileDialogs, OpenGivesTheFullPathAndEntersItsFolder) {
  const std::string chosen = home_.Home() + "/scores/My score.pdf";
  gConfirmed.push_back(chosen);
  // The old content must be replaced as a whole and play no part in the result.
  char path[kFolderPathSize] = "left over";
  ASSERT_TRUE(ChooseFileToOpen(path, "pdf,xml"));
  EXPECT_EQ(std::string(path), chosen);
  EXPECT_EQ(CurrentFolder(), home_.Home() + "/scores/");
  ASSERT_EQ(gAsked.size(), 1u);
  EXPECT_EQ(gAsked[0].kind, PlatformDialogKind::kOpenFile);
  EXPECT_EQ(gAsked[0].descriptions, std::vector<std::string>{""});
  // The two extensions form one filter with two patterns, not two filters to choose between.
  EXPECT_EQ(gAsked[0].patterns, std::vector<std::string>{"*.pdf;*.xml"});

  // Without extensions every file is offered.
  gConfirmed.push_back(chosen);
  ASSERT_TRUE(ChooseFileToOpen(path, nullptr));
  EXPECT_EQ(gAsked.back().patterns, std::vector<std::string>{"*.*"});
}

TEST_F(FileDialogs, SaveProposesTheNameAndGivesTheChosenPath) {
  fs::create_directories(home_.Home() + "/exports");
  char path[kFolderPathSize];
  std::snprintf(path, sizeof path, "%s", (home_.Home() + "/scores/My score.pdf").c_str());
  // The chosen folder differs from that of the proposed file, so the current folder checked below
  // shows that the choice counts and not the path passed in.
  const std::string chosen = home_.Home() + "/exports/copy.pdf";
  gConfirmed.push_back(chosen);
  ASSERT_TRUE(ChooseFileToSave(path));
  EXPECT_EQ(std::string(path), chosen);
  EXPECT_EQ(CurrentFolder(), home_.Home() + "/exports/");
  ASSERT_EQ(gAsked.size(), 1u);
  EXPECT_EQ(gAsked[0].kind, PlatformDialogKind::kSaveFile);
  // Of the full path passed in, only the last component is proposed as the name.
  EXPECT_EQ(gAsked[0].proposedName, "My score.pdf");
}

TEST_F(FileDialogs, FolderChoiceStartsAtThePathAndEndsInASeparator) {
  fs::create_directories(home_.Home() + "/exports");
  char path[kFolderPathSize];
  std::snprintf(path, sizeof path, "%s/scores/", home_.Home().c_str());
  // The dialog answers without a final '/', and ChooseFolder must add it. In the other direction,
  // the path passed in ends in '/' and reaches the dialog without it.
  gConfirmed.push_back(home_.Home() + "/exports");
  ASSERT_TRUE(ChooseFolder(path));
  EXPECT_EQ(std::string(path), home_.Home() + "/exports/");
  ASSERT_EQ(gAsked.size(), 1u);
  EXPECT_EQ(gAsked[0].kind, PlatformDialogKind::kChooseFolder);
  EXPECT_EQ(gAsked[0].initialDirectory, home_.Home() + "/scores");
}

TEST_F(FileDialogs, CancelledDialogsChangeNothing) {
  const std::string before = CurrentFolder();
  const std::string given = home_.Home() + "/scores/My score.pdf";
  char path[kFolderPathSize];

  // The buffer is still uninitialised here, so the empty string checked next must have been
  // written by the cancelled call. The save and folder dialogs behave differently: on a cancel
  // they leave the caller's path as it was.
  EXPECT_FALSE(ChooseFileToOpen(path, "pdf"));
  EXPECT_STREQ(path, "");
  std::snprintf(path, sizeof path, "%s", given.c_str());
  EXPECT_FALSE(ChooseFileToSave(path));
  EXPECT_EQ(std::string(path), given);
  EXPECT_FALSE(ChooseFolder(path));
  EXPECT_EQ(std::string(path), given);
  // All three dialogs were really shown, so each false comes from the cancel and not from an
  // earlier refusal.
  EXPECT_EQ(gAsked.size(), 3u);
  EXPECT_EQ(CurrentFolder(), before);
}

TEST_F(FileDialogs, PathTooLongForTheCallerIsRefusedWithAMessage) {
  // A folder and a name that each fit, but not together.
  std::string folder = home_.Home();
  while (folder.size() < 600) folder += "/" + std::string(100, 'f');
  fs::create_directories(folder);
  // The loop above adds 101 characters at a time until the folder has at least 600. From a home of
  // 30 characters it takes six steps to 636, and the separator, 200 letters and ".pdf" add 205
  // more, which makes 841. The long path is built from several components because file systems
  // commonly limit a single name to 255 bytes.
  const std::string chosen = folder + "/" + std::string(200, 'n') + ".pdf";
  ScratchHome::WriteFile(chosen, "%PDF");
  // These two asserts check the premise of the test: the folder with its separator fits the
  // buffer, while the whole path is over the limit. Should either constant change, the test stops
  // here and does not pass for the wrong reason.
  ASSERT_LT(folder.size() + 1, kFolderPathSize);
  ASSERT_GT(chosen.size(), kMaxFolderPath);

  const std::string before = CurrentFolder();
  gConfirmed.push_back(chosen);
  char path[kFolderPathSize];
  EXPECT_FALSE(ChooseFileToOpen(path, "pdf"));
  EXPECT_STREQ(path, "");
  // A refused path must not leave its folder entered.
  EXPECT_EQ(CurrentFolder(), before);
  // This is an ASSERT because calling back() on an empty container is undefined.
  ASSERT_FALSE(ReportRecorder::Alerts().empty());
  EXPECT_NE(ReportRecorder::Alerts().back().find("too long"), std::string::npos);
}

// The remembered folders are the preferences' slots, and remembering one
// saves the preferences.
TEST_F(FileDialogs, RememberedFoldersBySlot) {
  const Preferences saved = gPreferences;
  ASSERT_TRUE(SetUpApplicationFolders());
  // Emptying all the slots makes slot 0 a true empty slot for the loop further down.
  for (auto& slot : gPreferences.fileSelectorFolders) slot[0] = 0;
  const std::string preferencesFile = home_.Settings() + kPreferencesFileName;
  // With the file removed, finding the folder in it later proves that RememberFileSelectorFolder
  // wrote the preferences.
  std::filesystem::remove(preferencesFile);

  const std::string scores = home_.Home() + "/scores/";
  SetCurrentFolderByName(scores.c_str(), kLayerVolume);
  RememberFileSelectorFolder(2);
  EXPECT_EQ(std::string(gPreferences.fileSelectorFolders[2]), scores);
  EXPECT_NE(ScratchHome::ReadFile(preferencesFile).find(scores), std::string::npos);

  // Moving away first gives EnterFileSelectorFolder a change to make; otherwise the check would
  // pass without it doing anything.
  SetCurrentFolderByName(home_.Install().c_str(), kLayerVolume);
  EXPECT_TRUE(EnterFileSelectorFolder(2));
  EXPECT_EQ(CurrentFolder(), scores);

  // An empty slot, a vanished folder and a slot outside the table change
  // nothing.
  SetCurrentFolderByName(home_.Install().c_str(), kLayerVolume);
  // The folder is read back through CurrentFolder so that later comparisons use the same form of
  // the path.
  const std::string install = CurrentFolder();
  std::snprintf(gPreferences.fileSelectorFolders[3], kFolderPathSize, "%s/gone/", home_.Home().c_str());
  // Slot 0 is empty, slot 3 names a folder that was never created, kFileSelectorSlotCount is one
  // past the end, and -1 lies before the start.
  for (int16_t slot : {0, 3, kFileSelectorSlotCount, -1}) {
    EXPECT_FALSE(EnterFileSelectorFolder(slot)) << slot;
    EXPECT_EQ(CurrentFolder(), install) << slot;
  }
  // The file is removed again so that its absence shows that a slot outside the table saves
  // nothing.
  std::filesystem::remove(preferencesFile);
  RememberFileSelectorFolder(kFileSelectorSlotCount);
  EXPECT_FALSE(std::filesystem::exists(preferencesFile));
  gPreferences = saved;
}

TEST(PathPopUp, ItemsAndTheFolderOfEachChoice) {
  const char* path = "/home/ana/scores/Bach.pdf";
  // The title comes first, then the folders from the innermost outwards, ending with "/" for an
  // absolute path.
  EXPECT_EQ(PathPopUpItems(path, "Bach.pdf"),
            (std::vector<std::string>{"Bach.pdf", "scores", "ana", "home", "/"}));
  struct Case {
    const char* path;
    int16_t choice;
    const char* folder;
  };
  // Choices count from 1, the title itself, which gives no folder. Choice 2 is the folder holding
  // the file, and each further one drops a component: for the first path, 3 gives "/home/ana/", 5
  // gives "/", and 6 is past the end and gives an empty string. A relative path has no root item,
  // so "scores/Bach.pdf" ends after choice 2. A doubled '/' counts as one separator.
  const Case cases[] = {
      {path, 2, "/home/ana/scores/"},
      {path, 3, "/home/ana/"},
      {path, 4, "/home/"},
      {path, 5, "/"},
      {path, 6, ""},
      {path, 1, ""},
      {path, 0, ""},
      {"/Bach.pdf", 2, "/"},
      {"/Bach.pdf", 3, ""},
      {"scores/Bach.pdf", 2, "scores/"},
      {"scores/Bach.pdf", 3, ""},
      {"/home//ana/Bach.pdf", 3, "/home/"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PathPopUpFolder(c.path, c.choice), c.folder) << c.path << " choice " << c.choice;
  // The first item is the title as given, which need not match the file's name.
  EXPECT_EQ(PathPopUpItems("scores/Bach.pdf", "Bach"),
            (std::vector<std::string>{"Bach", "scores"}));
}

// What the file browser was asked to show.
std::vector<std::vector<std::string>> gSpawned;
// The argument list ends with a null pointer. Returning true reports a successful start, though
// nothing is launched.
bool RecordSpawn(const char* const* argv) {
  std::vector<std::string> arguments;
  for (const char* const* a = argv; *a; ++a) arguments.push_back(*a);
  gSpawned.push_back(arguments);
  return true;
}

TEST(PathPopUp, ChoicesOpenTheFileBrowser) {
  ScratchHome home;
  const std::string folder = home.Home() + "/scores";
  fs::create_directories(folder);
  const std::string document = folder + "/Bach.pdf";
  ScratchHome::WriteFile(document, "%PDF");

  // The table is a copy of the current one with Spawn alone replaced, so the other folder calls go
  // on working as before.
  PlatformFolderOps recorder = *PlatformFolders();
  recorder.Spawn = RecordSpawn;
  const PlatformFolderOps* savedFolders = SetPlatformFolders(&recorder);

  struct Case {
    int16_t choice;
    std::vector<std::vector<std::string>> spawned;
  };
  // Choice 1, the title, opens the document's folder without a final '/', while the later choices
  // pass the folder with it, in the form PathPopUpFolder gives. Choice 0 stands for no choice and
  // starts nothing.
  const Case cases[] = {
      {0, {}},
      {1, {{"xdg-open", folder}}},
      {2, {{"xdg-open", folder + "/"}}},
      {3, {{"xdg-open", home.Home() + "/"}}},
  };
  for (const Case& c : cases) {
    gSpawned.clear();
    TakePathPopUpChoice(document.c_str(), c.choice);
    EXPECT_EQ(gSpawned, c.spawned) << "choice " << c.choice;
  }
  // The recorder is a local of this test, so the saved table must be back before it goes out of
  // scope.
  SetPlatformFolders(savedFolders);
}

TEST(PathPopUp, WithoutAMenuLayerNothingIsChosen) {
  const PlatformFolderOps* savedFolders = PlatformFolders();
  PlatformFolderOps recorder = *savedFolders;
  recorder.Spawn = RecordSpawn;
  SetPlatformFolders(&recorder);
  gSpawned.clear();
  // With no menu to choose from, the pop-up must return without taking any item as a default.
  ShowPathPopUp("/tmp/Bach.pdf", "Bach.pdf");
  EXPECT_TRUE(gSpawned.empty());
  SetPlatformFolders(savedFolders);
}

}  // namespace file_dialogs_test
