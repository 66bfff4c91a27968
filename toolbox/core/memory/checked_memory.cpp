// The memory calls the application and the engine use: each takes the
// memory lock itself, and the reporting ones show the memory error's text.
#include <array>
#include <cstring>

#include "toolbox/core/log.h"
#include "toolbox/core/memory.h"

namespace {

struct MemErrText {
  OSErr code;
  const char* text;
};

constexpr std::array<MemErrText, 7> kMemErrTexts = {{
    {memFullErr, "Not enough memory in heap zone."},
    {nilHandleErr, "Operation illegale sur un NULL"},
    {memWZErr, "Operation illegale sur un block libre "},
    {memPurErr, "Operation illegale sur un block Locke"},
    {memAdrErr, "Adress in zone check failed"},
    {memSCErr, "Size check failed"},
    {memLockedErr, "Impossible de deplacer un block locke"},
}};

}  // namespace

// Returns true when there was an error to report, so callers that want success must negate it. A
// code without a table entry is shown by number.
bool ReportMemError() {
  const OSErr code = gMemErr;
  if (code == noErr) return false;
  for (const MemErrText& entry : kMemErrTexts) {
    if (entry.code == code) {
      ReportAlert("%s", entry.text);
      return true;
    }
  }
  ReportAlert("Erreur memoire N° %d", code);
  return true;
}

// The variable is nulled after the release, so a second call on it does nothing.
void DisposeHandleAndClear(Handle* variable) {
  if (!variable || !*variable) return;
  DisposeHandleGuarded(*variable);
  *variable = nullptr;
}

void DisposePtrAndClear(Ptr* variable) {
  if (!variable || !*variable) return;
  DisposePtr(*variable);
  *variable = nullptr;
}

Handle CopyHandle(Handle h) {
  if (!h) {
    // No memory call has run yet, so the error is set by hand for callers that check MemError
    // after a null result.
    gMemErr = nilHandleErr;
    return nullptr;
  }
  // The lock is held from reading the size to the end of the copy, so the source cannot be resized
  // in between by others that take it; hence the unlocked NewHandle.
  EnterMemoryLock();
  const Size size = GetHandleSize(h);  // a disposed handle copies as empty
  Handle copy = NewHandle(size);
  if (copy && size > 0) std::memcpy(*copy, *h, static_cast<size_t>(size));
  LeaveMemoryLock();
  return copy;
}

bool CheckHandleAndReport(Handle h) {
  HLock(h);
  ReportMemError();
  return false;
}

void HLockIfUnlocked(Handle h, uint8_t state) {
  // Bit 0x80 marks a block already locked: state 0x80 returns at once, state 0 goes on to HLock.
  if (state & 0x80) return;
  HLock(h);
}

bool SetHandleSizeChecked(Handle h, Size size) {
  // An error from HLock skips the resize; the result is then read from gMemErr, which covers
  // either step.
  if (HLock(h) == noErr) SetHandleSizeGuarded(h, size);
  return gMemErr == noErr;
}

bool SetHandleSizeReport(Handle h, Size size) {
  // The result can be dropped because ReportMemError reads the same error from gMemErr.
  SetHandleSizeChecked(h, size);
  return !ReportMemError();
}

Ptr NewPtrFromBytes(const void* bytes, Size count) {
  if (!bytes) return nullptr;
  // Caught before allocating, so a negative count gives its own alert instead of a memory error;
  // null bytes return earlier with no alert.
  if (count < 0) {
    AlertPrintf("BlockMove negatif");
    return nullptr;
  }
  Ptr p = NewPtrGuarded(count);
  if (p) BlockMove(bytes, p, count);
  ReportMemError();
  return p;
}

OSErr HandAndHandGuarded(Handle source, Handle destination) {
  // A null source counts as nothing to append and succeeds without touching the destination.
  if (!source) return noErr;
  EnterMemoryLock();
  OSErr err = HandAndHand(source, destination);
  LeaveMemoryLock();
  return err;
}

OSErr CopyHandleData(Handle source, Handle destination) {
  if (!destination) return -1;
  EnterMemoryLock();
  // Emptying first turns the append into a replacement: 10 old bytes and a 4-byte source end as 4
  // bytes. Source and destination must differ, and a null source leaves the destination empty.
  SetHandleSize(destination, 0);
  if (source && gMemErr == noErr) HandAndHand(source, destination);
  // Read before the lock is released, because another thread's memory call could overwrite the
  // shared error afterwards.
  const OSErr err = gMemErr;
  LeaveMemoryLock();
  return err;
}
