#include <cstdarg>
#include <cstdio>

#include "toolbox/core/log.h"
#include "toolbox/core/user_interface.h"

uint8_t ErrorReportOpen = 0;

void ReportErrorAlert(const char* format, ...) {
  // Formatted here rather than into one shared buffer: a report raised
  // while another is shown must not rewrite the text on screen.
  char text[8192];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);

  WriteProgramLog("Collapse: '%s'", text);
  if (gLogSettings.serverMode) return;
  if (!ErrorReportOpen) {
    ErrorReportOpen = 1;
    UserInterface()->ShowErrorReport(text);
    ErrorReportOpen = 0;
  } else if (!UserInterface()->ModalDialogOpen()) {
    AlertPrintf("%s", text);
  }
}
