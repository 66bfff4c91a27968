// The memory lock and the folder-table lock: re-entrant sections created on
// first use, deleted at process exit, and created again by a later call
// (exit routines of other modules may still allocate).
#include <atomic>
#include <mutex>

#include "platform/platform.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/memory/memory_internal.h"

namespace {

struct ToolboxLock {
  std::atomic<PlatformLock*> section{nullptr};
  std::atomic<uint8_t> created{0};  // set up once, exit-time deleter registered
  std::atomic<uint8_t> live{0};     // the section exists now
};

ToolboxLock gMemoryLock;
ToolboxLock gFolderTableLock;

// Two threads meeting at the first use must not both create a section.
std::mutex gCreation;

void DeleteSection(ToolboxLock& lock) {
  std::lock_guard<std::mutex> guard(gCreation);
  lock.live = 0;
  lock.created = 0;
  PlatformLockDestroy(lock.section.exchange(nullptr));
}

void DeleteMemoryLock() { DeleteSection(gMemoryLock); }
void DeleteFolderTableLock() { DeleteSection(gFolderTableLock); }

void EnterToolboxLock(ToolboxLock& lock, void (*exitRoutine)()) {
  if (!lock.live.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> guard(gCreation);
    if (!lock.created) {
      PlatformLock* section = PlatformLockCreate();
      if (!section) return;  // no section, no locking; Leave stays balanced
      lock.section = section;
      lock.created = 1;
      lock.live.store(1, std::memory_order_release);
      PlatformAtExit(exitRoutine);
    } else if (!lock.live) {
      PlatformLock* section = PlatformLockCreate();
      if (!section) return;
      lock.section = section;
      lock.live.store(1, std::memory_order_release);
    }
  }
  PlatformLockEnter(lock.section);
}

void LeaveToolboxLock(ToolboxLock& lock) {
  if (lock.live.load(std::memory_order_acquire)) PlatformLockLeave(lock.section);
}

}  // namespace

void EnterMemoryLock() { EnterToolboxLock(gMemoryLock, DeleteMemoryLock); }
void LeaveMemoryLock() { LeaveToolboxLock(gMemoryLock); }

void EnterFolderTableLock() { EnterToolboxLock(gFolderTableLock, DeleteFolderTableLock); }
void LeaveFolderTableLock() { LeaveToolboxLock(gFolderTableLock); }

void RunMemoryLockExitRoutine() { DeleteMemoryLock(); }
bool MemoryLockIsLive() { return gMemoryLock.live.load() != 0; }
