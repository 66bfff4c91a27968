// Services of the application and its neighbours that the toolbox calls.
// The toolbox sits below them, so it calls them through this table; each
// installs its own functions at start, and until then (and in the
// toolbox's own tests) headless defaults serve.
#pragma once

#include <cstdint>

struct ShellHooks {
  // The start hook: names the application and sets the layer's switches.
  void (*SetApplicationTitle)();
  // Shows an already formatted message to the user (default: the error report).
  void (*ReportAlert)(const char* text);
  // Writes one already formatted line to the program's log output.
  void (*LogLine)(const char* text);

  // Log window: shows a trace line when its level is within Verbosity, on
  // the console in a command-line job (default: standard output).
  void (*AppendToLogWindow)(int level, const char* text);
  int16_t Verbosity;

  // Network services: the short product code (stem of the program log's
  // name), the installation identifier, and the server mode under which
  // error reports stay in the log.
  const char* (*GetProductCode)();
  const char* (*GetInstallationId)();
  bool (*IsServerMode)();

  // The error report's alert: arrow cursor, parent window, the alert of
  // 'STR#' 2005 with the text (default: the layer's alert).
  void (*ShowErrorReportAlert)(const char* text);
  // True while a modal message dialog of the application is open.
  bool (*ModalMessageDialogOpen)();

  // The engine's error report, and its switch that silences it.
  void (*EngineReportError)(const char* text);
  bool (*EngineMessagesSilenced)();

  // Sets up the user's digital-sound folder (the instruments' start-up).
  void (*InitCheminDigitUser)();
};

extern ShellHooks gShellHooks;

// Formats into 516 bytes and hands the text to the installed ReportAlert.
void ReportAlert(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats into 4096 bytes and hands the line to the installed LogLine.
void LogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats into 516 bytes and hands the text to the engine's error report.
void EngineReportError(const char* format, ...) __attribute__((format(printf, 1, 2)));
