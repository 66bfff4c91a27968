// The score's jump and repeat marks in native files, with the older form
// that stored only a template number.
#pragma once

#include "engine/model/jump_marks.h"

bool ReadRenvoi(RenvoiRecord* mark);
bool WriteRenvoi(const RenvoiRecord* mark);
// False for an old kind outside 1 to 12: the mark holds template 0 then.
bool ReadOldRenvoi(RenvoiRecord* mark);
