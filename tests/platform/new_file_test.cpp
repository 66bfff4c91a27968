// A file that must be new is created and written whole, or not at all;
// nothing that exists under its name is opened, followed or changed.
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/process.h"
#include "tests/platform/process_test_support.h"

namespace new_file_test {

std::string ReadWhole(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

using NewFileTest = ProcessFolderTest;

TEST_F(NewFileTest, WritesTheBytesIntoANewFile) {
  std::string path = root_ + "/new.tmp";
  ASSERT_EQ(PlatformWriteNewFile(path.c_str(), "ab\0c", 4), PlatformNewFile::kWritten);
  EXPECT_EQ(ReadWhole(path), std::string("ab\0c", 4));
}

TEST_F(NewFileTest, LeavesWhatExistsUnderTheNameAlone) {
  std::string path = root_ + "/taken.tmp";
  std::ofstream(path) << "user data";
  EXPECT_EQ(PlatformWriteNewFile(path.c_str(), "x", 1), PlatformNewFile::kExists);
  EXPECT_EQ(ReadWhole(path), "user data");

  std::string target = root_ + "/target";
  std::ofstream(target) << "target";
  std::string link = root_ + "/link.tmp";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  EXPECT_EQ(PlatformWriteNewFile(link.c_str(), "x", 1), PlatformNewFile::kExists);
  EXPECT_EQ(ReadWhole(target), "target");

  std::string dangling = root_ + "/dangling.tmp";
  ASSERT_EQ(symlink((root_ + "/nowhere").c_str(), dangling.c_str()), 0);
  EXPECT_EQ(PlatformWriteNewFile(dangling.c_str(), "x", 1), PlatformNewFile::kExists);
  EXPECT_NE(access((root_ + "/nowhere").c_str(), F_OK), 0);
}

TEST_F(NewFileTest, FailsWhereNoFileCanBeMade) {
  std::string path = root_ + "/missing/new.tmp";
  EXPECT_EQ(PlatformWriteNewFile(path.c_str(), "x", 1), PlatformNewFile::kFailed);
}

}  // namespace new_file_test
