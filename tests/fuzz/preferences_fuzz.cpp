// A "Preferences.cfg" as a user's settings folder may hold it: loaded into
// the record over the defaults, as the start-up does.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/preferences/preferences.h"
#include "app/shell/application_folders.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/quiet_interface.h"
#include "toolbox/core/files.h"
#include "toolbox/core/log.h"

namespace {

std::string gRoot;
std::string gSettingsFile;

void Remove() {
  std::error_code ignored;
  std::filesystem::remove_all(gRoot, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/korvalin-fuzz-prefs-XXXXXX";
  if (!mkdtemp(&pattern[0])) return 0;
  gRoot = pattern;
  const std::string home = pattern + "/home";
  const std::string install = pattern + "/install";
  std::filesystem::create_directories(install + "/Data/OCRData");
  std::filesystem::create_directories(install + "/Jingles");
  std::filesystem::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
  SetCurrentDirectoryUtf8(install.c_str());
  fuzz::QuietInterface();
  if (!SetUpApplicationFolders()) return 0;
  InitPreferences(false);
  gSettingsFile = home + "/.config/VEMOPREF/Talvex/Korvalin/" + kPreferencesFileName;
  std::filesystem::create_directories(std::filesystem::path(gSettingsFile).parent_path());
  atexit(Remove);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (gSettingsFile.empty()) return 0;
  FILE* file = std::fopen(gSettingsFile.c_str(), "wb");
  if (!file) return 0;
  const bool written = std::fwrite(data, 1, size, file) == size;
  std::fclose(file);
  if (!written) return 0;
  FillPreferenceDefaults(&gPreferences);
  ResetToolbarButtons(&gPreferences);
  LoadPreferences(&gPreferences);
  return 0;
}
