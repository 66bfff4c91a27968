// Handles: creation, master-record reuse, disposal, resizing and validation.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/toolbox_core/memory_test_support.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/memory/memory_internal.h"

namespace memory_handles_test {

// Checks the life of handles: how master records are handed out, returned and reused, how their
// data is resized, and how bad handles are refused. A handle points to a record that starts with
// the data pointer, so the tests read data through *h and use the MasterBlock functions to see the
// free records behind it. Results are read from gMemErr, often preset to another code to show
// whether a call wrote it. NewHandle, DisposeHandle and SetHandleSize are called directly only
// with the memory lock held; elsewhere their Guarded forms are used.
class MemoryHandles : public ::testing::Test {
 protected:
  MemoryStateGuard state_;
  MessageCapture messages_;
};

// The terminating null is not stored. An empty text gives a valid handle whose data pointer is
// null, so the copy is skipped.
Handle HandleWithBytes(const char* text) {
  const Size size = static_cast<Size>(std::strlen(text));
  Handle h = NewHandleGuarded(size);
  if (h && size) std::memcpy(*h, text, static_cast<size_t>(size));
  return h;
}

TEST_F(MemoryHandles, NewHandleOfZeroIsValidWithNoData) {
  // A stale error, so that noErr below shows that success clears it.
  gMemErr = memFullErr;
  Handle h = NewHandleGuarded(0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(gMemErr, noErr);
  EXPECT_EQ(*h, nullptr);
  EXPECT_EQ(GetHandleSize(h), 0);
  // Validity depends on the record and not on the data, so a handle without data passes.
  EXPECT_EQ(HLock(h), noErr);
  DisposeHandleGuarded(h);
}

TEST_F(MemoryHandles, NewHandleClearZeroesItsData) {
  Handle h = NewHandleClear(300);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(GetHandleSize(h), 300);
  for (Size i = 0; i < 300; ++i) ASSERT_EQ((*h)[i], 0) << i;
  DisposeHandleGuarded(h);
}

TEST_F(MemoryHandles, RecordsComeFromASecondBlockOnceTheFirstIsFull) {
  // The test counts single records, so the lock is held to the end to keep other threads from
  // taking or returning one.
  EnterMemoryLock();
  DisposeHandle(NewHandle(0));  // makes sure the first block exists
  if (MasterBlockCount() != 1) {
    // GTEST_SKIP returns from the test, so the lock has to be given back first.
    LeaveMemoryLock();
    GTEST_SKIP() << "needs a process where only the first master block exists";
  }
  ASSERT_EQ(MasterBlockRecordCount(0), 65000);
  // Earlier code in the process may still hold handles, so only the remaining records are taken to
  // fill the block.
  const int32_t alreadyLive = 65000 - MasterBlockFreeCount(0);

  std::vector<Handle> first;
  for (int32_t i = alreadyLive; i < 65000; ++i) {
    Handle h = NewHandle(0);
    ASSERT_NE(h, nullptr);
    first.push_back(h);
  }
  EXPECT_EQ(MasterBlockCount(), 1);
  EXPECT_EQ(MasterBlockFreeCount(0), 0);
  EXPECT_EQ(MasterBlockIndexOf(first.front()), 0);
  EXPECT_EQ(MasterBlockIndexOf(first.back()), 0);

  // The 65001st live handle opens a block of 20000, handed out in address order.
  Handle next = NewHandle(4);
  Handle after = NewHandle(4);
  ASSERT_NE(next, nullptr);
  ASSERT_EQ(MasterBlockCount(), 2);
  EXPECT_EQ(MasterBlockIndexOf(next), 1);
  EXPECT_EQ(MasterBlockRecordCount(1), 20000);
  EXPECT_EQ(MasterBlockFreeCount(1), 20000 - 2);
  EXPECT_LT(reinterpret_cast<uintptr_t>(next), reinterpret_cast<uintptr_t>(after));

  // The record after them has never been handed out: whatever its bytes
  // hold, it is nobody's handle until the block hands it out, whole.
  const ptrdiff_t stride = reinterpret_cast<char*>(after) - reinterpret_cast<char*>(next);
  Handle untouched = reinterpret_cast<Handle>(reinterpret_cast<char*>(after) + stride);
  std::memset(untouched, 0xFF, static_cast<size_t>(stride));
  // The block has handed out two records, so this one must be refused even though its bytes are
  // all set. The free count stays at 19998.
  DisposeHandle(untouched);
  EXPECT_EQ(gMemErr, memWZErr);
  EXPECT_EQ(MasterBlockFreeCount(1), 20000 - 2);
  Handle third = NewHandle(3);
  ASSERT_EQ(third, untouched);
  EXPECT_EQ(GetHandleSize(third), 3);
  SetHandleSize(third, 5);
  EXPECT_EQ(GetHandleSize(third), 5);
  EXPECT_EQ(MasterBlockFreeCount(1), 20000 - 3);

  // Records freed in the first block are reused before the second block's.
  Handle a = first[first.size() / 2];
  Handle b = first[first.size() - 1];
  DisposeHandle(a);
  DisposeHandle(b);
  // Freed records are reused last in, first out: b was freed after a, so it comes back first.
  EXPECT_EQ(NewHandle(1), b);
  EXPECT_EQ(NewHandle(1), a);
  // With a and b taken again the first block is full, so the next record comes from the second.
  EXPECT_EQ(MasterBlockIndexOf(NewHandle(0)), 1);
  EXPECT_EQ(GetHandleSize(a), 1);

  // The vector still lists a and b, whose records were handed out again at the same addresses, so
  // this loop frees them too.
  for (Handle h : first) DisposeHandle(h);
  DisposeHandle(next);
  DisposeHandle(after);
  DisposeHandle(third);
  EXPECT_EQ(MasterBlockFreeCount(0), 65000 - alreadyLive);
  LeaveMemoryLock();
}

TEST_F(MemoryHandles, DisposingTwiceFailsAndChangesNothing) {
  Handle h = HandleWithBytes("abc");
  Handle other = HandleWithBytes("xyz");
  DisposeHandleGuarded(h);
  // Read before GetHandleSize is called, since that sets memWZErr for a disposed handle.
  EXPECT_EQ(gMemErr, noErr);
  EXPECT_EQ(GetHandleSize(h), 0);

  // The block of a disposed record can still be found, which lets the free count be compared
  // around the second disposal.
  const int32_t freeBefore = MasterBlockFreeCount(MasterBlockIndexOf(h));
  DisposeHandleGuarded(h);
  EXPECT_EQ(gMemErr, memWZErr);
  EXPECT_EQ(MasterBlockFreeCount(MasterBlockIndexOf(h)), freeBefore);
  EXPECT_EQ(std::memcmp(*other, "xyz", 3), 0);

  // The record was pushed on its free list once only: two new handles differ.
  Handle first = NewHandleGuarded(1);
  Handle second = NewHandleGuarded(1);
  EXPECT_NE(first, second);
  DisposeHandleGuarded(first);
  DisposeHandleGuarded(second);
  DisposeHandleGuarded(other);
}

TEST_F(MemoryHandles, DisposingANullHandleSaysSo) {
  DisposeHandleGuarded(nullptr);
  EXPECT_EQ(gMemErr, nilHandleErr);
}

TEST_F(MemoryHandles, ARecordFromNoBlockIsLeftAlone) {
  // Looks allocated, but no master block holds it.
  struct {
    char* data;
    Size size;
    uint16_t flags;
    int32_t reserved;
    Size sizeCopy;
  } foreign = {reinterpret_cast<char*>(0x1234), 8, 0x80, 0, 8};
  // The contents would pass for a live record, so the refusal has to rest on the address. It must
  // also come before the data is freed, because 0x1234 is not a heap block.
  DisposeHandleGuarded(reinterpret_cast<Handle>(&foreign));
  EXPECT_EQ(gMemErr, memWZErr);
  EXPECT_EQ(foreign.data, reinterpret_cast<char*>(0x1234));
  EXPECT_EQ(foreign.flags, 0x80);
}

TEST_F(MemoryHandles, GetHandleSizeOfABadHandleIsZero) {
  Handle disposed = HandleWithBytes("abcd");
  DisposeHandleGuarded(disposed);
  struct Case {
    Handle h;
    OSErr err;
  } cases[] = {{nullptr, nilHandleErr}, {disposed, memWZErr}};
  for (const Case& c : cases) {
    // Reset for each case, so the code checked below comes from this call.
    gMemErr = noErr;
    EXPECT_EQ(GetHandleSize(c.h), 0);
    EXPECT_EQ(gMemErr, c.err);
  }
  // Success leaves the last error as it was.
  Handle h = HandleWithBytes("ab");
  gMemErr = memPurErr;
  EXPECT_EQ(GetHandleSize(h), 2);
  EXPECT_EQ(gMemErr, memPurErr);
  DisposeHandleGuarded(h);
}

TEST_F(MemoryHandles, SetHandleSizeKeepsResizesFreesAndAllocates) {
  Handle h = HandleWithBytes("hello");
  char* const data = *h;

  SetHandleSizeGuarded(h, 5);
  EXPECT_EQ(gMemErr, noErr);
  EXPECT_EQ(*h, data);  // same size: nothing moves

  // Growing may move the data, so from here on it is read through *h and no longer through the
  // saved pointer.
  SetHandleSizeGuarded(h, 4000);
  EXPECT_EQ(gMemErr, noErr);
  EXPECT_EQ(GetHandleSize(h), 4000);
  EXPECT_EQ(std::memcmp(*h, "hello", 5), 0);

  SetHandleSizeGuarded(h, 2);
  EXPECT_EQ(GetHandleSize(h), 2);
  EXPECT_EQ(std::memcmp(*h, "he", 2), 0);

  // Size zero frees the data but keeps the record, so the same handle can be given data again
  // below.
  SetHandleSizeGuarded(h, 0);
  EXPECT_EQ(gMemErr, noErr);
  EXPECT_EQ(*h, nullptr);
  EXPECT_EQ(GetHandleSize(h), 0);

  SetHandleSizeGuarded(h, 7);
  EXPECT_EQ(gMemErr, noErr);
  ASSERT_NE(*h, nullptr);
  EXPECT_EQ(GetHandleSize(h), 7);
  std::memset(*h, 'x', 7);
  DisposeHandleGuarded(h);
}

TEST_F(MemoryHandles, SetHandleSizeOfABadHandleTouchesNothing) {
  Handle disposed = HandleWithBytes("abcd");
  DisposeHandleGuarded(disposed);
  SetHandleSizeGuarded(nullptr, 10);
  EXPECT_EQ(gMemErr, nilHandleErr);
  SetHandleSizeGuarded(disposed, 10);
  EXPECT_EQ(gMemErr, memWZErr);
  EXPECT_EQ(GetHandleSize(disposed), 0);
  // The refused resize has not brought the record back to life.
  EXPECT_EQ(HLock(disposed), memWZErr);
}

TEST_F(MemoryHandles, AnImpossibleSizeKeepsTheDataAndSaysOutOfMemory) {
  Handle h = HandleWithBytes("keep me");
  char* const data = *h;
  // Installed after the handle was made, so the resize counter covers only the calls under test.
  FakeHeap heap;
  FakeHeap::limit = size_t{1} << 30;  // a heap that cannot give 2 GB

  // 0x7FFFFFF0 is 2147483632 bytes, well above the limit of 1073741824, so both attempts are
  // refused. The old block must survive, as the handle still points to it.
  SetHandleSizeGuarded(h, 0x7FFFFFF0);
  EXPECT_EQ(gMemErr, memFullErr);
  EXPECT_EQ(*h, data);
  EXPECT_EQ(GetHandleSize(h), 7);
  EXPECT_EQ(std::memcmp(*h, "keep me", 7), 0);
  EXPECT_EQ(FakeHeap::resizes, 2);  // tried twice
  EXPECT_EQ(messages_.alerts, std::vector<std::string>{"NewPtr: plus de place memoire"});

  // From no data the request is a fresh allocation, failing alike.
  Handle empty = NewHandleGuarded(0);
  SetHandleSizeGuarded(empty, 0x7FFFFFF0);
  EXPECT_EQ(gMemErr, memFullErr);
  EXPECT_EQ(*empty, nullptr);
  EXPECT_EQ(GetHandleSize(empty), 0);
  DisposeHandleGuarded(empty);
  DisposeHandleGuarded(h);
}

TEST_F(MemoryHandles, NegativeSizesAreRefusedAndChangeNothing) {
  FakeHeap heap;
  Handle h = HandleWithBytes("data");
  const int32_t freeBefore = MasterBlockFreeCount(MasterBlockIndexOf(h));
  // Making h has already used the heap, so the later check compares with this count and not with
  // zero.
  const int allocationsBefore = FakeHeap::allocations;

  // INT32_MIN is included because it has no positive counterpart in 32 bits.
  for (Size size : {-1, -4096, INT32_MIN}) {
    gMemErr = noErr;
    EXPECT_EQ(NewHandleGuarded(size), nullptr) << size;
    EXPECT_EQ(gMemErr, memFullErr);
    gMemErr = noErr;
    EXPECT_EQ(NewPtrGuarded(size), nullptr) << size;
    EXPECT_EQ(gMemErr, memFullErr);
    gMemErr = noErr;
    SetHandleSizeGuarded(h, size);
    EXPECT_EQ(gMemErr, memFullErr);
    EXPECT_EQ(GetHandleSize(h), 4);
    EXPECT_EQ(std::memcmp(*h, "data", 4), 0);
  }
  // The sizes are refused before the heap is asked at all.
  EXPECT_EQ(FakeHeap::allocations, allocationsBefore);
  EXPECT_EQ(FakeHeap::resizes, 0);
  EXPECT_EQ(MasterBlockFreeCount(MasterBlockIndexOf(h)), freeBefore);
  DisposeHandleGuarded(h);
}

TEST_F(MemoryHandles, AFailedDataAllocationTakesNoRecord) {
  // Shows which block supplies the next record, so that its free count can be watched.
  Handle probe = NewHandleGuarded(0);
  const int block = MasterBlockIndexOf(probe);
  DisposeHandleGuarded(probe);
  const int32_t freeBefore = MasterBlockFreeCount(block);

  FakeHeap heap;
  // Two refusals use up both attempts. The unchanged free count below shows that a failed call
  // does not cost a record.
  FakeHeap::failures = 2;
  EXPECT_EQ(NewHandleGuarded(64), nullptr);
  EXPECT_EQ(gMemErr, memFullErr);
  EXPECT_EQ(MasterBlockFreeCount(block), freeBefore);

  // One refusal is absorbed by the second attempt.
  FakeHeap::failures = 1;
  Handle h = NewHandleGuarded(64);
  EXPECT_NE(h, nullptr);
  EXPECT_EQ(gMemErr, noErr);
  DisposeHandleGuarded(h);
}

TEST_F(MemoryHandles, StateCallsOnlyValidate) {
  Handle good = HandleWithBytes("x");
  Handle disposed = HandleWithBytes("y");
  DisposeHandleGuarded(disposed);
  struct Case {
    Handle h;
    OSErr err;
  } cases[] = {{good, noErr}, {nullptr, nilHandleErr}, {disposed, memWZErr}};
  for (const Case& c : cases) {
    // Preset to a code that no case expects, to show whether the call wrote it. HLock and
    // HGetState write noErr on success, while HSetState writes only a failure.
    gMemErr = memPurErr;
    EXPECT_EQ(HLock(c.h), c.err);
    EXPECT_EQ(gMemErr, c.err);
    gMemErr = memPurErr;
    // The state is 0 for a valid handle too, so only gMemErr tells the cases apart.
    EXPECT_EQ(HGetState(c.h), 0);
    EXPECT_EQ(gMemErr, c.err);
    gMemErr = memPurErr;
    HSetState(c.h, 0x80);
    EXPECT_EQ(gMemErr, c.err == noErr ? memPurErr : c.err);  // untouched when valid
  }
  DisposeHandleGuarded(good);
}

}  // namespace memory_handles_test
