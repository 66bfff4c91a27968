// The receive queue of a slot: a ring buffer of kRecvQueueSize bytes.
#include <algorithm>
#include <cstring>

#include "net/socket_slots_internal.h"
#include "net/sockets.h"
#include "toolbox/core/memory.h"

// Keeps bytes in a fixed block that is filled and emptied in a circle. The count tells full from
// empty, since the two indices are equal in both cases. Put and Get return how many bytes they
// moved, which is less than asked when the queue fills up or runs dry, so the caller must handle
// the rest.
bool RecvQueueNew(RecvQueue* queue) {
  queue->block = reinterpret_cast<uint8_t*>(NewPtr(kRecvQueueSize));
  queue->readIndex = 0;
  queue->writeIndex = 0;
  queue->count = 0;
  return queue->block != nullptr;
}

uint16_t RecvQueuePut(RecvQueue* queue, const uint8_t* bytes, uint16_t length) {
  uint16_t copied = 0;
  while (copied < length && queue->count < kRecvQueueSize) {
    // A run stops at the block's end: with 100 bytes to put, ample room and 30 places before the
    // end, 30 are copied, the index wraps to 0, and the next turn copies 70.
    const int run = std::min<int>({length - copied, kRecvQueueSize - queue->writeIndex,
                                   kRecvQueueSize - queue->count});
    std::memcpy(queue->block + queue->writeIndex, bytes + copied, static_cast<size_t>(run));
    queue->writeIndex = static_cast<uint16_t>((queue->writeIndex + run) % kRecvQueueSize);
    queue->count = static_cast<uint16_t>(queue->count + run);
    copied = static_cast<uint16_t>(copied + run);
  }
  return copied;
}

uint16_t RecvQueueGet(RecvQueue* queue, uint8_t* out, uint16_t length) {
  uint16_t copied = 0;
  while (copied < length && queue->count > 0) {
    const int run = std::min<int>({length - copied, kRecvQueueSize - queue->readIndex, queue->count});
    std::memcpy(out + copied, queue->block + queue->readIndex, static_cast<size_t>(run));
    queue->readIndex = static_cast<uint16_t>((queue->readIndex + run) % kRecvQueueSize);
    queue->count = static_cast<uint16_t>(queue->count - run);
    copied = static_cast<uint16_t>(copied + run);
  }
  return copied;
}

void RecvQueueFree(RecvQueue* queue) {
  if (queue->block) DisposePtr(queue->block);
  queue->block = nullptr;
  queue->readIndex = 0;
  queue->writeIndex = 0;
  queue->count = 0;
}
