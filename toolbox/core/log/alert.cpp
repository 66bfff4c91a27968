#include "toolbox/core/log.h"

#include <cstdarg>
#include <cstdio>

#include "platform/platform.h"

int16_t gBeepSwitch = 0;

namespace {
// 1 while the alert is up: an alert raised from inside one shows nothing.
int gAlertNesting = 0;
}  // namespace

void AlertPrintf(const char* format, ...) {
  if (gAlertNesting) return;
  char text[8192];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);

  gAlertNesting = 1;
  if (gBeepSwitch) PlatformAlert()->Beep();
  PlatformAlert()->ShowAlert("W-VEMO Message", text);
  gAlertNesting = 0;
}
