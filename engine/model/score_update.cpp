// Lazy recomputation of a score's bars (the pending flags and the lock),
// the bar count kept in step with the contents, and time signatures set
// from a bar on.
#include <algorithm>
#include <climits>

#include "engine/model/score_model.h"

// Bits set in updateMask are dropped and the rest join those already pending: flags 5 under mask 4
// add only 1. A request made while the score is locked is lost, not queued.
void RequestUpdate(Partition score, uint16_t flags) {
  if (!score || (*score)->lock != 0) return;
  (*score)->pending |= static_cast<uint16_t>(flags & ~(*score)->updateMask);
}

// Writes each bar's start as the sum of the lengths before it. The sum runs in 64 bits and is
// capped at INT32_MAX when stored, so a very long score cannot wrap to negative times. A count
// beyond the table's records is cut to fit.
void ComputeMesureTimes(Partition score, Handle table, int n) {
  if (!table) return;
  if (!*table) {
    gMemErr = memWZErr;
    ReportMemError();
    return;
  }
  MesureRecord* bars = MesureTable(table);
  int count = std::min(n, MesureTableCount(table));
  int64_t start = 0;
  for (int i = 0; i < count; ++i) {
    bars[i].startTick = static_cast<int32_t>(std::min<int64_t>(start, INT32_MAX));
    int64_t length = TimeSignatureTicks(bars[i].timeSignature.numerator,
                                        bars[i].timeSignature.denominator);
    // A bar without a usable length counts as a whole note, so later bars still start after it.
    start += length > 0 ? length : TICKS_PER_WHOLE;
  }
}

// The fewest bars that still hold the last jump mark, the last used grid line and the last clef or
// key change. Those are zero-based bar indices, hence the + 1 on each.
int GetMinimumMesureCount(Partition score) {
  int minimum = 0;
  PartitionRecord& s = **score;
  if (s.jumpMarkCount > 0 && s.lastMarkBar < 32767) minimum = std::max(minimum, s.lastMarkBar + 1);
  minimum = std::max(minimum, GetScoreLastUsedGridLine(score) + 1);
  for (int i = 0; i < s.porteeCount; ++i) {
    if (PorteeChangeCount(s.portees[i]) > 0) {
      // The last change is asked of the whole score, so one staff with changes is enough to take
      // it into account.
      minimum = std::max(minimum, GetLastChangeBar(score) + 1);
      break;
    }
  }
  return minimum;
}

// The 2 ticks subtracted keep the result inside the last needed bar instead of on the next one's
// start. With 4 bars needed at 1000 ticks each, 3998 falls in bar index 3, which UpdateMesureCount
// turns back into 4.
int32_t GetContentEndTime(Partition score) {
  return std::max(ComputeSoundingEnd(score),
                  GetMesureStartTime(score, GetMinimumMesureCount(score)) - 2);
}

// Shrinks or grows the base table's handle to k records.
static void ResizeBaseTable(Partition score, int k) {
  Handle table = (*score)->barTables[0];
  if (!table) {
    table = NewHandleClear(0);
    if (!table) return;
    (*score)->barTables[0] = table;
  }
  SetHandleSize(table, k * static_cast<Size>(sizeof(MesureRecord)));
}

// Runs the pending work that flags selects and leaves the other pending bits for a later call. The
// lock is held meanwhile, so a nested call returns at once and requests made by the steps below
// are ignored.
void UpdatePartition(Partition score, uint16_t flags) {
  if (!score) return;
  uint16_t work = (*score)->pending & flags;
  if (work == 0 || (*score)->lock != 0) return;
  ++(*score)->lock;
  (*score)->pending &= static_cast<uint16_t>(~work);
  if (work & (kUpdateMesures | kUpdateTimes)) {
    int32_t end = ComputeSoundingEnd(score);
    // barsInUse is a floor, so bars already in use are not cut off even when they are empty.
    int k = std::max(GetMinimumMesureCount(score), static_cast<int>((*score)->barsInUse));
    // Start times must be current before the lookup by time below.
    if (work & kUpdateTimes) ComputeMesureTimes(score, (*score)->barTables[0], (*score)->barTableCount);
    // Music ending exactly on a barline does not claim the following bar: an end at 4000 with
    // 1000-tick bars looks up 3998, in bar index 3, and gives 4 bars.
    int byContent = GetMesureAtTime(score, end - 2) + 1;
    if (byContent >= k) k = byContent;
    // A score never holds more bars than its 16-bit counters allow.
    k = std::min(k, static_cast<int>(kMaxMesures));
    int count = (*score)->barTableCount;
    if (k > count) {
      // When the bars cannot be added, the work goes on with the count the table really has.
      if (!InsertMesures(score, k - count)) k = (*score)->barTableCount;
    } else if (k < count) {
      ResizeBaseTable(score, k);
    }
    (*score)->barTableCount = static_cast<int16_t>(k);
    (*score)->barsInUse = static_cast<int16_t>(std::max<int>((*score)->barsInUse, k));
    // Run over the final count, so bars just added get their start times too; the tempo maps were
    // built on the old times and go with them.
    ComputeMesureTimes(score, (*score)->barTables[0], k);
    ClearTempoMaps(score);
  }
  if (work & kUpdateMesures) LayoutBaseMesures(score);
  ApplyMinimumDrawingSizes();
  if ((*score)->lock != 0) --(*score)->lock;
  // Pages exist in the page and print views only; the page layout takes
  // the lock itself.
  const int32_t view = (*score)->viewMode;
  // Pages are laid out for the document's current score alone.
  if ((work & kUpdatePages) && view >= 1 && view <= 3 && (*score)->document &&
      (*score)->document->currentScore == score)
    LayoutScorePages(score);
}

// With recount, the times are brought up to date at once and the table's own count is taken;
// otherwise the count comes from where the contents end. The result lies between 1 and
// kMaxMesures, and a new update is requested only when barsInUse had to change.
int UpdateMesureCount(Partition score, bool recount) {
  int k;
  if (recount) {
    RequestUpdate(score, kUpdateMesures | kUpdateTimes);
    UpdatePartition(score, kUpdateTimes);
    k = (*score)->barTableCount;
  } else {
    int32_t end = GetContentEndTime(score);
    k = GetMesureAtTime(score, end) + 1;
  }
  k = std::clamp(k, 1, static_cast<int>(kMaxMesures));
  bool changed = false;
  if ((*score)->barsInUse > kMaxMesures) {
    (*score)->barsInUse = kMaxMesures;
    changed = true;
  }
  if ((*score)->barsInUse < k) {
    (*score)->barsInUse = static_cast<int16_t>(k);
  } else if (!changed) {
    return k;
  }
  RequestUpdate(score, kUpdateMesures | kUpdatePages | kUpdateTimes);
  return k;
}

// The new signature runs on through the bars that merely continued the old one, up to the first
// bar with an explicit or different signature. Setting 2/4 at index 1 of 4/4 4/4 4/4 3/4 gives 4/4
// 2/4 2/4 3/4.
static void ApplyTimeSignature(Partition score, int n, const TimeSignature* sig, uint8_t explicitFlag) {
  MesureRecord* bars = MesureTable((*score)->barTables[0]);
  int count = std::min<int>((*score)->barTableCount, MesureTableCount((*score)->barTables[0]));
  if (!bars || n >= count) return;
  // Kept before bar n is overwritten, since the loop compares against the old signature.
  int16_t oldNumerator = bars[n].timeSignature.numerator;
  int16_t oldDenominator = bars[n].timeSignature.denominator;
  bars[n].timeSigExplicit = explicitFlag;
  bars[n].timeSignature = *sig;
  for (int i = n + 1; i < count; ++i) {
    MesureRecord& bar = bars[i];
    if (bar.timeSigExplicit != 0 || bar.timeSignature.numerator != oldNumerator ||
        bar.timeSignature.denominator != oldDenominator)
      break;
    bar.timeSignature = *sig;
  }
  RequestUpdate(score, kUpdateMesures | kUpdatePages | kUpdateTimes);
}

// The length of the whole score once sig is set from bar n on, bars added
// up to n included.
static int64_t LengthWithSignature(Partition score, int n, const TimeSignature* sig) {
  // Follows the same stopping rule as ApplyTimeSignature, so the two must change together; this
  // one only measures, which lets a signature be refused before anything is edited.
  MesureRecord* bars = MesureTable((*score)->barTables[0]);
  int count = bars ? std::min<int>((*score)->barTableCount, MesureTableCount((*score)->barTables[0])) : 0;
  auto length = [](const TimeSignature& t) {
    int64_t ticks = TimeSignatureTicks(t.numerator, t.denominator);
    return ticks > 0 ? ticks : TICKS_PER_WHOLE;
  };
  int64_t sigLength = length(*sig);
  int64_t total = 0;
  if (n >= count) {
    for (int i = 0; i < count; ++i) total += length(bars[i].timeSignature);
    // Bars added before n are counted at the last bar's length, or a whole note in an empty table.
    // With 2 bars and n = 5, that makes 3 fillers and one bar of the new signature.
    int64_t filler = count > 0 ? length(bars[count - 1].timeSignature) : TICKS_PER_WHOLE;
    return total + (n - count) * filler + sigLength;
  }
  for (int i = 0; i < n; ++i) total += length(bars[i].timeSignature);
  const TimeSignature& old = bars[n].timeSignature;
  total += sigLength;
  int i = n + 1;
  for (; i < count && !bars[i].timeSigExplicit && bars[i].timeSignature.numerator == old.numerator &&
         bars[i].timeSignature.denominator == old.denominator;
       ++i)
    total += sigLength;
  for (; i < count; ++i) total += length(bars[i].timeSignature);
  return total;
}

// Every refusal comes before the first edit, so a refused signature leaves the bars as they were.
// Once the objects are preserved, each way out must restore them.
bool SetTimeSignature(Partition score, int n, const TimeSignature* sig, uint8_t explicitFlag,
                      bool recount) {
  if (!score || !sig) return false;
  if (TimeSignatureTicks(sig->numerator, sig->denominator) < 0) {
    ReportError("Time signature %d/%d refused: its bars would not fit in the score's time",
                sig->numerator, sig->denominator);
    return false;
  }
  if (n < 0) n = 0;
  if (n >= kMaxMesures) {
    ReportError("Bar %d refused: a score has at most %d bars", n + 1, kMaxMesures);
    return false;
  }
  if (LengthWithSignature(score, n, sig) > INT32_MAX) {
    ReportError("Time signature %d/%d refused: the score would last longer than its time can count",
                sig->numerator, sig->denominator);
    return false;
  }
  if (gCheckNbMesuresCounter > 0) --gCheckNbMesuresCounter;
  PreserveObjetsPartitionAvantChangement(score);
  if (n >= (*score)->barTableCount) {
    // Reaching index 10 in a table of 8 bars takes 3 more.
    if (!InsertMesures(score, n - (*score)->barTableCount + 1)) {
      RestaureObjetsPartitionApresChangement(score);
      return false;
    }
    (*score)->barsInUse = static_cast<int16_t>(n + 1);
  }
  struct Change {
    int n;
    const TimeSignature* sig;
    uint8_t explicitFlag;
  } change{n, sig, explicitFlag};
  // The signature goes into each variant's bars, and the bars are renumbered there as well.
  EditBarsInEveryVariant(
      score,
      [](Partition s, void* context) {
        const Change& c = *static_cast<Change*>(context);
        ApplyTimeSignature(s, c.n, c.sig, c.explicitFlag);
        NumberMesures(s);
        return true;
      },
      &change);
  // Recounting comes before the start of bar n is read, because it refreshes the bar times.
  if (recount) UpdateMesureCount(score, true);
  int32_t start = GetMesureStartTime(score, n);
  for (int i = 0; i < (*score)->porteeCount; ++i) GetObjetAtTime((*score)->portees[i], start);
  RestaureObjetsPartitionApresChangement(score);
  return true;
}

// A bar past the end is created first, and an index outside the score's range is ignored.
// Renumbering follows because the bars after this one depend on the flag.
void SetMesureNotCounted(Partition score, int n) {
  if (!score || n < 0 || n >= kMaxMesures) return;
  if (n >= (*score)->barTableCount) {
    if (!InsertMesures(score, n - (*score)->barTableCount + 1)) return;
    (*score)->barsInUse = static_cast<int16_t>(n + 1);
  }
  MesureTable((*score)->barTables[0])[n].notCounted = 1;
  NumberMesures(score);
}
