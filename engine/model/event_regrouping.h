// Chords whose members sound at different offsets (notes played almost
// together, as a performance records them) split into smaller chords, one
// per quantised offset, each member written in the order it sounds while
// the group keeps its time span; and the import's auxiliary list.
#pragma once

#include "engine/model/model_records.h"

void RegroupPorteeChords(Portee staff);
void RegroupChord(PorteeObjet* objects, int count, int first, int n);
void FreePorteeAuxList(Portee staff);
void FreeScoreAuxLists(Partition score);
