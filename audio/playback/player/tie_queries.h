// Whether a note continues a tie or a slur from an earlier note, and whether
// it is tied onward: what a driver needs to hold a sound instead of striking
// it again.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"

// True with the index of the object whose tie ends on this note.
bool FindTiedPredecessor(Portee staff, int32_t object, int32_t* from);
bool FindSlurPredecessor(Portee staff, int32_t object, int32_t* from);
bool IsTiedNote(Portee staff, int32_t object);
