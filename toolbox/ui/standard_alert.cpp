// Stand-in until the dialog layer draws the alert and runs its loop: the
// message (and the explanation) go to the console, and the alert answers
// at once as the Escape key would, so that nothing waits for a person who
// may not be there.
#include <string>

#include "toolbox/core/user_interface.h"
#include "toolbox/ui/alerts.h"

namespace {
StandardAlertScript gScript = nullptr;
}  // namespace

StandardAlertScript SetStandardAlertScript(StandardAlertScript script) {
  const StandardAlertScript previous = gScript;
  gScript = script;
  return previous;
}

int16_t RunStandardAlert(int16_t kind, WindowPtr, const char* message, const char* explanation,
                         const char* /*title1*/, const char* title2, const char* title3, uint32_t) {
  const auto present = [](const char* title) { return title && *title; };
  const int16_t buttons = int16_t(1 + present(title2) + present(title3));
  std::string text = message ? message : "";
  if (present(explanation)) text += std::string("\n") + explanation;
  ShowMessage(text.c_str());
  if (gScript) {
    const int16_t button = gScript(kind, message ? message : "", buttons);
    return button < 1 ? 1 : button > buttons ? buttons : button;
  }
  return buttons > 1 ? 2 : 1;
}
