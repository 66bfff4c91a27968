// Durations turned into note figures: the figure forms are tried plain,
// dotted, in the object's tuplet and as a triplet, and a duration that no
// single figure shows, or that runs over a bar line, becomes a run of them.
#include "engine/layout/note_figures.h"

#include <algorithm>
#include <cstring>

#include "engine/model/staff_objects.h"
#include "engine/model/time_model.h"
#include "toolbox/core/memory.h"

namespace {

// These three values are 3/2, 7/4 and 2/3 of 645120 ticks. They can be halved many times before
// turning odd, which FitFigure relies on.
constexpr int32_t kDottedFourWholes = 967680;
constexpr int32_t kDoubleDottedFourWholes = 1128960;
constexpr int32_t kTripletFourWholes = 430080;
// The high half-byte multiplies and the low one divides: 2 and 3 make each figure last two thirds
// of its plain value.
constexpr uint8_t kTripletRatio = 0x23;

bool IsSpecial(int pitch) { return pitch == kOneBarRepeatPitch || pitch == kTwoBarRepeatPitch; }

// Appends one record; a record the handle cannot take is left out.
void Append(Handle h, const void* record, Size size) {
  Size old = GetHandleSize(h);
  SetHandleSize(h, old + size);
  if (MemError() == 0) std::memcpy(*h + old, record, size);
}

// Writes into the figure even when the fit fails, so after a chain of attempts the figure holds
// the last one tried.
bool FitForm(int32_t target, int16_t dots, int32_t group, NoteFigure* figure) {
  figure->dotCount = dots;
  return FitFigure(target, group, figure);
}

// Where the bar of the tick ends, over a run of joined bars; the walk stops
// at the end of the base bar table.
int32_t BarLimit(Partition score, int bar, int32_t tick, bool boundByTable) {
  // Steps over bars that continue into the next: if bars 4 and 5 do and bar 6 does not, the limit
  // for bar 4 is the start of bar 7. boundByTable lets this walk run through the whole table
  // instead of the bars in use. A tick past that point gives a negative distance, which the
  // callers treat as no limit.
  int count = (*score)->barTableCount;
  int used = boundByTable ? count : (*score)->barsInUse;
  const MesureRecord* bars = MesureTable((*score)->barTables[0]);
  int tableCount = MesureTableCount((*score)->barTables[0]);
  auto joined = [&](int b) { return b >= 0 && b < tableCount && bars[b].continuesIntoNext; };
  int b = bar;
  if (b < used && joined(b)) {
    ++b;
    while (b < used && joined(b)) ++b;
  }
  if (b >= count) return kNoBarEnd;
  int64_t d = static_cast<int64_t>(GetMesureStartTime(score, b + 1)) - tick;
  return static_cast<int32_t>(std::clamp<int64_t>(d, INT32_MIN, INT32_MAX));
}

}  // namespace

// Halves the group value and the plain value together until the duration no longer exceeds the
// target. From 645120 to a target of 20160 takes five halvings, so the level climbs from -4 to 1
// and the fit is exact.
bool FitFigure(int32_t target, int32_t groupValue, NoteFigure* figure) {
  figure->plainValue = kFourWholes;
  figure->level = -4;
  figure->duration = groupValue;
  while (figure->duration > target) {
    if ((figure->duration & 1) || (figure->plainValue & 1)) break;
    ++figure->level;
    figure->duration /= 2;
    figure->plainValue /= 2;
  }
  // Reached when an odd value stopped the halving. The smallest figure is then cut to the target
  // and counts as a fit, so very short targets and 0 do get a figure.
  if (figure->duration > target) figure->duration = target;
  if (figure->level < 0) ++figure->level;
  if (figure->plainValue == kFourWholes) figure->level = 0;
  return figure->duration == target;
}

void DecomposeDuration(int32_t limit, int32_t length, uint8_t* exact, const uint8_t tuplet[kTupletFieldSize],
                       NoteFigure* figure, int16_t pitch) {
  if (exact) *exact = 0;
  // Repeat signs are never divided: one figure takes the whole length, whatever the limit.
  if (IsSpecial(pitch)) {
    figure->duration = length;
    figure->dotCount = 0;
    std::memcpy(figure->tuplet, tuplet, kTupletFieldSize);
    figure->tuplet[0] = kPlainRatio;
    figure->plainValue = -1;
    figure->level = kRestLevel;
    if (exact) *exact = 1;
    return;
  }
  // The figure may pass neither the limit nor the length. Callers loop over what is left.
  int32_t target = std::min(limit, length);
  int n = tuplet[0] >> 4;
  int a = tuplet[0] & 0x0F;
  // A zero divisor must not reach the divisions below, and a ratio of 1 to 1 is no tuplet.
  bool inTuplet = a != 0 && !(n <= 1 && a <= 1);
  bool found = false;
  if (inTuplet) {
    std::memcpy(figure->tuplet, tuplet, kTupletFieldSize);
    found = FitForm(target, 0, n * kFourWholes / a, figure);
    if (!found && n >= 2 && a >= 2)
      found = FitForm(target, 1, n * kDottedFourWholes / a, figure) ||
              FitForm(target, 2, n * kDoubleDottedFourWholes / a, figure);
  }
  // The order sets the preference: the object's own tuplet first, then plain, dotted and
  // double-dotted, and a triplet only when none of these is exact.
  if (!found) {
    std::memcpy(figure->tuplet, tuplet, kTupletFieldSize);
    figure->tuplet[0] = kPlainRatio;
    found = FitForm(target, 0, kFourWholes, figure) || FitForm(target, 1, kDottedFourWholes, figure) ||
            FitForm(target, 2, kDoubleDottedFourWholes, figure);
    if (!found) {
      figure->tuplet[0] = kTripletRatio;
      found = FitForm(target, 0, kTripletFourWholes, figure);
    }
  }
  if (!found) {
    if (n >= 2 && a >= 2) {
      // Inside a tuplet the longest undotted tuplet figure that fits is taken, and the rest is
      // left to the caller's next piece.
      std::memcpy(figure->tuplet, tuplet, kTupletFieldSize);
      FitForm(target, 0, n * kFourWholes / a, figure);
    } else {
      // Neither form is exact: the one covering more of the target wins.
      figure->tuplet[0] = kPlainRatio;
      // For a target of 100800 the dotted form reaches 60480 and the plain one 80640, so plain
      // wins. For 130000 both have the same plain value, and the dotted 120960 is taken.
      FitForm(target, 1, kDottedFourWholes, figure);
      NoteFigure dotted = *figure;
      FitForm(target, 0, kFourWholes, figure);
      if (dotted.plainValue >= figure->plainValue) *figure = dotted;
    }
  }
  if (pitch < 0) figure->level = kRestLevel;
  // Set when the figure reaches the limit, not when it uses up the length. GetObjetFigures depends
  // on this.
  if (exact && figure->duration == limit) *exact = 1;
}

int32_t GetTicksToMesureEnd(Partition score, int16_t bar, int32_t tick) {
  if (!score) return kNoBarEnd;
  return BarLimit(score, bar, tick, false);
}

// Answers a new handle of object records, one per piece, which the caller must dispose of. It is
// null only when it cannot be allocated, and empty for a bad index or a length of 0. The staff's
// object stays as it is.
Handle SplitObjetAtMesures(Portee staff, int i) {
  Handle pieces = NewHandle(0);
  if (!pieces) return nullptr;
  if (!staff || i < 0 || i >= (*staff)->objectCount) return pieces;
  PorteeObjet copy = Objets(staff)[i];
  int64_t start = GetObjetTime(staff, i);
  copy.startCache = static_cast<int32_t>(start);
  // Objects below the rest pitch are passed on whole as a single piece.
  if (copy.pitch < kRestPitch) {
    Append(pieces, &copy, sizeof copy);
    return pieces;
  }
  int32_t remaining = copy.duration;
  int32_t firstLimit = ObjetFirstFigureLength(copy);
  Partition score = (*staff)->score;
  for (bool first = true; remaining > 0; first = false) {
    int32_t limit = kNoBarEnd;
    if (!(*staff)->metrics.freeDuration && score && start < INT32_MAX) {
      int32_t t = static_cast<int32_t>(start);
      // The bar index is capped because the callee takes 16 bits.
      limit = GetTicksToMesureEnd(score, static_cast<int16_t>(std::min(GetMesureAtTime(score, t), INT16_MAX + 0)), t);
      // Past the largest score no bar line cuts the piece.
      if (limit <= 0) limit = kNoBarEnd;
    }
    // The object's own first figure length can shorten only the first piece; later ones stop at
    // bar lines alone.
    if (first && firstLimit > 0 && firstLimit < limit) limit = firstLimit;
    NoteFigure figure;
    DecomposeDuration(limit, remaining, nullptr, ObjetTuplet(copy), &figure, copy.pitch);
    // Without progress the loop would never end.
    if (figure.duration <= 0) break;
    copy.duration = figure.duration;
    Append(pieces, &copy, sizeof copy);
    start += figure.duration;
    copy.startCache = static_cast<int32_t>(std::min<int64_t>(start, INT32_MAX));
    remaining -= figure.duration;
    // Only the first piece keeps the object's tuplet ratio. This must follow the Append, or that
    // piece would lose it too.
    ObjetTuplet(copy)[0] = kPlainRatio;
  }
  return pieces;
}

// Unlike SplitObjetAtMesures, answers null for a bad index and holds figures instead of objects. A
// negative bar means that no bar line limits them.
Handle GetObjetFigures(Portee staff, int i, int32_t tick, int16_t bar) {
  if (!staff || i < 0 || i >= (*staff)->objectCount) return nullptr;
  const PorteeObjet* objects = Objets(staff);
  const PorteeObjet& object = objects[i];
  int32_t d = object.duration;
  int first = i;
  while (first > 0 && (objects[first - 1].flags & kChordNext)) --first;
  int last = i;
  while (last + 1 < (*staff)->objectCount && (objects[last].flags & kChordNext) &&
         objects[last + 1].duration == d && objects[last + 1].pitch >= 0)
    ++last;
  Partition score = (*staff)->score;
  int32_t g = kNoBarEnd;
  if (bar >= 0 && !(*staff)->metrics.freeDuration && score) g = BarLimit(score, bar, tick, true);
  if (g <= 0) g = kNoBarEnd;
  int32_t l = kNoBarEnd;
  for (int k = first; k <= last; ++k) {
    int32_t f = ObjetFirstFigureLength(objects[k]);
    // Notes of a chord with equal duration and stem direction share the shortest first figure, so
    // that their figures break at the same place.
    if (f > 0 && objects[k].duration == d && (objects[k].flags & kStemDown) == (object.flags & kStemDown))
      l = std::min(l, f);
  }
  Handle figures = NewHandle(0);
  if (!figures) return nullptr;
  uint8_t neutral[kTupletFieldSize];
  std::memcpy(neutral, ObjetTuplet(object), kTupletFieldSize);
  // The object's ratio is neutralised, so only plain, dotted and triplet forms are tried.
  neutral[0] = kPlainRatio;
  int8_t pitch = object.pitch;
  int32_t remaining = d;
  // The loop runs once before it tests the remaining length, so that an
  // object of length 0 still has its one figure.
  do {
    NoteFigure figure;
    uint8_t exact = 0;
    DecomposeDuration(std::min(l, g), remaining, &exact, neutral, &figure, pitch);
    // The first figure ended before the bar line, so the distance to the line shrinks by it: with
    // l 20160 and g 60480 the next figure may last 40320 at most.
    if (exact && l < g) g -= figure.duration;
    l = kNoBarEnd;
    Append(figures, &figure, sizeof figure);
    if (figure.duration <= 0) break;
    remaining -= figure.duration;
  } while (remaining > 0);
  return figures;
}

int FigureCount(Handle figures) {
  return figures ? static_cast<int>(GetHandleSize(figures) / sizeof(NoteFigure)) : 0;
}

// Answers how much of the length one figure can show from this tick, ignoring any tuplet of the
// object. Without a score no bar line limits it.
int32_t FirstFigureLength(Partition score, int8_t pitch, int32_t tick, int32_t length) {
  int32_t limit = kNoBarEnd;
  if (score) {
    int bar = std::min(GetMesureAtTime(score, tick), INT16_MAX + 0);
    limit = GetTicksToMesureEnd(score, static_cast<int16_t>(bar), tick);
    if (limit <= 0) limit = kNoBarEnd;
  }
  uint8_t plain[kTupletFieldSize] = {kPlainRatio};
  NoteFigure figure;
  DecomposeDuration(limit, length, nullptr, plain, &figure, pitch);
  return figure.duration;
}
