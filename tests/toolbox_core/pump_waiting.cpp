// Waiting lets messages in: WaitTicks sleeps at most its ticks when nothing
// arrives and returns as soon as a message does; dropped files become open
// requests unless a window takes them.
#include <cstring>
#include <string>

#include "tests/toolbox_core/pump_test_support.h"
#include "toolbox/core/folders.h"

namespace pump_waiting {

TEST_F(PumpTest, WaitTicksSleepsAtMostSixteenMillisecondsATick) {
  WaitTicks(2);
  // Two ticks at 16 ms each, with nothing arriving to cut the wait short.
  EXPECT_EQ(FakePlatform::slept, 32u);
  PlatformMessage left;
  // False only looks at the queue. A timer message left there would end the next wait at once.
  EXPECT_FALSE(PlatformWindowSystem()->PeekMessage(&left, false)) << "the timer's message was taken";
}

TEST_F(PumpTest, WaitTicksOfZeroDoesNotSleep) {
  WaitTicks(0);
  EXPECT_EQ(FakePlatform::slept, 0u);
}

TEST_F(PumpTest, AWaitingMessageIsPumpedWithoutSleeping) {
  const PlatformMessage m = {frame_, WM_CHAR, u'x', 0};
  // Posted rather than sent, because WaitTicks itself has to find the message and hand it to the
  // window procedure.
  PlatformWindowSystem()->PostMessage(&m);
  WaitTicks(60);
  EXPECT_EQ(FakePlatform::slept, 0u);
  EventRecord record;
  ASSERT_TRUE(GetNextEvent(keyDownMask, &record));
  EXPECT_EQ(record.message & 0xFF, uintptr_t{'x'});
}

TEST_F(PumpTest, AMessageArrivingDuringTheWaitEndsIt) {
  // A lambda without captures can reach the window only through a static variable; it is assigned
  // anew on each run.
  static PlatformWindow window;
  window = frame_;
  FakePlatform::afterSleep = [] {
    // The hook lets the first sleeps pass, posts one message once 100 ms have gone by, and then
    // removes itself so that no second one follows.
    if (FakePlatform::slept < 100) return;
    const PlatformMessage m = {window, WM_CHAR, u'y', 0};
    PlatformWindowSystem()->PostMessage(&m);
    FakePlatform::afterSleep = nullptr;
  };
  WaitTicks(600);
  EXPECT_GE(FakePlatform::slept, 100u);
  // The full wait would be 600 * 16 = 9600 ms, so staying below 200 proves that the message ended
  // it.
  EXPECT_LT(FakePlatform::slept, 200u);
  EventRecord record;
  ASSERT_TRUE(GetNextEvent(keyDownMask, &record));
  EXPECT_EQ(record.message & 0xFF, uintptr_t{'y'});
}

TEST_F(PumpTest, WaitNextEventSleepsThroughTheMessageWait) {
  EventRecord record;
  EXPECT_FALSE(WaitNextEvent(everyEvent & ~highLevelEventMask, &record, 3));
  // Three ticks are 48 ms; the upper bound allows one tick more.
  EXPECT_GE(FakePlatform::slept, 48u);
  EXPECT_LE(FakePlatform::slept, 64u);
}

// ---- Dropped files ----

std::vector<std::string> gTaken;
// A result of 0 means that the window took the file, and 1 in RefuseFile that it did not. Both
// note the path, so the tests can tell a refusal from never being asked.
int32_t TakeFile(WindowPtr, Point, const char* path, int32_t) {
  gTaken.push_back(path);
  return 0;
}
int32_t RefuseFile(WindowPtr, Point, const char* path, int32_t) {
  gTaken.push_back(path);
  return 1;
}
// Only its address is used, as a window pointer; nothing may read it as a window record.
int gWindowRecord;
int16_t InWindowContent(Point, WindowPtr* window) {
  *window = &gWindowRecord;
  return 3;
}
WindowDropProc gDropProcedure = nullptr;
WindowDropProc DropProcedureOf(WindowPtr) { return gDropProcedure; }

std::vector<std::string> RequestedNames() {
  std::vector<std::string> names;
  for (const EventRecord& e : PumpTest::TakeEvents()) {
    if (e.what != kHighLevelEvent) continue;
    // The message is a handle to the request, whose spec is in turn a handle to the file's name,
    // so both are dereferenced twice in all.
    Handle request = reinterpret_cast<Handle>(e.message);
    const DocumentRequest* r = reinterpret_cast<const DocumentRequest*>(*request);
    // The name is copied into a string before AEProcessEvent disposes of the request below.
    names.push_back(reinterpret_cast<const DocumentSpec*>(*r->spec)->name);
    EXPECT_EQ(r->code, kAEOpenDocuments);
    EXPECT_EQ(AEProcessEvent(&e), errAEEventNotHandled);  // disposes of it
  }
  return names;
}

class DropTest : public PumpTest {
 protected:
  void SetUp() override {
    PumpTest::SetUp();
    gTaken.clear();
    gDropProcedure = nullptr;
    paths_[0] = "/tmp/first.pdf";
    paths_[1] = "/tmp/second.xml";
  }
  void Drop() {
    PlatformDropList list = {2, paths_};
    // The list is a local and travels by address, which works because Send returns only after the
    // window procedure has finished with the message.
    Send(WM_DROPFILES, reinterpret_cast<uintptr_t>(&list));
  }
  const char* paths_[2];
};

TEST_F(DropTest, FilesDroppedOutsideAnyWindowAreOpened) {
  Drop();
  EXPECT_EQ(RequestedNames(), (std::vector<std::string>{"first.pdf", "second.xml"}));
}

TEST_F(DropTest, AWindowThatTakesTheFilesLeavesNothingToOpen) {
  gWindowLayerHooks.FindWindow = InWindowContent;
  gWindowLayerHooks.DropProcedure = DropProcedureOf;
  gDropProcedure = TakeFile;
  Drop();
  EXPECT_EQ(gTaken.size(), 2u);
  EXPECT_TRUE(RequestedNames().empty());
}

TEST_F(DropTest, AWindowThatRefusesAFileLetsItBeOpened) {
  gWindowLayerHooks.FindWindow = InWindowContent;
  gWindowLayerHooks.DropProcedure = DropProcedureOf;
  gDropProcedure = RefuseFile;
  Drop();
  EXPECT_EQ(gTaken.size(), 2u);
  // Each refused file becomes an open request of its own.
  EXPECT_EQ(RequestedNames().size(), 2u);
}

TEST_F(DropTest, WithTheSwitchOffDroppedFilesAreNotOpened) {
  gOpenDroppedFiles = 0;
  Drop();
  // Put back before the check, since the fixture does not reset this switch for later tests.
  gOpenDroppedFiles = 1;
  EXPECT_TRUE(RequestedNames().empty());
}

TEST_F(DropTest, APathLongerThanAFolderPathIsIgnored) {
  std::string longPath = "/tmp/" + std::string(kMaxFolderPath, 'a') + ".pdf";
  // The array holds only a pointer into longPath, so the string must outlive Drop. The second,
  // normal path shows that one bad entry does not stop the rest.
  paths_[0] = longPath.c_str();
  Drop();
  EXPECT_EQ(RequestedNames(), std::vector<std::string>{"second.xml"});
}

}  // namespace pump_waiting
