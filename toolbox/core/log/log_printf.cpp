#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "toolbox/core/log.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/user_interface.h"

void LogPrintf(int16_t level, const char* format, ...) {
  // A trace line must not hide the memory error a caller is reporting.
  OSErr memoryError = gMemErr;
  constexpr Size kSize = 4096;
  Ptr text = NewPtrBudget(kSize);
  if (!text) return;
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, kSize, format, arguments);
  va_end(arguments);
  // A text cut at the buffer's end still gets its carriage return.
  size_t length = std::strlen(text);
  if (length == 0 || text[length - 1] != '\r') {
    if (length == static_cast<size_t>(kSize) - 1) --length;
    text[length] = '\r';
    text[length + 1] = 0;
  }
  UserInterface()->LogWindowLine(level, text);
  DisposePtrBudget(text);
  gMemErr = memoryError;
}
