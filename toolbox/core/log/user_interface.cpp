/*
 * Routes messages, questions, trace lines and progress through a table of function pointers, so
 * callers need not know whether an application is attached. The pointer starts at a built-in
 * headless table that prints or reports text, answers no to questions and ignores progress.
 * SetUserInterface swaps the table, and the free functions at the end forward to whichever one is
 * current.
 */
#include "toolbox/core/user_interface.h"

#include <cstdio>

#include "toolbox/core/log.h"

namespace {

// ReportErrorAlert logs the text first and then, outside server mode, comes back through the
// table's ShowErrorReport, which is LayerAlert here.
void AlertToErrorReport(const char* text) { ReportErrorAlert("%s", text); }
void LayerAlert(const char* text) { AlertPrintf("%s", text); }
bool Never() { return false; }

// Lines come with a carriage return; the console wants a line feed.
void TraceToConsole(int level, const char* text) {
  // With verbosity 0 only level 0 lines pass; the level 2 lines of LogDebugString need verbosity
  // 2.
  if (level > gLogSettings.verbosity) return;
  for (const char* c = text; *c; ++c) std::fputc(*c == '\r' ? '\n' : *c, stdout);
  std::fflush(stdout);
}

void LineToStandardError(const char* text) {
  std::fprintf(stderr, "%s\n", text);
  std::fflush(stderr);
}

bool AnswerNo(int16_t, const char*, const char*) { return false; }
bool AnswerTextNo(const char*) { return false; }
// Acts as a cancelled prompt: the buffer is emptied as well, so it must hold at least one byte.
bool CancelText(const char*, char* text, int16_t) {
  text[0] = 0;
  return false;
}
bool OpenNothing(const char*) { return false; }
// Without the application nothing may end the process: the caller has
// reported, and goes on as well as it can.
void GoOn() {}

void Nothing() {}
void NoBar(int32_t, int32_t) {}
void NoText(const char*) {}
void NoStage(int16_t) {}

void PhaseLineFromVerbosityOne(int16_t, int16_t, const char* line) {
  if (gLogSettings.verbosity > 0) LineToStandardError(line);
}
void NoPhaseBar(int16_t, bool) {}

// Built at compile time: a line logged by another file's start-up finds it
// in place.
constexpr UserInterfaceOps MakeHeadless() {
  // Value-initialised, so an entry left unassigned below would be a null pointer.
  UserInterfaceOps ops{};
  ops.ShowAlert = AlertToErrorReport;
  ops.ShowErrorReport = LayerAlert;
  ops.ModalDialogOpen = Never;
  ops.LogWindowLine = TraceToConsole;
  ops.ShowMessage = LineToStandardError;
  ops.AskYesNo = AnswerNo;
  ops.AskYesNoText = AnswerTextNo;
  ops.AskText = CancelText;
  ops.OpenHelpPage = OpenNothing;
  ops.EndAfterLetalError = GoOn;
  ops.ShowProgress = Nothing;
  ops.CloseProgress = Nothing;
  ops.SetProgressBar = NoBar;
  ops.SetProgressText = NoText;
  ops.SetProgressStage = NoStage;
  ops.StopRequested = Never;
  ops.ShowPhaseLine = PhaseLineFromVerbosityOne;
  ops.ShowPhaseBar = NoPhaseBar;
  return ops;
}

constexpr UserInterfaceOps kHeadless = MakeHeadless();
const UserInterfaceOps* gUserInterface = &kHeadless;

}  // namespace

uint8_t InteractiveFlag = 0;
uint8_t HoverHighlighting = 1;

// Returned by value, so a caller can replace single entries in its copy while the constant table
// stays as it is.
UserInterfaceOps HeadlessUserInterface() { return kHeadless; }

const UserInterfaceOps* UserInterface() { return gUserInterface; }

// Only the pointer is kept, so the table must outlive its use. Null brings back the headless
// table, and the returned pointer lets the caller reinstate the earlier one.
const UserInterfaceOps* SetUserInterface(const UserInterfaceOps* ops) {
  const UserInterfaceOps* previous = gUserInterface;
  gUserInterface = ops ? ops : &kHeadless;
  return previous;
}

void ShowMessage(const char* text) { gUserInterface->ShowMessage(text ? text : ""); }

bool AskYesNo(int16_t entry, const char* folder, const char* fileName) {
  return gUserInterface->AskYesNo(entry, folder ? folder : "", fileName ? fileName : "");
}

// Both conditions count: an interactive program in server mode still has nobody to ask.
bool PersonCanBeAsked() { return InteractiveFlag != 0 && !gLogSettings.serverMode; }

// When nobody can be asked the answer is no and the back-end is not called.
bool AskYesNoText(const char* text) { return PersonCanBeAsked() && gUserInterface->AskYesNoText(text ? text : ""); }

// A null prompt becomes empty, but the text buffer is passed on unchanged and must be real, since
// the headless version writes to it.
bool AskText(const char* prompt, char* text, int16_t maximumLength) {
  return gUserInterface->AskText(prompt ? prompt : "", text, maximumLength);
}

bool OpenHelpPage(const char* pageName) { return gUserInterface->OpenHelpPage(pageName); }

void EndAfterLetalError() { gUserInterface->EndAfterLetalError(); }

bool UserAskedToStop() { return gUserInterface->StopRequested(); }
