// A fake clock and keyboard for the event and timer tests: time moves only
// when a test or a pause moves it, and keys are down when a test says so.
#pragma once

#include <bitset>
#include <cstdint>
#include <functional>

#include "platform/clock_table.h"
#include "platform/input_table.h"
#include "toolbox/core/events.h"

struct FakePlatform {
  static inline uint64_t milliseconds = 0;
  static inline int64_t calendarSeconds = 0;
  static inline uint32_t minimumPeriod = 1;
  static inline bool timerFails = false;
  static inline void (*timerRoutine)() = nullptr;
  static inline uint32_t timerPeriod = 0;
  static inline uint64_t slept = 0;
  // Runs after every pause, with the clock already moved.
  static inline std::function<void()> afterSleep;
  static inline std::bitset<256> keysDown;
  static inline std::bitset<256> keysToggled;
  static inline uint32_t doubleClickMilliseconds = 500;

  FakePlatform() {
    milliseconds = 1000000;
    calendarSeconds = 0;
    minimumPeriod = 1;
    timerFails = false;
    timerRoutine = nullptr;
    timerPeriod = 0;
    slept = 0;
    afterSleep = nullptr;
    keysDown.reset();
    keysToggled.reset();
    doubleClickMilliseconds = 500;
    previousClock_ = SetPlatformClock(&kClock);
    previousInput_ = SetPlatformInput(&kInput);
    ResetEventState();
  }
  ~FakePlatform() {
    ResetEventState();
    StopPeriodicTimer();
    SetPlatformClock(previousClock_);
    SetPlatformInput(previousInput_);
  }

  // Moves the clock to the first millisecond at which TickCount has grown by ticks.
  static void AdvanceTicks(uint32_t ticks) {
    const uint64_t target = milliseconds * 3 / 50 + ticks;
    milliseconds = (target * 50 + 2) / 3;
  }

  // Empties the queue and forgets pending windows, keys and buttons.
  static void ResetEventState() {
    gPendingActivateWindow = nullptr;
    gPendingDeactivateWindow = nullptr;
    gMouseButtonState = 0;
    gGlobalMouse = Point{0, 0};
    gAltGrFlag = 0;
    ClearKeyRepeat();
    EventRecord record;
    while (GetNextEvent(everyEvent, &record)) {
    }
  }

 private:
  static uint64_t Milliseconds() { return milliseconds; }
  static void Sleep(uint32_t ms) {
    milliseconds += ms;
    slept += ms;
    if (afterSleep) afterSleep();
  }
  static int64_t Calendar() { return calendarSeconds; }
  static uint32_t MinimumPeriod() { return minimumPeriod; }
  static uintptr_t StartTimer(uint32_t period, void (*routine)()) {
    if (timerFails) return 0;
    timerPeriod = period;
    timerRoutine = routine;
    return 1;
  }
  static bool StopTimer(uintptr_t) {
    timerRoutine = nullptr;
    return true;
  }
  static bool IsKeyDown(uint8_t key) { return keysDown[key]; }
  static bool IsKeyToggled(uint8_t key) { return keysToggled[key]; }
  static uint32_t DoubleClick() { return doubleClickMilliseconds; }

  static constexpr PlatformClockOps kClock = {Milliseconds,  Sleep,      Calendar,
                                              MinimumPeriod, StartTimer, StopTimer};
  static constexpr PlatformInputOps kInput = {IsKeyDown, IsKeyToggled, StandardScanCodeOfKey,
                                              DoubleClick};
  const PlatformClockOps* previousClock_;
  const PlatformInputOps* previousInput_;
};
