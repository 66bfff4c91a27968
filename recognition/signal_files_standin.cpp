// Stand-in until the signal files are built: the folder and id are kept,
// and every message goes to standard output, on a line of its own.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "recognition/signal_files.h"

namespace {
char gSignalFolder[512];
char gSignalId[512];
}  // namespace

void SetSignalFiles(const char* folder, const char* id) {
  std::snprintf(gSignalFolder, sizeof gSignalFolder, "%s", folder ? folder : "");
  std::snprintf(gSignalId, sizeof gSignalId, "%s", id ? id : "");
}

void SignalPrintf(const char* format, ...) {
  char text[16384];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  std::fputs(text, stdout);
  size_t length = std::strlen(text);
  if (length > 0 && text[length - 1] != '\n') std::fputc('\n', stdout);
  std::fflush(stdout);
}
