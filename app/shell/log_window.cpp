/*
 * Routes each trace line by its level: to the job's output in a command-line job, otherwise to the
 * log window and a batch's log file.
 */
#include "app/shell/log_window.h"

#include <cstring>

#include "app/shell/stand_ins.h"
#include "recognition/command_line.h"
#include "recognition/signal_files.h"
#include "toolbox/core/log.h"

FILE* gBatchLogFile = nullptr;

namespace {

// The job's console reads line feeds; a line's carriage return becomes one.
void SendToJob(const char* text) {
  size_t length = std::strlen(text);
  if (length > 0 && text[length - 1] == '\r')
    SignalPrintf("%.*s\n", static_cast<int>(length - 1), text);
  else
    SignalPrintf("%s", text);
}

}  // namespace

void AppendToLogWindow(int level, const char* text) {
  if (!text) return;
  if (level <= gLogSettings.verbosity) {
    if (gCommandLineJob) {
      SendToJob(text);
      return;
    }
    if (OpenLogWindow()) AppendLogWindowLine(text);
  }
  // Outside the level test, so the file also gets lines too detailed for the window.
  if (gBatchLogFile) std::fprintf(gBatchLogFile, "%s\n", text);
}
