#include "app/shell/interface_back_end.h"

#include <cstdlib>

#include "app/shell/log_window.h"
#include "app/shell/progress_window.h"
#include "recognition/signal_files.h"
#include "toolbox/core/user_interface.h"
#include "toolbox/ui/alerts.h"
#include "toolbox/ui/progress_dialogs.h"

namespace {

void MessageToJob(const char* text) { SignalPrintf("%s\n", text); }

// Data the program cannot work without is missing: the job or session ends
// with -1 (255), and a controlling process must not read that as success.
[[noreturn]] void EndProgram() { std::exit(-1); }

// The error report is the stop alert of 'STR#' 2005 over the front window.
void ReportWithStopAlert(const char* text) {
  ShowAlertFromStringList(AlertFrontWindow(), kStopAlert, kErrorAlertList, text, false);
}

// The driver's questions: string entry of the application's list with the
// folder and the file.
bool AskDriverQuestion(int16_t entry, const char* folder, const char* fileName) {
  return AskYesNoFormat(entry, folder, fileName);
}

// The progress dialog and the cancel button of the engine's operations stay
// headless until the dialogs and the progress window exist on screen.
UserInterfaceOps ApplicationInterface() {
  UserInterfaceOps ops = HeadlessUserInterface();
  ops.ShowErrorReport = ReportWithStopAlert;
  ops.AskYesNo = AskDriverQuestion;
  ops.SetProgressStage = ShowProgressWindowStage;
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
