// The runtime folder of locks and sockets is always one that only this user
// can enter; a session folder that is not is passed over.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/process.h"
#include "tests/platform/process_test_support.h"

namespace runtime_folder_test {

class RuntimeFolderTest : public ProcessFolderTest {
 protected:
  void SetUp() override {
    ProcessFolderTest::SetUp();
    SetVariable("TMPDIR", MakeFolder("tmp", 0700));
  }
  std::string Fallback() const {
    char buffer[4096];
    EXPECT_TRUE(PlatformRuntimeFolder(buffer, sizeof buffer));
    return buffer;
  }
};

TEST_F(RuntimeFolderTest, TakesAPrivateSessionFolder) {
  std::string session = MakeFolder("run", 0700);
  SetVariable("XDG_RUNTIME_DIR", session + "/");
  char buffer[4096];
  ASSERT_TRUE(PlatformRuntimeFolder(buffer, sizeof buffer));
  EXPECT_EQ(std::string(buffer), session);
}

TEST_F(RuntimeFolderTest, PassesOverUnsafeSessionFolders) {
  std::string open = MakeFolder("open", 0755);
  ASSERT_EQ(symlink(MakeFolder("real", 0700).c_str(), (root_ + "/link").c_str()), 0);
  for (const std::string& session : {open, root_ + "/link", std::string("relative/run"),
                                     root_ + "/missing"}) {
    SetVariable("XDG_RUNTIME_DIR", session);
    std::string folder = Fallback();
    EXPECT_EQ(folder.rfind(root_ + "/tmp/", 0), 0u) << session << " gave " << folder;
    struct stat info;
    ASSERT_EQ(lstat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 077, 0u);
    EXPECT_EQ(info.st_uid, getuid());
  }
}

TEST_F(RuntimeFolderTest, WithoutASessionFolderUsesThePrivateTemporaryFolder) {
  UnsetVariable("XDG_RUNTIME_DIR");
  EXPECT_EQ(Fallback().rfind(root_ + "/tmp/", 0), 0u);
}

TEST_F(RuntimeFolderTest, ReportsAPathTooLongForTheBuffer) {
  SetVariable("XDG_RUNTIME_DIR", MakeFolder("run", 0700));
  char buffer[8];
  EXPECT_FALSE(PlatformRuntimeFolder(buffer, sizeof buffer));
}

}  // namespace runtime_folder_test
