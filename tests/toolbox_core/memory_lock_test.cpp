// The memory lock and the folder-table lock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "toolbox/core/memory.h"
#include "toolbox/core/memory/memory_internal.h"

namespace memory_lock_test {

// Checks that the memory and folder-table locks keep other threads out yet let their holder enter
// again, and that the memory lock returns after its exit-time deletion. Each row pairs an enter
// function with its leave function, and a thread must leave as often as it entered.
struct LockPair {
  const char* name;
  void (*enter)();
  void (*leave)();
};

constexpr LockPair kLocks[] = {
    {"memory", EnterMemoryLock, LeaveMemoryLock},
    {"folder table", EnterFolderTableLock, LeaveFolderTableLock},
};

TEST(MemoryLock, ExcludesOtherThreadsAndIsReentrant) {
  for (const LockPair& lock : kLocks) {
    lock.enter();
    lock.enter();  // the holder may take it again
    std::atomic<bool> entered{false};
    std::thread other([&] {
      lock.enter();
      entered = true;
      lock.leave();
    });
    lock.leave();
    // One of two entries is still held. The pause gives the other thread time to get in if the
    // first leave had freed the lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(entered) << lock.name;
    lock.leave();
    other.join();
    EXPECT_TRUE(entered) << lock.name;
  }
}

TEST(MemoryLock, IsCreatedAgainAfterTheExitTimeDeletion) {
  Handle before = NewHandleGuarded(4);
  ASSERT_TRUE(MemoryLockIsLive());

  RunMemoryLockExitRoutine();
  EXPECT_FALSE(MemoryLockIsLive());
  LeaveMemoryLock();  // leaving a deleted section does nothing

  // A guarded call needs the lock and so creates it again. The handle made before the deletion
  // stays valid.
  Handle after = NewHandleGuarded(8);
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(gMemErr, noErr);
  EXPECT_TRUE(MemoryLockIsLive());
  DisposeHandleGuarded(before);
  DisposeHandleGuarded(after);
  EXPECT_EQ(gMemErr, noErr);
}

}  // namespace memory_lock_test
