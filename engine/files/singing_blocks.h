// The singing-voice block of a staff in native files.
#pragma once

#include "engine/model/model_records.h"

// A staff sings lyrics when it is a note, tablature or voice staff with a
// lyric line, or a kind-3 staff with its lyrics flag.
bool IsPorteeSingable(Portee staff);
bool WriteSingingBlock(Portee staff);
// Reads into the staff's header; the voice fragments are consumed and
// dropped, as this engine has no singing voice to hold them.
bool ReadSingingBlock(Portee staff);
