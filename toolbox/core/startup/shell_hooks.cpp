#include "toolbox/core/shell_hooks.h"

#include <cstdarg>
#include <cstdio>

#include "toolbox/core/log.h"

namespace {

void NoTitle() {}

void AlertOnly(const char* text) { AlertPrintf("%s", text); }

void LineToStandardError(const char* text) {
  std::fprintf(stderr, "%s\n", text);
}

}  // namespace

ShellHooks gShellHooks = {NoTitle, AlertOnly, LineToStandardError};

void ReportAlert(const char* format, ...) {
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
