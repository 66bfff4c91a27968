// The user's folders when HOME is unset, empty or not a path (a service,
// a cron job, "env -i"): they come from the password database, never from a
// shared folder of the system.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/folders_posix.h"

namespace home_folder_test {

class HomeFolder : public testing::Test {
 protected:
  void SetUp() override {
    if (const char* home = std::getenv("HOME")) saved_ = home, hadHome_ = true;
    if (const char* config = std::getenv("XDG_CONFIG_HOME")) savedConfig_ = config, hadConfig_ = true;
    unsetenv("XDG_CONFIG_HOME");
  }
  void TearDown() override {
    if (hadHome_) setenv("HOME", saved_.c_str(), 1); else unsetenv("HOME");
    if (hadConfig_) setenv("XDG_CONFIG_HOME", savedConfig_.c_str(), 1);
  }
  static std::string Folder(PlatformStandardFolder which) {
    char buffer[4096];
    return PlatformFolders()->StandardFolder(which, buffer, sizeof buffer) ? buffer : "";
  }

 private:
  std::string saved_, savedConfig_;
  bool hadHome_ = false, hadConfig_ = false;
};

TEST_F(HomeFolder, WithoutAUsableHomeVariableTheAccountsHomeIsTaken) {
  const passwd* entry = getpwuid(getuid());
  if (!entry || !entry->pw_dir || entry->pw_dir[0] != '/') GTEST_SKIP() << "no home in the password database";
  const std::string account = entry->pw_dir;
  struct Case {
    const char* title;
    const char* value;  // null: unset
  };
  for (const Case& c : {Case{"unset", nullptr}, Case{"empty", ""}, Case{"relative", "home/me"}}) {
    if (c.value) setenv("HOME", c.value, 1); else unsetenv("HOME");
    EXPECT_EQ(Folder(PlatformStandardFolder::Home), account) << c.title;
    EXPECT_EQ(Folder(PlatformStandardFolder::Config), account + "/.config") << c.title;
  }
  setenv("HOME", "/somewhere/else", 1);
  EXPECT_EQ(Folder(PlatformStandardFolder::Home), "/somewhere/else") << "a usable HOME comes first";
}

}  // namespace home_folder_test
