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

// What playing a jingle asks of the music engine and the sound output,
// which install their own functions; headless, nothing can be played.
struct JingleServices {
  // Stops playback, switches looping off and clears the play range.
  void (*StopPlayback)();
  // Clears the output's live flags and returns them, and puts them back.
  uint32_t (*TakeLiveFlags)();
  void (*RestoreLiveFlags)(uint32_t flags);
  // Copies the default digital output configuration into the live one and
  // allocates its voices.
  void (*UseDefaultDigitalOutput)();
  // Opens and plays a score file; 0 when it plays.
  OSErr (*OpenAndPlayFile)(const char* path, const char* quality, int32_t from, int32_t to,
                           int32_t options);
};
extern JingleServices gJingleServices;

// Fills the list from the "*.tlv" files of the jingles folder, at most 64.
void ScanJingles();
// Disposes of every name and empties the slots.
void FreeJingleList();
// Plays jingle index (0-based); a negative index, one past the list or an
// empty slot does nothing and gives 0. A file that cannot be played leaves
// the log line "Can't play %s" and gives the engine's error.
OSErr PlayJingle(int index);
