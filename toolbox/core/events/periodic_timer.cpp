// The periodic timer and the Time Manager it drives.
#include <algorithm>
#include <atomic>
#include <cstdint>

#include "platform/clock_table.h"
#include "toolbox/core/events.h"

void (*gTimerRoutine)() = nullptr;
TimeManagerState gTimeManager = {};

namespace {

enum : int16_t { kWindowTimer = 0, kMultimediaTimer = 2 };

struct TimerState {
  int16_t kind = kMultimediaTimer;
  uint32_t period = 0;
  uintptr_t id = 0;
  bool started = false;
};
TimerState gTimer;

std::atomic<bool> gInTick{false};

int32_t Clamp32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

void TimerTickProc() {
  if (void (*routine)() = gTimerRoutine) routine();
}

}  // namespace

uint32_t StartPeriodicTimer() {
  // A timer that already runs keeps its period.
  if (gTimer.id) return gTimer.period;
  const PlatformClockOps* clock = PlatformClock();
  gTimer.kind = kMultimediaTimer;
  gTimer.period = 4;
  const uint32_t minimum = clock->TimerMinimumPeriod();
  if (minimum) {
    gTimer.period = std::max<uint32_t>(3, minimum);
    gTimer.id = clock->StartTimer(gTimer.period, TimerTickProc);
  }
  // No fallback to a window timer: the timer is always a thread here.
  if (!gTimer.id) return 0;
  gTimer.started = true;
  return gTimer.period;
}

void StopPeriodicTimer() {
  if (!gTimer.id) return;
  if (PlatformClock()->StopTimer(gTimer.id)) gTimer.id = 0;
}

void TimeManagerTick() {
  if (gTimer.started) gTimeManager.milliseconds += gTimer.period;
  ++gTimeManager.ticks;
  if (gInTick.exchange(true)) return;
  EnterEventLock();
  const int32_t period = static_cast<int32_t>(gTimer.period);
  QElem* next = nullptr;
  for (QElem* element = gTimeManager.queue.head; element; element = next) {
    next = element->link;
    auto* task = reinterpret_cast<TimeTask*>(element);
    if (task->count == 0) continue;
    const int32_t remaining = Clamp32(int64_t{task->count} + task->carry - period);
    task->carry = 0;
    if (remaining > 0) {
      task->count = remaining;
      continue;
    }
    // Due: the lateness is carried; while it exceeds the new count the task
    // is called again at once, so that it catches up.
    task->carry = remaining;
    for (;;) {
      gTimeManager.current = task;
      task->count = 0;
      if (task->routine) task->routine(task);
      if (task->count == 0 || -int64_t{task->carry} <= task->count) break;
      task->carry = Clamp32(int64_t{task->carry} + task->count);
    }
    gTimeManager.current = nullptr;
  }
  LeaveEventLock();
  gInTick = false;
}
