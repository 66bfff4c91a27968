// The operating system as the toolbox sees it: a few narrow tables of
// functions, each chosen once at start. The defaults are headless POSIX
// back-ends; tests swap a table to watch or fake what the system does.
#pragma once

#include <cstddef>
#include <cstdint>

// Heap blocks. Resize keeps the contents up to the smaller size and returns
// null, leaving the block as it was, when it cannot. AllocateZeroed may be
// left null: the block is then allocated and cleared; the system's own
// gives fresh pages that are never written until used.
struct PlatformMemoryOps {
  void* (*Allocate)(size_t size);
  void* (*Resize)(void* block, size_t size);
  void (*Release)(void* block);
  void* (*AllocateZeroed)(size_t size);
};

// Messages for a person. Without a display nothing may block: the alert
// goes to standard error (and to whatever sink a test installs).
struct PlatformAlertOps {
  void (*ShowAlert)(const char* caption, const char* text);
  void (*Beep)();
};

const PlatformMemoryOps* PlatformMemory();
const PlatformAlertOps* PlatformAlert();

// Install another table; null puts the default back. Returns the previous one.
const PlatformMemoryOps* SetPlatformMemory(const PlatformMemoryOps* ops);
const PlatformAlertOps* SetPlatformAlert(const PlatformAlertOps* ops);

// A recursive lock that can be created, destroyed and created again (the
// toolbox deletes its locks at exit and recreates them on a late call).
struct PlatformLock;
PlatformLock* PlatformLockCreate();
void PlatformLockDestroy(PlatformLock* lock);
void PlatformLockEnter(PlatformLock* lock);
void PlatformLockLeave(PlatformLock* lock);

// Routines run at process exit, in reverse order of registration.
void PlatformAtExit(void (*routine)());

// Milliseconds since an arbitrary start, monotonic.
uint64_t PlatformMilliseconds();
