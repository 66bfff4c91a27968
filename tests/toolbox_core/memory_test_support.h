// Fakes shared by the memory tests: a heap that refuses on request and
// counts its calls, and sinks that collect the layer's alerts and the user
// reports. Each puts the previous table back when it goes out of scope.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/test_interface.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/log.h"

class FakeHeap {
 public:
  FakeHeap() : previous_(SetPlatformMemory(&kOps)) { Reset(); }
  ~FakeHeap() { SetPlatformMemory(previous_); }

  // Requests above the limit fail, as do the next `failures` requests of any size.
  static inline std::atomic<size_t> limit{SIZE_MAX};
  static inline std::atomic<int> failures{0};
  static inline std::atomic<int> allocations{0};
  static inline std::atomic<int> resizes{0};
  static inline std::atomic<int> releases{0};

 private:
  static void Reset() {
    limit = SIZE_MAX;
    failures = 0;
    allocations = resizes = releases = 0;
  }
  static bool Refuse(size_t size) {
    if (size > limit) return true;
    int left = failures.load();
    while (left > 0)
      if (failures.compare_exchange_weak(left, left - 1)) return true;
    return false;
  }
  static void* Allocate(size_t size) {
    ++allocations;
    return Refuse(size) ? nullptr : std::malloc(size);
  }
  static void* Resize(void* block, size_t size) {
    ++resizes;
    return Refuse(size) ? nullptr : std::realloc(block, size);
  }
  static void Release(void* block) {
    ++releases;
    std::free(block);
  }
  // No zeroed allocation of its own: cleared blocks come through Allocate too.
  static constexpr PlatformMemoryOps kOps = {Allocate, Resize, Release, nullptr};
  const PlatformMemoryOps* previous_;
};

class MessageCapture {
 public:
  MessageCapture()
      : previousAlert_(SetPlatformAlert(&kAlertOps)) {
    ui_.ops.ShowAlert = Report;
    std::lock_guard<std::mutex> guard(mutex);
    alerts.clear();
    reports.clear();
  }
  ~MessageCapture() {
    SetPlatformAlert(previousAlert_);
  }

  static inline std::mutex mutex;
  static inline std::vector<std::string> alerts;   // AlertPrintf texts
  static inline std::vector<std::string> reports;  // ReportAlert texts

 private:
  static void Alert(const char* caption, const char* text) {
    std::lock_guard<std::mutex> guard(mutex);
    alerts.emplace_back(text);
  }
  static void Beep() {}
  static void Report(const char* text) {
    std::lock_guard<std::mutex> guard(mutex);
    reports.emplace_back(text);
  }
  static constexpr PlatformAlertOps kAlertOps = {Alert, Beep};
  const PlatformAlertOps* previousAlert_;
  TestInterface ui_;
};

// Restores the switches and the last error that a test may change.
class MemoryStateGuard {
 public:
  MemoryStateGuard() : memFullAlerts_(MemFullAlerts) { gMemErr = noErr; }
  ~MemoryStateGuard() {
    MemFullAlerts = memFullAlerts_;
    gMemErr = noErr;
  }

 private:
  uint8_t memFullAlerts_;
};
