// Several threads creating, growing and disposing handles through the
// guarded calls at once: no record handed out twice, no data mixed up, and
// every record back on a free list at the end.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "toolbox/core/memory.h"
#include "toolbox/core/memory/memory_internal.h"

namespace memory_stress_test {

// Four threads each work on their own 48 handles, creating, growing, shrinking and disposing them
// at random through the guarded calls, and check the bytes after every step. The threads share the
// master blocks that hold the records, so a record handed out twice would show as a foreign byte
// in one of the handles. Records in use are all records minus the free ones, and that number must
// be the same before the threads start and after they have joined.
int32_t FreeRecords() {
  int32_t total = 0;
  for (int i = 0; i < MasterBlockCount(); ++i) total += MasterBlockFreeCount(i);
  return total;
}

int32_t AllRecords() {
  int32_t total = 0;
  for (int i = 0; i < MasterBlockCount(); ++i) total += MasterBlockRecordCount(i);
  return total;
}

bool Filled(Handle h, char value) {
  const Size size = GetHandleSize(h);
  for (Size i = 0; i < size; ++i)
    if ((*h)[i] != value) return false;
  return true;
}

TEST(MemoryStress, FourThreadsUnderTheGuardedCalls) {
  // Whatever the first allocation sets up is then already part of the baseline.
  DisposeHandleGuarded(NewHandleGuarded(0));
  EnterMemoryLock();
  const int32_t liveBefore = AllRecords() - FreeRecords();
  LeaveMemoryLock();

  std::atomic<int> faults{0};
  auto worker = [&](int id) {
    std::mt19937 random(static_cast<unsigned>(id));
    std::array<Handle, 48> handles{};
    std::array<char, 48> values{};
    for (int round = 0; round < 20000; ++round) {
      const size_t slot = random() % handles.size();
      Handle& h = handles[slot];
      // Each thread and slot gets its own byte: thread 1, slot 5 writes 53, and the largest is 3 *
      // 48 + 47 = 191, so no two share a value even where char is signed.
      const char value = static_cast<char>(id * 48 + slot);
      switch (random() % 4) {
        case 0:  // create, or replace
          DisposeHandleAndClear(&h);
          h = NewHandleGuarded(static_cast<Size>(random() % 200));
          if (!h) {
            ++faults;
            break;
          }
          values[slot] = value;
          if (*h) std::memset(*h, value, static_cast<size_t>(GetHandleSize(h)));
          break;
        case 1: {  // grow by appending
          if (!h) break;
          char bytes[64];
          std::memset(bytes, values[slot], sizeof bytes);
          if (PtrAndHandGuarded(bytes, h, static_cast<Size>(random() % 64)) != noErr) ++faults;
          break;
        }
        case 2:  // shrink
          if (h) SetHandleSizeGuarded(h, GetHandleSize(h) / 2);
          break;
        case 3:
          DisposeHandleAndClear(&h);
          break;
      }
      if (h && !Filled(h, values[slot])) ++faults;
      // Emptying large handles keeps the repeated appends from growing them without bound; the
      // handle itself stays in use.
      if (h && GetHandleSize(h) > 4000) SetHandleSizeGuarded(h, 0);
    }
    for (Handle& h : handles) DisposeHandleAndClear(&h);
  };

  std::vector<std::thread> threads;
  for (int id = 0; id < 4; ++id) threads.emplace_back(worker, id);
  for (std::thread& t : threads) t.join();

  EXPECT_EQ(faults, 0);
  EnterMemoryLock();
  EXPECT_EQ(AllRecords() - FreeRecords(), liveBefore);
  LeaveMemoryLock();
}

}  // namespace memory_stress_test
