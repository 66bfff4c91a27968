// The periodic timer and the Time Manager, and the mouse set-up the start-up calls.
#pragma once

#include <cstdint>

// Starts the periodic timer; the period in milliseconds, 0 when none started.
uint32_t StartPeriodicTimer();
void StopPeriodicTimer();
// The timer routine: runs the Time Manager on every period.
void TimeManagerTick();
// The routine the periodic timer calls on every period.
extern void (*gTimerRoutine)();

void InitMouseSupport();
