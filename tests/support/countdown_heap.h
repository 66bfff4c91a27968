// A heap for walking a failure over every allocation of a piece of work.
#pragma once

#include <cstdlib>

#include "platform/platform.h"

// A heap that refuses the allocation calls numbered `failAt` and the next
// one (counting from 0 when it is made): the manager tries a request twice,
// so one refused request stays refused. Walking `failAt` over every call
// shows what each failure leaves behind.
class CountdownHeap {
 public:
  explicit CountdownHeap(int failAt) : previous_(SetPlatformMemory(&kOps)) {
    calls = 0;
    failAt_ = failAt;
  }
  ~CountdownHeap() { Stop(); }
  // Puts the previous heap back before the scope ends.
  void Stop() {
    if (!previous_) return;
    failAt_ = -1;
    SetPlatformMemory(previous_);
    previous_ = nullptr;
  }

 private:
  static inline int calls = 0;
  static inline int failAt_ = -1;
  static bool Refuse() {
    const int call = calls++;
    return call == failAt_ || call == failAt_ + 1;
  }
  static void* Allocate(size_t size) { return Refuse() ? nullptr : std::malloc(size); }
  static void* Resize(void* block, size_t size) { return Refuse() ? nullptr : std::realloc(block, size); }
  static void Release(void* block) { std::free(block); }
  // No zeroed allocation of its own: cleared blocks come through Allocate too.
  static constexpr PlatformMemoryOps kOps = {Allocate, Resize, Release, nullptr};
  const PlatformMemoryOps* previous_;
};
