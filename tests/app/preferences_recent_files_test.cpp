// The recent-files list and the auto-load list: at most sixteen entries,
// newest last, reopened documents moved rather than repeated, the menu's
// texts, and the two files in the settings folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell/application_startup.h"
#include "tests/app/preferences_test_support.h"

namespace {

std::vector<std::string>& Opened() {
  static std::vector<std::string> opened;
  return opened;
}
bool gOpenSucceeds = true;

class RecentFiles : public PreferencesTest {
 protected:
  void SetUp() override {
    PreferencesTest::SetUp();
    gRecentFiles = {};
    Opened().clear();
    gOpenSucceeds = true;
    gRecentFilesServices.OpenDocument = [](const char* name, const char* folder) {
      Opened().push_back(std::string(folder) + name);
      return gOpenSucceeds;
    };
  }
  void TearDown() override {
    gStartupServices = savedStartup_;
    PreferencesTest::TearDown();
  }
  std::string RecentPath() const { return home_.Settings() + kRecentFilesName; }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (int i = 0; i < gRecentFiles.count; ++i) names.push_back(gRecentFiles.entries[i].name);
    return names;
  }
  StartupServices savedStartup_ = gStartupServices;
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

TEST_F(RecentFiles, TheMenuOpensClearsOrForgets) {
  AddRecentFile("old.pdf", "/d/");
  AddRecentFile("new.pdf", "/d/");
  DoRecentFilesMenu(1);
  EXPECT_EQ(Opened(), std::vector<std::string>{"/d/new.pdf"});
  gOpenSucceeds = false;
  DoRecentFilesMenu(2);  // old.pdf cannot be opened any more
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
  static int notes = 0;
  notes = 0;
  gStartupServices.ShowNoteAlertString = [](int16_t n) {
    EXPECT_EQ(n, 38);
    ++notes;
  };
  LoadRecentFiles(false);
  EXPECT_EQ(gRecentFiles.read, 0);  // a later call tries again
  LoadRecentFiles(true);
  EXPECT_EQ(notes, 1);
  EXPECT_EQ(gRecentFiles.read, 1);
  LoadRecentFiles(true);
  EXPECT_EQ(notes, 1);
}

TEST_F(RecentFiles, NoDocumentWindowGivesAnEmptyAutoLoadList) {
  ASSERT_TRUE(SaveAutoLoadList());
  EXPECT_EQ(ScratchHome::ReadFile(home_.Settings() + kAutoLoadName), "\nBeginList \nEndList ");
}

TEST_F(RecentFiles, TheAutoLoadListOpensWhatStillExists) {
  std::string docs = home_.Home() + "/docs/";
  ScratchHome::WriteFile(docs + "one.pdf", "%PDF");
  ScratchHome::WriteFile(docs + "three.pdf", "%PDF");
  gRecentFilesServices.ForEachVisibleDocument = [](void (*visit)(const char*, const char*, void*),
                                                   void* context) {
    static std::string folder;
    folder = getenv("HOME") + std::string("/docs/");
    visit("one.pdf", folder.c_str(), context);
    visit("gone.pdf", folder.c_str(), context);
    visit("three.pdf", folder.c_str(), context);
  };
  ASSERT_TRUE(SaveAutoLoadList());

  gPreferences.autoLoad = 0;
  EXPECT_FALSE(LoadAutoLoadFiles());
  EXPECT_TRUE(Opened().empty());

  gPreferences.autoLoad = 1;
  LoadAutoLoadFiles();
  EXPECT_EQ(Opened(), (std::vector<std::string>{docs + "one.pdf", docs + "three.pdf"}));

  // The first document that does not open ends the list.
  Opened().clear();
  gOpenSucceeds = false;
  LoadAutoLoadFiles();
  EXPECT_EQ(Opened(), std::vector<std::string>{docs + "one.pdf"});
}

}  // namespace
