// Structural edits of a score's bars: appending, inserting and deleting
// bars, their numbering and defaults, the simple time-signature setter, the
// bar-count check, and the object repairs those edits need.
#include <algorithm>
#include <climits>
#include <cstring>

#include "engine/model/score_model.h"
#include "toolbox/core/log.h"

// The bar-count check runs while this is above zero. InsertMesuresInScore and DeleteMesures lower
// it for the length of their edit, because the tables then already have their new size while
// barsInUse still has the old one.
int16_t gCheckNbMesuresCounter = 1;

namespace {

// The pointer leads into a relocatable block, so it has to be fetched again after a call that can
// resize the table, as AppendMesures does.
MesureRecord* Bars(Partition score) { return MesureTable((*score)->barTables[0]); }

// A signature that gives no positive length counts as one whole note, so the start ticks built
// from this sum still move forward from bar to bar.
int32_t SignatureLength(const TimeSignature& sig) {
  int64_t ticks = TimeSignatureTicks(sig.numerator, sig.denominator);
  return ticks > 0 ? static_cast<int32_t>(ticks) : TICKS_PER_WHOLE;
}

// The bar whose widths and extras new bars copy: the bar itself, or before
// a not-counted bar the bar it continues.
int TemplateBar(const MesureRecord* bars, int d) {
  while (d > 0 && bars[d].notCounted && bars[d - 1].keepWithNext) --d;
  return d;
}

}  // namespace

// Compares barsInUse with the stored count, with the real size of the base table and with the
// tables of the document's variants. It reports differences and corrects nothing. The variants are
// looked at when this score is the document's current one.
void CheckNbMesures(Partition score) {
  if (gCheckNbMesuresCounter <= 0 || !score) return;
  int n = (*score)->barsInUse;
  if ((*score)->barTableCount != n) ReportAlert("CheckNbMesures : incoherence 1");
  if (MesureTableCount((*score)->barTables[0]) != n) ReportAlert("CheckNbMesures : incoherence 2");
  MusicDocument* document = (*score)->document;
  if (!document || document->currentScore != score || CountVariants(document) == 0) return;
  // The walk starts at -1, so that index is asked for as well; the current variant is passed over,
  // and an index without a variant is skipped.
  for (int i = -1, count = CountVariants(document); i < count; ++i) {
    if (i == document->currentVariant) continue;
    const DocumentVariant* v = GetVariant(document, i);
    if (!v) continue;
    if (v->barCount != n) ReportAlert("CheckNbMesures : incoherence 3");
    if (MesureTableCount(v->barTable) != n) ReportAlert("CheckNbMesures : incoherence 4");
  }
}

// Grows the base table of one score by n bars modelled on its last bar. A bad n or a table that
// would pass kMaxMesures is refused before anything changes. barsInUse is left alone, so a caller
// that wants the new bars in use must raise it.
bool AppendMesures(Partition score, int n) {
  if (n <= 0) return false;
  int count = (*score)->barTableCount;
  if (count + n > kMaxMesures) return false;
  if (!(*score)->barTables[0]) {
    (*score)->barTables[0] = NewHandleClear(0);
    if (!(*score)->barTables[0]) return false;
  }
  // The resize can move the block, so the bars pointer is taken after it, and MemError is read at
  // once, before another memory call can replace its result.
  SetHandleSize((*score)->barTables[0], (count + n) * static_cast<Size>(sizeof(MesureRecord)));
  if (MemError() != noErr) return false;
  MesureRecord* bars = Bars(score);
  // The added bytes have undefined contents; clearing them gives 0 to the fields that are not set
  // further down.
  std::memset(bars + count, 0, n * sizeof(MesureRecord));
  int64_t end = 0;
  if (count > 0) {
    int last = count - 1;
    // The end of the last bar comes from its own signature, while widths and signature of the new
    // bars come from the template bar, which may be an earlier one.
    end = static_cast<int64_t>(bars[last].startTick) + SignatureLength(bars[last].timeSignature);
    const MesureRecord& model = bars[TemplateBar(bars, last)];
    TimeSignature sig = model.timeSignature;
    // A bar can last differently from the signature it shows. New bars take the shown one: after a
    // bar counted as 1/4 but shown as 4/4 come full 4/4 bars, and shown numerators 3 and 2 over 8
    // give 5/8. The counted values stay when the shown ones give no length.
    if (sig.shownDenominator > 0) {
      int32_t shown = sig.shownNumerator + sig.shownNumerator2;
      if (TimeSignatureTicks(shown, sig.shownDenominator) > 0) {
        sig.numerator = static_cast<int16_t>(shown);
        sig.denominator = sig.shownDenominator;
      }
    }
    for (int i = count; i < count + n; ++i) {
      bars[i].widthPerMille = model.widthPerMille;
      bars[i].timeSignature = sig;
      bars[i].leadingExtra = model.leadingExtra;
      bars[i].trailingExtra = model.trailingExtra;
    }
  }
  (*score)->barTableCount = static_cast<int16_t>(count + n);
  // An empty table has no bar to copy, so the new bars get the defaults. barTableCount must be
  // raised before this point, because these helpers clip their range to it and would otherwise
  // touch no bar.
  if (count == 0) {
    ResetMesureExtras(score, count, n);
    ResetMesureWidths(score, count, n);
    CopyTimeSignatureForward(score, count, n);
    bars = Bars(score);
  }
  for (int i = count; i < count + n; ++i) {
    // The running end is kept in 64 bits and the stored tick is capped at INT32_MAX, so a very
    // long score cannot wrap to negative starts.
    bars[i].startTick = static_cast<int32_t>(std::min<int64_t>(end, INT32_MAX));
    end += SignatureLength(bars[i].timeSignature);
    // The new bars carry on the signature before them, so none of them announces a signature or
    // keeps a layout mark.
    bars[i].timeSigExplicit = 0;
    bars[i].startsSystem = 0;
    bars[i].layoutMark = 0;
  }
  RequestUpdate(score, kUpdateMesures | kUpdatePages);
  return true;
}

// Adds n bars at the end of the table in the variants that EditBarsInEveryVariant visits. Both
// limits, number of bars and total time, are tested beforehand, so a refusal leaves the tables
// untouched. barsInUse is not changed here.
bool InsertMesures(Partition score, int n) {
  if (!score || n <= 0) return false;
  // The sum is made in 64 bits, since a huge n could overflow int and slip under the limit.
  if ((*score)->barTableCount + static_cast<int64_t>(n) > kMaxMesures) {
    ReportError("%d bars refused: a score has at most %d bars", n, kMaxMesures);
    return false;
  }
  MesureRecord* bars = Bars(score);
  int count = (*score)->barTableCount;
  if (count > 0 && bars) {
    const MesureRecord& last = bars[count - 1];
    int64_t end = static_cast<int64_t>(last.startTick) + SignatureLength(last.timeSignature);
    // Start ticks are 32-bit, so the end of the last bar plus n bars of the same length has to
    // stay within INT32_MAX.
    if (end + static_cast<int64_t>(n) * SignatureLength(last.timeSignature) > INT32_MAX) {
      ReportError("%d bars refused: the score would last longer than its time can count", n);
      return false;
    }
  }
  if (gCheckNbMesuresCounter > 0) --gCheckNbMesuresCounter;
  bool done = EditBarsInEveryVariant(
      score,
      [](Partition s, void* context) {
        // The count travels through the untyped context pointer, and the bars are renumbered for
        // the table just edited.
        bool appended = AppendMesures(s, *static_cast<int*>(context));
        NumberMesures(s);
        return appended;
      },
      &n);
  RequestUpdate(score, kUpdateMesures | kUpdatePages | kUpdateTimes);
  ReportMemError();
  CheckNbMesures(score);
  return done;
}

// Inserts bars into one table by appending n bars and shifting the tail over them. A negative
// position becomes 0, and a position past the end leaves the new bars where they were appended.
// barsInUse stays with the caller, since this runs once per visited variant.
bool InsertMesuresAt(Partition score, int a, int n, bool withSignature, const TimeSignature* sig) {
  int oldCount = (*score)->barTableCount;
  if (a < 0) a = 0;
  if (!AppendMesures(score, n)) return false;
  int count = (*score)->barTableCount;
  MesureRecord* bars = Bars(score);
  if (a < oldCount) {
    // Source and target overlap, which memmove allows. With 5 bars, a = 2 and n = 2, bars 2 to 4
    // move to 4 to 6, and slots 2 and 3 still hold their old contents until the loop below
    // rewrites them.
    std::memmove(bars + a + n, bars + a, (oldCount - a) * sizeof(MesureRecord));
    // The old starts of the shifted bars no longer hold; they are set to -1, and kUpdateTimes is
    // requested below.
    for (int i = a + n; i < count; ++i) bars[i].startTick = -1;
  } else {
    a = count - n;
  }
  for (int d = a; d < a + n; ++d) {
    MesureRecord& bar = bars[d];
    bar.systemBreak = bar.keepWithNext = bar.pageBreak = bar.flag6 = 0;
    if (d > 0) {
      // Widths and extras follow the bar before, or the bar which that one continues. At position
      // 0 there is no bar before, so the slot keeps the widths it already holds.
      const MesureRecord& model = bars[TemplateBar(bars, d - 1)];
      bar.leadingExtra = model.leadingExtra;
      bar.trailingExtra = model.trailingExtra;
      bar.widthPerMille = model.widthPerMille;
    }
    if (withSignature && sig) bar.timeSignature = *sig;
    bar.timeSigExplicit = 0;
  }
  if (withSignature && sig) {
    // Compares the shown signature at both edges of the insertion. New 3/4 bars between 4/4 bars
    // mark the first new bar and the first bar after them; between 3/4 bars neither gets a mark.
    // The first bar of the score is marked in any case.
    auto differs = [&](int b) {
      return bars[b].timeSignature.shownNumerator != sig->shownNumerator ||
             bars[b].timeSignature.shownDenominator != sig->shownDenominator;
    };
    if (a == 0 || differs(a - 1)) bars[a].timeSigExplicit = 1;
    if (a + n < count && differs(a + n)) bars[a + n].timeSigExplicit = 1;
  } else if (a == 0 && count > 1) {
    bars[1].timeSigExplicit = 0;
  }
  RequestUpdate(score, kUpdateMesures | kUpdatePages | kUpdateTimes);
  NumberMesures(score);
  return true;
}

// The insertion for the whole score: the tables of the variants first, then barsInUse, then the
// time and count updates, and the consistency check last. A sig pointer must stay valid until the
// call returns.
bool InsertMesuresInScore(Partition score, int a, int n, bool withSignature, const TimeSignature* sig) {
  if (!score || n <= 0) return false;
  if ((*score)->barTableCount + static_cast<int64_t>(n) > kMaxMesures) {
    ReportError("%d bars refused: a score has at most %d bars", n, kMaxMesures);
    return false;
  }
  // Packs the arguments behind the single context pointer. It lives on this stack frame, which is
  // enough because it is used during the call below.
  struct Insertion {
    int a, n;
    bool withSignature;
    const TimeSignature* sig;
  } insertion{a, n, withSignature, sig};
  --gCheckNbMesuresCounter;
  bool done = EditBarsInEveryVariant(
      score,
      [](Partition s, void* context) {
        const Insertion& c = *static_cast<Insertion*>(context);
        return InsertMesuresAt(s, c.a, c.n, c.withSignature, c.sig);
      },
      &insertion);
  ++gCheckNbMesuresCounter;
  // Raised here and not in the callback, which runs for more than one variant and would add n
  // several times. A failed edit leaves it as it was.
  if (done) (*score)->barsInUse = static_cast<int16_t>((*score)->barsInUse + n);
  RequestUpdate(score, kUpdateTimes);
  UpdatePartition(score, kUpdateTimes);
  UpdateMesureCount(score, false);
  CheckNbMesures(score);
  return done;
}

// Removes bars from one table. The range is clipped to the table: with 8 bars, a = 6 and n = 5
// remove two bars and move nothing. A start outside the table is ignored.
void DeleteMesuresAt(Partition score, int a, int n) {
  int count = (*score)->barTableCount;
  if (a < 0 || a >= count || n <= 0) return;
  n = std::min(n, count - a);
  MesureRecord* bars = Bars(score);
  std::memmove(bars + a, bars + a + n, (count - a - n) * sizeof(MesureRecord));
  (*score)->barTableCount = static_cast<int16_t>(count - n);
  // Shrinking comes after the move, because it cuts off the end of the block, where the bars to be
  // kept stood before.
  SetHandleSize((*score)->barTables[0], (count - n) * static_cast<Size>(sizeof(MesureRecord)));
  RequestUpdate(score, kUpdateMesures | kUpdatePages | kUpdateTimes);
  NumberMesures(score);
}

// Deletes bars from the score and its variants together with the graphics and chord grid lines
// tied to them, and then repeats the update sequence of InsertMesuresInScore.
void DeleteMesures(Partition score, int a, int n) {
  if (!score) return;
  int count = (*score)->barTableCount;
  if (a < 0 || a >= count || n <= 0) return;
  n = std::min(n, count - a);
  // After the clipping this is reached only from bar 0 with the whole table selected. A score
  // keeps at least one bar: with 8 bars all in use, n becomes 7 and the last one remains. With a
  // single bar n becomes 0 and nothing is deleted.
  if (n >= count) n = (*score)->barsInUse - 1;
  if (n <= 0) return;
  // The staves' pictures go once, by the bars as they are before any variant's table changes.
  for (int s = 0; s < (*score)->porteeCount; ++s) DeleteStaffGraphicsInRange((*score)->portees[s], a, n);
  // Like the staff graphics, the grid lines are removed while a and n still refer to the old bars.
  DeleteScoreChordGridLines(score, a, n);
  int range[2] = {a, n};
  --gCheckNbMesuresCounter;
  EditBarsInEveryVariant(
      score,
      [](Partition s, void* context) {
        const int* r = static_cast<int*>(context);
        DeleteMesuresAt(s, r[0], r[1]);
        return true;
      },
      range);
  ++gCheckNbMesuresCounter;
  (*score)->barsInUse = static_cast<int16_t>(std::max((*score)->barsInUse - n, 1));
  RequestUpdate(score, kUpdateTimes);
  UpdatePartition(score, kUpdateTimes);
  UpdateMesureCount(score, false);
  CheckNbMesures(score);
}

// An explicit number restarts the count at its bar. A not-counted bar uses up no number: three
// bars with the middle one not counted show 1, 0, 2, or 1, 2, 2 when the middle one has
// numberWhenNotCounted.
void NumberMesures(Partition score) {
  MesureRecord* bars = Bars(score);
  int count = std::min<int>((*score)->barTableCount, MesureTableCount((*score)->barTables[0]));
  int r = 1;
  for (int i = 0; i < count; ++i) {
    MesureRecord& bar = bars[i];
    if (bar.explicitNumber != 0) r = bar.explicitNumber;
    if (!bar.notCounted) {
      bar.displayNumber = static_cast<int16_t>(r);
      ++r;
    } else {
      bar.displayNumber = static_cast<int16_t>(bar.numberWhenNotCounted ? r : 0);
    }
    // Hiding sets the shown number to 0 after the count has moved on, so the bars that follow keep
    // their numbers.
    if (bar.numberHidden) bar.displayNumber = 0;
  }
}

namespace {

// Bars a .. a + n - 1, clipped to the table.
template <typename Edit>
void ForBars(Partition score, int a, int n, Edit edit) {
  MesureRecord* bars = Bars(score);
  // The smaller of stored count and real table size bounds the walk, so a mismatch cannot lead
  // past the block. The update is requested even if clipping leaves no bar to edit.
  int count = std::min<int>((*score)->barTableCount, MesureTableCount((*score)->barTables[0]));
  for (int i = std::max(a, 0); i < std::min(a + n, count); ++i) edit(bars, i);
  RequestUpdate(score, kUpdateMesures | kUpdatePages);
}

}  // namespace

// 1000 per mille is the unscaled width; the break and keep flags of the bars go as well.
void ResetMesureWidths(Partition score, int a, int n) {
  ForBars(score, a, n, [](MesureRecord* bars, int i) {
    bars[i].widthPerMille = 1000;
    bars[i].systemBreak = bars[i].keepWithNext = bars[i].pageBreak = bars[i].flag6 = 0;
  });
}

void ResetMesureExtras(Partition score, int a, int n) {
  ForBars(score, a, n, [](MesureRecord* bars, int i) {
    bars[i].leadingExtra = 16;
    bars[i].trailingExtra = 0;
  });
}

// The source, bar a - 1, lies outside the range, so it does not change while its signature is
// copied to the bars. A range starting at bar 0 has no source and gets the default signature.
void CopyTimeSignatureForward(Partition score, int a, int n) {
  ForBars(score, a, n, [a](MesureRecord* bars, int i) {
    if (a >= 1)
      bars[i].timeSignature = bars[a - 1].timeSignature;
    else
      DefaultTimeSignature(&bars[i].timeSignature);
  });
}

// Builds a signature whose shown and counted values agree and passes it to SetTimeSignature.
// Values beyond 16 bits are refused first, because the casts below would turn them into other
// numbers.
bool SetSimpleTimeSignature(Partition score, int a, int numerator, int denominator) {
  if (numerator < INT16_MIN || numerator > INT16_MAX || denominator < INT16_MIN ||
      denominator > INT16_MAX) {
    ReportError("Time signature %d/%d refused: its bars would not fit in the score's time",
                numerator, denominator);
    return false;
  }
  TimeSignature sig;
  // Clearing the record also leaves shownNumerator2 at 0, so the shown numerator is a single
  // number.
  std::memset(&sig, 0, sizeof sig);
  sig.numerator = static_cast<int16_t>(numerator);
  sig.denominator = static_cast<int16_t>(denominator);
  sig.shownNumerator = sig.numerator;
  sig.shownDenominator = sig.denominator;
  sig.flagA = 1;
  InitBeatGroupMask(numerator, sig.beatGroupMask);
  sig.flagB = (numerator == 4 && denominator == 4) ? 1 : 0;
  return SetTimeSignature(score, a, &sig, 1, true);
}

// A bar past the table makes the table grow to reach it: with 8 bars and a = 10, three bars are
// added. The bars pointer is fetched after that growth.
void ClearTrailingExtra(Partition score, int a) {
  if (a < 0 || a >= kMaxMesures) return;
  if (a >= (*score)->barTableCount && !InsertMesures(score, a - (*score)->barTableCount + 1)) return;
  Bars(score)[a].trailingExtra = 0;
  RequestUpdate(score, kUpdateMesures | kUpdatePages);
}

// Here the limit is barsInUse, unlike in ClearTrailingExtra, so the table grows only when it is
// shorter than the bars in use.
void ClearLeadingExtra(Partition score, int a) {
  if (a < 0 || a >= (*score)->barsInUse) return;
  if (a >= (*score)->barTableCount && !InsertMesures(score, a - (*score)->barTableCount + 1)) return;
  Bars(score)[a].leadingExtra = 0;
  RequestUpdate(score, kUpdateMesures | kUpdatePages);
}

// The per mille left for the notes once the trailing width is taken off. For widthPerMille 1000,
// trailingWidth 20 and a natural width of 200 it is 1000 - 100 - 0.001 = 899.999. When nothing
// positive is left, 10 is returned, so the factor stays above zero.
float MesureSpacingFactor(const MesureRecord* bar) {
  int32_t w = TicksToWidth(SignatureLength(bar->timeSignature));
  if (w > 0) {
    float factor = static_cast<float>(bar->widthPerMille) -
                   static_cast<float>(bar->trailingWidth) * 1000.0f / static_cast<float>(w) - 0.001f;
    if (factor > 0) return factor;
  }
  return 10.0f;
}

// Cuts a note or rest in two: one of duration 30 starting at 100 with a first length of 10 becomes
// 10 ticks at 100 and 20 ticks at 110. Objects below kRestPitch and cuts that do not fall strictly
// inside the object are refused before the staff changes.
bool SplitObjetAtBarLine(Portee staff, int i, int32_t splitLength) {
  if (!staff || i < 0 || i >= (*staff)->objectCount) return false;
  PorteeObjet original = Objets(staff)[i];
  if (original.pitch < kRestPitch) return false;
  int32_t g = splitLength;
  // The stored length lies inside a byte field at an offset that need not be aligned for an
  // int32_t, hence the byte copy.
  if (splitLength <= 0) std::memcpy(&g, original.display + 2, sizeof g);
  int32_t d = original.duration;
  if (g <= 0 || g >= d) return false;
  int32_t s = GetObjetTime(staff, i);
  bool rest = original.pitch == kRestPitch;
  // The second piece goes into the timeline at the bar line, where it joins
  // whatever starts there; a rest goes in as a note so that it is kept.
  PorteeObjet piece = original;
  piece.duration = d - g;
  // The attached record stays with the first part; two objects with the same index would share one
  // record.
  piece.paramIndex = -1;
  piece.startCache = -1;
  if (rest) piece.pitch = 127;
  // The first part is found again by a mark no numbered object carries.
  constexpr int32_t kSplitMark = INT32_MIN;
  // The insertion can shift indices and move the object block, so index i cannot be relied on
  // afterwards. The mark finds the object again, and its real sequence and paramIndex wait in the
  // local copy.
  Objets(staff)[i].sequence = kSplitMark;
  Objets(staff)[i].paramIndex = -1;
  int index = InsertObjetAtTime(staff, &piece, s + g);
  int first = -1;
  for (int j = 0; j < (*staff)->objectCount; ++j)
    if (Objets(staff)[j].sequence == kSplitMark) first = j;
  if (index >= 0) {
    Objets(staff)[index].touched = 1;
    if (rest) Objets(staff)[index].pitch = kRestPitch;
  }
  // If the first part did not survive the insertion, the second one takes over the attached
  // record, which would otherwise have no object.
  if (first < 0) {
    if (index >= 0) Objets(staff)[index].paramIndex = original.paramIndex;
    return index >= 0;
  }
  PorteeObjet& part = Objets(staff)[first];
  part.sequence = original.sequence;
  part.paramIndex = original.paramIndex;
  // Nothing was inserted, and the first part has its sequence and record back and still its full
  // duration.
  if (index < 0) return false;
  // The first part ends at the bar line and, for a note, ties on; the rest
  // that held the chord's step to the bar line is no longer needed.
  part.duration = g;
  if (!rest) part.flags |= kTiedOnward;
  // The shorter duration makes cached times from here on stale, and the chord is sorted again
  // because the length of a member changed.
  InvalidateObjetTimes(staff, first);
  SortChordMembers(staff, first);
  return true;
}

namespace {

// The length of the object's figures from its start, figure by figure, up
// to the bar line or the object's end.
int32_t FiguresUpTo(Partition score, const PorteeObjet& object, int32_t start, int32_t barLine,
                    FigureLengthRoutine figureLength) {
  if (!figureLength) return barLine - start;
  int64_t g = 0;
  while (g < object.duration && start + g < barLine) {
    int32_t f = figureLength(score, object.pitch, static_cast<int32_t>(start + g),
                             static_cast<int32_t>(object.duration - g));
    // A figure of no length would keep g where it is and the loop would not end.
    if (f <= 0) break;
    g += f;
  }
  return static_cast<int32_t>(g);
}

}  // namespace

// Cuts the objects that sound across the start of bar b, staff by staff. A cut changes indices, so
// after each one the walk over the staff begins again from its first object.
void SplitObjetsAtBar(Partition score, int b, FigureLengthRoutine figureLength) {
  int32_t t = GetMesureStartTime(score, b);
  for (int s = 0; s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    for (bool split = true; split;) {
      split = false;
      for (int i = 0; i < (*staff)->objectCount; ++i) {
        int32_t start = GetObjetTime(staff, i);
        // Objects stand in time order, so the rest of the staff starts at or after the bar line
        // too.
        if (start >= t) break;
        const PorteeObjet& object = Objets(staff)[i];
        // An object ending exactly on the bar line does not cross it. The sum is widened because
        // start and duration together could exceed 32 bits.
        if (static_cast<int64_t>(start) + object.duration <= t) continue;
        int32_t g = FiguresUpTo(score, object, start, t, figureLength);
        if (g > 0 && g < object.duration && SplitObjetAtBarLine(staff, i, g)) {
          split = true;
          break;
        }
      }
    }
  }
}

// Removes a rest standing as last member of a chord. The last member carries the chord's step to
// the next object, so a rest shorter than the note before it first has to take up time from the
// rests that follow.
void RemoveRestsInChords(Portee staff, int a, int b) {
  for (int c = std::max(a, 0); c < std::min(b, (*staff)->objectCount); ++c) {
    // kChordNext links a member to the one after it, so k stops at the last member of the chord.
    int k = c;
    while (k < (*staff)->objectCount - 1 && (Objets(staff)[k].flags & kChordNext)) ++k;
    if (k == c || Objets(staff)[k].pitch != kRestPitch) {
      c = k;
      continue;
    }
    int32_t f = Objets(staff)[k - 1].duration;
    int32_t g = Objets(staff)[k].duration;
    while (g < f && k + 1 < (*staff)->objectCount) {
      PorteeObjet& next = Objets(staff)[k + 1];
      if (next.pitch != kRestPitch || (next.flags & kChordNext)) break;
      // Example: a note of 40 with a rest of 10, then rests of 10 and 50. The first is swallowed,
      // g = 20; the second is cut to 20 + 50 - 40 = 30 and g = 40. The time stays 70: a step of 40
      // and a rest of 30.
      if (g + next.duration <= f) {
        g += next.duration;
        DeleteObjet(staff, k + 1);
      } else {
        next.duration = g + next.duration - f;
        g = f;
      }
    }
    if (g >= f) {
      DeleteObjet(staff, k);
      // The member before the deleted rest is now the last one; with its flag left on, it would
      // pull the next object into the chord.
      Objets(staff)[k - 1].flags &= static_cast<uint8_t>(~kChordNext);
      --b;
      // The loop's increment then lands on k, the object that moved into the place of the deleted
      // rest.
      c = k - 1;
    } else {
      // Too few rests followed, so the chord keeps its rest, lengthened by what was swallowed, and
      // later objects keep their times.
      Objets(staff)[k].duration = g;
      InvalidateObjetTimes(staff, k);
      c = k;
    }
  }
}
