// A settings folder that cannot be used ends the program at start with a
// message and a non-zero code, and leaves what stands in its place alone.
// Tests run as root, for whom file modes stop nothing: the settings path is
// blocked by a regular file instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/shell/application_folders.h"
#include "app/shell/application_hooks.h"
#include "app/shell/installation.h"
#include "app/shell/program_main.h"
#include "tests/app/folders_test_support.h"
#include "toolbox/core/program_folders.h"
#include "toolbox/core/startup.h"

namespace startup_unusable_settings_test {

namespace fs = std::filesystem;

// The program as a user starts it, "korvalin -c -h", in this process (the
// test runs it in a child): the hooks go in, then the toolbox's start-up
// runs the main entry.
void RunTheProgram(const std::string& home, const std::string& configHome) {
  setenv("HOME", home.c_str(), 1);
  if (configHome.empty())
    unsetenv("XDG_CONFIG_HOME");
  else
    setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
  gApplicationFolders = {};
  gProgramFolders.userSettings = 0;
  ForgetUpdatesFolder();
  char program[] = "korvalin";
  char job[] = "-c";
  char help[] = "-h";
  char* argv[] = {program, job, help, nullptr};
  InstallApplicationHooks();
  std::exit(WinMain(3, argv, ProgramMain));
}

// A scratch root holding the home folder; the hooks are left as they are,
// so that the child's messages reach its standard error.
class ScratchRoot {
 public:
  ScratchRoot() {
    char pattern[] = "/tmp/korvalin-settings-test-XXXXXX";
    root_ = mkdtemp(pattern);
    fs::create_directories(Home());
  }
  ~ScratchRoot() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  const std::string& Root() const { return root_; }
  std::string Home() const { return root_ + "/home"; }

 private:
  std::string root_;
};

TEST(UnusableSettingsFolder, EndsTheProgramWithAMessageAndNonZeroCode) {
  struct Case {
    const char* what;
    std::string blocked;     // relative to the scratch root; a regular file
    std::string configHome;  // relative to the scratch root; empty: unset
  };
  const Case cases[] = {
      {"the settings folder", "home/.config/VEMOPREF/Talvex/Korvalin", ""},
      {"the maker's folder", "home/.config/VEMOPREF/Talvex", ""},
      {"the preferences folder", "home/.config/VEMOPREF", ""},
      {"XDG_CONFIG_HOME", "config", "config"},
  };
  for (const Case& c : cases) {
    ScratchRoot scratch;
    const std::string& root = scratch.Root();
    const std::string blocked = root + "/" + c.blocked;
    ScratchHome::WriteFile(blocked, "not a folder");
    const std::string configHome = c.configHome.empty() ? "" : root + "/" + c.configHome;
    EXPECT_EXIT(RunTheProgram(scratch.Home(), configHome), ::testing::ExitedWithCode(255),
                "The settings folder .* cannot be created or written")
        << c.what;
    EXPECT_EQ(ScratchHome::ReadFile(blocked), "not a folder") << c.what;
    EXPECT_TRUE(fs::is_regular_file(blocked)) << c.what;
  }
}

TEST(UnusableSettingsFolder, AUsableOneLetsTheSameRunSucceed) {
  ScratchRoot scratch;
  EXPECT_EXIT(RunTheProgram(scratch.Home(), ""), ::testing::ExitedWithCode(0), "");
  EXPECT_TRUE(fs::is_directory(scratch.Home() + "/.config/VEMOPREF/Talvex/Korvalin"));
}

}  // namespace startup_unusable_settings_test
