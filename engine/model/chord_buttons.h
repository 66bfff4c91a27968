// Chord names for instruments with chord and bass buttons: the button whose
// notes best match what sounds at a tick names the chord.
#pragma once

#include <cstdint>

#include "engine/model/chord_symbols.h"

// The name of the button of the staff's family table that best matches
// the notes (pitches ending with a negative one) at tick t: a single note
// on a strong beat, two or more elsewhere. Empty when no button matches.
void ChooseButtonChordName(Partition score, Portee staff, int32_t t, const int* notes,
                           char out[kButtonNameSize]);
// The notes of the first button named `name` (values end with -1); 0 when
// the staff has no such button.
int GetButtonNotes(Portee staff, const char* name, int values[kMaxNoteList + 1]);
