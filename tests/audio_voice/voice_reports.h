// Test support: the reports and log lines of one singing-voice test.
#pragma once

#include <string>
#include <vector>

#include "tests/support/test_interface.h"

namespace voice_reports {

struct Reports {
  TestInterface ui;
  static inline std::vector<std::string> texts;
  Reports() {
    texts.clear();
    ui.ops.ShowErrorReport = [](const char* text) { texts.emplace_back(text); };
    ui.ops.ShowAlert = [](const char* text) { texts.emplace_back(text); };
    ui.ops.LogWindowLine = [](int, const char* text) { texts.emplace_back(text); };
  }
  // How many texts hold the part.
  static int Count(const std::string& part) {
    int n = 0;
    for (const std::string& text : texts) n += text.find(part) != std::string::npos ? 1 : 0;
    return n;
  }
  static bool Has(const std::string& part) { return Count(part) > 0; }
};

}  // namespace voice_reports
