/*
 * Formats printf-style messages into fixed stack buffers and hands the text on by one of three
 * routes. Errors, warnings and plain lines go through LogDebugString to the trace at level 2.
 * ReportAlert and EngineReportError go straight to the back-end's alert. ReportLetalError goes to
 * the error report and adds the document name last stored by SetLetalErrorFileName.
 */
#include <cstdarg>
#include <cstdio>

#include "toolbox/core/log.h"
#include "toolbox/core/user_interface.h"

namespace {

// The document being recognised, for the fatal line.
char gLetalErrorFileName[1024] = "";

// A diagnostic line: the message is formatted first, then framed with the
// module and line.
void WriteDiagnosticLine(const char* frame, const char* module, long line, const char* format,
                         va_list arguments) {
  char message[kDiagnosticMessageSize];
  // A longer message is cut to 511 characters here, so the frame's module and line always come
  // before it in full measure of the larger line buffer.
  std::vsnprintf(message, sizeof message, format, arguments);
  char text[kDiagnosticLineSize];
  std::snprintf(text, sizeof text, frame, module ? module : "", line, message);
  // The finished text is passed as an argument, not as the format, so a percent sign in it is not
  // interpreted a second time.
  LogDebugString("%s", text);
}

void ShowFormattedAlert(const char* format, va_list arguments) {
  char text[kAlertTextSize];
  std::vsnprintf(text, sizeof text, format, arguments);
  UserInterface()->ShowAlert(text);
}

}  // namespace

void LogError(const char* module, long line, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  WriteDiagnosticLine("*** Error (%s,%ld) %s", module, line, format, arguments);
  va_end(arguments);
}

void LogWarning(const char* module, long line, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  WriteDiagnosticLine("*** Warning (%s,%ld) %s", module, line, format, arguments);
  va_end(arguments);
}

void ReportLetalError(const char* module, long line, const char* format, ...) {
  // The caller's arguments are expanded first because ReportErrorAlert takes its own argument list
  // and cannot accept a va_list.
  char message[kDiagnosticMessageSize];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(message, sizeof message, format, arguments);
  va_end(arguments);
  ReportErrorAlert("*** Letal Error (%s,%ld) %s File '%s'", module ? module : "", line, message,
                   gLetalErrorFileName);
}

void SetLetalErrorFileName(const char* name) {
  // The name is copied, so the caller's string need not outlive the call; null clears it, and a
  // name over 1023 bytes is cut.
  std::snprintf(gLetalErrorFileName, sizeof gLetalErrorFileName, "%s", name ? name : "");
}

void LogDebugString(const char* format, ...) {
  char text[kDebugStringSize];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  // There is no debugger output channel here: the program's trace at level
  // 2 is where such lines are read.
  LogPrintf(2, "%s", text);
}

void ReportAlert(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  ShowFormattedAlert(format, arguments);
  va_end(arguments);
}

void LogLine(const char* format, ...) {
  char text[kLogLineSize];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  LogDebugString("%s\n", text);
}

void EngineReportError(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  ShowFormattedAlert(format, arguments);
  va_end(arguments);
}
