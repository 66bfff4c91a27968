#include "audio/playback/tempo_map.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "engine/model/played_order.h"
#include "engine/model/tempo_at_time.h"
#include "engine/model/time_model.h"
#include "toolbox/core/memory.h"

namespace {

constexpr double kTicksPerQuarter = 40320.0;
constexpr int32_t kSampleStep = 2520;  // a sixty-fourth note

// A stored 0, a damaged file or a broken mark must not give an infinite
// segment.
double MsPerTick(double tempo) {
  if (!(tempo >= 1.0)) tempo = 1.0;  // NaN too
  return 60000.0 / (tempo * kTicksPerQuarter);
}

int32_t Saturate(double v) {
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  if (v <= static_cast<double>(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

int SegmentCount(Handle map) {
  return static_cast<int>(GetHandleSize(map) / static_cast<Size>(sizeof(TempoSegment)));
}

TempoSegment* Segments(Handle map) { return reinterpret_cast<TempoSegment*>(*map); }

float StartMsAt(const TempoSegment& last, int64_t tick) {
  return static_cast<float>((tick - last.startTick) * last.msPerTick + last.startMs);
}

// The bar of each played position: the played list, or every bar once.
int BarOfEntry(Partition score, bool playedOrder, int i) {
  if (!playedOrder) return i;
  const PlayedMesure* played = PlayedMesures(score);
  if (!played) return i;
  return i < PlayedMesureCount(score) ? played[i].bar : -1;
}

// The score's map of that order, built when absent; null without memory.
Handle TempoMapOf(Partition score, bool playedOrder) {
  if (!score) return nullptr;
  int which = playedOrder ? 0 : 1;
  if (!(*score)->tempoMaps[which]) {
    // Stored after building: the score's record may move meanwhile.
    Handle built = BuildTempoMap(score, playedOrder);
    (*score)->tempoMaps[which] = built;
  }
  return (*score)->tempoMaps[which];
}

}  // namespace

bool AppendTempoSegment(Handle map, int32_t startTick, float startMs, double msPerTick) {
  if (!map) return false;
  int count = SegmentCount(map);
  if (count > 0 && Segments(map)[count - 1].startTick == startTick) {
    Segments(map)[count - 1] = {startTick, startMs, msPerTick};
    return true;
  }
  SetHandleSize(map, static_cast<Size>((count + 1) * sizeof(TempoSegment)));
  if (MemError() != noErr) return false;
  Segments(map)[count] = {startTick, startMs, msPerTick};
  return true;
}

Handle BuildTempoMap(Partition score, bool playedOrder) {
  return BuildTempoMapFrom(score, playedOrder, GetTempoAtTime);
}

Handle BuildTempoMapFrom(Partition score, bool playedOrder, TempoAtTick tempoAt) {
  if (!score) return nullptr;
  double start = (*score)->tempo + (*score)->tempoFraction / 65535.0;
  float previous = static_cast<float>(start);
  Handle map = NewHandle(0);
  if (!map) return nullptr;
  if (!AppendTempoSegment(map, 0, 0.0f, MsPerTick(start))) {
    DisposeHandle(map);
    return nullptr;
  }
  UpdateMesureCount(score, false);
  int bars = (*score)->barsInUse;
  int entries = bars;
  if (playedOrder && PlayedMesures(score)) entries = std::max(entries, PlayedMesureCount(score));
  int64_t running = 0;  // played tick at the bar's start
  for (int i = 0; i < entries && running <= std::numeric_limits<int32_t>::max(); ++i) {
    int bar = BarOfEntry(score, playedOrder, i);
    int64_t start = GetMesureStartTime(score, bar);
    int64_t length = GetMesureLength(score, bar);
    int64_t d = running;
    for (int64_t offset = start; offset < start + length; offset += kSampleStep, d += kSampleStep) {
      if (d > std::numeric_limits<int32_t>::max()) break;
      const auto at = static_cast<int32_t>(std::min<int64_t>(offset, INT32_MAX));
      float t = tempoAt(score, at);
      if (t != previous) {
        previous = t;
        const TempoSegment last = Segments(map)[SegmentCount(map) - 1];
        if (!AppendTempoSegment(map, static_cast<int32_t>(d), StartMsAt(last, d), MsPerTick(t))) {
          DisposeHandle(map);
          return nullptr;
        }
      }
      // The score's own map tells where its tempo may change next: the
      // samples before it would all find this one.
      if (tempoAt == GetTempoAtTime) {
        const int64_t samples = (int64_t{NextTempoChangeAfter(score, at)} - offset - 1) / kSampleStep;
        if (samples > 0) {
          const int64_t skip = std::min(samples, (start + length - offset) / kSampleStep + 1);
          offset += skip * kSampleStep;
          d += skip * kSampleStep;
        }
      }
    }
    // Bars whose length is no multiple of the step stay aligned.
    running += length;
  }
  return map;
}

int32_t TicksToMilliseconds(Partition score, int32_t tick, bool playedOrder) {
  Handle map = TempoMapOf(score, playedOrder);
  if (!map || SegmentCount(map) == 0) return 0;
  const TempoSegment* segments = Segments(map);
  int count = SegmentCount(map);
  // The last segment starting at or before the tick; the first before it.
  int found = BinarySearchLongKey(segments, count, sizeof(TempoSegment),
                                  offsetof(TempoSegment, startTick), tick);
  const TempoSegment& s = segments[found < 0 ? 0 : found];
  return Saturate(std::floor((static_cast<int64_t>(tick) - s.startTick) * s.msPerTick + s.startMs + 0.5));
}

int32_t MillisecondsToTicks(Partition score, int32_t ms, bool playedOrder) {
  Handle map = TempoMapOf(score, playedOrder);
  if (!map || SegmentCount(map) == 0) return 0;
  const TempoSegment* segments = Segments(map);
  int count = SegmentCount(map);
  float target = static_cast<float>(ms);
  if (!(segments[0].startMs <= target)) return 0;
  // The last segment starting at or before the time.
  int low = 0, high = count - 1;
  while (low < high) {
    int mid = (low + high + 1) / 2;
    if (segments[mid].startMs <= target) low = mid; else high = mid - 1;
  }
  const TempoSegment& s = segments[low];
  return Saturate(std::trunc((target - s.startMs) / s.msPerTick + s.startTick));
}
