// The render lock keeps a second thread out while it is held, and the
// thread holding it may take it again.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/model/render_lock.h"

namespace render_lock_test {

TEST(RenderLock, ReentrantForItsHolderExclusiveForOthers) {
  LockRender();
  LockRender();  // a score change inside a locked refill
  std::atomic<bool> entered{false};
  std::thread other([&] {
    LockRender();
    entered = true;
    UnlockRender();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(entered);
  UnlockRender();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(entered) << "still held once";
  UnlockRender();
  other.join();
  EXPECT_TRUE(entered);
}

}  // namespace render_lock_test
