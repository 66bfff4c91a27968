// Test support: a fresh home and installation folder for each test, with the
// application's folder globals cleared, the trace and the error report
// recorded instead of shown.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/shell/application_folders.h"
#include "app/shell/installation.h"
#include "pdfcapture/device/capture_services.h"
#include "tests/support/test_interface.h"
#include "toolbox/core/files.h"
#include "toolbox/core/program_folders.h"
#include "toolbox/core/log.h"

// The alert and trace functions are static because they are installed as plain function pointers
// and have no object to write to. The records therefore belong to the whole process and grow until
// a ScratchHome clears them.
struct ReportRecorder {
  static std::vector<std::string>& Alerts() {
    static std::vector<std::string> alerts;
    return alerts;
  }
  static std::vector<std::pair<int, std::string>>& Trace() {
    static std::vector<std::pair<int, std::string>> trace;
    return trace;
  }
  static void Alert(const char* text) { Alerts().push_back(text); }
  static void Line(int level, const char* text) { Trace().push_back({level, text}); }
  static bool Never() { return false; }
};

// Everything this class changes is process-wide: the environment, the current directory and the
// folder globals. Tests that use it can't run in parallel threads of one process, and nested
// instances must end in reverse order.
class ScratchHome {
 public:
  ScratchHome() {
    char pattern[] = "/tmp/korvalin-app-test-XXXXXX";
    // mkdtemp replaces the X characters in place, so the pattern must be a writable array and not
    // a literal.
    root_ = mkdtemp(pattern);
    home_ = root_ + "/home";
    install_ = root_ + "/install";
    std::filesystem::create_directories(home_);
    std::filesystem::create_directories(install_);
    // Both variables are recorded before they are changed, since the destructor restores what was
    // found here.
    Remember("HOME");
    Remember("XDG_CONFIG_HOME");
    setenv("HOME", home_.c_str(), 1);
    // With this variable unset the settings go below HOME/.config, which Settings() and Maker()
    // rely on.
    unsetenv("XDG_CONFIG_HOME");
    SetCurrentDirectoryUtf8(install_.c_str());
    // Ids left from an earlier test would name folders of a home that has since been deleted.
    gApplicationFolders = {};
    gCaptureFolders = {};
    gDebugMode = 0;
    gProgramFolders.userSettings = 0;
    ForgetUpdatesFolder();
    saved_.ops.ShowErrorReport = ReportRecorder::Alert;
    saved_.ops.LogWindowLine = ReportRecorder::Line;
    ReportRecorder::Alerts().clear();
    ReportRecorder::Trace().clear();
  }
  ~ScratchHome() {
    gApplicationFolders = {};
    gCaptureFolders = {};
    gProgramFolders.userSettings = 0;
    ForgetUpdatesFolder();
    for (auto& [name, value] : env_) {
      // The flag separates a variable that was unset from one set to an empty value; the former
      // has to be removed again.
      if (value.first)
        setenv(name.c_str(), value.second.c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    // The process must leave the tree before deleting it, or its current directory would no longer
    // exist.
    SetCurrentDirectoryUtf8("/tmp");
    std::error_code ignored;
    // The overload with an error code is used because an exception leaving a destructor would end
    // the test program.
    std::filesystem::remove_all(root_, ignored);
  }

  const std::string& Home() const { return home_; }
  const std::string& Install() const { return install_; }
  std::string Settings() const { return home_ + "/.config/VEMOPREF/Talvex/Korvalin/"; }
  std::string Maker() const { return home_ + "/.config/VEMOPREF/Talvex/"; }

  static void WriteFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The unnamed stream closes at the end of this statement, so the bytes are in the file before
    // the caller goes on.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string ReadFile(const std::string& path) {
    // A file that can't be opened reads as empty text, so check for existence where the difference
    // matters.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  void Remember(const char* name) {
    const char* value = std::getenv(name);
    env_.push_back({name, {value != nullptr, value ? value : ""}});
  }
  TestInterface saved_;
  std::string root_, home_, install_;
  std::vector<std::pair<std::string, std::pair<bool, std::string>>> env_;
};
