// A rewrite of a user file that a crash cut short leaves its new file
// beside it: the next start removes it, for "Preferences.cfg" and
// "WVEMO.INI" as for the glyph base, and leaves alone what may belong to
// another instance writing now or to the user.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/app/preferences_test_support.h"
#include "toolbox/core/toolbox_init.h"

namespace fs = std::filesystem;

namespace startup_stale_replacements_test {

class StaleReplacements : public PreferencesTest {};

struct StartCase {
  const char* file;
  std::function<std::string()> path;
  std::function<void()> start;  // what the program does first with the file
};

std::string IniPath() {
  char path[4096];
  EXPECT_TRUE(GetIniFilePath(path, sizeof path));
  return path;
}

TEST_F(StaleReplacements, TheNextStartRemovesWhatACrashLeft) {
  const StartCase cases[] = {
      {"Preferences.cfg", [this] { return PreferencesPath(); }, [] { InitPreferences(false); }},
      {"WVEMO.INI", IniPath,
       [] {
         Rect frame{};
         bool maximised = false;
         StartUsageStatistics(&frame, &maximised);
       }},
  };
  const auto hourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = c.path();
    ScratchHome::WriteFile(path, "");
    const std::string stale = path + ".korvalin-new-Ab12Cd";
    const std::string young = path + ".korvalin-new-Ef34Gh";  // another instance writing now
    const std::string backup = path + ".backup";               // the user's own
    for (const std::string& file : {stale, young, backup}) ScratchHome::WriteFile(file, "x");
    fs::last_write_time(stale, hourAgo);
    fs::last_write_time(backup, hourAgo);
    c.start();
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(young));
    EXPECT_TRUE(fs::exists(backup));
  }
}

}  // namespace startup_stale_replacements_test
