// Test support: the alerts shown while the object lives, recorded instead
// of shown.
#pragma once

#include <string>
#include <vector>

#include "tests/support/test_interface.h"

struct ShownAlerts {
  TestInterface ui;
  static std::vector<std::string>& Texts() {
    static std::vector<std::string> texts;
    return texts;
  }
  ShownAlerts() {
    Texts().clear();
    ui.ops.ShowAlert = [](const char* text) { Texts().push_back(text); };
  }
};
