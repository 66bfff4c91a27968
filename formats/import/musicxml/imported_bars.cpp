// The imported score's bars: built from the settled measure frames, one run
// of equal lengths at a time, then changed by the measure events applied in
// time order; a change inside a bar splits it there.
#include <algorithm>
#include <cstring>

#include "engine/model/score_model.h"
#include "formats/import/musicxml/directions.h"
#include "formats/import/musicxml/import_body.h"
#include "formats/import/musicxml/import_passes.h"
#include "toolbox/core/log.h"

namespace {

// Ticks of a whole note, so kWhole / d is the length of one 1/d beat: 40320 for a quarter, 1260
// for a 128th.
constexpr int64_t kWhole = 161280;
constexpr int kSplitMarkTemplate = 5;

// Every staff starts without accidentals.
void ClearKeys(Partition score) {
  KeySignature key{};
  key.mode = 1;
  for (int i = 0; i < (*score)->porteeCount; ++i) {
    Portee staff = (*score)->portees[i];
    ClefSpec clef;
    // The clef handed to ApplyChange is the one just read at bar 0, so only the key is new to the
    // staff.
    GetClefAt(staff, 0, &clef);
    ApplyChange(score, staff, 0, &key, &clef, 0, 0, 0);
  }
}

}  // namespace

// Finds a signature that fills `length` ticks, preferring the caller's beat type: 120960 ticks
// give 3/4 for beat type 4 and 6/8 for beat type 8. The shown and the real numbers come out the
// same.
void TimeSignatureForLength(int64_t length, int32_t beatType, TimeSignature* sig) {
  std::memset(sig, 0, sizeof *sig);
  int64_t numerator = 0, denominator = 0;
  if (beatType > 0 && beatType <= 128 && length > 0 && length % (kWhole / beatType) == 0) {
    numerator = length / (kWhole / beatType);
    denominator = beatType;
  } else {
    // When the beat type does not divide the length, the coarsest power of two from 2 to 64 that
    // does is taken: 60480 ticks with beat type 4 become 3/8.
    for (int f = 2; f <= 64 && denominator == 0; f *= 2)
      if (length % (kWhole / f) == 0) {
        numerator = length / (kWhole / f);
        denominator = f;
      }
    if (denominator == 0) {
      denominator = 128;
      // No note value down to a 64th fits, so the length is rounded up to whole 128ths: 2000 ticks
      // give 2/128.
      numerator = (length + 1259) / 1260;
    }
    // Halving both numbers keeps the ratio for an even numerator, as 130/2 becomes 65/1; an odd
    // one loses its last unit.
    while (numerator > 128 && denominator > 1) {
      numerator >>= 1;
      denominator >>= 1;
    }
  }
  numerator = std::clamp<int64_t>(numerator, 1, INT16_MAX);
  sig->numerator = sig->shownNumerator = static_cast<int16_t>(numerator);
  sig->denominator = sig->shownDenominator = static_cast<int16_t>(denominator);
  InitBeatGroupMask(sig->numerator, sig->beatGroupMask);
}

bool CreateBars(MusicDocument* document, std::vector<MeasureFrame>* frames) {
  Partition score = document->currentScore;
  ClearKeys(score);
  if ((*score)->barTableCount > 0) DeleteMesuresAt(score, 0, (*score)->barTableCount);
  (*score)->barsInUse = 0;
  const int n = static_cast<int>(frames->size());
  if (n > 0) {
    LogPrintf(2, "MusicXML: Creating bars.");
    int i = 0;
    int64_t runLength = (*frames)[0].length;
    int32_t beatType = 0;
    // The extra step at j == n compares against length 0, which differs from a last run of
    // non-zero length and so inserts it too. Lengths 161280, 161280, 120960 insert two bars at 0
    // when j is 2, then one bar at 2 when j is 3.
    for (int j = 0; j <= n; ++j) {
      const int64_t next = j < n ? (*frames)[j].length : 0;
      if (next == runLength) continue;
      if (next != 0) beatType = (*frames)[j].beatType;
      TimeSignature sig;
      TimeSignatureForLength(runLength, beatType, &sig);
      if (!InsertMesuresInScore(score, i, j - i, true, &sig)) return false;
      ClearShownChanges(score, i);
      // Bar k stands for frame k here, because each run inserts one bar per frame in order; that
      // holds only until events start splitting bars.
      for (int k = i; k < j; ++k)
        if ((*frames)[k].flag) SetMesureNotCounted(score, k);
      runLength = next;
      i = j;
    }
  }
  RequestUpdate(score, kUpdateTimes);
  UpdatePartition(score, kUpdateTimes);
  LogPrintf(2, "MusicXML: Set invisible bars.");
  for (int k = 0; k < n; ++k) ClearShownChanges(score, k);
  // Bars past the last frame are dropped before numbering, so that NumberMesures sees the final
  // table and the uncounted bars marked above.
  if ((*score)->barTableCount > n && n > 0) DeleteMesuresAt(score, n, (*score)->barTableCount - n);
  NumberMesures(score);
  return true;
}

int ApplyMeasureEvents(MusicDocument* document, std::vector<MeasureFrame>* frames,
                       const std::vector<MeasureEvent>& events) {
  LogPrintf(2, "MusicXML: Applying events.");
  for (const MeasureEvent& event : events) {
    switch (event.kind) {
      case kEventAttributes:
        // Attributes and barlines get the frames to modify, while directions and harmonies only
        // read them.
        ReadAttributes(document, frames, event);
        break;
      case kEventPrint:
        ReadPrint(document, event);
        break;
      case kEventDirection:
        ReadDirection(document, *frames, event);
        break;
      case kEventHarmony:
        ReadHarmony(document, *frames, event);
        break;
      case kEventSound:  // only a tempo at the score's start
        // The sum is made in 64 bits so that a large start and position cannot wrap round to 0 and
        // pass for the score's start.
        if (event.frame >= 0 && event.frame < static_cast<int32_t>(frames->size()) &&
            static_cast<int64_t>((*frames)[event.frame].start) + event.position == 0)
          ReadSoundTempo(document, event);
        break;
      case kEventBarline:
        ReadBarline(document, frames, event);
        break;
      default:  // figured bass and grouping are not applied
        break;
    }
  }
  return 1;
}

int SplitBarAtTick(MusicDocument* document, std::vector<MeasureFrame>* frames, int32_t tick) {
  Partition score = document->currentScore;
  const int b = GetMesureAtTime(score, tick);
  if (b < 0) return b;
  const int32_t start = GetMesureStartTime(score, b);
  if (tick == start) return b;
  // With the table full the bar stays whole and its own index is returned, so the caller's change
  // lands at the start of that bar.
  if ((*score)->barTableCount >= kMaxMesures) return b;
  // The end and the signature must be read before the insertion and the shortening below.
  // Splitting a 4/4 bar that starts at 0 at tick 40320 leaves 120960 ticks, 3/4, for the new bar
  // and 1/4 for the first.
  const int64_t end = static_cast<int64_t>(start) + GetMesureLength(score, b);
  TimeSignature info;
  GetMesureInfo(score, b, &info);
  TimeSignature rest;
  TimeSignatureForLength(end - tick, info.denominator, &rest);
  if (!InsertMesuresInScore(score, b + 1, 1, true, &rest)) return -1;
  ClearShownChanges(score, b + 1);
  AddRenvoi(score, kSplitMarkTemplate, b + 1, true, false);
  MoveEndMarksToNextBar(score, b);
  // The reference is taken after the insertion, which changes the bar table, and is used up before
  // the next engine call.
  MesureRecord& bar = MesureTable((*score)->barTables[0])[b];
  bar.continuesIntoNext = 1;
  bar.keepWithNext = 1;
  bar.systemBreak = 0;
  bar.pageBreak = 0;
  SetMesureNotCounted(score, b + 1);
  TimeSignature first;
  TimeSignatureForLength(tick - start, info.denominator, &first);
  // Only the real numbers are replaced; the rest of `info` goes back as it was read from the whole
  // bar.
  info.numerator = first.numerator;
  info.denominator = first.denominator;
  SetTimeSignature(score, b, &info, 1, true);
  // The bars behind the split have moved up by one, so the frames' bar numbers have to follow
  // before another event uses them.
  ShiftMeasureFrameBars(frames, b + 1);
  // Times are brought up to date at once, since the next split looks its bar up by tick.
  RequestUpdate(score, kUpdateTimes);
  UpdatePartition(score, kUpdateTimes);
  return b + 1;
}
