#include "platform/platform.h"

#include <pthread.h>

#include <chrono>
#include <cstdlib>
#include <new>

struct PlatformLock {
  pthread_mutex_t mutex;
};

PlatformLock* PlatformLockCreate() {
  auto* lock = new (std::nothrow) PlatformLock;
  if (!lock) return nullptr;
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&lock->mutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
  return lock;
}

void PlatformLockDestroy(PlatformLock* lock) {
  if (!lock) return;
  pthread_mutex_destroy(&lock->mutex);
  delete lock;
}

void PlatformLockEnter(PlatformLock* lock) { pthread_mutex_lock(&lock->mutex); }
void PlatformLockLeave(PlatformLock* lock) { pthread_mutex_unlock(&lock->mutex); }

void PlatformAtExit(void (*routine)()) { std::atexit(routine); }

uint64_t PlatformMilliseconds() {
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
