// The byte budget of one recognised document: the calls below count what
// they allocate and free, and the first one that takes the total past the
// limit disarms the budget and calls its callback once. The allocation that
// overran still proceeds.
#include <cstdint>
#include <cstring>

#include "toolbox/core/memory.h"

AllocationBudgetState AllocationBudget = {0, 0, nullptr, nullptr};

namespace {

// The hidden size prefix of a budget pointer; 16 bytes keep the caller's
// address aligned as the heap's own.
constexpr Size kPrefixBytes = 16;

Ptr NewBudgetBlock(Size size, bool clear) {
  if (size < 0 || size > INT32_MAX - kPrefixBytes) {
    NewPtrGuarded(-1);  // refused like any impossible size: -108 and the alert
    if (size > 0) ChargeBudget(size);
    return nullptr;
  }
  Ptr block = NewPtrGuarded(size + kPrefixBytes);
  ChargeBudget(size);
  if (!block) return nullptr;
  std::memcpy(block, &size, sizeof size);
  Ptr p = block + kPrefixBytes;
  if (clear) std::memset(p, 0, static_cast<size_t>(size));
  return p;
}

Handle NewBudgetHandle(Size size, bool clear) {
  if (size > 0) ChargeBudget(size);
  return clear ? NewHandleClear(size) : NewHandleGuarded(size);
}

}  // namespace

void ArmAllocationBudget(int64_t limit, void (*callback)(void*), void* argument) {
  AllocationBudget.total = 0;
  AllocationBudget.callback = callback;
  AllocationBudget.argument = argument;
  AllocationBudget.limit = limit;
}

void DisarmAllocationBudget() { AllocationBudget.limit = 0; }

void ChargeBudget(int64_t delta) {
  if (AllocationBudget.limit == 0) return;
  AllocationBudget.total += delta;
  if (AllocationBudget.total > AllocationBudget.limit) {
    AllocationBudget.limit = 0;
    if (AllocationBudget.callback) AllocationBudget.callback(AllocationBudget.argument);
  }
}

Ptr NewPtrBudget(Size size) { return NewBudgetBlock(size, false); }
Ptr NewPtrClearBudget(Size size) { return NewBudgetBlock(size, true); }

void DisposePtrBudget(void* p) {
  if (!p) return;
  char* block = static_cast<char*>(p) - kPrefixBytes;
  Size size;
  std::memcpy(&size, block, sizeof size);
  ChargeBudget(-static_cast<int64_t>(size));
  DisposePtr(block);
}

Handle NewHandleBudget(Size size) { return NewBudgetHandle(size, false); }
Handle NewHandleClearBudget(Size size) { return NewBudgetHandle(size, true); }

void DisposeHandleBudget(Handle h) {
  ChargeBudget(-static_cast<int64_t>(GetHandleSize(h)));
  DisposeHandleGuarded(h);
}

void SetHandleSizeBudget(Handle h, Size size) {
  EnterMemoryLock();
  const Size old = GetHandleSize(h);
  SetHandleSize(h, size);
  LeaveMemoryLock();
  if (size >= 0) ChargeBudget(static_cast<int64_t>(size) - old);
}

OSErr PtrAndHandBudget(const void* bytes, Handle h, Size count) {
  const OSErr err = PtrAndHandGuarded(bytes, h, count);
  if (count > 0) ChargeBudget(count);
  return err;
}

OSErr HandAndHandBudget(Handle source, Handle destination) {
  EnterMemoryLock();
  const Size size = GetHandleSize(source);
  const OSErr err = HandAndHand(source, destination);
  LeaveMemoryLock();
  ChargeBudget(size);
  return err;
}

Handle HandToHandBudget(Handle h) {
  EnterMemoryLock();
  const Size size = GetHandleSize(h);
  Handle copy = NewHandleBudget(size);
  if (copy && size > 0) std::memcpy(*copy, *h, static_cast<size_t>(size));
  LeaveMemoryLock();
  return copy;
}

int PrependHandleBudget(Handle prefix, Handle target) {
  Handle joined = HandToHandBudget(prefix);
  if (!joined) return -1;
  EnterMemoryLock();
  // The target changes only once the joined copy is complete and fits.
  int result = -1;
  if (HandAndHandBudget(target, joined) == noErr) {
    const Size size = GetHandleSize(joined);
    SetHandleSize(target, size);
    if (gMemErr == noErr) {
      BlockMove(*joined, *target, size);
      result = 0;
    }
  }
  DisposeHandle(joined);
  LeaveMemoryLock();
  return result;
}

void CopyRecordWithHandleBudget(const HandleRecord9* source, HandleRecord9* destination) {
  *destination = *source;
  if (auto h = reinterpret_cast<Handle>(source->words[1]))
    destination->words[1] = reinterpret_cast<intptr_t>(HandToHandBudget(h));
}
