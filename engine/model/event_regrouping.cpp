/*
 * Splits a chord whose members start at different offsets into consecutive smaller chords.
 * RegroupPorteeChords finds the runs linked by kChordNext and hands them to RegroupChord, which
 * works on a copy and writes it back only if the new durations fit the old span or a following
 * rest can give up the excess. The staff's cached times are then invalidated from its first
 * object. Two further functions release the auxiliary list of a staff or of a whole score.
 */
#include "engine/model/event_regrouping.h"

#include <algorithm>
#include <vector>

#include "engine/model/staff_objects.h"
#include "engine/model/time_model.h"

namespace {

// Offsets count 256ths of a quarter, so 128 gives half of kTicksPerQuarter.
int32_t OffsetTicks(int32_t offset) { return MulDivRound(offset, kTicksPerQuarter, 256); }

}  // namespace

void RegroupChord(PorteeObjet* objects, int count, int a, int n) {
  if (n < 2 || a < 0 || a + n > count) return;
  std::vector<PorteeObjet> work;
  std::vector<int32_t> offsets;
  try {
    work.reserve(n);
    offsets.resize(n);
  } catch (const std::bad_alloc&) {
    return;
  }
  PorteeObjet* group = objects + a;
  // The last written member's duration stands for the span of the whole group.
  const int64_t b = group[n - 1].duration;
  std::vector<int> order(n);
  for (int k = 0; k < n; ++k) {
    order[k] = k;
    // Rounds to steps of 16: 7 becomes 0, 8 and 23 become 16, 24 becomes 32.
    offsets[k] = (group[k].startOffset + 8) / 16 * 16;
  }
  std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return offsets[x] < offsets[y]; });
  std::vector<int32_t> quantised(n);
  for (int k = 0; k < n; ++k) {
    work.push_back(group[order[k]]);
    work[k].flags &= static_cast<uint8_t>(~kChordNext);
    quantised[k] = offsets[order[k]];
  }
  const int32_t g = quantised[0];
  const int32_t u = OffsetTicks(g);
  int64_t total = 0;
  int groupStart = 0;       // first copy of the group being built
  int32_t groupOnset = 0;   // its onset in ticks from the first
  bool split = false;
  for (int k = 1; k < n; ++k) {
    if (quantised[k] == quantised[k - 1]) {
      work[k - 1].flags |= kChordNext;
    } else {
      split = true;
      int32_t onset = OffsetTicks(quantised[k]) - u;
      int32_t step = onset - groupOnset;
      work[k - 1].duration = step;
      for (int m = groupStart; m < k - 1; ++m) work[m].duration = std::max(work[m].duration, step);
      total += step;
      groupStart = k;
      groupOnset = onset;
    }
    work[k - 1].startOffset = static_cast<int16_t>(g);
  }
  if (!split) return;
  work[n - 1].startOffset = static_cast<int16_t>(g);
  total += work[n - 1].duration;
  const int64_t last = work[n - 1].duration;
  if (total < b) {
    // The last group's step takes up what is left of the old one, so the
    // group keeps its span.
    for (int m = groupStart; m < n; ++m)
      work[m].duration = std::max<int32_t>(work[m].duration, static_cast<int32_t>(b - (total - last)));
  } else if (total > b) {
    // Offsets 0 and 64 in a one-quarter chord give a step of 1/4 plus a last duration of 1, so the
    // last is cut to 3/4.
    if (total - last < b) {
      work[n - 1].duration = static_cast<int32_t>(b - (total - last));
    } else {
      int next = a + n;
      // The steps alone already fill the span, so the excess must come out of a following rest
      // longer than it; otherwise the chord stays as written.
      if (next >= count || objects[next].pitch >= 0 || objects[next].duration <= total - b) return;
      objects[next].duration -= static_cast<int32_t>(total - b);
      objects[next].startCache = -1;
    }
  }
  std::copy(work.begin(), work.end(), group);
}

void RegroupPorteeChords(Portee staff) {
  int count = (*staff)->objectCount;
  for (int i = 0; i < count; ++i) {
    if (!(Objets(staff)[i].flags & kChordNext)) continue;
    int j = i + 1;
    while (j < count && (Objets(staff)[j].flags & kChordNext)) ++j;
    // A run flagged up to the last object has no closing member after it.
    if (j >= count) j = count - 1;
    RegroupChord(Objets(staff), count, i, j - i + 1);
    i = j;
  }
  if (count > 0) {
    Objets(staff)[0].startCache = -1;
    InvalidateObjetTimes(staff, 0);
  }
}

void FreePorteeAuxList(Portee staff) {
  DisposeHandleAndClear(&(*staff)->auxList);
  (*staff)->auxCount = 0;
  (*staff)->auxValue = 0;
}

void FreeScoreAuxLists(Partition score) {
  for (int i = 0; i < (*score)->porteeCount; ++i) FreePorteeAuxList((*score)->portees[i]);
}
