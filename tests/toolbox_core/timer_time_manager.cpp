// The periodic timer and the Time Manager it drives.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <thread>
#include <vector>

#include "platform/clock_table.h"
#include "tests/toolbox_core/events_fake_platform.h"
#include "toolbox/core/events.h"

namespace timer_time_manager {

TEST(PeriodicTimer, PeriodIsAtLeastThreeMilliseconds) {
  struct Case {
    uint32_t minimum;
    bool fails;
    uint32_t period;
  };
  // A system minimum below 3 is raised to 3 and a larger one is used as it is. A minimum of 0 or a
  // failed start both give 0, meaning no timer is running.
  const Case cases[] = {{1, false, 3}, {3, false, 3}, {10, false, 10}, {0, false, 0},
                        {1, true, 0}};
  for (const Case& c : cases) {
    FakePlatform fake;
    FakePlatform::minimumPeriod = c.minimum;
    FakePlatform::timerFails = c.fails;
    EXPECT_EQ(StartPeriodicTimer(), c.period) << c.minimum;
    if (c.period) {
      EXPECT_EQ(FakePlatform::timerPeriod, c.period);
    }
    StopPeriodicTimer();
  }
}

// Starting again returns the period already in use, 10, although the minimum has dropped to 1. The
// new minimum counts only after a stop, when the period becomes 3.
TEST(PeriodicTimer, ARunningTimerKeepsItsPeriod) {
  FakePlatform fake;
  FakePlatform::minimumPeriod = 10;
  ASSERT_EQ(StartPeriodicTimer(), 10u);
  FakePlatform::minimumPeriod = 1;
  EXPECT_EQ(StartPeriodicTimer(), 10u);
  StopPeriodicTimer();
  EXPECT_EQ(StartPeriodicTimer(), 3u);
  StopPeriodicTimer();
}

TEST(PeriodicTimer, CallbackRunsTheTimerRoutine) {
  FakePlatform fake;
  // Static because gTimerRoutine is a plain function pointer: a lambda converts to one only if it
  // captures nothing.
  static int calls;
  calls = 0;
  ASSERT_EQ(StartPeriodicTimer(), 3u);
  ASSERT_NE(FakePlatform::timerRoutine, nullptr);
  FakePlatform::timerRoutine();  // no routine installed yet: nothing happens
  void (*saved)() = gTimerRoutine;
  gTimerRoutine = [] { ++calls; };
  FakePlatform::timerRoutine();
  FakePlatform::timerRoutine();
  EXPECT_EQ(calls, 2);
  gTimerRoutine = saved;
  StopPeriodicTimer();
}

TEST(PeriodicTimer, SystemTimerThreadTicksUntilStopped) {
  // The ticks arrive while this thread sleeps, so another thread does the counting and the counter
  // has to be atomic.
  static std::atomic<int> calls;
  calls = 0;
  void (*saved)() = gTimerRoutine;
  gTimerRoutine = [] { ++calls; };
  ASSERT_EQ(StartPeriodicTimer(), 3u);
  // Five ticks of 3 ms need about 15 ms; the five seconds only limit how long a failing run waits.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (calls < 5 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  StopPeriodicTimer();
  EXPECT_GE(calls.load(), 5);
  const int stopped = calls;
  // Long enough for about six more ticks, so a timer that survived the stop would change the
  // count. The old routine is put back only after this.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(calls.load(), stopped);
  gTimerRoutine = saved;
}

// A task that records when it ran and re-arms itself with a fixed count.
struct RecordingTask {
  // Must stay the first member: RecordCall gets a pointer to it and casts that to the whole
  // RecordingTask.
  TimeTask task;
  int32_t rearm = 0;
  std::vector<int32_t> carries;  // the carry seen by each call
};

// Stands in the task's routine slot. The carry it logs is 0 for a call on time and negative by the
// milliseconds it is late. The count it writes arms the task again, and 0 leaves it idle.
void RecordCall(TimeTask* task) {
  auto* recording = reinterpret_cast<RecordingTask*>(task);
  EXPECT_EQ(gTimeManager.current, task);
  recording->carries.push_back(task->carry);
  task->count = recording->rearm;
}

class TimeManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakePlatform::minimumPeriod = 3;
    ASSERT_EQ(StartPeriodicTimer(), 3u);
  }
  void TearDown() override {
    // The global queue links the tasks through their own fields, so each must leave it before the
    // deque that holds them is destroyed.
    for (RecordingTask& t : tasks_) Dequeue(&t.task, &gTimeManager.queue);
    StopPeriodicTimer();
  }
  // A queued task; the fixture keeps it until the queue has let it go.
  RecordingTask& Queue(int32_t count, int32_t carry, int32_t rearm) {
    RecordingTask& t = tasks_.emplace_back();
    t.task = TimeTask{nullptr, 0, RecordCall, count, 0, carry};
    t.rearm = rearm;
    Enqueue(&t.task, &gTimeManager.queue);
    return t;
  }
  FakePlatform fake_;
  // A deque keeps its elements in place when it grows at the end. The queue and the tests hold
  // addresses of earlier tasks, which a growing vector would invalidate.
  std::deque<RecordingTask> tasks_;
};

TEST_F(TimeManagerTest, LateTaskIsCalledAgainUntilItCatchesUp) {
  // Due 7 ms late with a new count of 5: two calls in the same tick, then
  // armed with 5 and a carry of -2.
  RecordingTask& t = Queue(1, -5, 5);  // 1 - 5 - 3 = -7
  TimeManagerTick();
  // The new count is added to the carry after each call: -7 + 5 = -2 is still due, so it is called
  // again; -2 + 5 = 3 is not, so the task waits with that carry.
  EXPECT_EQ(t.carries, (std::vector<int32_t>{-7, -2}));
  EXPECT_EQ(t.task.count, 5);
  EXPECT_EQ(t.task.carry, -2);
  // Next tick: 5 - 2 - 3 = 0, due on time.
  TimeManagerTick();
  EXPECT_EQ(t.carries, (std::vector<int32_t>{-7, -2, 0}));
  EXPECT_EQ(t.task.count, 5);
  EXPECT_EQ(t.task.carry, 0);
}

// With a period of 3 the count goes 9, 6, 3, 0 and the task is called on reaching 0. The second
// task starts at 0, which means idle and not due, so it is never called.
TEST_F(TimeManagerTest, CountsDownByThePeriod) {
  RecordingTask& t = Queue(9, 0, 0);
  RecordingTask& idle = Queue(0, 0, 0);
  TimeManagerTick();
  EXPECT_EQ(t.task.count, 6);
  TimeManagerTick();
  EXPECT_EQ(t.task.count, 3);
  EXPECT_TRUE(t.carries.empty());
  TimeManagerTick();
  EXPECT_EQ(t.carries, (std::vector<int32_t>{0}));
  EXPECT_EQ(t.task.count, 0);  // not re-armed: idle from now on
  TimeManagerTick();
  EXPECT_EQ(t.carries.size(), 1u);
  EXPECT_TRUE(idle.carries.empty());
}

TEST_F(TimeManagerTest, VeryLateTaskCatchesUpInOneTick) {
  // 1 - 12 - 3 = -14: calls at -14, -10, -6, then -2 is within the count 4.
  RecordingTask& t = Queue(1, -12, 4);
  TimeManagerTick();
  EXPECT_EQ(t.carries, (std::vector<int32_t>{-14, -10, -6, -2}));
  EXPECT_EQ(t.task.count, 4);
  EXPECT_EQ(t.task.carry, -2);
}

TEST_F(TimeManagerTest, CountersAdvanceWithEveryTick) {
  const uint16_t ticks = gTimeManager.ticks;
  const uint32_t total = gTimeManager.milliseconds;
  TimeManagerTick();
  TimeManagerTick();
  // Subtracting 16-bit values gives an int, so the cast is needed when the counter wraps: from
  // 65535 to 1 the difference is -65534, which becomes 2.
  EXPECT_EQ(static_cast<uint16_t>(gTimeManager.ticks - ticks), 2);
  EXPECT_EQ(gTimeManager.milliseconds - total, 6u);
}

TEST(GenericQueues, EnqueueOnceDequeueAnywhere) {
  QHdr queue = {};
  QElem a{}, b{}, c{};
  Enqueue(&a, &queue);
  Enqueue(&b, &queue);
  // The link lies inside the element, so queueing a second time without a check would overwrite
  // a's link to b and lose the rest.
  Enqueue(&a, &queue);  // already queued: no change
  Enqueue(&c, &queue);
  EXPECT_EQ(queue.head, &a);
  EXPECT_EQ(a.link, &b);
  EXPECT_EQ(b.link, &c);
  EXPECT_EQ(queue.tail, &c);
  // Removing the last element has to move the tail back to b and clear b's link, or the next
  // Enqueue would attach to an element no longer queued.
  EXPECT_EQ(Dequeue(&c, &queue), noErr);
  EXPECT_EQ(queue.tail, &b);
  EXPECT_EQ(b.link, nullptr);
  EXPECT_EQ(Dequeue(&c, &queue), -1);
  EXPECT_EQ(Dequeue(&a, &queue), noErr);
  EXPECT_EQ(queue.head, &b);
  EXPECT_EQ(Dequeue(&b, &queue), noErr);
  EXPECT_EQ(queue.head, nullptr);
  EXPECT_EQ(queue.tail, nullptr);
  Enqueue(&c, &queue);
  EXPECT_EQ(queue.head, &c);
  EXPECT_EQ(queue.tail, &c);
}

}  // namespace timer_time_manager
