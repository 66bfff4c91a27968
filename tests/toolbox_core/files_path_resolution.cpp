// The absolute form of a path: "." and ".." taken out, every name that
// exists kept as written, a missing one replaced by its spelling in another
// case when the folder holds one, and nothing looked for below a missing
// folder.
#include <gtest/gtest.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>

#include "platform/files_posix.h"
#include "platform/folders_posix.h"
#include "tests/toolbox_core/files_test_support.h"

namespace files_path_resolution {

std::string Resolved(const std::string& path) {
  char buffer[4096];
  if (!ResolveLayerPath(path.c_str(), buffer, sizeof buffer)) return "<failed>";
  return buffer;
}

struct ResolveCase {
  const char* path;      // relative to the scratch folder
  const char* expected;  // relative to the scratch folder
};

TEST(PathResolution, NamesAreKeptOrFoundInAnotherCase) {
  ScratchFolder scratch;
  scratch.MakeFolder("Data/Sub");
  scratch.MakeFolder("Data/sub");
  scratch.MakeFolder("Other/Deep");
  scratch.Write("Data/Sub/Report.TXT", "r");
  scratch.Write("Other/Deep/file", "f");
  scratch.Write("plain", "p");
  // A link counts as the name it has: a link to a folder is gone through,
  // a dangling one still exists.
  ASSERT_EQ(symlink("Other", (scratch / "Link").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (scratch / "Dangling").c_str()), 0);
  const ResolveCase cases[] = {
      {"Data/Sub/Report.TXT", "Data/Sub/Report.TXT"},      // everything exists
      {"./Data/x/../Sub/Report.TXT", "Data/Sub/Report.TXT"},
      {"Data/sub", "Data/sub"},                            // the exact name wins
      {"Data/Sub/report.txt", "Data/Sub/Report.TXT"},      // only the leaf differs
      {"DATA/Sub/Report.TXT", "Data/Sub/Report.TXT"},      // only the first folder
      {"data/SUB/report.txt", "Data/Sub/Report.TXT"},      // SUB: the smallest variant
      {"OTHER/deep/FILE", "Other/Deep/file"},
      {"Other/Deep/new.txt", "Other/Deep/new.txt"},        // a new file in a folder
      {"Other/deep/New/x", "Other/Deep/New/x"},            // below a missing folder
      {"Gone/Deep/file", "Gone/Deep/file"},                // no look below it
      {"plain/inside", "plain/inside"},                    // a file is no folder
      {"Other/Deep/", "Other/Deep/"},                      // the separator stays
      {"other/deep/", "Other/Deep/"},
      {"Link/Deep/file", "Link/Deep/file"},
      {"link/deep/FILE", "Link/Deep/file"},
      {"DANGLING", "Dangling"},
      {"Dangling/below", "Dangling/below"},
  };
  for (const ResolveCase& c : cases)
    EXPECT_EQ(Resolved(c.path), scratch / c.expected) << c.path;
  EXPECT_EQ(Resolved(scratch / "other/.."), scratch.path());
  EXPECT_EQ(Resolved("/"), "/");
}

TEST(PathResolution, StatDescribesWhatALinkPointsAt) {
  ScratchFolder scratch;
  scratch.MakeFolder("folder");
  scratch.Write("file", "12345");
  ASSERT_EQ(symlink("folder", (scratch / "to-folder").c_str()), 0);
  ASSERT_EQ(symlink("file", (scratch / "to-file").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (scratch / "dangling").c_str()), 0);
  struct StatCase {
    const char* name;
    bool isFolder;
    bool isLink;
    int64_t size;  // -1: not compared
  };
  const StatCase cases[] = {
      {"folder", true, false, -1},  {"file", false, false, 5},     {"to-folder", true, true, -1},
      {"to-file", false, true, 5},  {"dangling", false, true, 7},  // the link's own size
  };
  for (const StatCase& c : cases) {
    PlatformFileInfo info;
    ASSERT_EQ(PlatformFiles()->Stat((scratch / c.name).c_str(), &info), 0) << c.name;
    EXPECT_EQ(info.isFolder, c.isFolder) << c.name;
    EXPECT_EQ(info.isLink, c.isLink) << c.name;
    EXPECT_FALSE(info.isSpecial) << c.name;
    if (c.size >= 0) { EXPECT_EQ(info.size, c.size) << c.name; }
  }
  PlatformFileInfo info;
  EXPECT_EQ(PlatformFiles()->Stat((scratch / "missing").c_str(), &info), -1);
  EXPECT_EQ(PlatformFiles()->Stat((scratch / "file/below").c_str(), &info), -1);
}

// Every listing the resolution takes goes through the installed folders
// table; this one counts them and can hand out names of its own.
int gListingsTaken = 0;
const PlatformFolderOps* gRealFolders = nullptr;
PlatformFolderListing* CountedListing(const char* folder) {
  ++gListingsTaken;
  return gRealFolders->OpenListing(folder);
}

// Sets a folder's modification time an hour and some seconds back, as a
// folder untouched for a while.
void AgeFolder(const std::string& path, int seconds) {
  timeval now;
  gettimeofday(&now, nullptr);
  const timeval times[2] = {{now.tv_sec - 3600 - seconds, 0}, {now.tv_sec - 3600 - seconds, 0}};
  ASSERT_EQ(utimes(path.c_str(), times), 0) << path;
}

// A folder's listing serves the next look in it while the folder is
// unchanged; any change, and a folder changed just now, make it listed
// again, so no kept listing ever hides a name or shows a gone one.
TEST(PathResolution, AListingIsTakenAgainOnlyWhenItsFolderChanged) {
  ScratchFolder scratch;
  scratch.MakeFolder("Old");
  scratch.Write("Old/Report.TXT", "r");
  AgeFolder(scratch / "Old", 0);
  gRealFolders = PlatformFolders();
  PlatformFolderOps counted = *gRealFolders;
  counted.OpenListing = CountedListing;
  const PlatformFolderOps* saved = SetPlatformFolders(&counted);

  struct Step {
    const char* change;     // what is done to the folder before the look
    const char* expected;   // "Old/report.txt" resolved, relative to the scratch folder
    int listings;           // listings taken by the look
  };
  const Step steps[] = {
      {"", "Old/Report.TXT", 1},               // first look
      {"", "Old/Report.TXT", 0},               // unchanged: the kept listing
      {"add REPORT.txt", "Old/REPORT.txt", 1},  // a new, smaller variant
      {"", "Old/REPORT.txt", 1},               // changed just now: listed every time
      {"age", "Old/REPORT.txt", 1},            // settled again: kept anew
      {"", "Old/REPORT.txt", 0},
      {"remove REPORT.txt", "Old/Report.TXT", 1},
      {"remove Report.TXT, age", "Old/report.txt", 1},
      {"", "Old/report.txt", 0},
  };
  int age = 1;
  for (const Step& step : steps) {
    const std::string change = step.change;
    if (change.find("add REPORT.txt") != std::string::npos) scratch.Write("Old/REPORT.txt", "R");
    if (change.find("remove REPORT.txt") != std::string::npos) unlink((scratch / "Old/REPORT.txt").c_str());
    if (change.find("remove Report.TXT") != std::string::npos) unlink((scratch / "Old/Report.TXT").c_str());
    if (change.find("age") != std::string::npos) AgeFolder(scratch / "Old", age++);
    gListingsTaken = 0;
    EXPECT_EQ(Resolved("Old/report.txt"), scratch / step.expected) << "after \"" << change << "\"";
    EXPECT_EQ(gListingsTaken, step.listings) << "after \"" << change << "\"";
  }
  SetPlatformFolders(saved);
}

// Entering a folder by a spelling in another case makes the folder's own
// spelling current; a missing folder changes nothing.
TEST(PathResolution, EnteringAFolderKeepsItsSpelling) {
  ScratchFolder scratch;
  scratch.MakeFolder("Alpha/Beta");
  int32_t start = 0;
  GetCurrentFolder(nullptr, nullptr, &start);
  EXPECT_EQ(SetCurrentFolderByName((scratch / "alpha/BETA").c_str(), 0), noErr);
  EXPECT_EQ(CurrentFolderPath(), scratch / "Alpha/Beta/");
  EXPECT_NE(SetCurrentFolderByName((scratch / "alpha/gamma").c_str(), 0), noErr);
  EXPECT_EQ(CurrentFolderPath(), scratch / "Alpha/Beta/");
  scratch.Write("Alpha/file", "");
  EXPECT_NE(SetCurrentFolderByName((scratch / "alpha/FILE").c_str(), 0), noErr);
  EXPECT_EQ(CurrentFolderPath(), scratch / "Alpha/Beta/");
  SetCurrentFolderID(start);
}

}  // namespace files_path_resolution
