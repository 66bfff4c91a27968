// The recent-files list and the auto-load list: at most sixteen entries,
// newest last, reopened documents moved rather than repeated, the menu's
// texts, and the two files in the settings folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell/document_window.h"
#include "tests/app/preferences_test_support.h"

namespace preferences_recent_files_test {

class RecentFiles : public PreferencesTest {
 protected:
  void SetUp() override {
    PreferencesTest::SetUp();
    gRecentFiles = {};
  }
  void TearDown() override {
    for (DocumentWindow* doc : windows_) CloseDocumentWindow(doc);
    PreferencesTest::TearDown();
  }
  // A document window of the PDF, shown or hidden, in front of the others.
  void OpenWindow(const std::string& folder, const char* name, bool visible) {
    DocumentWindow* doc = NewDocumentWindow(false);
    ASSERT_NE(doc, nullptr);
    SetDocumentWindowFile(doc, folder.c_str(), name);
    doc->window->visible = visible;
    windows_.push_back(doc);
  }
  std::string RecentPath() const { return home_.Settings() + kRecentFilesName; }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (int i = 0; i < gRecentFiles.count; ++i) names.push_back(gRecentFiles.entries[i].name);
    return names;
  }
  std::vector<DocumentWindow*> windows_;
};

TEST_F(RecentFiles, SeventeenOpenedKeepTheSixteenNewest) {
  for (int i = 1; i <= 17; ++i) NoteRecentFile(("score" + std::to_string(i) + ".pdf").c_str(), "/m/");
  ASSERT_EQ(gRecentFiles.count, 16);
  EXPECT_EQ(Names().front(), "score2.pdf");
  EXPECT_EQ(Names().back(), "score17.pdf");
  EXPECT_EQ(FindRecentFile("score1.pdf", "/m/"), -1);
}

TEST_F(RecentFiles, AReopenedDocumentMovesToTheTopWhateverItsCase) {
  NoteRecentFile("a.pdf", "/Scores/");
  NoteRecentFile("b.pdf", "/Scores/");
  NoteRecentFile("A.PDF", "/scores/");
  EXPECT_EQ(gRecentFiles.count, 2);
  char text[kRecentMenuTextSize];
  ASSERT_TRUE(GetRecentFilesMenuText(1, text));
  EXPECT_STREQ(text, "\\/scores/A.PDF");
  ASSERT_TRUE(GetRecentFilesMenuText(2, text));
  EXPECT_STREQ(text, "\\/Scores/b.pdf");
  EXPECT_FALSE(GetRecentFilesMenuText(3, text));
  EXPECT_FALSE(GetRecentFilesMenuText(0, text));
}

TEST_F(RecentFiles, ALongMenuTextIsCutTo255Characters) {
  std::string folder = "/" + std::string(200, 'f') + "/";
  AddRecentFile(std::string(100, 'n').c_str(), folder.c_str());
  char text[kRecentMenuTextSize];
  ASSERT_TRUE(GetRecentFilesMenuText(1, text));
  EXPECT_EQ(std::string(text).size(), 255u);
}

// Until document windows open, every entry chosen fails to open and goes.
TEST_F(RecentFiles, TheMenuClearsOrForgets) {
  AddRecentFile("old.pdf", "/d/");
  AddRecentFile("new.pdf", "/d/");
  DoRecentFilesMenu(2);  // old.pdf cannot be opened
  EXPECT_EQ(Names(), std::vector<std::string>{"new.pdf"});
  DoRecentFilesMenu(2);  // the separator
  EXPECT_EQ(gRecentFiles.count, 1);
  DoRecentFilesMenu(3);  // the clear item
  EXPECT_EQ(gRecentFiles.count, 0);
}

TEST_F(RecentFiles, SavedAndReadBackOldestFirst) {
  AddRecentFile("un \"deux\".pdf", "/a b/");
  AddRecentFile("trois.pdf", "/c/");
  ASSERT_TRUE(SaveRecentFiles());
  EXPECT_EQ(ScratchHome::ReadFile(RecentPath()),
            "\nBeginList \nFile \"un 'deux'.pdf\" \"/a b/\" \nFile \"trois.pdf\" \"/c/\" \nEndList ");
  gRecentFiles = {};
  LoadRecentFiles(false);
  EXPECT_EQ(Names(), (std::vector<std::string>{"un 'deux'.pdf", "trois.pdf"}));
  EXPECT_EQ(gRecentFiles.read, 1);
  // Read once only.
  LoadRecentFiles(false);
  EXPECT_EQ(gRecentFiles.count, 2);
}

TEST_F(RecentFiles, AHugeFileKeepsTheLastSixteen) {
  std::string text = "BeginList\n";
  for (int i = 0; i < 5000; ++i) text += "File \"f" + std::to_string(i) + "\" \"/d/\"\nJunk 12\n";
  text += "File unquoted \"x\"\nFile \"only a name\"\nEndList\n";
  ScratchHome::WriteFile(RecentPath(), text);
  LoadRecentFiles(false);
  ASSERT_EQ(gRecentFiles.count, 16);
  EXPECT_EQ(Names().front(), "f4984");
  EXPECT_EQ(Names().back(), "f4999");
}

TEST_F(RecentFiles, AMissingFileIsToldOnlyWhenAsked) {
  LoadRecentFiles(false);
  EXPECT_EQ(gRecentFiles.read, 0);  // a later call tries again
  LoadRecentFiles(true);
  EXPECT_EQ(gRecentFiles.read, 1);
  // Once told, a file written since is not read.
  AddRecentFile("a.pdf", "/d/");
  ASSERT_TRUE(SaveRecentFiles());
  gRecentFiles.count = 0;
  LoadRecentFiles(true);
  EXPECT_EQ(gRecentFiles.count, 0);
}

TEST_F(RecentFiles, NoDocumentWindowGivesAnEmptyAutoLoadList) {
  ASSERT_TRUE(SaveAutoLoadList());
  EXPECT_EQ(ScratchHome::ReadFile(home_.Settings() + kAutoLoadName), "\nBeginList \nEndList ");
}

// The visible document windows, front to back; hidden ones (a job's) are
// not the user's documents.
TEST_F(RecentFiles, TheAutoLoadListHoldsTheVisibleDocuments) {
  const std::string docs = home_.Home() + "/docs/";
  OpenWindow(docs, "one.pdf", true);
  OpenWindow(docs, "hidden.pdf", false);
  OpenWindow(docs, "three.pdf", true);
  ASSERT_TRUE(SaveAutoLoadList());
  EXPECT_EQ(ScratchHome::ReadFile(home_.Settings() + kAutoLoadName),
            "\nBeginList \nFile \"three.pdf\" \"" + docs + "\" \nFile \"one.pdf\" \"" + docs + "\" \nEndList ");
}

TEST_F(RecentFiles, TheAutoLoadListIsReadOnlyWhenThePreferenceAsks) {
  const std::string docs = home_.Home() + "/docs/";
  ScratchHome::WriteFile(docs + "one.pdf", "%PDF");
  OpenWindow(docs, "one.pdf", true);
  ASSERT_TRUE(SaveAutoLoadList());
  // Off: nothing is read, and the answer is no even with a window in front.
  gPreferences.autoLoad = 0;
  EXPECT_FALSE(LoadAutoLoadFiles());
  // On: the answer is whether a document window is in front.
  gPreferences.autoLoad = 1;
  EXPECT_TRUE(LoadAutoLoadFiles());
  CloseDocumentWindow(windows_.back());
  windows_.pop_back();
  EXPECT_FALSE(LoadAutoLoadFiles());
}

}  // namespace preferences_recent_files_test
