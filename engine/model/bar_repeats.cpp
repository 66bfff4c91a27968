/*
 * Writes bar-repeat signs out as real notes on generated playback staves. SplitStaffVoices clears
 * the marks of the staves and runs ExpandBarRepeats on them; for a staff with signs this adds a
 * hidden copy, fills it through FillCopy and lets WriteOutBar put the source notes under the
 * signs. Positions of signs are read from the original staff, but notes are read from the copy, so
 * the copy must be filled first and the bars handled from left to right. The original keeps its
 * signs and is marked through playbackCopy.
 */
#include "engine/model/bar_repeats.h"

#include <algorithm>
#include <cstring>

#include "engine/model/attached_items.h"
#include "engine/model/param_curves.h"
#include "engine/model/play_rules.h"
#include "engine/model/playback_services.h"
#include "engine/model/staff_header.h"
#include "engine/model/staff_objects.h"
#include "engine/model/staves.h"
#include "engine/model/time_model.h"

namespace {

// The link keys of the n-th written repeat are raised by n times this step, so its slurs and ties
// do not join those of the source. Both ends move by the same amount and still match.
constexpr int32_t kLinkKeyStep = 65536;

bool IsSign(const PorteeObjet& o) { return o.pitch <= kOneBarRepeatPitch; }

// The bar number is clamped to the table, so a bar past the end has the last bar's length. A
// missing table or an unusable signature gives a whole note.
int32_t BarLength(Partition score, int t) {
  int count = MesureTableCount((*score)->barTables[0]);
  if (count <= 0) return TICKS_PER_WHOLE;
  const TimeSignature& sig = MesureTable((*score)->barTables[0])[std::clamp(t, 0, count - 1)].timeSignature;
  int64_t length = TimeSignatureTicks(sig.numerator, sig.denominator);
  return length > 0 ? static_cast<int32_t>(length) : TICKS_PER_WHOLE;
}

Handle CopyTable(Handle table) { return table ? CopyHandle(table) : nullptr; }

// Keeps the copy's links among its own notes; links to other staves go.
void RelinkToCopy(Portee copy, int16_t written) {
  for (int i = 0; i < (*copy)->paramEffetCount; ++i) {
    ParamEffet* r = PorteeParamEffet(copy, i);
    struct End {
      int32_t* key;
      int16_t* partner;
    } ends[] = {{&r->slur.endKey, &r->slur.endPartner},
                {&r->tie.endKey, &r->tie.endPartner},
                {&r->slur.startKey, &r->slur.startPartner},
                {&r->tie.startKey, &r->tie.startPartner}};
    for (End& e : ends) {
      // A partner equal to the original staff's index meant a link within that staff, so it now
      // names the copy. Any other link loses its key, and a key of 0 means no link.
      if (*e.partner == written)
        *e.partner = (*copy)->index;
      else
        *e.key = 0;
    }
  }
}

// Fails when the objects cannot be copied or a needed header is missing. Other tables that cannot
// be copied are left out, and the copy goes on without them.
bool FillCopy(Portee staff, Portee copy) {
  PorteeRecord& w = **staff;
  // Generated from the start, so that a copy left half-built by a memory
  // failure still goes with the generated staves.
  (*copy)->owner = kOwnerPlaybackCopy;
  (*copy)->linkIndex = w.index;
  // The new staff may already own an object table; it is released before the handle is
  // overwritten.
  DisposeHandleAndClear(&(*copy)->objects);
  (*copy)->objects = CopyHandle(w.objects);
  if (!(*copy)->objects) return false;
  (*copy)->objectCount = w.objectCount;
  (*copy)->paramEffets = CopyParamEffetTable(w.paramEffets, w.paramEffetCount);
  (*copy)->paramEffetCount = (*copy)->paramEffets ? w.paramEffetCount : 0;
  for (int i = 0; i < (*copy)->objectCount; ++i) {
    PorteeObjet& o = Objets(copy)[i];
    // These objects become rests with unchanged duration, so the notes after them keep their
    // times. Their cached starts are dropped as well.
    if (o.pitch <= kFillerPitch) o.pitch = kRestPitch;
    o.startCache = -1;
  }
  InvalidateObjetTimes(copy, 0);
  (*copy)->flag = w.flag;
  (*copy)->auxiliary = 1;
  if (PorteeSoundRecordCount(staff) > 0 || PorteeParamCurveCount(staff) > 0) {
    PorteeHeader* h = GetPorteeHeader(copy);
    if (!h) return false;
    h->sounds = CopyPorteeSoundRecords(staff);
    // The count is set only if the records were really copied, so it does not promise entries that
    // are not there. The tables below follow the same rule.
    if (h->sounds) h->soundCount = static_cast<int16_t>(PorteeSoundRecordCount(staff));
    h->curves = CopyPorteeParamCurves(staff);
    if (h->curves) h->curveCount = static_cast<int16_t>(PorteeParamCurveCount(staff));
  }
  if (((*copy)->dynamics = CopyTable((*staff)->dynamics))) (*copy)->dynamicsCount = (*staff)->dynamicsCount;
  if (((*copy)->effets = CopyTable((*staff)->effets))) (*copy)->effetCount = (*staff)->effetCount;
  (*copy)->pitched = (*staff)->pitched;
  (*copy)->shown = 0;
  (*copy)->owner = kOwnerPlaybackCopy;
  (*copy)->linkIndex = (*staff)->index;
  (*copy)->linkedCopy = 1;
  (*copy)->instrument = (*staff)->instrument;
  // Comes last, because it needs the copied parameter table in place.
  RelinkToCopy(copy, (*staff)->index);
  return true;
}

// Writes out the notes of the source window S..(S + W - s) of the copy at
// s; false when an insertion failed.
bool WriteOutBar(Portee staff, Portee copy, int sign, int n, int32_t s, int32_t S, int32_t W) {
  // Objects of no length would hold d still while the walk reaches the
  // notes it writes itself: it stops at the end of the source window too.
  const int64_t sourceEnd = int64_t{S} + (W - s);
  int j = GetObjetAtTime(copy, S);
  if (j >= (*copy)->objectCount) return true;
  // Source times are shifted by s - S: with S = 1000 and s = 3000, an object at 1250 is written at
  // 3250.
  int64_t d = int64_t{GetObjetTime(copy, j)} + (s - S);
  while (d < W && j < (*copy)->objectCount && GetObjetTime(copy, j) < sourceEnd) {
    // Taken by value, since an insertion can move the block the object stands in.
    PorteeObjet o = Objets(copy)[j];
    // Rests and signs are not inserted; they just move the target time on.
    if (o.pitch >= 0) {
      if (o.paramIndex >= 0) {
        ParamEffet record;
        if (GetParamEffet(copy, o.paramIndex, &record)) {
          for (int32_t* key : {&record.slur.startKey, &record.slur.endKey, &record.tie.startKey, &record.tie.endKey})
            if (*key != 0) *key += kLinkKeyStep * n;
          // The written note gets a parameter record of its own, as the changed keys would
          // otherwise reach the source note. If no record can be made, index is -1 and the note
          // goes in without one.
          int index = NewPorteeParamEffet(copy);
          if (index >= 0) SetParamEffet(copy, index, &record);
          o.paramIndex = static_cast<int16_t>(index);
        } else {
          o.paramIndex = -1;
        }
        FreeParamEffetSymbols(&record);
      }
      o.startCache = -1;
      int at;
      if ((*copy)->kind == kPorteeGrid) {
        at = AddObjet(copy, &o, static_cast<int32_t>(d));
      } else {
        at = InsertObjetAtTime(copy, &o, static_cast<int32_t>(d));
      }
      if (at < 0) return false;
      const PorteeObjet& mark = Objets(staff)[sign];
      // What is attached to the repeat sign is applied to each note written for it.
      if (mark.paramIndex >= 0) {
        ParamEffet attached;
        if (GetParamEffet(staff, mark.paramIndex, &attached)) SetObjetParamEffet(copy, at, &attached);
        FreeParamEffetSymbols(&attached);
      }
    }
    // Chord members start together, so the time advances only after the last one, which has no
    // kChordNext.
    if (!(o.flags & kChordNext)) d += o.duration;
    ++j;
  }
  return true;
}

}  // namespace

// True also means there was nothing to do: generated, empty or already copied staves, singing
// staves under the voice preference, and staves without signs. False means a staff or memory could
// not be had, or an insertion failed.
bool ExpandBarRepeats(Partition score, Portee staff) {
  if (!score || !staff) return false;
  const PorteeRecord& w = **staff;
  if (w.owner != 0 || w.objectCount <= 0 || w.playbackCopy) return true;
  if (gPlaybackServices.VoicePreference() && w.singing) return true;
  const PorteeObjet* objects = Objets(staff);
  if (std::none_of(objects, objects + w.objectCount, IsSign)) return true;

  // The pending updates are saved and put back, so adding the hidden staff leaves no update
  // request behind.
  const uint16_t pending = (*score)->pending;
  Portee copy = AddPortee(score, (*staff)->kind, 1);
  if (copy) (*copy)->shown = 0;
  (*score)->pending = pending;
  if (!copy) return false;
  (*staff)->playbackCopy = 1;
  if (!FillCopy(staff, copy)) return false;

  const int count = (*staff)->objectCount;
  // E is the end tick of the current source bar, -1 until there is one; B is the number of the bar
  // after it, and n counts the repeats written.
  int32_t E = -1;
  int B = 0;
  int n = 0;
  bool failed = false;
  for (int t = 0; t < (*score)->barsInUse && !failed;) {
    const int32_t s = GetMesureStartTime(score, t);
    int k = GetObjetAtTime(staff, s);
    if (k >= count) break;
    UpdatePartition(score, kUpdateTimes);
    const int32_t L = BarLength(score, t);
    while (k + 1 < count && (Objets(staff)[k].flags & kChordNext) && !IsSign(Objets(staff)[k])) ++k;
    // Capped in 64 bits, so that a bar near the end of the tick range does not wrap.
    const int32_t e = static_cast<int32_t>(std::min<int64_t>(int64_t{s} + L, INT32_MAX));
    // Copied by value, because the staff's objects may move while the copy is being written.
    const PorteeObjet sign = Objets(staff)[k];
    const bool twoBars = sign.pitch == kTwoBarRepeatPitch;
    if (GetObjetTime(staff, k) >= e || !IsSign(sign) || E < 0) {
      // Bar t holds notes (or no source came before it): it is the source.
      E = e;
      B = t + 1;
      ++t;
      continue;
    }
    ++n;
    // A one-bar sign goes back its own bar's length from the source's end. With two-bar signs at
    // bars 2 and 4 after notes in bars 0 and 1, B stays 2 and both take bars 0 and 1.
    const int32_t S = twoBars ? GetMesureStartTime(score, std::max(B - 2, 0)) : E - L;
    const int32_t W = twoBars ? GetMesureStartTime(score, t + 2) : e;
    failed = !WriteOutBar(staff, copy, k, n, s, S, W);
    if (twoBars) {
      t += 2;  // the source stays the bar before the two repeated ones
    } else {
      // The bar just written becomes the next source, so a row of one-bar signs copies from bar to
      // bar.
      E = e;
      B = t + 1;
      ++t;
    }
  }
  return !failed;
}

// The marks are cleared for all staves first, since ExpandBarRepeats skips a staff that still has
// one. The first failure ends the walk, and the staves after it are not expanded.
bool SplitStaffVoices(Partition score) {
  if (!score) return false;
  for (int i = 0; i < (*score)->porteeCount; ++i) (*(*score)->portees[i])->playbackCopy = 0;
  // Copies are appended while the list is walked; they have nothing to expand.
  for (int i = 0; i < (*score)->porteeCount; ++i)
    if (!ExpandBarRepeats(score, (*score)->portees[i])) return false;
  return true;
}
