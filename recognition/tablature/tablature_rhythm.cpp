// A tablature's own rhythm, where no notation part gives it: its columns of
// numbers (the numbers stacked at one x sound together) timed from the
// other parts printed in the same system, which the engraver aligned with
// them by x, or else played one after another.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "recognition/rhythm/rhythm.h"
#include "recognition/rhythm/rhythm_symbols.h"
#include "recognition/tablature/tablature.h"

namespace {

// The finest value a column placed by x alone is given: its spacing tells
// no more than that.
constexpr int32_t kColumnGrid = kQuarterTicks / 4;
// A column this near (in the tablature's line spacings) to another part's
// onset stands under it.
constexpr float kSameOnsetSpacings = 0.5f;

struct Column {
  std::vector<RecSymbol*> notes;
  float left, right;
  float Centre() const { return (left + right) / 2; }
};

// The bar's notes as columns, left to right: a number whose box starts
// within the column's reach joins it.
std::vector<Column> TabColumns(RecBar* bar) {
  std::vector<RecSymbol*> notes;
  for (long i = 0; i < CountSymbols(bar->symbols); ++i)
    if (SymbolAt(bar->symbols, i)->kind == kSymbolNote) notes.push_back(SymbolAt(bar->symbols, i));
  std::stable_sort(notes.begin(), notes.end(),
                   [](const RecSymbol* a, const RecSymbol* b) { return a->boxLeft < b->boxLeft; });
  std::vector<Column> columns;
  for (RecSymbol* note : notes) {
    if (columns.empty() || note->boxLeft > columns.back().right) {
      columns.push_back({{note}, note->boxLeft, note->boxRight});
      continue;
    }
    columns.back().notes.push_back(note);
    columns.back().right = std::max(columns.back().right, note->boxRight);
  }
  return columns;
}

// Whether the other part's bar stands in the same system as the tablature's.
bool InSameSystem(const RecBar& bar, const RecBar& tabBar) {
  return bar.pageIndex == tabBar.pageIndex && bar.xRight > tabBar.xLeft && bar.xLeft < tabBar.xRight;
}

// A bar whose notes and rests add up to its expected length.
bool FillsItsLength(const RecBar& bar) {
  return bar.expectedDuration > 0 && bar.physicalDuration == bar.expectedDuration;
}

// The onsets (page x of the symbol's middle, time in the bar) of the other
// parts' bars at this index that stand in the same system and add up.
TimeMap SystemOnsets(PDFDocument* document, const RecPart& tabPart, long barIndex, const RecBar& tabBar) {
  TimeMap onsets;
  for (long p = 0; p < CountPartRecords(document->parts); ++p) {
    RecPart* part = PartAt(document->parts, p);
    const RecBar* bar = part == &tabPart || part->isTablature ? nullptr : PartBar(part, barIndex);
    if (!bar || !InSameSystem(*bar, tabBar) || !FillsItsLength(*bar)) continue;
    for (long i = 0; i < CountSymbols(bar->symbols); ++i) {
      const RecSymbol& s = *SymbolAt(bar->symbols, i);
      // A whole-bar rest stands in the bar's middle, not at its onset.
      if (IsTimedNote(s) && !(s.kind == kSymbolRest && s.displayedDuration >= kHalfTicks))
        AddTimeMapEntry(&onsets, s.TimeInBar, (s.boxLeft + s.boxRight) / 2);
    }
  }
  return onsets;
}

// Per bar index, the bar length of the time signature in force (the last
// one printed at or before it in any part), else of the first one printed
// after it: a tablature printed before the notation's first time signature
// (its own staff shows none) is in that metre. A score that prints no time
// signature takes the lengths of the notation bars its notes fill. 0 when
// there is neither.
std::vector<int32_t> MetreLengths(PDFDocument* document, long barCount) {
  std::vector<int32_t> lengths(static_cast<size_t>(barCount), 0);
  bool signed_ = false;
  for (int pass = 0; pass < 2 && !signed_; ++pass) {
    for (long p = 0; p < CountPartRecords(document->parts); ++p) {
      RecPart* part = PartAt(document->parts, p);
      for (long b = 0; b < std::min(barCount, CountBarRecords(part->bars)); ++b) {
        const RecBar& bar = *BarAt(part->bars, b);
        if (pass == 1) {
          if (!part->isTablature && FillsItsLength(bar) && !bar.hasMeasureRest)
            lengths[size_t(b)] = bar.expectedDuration;
          continue;
        }
        for (long i = 0; i < CountSymbols(bar.symbols); ++i) {
          const RecSymbol& s = *SymbolAt(bar.symbols, i);
          const int32_t length = s.kind == kSymbolTimeSignature ? TimeSignatureLength(s.timeSignature) : 0;
          if (length == 0) continue;
          lengths[size_t(b)] = length;
          signed_ = true;
        }
      }
    }
  }
  int32_t inForce = 0;
  for (int32_t& length : lengths) length = inForce = length > 0 ? length : inForce;
  const auto first = std::find_if(lengths.begin(), lengths.end(), [](int32_t l) { return l > 0; });
  if (first != lengths.end()) std::fill(lengths.begin(), first, *first);
  return lengths;
}

// The tablature bar's length: that of another part's bar of the system
// whose notes fill it (a pickup bar too), else the time signature's, else
// the one the correction gave it.
int32_t TabBarLength(PDFDocument* document, const RecPart& tabPart, long barIndex, const RecBar& tabBar,
                     int32_t signatureLength) {
  for (long p = 0; p < CountPartRecords(document->parts); ++p) {
    RecPart* part = PartAt(document->parts, p);
    const RecBar* bar = part == &tabPart || part->isTablature ? nullptr : PartBar(part, barIndex);
    if (bar && InSameSystem(*bar, tabBar) && FillsItsLength(*bar) && !bar->hasMeasureRest)
      return bar->expectedDuration;
  }
  return signatureLength > 0 ? signatureLength : tabBar.expectedDuration;
}

// The time of a column between two onsets, in proportion to x, on the
// column grid and strictly between them when the gap leaves room.
int32_t TimeBetween(const TimeMapEntry& left, const TimeMapEntry& right, float x) {
  if (!(right.x > left.x) || right.time <= left.time) return left.time;
  const double share = std::clamp(double(x - left.x) / double(right.x - left.x), 0.0, 1.0);
  const double time = left.time + share * (right.time - left.time);
  int64_t snapped = int64_t(std::llround(time / kColumnGrid)) * kColumnGrid;
  if (right.time - left.time >= 2 * kColumnGrid)
    snapped = std::clamp<int64_t>(snapped, int64_t{left.time} + kColumnGrid, int64_t{right.time} - kColumnGrid);
  return ClampToInt32(snapped);
}

// The columns standing between two onsets (their x in order) share the
// time between them on the column grid: the shares of time closest, gap by
// gap, to the shares of x that the gaps between the onsets and the columns
// take (least squares). Empty when the time does not fall on the grid or
// leaves less than one grid step to each gap.
std::vector<int32_t> ShareBetween(const TimeMapEntry& left, const TimeMapEntry& right, const std::vector<float>& xs) {
  constexpr long kMostSteps = 256;
  const int64_t span = int64_t{right.time} - left.time;
  const long gaps = long(xs.size()) + 1;
  const long steps = long(span / kColumnGrid);
  const double width = double(right.x) - left.x;
  if (span % kColumnGrid != 0 || steps < gaps || steps > kMostSteps || !(width > 0)) return {};
  std::vector<double> share(static_cast<size_t>(gaps));
  for (long g = 0; g < gaps; ++g) {
    const double from = g == 0 ? left.x : xs[size_t(g - 1)], to = g + 1 == gaps ? right.x : xs[size_t(g)];
    share[size_t(g)] = (to - from) / width;
  }
  // cost[g][u]: the least error of the first g gaps using u steps.
  const double kNone = std::numeric_limits<double>::infinity();
  std::vector<std::vector<double>> cost(size_t(gaps + 1), std::vector<double>(size_t(steps + 1), kNone));
  std::vector<std::vector<long>> taken(size_t(gaps + 1), std::vector<long>(size_t(steps + 1), 0));
  cost[0][0] = 0;
  for (long g = 0; g < gaps; ++g)
    for (long u = g; u <= steps; ++u) {
      if (cost[size_t(g)][size_t(u)] == kNone) continue;
      for (long c = 1; u + c <= steps; ++c) {
        const double miss = share[size_t(g)] - double(c) / steps;
        const double total = cost[size_t(g)][size_t(u)] + miss * miss;
        if (total < cost[size_t(g + 1)][size_t(u + c)]) {
          cost[size_t(g + 1)][size_t(u + c)] = total;
          taken[size_t(g + 1)][size_t(u + c)] = c;
        }
      }
    }
  std::vector<long> counts(static_cast<size_t>(gaps));
  for (long g = gaps, u = steps; g > 0; --g) {
    counts[size_t(g - 1)] = taken[size_t(g)][size_t(u)];
    u -= counts[size_t(g - 1)];
  }
  std::vector<int32_t> times;
  int64_t time = left.time;
  for (size_t k = 0; k + 1 < counts.size(); ++k) {
    time += counts[k] * int64_t{kColumnGrid};
    times.push_back(ClampToInt32(time));
  }
  return times;
}

// The largest plain value not longer than the duration, with the dots
// that make it up exactly.
void SetNotatedValue(RecSymbol* note, int32_t duration) {
  int32_t value = kWholeTicks;
  while (value > kColumnGrid / 4 && value > duration) value /= 2;
  note->displayedDuration = value;
  note->dots = duration == value + value / 2 ? 1 : duration == value + value / 2 + value / 4 ? 2 : 0;
  note->compatibleDuration = note->realDuration = duration;
  note->multiplicateur = note->diviseur = 0;
  note->tupletState = 0;
}

// The columns of one bar timed on the system's onsets; false (nothing
// changed) when the bar's length is not known.
bool TimeColumnsInSystem(PDFDocument* document, const RecPart& tabPart, long barIndex, RecBar* bar,
                         int32_t signatureLength) {
  std::vector<Column> columns = TabColumns(bar);
  if (columns.empty()) return true;
  const int32_t expected = TabBarLength(document, tabPart, barIndex, *bar, signatureLength);
  if (expected <= 0) return false;
  TimeMap onsets = SystemOnsets(document, tabPart, barIndex, *bar);
  // The bar's own ends: its first column starts it (a tablature shows no
  // rest), its bar line closes it.
  if (onsets.empty() || onsets.front().time > 0) AddTimeMapEntry(&onsets, 0, columns.front().Centre());
  if (onsets.back().time < expected) AddTimeMapEntry(&onsets, expected, bar->xRight);
  const float reach = kSameOnsetSpacings * bar->interline;
  // A column under an onset takes it.
  std::vector<int32_t> times(columns.size(), -1);
  for (size_t k = 0; k < columns.size(); ++k) {
    const float x = columns[k].Centre();
    const TimeMapEntry* nearest = nullptr;
    for (const TimeMapEntry& onset : onsets)
      if (std::fabs(onset.x - x) <= reach && (!nearest || std::fabs(onset.x - x) < std::fabs(nearest->x - x)))
        nearest = &onset;
    if (nearest) times[k] = nearest->time;
  }
  // The others share the time between the onsets they stand between.
  for (size_t k = 0; k < columns.size();) {
    if (times[k] >= 0) {
      ++k;
      continue;
    }
    const long i = FindTimeMapIndex(onsets, columns[k].Centre());
    size_t end = k;
    std::vector<float> xs;
    while (end < columns.size() && times[end] < 0 && FindTimeMapIndex(onsets, columns[end].Centre()) == i)
      xs.push_back(columns[end++].Centre());
    std::vector<int32_t> shared;
    if (i >= 0 && i + 1 < long(onsets.size())) shared = ShareBetween(onsets[size_t(i)], onsets[size_t(i + 1)], xs);
    for (size_t m = k; m < end; ++m) {
      int32_t time;
      if (!shared.empty())
        time = shared[m - k];
      else if (i < 0)
        time = 0;
      else if (i + 1 >= long(onsets.size()))
        time = onsets[size_t(i)].time;
      else
        time = TimeBetween(onsets[size_t(i)], onsets[size_t(i + 1)], columns[m].Centre());
      // Columns follow one another: one placed by x alone never sounds
      // with or before the column left of it.
      if (shared.empty() && m > 0 && time <= times[m - 1] && times[m - 1] + kColumnGrid < expected)
        time = times[m - 1] + kColumnGrid;
      times[m] = time;
    }
    k = end;
  }
  for (size_t k = 0; k < columns.size(); ++k) {
    // Until the next column that starts later (two may stand under one
    // onset), or the bar's end.
    size_t next = k + 1;
    while (next < columns.size() && times[next] <= times[k]) ++next;
    const int32_t end = next < columns.size() ? times[next] : expected;
    const int32_t duration = end > times[k] ? end - times[k] : kColumnGrid;
    for (RecSymbol* note : columns[k].notes) {
      note->TimeInBar = times[k];
      note->absoluteTime = ClampToInt32(int64_t{times[k]} + bar->startTime);
      SetNotatedValue(note, duration);
    }
  }
  return true;
}

// The columns one after another at the default duration.
void TimeColumnsInTurn(RecBar* bar) {
  int32_t time = 0;
  for (const Column& column : TabColumns(bar)) {
    int32_t duration = 0;
    for (RecSymbol* note : column.notes) {
      note->TimeInBar = time;
      duration = std::max(duration, note->realDuration);
    }
    time += duration;
  }
}

}  // namespace

void TimeTablatureColumns(PDFDocument* document, RecPart* tabPart) {
  bool withOthers = false;
  for (long p = 0; p < CountPartRecords(document->parts); ++p)
    withOthers = withOthers || !PartAt(document->parts, p)->isTablature;
  const long bars = CountBarRecords(tabPart->bars);
  const std::vector<int32_t> signatures = withOthers ? MetreLengths(document, bars) : std::vector<int32_t>();
  for (long b = 0; b < bars; ++b) {
    RecBar* bar = BarAt(tabPart->bars, b);
    if (!withOthers || !TimeColumnsInSystem(document, *tabPart, b, bar, signatures[size_t(b)]))
      TimeColumnsInTurn(bar);
  }
}
