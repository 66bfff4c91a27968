// Test support: debug switches on for the life of the object, and every
// switch off before and after it.
#pragma once

#include <initializer_list>

#include "toolbox/core/debug_switches.h"

struct DebugSwitchesOn {
  explicit DebugSwitchesOn(std::initializer_list<int> on = {}) {
    ClearDebugSwitches();
    for (int which : on) SetDebugSwitch(which, true);
  }
  ~DebugSwitchesOn() { ClearDebugSwitches(); }
  DebugSwitchesOn(const DebugSwitchesOn&) = delete;
  DebugSwitchesOn& operator=(const DebugSwitchesOn&) = delete;
};
