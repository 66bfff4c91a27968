// Diagnostic lines that carry their source module and line, the formatted
// alert and the plain log line through which the toolbox, the recognition
// and the engine report to the program log and to the user.
#pragma once

#include <cstddef>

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
// the caller decides whether to go on.
void ReportLetalError(const char* module, long line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// The document named by ReportLetalError; null or "" when none is being
// recognised. The recognition driver sets it around a run.
void SetLetalErrorFileName(const char* name);

// Formats into 16384 bytes and writes the text to the program's trace at
// level 2 (LogPrintf with "%s").
void LogDebugString(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The application's side of the toolbox's ReportAlert and LogLine (install
// them into gShellHooks.ReportAlert and gShellHooks.LogLine): the text is
// already formatted. The alert goes to the error report with "%s", so a
// percent sign in it is shown as it is; the line goes to LogDebugString
// followed by a line feed.
void ShowFormattedAlert(const char* text);
void WriteLogLine(const char* text);
