// Time as the toolbox sees it: the millisecond counter, pauses, the calendar
// clock and the periodic timer. One table chosen at start; tests install a
// fake clock whose counter they move themselves.
#pragma once

#include <cstdint>

struct PlatformClockOps {
  // Milliseconds since an arbitrary start, monotonic.
  uint64_t (*Milliseconds)();
  // Pauses the calling thread.
  void (*Sleep)(uint32_t milliseconds);
  // Seconds since 1970-01-01 00:00 UTC.
  int64_t (*CalendarSeconds)();
  // The shortest period the periodic timer supports, 0 when there is none.
  uint32_t (*TimerMinimumPeriod)();
  // Calls the routine every period on a timer thread; 0 when it cannot.
  uintptr_t (*StartTimer)(uint32_t period, void (*routine)());
  // Stops a timer; false when it could not be stopped (it keeps running).
  bool (*StopTimer)(uintptr_t timer);
};

const PlatformClockOps* PlatformClock();
// Install another table; null puts the default back. Returns the previous one.
const PlatformClockOps* SetPlatformClock(const PlatformClockOps* ops);
