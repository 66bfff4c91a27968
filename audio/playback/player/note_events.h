// A staff object turned into timed note events: the plain note or the notes
// its ornaments stand for.
#pragma once

#include <cstdint>

#include "audio/playback/player/play_state.h"

void ExpandObjetEvents(Portee staff, StaffPlayBlock* block, int32_t object, int32_t delay);
void AddStaffEvent(StaffPlayBlock* block, int32_t object, int16_t id, int32_t start, int32_t end, int pitch,
                   int velocity, uint8_t noTie);
// The notes of a two-note tremolo from start a: the object's own pitch and
// its partner's, alternating over both written notes.
void AddTwoNoteTremoloEvents(StaffPlayBlock* block, Portee staff, int32_t object, int32_t a, int32_t limit);
