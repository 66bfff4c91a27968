#include "audio/playback/player/note_events.h"

#include <algorithm>
#include <cmath>

#include "engine/model/attached_items.h"
#include "engine/model/playback_preparation.h"
#include "engine/model/staff_objects.h"

namespace {

// x to the nearest integer, halves up.
int32_t Round(double x) { return static_cast<int32_t>(std::floor(x + 0.5)); }
// A length in 1/256 of a quarter note, in ticks.
int32_t QuarterUnits(int32_t v) { return Round(v * static_cast<double>(kTicksPerQuarter) / 256.0); }

int Clamp7(int v) { return std::clamp(v, 0, 127); }

}  // namespace

void AddStaffEvent(StaffPlayBlock* b, int32_t object, int16_t id, int32_t start, int32_t end, int pitch,
                   int velocity, uint8_t noTie) {
  if (b->eventCount >= kMaxStaffEvents) return;  // dropped without notice
  StaffEvent& e = b->events[b->eventCount++];
  e.object = static_cast<int16_t>(object);
  e.id = id;
  e.sent = 0;
  e.noTie = noTie;
  e.pitch = static_cast<int8_t>(pitch);
  e.velocity = static_cast<int8_t>(velocity);
  e.start = start;
  e.end = end;
}

void ExpandObjetEvents(Portee staff, StaffPlayBlock* b, int32_t i, int32_t delay) {
  if (!staff || !b || i < 0 || i >= (*staff)->objectCount) return;
  const PorteeObjet o = Objets(staff)[i];
  const int32_t kind = (*staff)->kind;
  // Rests and signs hold time; only the tempo staff's silent driver takes them.
  if (o.pitch < 0 && kind != kPorteeTempo) return;
  const ParamEffet* r = o.paramIndex >= 0 ? PorteeParamEffet(staff, o.paramIndex) : nullptr;
  int32_t length = 0;
  if ((kind == kPorteeGrid || kind == kPorteePercussion) && !r)
    length = kTicksPerQuarter / 4;
  else
    length = std::max(1, Round(o.playedLength * static_cast<double>(o.duration) * 0.01));
  const int32_t offset = kind == kPorteeTempo ? 0 : QuarterUnits(o.startOffset);
  int32_t u = b->nextObjectTime + gPlayState.barStart + std::max(0, delay + offset);
  int32_t e = u + length;

  if (r) {
    int countA = 0;
    int countB = 0;
    PorteeObjet before[kMaxGraceObjets];
    PorteeObjet after[kMaxGraceObjets];
    ExpandGraceNotes(r, length, kTicksPerQuarter, o.pitch, &countA, before, &countB, after);
    int16_t id = 1000;
    for (int k = 0; k < countA; ++k) {
      const PorteeObjet& g = before[k];
      AddStaffEvent(b, i, id++, u, u + g.duration, g.pitch, g.velocity == 255 ? -1 : g.velocity, 1);
      // A grace note chained to the next starts together with it.
      if (!((g.flags & kChordNext) && k + 1 < countA)) u += g.duration;
    }
    for (int k = countB - 1; k >= 0; --k) {
      const PorteeObjet& g = after[k];
      AddStaffEvent(b, i, id++, e - g.duration, e, g.pitch, g.velocity == 255 ? -1 : g.velocity, 1);
      if (!(k > 0 && (after[k - 1].flags & kChordNext))) e -= g.duration;
    }

    if (r->trillOn) {
      const int32_t n = std::max(2, QuarterUnits(r->trillNoteValue));
      const int32_t z = r->trillValue != 0 ? u + Round((e - u) * r->trillValue * 0.01) : e;
      const int upper = Clamp7(o.pitch + r->trillNeighbour);
      const int32_t h = std::min(n / 2, kTicksPerQuarter / 16);
      const bool fromUpper = r->trillOption == 0;
      if (z - u >= h + n * (fromUpper ? 1 : 2)) {
        int16_t tid = 3000;
        if (fromUpper) {
          AddStaffEvent(b, i, tid++, u, u + n, upper, -1, 1);
          u += n;
        }
        while (z - u >= h + 2 * n) {
          AddStaffEvent(b, i, tid++, u, u + n, -1, -1, 1);
          AddStaffEvent(b, i, tid++, u + n, u + 2 * n, upper, -1, 1);
          u += 2 * n;
        }
      }
    } else if (r->tremoloOn && r->tremoloNoteValue != 0) {
      const int32_t n = std::max(2, QuarterUnits(r->tremoloNoteValue));
      int16_t tid = 4000;
      while (e - u > n) {
        AddStaffEvent(b, i, tid++, u, u + n, -1, -1, 1);
        u += n;
      }
      if (e - u >= n / 2) AddStaffEvent(b, i, tid, u, e, -1, -1, 0);
      return;
    }
  }
  if (u < e) AddStaffEvent(b, i, 0, u, e, -1, -1, 0);
}
