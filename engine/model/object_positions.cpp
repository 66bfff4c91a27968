#include "engine/model/object_positions.h"

#include "engine/model/staff_objects.h"
#include "engine/model/time_model.h"

int32_t TimeToX(Partition, int32_t t) { return TicksToWidth(t); }

int32_t TimeToViewX(Partition score, int32_t t) { return TimeToX(score, t); }

int32_t GetMesureXBase(Partition score, int b) { return TimeToX(score, GetMesureStartTime(score, b)); }

int32_t GetMesureX(Partition score, int b) { return GetMesureXBase(score, b); }

int32_t GetMesureNotesXBase(Partition score, int b) { return GetMesureXBase(score, b); }

int32_t GetMesureNotesX(Partition score, int b) { return GetMesureX(score, b); }

int32_t ViewXToLayoutX(Partition, int32_t x) { return x; }

int32_t GetObjetX(Portee staff, int i) { return TimeToX((*staff)->score, GetObjetTime(staff, i)); }

int32_t PointToTime(MusicDocument*, Portee staff, int* hit, int32_t x, int32_t) {
  int32_t t = WidthToTicks(x);
  if (hit) {
    *hit = -1;
    int i = GetObjetAtTime(staff, t);
    if (i >= 0 && i < (*staff)->objectCount && GetObjetTime(staff, i) == t) *hit = i;
  }
  return t;
}
