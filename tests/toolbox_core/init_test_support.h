// Shared by the initialisation and INI tests: a fresh user folder
// ($XDG_CONFIG_HOME on an empty temporary folder) for each test, the
// layer's alerts recorded, and small file helpers.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/alert_capture.h"
#include "toolbox/core/files.h"
#include "toolbox/core/startup.h"
#include "toolbox/core/toolbox_init.h"

namespace inittest {

inline std::vector<std::string>& Alerts() { return AlertCapture::Texts(); }
inline const PlatformAlertOps& kRecordingAlerts = AlertCapture::kOps;

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

inline void WriteText(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Each test gets an empty user folder; the INI file lands in its
// preferences folder.
class FreshUserFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/korvalin-init-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home_ = pattern;
    const char* previous = std::getenv("XDG_CONFIG_HOME");
    hadPrevious_ = previous != nullptr;
    if (previous) previous_ = previous;
    setenv("XDG_CONFIG_HOME", home_.c_str(), 1);
    savedPortable_ = gPortableMode;
    gPortableMode = 0;
    std::snprintf(savedName_, sizeof savedName_, "%s", gApplicationName);
    SetApplicationName("Korvalin Test");
    previousAlerts_ = SetPlatformAlert(&kRecordingAlerts);
    Alerts().clear();
  }

  void TearDown() override {
    SetPlatformAlert(previousAlerts_);
    SetApplicationName(savedName_);
    gPortableMode = savedPortable_;
    if (hadPrevious_)
      setenv("XDG_CONFIG_HOME", previous_.c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
  }

  std::string PrefsFolder() const { return home_ + "/VEMOPREF/"; }
  std::string IniPath() const { return PrefsFolder() + "WVEMO.INI"; }
  std::string IniText() const { return ReadText(IniPath()); }
  // As a person does between two runs: the next read takes the new file.
  void WriteIni(const std::string& text) const {
    WriteText(IniPath(), text);
    ForgetIniFile();
  }
  std::string Get(const char* section, const char* key, const char* fallback = "<none>") const {
    char value[512];
    GetIniString(section, key, fallback, value, sizeof value);
    return value;
  }

  std::string home_;
  std::string previous_;
  bool hadPrevious_ = false;
  uint8_t savedPortable_ = 0;
  char savedName_[256] = "";
  const PlatformAlertOps* previousAlerts_ = nullptr;
};

}  // namespace inittest
