// What every floor tells the person at the screen and asks of them: alerts,
// trace lines, messages, questions, the progress of long operations and of
// a recognition, and the end after a fatal error. Each floor calls the plain
// functions (here, in log.h and in progress.h); how they are shown is the
// one back-end below. The headless back-end is what a command-line job
// needs: lines to the console, every question answered no, nothing ever
// cancelled; a fatal error is left to its caller, since without the
// application nothing may end the process. The application installs its
// own at start (which ends the process non-zero after a fatal error); a
// test installs one that records.
#pragma once

#include <cstdint>

// Table: back-end (the screen and the console the program talks to, chosen once at start).
struct UserInterfaceOps {
  // An alert for the person, already formatted (ReportAlert,
  // EngineReportError). Headless: the error report.
  void (*ShowAlert)(const char* text);
  // The error report's alert (arrow cursor, parent window, the alert of
  // 'STR#' 2005). Headless: the layer's alert.
  void (*ShowErrorReport)(const char* text);
  // True while a modal message dialog is open.
  bool (*ModalDialogOpen)();
  // A trace line of LogPrintf, ended with a carriage return; shown when its
  // level is within gLogSettings.verbosity. Headless: standard output.
  void (*LogWindowLine)(int level, const char* text);

  // A message for the person. Headless: a line on standard error.
  void (*ShowMessage)(const char* text);
  // Entry of the application's question list completed with the folder and
  // file name; true for yes.
  bool (*AskYesNo)(int16_t entry, const char* folder, const char* fileName);
  // A question of the given text for the person at the screen; true for
  // yes. Headless: no.
  bool (*AskYesNoText)(const char* text);
  // Asks for a line of at most maximumLength characters, shown prefilled
  // with text; true on OK with the answer in text (maximumLength + 1 bytes).
  bool (*AskText)(const char* prompt, char* text, int16_t maximumLength);
  // Opens a page of the help folder in the system browser; false on failure.
  bool (*OpenHelpPage)(const char* pageName);
  // Data the program cannot work without is missing and has been reported:
  // ends the process non-zero, or returns when the program goes on.
  void (*EndAfterLetalError)();

  // The progress display of long operations (progress.h): shown, closed,
  // its bar (value of maximum, at most kProgressBarMaximum), its text, its
  // stage message (none for 0).
  void (*ShowProgress)();
  void (*CloseProgress)();
  void (*SetProgressBar)(int32_t value, int32_t maximum);
  void (*SetProgressText)(const char* text);
  void (*SetProgressStage)(int16_t stage);
  // True when the user asked to stop the running operation (pressed cancel
  // and confirmed the stop question).
  bool (*StopRequested)();

  // The levels of long operations, when the back-end keeps them itself
  // (the application's progress dialog): every begin and end, nested ones
  // too, the maximum, the text, the position, and the poll that shows the
  // dialog when due and answers true once a stop was confirmed. Null, as
  // headless: the levels are kept in progress.h and shown through the
  // entries above.
  void (*BeginProgressLevel)(int16_t stage, int64_t maximum);
  void (*SetProgressLevelMax)(int64_t maximum);
  void (*SetProgressLevelText)(const char* text);
  void (*SetProgressLevelValue)(int64_t position);
  bool (*ProgressLevelCancelled)(int64_t position);
  void (*EndProgressLevel)();

  // The status line of a recognition: its phase (-1 before the first),
  // the phase before it, and the line (the phase's name and detail).
  // Headless: the line on standard error from verbosity 1 on.
  void (*ShowPhaseLine)(int16_t previousPhase, int16_t phase, const char* line);
  // The recognition's bar has grown to length pixels of kProgressBarWidth
  // (or stays as it is, length -1); pause asks an interactive display to let
  // the person see it.
  void (*ShowPhaseBar)(int16_t length, bool pause);
};

// The headless back-end, to start a table from.
UserInterfaceOps HeadlessUserInterface();
const UserInterfaceOps* UserInterface();
// Installs another back-end (kept by pointer); null puts the headless one
// back. Returns the previous one.
const UserInterfaceOps* SetUserInterface(const UserInterfaceOps* ops);

// A message for the person.
void ShowMessage(const char* text);
// Question entry of the application's list, with the folder and file name
// it names; false (no) without anyone to answer.
bool AskYesNo(int16_t entry, const char* folder, const char* fileName);
// Set once the application's user interface runs; a command-line job
// never sets it.
extern uint8_t InteractiveFlag;
// The layer's setting that turns hover highlighting on (the default).
extern uint8_t HoverHighlighting;
// True when a person can be asked a question: the user interface runs and
// its alerts reach the screen (the server keeps them in its log).
bool PersonCanBeAsked();
// A question of the given text; true for yes. Without a person to answer
// (see PersonCanBeAsked) false.
bool AskYesNoText(const char* text);
// A line of text (a password, a typed value), prefilled with text; false,
// with text empty, when cancelled.
bool AskText(const char* prompt, char* text, int16_t maximumLength);
bool OpenHelpPage(const char* pageName);
// After a fatal error was reported: the end of the process, unless the
// back-end lets the program go on.
void EndAfterLetalError();

// True when the user asked to stop the running operation.
bool UserAskedToStop();
