#include "platform/clock_table.h"

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <new>
#include <thread>

#include "platform/platform.h"

namespace {

void SleepFor(uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

int64_t SecondsSince1970() { return static_cast<int64_t>(std::time(nullptr)); }

// The steady clock ticks far finer than any period the toolbox asks for.
uint32_t OneMillisecond() { return 1; }

// One thread per timer, waking on an absolute schedule so that the period
// does not drift by the time the routine takes.
struct PeriodicThread {
  std::thread thread;
  std::mutex mutex;
  std::condition_variable wake;
  bool stop = false;
  uint32_t period = 0;
  void (*routine)() = nullptr;
};

void RunPeriodic(PeriodicThread* timer) {
  using Clock = std::chrono::steady_clock;
  const auto period = std::chrono::milliseconds(timer->period);
  auto next = Clock::now() + period;
  std::unique_lock<std::mutex> hold(timer->mutex);
  for (;;) {
    if (timer->wake.wait_until(hold, next, [timer] { return timer->stop; })) return;
    hold.unlock();
    timer->routine();
    hold.lock();
    next += period;
    // After a long stall, start again from now rather than firing a burst.
    const auto now = Clock::now();
    if (now > next + 10 * period) next = now + period;
  }
}

uintptr_t StartThreadTimer(uint32_t period, void (*routine)()) {
  if (period == 0 || !routine) return 0;
  auto* timer = new (std::nothrow) PeriodicThread;
  if (!timer) return 0;
  timer->period = period;
  timer->routine = routine;
  try {
    timer->thread = std::thread(RunPeriodic, timer);
  } catch (...) {
    delete timer;
    return 0;
  }
  return reinterpret_cast<uintptr_t>(timer);
}

bool StopThreadTimer(uintptr_t id) {
  auto* timer = reinterpret_cast<PeriodicThread*>(id);
  if (!timer) return false;
  // The timer's own routine cannot wait for itself to finish.
  if (timer->thread.get_id() == std::this_thread::get_id()) return false;
  {
    std::lock_guard<std::mutex> hold(timer->mutex);
    timer->stop = true;
  }
  timer->wake.notify_all();
  timer->thread.join();
  delete timer;
  return true;
}

const PlatformClockOps kSystemClock = {
    PlatformMilliseconds, SleepFor,        SecondsSince1970,
    OneMillisecond,       StartThreadTimer, StopThreadTimer,
};

const PlatformClockOps* gClock = &kSystemClock;

}  // namespace

const PlatformClockOps* PlatformClock() { return gClock; }

const PlatformClockOps* SetPlatformClock(const PlatformClockOps* ops) {
  const PlatformClockOps* previous = gClock;
  gClock = ops ? ops : &kSystemClock;
  return previous;
}
