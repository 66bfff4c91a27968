// A scratch folder that is the layer's current folder for one test, and a
// sink for the error reports and alerts raised meanwhile. Both put back
// what they changed.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/test_interface.h"
#include "toolbox/core/files.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/log.h"
#include "toolbox/core/program_folders.h"

class ScratchFolder {
 public:
  ScratchFolder() {
    char pattern[] = "/tmp/korvalin-files-test-XXXXXX";
    path_ = mkdtemp(pattern);
    GetCurrentDirectoryUtf8(saved_, sizeof saved_);
    SetCurrentDirectoryUtf8(path_.c_str());
  }
  ~ScratchFolder() {
    SetCurrentDirectoryUtf8(saved_);
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(*this / name, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(*this / name, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(*this / name); }
  void MakeFolder(const std::string& name) const { std::filesystem::create_directories(*this / name); }

 private:
  std::string path_;
  char saved_[4096];
};

// The user reports (ReportErrorAlert's alert), the layer's alerts and the
// engine's error reports of one test; the program log goes to the current
// folder and starts a new run.
class ReportSink {
 public:
  ReportSink() : previousAlert_(SetPlatformAlert(&kAlertOps)) {
    reports().clear();
    alerts().clear();
    hooks_.ops.ShowErrorReport = [](const char* text) { reports().emplace_back(text); };
    hooks_.ops.ModalDialogOpen = [] { return false; };
    savedSettings_ = gProgramFolders.userSettings;
    gProgramFolders.userSettings = 0;
    gProgramLog = {0, 1};
  }
  ~ReportSink() {
    SetPlatformAlert(previousAlert_);
    gProgramFolders.userSettings = savedSettings_;
    gProgramLog = {0, 1};
  }
  static std::vector<std::string>& reports() {
    static std::vector<std::string> all;
    return all;
  }
  static std::vector<std::string>& alerts() {
    static std::vector<std::string> all;
    return all;
  }
  // The back-end of the test, to change more of it.
  UserInterfaceOps& ops() { return hooks_.ops; }
  static int Count(const std::vector<std::string>& texts, const std::string& text) {
    int n = 0;
    for (const std::string& t : texts) n += t == text;
    return n;
  }

 private:
  static void Alert(const char*, const char* text) { alerts().emplace_back(text); }
  static void NoBeep() {}
  static constexpr PlatformAlertOps kAlertOps = {Alert, NoBeep};
  TestInterface hooks_;
  const PlatformAlertOps* previousAlert_;
  int32_t savedSettings_;
};

inline std::string CurrentFolderPath() {
  char path[kFolderPathSize];
  GetCurrentFolder(nullptr, path, nullptr);
  return path;
}
