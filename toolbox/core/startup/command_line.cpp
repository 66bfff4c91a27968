/*
 * Keeps the start-up arguments as one line of text and turns arguments into packed, NUL-terminated
 * strings in handles. SetStartupCommandLine joins argv with quotes that SplitCommandLine can group
 * again, while BuildArgumentHandles goes straight from argv to a string block and a pointer table.
 * Handles are made, grown and disposed of under the memory lock, which is held for one such call
 * at a time.
 */
#include <cstdint>
#include <cstring>
#include <string>

#include "toolbox/core/memory.h"
#include "toolbox/core/startup.h"

namespace {

std::string gCommandLine;

// Appends bytes to a handle under the memory lock.
bool AppendToHandle(Handle h, const void* bytes, Size count) {
  EnterMemoryLock();
  OSErr error = PtrAndHand(bytes, h, count);
  LeaveMemoryLock();
  return error == noErr;
}

Handle NewEmptyHandle() {
  EnterMemoryLock();
  Handle h = NewHandle(0);
  LeaveMemoryLock();
  return h;
}

void DisposeLocked(Handle h) {
  if (!h) return;
  EnterMemoryLock();
  DisposeHandle(h);
  LeaveMemoryLock();
}

}  // namespace

const char* GetStartupCommandLine() { return gCommandLine.c_str(); }

void SetStartupCommandLine(int argc, char** argv) {
  gCommandLine.clear();
  for (int i = 1; i < argc; ++i) {
    if (!argv[i]) continue;
    if (!gCommandLine.empty()) gCommandLine += ' ';
    // A name with blanks stays one name for the readers of the line.
    bool quote = !argv[i][0] || std::strchr(argv[i], ' ');
    if (quote) gCommandLine += '"';
    gCommandLine += argv[i];
    if (quote) gCommandLine += '"';
  }
}

void ClearStartupCommandLine() { gCommandLine.clear(); }

// For the line a 'b c' the strings handle gains "a" and "b c", each with its NUL, and 2 is
// returned. A quote still open at the end of the line groups the rest.
int SplitCommandLine(const char* commandLine, Handle strings) {
  if (!commandLine || !strings) return -1;
  char argument[kMaxArgumentBytes + 1];
  int length = 0;
  char quote = 0;
  int count = 0;
  for (const char* c = commandLine;; ++c) {
    if (*c == 0 || (*c == ' ' && !quote)) {
      // Empty arguments, from repeated blanks or an empty pair of quotes, are neither stored nor
      // counted.
      if (length > 0) {
        argument[length] = 0;
        if (!AppendToHandle(strings, argument, length + 1)) return -1;
        ++count;
        length = 0;
      }
      if (*c == 0) return count;
    } else if (quote && *c == quote) {
      quote = 0;
    } else if (*c == '\'' || *c == '"') {
      quote = *c;
    } else if (length < kMaxArgumentBytes) {
      argument[length++] = *c;
    }
    // Bytes past the longest argument are dropped: the argument is cut.
  }
}

int BuildArgumentHandles(const char* programPath, int argc, char** argv, Handle* strings,
                         Handle* pointers) {
  *strings = nullptr;
  *pointers = nullptr;
  if (!programPath) return -1;
  int64_t total = static_cast<int64_t>(std::strlen(programPath)) + 1;
  for (int i = 1; i < argc; ++i) total += argv[i] ? static_cast<int64_t>(std::strlen(argv[i])) + 1 : 0;
  // The table holds up to argc + 1 pointers, so argc is kept low enough for its byte size to fit
  // 32 bits too.
  if (total > INT32_MAX || argc > INT32_MAX / static_cast<int>(sizeof(char*)) - 1) return -1;

  Handle text = NewEmptyHandle();
  Handle table = NewEmptyHandle();
  bool ok = text && table;
  int count = 0;
  if (ok) {
    ok = AppendToHandle(text, programPath, static_cast<Size>(std::strlen(programPath) + 1));
    count = 1;
  }
  for (int i = 1; ok && i < argc; ++i) {
    if (!argv[i]) continue;
    ok = AppendToHandle(text, argv[i], static_cast<Size>(std::strlen(argv[i]) + 1));
    ++count;
  }
  // Only now, with every string in place, are the pointers taken.
  if (ok) {
    // Growing the text could move it, so start is taken after the last append; the pointers hold
    // only while the block stays in place.
    char* start = *text;
    Size size = GetHandleSize(text);
    for (Size offset = 0; ok && offset < size;) {
      char* argument = start + offset;
      ok = AppendToHandle(table, &argument, sizeof argument);
      // An empty argument still occupies its NUL, so it gets a pointer too, and the walk makes as
      // many entries as count.
      offset += static_cast<Size>(std::strlen(argument)) + 1;
    }
    // As for the C main, argv[argc] is a null pointer.
    char* end = nullptr;
    if (ok) ok = AppendToHandle(table, &end, sizeof end);
  }
  if (!ok) {
    DisposeLocked(text);
    DisposeLocked(table);
    return -1;
  }
  *strings = text;
  *pointers = table;
  return count;
}
