// The event lock and the generic queues it guards.
#include <mutex>

#include "platform/platform.h"
#include "toolbox/core/events.h"

namespace {

PlatformLock* gEventLock = nullptr;
bool gEventLockCreated = false;
bool gEventLockLive = false;
// Only the creation needs this; it is constant-initialised, so it is usable
// at any time, even during exit.
std::mutex gCreation;

void DeleteEventLockAtExit() {
  // The timer thread takes the lock on every tick: stop it first.
  StopPeriodicTimer();
  std::lock_guard<std::mutex> hold(gCreation);
  PlatformLockDestroy(gEventLock);
  gEventLock = nullptr;
  gEventLockLive = false;
}

PlatformLock* EventLock() {
  std::lock_guard<std::mutex> hold(gCreation);
  if (!gEventLockLive) {
    gEventLock = PlatformLockCreate();
    gEventLockLive = gEventLock != nullptr;
    if (gEventLockLive && !gEventLockCreated) {
      gEventLockCreated = true;
      PlatformAtExit(DeleteEventLockAtExit);
    }
  }
  return gEventLock;
}

QElem* LinkOf(void* element) { return static_cast<QElem*>(element); }

}  // namespace

void EnterEventLock() {
  if (PlatformLock* lock = EventLock()) PlatformLockEnter(lock);
}

void LeaveEventLock() {
  if (PlatformLock* lock = gEventLock) PlatformLockLeave(lock);
}

void Enqueue(void* element, QHdr* queue) {
  if (!element || !queue) return;
  QElem* added = LinkOf(element);
  EnterEventLock();
  bool queued = false;
  for (QElem* e = queue->head; e; e = e->link) {
    if (e == added) {
      queued = true;
      break;
    }
  }
  if (!queued) {
    added->link = nullptr;
    if (queue->tail) queue->tail->link = added;
    else queue->head = added;
    queue->tail = added;
  }
  LeaveEventLock();
}

OSErr Dequeue(void* element, QHdr* queue) {
  if (!element || !queue) return -1;
  QElem* removed = LinkOf(element);
  OSErr result = -1;
  EnterEventLock();
  QElem* previous = nullptr;
  for (QElem* e = queue->head; e; previous = e, e = e->link) {
    if (e != removed) continue;
    if (previous) previous->link = e->link;
    else queue->head = e->link;
    if (queue->tail == e) queue->tail = previous;
    e->link = nullptr;
    result = noErr;
    break;
  }
  LeaveEventLock();
  return result;
}
