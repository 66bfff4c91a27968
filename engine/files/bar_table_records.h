// A score's bar table in native files (the score record and every document
// variant store it the same way): a u16 count, then the stored fields of
// each bar; start ticks and the layout fields are recomputed.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"

bool WriteMesures(Handle table, int count);
// The bars of the version being read into a new table of `count` bars
// (null for 0). Null, with `failed` set, when the stream cannot hold that
// many bars or ends inside them.
Handle ReadMesures(int count, bool* failed);
