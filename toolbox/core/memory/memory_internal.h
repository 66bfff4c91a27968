// What the memory manager shows of itself to its own tests: the master
// blocks as they stand, and the exit-time deletion of the memory lock.
#pragma once

#include <cstdint>

#include "toolbox/core/memory.h"

// Master-record blocks in creation order.
int MasterBlockCount();
int32_t MasterBlockRecordCount(int index);
int32_t MasterBlockFreeCount(int index);
// The index of the block holding the handle's master record, -1 when none does.
int MasterBlockIndexOf(Handle h);

// Runs what process exit runs on the memory lock: deletes the section.
void RunMemoryLockExitRoutine();
bool MemoryLockIsLive();
