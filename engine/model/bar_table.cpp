// Bar queries over a score's bar table: lengths, start ticks, the bar at a
// tick, beat groupings, and the played-time conversions.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "engine/model/score_model.h"

// The pointer leads straight into the handle's block, so it goes stale once that block is resized
// or disposed of.
MesureRecord* MesureTable(Handle table) {
  return table ? reinterpret_cast<MesureRecord*>(*table) : nullptr;
}

// Counts whole records only; the division drops a partial record at the end of the block.
int MesureTableCount(Handle table) {
  return table ? GetHandleSize(table) / static_cast<int>(sizeof(MesureRecord)) : 0;
}

namespace {

// The base table's records and their count, both 0 without a table.
int BaseBars(Partition score, MesureRecord** bars) {
  Handle table = score ? (*score)->barTables[0] : nullptr;
  int count = MesureTableCount(table);
  int declared = score ? (*score)->barTableCount : 0;
  // The smaller of the declared count and what the block holds wins, so a declared count that is
  // too large cannot lead to reads past the table.
  if (declared < count) count = declared;
  *bars = count > 0 ? MesureTable(table) : nullptr;
  return count > 0 ? count : 0;
}

// The remainder, when asked for, is what the division by the denominator leaves over, or 0 when
// the bar falls back to a whole note. A tick count of zero or less is replaced, which lets
// GetMesureAtTime divide by the result.
int32_t BarLength(const MesureRecord& bar, int32_t* remainder) {
  const TimeSignature& sig = bar.timeSignature;
  int64_t ticks = TimeSignatureTicks(sig.numerator, sig.denominator);
  if (remainder) {
    *remainder = (ticks > 0 && sig.denominator != 0)
                     ? static_cast<int32_t>(static_cast<int64_t>(sig.numerator) * TICKS_PER_WHOLE %
                                            sig.denominator)
                     : 0;
  }
  // A record that would not fit (only a damaged table holds one) lasts a whole note.
  return ticks > 0 ? static_cast<int32_t>(ticks) : TICKS_PER_WHOLE;
}

// Sums are built in 64 bits and pinned to the 32-bit limits here, so a very long score saturates
// instead of wrapping to a negative time.
int32_t Clamp32(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Bar n of the base table, n clamped into it; null when the table is empty.
const MesureRecord* ClampedBar(Partition score, int n) {
  MesureRecord* bars;
  int count = BaseBars(score, &bars);
  if (count == 0) return nullptr;
  return &bars[std::clamp(n, 0, count - 1)];
}

// Raised to at least 1, so a caller can count at least one beat in a bar.
int BeatGroupingOf(int value) {
  int g = GetBeatGrouping(value);
  return g < 1 ? 1 : g;
}

}  // namespace

// A bar number outside the table takes the length of the nearest bar, and an empty table gives a
// whole note with remainder 0.
int32_t GetMesureLength(Partition score, int n, int32_t* remainder) {
  UpdatePartition(score, kUpdateTimes);
  if (remainder) *remainder = 0;
  const MesureRecord* bar = ClampedBar(score, n);
  return bar ? BarLength(*bar, remainder) : TICKS_PER_WHOLE;
}

int32_t GetMesureNominalLength(Partition score, int n) {
  TimeSignature sig;
  // GetMesureInfo leaves its output alone when the table is empty; the zeroed denominator then
  // leads to the fallback below.
  std::memset(&sig, 0, sizeof sig);
  GetMesureInfo(score, n, &sig);
  if (sig.shownDenominator > 0) {
    int64_t shown = static_cast<int64_t>(sig.shownNumerator) + sig.shownNumerator2;
    // Twice the length is computed first so that halving rounds to the nearest tick: 3.5 ticks
    // give 7 and then 4, while 3.25 give 6 and then 3.
    int64_t twice = shown * TICKS_PER_WHOLE * 2 / sig.shownDenominator;
    return Clamp32((twice + 1) / 2);
  }
  return GetMesureLength(score, n);
}

int32_t GetMesureStartTime(Partition score, int n) {
  UpdatePartition(score, kUpdateTimes);
  MesureRecord* bars;
  int count = BaseBars(score, &bars);
  if (count == 0) return 0;
  if (n < 0) n = 0;
  // The flag still being set after UpdatePartition means the stored startTick values are out of
  // date and must not be read.
  if ((*score)->pending & kUpdateTimes) {
    // Locked before the times were recomputed: sum the lengths.
    int64_t sum = 0;
    // Bars past the end count as copies of the last one, matching the extrapolation used when the
    // starts are current.
    for (int i = 0; i < n; ++i) sum += BarLength(bars[i < count ? i : count - 1], nullptr);
    return Clamp32(sum);
  }
  if (n < count) return bars[n].startTick;
  int last = count - 1;
  // With the last of four bars starting at 300 and lasting 100, bar 6 starts at 300 + 3 * 100 =
  // 600.
  return Clamp32(static_cast<int64_t>(bars[last].startTick) +
                 static_cast<int64_t>(n - last) * BarLength(bars[last], nullptr));
}

int GetMesureAtTime(Partition score, int32_t t) {
  UpdatePartition(score, kUpdateTimes);
  MesureRecord* bars;
  int count = BaseBars(score, &bars);
  if (count == 0) return 0;
  // With a bar starting at 100, tick 99 already belongs to it. Callers that subtract the bar's
  // start must therefore expect -1.
  int64_t target = static_cast<int64_t>(t) + 1;  // one tick of look-ahead
  if (target <= 0) return 0;
  int last = count - 1;
  int32_t lastStart = GetMesureStartTime(score, last);
  if (target >= lastStart) {
    // Ticks past the end of the table fall into imagined bars as long as the last one, so the
    // result can exceed the table's count.
    int64_t n = last + (target - lastStart) / BarLength(bars[last], nullptr);
    return n > INT32_MAX ? INT32_MAX : static_cast<int>(n);
  }
  // The last bar whose start is not after the target, searched in the table
  // while its starts are current (asked for every note an import reads);
  // while they wait to be computed again (the score locked), by their sums.
  if (!((*score)->pending & kUpdateTimes)) {
    // The last bar can be left out because the target is known to lie before its start. With
    // starts 0, 100, 200 and target 100 the search stops at index 2, giving bar 1.
    const MesureRecord* after = std::upper_bound(
        bars, bars + last, target, [](int64_t v, const MesureRecord& bar) { return v < bar.startTick; });
    return std::max(static_cast<int>(after - bars) - 1, 0);
  }
  int low = 0, high = last;
  while (low < high) {
    // Rounded up so that the range shrinks when low takes mid; with low 1 and high 2, rounding
    // down would repeat forever.
    int mid = (low + high + 1) / 2;
    if (GetMesureStartTime(score, mid) <= target)
      low = mid;
    else
      high = mid - 1;
  }
  return low;
}

int GetMesureBeatGrouping(Partition score, int n) {
  UpdatePartition(score, kUpdateTimes);
  const MesureRecord* bar = ClampedBar(score, n);
  return bar ? BeatGroupingOf(bar->timeSignature.numerator) : 1;
}

int GetMesureBeatGrouping2(Partition score, int n) {
  UpdatePartition(score, kUpdateTimes);
  const MesureRecord* bar = ClampedBar(score, n);
  return bar ? BeatGroupingOf(bar->timeSignature.shownDenominator) : 1;
}

// With an empty table the output is not written, so the caller must set it beforehand.
void GetMesureInfo(Partition score, int n, TimeSignature* out) {
  UpdatePartition(score, 0);
  if (const MesureRecord* bar = ClampedBar(score, n)) *out = bar->timeSignature;
}

bool IsMesureJoinedToNext(Partition score, int n) {
  MesureRecord* bars;
  int count = BaseBars(score, &bars);
  // The following bar must exist both among the bars in use and in the table, because its record
  // is read next.
  if (n < 0 || n >= (*score)->barsInUse - 1 || n + 1 >= count) return false;
  return bars[n].keepWithNext == 1 && bars[n].continuesIntoNext == 1 && bars[n + 1].notCounted == 1;
}

// Adds bars from n forward until the chain of joined bars ends; joined bars before n are not
// included.
int32_t GetMultiMesureLength(Partition score, int n) {
  int64_t sum = GetMesureLength(score, n);
  while (IsMesureJoinedToNext(score, n)) sum += GetMesureLength(score, ++n);
  return Clamp32(sum);
}

// Null means played order and written order are the same, and callers then use bar numbers and
// ticks unchanged.
const PlayedMesure* UnrolledPlayedMesures(Partition score, int* count) {
  *count = PlayedMesureCount(score);
  if (*count == 0 || ((*score)->jumpMarkCount == 0 && !(*score)->playedOrderGiven)) return nullptr;
  return PlayedMesures(score);
}

// The result is an index into the played entries when the score is unrolled, and a plain bar
// number otherwise.
int GetPlayedMesureAtTime(Partition score, int32_t t, int32_t* offset) {
  int count;
  const PlayedMesure* entries = score ? UnrolledPlayedMesures(score, &count) : nullptr;
  if (!entries) {
    int n = GetMesureAtTime(score, t);
    if (offset) *offset = t - GetMesureStartTime(score, n);
    return n;
  }
  // The search result serves as a starting point only; the two walks below settle on the last
  // entry starting at or before t. A tick before the first entry stays at 0 with a negative
  // offset.
  int i = BinarySearchLongKey(entries, count, sizeof(PlayedMesure), offsetof(PlayedMesure, playedStart), t);
  i = std::clamp(i, 0, count - 1);
  while (i + 1 < count && entries[i + 1].playedStart <= t) ++i;
  while (i > 0 && entries[i].playedStart > t) --i;
  if (offset) *offset = t - entries[i].playedStart;
  return i;
}

int32_t NextPlayedMesureStart(Partition score, int32_t t) {
  int count;
  const PlayedMesure* entries = score ? UnrolledPlayedMesures(score, &count) : nullptr;
  if (!entries) return INT32_MAX;
  const int i = GetPlayedMesureAtTime(score, t, nullptr);
  return i + 1 < count ? entries[i + 1].playedStart : INT32_MAX;
}

int32_t PlayedTimeToScoreTime(Partition score, int32_t t) {
  int count;
  const PlayedMesure* entries = score ? UnrolledPlayedMesures(score, &count) : nullptr;
  if (!entries) return t;
  int32_t offset;
  int i = GetPlayedMesureAtTime(score, t, &offset);
  // An entry played at 400 but written at 100 turns played tick 450 into 100 + 50 = 150.
  return Clamp32(static_cast<int64_t>(entries[i].scoreStart) + offset);
}

int32_t GetPlayedLength(Partition score, int n) {
  if (n <= 0) return 0;
  int count;
  const PlayedMesure* entries = UnrolledPlayedMesures(score, &count);
  int64_t sum = 0;
  for (int i = 0; i < n; ++i) sum += GetMesureLength(score, entries ? (i < count ? entries[i].bar : -1) : i);
  return Clamp32(sum);
}

int32_t ScoreTimeToPlayedTime(Partition score, int32_t t) {
  int b = GetMesureAtTime(score, t);
  int32_t d = t - GetMesureStartTime(score, b);
  // Undoes the look-ahead of GetMesureAtTime: with bar 1 at 100, tick 99 comes back as bar 1 and
  // -1, and becomes bar 0 and 99.
  if (d < 0) {
    --b;
    d = t - GetMesureStartTime(score, b);
  }
  int count;
  const PlayedMesure* entries = UnrolledPlayedMesures(score, &count);
  if (entries) {
    int bar = b;
    b = -1;
    // A repeated bar maps to its first playing. A bar that is not played leaves b at -1, and the
    // result is 0.
    for (int i = 0; i < count && b < 0; ++i)
      if (entries[i].bar == bar) b = i;
  }
  if (b < 0) return 0;
  return Clamp32(static_cast<int64_t>(GetPlayedLength(score, b)) + d);
}
