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
  // Where the numbers are centred (the column's place in time).
  float middle = 0;
  float Centre() const { return middle; }
};

// The count of digits a fret is printed with.
int FretDigits(RecSymbol* note) {
  int32_t string = -1, fret = -1;
  GetStringAndFret(note, &string, &fret);
  int digits = 1;
  for (; fret >= 10; fret /= 10) ++digits;
  return digits;
}

// Every column's middle. A number is centred on its column, but its box
// is the ink of its digits (a "1" is narrower than a "4", and starts
// further right within its room): its left edge, plus half the room of its
// digits, is its middle. A digit's room is the widest single digit's ink
// in the bar (else half the widest number's).
void SetColumnMiddles(std::vector<Column>* columns) {
  float digit = 0, wide = 0;
  for (const Column& column : *columns)
    for (RecSymbol* note : column.notes) {
      const float width = note->boxRight - note->boxLeft;
      if (FretDigits(note) == 1)
        digit = std::max(digit, width);
      else
        wide = std::max(wide, width / float(FretDigits(note)));
    }
  if (digit <= 0) digit = wide;
  for (Column& column : *columns) {
    double sum = 0;
    for (RecSymbol* note : column.notes) sum += note->boxLeft + digit * float(FretDigits(note)) / 2;
    column.middle = float(sum / double(column.notes.size()));
  }
}

// The bar's notes as columns with their middles.
std::vector<Column> TabColumns(RecBar* bar) {
  std::vector<Column> columns;
  for (std::vector<RecSymbol*>& notes : FretColumns(bar)) {
    Column column{notes, notes[0]->boxLeft, notes[0]->boxRight};
    for (const RecSymbol* note : notes) {
      column.left = std::min(column.left, note->boxLeft);
      column.right = std::max(column.right, note->boxRight);
    }
    columns.push_back(column);
  }
  SetColumnMiddles(&columns);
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

// Every gap's share of x, counted in grid steps of a span of `steps`:
// the counts closest to the shares (least squares) that fill the span, one
// step at least each; the gaps of one group take one count. least[g] > 0:
// group g's count is at least that many times the count of group g - 1.
// Empty when no counts fill the span.
std::vector<long> CountSteps(const std::vector<double>& share, const std::vector<long>& group,
                             const std::vector<double>& least, long steps) {
  const long groups = long(least.size());
  // Per group: its gaps, the sum of their shares and of their squares, so
  // that a count's error is (sum of (share - c / steps)^2) at once.
  std::vector<long> members(least.size(), 0);
  std::vector<double> sum(least.size(), 0), squares(least.size(), 0);
  for (size_t k = 0; k < group.size(); ++k) {
    ++members[size_t(group[k])];
    sum[size_t(group[k])] += share[k];
    squares[size_t(group[k])] += share[k] * share[k];
  }
  // cost[g][u][p]: the least error of the first g groups using u steps,
  // the last of them p each (0 where the next group is not bound to it).
  const double kNone = std::numeric_limits<double>::infinity();
  const size_t side = size_t(steps + 1);
  std::vector<std::vector<double>> cost(size_t(groups + 1), std::vector<double>(side * side, kNone));
  std::vector<std::vector<long>> from(size_t(groups + 1), std::vector<long>(side * side, 0));
  cost[0][0] = 0;
  for (long g = 0; g < groups; ++g) {
    const bool bound = g + 1 < groups && least[size_t(g + 1)] > 0;
    for (long u = 0; u <= steps; ++u)
      for (long p = 0; p <= steps; ++p) {
        const double before = cost[size_t(g)][size_t(u) * side + size_t(p)];
        if (before == kNone) continue;
        for (long c = 1; u + c * members[size_t(g)] <= steps; ++c) {
          if (least[size_t(g)] > 0 && p > 0 && double(c) < least[size_t(g)] * double(p)) continue;
          const double value = double(c) / steps;
          const double total = before + squares[size_t(g)] - 2 * value * sum[size_t(g)] +
                               double(members[size_t(g)]) * value * value;
          const size_t to = size_t(u + c * members[size_t(g)]) * side + size_t(bound ? c : 0);
          if (total < cost[size_t(g + 1)][to]) {
            cost[size_t(g + 1)][to] = total;
            from[size_t(g + 1)][to] = long(size_t(u) * side + size_t(p));
          }
        }
      }
  }
  const size_t end = size_t(steps) * side;
  if (cost[size_t(groups)][end] == kNone) return {};
  std::vector<long> perGroup(least.size());
  for (long g = groups, state = long(end); g > 0; --g) {
    const long before = from[size_t(g)][size_t(state)];
    perGroup[size_t(g - 1)] = (state / long(side) - before / long(side)) / members[size_t(g - 1)];
    state = before;
  }
  std::vector<long> counts;
  for (long g : group) counts.push_back(perGroup[size_t(g)]);
  return counts;
}

// The gaps as groups of one width (an engraver gives notes of one value
// one width within a bar): sorted by width, a gap joins the group of the
// narrowest when it is at most kSameWidth wider. With barEnd the last gap
// is a group of its own: the room before a bar line is not a note's. The
// groups are numbered from the narrowest; least[g] is how many times wider
// group g is than group g - 1 (0 for the first and the bar line's).
constexpr double kSameWidth = 0.05;
std::vector<long> WidthGroups(const std::vector<double>& share, bool barEnd, std::vector<double>* least) {
  const size_t paired = barEnd ? share.size() - 1 : share.size();
  std::vector<size_t> order(paired);
  for (size_t k = 0; k < paired; ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return share[a] < share[b]; });
  std::vector<long> group(share.size(), 0);
  least->clear();
  double narrowest = 0;
  for (size_t k = 0; k < order.size(); ++k) {
    if (k == 0 || share[order[k]] > narrowest * (1 + kSameWidth)) {
      // Widths a little apart may still be in proportion.
      least->push_back(k == 0 || !(narrowest > 0) ? 0 : share[order[k]] / narrowest / (1 + kSameWidth));
      narrowest = share[order[k]];
    }
    group[order[k]] = long(least->size()) - 1;
  }
  if (barEnd) {
    group.back() = long(least->size());
    least->push_back(0);
  }
  return group;
}

// The columns standing between two onsets (their x in order) share the
// time between them on the column grid: gap by gap, the shares of time
// closest to the shares of x (least squares), gaps of one width sharing
// one value where that fills the time. barEnd: the right onset is the bar
// line. Empty when the time does not fall on the grid or leaves less than
// one grid step to each gap.
std::vector<int32_t> ShareBetween(const TimeMapEntry& left, const TimeMapEntry& right, const std::vector<float>& xs,
                                  bool barEnd) {
  constexpr long kMostSteps = 256, kMostOrderedSteps = 64;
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
  std::vector<double> least;
  std::vector<long> group = WidthGroups(share, barEnd, &least);
  // An engraver's room grows with a note's value, but less than in
  // proportion: a gap k times as wide as a narrower one is at least k
  // times as long. Where no counts meet that, or the search would be too
  // long, gaps of one width only share a value; else each is on its own.
  std::vector<long> counts;
  if (steps <= kMostOrderedSteps) counts = CountSteps(share, group, least, steps);
  if (counts.empty()) {
    std::fill(least.begin(), least.end(), 0.0);
    counts = CountSteps(share, group, least, steps);
  }
  if (counts.empty()) {
    for (long g = 0; g < gaps; ++g) group[size_t(g)] = g;
    counts = CountSteps(share, group, std::vector<double>(size_t(gaps), 0.0), steps);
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
  const bool barEnd = onsets.back().time < expected;
  if (barEnd) AddTimeMapEntry(&onsets, expected, bar->xRight);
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
    if (i >= 0 && i + 1 < long(onsets.size()))
      shared = ShareBetween(onsets[size_t(i)], onsets[size_t(i + 1)], xs, size_t(i + 2) == onsets.size() && barEnd);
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

std::vector<std::vector<RecSymbol*>> FretColumns(RecBar* bar) {
  std::vector<RecSymbol*> notes;
  for (long i = 0; i < CountSymbols(bar->symbols); ++i)
    if (SymbolAt(bar->symbols, i)->kind == kSymbolNote) notes.push_back(SymbolAt(bar->symbols, i));
  std::stable_sort(notes.begin(), notes.end(),
                   [](const RecSymbol* a, const RecSymbol* b) { return a->boxLeft < b->boxLeft; });
  std::vector<std::vector<RecSymbol*>> columns;
  float right = 0;
  for (RecSymbol* note : notes) {
    if (columns.empty() || note->boxLeft > right) {
      columns.push_back({note});
      right = note->boxRight;
      continue;
    }
    columns.back().push_back(note);
    right = std::max(right, note->boxRight);
  }
  return columns;
}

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
