// A score's rehearsal marks in native files, and the mark block of old
// files that is read past.
#pragma once

#include "engine/model/rehearsal_marks.h"

bool WriteRehearsalMarks(Handle marks);
// A new table, or null when the file holds none. A section cut short or
// counting more marks than the bytes left can hold is reported, sets
// `failed` when given, and yields null.
Handle ReadRehearsalMarks(bool* failed = nullptr);
void SkipOldMarkBlock();
