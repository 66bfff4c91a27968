// Relocatable blocks reached through handles, plain pointers, the last
// memory error, scratch buffers, fixed-point arithmetic and the allocation
// budget: the memory model every subsystem uses.
#pragma once

#include <cstdint>

#include "toolbox/core/byte_reader.h"

using OSErr = int16_t;
using Size = int32_t;
using Fixed = int32_t;
using Ptr = char*;
// A handle is the address of a master record whose first field is the data
// pointer, so *h is the data and **h its first byte.
using Handle = char**;

// Plain constants rather than an enum, so that other managers' codes mix
// with them in one expression without enum-mismatch warnings.
constexpr OSErr noErr = 0;
constexpr OSErr memFullErr = -108;    // not enough memory
constexpr OSErr nilHandleErr = -109;  // operation on a null handle
constexpr OSErr memWZErr = -111;      // operation on a freed or foreign block
constexpr OSErr memPurErr = -112;     // operation on a locked block
constexpr OSErr memAdrErr = -113;     // address not in the heap
constexpr OSErr memSCErr = -116;      // size check failed
constexpr OSErr memLockedErr = -117;  // cannot move a locked block

// The result of the last memory call.
extern OSErr gMemErr;
inline OSErr MemError() { return gMemErr; }

// While set (the default), a failed allocation shows "NewPtr: plus de place memoire".
extern uint8_t MemFullAlerts;

// The unlocked core calls expect the caller to hold the memory lock.
void EnterMemoryLock();
void LeaveMemoryLock();
void EnterFolderTableLock();
void LeaveFolderTableLock();

// A negative size fails like an impossible one: null (or the handle left as
// it was) with -108.
Ptr NewPtr(Size size);                 // unlocked
Ptr NewPtrGuarded(Size size);
Ptr NewPtrClear(Size size);
void FreePtr(void* p);                 // unlocked
void DisposePtr(void* p);

Handle NewHandle(Size size);           // unlocked
Handle NewHandleGuarded(Size size);
Handle NewHandleClear(Size size);
void DisposeHandle(Handle h);          // unlocked
void DisposeHandleGuarded(Handle h);
Size GetHandleSize(Handle h);
void SetHandleSize(Handle h, Size size);  // unlocked
void SetHandleSizeGuarded(Handle h, Size size);
OSErr HLock(Handle h);
uint8_t HGetState(Handle h);
void HSetState(Handle h, uint8_t state);
// A negative count alerts "BlockMove negatif" and leaves the handle whole.
OSErr PtrAndHand(const void* source, Handle h, Size count);  // unlocked
OSErr PtrAndHandGuarded(const void* source, Handle h, Size count);
OSErr HandAndHand(Handle source, Handle destination);        // unlocked
void BlockMove(const void* source, void* destination, Size count);

// The big-endian value at a reader's position, which advances; 0 and a
// failed reader when it does not fit.
int16_t ReadBigEndianShort(ByteReader* reader);
int32_t ReadBigEndianLong(ByteReader* reader);

// Four 1024-byte scratch buffers for short text conversions; larger or
// further requests are plain allocations. The tag names the caller.
Ptr NewTempPtr(Size size, uint32_t tag);
void DisposeTempPtr(void* p);

Fixed FixMul(Fixed a, Fixed b);
Fixed FixDiv(Fixed dividend, Fixed divisor);

// ---- Checked calls and memory error reports ----
bool ReportMemError();
void DisposeHandleAndClear(Handle* variable);
void DisposePtrAndClear(Ptr* variable);
Handle CopyHandle(Handle h);
bool CheckHandleAndReport(Handle h);
void HLockIfUnlocked(Handle h, uint8_t state);
bool SetHandleSizeChecked(Handle h, Size size);
bool SetHandleSizeReport(Handle h, Size size);
Ptr NewPtrFromBytes(const void* bytes, Size count);
OSErr HandAndHandGuarded(Handle source, Handle destination);
OSErr CopyHandleData(Handle source, Handle destination);

// ---- Allocation budget ----
// While one document is recognised, the allocations below count against a
// limit; the first one past it disarms the budget and calls the callback once.
struct AllocationBudgetState {
  int64_t total;
  int64_t limit;  // 0 = disarmed
  void (*callback)(void* argument);
  void* argument;
};
extern AllocationBudgetState AllocationBudget;

void ArmAllocationBudget(int64_t limit, void (*callback)(void*), void* argument);
void DisarmAllocationBudget();
void ChargeBudget(int64_t delta);

Ptr NewPtrBudget(Size size);
Ptr NewPtrClearBudget(Size size);
void DisposePtrBudget(void* p);
Handle NewHandleBudget(Size size);
Handle NewHandleClearBudget(Size size);
void DisposeHandleBudget(Handle h);
void SetHandleSizeBudget(Handle h, Size size);
OSErr PtrAndHandBudget(const void* bytes, Handle h, Size count);
OSErr HandAndHandBudget(Handle source, Handle destination);
Handle HandToHandBudget(Handle h);
int PrependHandleBudget(Handle prefix, Handle target);
// A nine-word record whose second word is a handle.
struct HandleRecord9 {
  intptr_t words[9];
};
void CopyRecordWithHandleBudget(const HandleRecord9* source, HandleRecord9* destination);
