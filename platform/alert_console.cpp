/*
 * Alerts go through a replaceable table of functions, whose default prints caption and text to
 * standard error and keeps the beep silent.
 */
#include "platform/platform.h"

#include <cstdio>

namespace {

void ShowOnConsole(const char* caption, const char* text) {
  std::fprintf(stderr, "%s: %s\n", caption, text);
  std::fflush(stderr);
}

void SilentBeep() {}

const PlatformAlertOps kConsole = {ShowOnConsole, SilentBeep};
const PlatformAlertOps* gAlert = &kConsole;

}  // namespace

const PlatformAlertOps* PlatformAlert() { return gAlert; }

const PlatformAlertOps* SetPlatformAlert(const PlatformAlertOps* ops) {
  const PlatformAlertOps* previous = gAlert;
  // Null selects the console table, so gAlert is never null.
  gAlert = ops ? ops : &kConsole;
  return previous;
}
