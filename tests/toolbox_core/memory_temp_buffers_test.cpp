// Scratch buffers for short conversions: four slots, then plain allocations.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "tests/toolbox_core/memory_test_support.h"
#include "toolbox/core/memory.h"

namespace memory_temp_buffers_test {

// Checks the scratch buffers through what the heap sees: requests of up to 1024 bytes take one of
// four reusable slots without touching the heap, while larger ones, or a fifth one at the same
// time, become plain allocations that are freed on disposal. The fixture makes the slots exist
// before a test swaps in FakeHeap, so the counters show only the plain allocations. The last test
// has six threads compete for the slots and looks for a pointer held twice or bytes overwritten by
// another thread.
constexpr uint32_t kTag = 0x75746370;  // 'utcp'

class MemoryTempBuffers : public ::testing::Test {
 protected:
  void SetUp() override { DisposeTempPtr(NewTempPtr(1, kTag)); }  // the four buffers exist
  MemoryStateGuard state_;
  MessageCapture messages_;
};

TEST_F(MemoryTempBuffers, SizeZeroIsNull) { EXPECT_EQ(NewTempPtr(0, kTag), nullptr); }

TEST_F(MemoryTempBuffers, TheFifthRequestIsAPlainAllocation) {
  FakeHeap heap;
  std::array<Ptr, 4> slots;
  for (Ptr& p : slots) {
    p = NewTempPtr(1024, kTag);
    ASSERT_NE(p, nullptr);
    std::memset(p, 0x5A, 1024);
  }
  EXPECT_EQ(FakeHeap::allocations, 0);
  EXPECT_EQ(std::set<Ptr>(slots.begin(), slots.end()).size(), 4u);

  Ptr fifth = NewTempPtr(1024, kTag);
  ASSERT_NE(fifth, nullptr);
  EXPECT_EQ(std::count(slots.begin(), slots.end(), fifth), 0);
  EXPECT_EQ(FakeHeap::allocations, 1);
  std::memset(fifth, 0x5A, 1024);

  DisposeTempPtr(fifth);
  EXPECT_EQ(FakeHeap::releases, 1);
  EXPECT_EQ(gMemErr, noErr);

  // The four slots are still claimed: the next request is plain again.
  Ptr sixth = NewTempPtr(10, kTag);
  EXPECT_EQ(std::count(slots.begin(), slots.end(), sixth), 0);
  EXPECT_EQ(FakeHeap::allocations, 2);
  DisposeTempPtr(sixth);

  // A released slot is handed out again.
  DisposeTempPtr(slots[2]);
  // The other three slots are still claimed, so the only slot that can answer is the one just
  // released.
  EXPECT_EQ(NewTempPtr(16, kTag), slots[2]);
  EXPECT_EQ(FakeHeap::releases, 2);  // releasing a slot frees nothing
  for (Ptr p : slots) DisposeTempPtr(p);
}

TEST_F(MemoryTempBuffers, LargeRequestsBypassTheSlots) {
  FakeHeap heap;
  Ptr p = NewTempPtr(1025, kTag);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(FakeHeap::allocations, 1);
  std::memset(p, 1, 1025);
  DisposeTempPtr(p);
  EXPECT_EQ(FakeHeap::releases, 1);

  // The four slots are still free afterwards.
  std::array<Ptr, 4> slots;
  for (Ptr& slot : slots) slot = NewTempPtr(8, kTag);
  EXPECT_EQ(FakeHeap::allocations, 1);
  for (Ptr slot : slots) DisposeTempPtr(slot);
}

TEST_F(MemoryTempBuffers, AFailedLargeRequestSaysOutOfMemory) {
  FakeHeap heap;
  FakeHeap::limit = 4096;
  EXPECT_EQ(NewTempPtr(100000, kTag), nullptr);
  EXPECT_EQ(gMemErr, memFullErr);
  EXPECT_EQ(MessageCapture::alerts, std::vector<std::string>{"NewPtr: plus de place memoire"});
  DisposeTempPtr(nullptr);  // does nothing
}

TEST_F(MemoryTempBuffers, ThreadsNeverShareASlot) {
  std::mutex heldMutex;
  std::set<Ptr> held;
  std::atomic<int> shared{0};
  auto worker = [&](int id) {
    for (int round = 0; round < 3000; ++round) {
      // Sizes run from 64 to 963: enough for the 64 bytes written below, and small enough that a
      // slot can serve any of them. With six threads and four slots, some requests may still
      // become plain allocations.
      Ptr p = NewTempPtr(64 + round % 900, kTag);
      ASSERT_NE(p, nullptr);
      {
        std::lock_guard<std::mutex> guard(heldMutex);
        if (!held.insert(p).second) ++shared;
      }
      std::memset(p, id, 64);
      std::this_thread::yield();
      for (int i = 0; i < 64; ++i)
        if (p[i] != static_cast<char>(id)) {
          ++shared;
          break;
        }
      {
        // The pointer must leave the set before it is disposed. In the other order another thread
        // could receive it while it is still listed, and its insert would be counted as a shared
        // slot.
        std::lock_guard<std::mutex> guard(heldMutex);
        held.erase(p);
      }
      DisposeTempPtr(p);
    }
  };
  std::vector<std::thread> threads;
  for (int id = 1; id <= 6; ++id) threads.emplace_back(worker, id);
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(shared, 0);
}

}  // namespace memory_temp_buffers_test
