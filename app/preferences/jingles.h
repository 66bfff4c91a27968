// The jingles: short score files of the installation's jingles folder,
// listed at start and played on request (for instance as the signal that a
// document is ready).
#pragma once

#include <cstdint>

#include "toolbox/core/memory.h"

constexpr int kJingleSlotCount = 64;

// Each slot empty or a handle holding a file name without its extension,
// in the order in which the folder listing returned the files.
extern Handle gJingles[kJingleSlotCount];

// Fills the list from the "*.tlv" files of the jingles folder, at most 64.
void ScanJingles();
// Disposes of every name and empties the slots.
void FreeJingleList();
// Plays jingle index (0-based); a negative index, one past the list or an
// empty slot does nothing and gives 0. A file that cannot be played leaves
// the log line "Can't play %s" and gives -1.
OSErr PlayJingle(int index);
