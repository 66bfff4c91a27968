// Collects the program's log lines (LogPrintf) while a test runs.
#pragma once

#include <string>
#include <vector>

#include "tests/support/test_interface.h"
#include "toolbox/core/log.h"

// Points the interface's log hook at one list shared by the whole process and strips line ends
// from each entry. Creating a capture empties that list, so only one should be alive at a time.
class LogCapture {
 public:
  LogCapture() {
    lines().clear();
    ui_.ops.LogWindowLine = [](int level, const char* text) {
      std::string line = text ? text : "";
      while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
      lines().push_back(line);
    };
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // The hook's lambda captures nothing, so it reaches the list through this static function.
  static std::vector<std::string>& lines() {
    static std::vector<std::string> collected;
    return collected;
  }
  bool Contains(const std::string& text) const {
    for (const std::string& line : lines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  std::string All() const {
    std::string all;
    for (const std::string& line : lines()) all += line + "\n";
    return all;
  }

 private:
  TestInterface ui_;
};
