// Stand-ins until the Event Manager and the Time Manager are built.
#include "toolbox/core/events.h"

void (*gTimerRoutine)() = nullptr;
uint32_t StartPeriodicTimer() { return 0; }
void StopPeriodicTimer() {}
void TimeManagerTick() {}
void InitMouseSupport() {}
