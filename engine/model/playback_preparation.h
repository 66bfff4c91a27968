// What playback derives from a score before and while it plays: the notes
// heard but not written (grace notes, turns, mordents, a trill's auxiliary
// note), the score's delay in ticks, how early the earliest anticipated
// note starts, and the resolutions in which the exports can express every
// start time.
#pragma once

#include <cstdint>

#include "engine/model/attached_items.h"
#include "engine/model/model_records.h"

// At most ten marks and four ornament notes on either side of a note.
constexpr int kMaxGraceObjets = kObjetMarkSlots + 4;

void PrepareScoreOrnaments(Partition score);
void PreparePorteeOrnaments(Portee staff);
void PrepareObjetOrnaments(Portee staff, int object);
// The notes played before (a) and after (b) the main note.
void ExpandGraceNotes(const ParamEffet* record, int32_t playedLength, int32_t ticksPerQuarter, int basePitch,
                      int* countA, PorteeObjet objectsA[kMaxGraceObjets], int* countB,
                      PorteeObjet objectsB[kMaxGraceObjets]);

int32_t GetPartitionDelay(Partition score);
double ConvertDelayToTicks(Partition score, int32_t tick, bool forward);
int32_t GetLeadInDelay(Partition score, int32_t tick);
int GetMaxLeadSteps(Partition score);
// Sets the score's MIDI and second resolutions.
void ComputeTimeDivision(Partition score);
