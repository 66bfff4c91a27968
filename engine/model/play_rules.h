// A staff's play rules: an ordered list of sound records, each naming the
// notes it takes (pitch, pitch class, pitch relative to the key or to the
// chord root, written accidental, velocity, sound variant, an attached
// symbol), and the matching of a note against them.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"
#include "engine/model/staff_header.h"

// The staff's rules and their count (null and 0 without any).
PorteeSoundRecord* PorteeSoundRecords(Portee staff);
int PorteeSoundRecordCount(Portee staff);

int NewPorteeSoundRecord(Portee staff);
// A copy of the list in which every record owns its symbol list; null
// without rules or memory.
Handle CopyPorteeSoundRecords(Portee staff);
void FreeSoundRecords(Handle list, int count);

// The first rule from index first on that takes the object (index in its
// staff, or -1 for an object outside it) at the tick; -1 when none does.
int FindPlayRuleForObjet(Portee staff, int first, int object, int32_t tick);
bool MatchPlayRule(const PorteeSoundRecord* rule, int32_t tick, Portee staff, int object);
int FindChordRootPitch(Partition score, int32_t tick);
bool IsPlayRuleUsed(Portee staff, int rule);
