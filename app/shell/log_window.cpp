#include "app/shell/log_window.h"

#include <cstring>

#include "recognition/application_services.h"
#include "recognition/signal_files.h"
#include "toolbox/core/log.h"

FILE* gBatchLogFile = nullptr;

namespace {

bool NoWindow() { return false; }
void NoText(const char*) {}

// The job's console reads line feeds; a line's carriage return becomes one.
void SendToJob(const char* text) {
  size_t length = std::strlen(text);
  if (length > 0 && text[length - 1] == '\r')
    SignalPrintf("%.*s\n", static_cast<int>(length - 1), text);
  else
    SignalPrintf("%s", text);
}

}  // namespace

LogWindowDisplay gLogWindowDisplay = {NoWindow, NoText};

void AppendToLogWindow(int level, const char* text) {
  if (!text) return;
  if (level <= gLogSettings.verbosity) {
    if (gCommandLineJob) {
      SendToJob(text);
      return;
    }
    if (gLogWindowDisplay.Open()) gLogWindowDisplay.Append(text);
  }
  if (gBatchLogFile) std::fprintf(gBatchLogFile, "%s\n", text);
}
