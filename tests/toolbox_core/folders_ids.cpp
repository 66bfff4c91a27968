// Folder IDs, the current folder through the parameter-block calls, and
// path splitting.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/toolbox_core/files_test_support.h"

namespace folders_ids {

// Folders get small numeric IDs when they become current, and the tests follow those IDs through
// the calls that set, read and translate them. A test enters a folder, reads its ID with
// CurrentID, moves elsewhere and then returns by ID, by name or through a parameter block. The ID
// table is shared and keeps its entries from test to test, so counts are compared with an earlier
// FolderCount and not with fixed numbers. Paths that come from the table end in a slash.
int32_t CurrentID() {
  int32_t id = 0;
  GetCurrentFolder(nullptr, nullptr, &id);
  return id;
}

std::string PathOf(int32_t id) {
  char path[kFolderPathSize];
  return FolderPathFromID(id, path) ? std::string(path) : "<none>";
}

TEST(FolderIDs, TheSameFolderReadTwiceGivesOneID) {
  ScratchFolder scratch;
  scratch.MakeFolder("a");
  int32_t first = CurrentID();
  // The count is taken after the scratch folder has its ID. Entering "a" then adds one entry and
  // going back adds none, which gives count + 1 below.
  int32_t count = FolderCount();
  EXPECT_EQ(CurrentID(), first);
  ASSERT_EQ(SetCurrentFolderPath(0, "a"), noErr);
  int32_t second = CurrentID();
  EXPECT_NE(second, first);
  ASSERT_EQ(SetCurrentFolderPath(0, ".."), noErr);
  EXPECT_EQ(CurrentID(), first);
  EXPECT_EQ(FolderCount(), count + 1);
  EXPECT_EQ(PathOf(first), scratch.path() + "/");
  EXPECT_EQ(PathOf(second), scratch.path() + "/a/");
}

TEST(FolderIDs, FoldersDifferingInCaseAreDifferentFolders) {
  ScratchFolder scratch;
  scratch.MakeFolder("abc");
  scratch.MakeFolder("ABC");
  SetCurrentFolderPath(0, "abc");
  int32_t lower = CurrentID();
  SetCurrentFolderPath(0, "../ABC");
  int32_t upper = CurrentID();
  EXPECT_NE(lower, upper);
  // One bucket for both, whatever the case.
  EXPECT_EQ(FolderPathHash((scratch.path() + "/abc/").c_str()),
            FolderPathHash((scratch.path() + "/ABC/").c_str()));
}

TEST(FolderIDs, BucketHashOfKnownPaths) {
  // Each pair differs only in case and must give the same bucket number.
  EXPECT_EQ(FolderPathHash("C:\\"), 101);
  EXPECT_EQ(FolderPathHash("c:\\"), 101);
  EXPECT_EQ(FolderPathHash("C:\\DATA\\"), 109);
  EXPECT_EQ(FolderPathHash("c:\\data\\"), 109);
}

TEST(FolderIDs, IDsOutsideTheTableGiveNothing) {
  // The old text shows that a failed lookup clears the buffer; it is put back before the second
  // call because the first has emptied it.
  char path[kFolderPathSize] = "stale";
  EXPECT_FALSE(FolderPathFromID(0, path));
  EXPECT_STREQ(path, "");
  std::strcpy(path, "stale");
  EXPECT_FALSE(FolderPathFromID(FolderCount() + 1, path));
  EXPECT_STREQ(path, "");
  EXPECT_FALSE(FolderPathFromID(-1, path));
}

TEST(FolderIDs, SetVolEntersByIDVolumeFieldOrName) {
  ScratchFolder scratch;
  scratch.MakeFolder("sub/deeper");
  int32_t root = CurrentID();
  ASSERT_EQ(SetCurrentFolderPath(0, "sub"), noErr);
  int32_t sub = CurrentID();
  // Going back to the root first makes sure that a call which does nothing cannot pass.
  SetCurrentFolderID(root);

  // With a folder ID of 0, the volume field is taken as the folder ID.
  FolderParamBlock byVolume = {0, static_cast<int16_t>(sub), nullptr};
  EXPECT_EQ(PBHSetVol(&byVolume), noErr);
  EXPECT_EQ(CurrentID(), sub);

  char bare[] = "deeper";
  // A bare name is looked up inside the given folder, not in the current one: the root is current,
  // yet "deeper" is found in "sub".
  FolderParamBlock byName = {sub, 0, bare};
  SetCurrentFolderID(root);
  EXPECT_EQ(PBHSetVol(&byName), noErr);
  EXPECT_EQ(CurrentFolderPath(), scratch.path() + "/sub/deeper/");

  std::string absolute = scratch.path() + "/sub";
  // An absolute name wins over the folder ID, so the root given here has no effect. The name field
  // takes a writable pointer, hence &absolute[0].
  FolderParamBlock byAbsolute = {root, 0, &absolute[0]};
  EXPECT_EQ(PBHSetVol(&byAbsolute), noErr);
  EXPECT_EQ(CurrentID(), sub);
}

TEST(FolderIDs, SetVolFailuresLeaveTheFolder) {
  ScratchFolder scratch;
  int32_t here = CurrentID();
  // An ID outside the table gives dirNFErr, with or without a name. A name that is too long gives
  // 1, and a folder that cannot be entered gives -1.
  struct Case {
    int32_t folderID;
    int16_t volume;
    std::string name;
    OSErr result;
  } cases[] = {
      {FolderCount() + 5, 0, "", dirNFErr},
      {0, static_cast<int16_t>(FolderCount() + 5), "", dirNFErr},
      {FolderCount() + 5, 0, "name", dirNFErr},
      {here, 0, std::string(781, 'n'), 1},
      {0, 0, std::string(790, 'n'), 1},
      {0, 0, "missing", -1},
      {here, 0, "missing/", -1},
  };
  for (Case& c : cases) {
    // An empty name becomes a null pointer, so those cases test the two ID fields alone.
    FolderParamBlock block = {c.folderID, c.volume, c.name.empty() ? nullptr : &c.name[0]};
    EXPECT_EQ(PBHSetVol(&block), c.result) << c.name.size();
    EXPECT_EQ(CurrentID(), here);
  }
  EXPECT_EQ(SetCurrentFolderPath(0, std::string(779, 'x').c_str()), memFullErr);
  // ID 0 is accepted and means staying in the current folder.
  EXPECT_EQ(SetCurrentFolderID(0), noErr);
  EXPECT_EQ(CurrentID(), here);
}

TEST(FolderIDs, GetVolReportsTheIDTwiceAndThePath) {
  ScratchFolder scratch;
  char name[kFolderPathSize];
  FolderParamBlock block = {0, 0, name};
  EXPECT_EQ(PBHGetVol(&block), noErr);
  // The volume field repeats the folder ID cut to 16 bits, the form that PBHSetVol accepts in that
  // field.
  EXPECT_EQ(block.volume, static_cast<int16_t>(block.folderID));
  EXPECT_EQ(std::string(name), scratch.path() + "/");
  int16_t volume = 0;
  GetCurrentFolder(&volume, nullptr, nullptr);
  EXPECT_EQ(volume, 1562);
}

TEST(FolderIDs, NamedSubFolderAndFolderPath) {
  ScratchFolder scratch;
  scratch.MakeFolder("Guitars");
  int32_t root = CurrentID();
  EXPECT_EQ(SetCurrentFolderName(kLayerVolume, root, "Guitars"), noErr);
  int32_t guitars = CurrentID();
  // An empty name selects the given folder itself; with ID 0, as below, the current folder stays.
  EXPECT_EQ(SetCurrentFolderName(kLayerVolume, root, ""), noErr);
  EXPECT_EQ(CurrentID(), root);
  EXPECT_EQ(SetCurrentFolderName(kLayerVolume, 0, ""), noErr);
  EXPECT_EQ(CurrentID(), root);

  char path[kFolderPathSize];
  EXPECT_EQ(std::string(GetFolderPath(guitars, path)), scratch.path() + "/Guitars/");
  // GetFolderPath may not leave the folder it was asked about as the current one.
  EXPECT_EQ(CurrentID(), root);
  EXPECT_EQ(SetCurrentFolderByName("Guitars", 0), noErr);
  EXPECT_EQ(CurrentID(), guitars);
}

TEST(FolderIDs, FolderGoneKeepsItsIDButCannotBeEntered) {
  ScratchFolder scratch;
  scratch.MakeFolder("gone");
  int32_t root = CurrentID();
  SetCurrentFolderPath(0, "gone");
  int32_t gone = CurrentID();
  // The folder is left before it is removed, so the failed return has a valid current folder to
  // stay in.
  SetCurrentFolderID(root);
  std::filesystem::remove(scratch / "gone");
  EXPECT_EQ(SetCurrentFolderID(gone), -1);
  EXPECT_EQ(CurrentID(), root);
  EXPECT_EQ(PathOf(gone), scratch.path() + "/gone/");
  char path[kFolderPathSize];
  // For a folder that is gone this gives the current folder's path, while FolderPathFromID still
  // gives the stored one.
  EXPECT_EQ(std::string(GetFolderPath(gone, path)), scratch.path() + "/");
}

TEST(FolderIDs, SplitPathCases) {
  // The name starts after the last separator, but a closing separator stays with the name:
  // "/data/dir/" splits into "/data/" and "dir/". A path of one character gives two empty strings.
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
  } cases[] = {
      {"", "", ""},
      {"a", "", ""},
      {"name.txt", "", "name.txt"},
      {"/data/name.txt", "/data/", "name.txt"},
      {"/data/dir/", "/data/", "dir/"},
      {"rel/sub/x", "rel/sub/", "x"},
      {"/x", "/", "x"},
  };
  for (const Case& c : cases) {
    // The junk text proves that both outputs are written even when the result is empty.
    char folder[64] = "junk", name[64] = "junk";
    SplitPath(c.path, folder, name);
    EXPECT_STREQ(folder, c.folder) << c.path;
    EXPECT_STREQ(name, c.name) << c.path;
  }
}

TEST(FolderIDs, StripColonsAndNoDrives) {
  // The text is edited in place, so it has to be an array and not a pointer to a literal.
  char text[] = "a:b::c:";
  StripColons(text);
  EXPECT_STREQ(text, "abc");
  EXPECT_EQ(GetCurrentDriveIndex(), -1);
}

}  // namespace folders_ids
