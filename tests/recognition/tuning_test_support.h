// Test support for the tuning parameters: a private settings folder, the
// fixtures, whole files as text, the log lines, and the live values put
// back after each test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "recognition/tuning_parameters.h"
#include "tests/support/test_interface.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/program_folders.h"
#include "toolbox/core/log.h"

inline std::string TuningFixture(const char* name) {
  return std::string(KORVALIN_FIXTURES) + "/tuning/" + name;
}

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteWholeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Every test starts from the defaults with a fresh settings folder, and
// collects the log lines; the program's state is put back afterwards.
class TuningTest : public testing::Test {
 protected:
  void SetUp() override {
    savedValues_ = gExpertParameters;
    savedSettings_ = gProgramFolders.userSettings;
    SetDefaultExpertParameters(&gExpertParameters);
    char pattern[] = "/tmp/korvalin-tuning-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = std::string(pattern) + "/";
    gProgramFolders.userSettings = FolderIDFromPath(folder_.c_str());
    ASSERT_NE(gProgramFolders.userSettings, 0);
    Lines().clear();
    savedHooks_.ops.LogWindowLine = [](int, const char* text) {
      std::string line = text ? text : "";
      while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
      Lines().push_back(line);
    };
  }
  void TearDown() override {
    gProgramFolders.userSettings = savedSettings_;
    gExpertParameters = savedValues_;
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
  static std::string Log() {
    std::string all;
    for (const std::string& line : Lines()) all += line + "\n";
    return all;
  }
  // The files of the settings folder, by name.
  std::vector<std::string> FolderNames() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
      names.push_back(entry.path().filename().string());
    return names;
  }
  std::string UserFile() const { return folder_ + kUserExpertParametersFile; }

  std::string folder_;

 private:
  ExpertParameters savedValues_{};
  int32_t savedSettings_ = 0;
  TestInterface savedHooks_;
};

inline ExpertParameters Defaults() {
  ExpertParameters values;
  SetDefaultExpertParameters(&values);
  return values;
}
