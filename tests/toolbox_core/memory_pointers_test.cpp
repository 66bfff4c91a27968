// Plain pointers, byte copies and appends to handles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/toolbox_core/memory_test_support.h"
#include "toolbox/core/memory.h"

namespace memory_pointers_test {

// Checks plain pointers, block copies, appends to handles and the big-endian reader. The
// allocation tests place another heap under the calls, either FakeHeap with a set number of
// refusals or DirtyHeap through SetPlatformMemory, and count the requests that reach it. Failures
// are read from gMemErr or the returned code, and alerts from MessageCapture. The append tests
// build their handles with HandleWithBytes and read them back with Contents.
class MemoryPointers : public ::testing::Test {
 protected:
  MemoryStateGuard state_;
  MessageCapture messages_;
};

// An empty text gives a handle whose data pointer is null, so nothing is copied into it.
Handle HandleWithBytes(const std::string& text) {
  Handle h = NewHandleGuarded(static_cast<Size>(text.size()));
  if (h && !text.empty()) std::memcpy(*h, text.data(), text.size());
  return h;
}

// A handle of size zero has a null data pointer, which std::string must not be given, so it is
// read as an empty string.
std::string Contents(Handle h) { return *h ? std::string(*h, static_cast<size_t>(GetHandleSize(h))) : std::string(); }

TEST_F(MemoryPointers, NewPtrOfZeroIsNullWithoutError) {
  gMemErr = memFullErr;
  EXPECT_EQ(NewPtrGuarded(0), nullptr);
  EXPECT_EQ(gMemErr, noErr);
}

TEST_F(MemoryPointers, TheHeapGetsTwoAttemptsBeforeTheAlert) {
  struct Case {
    int refusals;
    uint8_t alertsOn;
    bool succeeds;
    size_t alerts;
  } cases[] = {
      {0, 1, true, 0},
      {1, 1, true, 0},
      {2, 1, false, 1},
      {2, 0, false, 0},  // the caller handles the failure itself
  };
  for (const Case& c : cases) {
    // Made anew for each row, because requests and alerts are counted per row.
    FakeHeap heap;
    MessageCapture messages;
    MemFullAlerts = c.alertsOn;
    FakeHeap::failures = c.refusals;
    // Needed for each row, as DisposePtr of a null pointer at the end of a failing row leaves
    // memWZErr behind.
    gMemErr = noErr;
    Ptr p = NewPtrGuarded(32);
    EXPECT_EQ(p != nullptr, c.succeeds) << c.refusals;
    EXPECT_EQ(gMemErr, c.succeeds ? noErr : memFullErr);
    // One request if none is refused, otherwise two: for two refusals min(2 + 1, 2) is 2, so there
    // is no third attempt.
    EXPECT_EQ(FakeHeap::allocations, std::min(c.refusals + 1, 2));
    ASSERT_EQ(MessageCapture::alerts.size(), c.alerts);
    if (c.alerts) {
      EXPECT_EQ(MessageCapture::alerts[0], "NewPtr: plus de place memoire");
    }
    DisposePtr(p);
  }
}

TEST_F(MemoryPointers, FreeingNullSaysSo) {
  DisposePtr(nullptr);
  EXPECT_EQ(gMemErr, memWZErr);
  Ptr p = NewPtrGuarded(8);
  gMemErr = memFullErr;
  DisposePtr(p);
  EXPECT_EQ(gMemErr, noErr);
}

TEST_F(MemoryPointers, NewPtrClearZeroes) {
  Ptr p = NewPtrClear(512);
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 512; ++i) ASSERT_EQ(p[i], 0) << i;
  DisposePtr(p);
}

// A heap whose plain blocks come back full of old bytes, with or without a
// zeroed allocation of its own.
struct DirtyHeap {
  // The heap table takes plain functions, so the counter has to be static. Each case sets it back
  // to zero.
  static inline int zeroedCalls = 0;
  static void* Allocate(size_t size) {
    void* block = std::malloc(size);
    // Fresh memory is often zero by chance. Filling it makes a block that was not cleared show up.
    if (block) std::memset(block, 0xA5, size);
    return block;
  }
  static void* AllocateZeroed(size_t size) {
    ++zeroedCalls;
    return std::calloc(1, size);
  }
  static void* Resize(void* block, size_t size) { return std::realloc(block, size); }
  static void Release(void* block) { std::free(block); }
};

TEST_F(MemoryPointers, NewPtrClearZeroesWhetherOrNotTheHeapZeroesItself) {
  const PlatformMemoryOps withZeroed = {DirtyHeap::Allocate, DirtyHeap::Resize, DirtyHeap::Release,
                                        DirtyHeap::AllocateZeroed};
  // The null entry says that the heap has no zeroed allocation, so NewPtrClear has to clear an
  // ordinary block itself.
  const PlatformMemoryOps withoutZeroed = {DirtyHeap::Allocate, DirtyHeap::Resize, DirtyHeap::Release, nullptr};
  struct Case {
    const PlatformMemoryOps* heap;
    int zeroedCalls;
  } cases[] = {{&withZeroed, 1}, {&withoutZeroed, 0}};
  for (const Case& c : cases) {
    const PlatformMemoryOps* previous = SetPlatformMemory(c.heap);
    DirtyHeap::zeroedCalls = 0;
    constexpr Size kSize = 64 * 1024;
    Ptr p = NewPtrClear(kSize);
    Ptr plain = NewPtr(kSize);
    // Put back before the first ASSERT, which leaves the test on failure and would otherwise keep
    // DirtyHeap installed for later tests.
    SetPlatformMemory(previous);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::count(p, p + kSize, 0), kSize) << c.zeroedCalls;
    EXPECT_EQ(DirtyHeap::zeroedCalls, c.zeroedCalls) << "a plain block never asks for zeroes";
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(static_cast<uint8_t>(plain[0]), 0xA5) << "a plain block is not cleared";
    DisposePtr(p);
    DisposePtr(plain);
  }
}

TEST_F(MemoryPointers, ARefusedClearedBlockFailsAsAPlainOne) {
  FakeHeap heap;
  MemFullAlerts = 0;
  // Both attempts are refused. With one refusal, further down, the second attempt succeeds and its
  // block must still be cleared.
  FakeHeap::failures = 2;
  EXPECT_EQ(NewPtrClear(100), nullptr);
  EXPECT_EQ(gMemErr, memFullErr);
  EXPECT_EQ(FakeHeap::allocations, 2) << "two attempts, through Allocate without a zeroed allocation";
  FakeHeap::failures = 1;
  Ptr p = NewPtrClear(100);
  ASSERT_NE(p, nullptr) << "the second attempt is enough";
  EXPECT_EQ(std::count(p, p + 100, 0), 100);
  DisposePtr(p);
}

TEST_F(MemoryPointers, BlockMoveCopiesAsThroughABuffer) {
  struct Case {
    const char* name;
    int source;
    int destination;
    Size count;
    const char* expected;
  } cases[] = {
      {"forward overlap", 0, 2, 6, "ababcdefij"},
      {"backward overlap", 2, 0, 6, "cdefghghij"},
      {"disjoint", 0, 6, 3, "abcdefabcj"},
      {"nothing", 0, 5, 0, "abcdefghij"},
      {"onto itself", 3, 3, 4, "abcdefghij"},
  };
  for (const Case& c : cases) {
    char buffer[11] = "abcdefghij";
    // In the forward overlap "abcdef" goes to offset 2, giving "ab", "abcdef", "ij". A simple copy
    // from the front would overwrite "cdef" before reading it.
    BlockMove(buffer + c.source, buffer + c.destination, c.count);
    EXPECT_STREQ(buffer, c.expected) << c.name;
  }
  EXPECT_TRUE(MessageCapture::alerts.empty());
}

TEST_F(MemoryPointers, ANegativeBlockMoveCountAlertsAndCopiesNothing) {
  char buffer[5] = "abcd";
  // Converted to an unsigned size, -2 would become a huge count, so it has to be refused before
  // any byte is copied.
  BlockMove(buffer, buffer + 1, -2);
  EXPECT_STREQ(buffer, "abcd");
  EXPECT_EQ(MessageCapture::alerts, std::vector<std::string>{"BlockMove negatif"});
}

TEST_F(MemoryPointers, PtrAndHandAppends) {
  struct Case {
    std::string start;
    std::string added;
  } cases[] = {{"", "abc"}, {"12", "345"}, {"xyz", ""}};
  for (const Case& c : cases) {
    Handle h = HandleWithBytes(c.start);
    // Covers an append to a handle without data and an append of nothing; both succeed.
    EXPECT_EQ(PtrAndHandGuarded(c.added.data(), h, static_cast<Size>(c.added.size())), noErr);
    EXPECT_EQ(Contents(h), c.start + c.added);
    DisposeHandleGuarded(h);
  }
}

TEST_F(MemoryPointers, PtrAndHandFromTheHandlesOwnData) {
  std::string text(4000, 'a');
  // A repeating alphabet makes bytes taken from a wrong offset visible, which equal letters would
  // hide. The part appended below starts at offset 100, with 'w', since 100 % 26 is 22.
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
  Handle h = HandleWithBytes(text);
  // The growth may move the data; the bytes appended are still the old ones.
  EXPECT_EQ(PtrAndHandGuarded(*h + 100, h, 3000), noErr);
  EXPECT_EQ(Contents(h), text + text.substr(100, 3000));
  DisposeHandleGuarded(h);
}

TEST_F(MemoryPointers, PtrAndHandRefusals) {
  Handle disposed = HandleWithBytes("q");
  DisposeHandleGuarded(disposed);
  EXPECT_EQ(PtrAndHandGuarded("ab", nullptr, 2), nilHandleErr);
  EXPECT_EQ(PtrAndHandGuarded("ab", disposed, 2), memWZErr);
  EXPECT_EQ(GetHandleSize(disposed), 0);

  // A negative count alerts and keeps the handle whole.
  Handle h = HandleWithBytes("abcdef");
  PtrAndHandGuarded("zz", h, -2);
  EXPECT_EQ(Contents(h), "abcdef");
  EXPECT_EQ(MessageCapture::alerts, std::vector<std::string>{"BlockMove negatif"});

  // Growth the heap refuses leaves the handle as it was.
  {
    // The scope ends the fake heap before the handle is read and freed again. Two refusals are
    // needed, as a single one is absorbed by the second attempt.
    FakeHeap heap;
    FakeHeap::failures = 2;
    EXPECT_EQ(PtrAndHandGuarded("gh", h, 2), memFullErr);
  }
  EXPECT_EQ(Contents(h), "abcdef");
  DisposeHandleGuarded(h);
}

TEST_F(MemoryPointers, HandAndHandAppends) {
  struct Case {
    std::string source;
    std::string destination;
  } cases[] = {{"abc", "12"}, {"", "12"}, {"abc", ""}, {"", ""}};
  for (const Case& c : cases) {
    Handle source = HandleWithBytes(c.source);
    Handle destination = HandleWithBytes(c.destination);
    EnterMemoryLock();
    // This form is called with the memory lock already held by the caller, while
    // HandAndHandGuarded below is called without it.
    EXPECT_EQ(HandAndHand(source, destination), noErr);
    LeaveMemoryLock();
    EXPECT_EQ(Contents(destination), c.destination + c.source);
    EXPECT_EQ(Contents(source), c.source);
    DisposeHandleGuarded(source);
    DisposeHandleGuarded(destination);
  }
}

TEST_F(MemoryPointers, HandAndHandOntoItselfDoubles) {
  Handle h = HandleWithBytes("abc");
  // Source and destination share one record, so growing the destination changes the source's size
  // and may move its data. The append must still take just the three old bytes.
  EXPECT_EQ(HandAndHandGuarded(h, h), noErr);
  EXPECT_EQ(Contents(h), "abcabc");
  DisposeHandleGuarded(h);
}

TEST_F(MemoryPointers, HandAndHandOntoABadDestination) {
  Handle source = HandleWithBytes("abc");
  EnterMemoryLock();
  EXPECT_EQ(HandAndHand(source, nullptr), nilHandleErr);
  LeaveMemoryLock();
  EXPECT_EQ(Contents(source), "abc");
  DisposeHandleGuarded(source);
}

TEST_F(MemoryPointers, BigEndianReaderAdvances) {
  const uint8_t bytes[] = {0x12, 0x34, 0xFF, 0xFE, 0x80, 0x00, 0x00, 0x01};
  ByteReader reader(bytes, sizeof bytes);
  EXPECT_EQ(ReadBigEndianShort(&reader), 0x1234);
  // The result is signed: 0xFFFE reads as -2.
  EXPECT_EQ(ReadBigEndianShort(&reader), -2);
  EXPECT_EQ(reader.position(), 4u);
  // 0x80000001 as a signed 32-bit value is INT32_MIN + 1, so the top byte comes first and carries
  // the sign.
  EXPECT_EQ(ReadBigEndianLong(&reader), INT32_MIN + 1);
  EXPECT_EQ(reader.position(), 8u);
  EXPECT_EQ(ReadBigEndianShort(&reader), 0);  // nothing is read past the end
  // The 0 returned past the end could also be data, so ok() is what tells a failed read from a
  // real zero. The position stays at 8.
  EXPECT_FALSE(reader.ok());
  EXPECT_EQ(reader.position(), 8u);
}

}  // namespace memory_pointers_test
