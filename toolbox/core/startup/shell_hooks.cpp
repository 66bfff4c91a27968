/*
 * Routes the toolbox's alerts, log lines and engine errors through one table of callbacks,
 * gShellHooks, which starts out with defaults that write to the console or to the alert functions.
 * The variadic functions at the end format their arguments into a local buffer and hand the
 * finished text to the matching hook. Replacing an entry of the table therefore changes where
 * later messages go, without touching the callers.
 */
#include "toolbox/core/shell_hooks.h"

#include <cstdarg>
#include <cstdio>

#include "toolbox/core/log.h"

namespace {

void NoTitle() {}

void ToErrorReport(const char* text) { ReportErrorAlert("%s", text); }

void LineToStandardError(const char* text) {
  std::fprintf(stderr, "%s\n", text);
}

// Lines come with a carriage return; the console wants a line feed.
void TraceToConsole(int level, const char* text) {
  if (level > gShellHooks.Verbosity) return;
  for (const char* c = text; *c; ++c) std::fputc(*c == '\r' ? '\n' : *c, stdout);
  std::fflush(stdout);
}

const char* ProductCode() { return "KRVP"; }
const char* NoInstallationId() { return ""; }
bool Never() { return false; }
void AlertOnly(const char* text) { AlertPrintf("%s", text); }
void Nothing() {}

void EngineToErrorReport(const char* text) {
  if (!gShellHooks.EngineMessagesSilenced()) ReportErrorAlert("%s", text);
}

}  // namespace

// The initialisers are positional, so their order must follow the members of ShellHooks.
ShellHooks gShellHooks = {
    NoTitle,        ToErrorReport, LineToStandardError, TraceToConsole,
    0,              ProductCode,   NoInstallationId,    Never,
    AlertOnly,      Never,         EngineToErrorReport, Never,
    Nothing,
};

void ReportAlert(const char* format, ...) {
  // Longer text is cut to 515 characters plus the closing zero.
  char text[516];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  gShellHooks.ReportAlert(text);
}

void LogLine(const char* format, ...) {
  char text[4096];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  gShellHooks.LogLine(text);
}

void EngineReportError(const char* format, ...) {
  char text[516];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  gShellHooks.EngineReportError(text);
}
