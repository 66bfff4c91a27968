// The checked memory calls and the texts of the memory error reports.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/toolbox_core/memory_test_support.h"
#include "toolbox/core/memory.h"

namespace checked_memory_test {

// Checks the memory calls by their results, by the error left in gMemErr and by the messages that
// MessageCapture collects. Several tests plant memPurErr before a call: if it is still there
// afterwards the call did nothing, while noErr shows that it ran and succeeded. Captured messages
// pile up within a test, so they are cleared before a step that compares them. Failed allocations
// are staged with FakeHeap.
class CheckedMemory : public ::testing::Test {
 protected:
  MemoryStateGuard state_;
  MessageCapture messages_;
};

Handle HandleWithBytes(const std::string& text) {
  Handle h = NewHandleGuarded(static_cast<Size>(text.size()));
  if (h && !text.empty()) std::memcpy(*h, text.data(), text.size());
  return h;
}

// A handle of size 0 can hold a null data pointer, as the CopyHandleData test shows, so the
// pointer is tested before a string is built from it.
std::string Contents(Handle h) { return *h ? std::string(*h, static_cast<size_t>(GetHandleSize(h))) : std::string(); }

// Gives back the stale value of a released handle, for calls that must recognise one. The caller
// must not dispose of it again.
Handle DisposedHandle() {
  Handle h = HandleWithBytes("gone");
  DisposeHandleGuarded(h);
  return h;
}

TEST_F(CheckedMemory, ReportMemErrorTexts) {
  // The codes -110 and -1 have no text of their own and get the general message with the number
  // added.
  struct Case {
    OSErr code;
    const char* text;
  } cases[] = {
      {-108, "Not enough memory in heap zone."},
      {-109, "Operation illegale sur un NULL"},
      {-111, "Operation illegale sur un block libre "},
      {-112, "Operation illegale sur un block Locke"},
      {-113, "Adress in zone check failed"},
      {-116, "Size check failed"},
      {-117, "Impossible de deplacer un block locke"},
      {-110, "Erreur memoire N° -110"},
      {-1, "Erreur memoire N° -1"},
  };
  for (const Case& c : cases) {
    MessageCapture::reports.clear();
    gMemErr = c.code;
    EXPECT_TRUE(ReportMemError()) << c.code;
    EXPECT_EQ(MessageCapture::reports, std::vector<std::string>{c.text}) << c.code;
  }
  MessageCapture::reports.clear();
  gMemErr = noErr;
  EXPECT_FALSE(ReportMemError());
  EXPECT_TRUE(MessageCapture::reports.empty());
}

TEST_F(CheckedMemory, DisposeAndClear) {
  Handle h = HandleWithBytes("abc");
  DisposeHandleAndClear(&h);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(gMemErr, noErr);

  // A variable holding null: nothing happens, the last error stays.
  gMemErr = memPurErr;
  DisposeHandleAndClear(&h);
  EXPECT_EQ(gMemErr, memPurErr);

  Ptr p = NewPtrGuarded(10);
  gMemErr = memPurErr;
  DisposePtrAndClear(&p);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(gMemErr, noErr);
  gMemErr = memPurErr;
  DisposePtrAndClear(&p);
  EXPECT_EQ(gMemErr, memPurErr);
}

TEST_F(CheckedMemory, CopyHandle) {
  Handle h = HandleWithBytes("copy me");
  Handle copy = CopyHandle(h);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, h);
  EXPECT_NE(*copy, *h);
  EXPECT_EQ(Contents(copy), "copy me");

  EXPECT_EQ(CopyHandle(nullptr), nullptr);

  // A released source gives a new empty handle, unlike a null source, which gives null. Locking it
  // afterwards shows that the copy is a live handle.
  Handle empty = CopyHandle(DisposedHandle());
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(GetHandleSize(empty), 0);
  EXPECT_EQ(HLock(empty), noErr);
  for (Handle each : {h, copy, empty}) DisposeHandleGuarded(each);
}

TEST_F(CheckedMemory, CopyHandleData) {
  Handle source = HandleWithBytes("new");
  Handle destination = HandleWithBytes("old contents");
  EXPECT_EQ(CopyHandleData(source, destination), noErr);
  EXPECT_EQ(Contents(destination), "new");

  // A null source counts as empty: the destination is cut to size 0 and the call succeeds. A null
  // destination, below, is an error.
  EXPECT_EQ(CopyHandleData(nullptr, destination), noErr);
  EXPECT_EQ(GetHandleSize(destination), 0);
  EXPECT_EQ(*destination, nullptr);

  EXPECT_EQ(CopyHandleData(source, nullptr), -1);
  EXPECT_EQ(CopyHandleData(source, DisposedHandle()), memWZErr);
  DisposeHandleGuarded(source);
  DisposeHandleGuarded(destination);
}

TEST_F(CheckedMemory, CheckHandleAndReport) {
  struct Case {
    Handle h;
    OSErr err;
    std::vector<std::string> reports;
  } cases[] = {
      {nullptr, nilHandleErr, {"Operation illegale sur un NULL"}},
      {DisposedHandle(), memWZErr, {"Operation illegale sur un block libre "}},
  };
  for (const Case& c : cases) {
    MessageCapture::reports.clear();
    EXPECT_FALSE(CheckHandleAndReport(c.h));
    EXPECT_EQ(gMemErr, c.err);
    EXPECT_EQ(MessageCapture::reports, c.reports);
  }
  Handle good = HandleWithBytes("x");
  MessageCapture::reports.clear();
  gMemErr = memPurErr;
  // The result is false here as it is for the bad handles above, so it does not tell them apart.
  // The difference lies in gMemErr, which becomes noErr, and in the absence of a report.
  EXPECT_FALSE(CheckHandleAndReport(good));
  EXPECT_EQ(gMemErr, noErr);
  EXPECT_TRUE(MessageCapture::reports.empty());
  DisposeHandleGuarded(good);
}

TEST_F(CheckedMemory, HLockIfUnlocked) {
  // The null handle acts as a probe: an attempt to lock it would replace the planted error with
  // nilHandleErr, as the second call does.
  gMemErr = memPurErr;
  HLockIfUnlocked(nullptr, 0x80);  // already locked: nothing
  EXPECT_EQ(gMemErr, memPurErr);
  HLockIfUnlocked(nullptr, 0);
  EXPECT_EQ(gMemErr, nilHandleErr);
}

TEST_F(CheckedMemory, SetHandleSizeCheckedAndReport) {
  Handle h = HandleWithBytes("abc");
  EXPECT_TRUE(SetHandleSizeChecked(h, 10));
  EXPECT_EQ(GetHandleSize(h), 10);
  EXPECT_TRUE(SetHandleSizeReport(h, 2));
  EXPECT_EQ(Contents(h), "ab");
  EXPECT_TRUE(MessageCapture::reports.empty());

  // This variant only records the error in gMemErr; the reporting one below also shows a message.
  EXPECT_FALSE(SetHandleSizeChecked(nullptr, 10));
  EXPECT_EQ(gMemErr, nilHandleErr);
  EXPECT_TRUE(MessageCapture::reports.empty());

  {
    // The request of 2^21 bytes exceeds the limit of 2^20. The inner scope ends the fake heap
    // before the handle is used again, and its two bytes must have survived the failed resize.
    FakeHeap heap;
    FakeHeap::limit = 1 << 20;
    EXPECT_FALSE(SetHandleSizeReport(h, 1 << 21));
  }
  EXPECT_EQ(Contents(h), "ab");
  EXPECT_EQ(MessageCapture::reports, std::vector<std::string>{"Not enough memory in heap zone."});
  DisposeHandleGuarded(h);
}

TEST_F(CheckedMemory, NewPtrFromBytes) {
  Ptr p = NewPtrFromBytes("bytes", 5);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::memcmp(p, "bytes", 5), 0);
  DisposePtr(p);

  EXPECT_EQ(NewPtrFromBytes(nullptr, 5), nullptr);
  EXPECT_EQ(NewPtrFromBytes("x", -1), nullptr);
  // The single entry comes from the count -1, so the null source before it raised no alert.
  EXPECT_EQ(MessageCapture::alerts, std::vector<std::string>{"BlockMove negatif"});
  EXPECT_TRUE(MessageCapture::reports.empty());

  FakeHeap heap;
  FakeHeap::failures = 2;
  EXPECT_EQ(NewPtrFromBytes("bytes", 5), nullptr);
  // A failed allocation goes out as a memory report, whereas the negative count was an alert.
  EXPECT_EQ(MessageCapture::reports, std::vector<std::string>{"Not enough memory in heap zone."});
}

TEST_F(CheckedMemory, HandAndHandGuardedWithoutASource) {
  Handle destination = HandleWithBytes("keep");
  gMemErr = memPurErr;
  EXPECT_EQ(HandAndHandGuarded(nullptr, destination), noErr);
  EXPECT_EQ(gMemErr, memPurErr);  // nothing was done
  EXPECT_EQ(Contents(destination), "keep");
  DisposeHandleGuarded(destination);
}

}  // namespace checked_memory_test
