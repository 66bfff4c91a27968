// A score's rehearsal marks: numbered texts such as "Rehearsal #4".
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"

struct RehearsalMark {
  char text[256];
  int16_t number;  // a bar label's bar
  uint8_t flag;
};

int RehearsalMarkCount(Handle marks);
RehearsalMark* RehearsalMarksOf(Handle marks);

// Appends mark n to the current score: the rehearsal word, " #" and n + 1.
// The new index, or -1 without a score or memory.
int AddRehearsalMark(MusicDocument* document, int number);

// The index of the current score's mark (bar label) of that bar, a new
// empty one when it has none; -1 without a score or memory.
int GetBarLabelRecord(MusicDocument* document, int bar);
