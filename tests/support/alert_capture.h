// Test support: the layer's alerts recorded instead of shown.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

struct AlertCapture {
  static std::vector<std::string>& Texts() {
    static std::vector<std::string> texts;
    return texts;
  }
  static int& Beeps() {
    static int beeps = 0;
    return beeps;
  }
  static void Record(const char* /*caption*/, const char* text) { Texts().push_back(text); }
  static void Beep() { ++Beeps(); }
  static constexpr PlatformAlertOps kOps = {Record, Beep};
};
