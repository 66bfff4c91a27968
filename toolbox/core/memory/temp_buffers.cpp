// Four 1024-byte scratch buffers for the many short text conversions, so
// that they spare the heap. Converters run on any thread: a slot is claimed
// by one atomic exchange of its in-use byte, without the memory lock.
#include <array>
#include <atomic>

#include "toolbox/core/memory.h"

namespace {

constexpr Size kTempBufferSize = 1024;

struct TempPtrSlot {
  std::atomic<uint8_t> inUse{0};
  std::atomic<Ptr> buffer{nullptr};
  uint32_t tag = 0;  // the last user, for a reader of a memory dump
};

std::array<TempPtrSlot, 4> gTempSlots;

// The buffers are made on the first call; one that could not be made then
// is tried again on the next.
void AllocateTempBuffers() {
  EnterMemoryLock();
  for (TempPtrSlot& slot : gTempSlots) {
    if (!slot.buffer.load(std::memory_order_acquire))
      slot.buffer.store(NewPtrGuarded(kTempBufferSize), std::memory_order_release);
  }
  LeaveMemoryLock();
}

}  // namespace

Ptr NewTempPtr(Size size, uint32_t tag) {
  if (size == 0) return nullptr;
  if (size < 0) return NewPtrGuarded(size);  // refused as an impossible size
  if (!gTempSlots.front().buffer.load(std::memory_order_acquire)) AllocateTempBuffers();

  if (size <= kTempBufferSize) {
    for (TempPtrSlot& slot : gTempSlots) {
      Ptr buffer = slot.buffer.load(std::memory_order_acquire);
      if (!buffer) continue;
      uint8_t free = 0;
      if (slot.inUse.compare_exchange_strong(free, 1, std::memory_order_acquire)) {
        slot.tag = tag;
        return buffer;
      }
    }
  }
  return NewPtrGuarded(size);
}

void DisposeTempPtr(void* p) {
  if (!p) return;
  for (TempPtrSlot& slot : gTempSlots) {
    if (slot.buffer.load(std::memory_order_acquire) == p) {
      slot.inUse.store(0, std::memory_order_release);
      return;
    }
  }
  DisposePtr(p);
}
