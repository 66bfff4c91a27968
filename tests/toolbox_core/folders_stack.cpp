// The save slot, the folder stack, folder creation and the font-file table.
#include <gtest/gtest.h>

#include <string>

#include "tests/toolbox_core/files_test_support.h"

namespace folders_stack {

// Three ways of leaving and regaining a folder are tested: a stack of saved folders, a single save
// slot, and DirCreate, which works elsewhere and comes back. Misuse of the stack or the slot is
// reported and not returned, so those tests watch the ReportSink. The font-file table is separate
// from this and is tested for lookup, replacement and lasting record addresses.
TEST(FolderStack, PushThreePopFourReportsTheEmptyStackOnce) {
  ScratchFolder scratch;
  ReportSink sink;
  scratch.MakeFolder("one/two/three");
  std::string start = CurrentFolderPath();
  // The stack is shared by the whole program, so its depth is compared with this start value. Only
  // if it was 0 does a fourth pop meet an empty stack.
  size_t depth = FolderStackDepth();
  for (const char* folder : {"one", "two", "three"}) {
    // Each push comes before the change and saves the folder being left. The stack then holds the
    // start, "one" and "one/two", so the first pop leads to "one/two".
    PushPath();
    ASSERT_EQ(SetCurrentFolderPath(0, folder), noErr);
  }
  EXPECT_EQ(FolderStackDepth(), depth + 3);
  PopPath();
  EXPECT_EQ(CurrentFolderPath(), scratch.path() + "/one/two/");
  PopPath();
  PopPath();
  EXPECT_EQ(CurrentFolderPath(), start);
  EXPECT_TRUE(ReportSink::reports().empty());
  if (depth == 0) {
    PopPath();
    EXPECT_EQ(CurrentFolderPath(), start);
    EXPECT_EQ(ReportSink::Count(ReportSink::reports(), "PopPath : Empty stack"), 1);
    EXPECT_EQ(ReportSink::reports().size(), 1u);
    // The report also reaches the program log.
    EXPECT_NE(scratch.Read("KRVP-log.txt").find("Collapse: 'PopPath : Empty stack'"), std::string::npos);
  }
}

TEST(FolderStack, PreserveTwiceReportsOnceAndRestoresTheLastSaved) {
  ScratchFolder scratch;
  ReportSink sink;
  scratch.MakeFolder("first");
  scratch.MakeFolder("second");
  SetCurrentFolderPath(0, "first");
  PreservePath();
  SetCurrentFolderPath(0, "../second");
  // The slot holds one path. Saving again before a restore is reported, but the newer folder still
  // replaces the older one.
  PreservePath();
  EXPECT_EQ(ReportSink::Count(ReportSink::reports(), "PreservePath : Error"), 1);
  SetCurrentFolderPath(0, "..");
  RestorePath();
  EXPECT_EQ(CurrentFolderPath(), scratch.path() + "/second/");
  // The first restore has emptied the slot, so this one is reported and the folder stays.
  RestorePath();
  EXPECT_EQ(ReportSink::Count(ReportSink::reports(), "RestorePath : Error"), 1);
  EXPECT_EQ(CurrentFolderPath(), scratch.path() + "/second/");
}

TEST(FolderStack, DirCreateMakesEveryMissingFolderAndKeepsTheCurrentOne) {
  ScratchFolder scratch;
  scratch.MakeFolder("base");
  int32_t here;
  GetCurrentFolder(nullptr, nullptr, &here);
  SetCurrentFolderPath(0, "base");
  int32_t base;
  GetCurrentFolder(nullptr, nullptr, &base);
  // Leaving "base" shows that DirCreate works from the ID it is given and not from the current
  // folder.
  SetCurrentFolderID(here);
  EXPECT_EQ(DirCreate(base, "x/y/z"), noErr);
  EXPECT_TRUE(std::filesystem::is_directory(scratch / "base/x/y/z"));
  EXPECT_EQ(DirCreate(base, "x/y"), noErr);  // already there
  EXPECT_EQ(DirCreate(FolderCount() + 3, "x"), dirNFErr);
  scratch.Write("base/file", "");
  // A file in the way gives the same error as an unknown folder ID.
  EXPECT_EQ(DirCreate(base, "file/sub"), dirNFErr);
  EXPECT_EQ(CurrentFolderPath(), scratch.path() + "/");
}

TEST(FontFileTable, OneRecordPerFamilyAndStyle) {
  SetFontFile("Stack Sans", 0, "/fonts/old.ttf");
  // The same family in another case updates the first record: the path is replaced and the family
  // keeps its first spelling. Another style gets a record of its own.
  SetFontFile("stack sans", 0, "/fonts/new.ttf");
  SetFontFile("Stack Sans", 1, "/fonts/bold.ttf");
  const FontFileRecord* plain = FindFontFile("STACK SANS", 0);
  ASSERT_NE(plain, nullptr);
  EXPECT_STREQ(plain->path, "/fonts/new.ttf");
  EXPECT_STREQ(plain->family, "Stack Sans");
  const FontFileRecord* bold = FindFontFile("Stack Sans", 1);
  ASSERT_NE(bold, nullptr);
  EXPECT_STREQ(bold->path, "/fonts/bold.ttf");
  EXPECT_EQ(FindFontFile("Stack Sans", 2), nullptr);
  EXPECT_EQ(FindFontFileByPath("/FONTS/BOLD.TTF"), bold);
  // The replaced path can no longer be found, as no record holds it any more.
  EXPECT_EQ(FindFontFileByPath("/fonts/old.ttf"), nullptr);
  // Records stay where they are as the table grows.
  for (int i = 0; i < 200; ++i) SetFontFile(("Family " + std::to_string(i)).c_str(), 0, "/f.ttf");
  // Comparing addresses matters because callers keep these pointers; a table that moved its
  // records while growing would leave them dangling.
  EXPECT_EQ(FindFontFile("Stack Sans", 1), bold);
  EXPECT_STREQ(bold->path, "/fonts/bold.ttf");
}

}  // namespace folders_stack
