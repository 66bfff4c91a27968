// A score's part groups in native files; document variants store their
// copies the same way.
#pragma once

#include "engine/model/part_groups.h"

bool WritePartGroups(Handle groups);
// A new table, or null when the file holds none. A section cut short or
// counting more groups than the bytes left can hold is reported, sets
// `failed` when given, and yields null.
Handle ReadPartGroups(bool* failed = nullptr);
