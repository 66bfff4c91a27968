// Handles and plain pointers. A handle is the address of a master record
// that never moves: records live in blocks that are never freed, so *h is
// always readable and only a resize changes it. A block hands out its
// records in address order; those given back form a doubly linked free
// list through their first and last fields and are taken again first, most
// recent first. Records never handed out are not touched at all, so a run
// that needs a few handles does not pay for a block of tens of thousands.
#include <cstdint>
#include <cstring>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define KORVALIN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define KORVALIN_ASAN 1
#endif
#endif

#include "platform/platform.h"
#include "toolbox/core/log.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/memory/memory_internal.h"

OSErr gMemErr = noErr;
uint8_t MemFullAlerts = 1;

namespace {

constexpr uint16_t kAllocated = 0x80;
constexpr int32_t kFirstBlockRecords = 65000;
constexpr int32_t kLaterBlockRecords = 20000;

struct MasterPointer {
  union {
    char* data;               // while allocated; first, so that *h is the data
    MasterPointer* nextFree;  // while free
  };
  Size size;
  uint16_t flags;
  int32_t capacity;  // bytes allocated for data, at least size
  union {
    Size sizeCopy;                // while allocated
    MasterPointer* previousFree;  // while free
  };
};

struct MasterPointerBlock {
  int32_t count;
  int32_t used;  // records [0, used) have been handed out at least once
  MasterPointerBlock* next;
  MasterPointer* freeHead;  // given back, most recent first

  bool HasFreeRecord() const { return freeHead || used < count; }

  MasterPointer* Records() { return reinterpret_cast<MasterPointer*>(this + 1); }
};
static_assert(sizeof(MasterPointerBlock) % alignof(MasterPointer) == 0,
              "records follow the block header");

MasterPointerBlock* gFirstBlock = nullptr;
MasterPointerBlock* gLastBlock = nullptr;

MasterPointer* RecordOf(Handle h) { return reinterpret_cast<MasterPointer*>(h); }

// 0, -109 or -111, the validity test of every handle call.
OSErr CheckHandle(Handle h) {
  if (!h) return nilHandleErr;
  if (!(RecordOf(h)->flags & kAllocated)) return memWZErr;
  return noErr;
}

void ReportMemoryFull() {
  if (MemFullAlerts) AlertPrintf("NewPtr: plus de place memoire");
  gMemErr = memFullErr;
}

// The heap gets two attempts before the request counts as failed.
char* HeapAllocate(Size size, bool zeroed = false) {
  const PlatformMemoryOps* heap = PlatformMemory();
  for (int attempt = 0; attempt < 2; ++attempt) {
    void* block = zeroed && heap->AllocateZeroed ? heap->AllocateZeroed(static_cast<size_t>(size))
                                                 : heap->Allocate(static_cast<size_t>(size));
    if (block && zeroed && !heap->AllocateZeroed) std::memset(block, 0, static_cast<size_t>(size));
    if (block) return static_cast<char*>(block);
  }
  ReportMemoryFull();
  return nullptr;
}

char* HeapResize(char* data, Size size) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (void* block = PlatformMemory()->Resize(data, static_cast<size_t>(size)))
      return static_cast<char*>(block);
  }
  ReportMemoryFull();
  return nullptr;
}

// The bytes between a handle's size and its capacity are not the caller's:
// the sanitizer build reports any access to them as it would past a block.
void HideSpareBytes(MasterPointer* record) {
#ifdef KORVALIN_ASAN
  if (record->data && record->capacity > record->size)
    ASAN_POISON_MEMORY_REGION(record->data + record->size,
                              static_cast<size_t>(record->capacity - record->size));
#else
  (void)record;
#endif
}

void ShowAllBytes(MasterPointer* record) {
#ifdef KORVALIN_ASAN
  if (record->data) ASAN_UNPOISON_MEMORY_REGION(record->data, static_cast<size_t>(record->capacity));
#else
  (void)record;
#endif
}

// A handle grown again and again (a list appended to record by record)
// grows by half its capacity, so that n appends copy O(n) bytes in all.
Size GrownCapacity(Size capacity, Size size) {
  const int64_t grown = static_cast<int64_t>(capacity) + capacity / 2;
  if (grown <= size) return size;
  return grown > INT32_MAX ? INT32_MAX : static_cast<Size>(grown);
}

MasterPointerBlock* AddMasterBlock() {
  const int32_t count = gFirstBlock ? kLaterBlockRecords : kFirstBlockRecords;
  const Size bytes = static_cast<Size>(sizeof(MasterPointerBlock) + count * sizeof(MasterPointer));
  Ptr memory = NewPtr(bytes);
  if (!memory) return nullptr;
  auto* block = new (memory) MasterPointerBlock{count, 0, nullptr, nullptr};

  if (gLastBlock)
    gLastBlock->next = block;
  else
    gFirstBlock = block;
  gLastBlock = block;
  return block;
}

// A record given back before, else the block's next untouched one.
MasterPointer* TakeRecord(MasterPointerBlock* block) {
  MasterPointer* record = block->freeHead;
  if (!record) return new (&block->Records()[block->used++]) MasterPointer;
  block->freeHead = record->nextFree;
  if (block->freeHead) block->freeHead->previousFree = nullptr;
  return record;
}

// The block that has handed out this exact record address, or null.
MasterPointerBlock* BlockHolding(const MasterPointer* record) {
  const auto address = reinterpret_cast<uintptr_t>(record);
  for (MasterPointerBlock* block = gFirstBlock; block; block = block->next) {
    const auto first = reinterpret_cast<uintptr_t>(block->Records());
    const uintptr_t end = first + static_cast<uintptr_t>(block->used) * sizeof(MasterPointer);
    if (address >= first && address < end && (address - first) % sizeof(MasterPointer) == 0)
      return block;
  }
  return nullptr;
}

MasterPointerBlock* BlockAt(int index) {
  MasterPointerBlock* block = gFirstBlock;
  while (block && index-- > 0) block = block->next;
  return block;
}

}  // namespace

// ---- Plain pointers ----

namespace {

Ptr AllocatePtr(Size size, bool zeroed) {
  if (size == 0) {
    gMemErr = noErr;
    return nullptr;
  }
  // A negative count would reach the heap as an enormous request.
  if (size < 0) {
    ReportMemoryFull();
    return nullptr;
  }
  char* block = HeapAllocate(size, zeroed);
  if (block) gMemErr = noErr;
  return block;
}

}  // namespace

Ptr NewPtr(Size size) { return AllocatePtr(size, false); }

Ptr NewPtrGuarded(Size size) {
  EnterMemoryLock();
  Ptr p = NewPtr(size);
  LeaveMemoryLock();
  return p;
}

// A large block comes from the system already zeroed, its pages untouched
// until they are written.
Ptr NewPtrClear(Size size) {
  EnterMemoryLock();
  Ptr p = AllocatePtr(size, true);
  LeaveMemoryLock();
  return p;
}

void FreePtr(void* p) {
  gMemErr = p ? noErr : memWZErr;
  if (p) PlatformMemory()->Release(p);
}

void DisposePtr(void* p) {
  EnterMemoryLock();
  FreePtr(p);
  LeaveMemoryLock();
}

// ---- Handles ----

Handle NewHandle(Size size) {
  if (size < 0) {
    ReportMemoryFull();
    return nullptr;
  }
  MasterPointerBlock* block = gFirstBlock;
  while (block && !block->HasFreeRecord()) block = block->next;
  if (!block) {
    block = AddMasterBlock();
    if (!block) return nullptr;
  }

  gMemErr = noErr;
  char* data = nullptr;
  if (size > 0) {
    data = HeapAllocate(size);
    if (!data) return nullptr;  // no record taken yet, nothing to give back
  }

  MasterPointer* record = TakeRecord(block);
  record->data = data;
  record->size = size;
  record->flags = kAllocated;
  record->capacity = size;
  record->sizeCopy = size;
  return reinterpret_cast<Handle>(record);
}

Handle NewHandleGuarded(Size size) {
  EnterMemoryLock();
  Handle h = NewHandle(size);
  LeaveMemoryLock();
  return h;
}

Handle NewHandleClear(Size size) {
  Handle h = NewHandleGuarded(size);
  if (h && *h) std::memset(*h, 0, static_cast<size_t>(size));
  return h;
}

void DisposeHandle(Handle h) {
  if (OSErr err = CheckHandle(h)) {
    gMemErr = err;
    return;
  }
  MasterPointer* record = RecordOf(h);
  // A record outside every block is not ours: leave it alone entirely.
  MasterPointerBlock* block = BlockHolding(record);
  if (!block) {
    gMemErr = memWZErr;
    return;
  }
  if (record->data) {
    gMemErr = noErr;
    ShowAllBytes(record);
    PlatformMemory()->Release(record->data);
  }
  record->flags = 0;
  record->data = nullptr;
  record->capacity = 0;

  record->nextFree = block->freeHead;
  record->previousFree = nullptr;
  if (block->freeHead) block->freeHead->previousFree = record;
  block->freeHead = record;
}

void DisposeHandleGuarded(Handle h) {
  EnterMemoryLock();
  DisposeHandle(h);
  LeaveMemoryLock();
}

Size GetHandleSize(Handle h) {
  if (OSErr err = CheckHandle(h)) {
    gMemErr = err;
    return 0;
  }
  return RecordOf(h)->size;
}

void SetHandleSize(Handle h, Size size) {
  gMemErr = noErr;
  if (OSErr err = CheckHandle(h)) {
    gMemErr = err;
    return;
  }
  MasterPointer* record = RecordOf(h);
  if (size == record->size) return;
  // A negative size would reach the heap as an enormous request.
  if (size < 0) {
    ReportMemoryFull();
    return;
  }

  char* data = record->data;
  Size capacity = record->capacity;
  if (!data) {
    data = NewPtr(size);
    if (!data) return;
    capacity = size;
  } else if (size == 0) {
    ShowAllBytes(record);
    PlatformMemory()->Release(data);
    data = nullptr;
    capacity = 0;
  } else if (size <= capacity && size >= capacity / 4) {
    // Room enough, and not so much that keeping it wastes memory.
    ShowAllBytes(record);
  } else {
    const Size wanted = size > capacity ? GrownCapacity(capacity, size) : size;
    ShowAllBytes(record);
    char* resized = HeapResize(data, wanted);
    if (!resized) {
      HideSpareBytes(record);
      return;  // the heap kept the old block
    }
    data = resized;
    capacity = wanted;
  }
  record->data = data;
  record->size = size;
  record->sizeCopy = size;
  record->capacity = capacity;
  HideSpareBytes(record);
}

void SetHandleSizeGuarded(Handle h, Size size) {
  EnterMemoryLock();
  SetHandleSize(h, size);
  LeaveMemoryLock();
}

OSErr HLock(Handle h) {
  gMemErr = CheckHandle(h);
  return gMemErr;
}

uint8_t HGetState(Handle h) {
  gMemErr = CheckHandle(h);
  return 0;
}

void HSetState(Handle h, uint8_t state) {
  if (OSErr err = CheckHandle(h)) gMemErr = err;
}

OSErr PtrAndHand(const void* source, Handle h, Size count) {
  if (OSErr err = CheckHandle(h)) {
    gMemErr = err;
    return err;
  }
  const Size old = RecordOf(h)->size;
  gMemErr = noErr;
  // A negative count is refused before the handle changes: shrinking it
  // would lose the caller's data.
  if (count < 0) {
    AlertPrintf("BlockMove negatif");
    return gMemErr;
  }
  if (static_cast<int64_t>(old) + count > INT32_MAX) {
    ReportMemoryFull();
    return gMemErr;
  }
  // A source inside the handle's own data moves with it.
  const auto data = reinterpret_cast<uintptr_t>(*h);
  const auto address = reinterpret_cast<uintptr_t>(source);
  const bool inside = data && address >= data && address - data < static_cast<uintptr_t>(old);
  const auto* bytes = static_cast<const char*>(source);

  SetHandleSize(h, old + count);
  if (gMemErr == noErr) {
    if (inside) bytes = *h + (address - data);
    BlockMove(bytes, *h + old, count);
  }
  return gMemErr;
}

OSErr PtrAndHandGuarded(const void* source, Handle h, Size count) {
  EnterMemoryLock();
  OSErr err = PtrAndHand(source, h, count);
  LeaveMemoryLock();
  return err;
}

OSErr HandAndHand(Handle source, Handle destination) {
  const Size sourceSize = GetHandleSize(source);
  const Size destinationSize = GetHandleSize(destination);
  if (static_cast<int64_t>(sourceSize) + destinationSize > INT32_MAX) {
    ReportMemoryFull();
    return gMemErr;
  }
  SetHandleSize(destination, destinationSize + sourceSize);
  // *source is read after the resize: source and destination may be one handle.
  if (gMemErr == noErr && sourceSize > 0) BlockMove(*source, *destination + destinationSize, sourceSize);
  return gMemErr;
}

void BlockMove(const void* source, void* destination, Size count) {
  if (count < 0) {
    AlertPrintf("BlockMove negatif");
    return;
  }
  if (count == 0 || source == destination) return;
  std::memmove(destination, source, static_cast<size_t>(count));
}

int16_t ReadBigEndianShort(ByteReader* reader) { return reader->I16BE(); }

int32_t ReadBigEndianLong(ByteReader* reader) { return reader->I32BE(); }

// ---- Inspection for the tests ----

int MasterBlockCount() {
  int count = 0;
  for (MasterPointerBlock* block = gFirstBlock; block; block = block->next) ++count;
  return count;
}

int32_t MasterBlockRecordCount(int index) {
  MasterPointerBlock* block = BlockAt(index);
  return block ? block->count : 0;
}

int32_t MasterBlockFreeCount(int index) {
  MasterPointerBlock* block = BlockAt(index);
  int32_t count = block ? block->count - block->used : 0;
  for (MasterPointer* record = block ? block->freeHead : nullptr; record; record = record->nextFree)
    ++count;
  return count;
}

int MasterBlockIndexOf(Handle h) {
  MasterPointerBlock* holder = BlockHolding(RecordOf(h));
  int index = 0;
  for (MasterPointerBlock* block = gFirstBlock; block; block = block->next, ++index)
    if (block == holder) return index;
  return -1;
}
