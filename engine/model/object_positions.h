// Horizontal positions of bars and objects. Until the bar layout computes
// them, a tick stands at its natural width from the score's start, the same
// in every view.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"

int32_t TimeToX(Partition score, int32_t t);
int32_t TimeToViewX(Partition score, int32_t t);
int32_t GetMesureXBase(Partition score, int b);
int32_t GetMesureX(Partition score, int b);
int32_t GetMesureNotesXBase(Partition score, int b);
int32_t GetMesureNotesX(Partition score, int b);
int32_t ViewXToLayoutX(Partition score, int32_t x);
int32_t GetObjetX(Portee staff, int i);
// The tick under a point of the staff, and the object that starts there
// (-1 for none) in *hit.
int32_t PointToTime(MusicDocument* document, Portee staff, int* hit, int32_t x, int32_t y);
