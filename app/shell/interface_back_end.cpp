#include "app/shell/interface_back_end.h"

#include <cstdint>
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

// A question of the engine's own text, over the front window.
bool AskEngineQuestion(const char* text) { return AskYesNo(AlertFrontWindow(), false, text); }

// The engine's long operations go to progress dialog 6300 without an
// owner: its window the engine names is no owner tag, and the folder batch
// that holds the dialog must keep it. The dialog's numbers are 32-bit.
int32_t DialogNumber(int64_t n) { return n < 0 ? 0 : n > INT32_MAX ? INT32_MAX : int32_t(n); }

void BeginOperation(int16_t stage, int64_t maximum) { BeginProgress(stage, DialogNumber(maximum), kNoProgressOwner); }
void SetOperationMax(int64_t maximum) { SetProgressMax(DialogNumber(maximum), kNoProgressOwner); }
void SetOperationText(const char* text) { SetProgressText(text, kNoProgressOwner); }
void SetOperationValue(int64_t position) { SetProgressValue(DialogNumber(position), kNoProgressOwner); }
bool OperationCancelled(int64_t position) { return ProgressCancelled(uint32_t(DialogNumber(position))); }
void EndOperation() { EndProgress(kNoProgressOwner); }

UserInterfaceOps ApplicationInterface() {
  UserInterfaceOps ops = HeadlessUserInterface();
  ops.ShowErrorReport = ReportWithStopAlert;
  ops.AskYesNo = AskDriverQuestion;
  ops.AskYesNoText = AskEngineQuestion;
  ops.SetProgressStage = ShowProgressWindowStage;
  ops.BeginProgressLevel = BeginOperation;
  ops.SetProgressLevelMax = SetOperationMax;
  ops.SetProgressLevelText = SetOperationText;
  ops.SetProgressLevelValue = SetOperationValue;
  ops.ProgressLevelCancelled = OperationCancelled;
  ops.EndProgressLevel = EndOperation;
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
