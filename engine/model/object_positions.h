// Horizontal positions of a staff's objects on the bars' axis, and which
// object or tick lies under a point of the staff.
#pragma once

#include <cstdint>

#include "engine/model/bar_positions.h"
#include "engine/model/model_records.h"

int32_t GetObjetX(Portee staff, int i);
// Object i's height from the kind's first (device) or second (layout)
// position handler; 0 without one or past the objects.
int32_t GetObjetYByIndex(Portee staff, int i);
int32_t GetObjetYByIndex2(Portee staff, int i);
// Moved by a head width when the head is shifted off its stem.
int32_t GetObjetHeadX(Portee staff, int i);
// The last chord-closing object whose head lies left of x; -1 none.
int FindObjetBeforeX(Portee staff, int32_t x);
int32_t GetMidTimeBeforeX(Portee staff, int32_t x);
int FindNearestObjet(Portee staff, int32_t x, int32_t y);
// The object under the point, or -1.
int HitTestObjet(MusicDocument* document, Portee staff, int32_t x, int32_t y);
// The tick under a point of the staff. On a bar start with nothing hit the
// tick just before the bar is answered and *onBarStart set.
int32_t PointToTime(MusicDocument* document, Portee staff, bool* onBarStart, int32_t x, int32_t y);
