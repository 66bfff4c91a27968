// Pedal marks: merging nearby presses, keeping a press and a release apart,
// and filling the dynamics record of a new mark.
#include "audio/playback/pedal_marks.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

int32_t Saturated(int64_t tick) { return static_cast<int32_t>(std::clamp<int64_t>(tick, INT32_MIN, INT32_MAX)); }

// Moves the record at `index` (the last one) back to where its start tick
// belongs, after records that start at the same tick: the pedal player walks
// the table in order and would skip a release that lands before a press.
int KeepSorted(DynamicRecord* records, int index) {
  int at = index;
  while (at > 0 && records[at - 1].start > records[index].start) --at;
  if (at != index) {
    DynamicRecord moved = records[index];
    std::memmove(records + at + 1, records + at, (index - at) * sizeof(DynamicRecord));
    records[at] = moved;
  }
  return at;
}

}  // namespace

int AddPedalMark(Portee staff, int32_t tick, int amount, int offset) {
  const bool press = amount > 0;
  const int32_t kind = press ? kDynamicPedalDown : kDynamicPedalUp;
  const int32_t other = press ? kDynamicPedalUp : kDynamicPedalDown;
  const int count = DynamicCount(staff);
  DynamicRecord* records = Dynamics(staff);
  for (int i = 0; i < count; ++i) {
    DynamicRecord& r = records[i];
    if (r.kind == kind && std::llabs(static_cast<int64_t>(r.start) - tick) < kPedalMergeTicks) {
      r.level = static_cast<int16_t>(amount);
      return -1;
    }
    if (r.kind == other && r.start == tick) tick = Saturated(static_cast<int64_t>(tick) + (press ? 1 : -1));
  }

  int index = NewDynamic(staff);
  if (index < 0) return index;
  records = Dynamics(staff);
  DynamicRecord& r = records[index];
  InitDynamicRecord(&r, kind);  // the placement block, pass mask and defaults
  r.start = tick;
  r.end = Saturated(static_cast<int64_t>(tick) + kPedalMergeTicks - 1);
  r.level = static_cast<int16_t>(amount);
  int16_t extent[4];
  ComputeDynamicExtent(staff, &r, extent);
  r.top = offset;
  r.bottom = offset + (extent[2] - extent[0]);
  return KeepSorted(records, index);
}

void ConvertPedalFlags(Partition score) {
  if (!score) return;
  constexpr int kPedalOffset = 16;
  for (int s = 0; s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    if (!staff) continue;
    for (int i = 0; i < (*staff)->objectCount; ++i) {
      // A missing or free record, or an index outside the table, has no flags.
      const ParamEffet* effect = GetObjetParamEffet(staff, i);
      if (!effect) continue;
      const bool down = effect->pedalDown != 0;
      const bool up = effect->pedalUp != 0;
      if (!down && !up) continue;
      const int32_t tick = GetObjetTime(staff, i);
      if (down) AddPedalMark(staff, tick, 100, kPedalOffset);
      if (up) AddPedalMark(staff, tick, 0, kPedalOffset);
    }
  }
}
