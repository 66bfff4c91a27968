// The allocation budget of one recognised document.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/toolbox_core/memory_test_support.h"
#include "toolbox/core/memory.h"

namespace budget_allocation_test {

// Tests the budget calls, which wrap the pointer and handle allocators and add each size to the
// global AllocationBudget while a limit is armed. Passing the limit calls back once, disarms the
// budget and keeps the total, and the allocation still goes through. The fixture clears that
// global around each test, and RecordOverrun writes what the callback saw into an Overrun. Blocks
// for setup come from the guarded calls, which are not counted, so the totals show the budget
// calls alone.
struct Overrun {
  int calls = 0;
  int64_t totalAtCall = 0;
  void* argument = nullptr;
};

// Reads the total during the callback, which shows that the request that overran is already
// included. The argument is stored so that a test can check it arrives unchanged.
void RecordOverrun(void* argument) {
  auto* overrun = static_cast<Overrun*>(argument);
  ++overrun->calls;
  overrun->totalAtCall = AllocationBudget.total;
  overrun->argument = argument;
}

// The constructor body runs after the members are built and the destructor body before they go, so
// the budget never holds a pointer to a dead overrun_. Without the second reset an armed budget
// would reach the next test.
class AllocationBudgetTest : public ::testing::Test {
 protected:
  AllocationBudgetTest() { AllocationBudget = {0, 0, nullptr, nullptr}; }
  ~AllocationBudgetTest() override { AllocationBudget = {0, 0, nullptr, nullptr}; }
  // The limit lies far above what any test here requests, so counting is on and the callback stays
  // out of the way.
  void ArmLarge() { ArmAllocationBudget(1500000000, RecordOverrun, &overrun_); }

  MemoryStateGuard state_;
  MessageCapture messages_;
  Overrun overrun_;
};

// Returns null when the allocation fails. An empty text gives a handle of size 0 and copies
// nothing.
Handle HandleWithBytes(const std::string& text) {
  Handle h = NewHandleGuarded(static_cast<Size>(text.size()));
  if (h && !text.empty()) std::memcpy(*h, text.data(), text.size());
  return h;
}

// The handle itself must not be null; a null master pointer reads as an empty string.
std::string Contents(Handle h) { return *h ? std::string(*h, static_cast<size_t>(GetHandleSize(h))) : std::string(); }

TEST_F(AllocationBudgetTest, DisarmedCountsNothing) {
  // A start value other than 0 shows both a stray addition and a reset. A limit of 0 means
  // disarmed.
  AllocationBudget.total = 7;
  Ptr p = NewPtrBudget(100);
  Handle h = NewHandleBudget(50);
  SetHandleSizeBudget(h, 500);
  PtrAndHandBudget("abc", h, 3);
  Handle copy = HandToHandBudget(h);
  DisposeHandleBudget(copy);
  DisposeHandleBudget(h);
  DisposePtrBudget(p);
  EXPECT_EQ(AllocationBudget.total, 7);
  EXPECT_EQ(AllocationBudget.limit, 0);
}

TEST_F(AllocationBudgetTest, TheFirstOverrunCallsBackOnceAndStillAllocates) {
  ArmAllocationBudget(100, RecordOverrun, &overrun_);
  Handle first = NewHandleBudget(60);
  EXPECT_EQ(overrun_.calls, 0);
  EXPECT_EQ(AllocationBudget.total, 60);

  // 60 + 60 = 120 passes the limit of 100. The callback sees 120, and the limit is 0 afterwards.
  Handle second = NewHandleBudget(60);
  EXPECT_EQ(overrun_.calls, 1);
  EXPECT_EQ(overrun_.totalAtCall, 120);
  EXPECT_EQ(overrun_.argument, &overrun_);
  EXPECT_EQ(AllocationBudget.limit, 0);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetHandleSize(second), 60);

  Handle third = NewHandleBudget(60);
  EXPECT_NE(third, nullptr);
  EXPECT_EQ(overrun_.calls, 1);
  EXPECT_EQ(AllocationBudget.total, 120);  // kept, not reset by the overrun
  // Disarmed, the disposals subtract nothing either, so the total no longer matches the live
  // blocks.
  for (Handle h : {first, second, third}) DisposeHandleBudget(h);
  EXPECT_EQ(AllocationBudget.total, 120);
}

TEST_F(AllocationBudgetTest, APointerAndItsDisposalBalance) {
  ArmLarge();
  AllocationBudget.total = 1000;
  Ptr p = NewPtrBudget(16);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(AllocationBudget.total, 1016);
  // Fills the whole block before the disposal, which must still find the size of 16 to take off
  // again.
  std::memset(p, 0xEE, 16);
  DisposePtrBudget(p);
  EXPECT_EQ(AllocationBudget.total, 1000);
  EXPECT_EQ(gMemErr, noErr);
  DisposePtrBudget(nullptr);
  EXPECT_EQ(AllocationBudget.total, 1000);
}

TEST_F(AllocationBudgetTest, PointersKeepTheHeapsAlignment) {
  ArmLarge();
  for (Size size : {0, 1, 3, 15, 16, 17, 100, 4096}) {
    // Both pointers exist before the loop body runs, so two blocks of each size are live at once.
    // Size 0 must give a real, aligned pointer as well.
    for (Ptr p : {NewPtrBudget(size), NewPtrClearBudget(size)}) {
      ASSERT_NE(p, nullptr) << size;
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << size;
      if (size > 0) std::memset(p, 1, static_cast<size_t>(size));
      DisposePtrBudget(p);
    }
  }
  EXPECT_EQ(AllocationBudget.total, 0);
}

TEST_F(AllocationBudgetTest, ClearCallsZeroFill) {
  ArmLarge();
  Ptr p = NewPtrClearBudget(300);
  Handle h = NewHandleClearBudget(300);
  ASSERT_NE(p, nullptr);
  ASSERT_NE(h, nullptr);
  for (int i = 0; i < 300; ++i) {
    ASSERT_EQ(p[i], 0) << i;
    ASSERT_EQ((*h)[i], 0) << i;
  }
  EXPECT_EQ(AllocationBudget.total, 600);
  DisposePtrBudget(p);
  DisposeHandleBudget(h);
  EXPECT_EQ(AllocationBudget.total, 0);
}

TEST_F(AllocationBudgetTest, AFailedAllocationStaysCounted) {
  ArmLarge();
  FakeHeap heap;
  // The sizes are added before the heap is asked and not taken back on failure: 500 + 700 = 1200.
  FakeHeap::failures = 4;
  EXPECT_EQ(NewPtrBudget(500), nullptr);
  EXPECT_EQ(NewHandleBudget(700), nullptr);
  EXPECT_EQ(gMemErr, memFullErr);
  EXPECT_EQ(AllocationBudget.total, 1200);
}

TEST_F(AllocationBudgetTest, NegativeSizesAreRefusedUncounted) {
  ArmLarge();
  // The fake heap is here for its counter: a negative size must be refused before it gets that
  // far.
  FakeHeap heap;
  EXPECT_EQ(NewPtrBudget(-8), nullptr);
  EXPECT_EQ(gMemErr, memFullErr);
  EXPECT_EQ(NewHandleBudget(-8), nullptr);
  EXPECT_EQ(gMemErr, memFullErr);
  EXPECT_EQ(FakeHeap::allocations, 0);
  EXPECT_EQ(AllocationBudget.total, 0);
}

TEST_F(AllocationBudgetTest, HandleCallsCountTheirChange) {
  ArmLarge();
  struct Step {
    const char* name;
    std::function<void(Handle&, Handle&)> run;
    int64_t delta;
    OSErr err;
  };
  Handle a = nullptr, b = nullptr;
  // The steps depend on their order and share a and b. The size of a goes 10, 25, 5, 8; b starts
  // as a copy of 8 and grows to 16. Disposing does not clear a, so the second disposal gets a
  // stale handle, reports memWZErr and counts nothing. The changes add up to 0.
  const std::vector<Step> steps = {
      {"new", [](Handle& a, Handle&) { a = NewHandleBudget(10); }, 10, noErr},
      {"grow", [](Handle& a, Handle&) { SetHandleSizeBudget(a, 25); }, 15, noErr},
      {"shrink", [](Handle& a, Handle&) { SetHandleSizeBudget(a, 5); }, -20, noErr},
      {"append bytes", [](Handle& a, Handle&) { PtrAndHandBudget("xyz", a, 3); }, 3, noErr},
      {"copy", [](Handle& a, Handle& b) { b = HandToHandBudget(a); }, 8, noErr},
      {"append handle", [](Handle& a, Handle& b) { HandAndHandBudget(a, b); }, 8, noErr},
      {"dispose", [](Handle& a, Handle&) { DisposeHandleBudget(a); }, -8, noErr},
      {"dispose again", [](Handle& a, Handle&) { DisposeHandleBudget(a); }, 0, memWZErr},
      {"dispose copy", [](Handle&, Handle& b) { DisposeHandleBudget(b); }, -16, noErr},
  };
  for (const Step& step : steps) {
    const int64_t before = AllocationBudget.total;
    step.run(a, b);
    EXPECT_EQ(AllocationBudget.total - before, step.delta) << step.name;
    EXPECT_EQ(gMemErr, step.err) << step.name;
  }
}

TEST_F(AllocationBudgetTest, HandToHandCopiesTheData) {
  ArmLarge();
  Handle h = HandleWithBytes("budget");
  Handle copy = HandToHandBudget(h);
  ASSERT_NE(copy, nullptr);
  // Different master pointers prove separate storage, not a second handle on the same bytes.
  EXPECT_NE(*copy, *h);
  EXPECT_EQ(Contents(copy), "budget");
  DisposeHandleBudget(copy);
  DisposeHandleGuarded(h);
}

TEST_F(AllocationBudgetTest, PrependPutsThePrefixFirst) {
  ArmLarge();
  Handle prefix = HandleWithBytes("head-");
  Handle target = HandleWithBytes("tail");
  EXPECT_EQ(PrependHandleBudget(prefix, target), 0);
  EXPECT_EQ(Contents(target), "head-tail");
  EXPECT_EQ(Contents(prefix), "head-");
  // The copy of the prefix and the appended target; the temporary stays counted.
  EXPECT_EQ(AllocationBudget.total, 5 + 4);

  // A target that cannot grow is left as it was.
  {
    FakeHeap heap;
    // The result would need 5 + 9 = 14 bytes, over the limit of 12. The inner block ends the fake
    // heap before the handles are disposed of.
    FakeHeap::limit = 12;
    EXPECT_EQ(PrependHandleBudget(prefix, target), -1);
  }
  EXPECT_EQ(Contents(target), "head-tail");
  DisposeHandleGuarded(prefix);
  DisposeHandleGuarded(target);
}

TEST_F(AllocationBudgetTest, RecordCopyGetsItsOwnHandle) {
  ArmLarge();
  Handle h = HandleWithBytes("record data");
  HandleRecord9 source{};
  for (int i = 0; i < 9; ++i) source.words[i] = 100 + i;
  // Word 1 carries the handle as an integer; the others are plain values that must arrive
  // unchanged.
  source.words[1] = reinterpret_cast<intptr_t>(h);
  HandleRecord9 destination{};
  CopyRecordWithHandleBudget(&source, &destination);

  auto copy = reinterpret_cast<Handle>(destination.words[1]);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, h);
  EXPECT_EQ(Contents(copy), "record data");
  for (int i = 0; i < 9; ++i) {
    if (i != 1) {
      EXPECT_EQ(destination.words[i], 100 + i);
    }
  }
  // Only the 11 bytes of the copied handle count, not the record.
  EXPECT_EQ(AllocationBudget.total, 11);

  // A null handle is copied as 0. The call overwrites the handle in the destination without
  // disposing of it, which is why copy is still released below.
  source.words[1] = 0;
  CopyRecordWithHandleBudget(&source, &destination);
  EXPECT_EQ(destination.words[1], 0);
  DisposeHandleGuarded(copy);
  DisposeHandleGuarded(h);
}

}  // namespace budget_allocation_test
