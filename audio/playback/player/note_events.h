// A staff object turned into timed note events: the plain note or the notes
// its ornaments stand for.
#pragma once

#include <cstdint>

#include "audio/playback/player/play_state.h"

void ExpandObjetEvents(Portee staff, StaffPlayBlock* block, int32_t object, int32_t delay);
// The same with the lead of the object's chord already found: a long chord's
// members then do not each walk the whole chord.
void ExpandObjetEvents(Portee staff, StaffPlayBlock* block, int32_t object, int32_t delay, int32_t chordGraceLead);
// The time that grace notes written before the chord of members first..last
// take from the start of each member (they sit on one member; the chord is
// struck once, after them).
int32_t ChordGraceLead(Portee staff, int32_t first, int32_t last);
void AddStaffEvent(StaffPlayBlock* block, int32_t object, int16_t id, int32_t start, int32_t end, int pitch,
                   int velocity, uint8_t noTie);
// The notes of a two-note tremolo from start a: the object's own pitch and
// its partner's, alternating over both written notes.
void AddTwoNoteTremoloEvents(StaffPlayBlock* block, Portee staff, int32_t object, int32_t a, int32_t limit);
