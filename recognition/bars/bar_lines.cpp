// The page pass that finds the bar lines of every system, cuts the staves
// into bars between them and records the strokes of each bar line.
#include <algorithm>
#include <cmath>
#include <vector>

#include "recognition/bars/bars.h"
#include "recognition/tuning_parameters.h"
#include "toolbox/core/log.h"

namespace {

constexpr const char* kModule = "pdfmesure";
// Tolerances in mean interlines.
constexpr float kTopNearStaff = 0.6f;
constexpr float kTopNearOneLineStaff = 3.0f;
constexpr float kBottomNearBarlineStaff = 3.0f;
constexpr float kDashedBottomNearStaff = 2.0f;
constexpr float kBetweenStavesTolerant = 3.0f;
// In the top staff's interlines: how far below that staff a line drawn
// between the staves reaches at least.
constexpr float kBetweenStavesReach = 1.0f;

float Parameter(ExpertParameterIndex index) { return gExpertParameters[index]; }

// The stroke record of a bar or of a staff's opening line.
struct Strokes {
  int16_t* count;
  int32_t* marks;
  float* right;
};

Strokes StrokesOf(RecBar* bar) { return {&bar->markCount, bar->marks, &bar->marksRight}; }
Strokes StrokesOf(StrokeRecord* record) { return {&record->markCount, record->marks, &record->marksRight}; }

struct SystemStaves {
  RecStaff* first;
  RecStaff* last;
  long firstIndex;
  long lastIndex;
};

// The system's staves; false when its range lies outside the page's list.
bool StavesOf(RecPage* page, const RecSystem& system, SystemStaves* out) {
  const long count = CountStaves(page->staves);
  if (system.firstStaff < 0 || system.lastStaff >= count || system.firstStaff > system.lastStaff) return false;
  *out = {StaffAt(page->staves, system.firstStaff), StaffAt(page->staves, system.lastStaff), system.firstStaff,
          system.lastStaff};
  return true;
}

float MinimalBarWidth(const RecStaff& top) { return (top.bottom - top.top) * Parameter(LargeurMinimaleMesure); }

bool IsThick(const RecPage& page, float left, float right) {
  return right - left > page.meanInterline * Parameter(EpaisseurMinimaleBarreEpaisse);
}

// A heavy stroke is this many times as wide as the page's thin ones at
// least (engravers draw it two to four times as wide).
constexpr float kHeavyOverThin = 1.5f;
// Lines of one kind drawn by one engraver differ by less than this ratio.
constexpr float kSameWidth = 1.1f;
// A dash of a dashed bar line is at least this share of a thin bar line's
// width.
constexpr float kDashOverThin = 0.5f;

// The page's thin bar-line width: the narrowest line drawn through the top
// staff of a system, from its top line to its bottom line, when a second
// line is about as narrow (a lone line may be a heavy one); 0 when none.
float ThinBarLineWidth(RecPage* page) {
  const float tol = kTopNearStaff * page->meanInterline;
  const long staffCount = CountStaves(page->staves);
  std::vector<float> widths;
  for (long k = 0; k < CountSystemRecords(page->systems); ++k) {
    const long first = SystemAt(page->systems, k)->firstStaff;
    if (first < 0 || first >= staffCount) continue;
    const RecStaff& top = *StaffAt(page->staves, first);
    if (top.lineCount < 2) continue;
    for (long i = 0; i < CountLineRecords(page->verticalLines); ++i) {
      const LineRecord& l = *LineAt(page->verticalLines, i);
      // A glyph's line has the width of its glyph box, not a drawn one.
      if (!l.active || l.fromChar || std::fabs(l.top - top.top) > tol || l.bottom < top.bottom - tol) continue;
      if (l.left < top.left || l.left > top.right || !(l.right > l.left)) continue;
      widths.push_back(l.right - l.left);
    }
  }
  if (widths.size() < 2) return 0;
  std::partial_sort(widths.begin(), widths.begin() + 2, widths.end());
  return widths[1] <= kSameWidth * widths[0] ? widths[0] : 0;
}

// The width above which a stroke is thick. Where the engraver draws even
// its thin bar lines wider than the tuning parameter allows, a stroke must
// also be clearly wider than those thin lines: else every bar line of such
// a page would read as heavy. thin: the page's thin bar-line width.
float ThickStrokeWidth(RecPage* page, float thin) {
  const float limit = page->meanInterline * Parameter(EpaisseurMinimaleBarreEpaisse);
  return thin > limit ? std::max(limit, kHeavyOverThin * thin) : limit;
}

float ClefOffset(RecPage* page, const RecSystem& system, const SystemStaves& staves) {
  bool found = false;
  float edge = 0;
  for (long s = staves.firstIndex; s <= staves.lastIndex; ++s) {
    Handle symbols = StaffAt(page->staves, s)->symbols;
    if (CountSymbols(symbols) == 0 || SymbolAt(symbols, 0)->kind != kSymbolClef) continue;
    const float right = SymbolAt(symbols, 0)->boxRight;
    if (!found || right < edge) edge = right;
    found = true;
  }
  return found ? edge - system.left : 0;
}

// Some vertical line at x runs through the whole staff (within half an
// interline at both ends).
bool CrossesStaff(Handle lines, const RecStaff& staff, float x) {
  const float tol = staff.interline / 2;
  const long count = CountLineRecords(lines);
  for (long i = 0; i < count; ++i) {
    const LineRecord* l = LineAt(lines, i);
    if (std::fabs(l->left - x) <= tol && l->top <= staff.top + tol && l->bottom >= staff.bottom - tol) return true;
  }
  return false;
}

bool CrossesEveryStaff(RecPage* page, const SystemStaves& staves, float x) {
  for (long s = staves.firstIndex; s <= staves.lastIndex; ++s)
    if (!CrossesStaff(page->verticalLines, *StaffAt(page->staves, s), x)) return false;
  return true;
}

// A dash of a dashed bar line stands upright: the short beams LilyPond
// stacks on one side of a stem (the hooks of a 128th) share their left
// edge and would pass for dashes.
bool Upright(const LineRecord& line) { return line.bottom - line.top > line.right - line.left; }

// A dash is drawn with the pen of the page's thin bar lines (thinWidth, 0
// when unknown): the upright ends of slanted strokes stacked on one stem (a
// tremolo's, cut square at the stem) are slivers far narrower.
bool DashWide(const LineRecord& line, float thinWidth) {
  return line.right - line.left >= kDashOverThin * thinWidth;
}

// Another active upright line with the same left edge reaching down to the
// top staff's bottom makes this one a piece of a dashed bar line. The
// dashes are measured against the staff they cross: where a page mixes
// staff sizes (tablature under notation) the page's mean interline is too
// wide for the smaller staff, and the two stacked ends of a beam would
// pass. The lower dash starts below the upper one's end.
LineRecord* DashedPartner(RecPage* page, long self, const RecStaff& top, float thinWidth) {
  Handle lines = page->verticalLines;
  const LineRecord* line = LineAt(lines, self);
  const float interline = top.interline > 0 ? std::min(page->meanInterline, top.interline) : page->meanInterline;
  if (std::fabs(line->top - top.top) > kTopNearStaff * interline || !Upright(*line) || !DashWide(*line, thinWidth))
    return nullptr;
  const long count = CountLineRecords(lines);
  for (long i = 0; i < count; ++i) {
    LineRecord* other = LineAt(lines, i);
    if (i == self || !other->active || other->left != line->left || !Upright(*other) || !DashWide(*other, thinWidth))
      continue;
    // Dashes leave a gap between them; strokes that overlap (the stems of
    // flats set in one column) are no dashed line.
    if (other->top < line->bottom) continue;
    if (std::fabs(other->bottom - top.bottom) <= kDashedBottomNearStaff * interline) return other;
  }
  return nullptr;
}

// A C clef drawn as paths (abcm2ps) has two thick strokes down its left
// side, drawn apart from the shape identified as the clef; set in the
// middle of a bar they lie past the clef offset. A bar line runs from the
// staff's top line to its bottom line; these strokes fall short of both
// and stand against the clef's box.
constexpr float kClefStrokeShort = 0.2f;
constexpr float kClefStrokeGap = 0.6f;

bool IsClefStroke(const RecStaff& staff, const LineRecord& line) {
  const float interline = staff.interline;
  if (!(line.top > staff.top + kClefStrokeShort * interline) ||
      !(line.bottom < staff.bottom - kClefStrokeShort * interline))
    return false;
  for (long i = 0; i < CountSymbols(staff.symbols); ++i) {
    const RecSymbol& clef = *SymbolAt(staff.symbols, i);
    if (clef.kind == kSymbolClef && line.left >= clef.boxLeft - kClefStrokeGap * interline &&
        line.right <= clef.boxRight)
      return true;
  }
  return false;
}

bool IsBarLineCandidate(PDFDocument* document, RecPage* page, const RecSystem& system, const SystemStaves& staves,
                        long index, float clefOffset, float thinWidth, bool* dashed) {
  const LineRecord* line = LineAt(page->verticalLines, index);
  const RecStaff& top = *staves.first;
  const float mean = page->meanInterline;
  *dashed = false;
  const float topTolerance = (top.lineCount == 1 ? kTopNearOneLineStaff : kTopNearStaff) * mean;
  if (std::fabs(line->top - top.top) > topTolerance) return false;
  if (!(line->left > system.left + clefOffset)) return false;
  if (IsClefStroke(top, *line)) return false;
  if (page->hasBarlineStaves)
    return std::fabs(line->bottom - staves.last->bottom) <= kBottomNearBarlineStaff * mean;
  if (top.lineCount < 2 || line->bottom - line->top > (top.lineCount - 2) * top.interline)
    return CrossesEveryStaff(page, staves, line->left);
  if (LineRecord* partner = DashedPartner(page, index, top, thinWidth)) {
    partner->active = 0;
    *dashed = true;
    return true;
  }
  return document->options.shortBar != 0;
}

// A thin line drawn down the system like a bar line: from the top staff's
// top line through every staff.
bool IsThinLineThroughSystem(RecPage* page, const SystemStaves& staves, const LineRecord& line) {
  const RecStaff& top = *staves.first;
  if (!line.active || line.fromChar || IsThick(*page, line.left, line.right)) return false;
  if (std::fabs(line.top - top.top) > kTopNearStaff * page->meanInterline) return false;
  if (line.bottom - line.top <= (top.lineCount - 2) * top.interline) return false;
  return CrossesEveryStaff(page, staves, line.left);
}

// The first line of a double bar that closes the system: a thin line through
// the system right of the last bar line, too close to the right edge to cut
// a bar, with a second such line drawn at the edge. -1 when there is none
// (a bar line followed by a courtesy signature has no line at the edge).
long ClosingThinLine(RecPage* page, const RecSystem& system, const SystemStaves& staves, float start) {
  const RecStaff& top = *staves.first;
  if (top.lineCount < 2 || page->hasBarlineStaves) return -1;
  const float w = MinimalBarWidth(top);
  const float gap = page->meanInterline * Parameter(DistanceMinimaleBarreDouble);
  const long count = CountLineRecords(page->verticalLines);
  for (long i = 0; i < count; ++i) {
    const LineRecord& line = *LineAt(page->verticalLines, i);
    if (line.left < system.right - w || line.left <= start) continue;
    if (line.right + gap >= system.right || !IsThinLineThroughSystem(page, staves, line)) continue;
    for (long j = 0; j < count; ++j) {
      const LineRecord& edge = *LineAt(page->verticalLines, j);
      if (edge.left > line.right + gap && edge.right >= system.right - gap &&
          IsThinLineThroughSystem(page, staves, edge))
        return i;
    }
  }
  return -1;
}

// For every pair of neighbouring staves, a line at x joins the upper one's
// bottom line to the lower one's top line.
bool JoinsEveryGap(RecPage* page, const SystemStaves& staves, float x) {
  Handle lines = page->verticalLines;
  const long count = CountLineRecords(lines);
  for (long s = staves.firstIndex; s < staves.lastIndex; ++s) {
    const RecStaff& upper = *StaffAt(page->staves, s);
    const RecStaff& lower = *StaffAt(page->staves, s + 1);
    const float tol = upper.interline / 2;
    bool joined = false;
    for (long i = 0; i < count && !joined; ++i) {
      const LineRecord* l = LineAt(lines, i);
      joined = std::fabs(l->left - x) <= tol && std::fabs(l->top - upper.bottom) <= tol &&
               std::fabs(l->bottom - lower.top) <= tol;
    }
    if (!joined) return false;
  }
  return true;
}

// Some vertical line of any width, drawn or a glyph's, runs through the top
// staff at the system's right end: the staves end on a bar line. A line too
// near the end to cut a bar counts (a courtesy signature may follow it).
// Where the system's bar lines are drawn between the staves only, a line
// that joins every gap there counts too.
bool EndsOnLine(RecPage* page, const RecSystem& system, const SystemStaves& staves) {
  const RecStaff& top = *StaffAt(page->staves, staves.firstIndex);
  const float tol = top.interline / 2;
  const float reach = std::max(MinimalBarWidth(top), top.interline);
  const long count = CountLineRecords(page->verticalLines);
  for (long i = 0; i < count; ++i) {
    const LineRecord& l = *LineAt(page->verticalLines, i);
    if (l.right < system.right - reach || l.left > system.right + tol) continue;
    if (l.top <= top.top + tol && l.bottom >= top.bottom - tol) return true;
    if (system.barlinesThrough && JoinsEveryGap(page, staves, l.left)) return true;
  }
  return false;
}

bool IsBarLineBetweenStaves(RecPage* page, const SystemStaves& staves, float x) {
  if (JoinsEveryGap(page, staves, x)) return true;
  Handle lines = page->verticalLines;
  const long count = CountLineRecords(lines);
  for (long s = staves.firstIndex; s < staves.lastIndex; ++s) {
    const RecStaff& upper = *StaffAt(page->staves, s);
    const RecStaff& lower = *StaffAt(page->staves, s + 1);
    const float tol = kBetweenStavesTolerant * upper.interline;
    bool topFound = false, bottomFound = false;
    for (long i = 0; i < count; ++i) {
      const LineRecord* l = LineAt(lines, i);
      if (std::fabs(l->left - x) > tol) continue;
      topFound = topFound || std::fabs(l->top - upper.bottom) <= tol;
      bottomFound = bottomFound || std::fabs(l->bottom - lower.top) <= tol;
    }
    if (!topFound || !bottomFound) return false;
  }
  return true;
}

// A line that starts on the top staff's bottom line and runs down into the
// gap below it. A short piece ending there (a beam's end, a stem piece) is
// no bar line, whatever the strokes near the staff below.
bool StartsBetweenStaves(RecPage* page, const RecSystem& system, const SystemStaves& staves, const LineRecord& line,
                         float clefOffset) {
  const RecStaff& top = *staves.first;
  if (std::fabs(line.top - top.bottom) > kTopNearStaff * page->meanInterline) return false;
  if (line.bottom - top.bottom < kBetweenStavesReach * top.interline) return false;
  return line.left > system.left + clefOffset && staves.lastIndex > staves.firstIndex;
}

// A bar line drawn between the staves only, beside bar lines drawn through
// them in the same system (a final bar line, the line that closes an
// incipit): every gap joined exactly at x, and no staff crossed there, so
// that it is no piece of a line drawn through the staves.
bool IsBarLineLeftOutOfStaves(RecPage* page, const RecSystem& system, const SystemStaves& staves,
                              const LineRecord& line, float clefOffset) {
  if (!StartsBetweenStaves(page, system, staves, line, clefOffset) || !JoinsEveryGap(page, staves, line.left))
    return false;
  for (long s = staves.firstIndex; s <= staves.lastIndex; ++s)
    if (CrossesStaff(page->verticalLines, *StaffAt(page->staves, s), line.left)) return false;
  return true;
}

// AddBarSystem with the page's thick-stroke width measured once.
bool CutAndRecord(PDFDocument* document, RecPage* page, float start, RecSystem* system, float end, float width,
                  float strokeLeft, float strokeRight, bool dashed, float thickWidth) {
  SystemStaves staves;
  if (!StavesOf(page, *system, &staves)) return false;
  RecStaff* top = staves.first;
  const float w = MinimalBarWidth(*top);
  bool cut = false;
  if (width >= w && start < system->right - w) {
    for (long s = staves.firstIndex; s <= staves.lastIndex; ++s)
      AddStaffBar(page->pageIndex, StaffAt(page->staves, s), start, end);
    cut = true;
    top = StaffAt(page->staves, staves.firstIndex);
  }
  const long at = FindBarIndexAtX(top->bars, true, strokeLeft - 1, top->top);
  const long barCount = CountBarRecords(top->bars);
  Strokes strokes = at >= 0 ? StrokesOf(BarAt(top->bars, at))
                    : barCount > 0 ? StrokesOf(BarAt(top->bars, barCount - 1))
                                   : StrokesOf(&top->openingMarks);
  const float mean = page->meanInterline;
  if (*strokes.count >= kMaxBarLineMarks || *strokes.count < 0) {
    LogError(kModule, __LINE__, "AddBarSystem debordement");
    return cut;
  }
  const float strokeWidth = strokeRight - strokeLeft;
  if (dashed) {
    strokes.marks[(*strokes.count)++] = kStrokeDashed;
  } else if (strokeWidth > thickWidth) {
    strokes.marks[(*strokes.count)++] = kStrokeThick;
    document->heavyBarlineWidthSum.count += 1;
    document->heavyBarlineWidthSum.sum += strokeWidth;
  } else if (strokeLeft > *strokes.right + mean * Parameter(DistanceMinimaleBarreDouble)) {
    strokes.marks[(*strokes.count)++] = kStrokeThin;
    document->lightBarlineWidthSum.count += 1;
    document->lightBarlineWidthSum.sum += strokeWidth;
  }
  *strokes.right = std::max(*strokes.right, strokeRight);
  return cut;
}

// One scan of the page's vertical lines over the system; true when it cut
// a bar. `between` selects the lines drawn only between the staves.
bool ScanBarLines(PDFDocument* document, RecPage* page, RecSystem* system, const SystemStaves& staves, bool between,
                  float thinWidth, float thickWidth, float* start, float* clefOffset) {
  const RecStaff& top = *staves.first;
  const float w = MinimalBarWidth(top);
  bool cutAny = false;
  bool accepted = false;
  for (long i = 0; i < CountLineRecords(page->verticalLines); ++i) {
    const LineRecord* line = LineAt(page->verticalLines, i);
    if (!line->active) continue;
    const bool candidate = line->left < system->right - w || IsThick(*page, line->left, line->right) || line->fromChar;
    if (!candidate) continue;
    bool dashed = false;
    bool leftOut = between;
    if (between) {
      if (!StartsBetweenStaves(page, *system, staves, *line, *clefOffset) ||
          !IsBarLineBetweenStaves(page, staves, line->left))
        continue;
    } else if (!IsBarLineCandidate(document, page, *system, staves, i, *clefOffset, thinWidth, &dashed)) {
      if (!IsBarLineLeftOutOfStaves(page, *system, staves, *line, *clefOffset)) continue;
      leftOut = true;
    }
    line = LineAt(page->verticalLines, i);
    const float left = line->left, right = line->right;
    if (CutAndRecord(document, page, *start, system, left, left - *start - *clefOffset, left, right, dashed,
                     thickWidth)) {
      LineAt(page->verticalLines, i)->active = 0;
      *start = left;
      *clefOffset = 0;
      cutAny = true;
      if (leftOut) system->barlinesThrough = 1;
    } else if (!accepted) {
      *clefOffset = left - system->left;
    }
    accepted = true;
  }
  return cutAny;
}

}  // namespace

bool AddBarSystem(PDFDocument* document, RecPage* page, float start, RecSystem* system, float end, float width,
                  float strokeLeft, float strokeRight, bool dashed) {
  return CutAndRecord(document, page, start, system, end, width, strokeLeft, strokeRight, dashed,
                      ThickStrokeWidth(page, ThinBarLineWidth(page)));
}

void DetectBarLines(PDFDocument* document, RecPage* page) {
  const long systems = CountSystemRecords(page->systems);
  const float thinWidth = ThinBarLineWidth(page);
  const float thickWidth = ThickStrokeWidth(page, thinWidth);
  for (long k = 0; k < systems; ++k) {
    RecSystem* system = SystemAt(page->systems, k);
    SystemStaves staves;
    if (!StavesOf(page, *system, &staves)) continue;
    float clefOffset = ClefOffset(page, *system, staves);
    float start = system->left;
    if (!ScanBarLines(document, page, system, staves, false, thinWidth, thickWidth, &start, &clefOffset)) {
      start = system->left;
      ScanBarLines(document, page, system, staves, true, thinWidth, thickWidth, &start, &clefOffset);
    }
    system = SystemAt(page->systems, k);
    const long closing = ClosingThinLine(page, *system, staves, start);
    const bool cut = CutAndRecord(document, page, start, system, system->right, system->right - start, system->right,
                                  system->right + 1, false, thickWidth);
    system = SystemAt(page->systems, k);
    system->openEnd = cut && !EndsOnLine(page, *system, staves);
    // A staff whose music outlasts the others' (LilyPond ends each staff
    // where its own music ends) runs on past the system's last bar line:
    // what it holds there is of its own part alone, cut into bars by the
    // lines drawn from the top of the staves that run on.
    const RecStaff* runningTop = nullptr;
    for (long s = staves.firstIndex; s <= staves.lastIndex; ++s) {
      RecStaff* staff = StaffAt(page->staves, s);
      const float w = MinimalBarWidth(*staff);
      if (staff->right <= system->right + w) continue;
      if (!runningTop) runningTop = staff;
      float from = system->right;
      for (long i = 0; i < CountLineRecords(page->verticalLines); ++i) {
        LineRecord* line = LineAt(page->verticalLines, i);
        if (!line->active || line->left < from + w || line->left > staff->right - w) continue;
        if (std::fabs(line->top - runningTop->top) > kTopNearStaff * page->meanInterline) continue;
        if (line->top > staff->top + staff->interline / 2 || line->bottom < staff->bottom - staff->interline / 2)
          continue;
        AddStaffBar(page->pageIndex, staff, from, line->left);
        from = line->left;
      }
      AddStaffBar(page->pageIndex, staff, from, staff->right);
    }
    // A double bar at the end: its first line's stroke goes before the
    // edge's in the record of the bar just cut (were none cut, the strokes
    // would belong to the bar before).
    Handle bars = StaffAt(page->staves, staves.firstIndex)->bars;
    RecBar* last = CountBarRecords(bars) > 0 ? BarAt(bars, CountBarRecords(bars) - 1) : nullptr;
    if (closing >= 0 && cut && last && last->markCount == 1 && last->marks[0] == kStrokeThin) {
      const LineRecord& line = *LineAt(page->verticalLines, closing);
      last->marks[1] = kStrokeThin;
      last->markCount = 2;
      document->lightBarlineWidthSum.count += 1;
      document->lightBarlineWidthSum.sum += line.right - line.left;
    }
  }
}
