// The event queue: posting, reading, flushing and the synthesized events.
#include <gtest/gtest.h>

#include <cfenv>
#include <vector>

#include <fenv.h>

#include "tests/toolbox_core/events_fake_platform.h"
#include "toolbox/core/events.h"
#include "toolbox/core/startup.h"
#include "toolbox/core/window_layer.h"

namespace events_queue {

// Checks how events enter the queue, in what order they leave it, and which ones are synthesized
// when read. Most queue tests post numbered messages and compare the list that DrainMessages
// collects by reading until GetNextEvent returns false, so a lost or misplaced event shows as a
// wrong number. Other tests set pending windows, window hooks, key state or the fake clock and
// look at the record that comes out. Each test first builds a FakePlatform, which empties the
// queue and clears the pending state.
std::vector<uintptr_t> DrainMessages(EventMask mask) {
  std::vector<uintptr_t> messages;
  EventRecord record;
  while (GetNextEvent(mask, &record)) messages.push_back(record.message);
  return messages;
}

TEST(EventQueue, TwentyFirstPostLosesTheOldest) {
  FakePlatform fake;
  // The queue holds 20 events. The 21st post still returns noErr and pushes out message 1, leaving
  // 2 to 21.
  for (uintptr_t i = 1; i <= 21; ++i) ASSERT_EQ(PostEvent(mouseDown, i), noErr);
  std::vector<uintptr_t> expected;
  for (uintptr_t i = 2; i <= 21; ++i) expected.push_back(i);
  EXPECT_EQ(DrainMessages(everyEvent), expected);
}

TEST(EventQueue, ElementsAreReusedAfterReadingInPostingOrder) {
  FakePlatform fake;
  // Read from the middle of the queue, then fill it up again: the order of
  // posting holds whichever array slots the events land in.
  for (uintptr_t i = 1; i <= 5; ++i) PostEvent(i == 3 ? keyUp : mouseDown, i);
  EventRecord record;
  ASSERT_TRUE(GetNextEvent(keyUpMask, &record));
  EXPECT_EQ(record.message, 3u);
  for (uintptr_t i = 6; i <= 22; ++i) PostEvent(mouseUp, i);
  // Four events were left after the read, and 17 more make 21, one above capacity. Message 1 is
  // dropped and 20 remain.
  std::vector<uintptr_t> expected = {2, 4, 5};
  for (uintptr_t i = 6; i <= 22; ++i) expected.push_back(i);
  EXPECT_EQ(DrainMessages(everyEvent), expected);
}

TEST(EventQueue, KindKeepsItsLowSevenBits) {
  FakePlatform fake;
  // Bit 0x80 is dropped when posting, so the event is found with the mouse-up mask.
  PostEvent(static_cast<int16_t>(0x80 | mouseUp), 7);
  EventRecord record;
  ASSERT_TRUE(GetNextEvent(mUpMask, &record));
  EXPECT_EQ(record.what, mouseUp);
}

TEST(EventQueue, MaskSelectsKindsAndHighLevelShareOneBit) {
  FakePlatform fake;
  PostEvent(mouseDown, 1);
  PostEvent(kHighLevelEvent, 2);
  PostEvent(keyDown, 3);
  EventRecord record;
  // Takes the event from the middle of the queue; 1 and 3 must stay linked in order.
  ASSERT_TRUE(GetNextEvent(highLevelEventMask, &record));
  EXPECT_EQ(record.what, kHighLevelEvent);
  // 0xFBFF: every event but high-level ones.
  EXPECT_EQ(DrainMessages(static_cast<EventMask>(0xFFFFFBFF)), (std::vector<uintptr_t>{1, 3}));
}

TEST(EventQueue, FlushEventsKeepsHighLevelAndUnmaskedEvents) {
  FakePlatform fake;
  PostEvent(mouseDown, 1);
  PostEvent(kHighLevelEvent, 2);
  PostEvent(keyDown, 3);
  PostEvent(mouseUp, 4);
  PostEvent(kHighLevelEvent, 5);
  FlushEvents(mDownMask | keyDownMask);
  EXPECT_EQ(DrainMessages(everyEvent), (std::vector<uintptr_t>{2, 4, 5}));

  PostEvent(mouseDown, 6);
  PostEvent(kHighLevelEvent, 7);
  PostEvent(osEvt, 8);
  // Even everyEvent spares high-level events: 6 and 8 go, 7 stays.
  FlushEvents(everyEvent);
  EXPECT_EQ(DrainMessages(everyEvent), (std::vector<uintptr_t>{7}));
  // The queue is still well formed: it fills and empties in order.
  for (uintptr_t i = 10; i < 30; ++i) PostEvent(mouseDown, i);
  FlushEvents(mUpMask);
  // All 20 elements must be usable again. One lost from the lists during the flushes would make
  // this count smaller.
  EXPECT_EQ(DrainMessages(everyEvent).size(), 20u);
}

TEST(EventQueue, EventAvailLeavesTheEventQueued) {
  FakePlatform fake;
  PostEvent(mouseDown, 9);
  EventRecord record;
  ASSERT_TRUE(EventAvail(everyEvent, &record));
  EXPECT_EQ(record.message, 9u);
  EXPECT_NE(AnyEventPending(), nullptr);
  ASSERT_TRUE(GetNextEvent(everyEvent, &record));
  EXPECT_EQ(AnyEventPending(), nullptr);
  // A failed call still writes the record: the mouseDown left from the read above is replaced by a
  // null event.
  EXPECT_FALSE(EventAvail(everyEvent, &record));
  EXPECT_EQ(record.what, nullEvent);
}

TEST(EventActivation, PendingDeactivateComesBeforeActivate) {
  FakePlatform fake;
  // Windows are untyped pointers here, so the addresses of two ints can stand for them.
  int front = 0, back = 0;
  gPendingActivateWindow = &front;
  gPendingDeactivateWindow = &back;
  PostEvent(mouseDown, 1);

  EventRecord record;
  ASSERT_TRUE(GetNextEvent(everyEvent, &record));
  EXPECT_EQ(record.what, activateEvt);
  EXPECT_EQ(record.message, reinterpret_cast<uintptr_t>(&back));
  // A deactivation is also an activateEvt; the clear activeFlag tells it apart.
  EXPECT_EQ(record.modifiers & activeFlag, 0);
  // Delivery clears the pending pointer, so the same window is not reported again on the next
  // read.
  EXPECT_EQ(gPendingDeactivateWindow, nullptr);

  ASSERT_TRUE(GetNextEvent(everyEvent, &record));
  EXPECT_EQ(record.what, activateEvt);
  EXPECT_EQ(record.message, reinterpret_cast<uintptr_t>(&front));
  EXPECT_EQ(record.modifiers & activeFlag, activeFlag);
  EXPECT_EQ(gPendingActivateWindow, nullptr);

  ASSERT_TRUE(GetNextEvent(everyEvent, &record));
  EXPECT_EQ(record.what, mouseDown);
}

TEST(EventActivation, QueuedDeactivateIsTakenBeforeAnEarlierActivate) {
  FakePlatform fake;
  PostEvent(activateEvt, 1);  // posted records carry bit 0x01: an activation
  PostEvent(activateEvt, 2);
  EventRecord record;
  // The lock is held because FindNextEvent returns the queue's own element, which is edited below.
  EnterEventLock();
  EventQueueElement* first = FindNextEvent(activMask, &record);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(record.message, 1u);
  // Turns the second queued event into a deactivation by clearing its flag in place. It must then
  // overtake message 1, which was posted earlier.
  first->link->record.modifiers &= static_cast<uint16_t>(~activeFlag);
  LeaveEventLock();
  ASSERT_TRUE(GetNextEvent(activMask, &record));
  EXPECT_EQ(record.message, 2u);
  EXPECT_EQ(record.modifiers & activeFlag, 0);
}

TEST(EventActivation, MaskZeroGivesNullAndKeepsPendingWindows) {
  FakePlatform fake;
  int window = 0;
  gPendingActivateWindow = &window;
  PostEvent(mouseDown, 1);
  EventRecord record;
  // A mask of 0 matches nothing, so neither the queued click nor the pending activation may be
  // used up.
  EXPECT_FALSE(GetNextEvent(0, &record));
  EXPECT_EQ(record.what, nullEvent);
  EXPECT_EQ(record.message, 0u);
  EXPECT_EQ(gPendingActivateWindow, &window);
  // EventAvail shows the activation without consuming it.
  ASSERT_TRUE(EventAvail(activMask, &record));
  EXPECT_EQ(record.what, activateEvt);
  EXPECT_EQ(gPendingActivateWindow, &window);
}

TEST(EventRecordFill, ModifiersFromButtonsAndKeys) {
  FakePlatform fake;
  struct Case {
    int16_t buttons;
    std::vector<uint8_t> keys;
    uint16_t modifiers;
  };
  // The bits add up: the right button with Shift gives 0x0001 + 0x0080 + 0x0800 + 0x0200 = 0x0A81.
  // With both buttons down the 0x0800 is absent.
  const Case cases[] = {
      {0, {}, 0x0001},
      {0x1, {}, 0x0081},
      {0x2, {}, 0x0881},           // the right button alone reads as Alt
      {0x3, {}, 0x0081},
      {0x2, {0x10}, 0x0A81},
      {0, {0x10, 0xA1}, 0x2201},   // right Shift
      {0, {0x11}, 0x0101},
      {0, {0x12}, 0x0801},
      {0, {0x11, 0x12, 0xA5}, 0x0001},  // AltGr hides Ctrl and Alt
  };
  for (const Case& c : cases) {
    FakePlatform::keysDown.reset();
    for (uint8_t key : c.keys) FakePlatform::keysDown.set(key);
    gMouseButtonState = c.buttons;
    EventRecord record;
    FillEventRecord(mouseDown, 0, &record);
    EXPECT_EQ(record.modifiers, c.modifiers) << "buttons " << c.buttons;
  }
}

TEST(EventRecordFill, WhenAndWhereComeFromTheClockAndTheMouse) {
  FakePlatform fake;
  FakePlatform::milliseconds = 5000;
  gGlobalMouse = Point{12, 34};
  PostEvent(mouseDown, 0);
  EventRecord record;
  ASSERT_TRUE(GetNextEvent(mDownMask, &record));
  // 5000 ms * 3 / 50 = 300 ticks.
  EXPECT_EQ(record.when, 300u);
  EXPECT_EQ(record.where.v, 12);
  EXPECT_EQ(record.where.h, 34);
}

TEST(EventKeys, KeyDownLeavesWithTheClassicMessage) {
  FakePlatform fake;
  // The packed value holds the Unicode character in the upper 16 bits, the key code in bits 8 to
  // 15 and the classic character in the low byte. The upper half goes to LastKeyUnicode and is cut
  // from the message.
  PostKeyDown(0x00E90061u | (0x0C << 8));
  EventRecord record;
  ASSERT_TRUE(GetNextEvent(keyDownMask, &record));
  EXPECT_EQ(record.message, 0x0C61u);
  EXPECT_EQ(LastKeyUnicode, 0x00E9);
}

TEST(EventKeys, HeldKeyGivesAutoKeysAfterTheFirstRepeat) {
  FakePlatform fake;
  const uint32_t a = 0x00610000u | (0x00 << 8) | 'a';
  EventRecord record;
  PostKeyDown(a);
  ASSERT_TRUE(GetNextEvent(everyEvent, &record));
  EXPECT_EQ(record.what, keyDown);
  // Before the system repeats, no auto-key.
  FakePlatform::AdvanceTicks(10);
  EXPECT_FALSE(GetNextEvent(everyEvent, &record));

  // A second key-down of the same key, with no ClearKeyRepeat between, posts nothing. It starts
  // the repeat, and auto-keys are then made on reading, 3 ticks apart.
  PostKeyDown(a);  // the system's first repeat
  PostKeyDown(a);  // and more of them: ignored
  EXPECT_FALSE(GetNextEvent(everyEvent, &record));
  FakePlatform::AdvanceTicks(2);
  EXPECT_FALSE(GetNextEvent(everyEvent, &record)) << "2 ticks are not enough";
  FakePlatform::AdvanceTicks(1);
  ASSERT_TRUE(GetNextEvent(everyEvent, &record));
  EXPECT_EQ(record.what, autoKey);
  EXPECT_EQ(record.message & 0xFFFF, 'a');
  EXPECT_EQ(LastKeyUnicode, 'a');
  // The auto-key just read restarts the 3-tick wait.
  EXPECT_FALSE(GetNextEvent(everyEvent, &record));
  FakePlatform::AdvanceTicks(3);
  ASSERT_TRUE(GetNextEvent(autoKeyMask, &record));
  EXPECT_EQ(record.what, autoKey);

  // Another key interrupts the repeat.
  PostKeyDown(0x00620000u | 'b');
  FakePlatform::AdvanceTicks(5);
  ASSERT_TRUE(GetNextEvent(everyEvent, &record));
  EXPECT_EQ(record.what, keyDown);
  EXPECT_EQ(record.message, static_cast<uintptr_t>('b'));
  FakePlatform::AdvanceTicks(5);
  // Neither key repeats now: b replaced a, and the system has not repeated b yet.
  EXPECT_FALSE(GetNextEvent(everyEvent, &record));

  // A key-up ends it: the same key posts a fresh key-down.
  ClearKeyRepeat();
  // Without the ClearKeyRepeat above, this would count as the first repeat of b and post no
  // key-down.
  PostKeyDown(0x00620000u | 'b');
  ASSERT_TRUE(GetNextEvent(everyEvent, &record));
  EXPECT_EQ(record.what, keyDown);
}

TEST(EventUpdate, FirstWindowNeedingUpdateGivesAnUpdateEvent) {
  FakePlatform fake;
  // Static, because the hooks below are lambdas without captures and can reach static locals but
  // not automatic ones. The values are set again in the body since they outlive a run.
  static int windows[3];
  static bool needs[3];
  needs[0] = false;
  needs[1] = true;
  needs[2] = true;
  const WindowLayerHooks saved = gWindowLayerHooks;
  gWindowLayerHooks.FirstWindow = [] { return static_cast<WindowPtr>(&windows[0]); };
  gWindowLayerHooks.NextWindow = [](WindowPtr w) -> WindowPtr {
    int* p = static_cast<int*>(w);
    return p == &windows[2] ? nullptr : p + 1;
  };
  gWindowLayerHooks.WindowNeedsUpdate = [](WindowPtr w) {
    return needs[static_cast<int*>(w) - windows];
  };
  EventRecord record;
  ASSERT_TRUE(GetNextEvent(everyEvent, &record));
  EXPECT_EQ(record.what, updateEvt);
  // The walk stops at the first window in need; windows[2] needs an update too but is not
  // reported.
  EXPECT_EQ(record.message, reinterpret_cast<uintptr_t>(&windows[1]));
  // Queued events come first.
  PostEvent(mouseDown, 5);
  ASSERT_TRUE(GetNextEvent(everyEvent, &record));
  EXPECT_EQ(record.what, mouseDown);
  // windows[1] still needs its update, but this mask leaves updates out.
  EXPECT_FALSE(GetNextEvent(mDownMask, &record));
  gWindowLayerHooks = saved;
}

TEST(EventWait, WaitNextEventSleepsTheWholeTimeWithoutEvents) {
  FakePlatform fake;
  static int pulses;
  pulses = 0;
  const WindowLayerHooks saved = gWindowLayerHooks;
  gWindowLayerHooks.PulseDefaultButton = [] { ++pulses; };
  const uint32_t start = TickCount();
  EventRecord record;
  EXPECT_FALSE(WaitNextEvent(everyEvent, &record, 2));
  EXPECT_GE(TickCount() - start, 2u);
  // From the fake's start time, 2 ticks are reached after 34 ms, so the limit leaves some room for
  // the length of the last pause.
  EXPECT_LE(FakePlatform::slept, 48u);
  EXPECT_EQ(pulses, 1);
  gWindowLayerHooks = saved;
}

TEST(EventWait, WaitNextEventReturnsAnEventPostedWhileWaiting) {
  FakePlatform fake;
  // The event appears during the first pause, so the wait must end well before its full 60 ticks,
  // which are 1000 ms.
  FakePlatform::afterSleep = [] { PostEvent(mouseDown, 77); };
  EventRecord record;
  ASSERT_TRUE(WaitNextEvent(everyEvent, &record, 60));
  EXPECT_EQ(record.message, 77u);
  EXPECT_LT(FakePlatform::slept, 1000u);
}

TEST(EventWait, WaitNextEventWithoutSleepReturnsAtOnce) {
  FakePlatform fake;
  EventRecord record;
  EXPECT_FALSE(WaitNextEvent(everyEvent, &record, 0));
  EXPECT_EQ(FakePlatform::slept, 0u);
}

TEST(EventFloatingPoint, GetNextEventMasksExceptionsWhileThePatchIsOn) {
  FakePlatform fake;
  const int16_t saved = gFpuPatch;
  // Any nonzero value turns the patch on, negative ones too.
  for (int16_t patch : {0, 1, -1}) {
    gFpuPatch = patch;
    // Leaves a sticky flag set, while the next line enables a trap for a different exception. With
    // the patch on, GetNextEvent must clear both.
    std::feraiseexcept(FE_INEXACT);
    feenableexcept(FE_DIVBYZERO);
    EventRecord record;
    GetNextEvent(everyEvent, &record);
    const bool masked = fegetexcept() == 0 && !std::fetestexcept(FE_INEXACT);
    // Runs after the state is captured and before the check, so neither the trap nor the flag
    // leaks into the next round.
    fedisableexcept(FE_ALL_EXCEPT);
    std::feclearexcept(FE_ALL_EXCEPT);
    EXPECT_EQ(masked, patch != 0) << patch;
  }
  gFpuPatch = saved;
}

}  // namespace events_queue
