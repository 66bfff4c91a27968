// Telling about problems: the layer's own alert box, leveled trace lines,
// the program log, the error report for the user, and the diagnostic lines
// through which every floor reports with its source module and line. What
// is shown goes through the user interface's back-end (user_interface.h).
#pragma once

#include <cstddef>
#include <cstdint>

// What the log and the error report know of the program; the application
// sets it at start (and the server mode when it starts).
struct LogSettings {
  // Stem of the program log's name.
  const char* productCode;
  // Trace lines above this level are not shown: the preference in the
  // interactive application, "-v" in a job.
  int16_t verbosity;
  // Error reports stay in the program log.
  bool serverMode;
};
extern LogSettings gLogSettings;

// Formats into 8192 bytes and shows the layer's alert "W-VEMO Message";
// a call made while the alert is up shows nothing.
void AlertPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The beep switch shared with the system beep (1 from InitToolbox on).
extern int16_t gBeepSwitch;

// A trace line of level 0 to 2 for the log window (or the console), ended
// with a carriage return.
void LogPrintf(int16_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// One numbered, dated line of the program log "%s-log.txt" in the
// user-settings folder; the first line of a run moves the previous log to
// "%s-log.bak.txt". At most kProgramLogMaxLines lines per run.
void WriteProgramLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
constexpr uint32_t kProgramLogMaxLines = 2000;

struct ProgramLogState {
  uint32_t linesWritten;  // in this run
  uint8_t firstLine;      // set until the log of this run is created
};
extern ProgramLogState gProgramLog;

// The error report for the user: the text goes to the program log as
// "Collapse: '%s'" and, unless in server mode, to the application's alert.
void ReportErrorAlert(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Set while the report's alert is up: a report raised meanwhile takes the
// plain message box.
extern uint8_t ErrorReportOpen;

// Buffer sizes of the lines; a longer message is cut at the buffer's end.
constexpr size_t kDiagnosticMessageSize = 512;
constexpr size_t kDiagnosticLineSize = 1024;
constexpr size_t kAlertTextSize = 516;
constexpr size_t kLogLineSize = 4096;
constexpr size_t kDebugStringSize = 16384;

// "*** Error (%s,%ld) %s": module (the caller's source base name), line,
// message, written with LogDebugString.
void LogError(const char* module, long line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// "*** Warning (%s,%ld) %s", the same way.
void LogWarning(const char* module, long line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// "*** Letal Error (%s,%ld) %s File '%s'" through the error report, with the
// name of the document being recognised (empty when none). Only reports:
// the caller decides whether to go on (EndAfterLetalError).
void ReportLetalError(const char* module, long line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// The document named by ReportLetalError; null or "" when none is being
// recognised. The recognition driver sets it around a run.
void SetLetalErrorFileName(const char* name);

// Formats into 16384 bytes and writes the text to the program's trace at
// level 2 (LogPrintf with "%s").
void LogDebugString(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Formats into 516 bytes and shows the text as an alert (the back-end's
// ShowAlert); a percent sign in the result is shown as it is.
void ReportAlert(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats into 4096 bytes and writes the line to the trace with
// LogDebugString, followed by a line feed.
void LogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats into 516 bytes and shows the engine's error report as an alert
// (the engine's own switch silences the engine's messages before this).
void EngineReportError(const char* format, ...) __attribute__((format(printf, 1, 2)));
