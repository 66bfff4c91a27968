// Fuzz support: nothing is shown or written to the program log, and a
// fatal error does not end the run.
#pragma once

#include "toolbox/core/log.h"
#include "toolbox/core/user_interface.h"

namespace fuzz {

inline void QuietInterface() {
  static const UserInterfaceOps kQuiet = [] {
    UserInterfaceOps ops = HeadlessUserInterface();
    ops.ShowAlert = [](const char*) {};
    ops.ShowErrorReport = [](const char*) {};
    ops.LogWindowLine = [](int, const char*) {};
    ops.ShowMessage = [](const char*) {};
    ops.EndAfterLetalError = [] {};
    return ops;
  }();
  SetUserInterface(&kQuiet);
  gProgramLog.linesWritten = kProgramLogMaxLines;
}

}  // namespace fuzz
