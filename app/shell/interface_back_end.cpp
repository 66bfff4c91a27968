#include "app/shell/interface_back_end.h"

#include <cstdlib>

#include "app/shell/log_window.h"
#include "app/shell/progress_window.h"
#include "recognition/signal_files.h"
#include "toolbox/core/user_interface.h"

namespace {

void MessageToJob(const char* text) { SignalPrintf("%s\n", text); }

// Data the program cannot work without is missing: the job or session ends
// with -1 (255), and a controlling process must not read that as success.
[[noreturn]] void EndProgram() { std::exit(-1); }

// Alerts, questions, the progress dialog and the cancel button stay headless
// until the dialogs and the progress window exist on screen (issues 165,
// 166 and 175).
UserInterfaceOps ApplicationInterface() {
  UserInterfaceOps ops = HeadlessUserInterface();
  ops.LogWindowLine = AppendToLogWindow;
  ops.ShowMessage = MessageToJob;
  ops.EndAfterLetalError = EndProgram;
  ops.ShowPhaseLine = ShowPhaseLineInWindow;
  ops.ShowPhaseBar = ShowPhaseBarInWindow;
  return ops;
}

const UserInterfaceOps kApplicationInterface = ApplicationInterface();

}  // namespace

void InstallUserInterface() { SetUserInterface(&kApplicationInterface); }
