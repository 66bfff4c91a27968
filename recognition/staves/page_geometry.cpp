// Look-ups over a page's staves and line lists.
#include "recognition/staves/page_geometry.h"

#include <cmath>
#include <cstdlib>

#include "recognition/lines/page_lines.h"
#include "recognition/tuning_parameters.h"

namespace {

constexpr float kNoBound = 99999.0f;

float Parameter(ExpertParameterIndex index) { return gExpertParameters[index]; }

int CompareLinesByLeftThenTop(const void* a, const void* b) {
  const LineRecord* x = static_cast<const LineRecord*>(a);
  const LineRecord* y = static_cast<const LineRecord*>(b);
  if (x->left != y->left) return x->left < y->left ? -1 : 1;
  if (x->top != y->top) return x->top < y->top ? -1 : 1;
  return 0;
}

bool Near(float a, float b, float tolerance) { return std::fabs(a - b) <= tolerance; }

// An active line of the list whose two ends lie within d of `from` and
// `to` (along the line) and whose cross position lies within d of `at`.
bool FindFramingLine(Handle lines, bool horizontal, float from, float to, float at, float d) {
  const long count = CountLineRecords(lines);
  for (long i = 0; i < count; ++i) {
    const LineRecord& line = *LineAt(lines, i);
    if (!line.active) continue;
    const float start = horizontal ? line.left : line.top;
    const float end = horizontal ? line.right : line.bottom;
    const float cross = horizontal ? line.top : line.left;
    if (Near(start, from, d) && Near(end, to, d) && Near(cross, at, d)) return true;
  }
  return false;
}

// The thin-line searches share every condition but the horizontal one.
template <typename XTest>
LineRecord* FindThinLine(Handle lines, float spacing, float y, float yTol, XTest xTest) {
  const float maxThickness = Parameter(EpaisseurMaxLigneEnding) * spacing;
  const long count = CountLineRecords(lines);
  for (long i = 0; i < count; ++i) {
    LineRecord* line = LineAt(lines, i);
    if (line->usedByStaff || !(line->active || line->ending)) continue;
    if (!(std::fabs(line->top - y) <= yTol) || !(std::fabs(line->top - line->bottom) < maxThickness)) continue;
    if (xTest(*line)) return line;
  }
  return nullptr;
}

bool IsPointOnStaff(const RecPage* page, float x, float y) { return FindStaffIndexAtPoint(page->staves, x, y) >= 0; }

}  // namespace

RecStaff* FindStaffAtY(RecPage* page, float y) {
  const long count = CountStaves(page->staves);
  if (count == 0) return nullptr;
  if (y < StaffAt(page->staves, 0)->top) return StaffAt(page->staves, 0);
  for (long i = 0; i + 1 < count; ++i) {
    const RecStaff* staff = StaffAt(page->staves, i);
    if (y <= (staff->bottom + StaffAt(page->staves, i + 1)->top) / 2) return StaffAt(page->staves, i);
  }
  return StaffAt(page->staves, count - 1);
}

RecStaff* FindFirstStaffBelowY(RecPage* page, float y) {
  const long count = CountStaves(page->staves);
  for (long i = 0; i < count; ++i)
    if (StaffAt(page->staves, i)->top >= y) return StaffAt(page->staves, i);
  return nullptr;
}

RecStaff* FindLastStaffAboveY(RecPage* page, float y) {
  RecStaff* found = nullptr;
  const long count = CountStaves(page->staves);
  for (long i = 0; i < count; ++i) {
    RecStaff* staff = StaffAt(page->staves, i);
    if (staff->top > y) break;
    found = staff;
  }
  return found;
}

long FindStaffIndexAtPoint(Handle staves, float x, float y) {
  const long count = CountStaves(staves);
  for (long i = 0; i < count; ++i) {
    const RecStaff* staff = StaffAt(staves, i);
    const float s = staff->interline;
    if (x >= staff->left - s && x <= staff->right + s && y >= staff->top - s && y <= staff->bottom + s) return i;
  }
  return -1;
}

FloatRect GetStavesBounds(RecPage* page, bool withContent) {
  FloatRect bounds{kNoBound, kNoBound, -kNoBound, -kNoBound};
  const long count = CountStaves(page->staves);
  for (long i = 0; i < count; ++i) {
    const RecStaff* staff = StaffAt(page->staves, i);
    float left = staff->left;
    if (withContent && CountBarRecords(staff->bars) > 0) left += BarAt(staff->bars, 0)->contentLeft;
    bounds.left = std::fmin(bounds.left, left);
    bounds.top = std::fmin(bounds.top, staff->top);
    bounds.right = std::fmax(bounds.right, staff->right);
    bounds.bottom = std::fmax(bounds.bottom, staff->bottom);
  }
  return bounds;
}

float GetPageMeanInterline(RecPage* page) {
  const long count = CountStaves(page->staves);
  if (count == 0) return 0;
  float sum = 0;
  for (long i = 0; i < count; ++i) sum += StaffAt(page->staves, i)->interline;
  return sum / static_cast<float>(count);
}

long CountPageStaves(PDFDocument* document, long pageIndex) {
  if (pageIndex < 0 || pageIndex >= CountPageRecords(document->pages)) return 0;
  return CountStaves(PageAt(document->pages, pageIndex)->staves);
}

void SortVerticalLines(Handle lines) {
  const long count = CountLineRecords(lines);
  if (count > 1) std::qsort(*lines, count, sizeof(LineRecord), CompareLinesByLeftThenTop);
}

bool MarkLedgerCandidates(PDFDocument* document, RecPage* page, float x, float y, float scale, float* centre) {
  const float reach = Parameter(DistanceMaxHorizLedgerLine) * scale;
  const float maxLength = page->meanInterline * Parameter(TailleMaxLedgerLigne);
  const float maxThickness = Parameter(EpaisseurMaximaleLignesPortee) * HighDefinitionFactor(document);
  const float maxDistance = Parameter(DistanceMaxVertLedgerLine) * scale;
  bool marked = false;
  float nearest = 0;
  const long count = CountLineRecords(page->horizontalLines);
  for (long i = 0; i < count; ++i) {
    LineRecord* line = LineAt(page->horizontalLines, i);
    if (!line->active || !(line->left - reach < x && x < line->right + reach)) continue;
    if (!(line->right - line->left < maxLength) || !(line->bottom - line->top < maxThickness)) continue;
    if (!(std::fabs(line->top - y) <= maxDistance)) continue;
    line->ledgerCandidate = 1;
    const float distance = std::fabs(line->left - x);
    if (!marked || distance < nearest) {
      nearest = distance;
      if (centre) *centre = (line->top + line->bottom) / 2;
    }
    marked = true;
  }
  return marked;
}

void ConfirmLedgerLines(Handle lines, PDFDocument* document, uint8_t value) {
  const long count = CountLineRecords(lines);
  for (long i = 0; i < count; ++i) {
    LineRecord* line = LineAt(lines, i);
    if (!line->ledgerCandidate) continue;
    line->ledger = value;
    line->ledgerCandidate = 0;
    document->ledgerLineWidthSum.count += 1;
    document->ledgerLineWidthSum.sum += line->bottom - line->top;
  }
}

bool IsOnActiveHorizontalLine(RecPage* page, float x, float y) {
  const long count = CountLineRecords(page->horizontalLines);
  for (long i = 0; i < count; ++i) {
    const LineRecord& line = *LineAt(page->horizontalLines, i);
    if (line.active && line.left < x && x < line.right && std::fabs(line.top - y) <= page->meanInterline)
      return true;
  }
  return false;
}

LineRecord* FindNextLineStartingNear(Handle lines, const LineRecord* after, float y, float x, float xTol,
                                     float yTol) {
  const long count = CountLineRecords(lines);
  long i = after ? static_cast<long>(after - LineAt(lines, 0)) + 1 : 0;
  for (; i < count; ++i) {
    LineRecord* line = LineAt(lines, i);
    if (!line->usedByStaff && line->active == 1 && std::fabs(line->top - y) <= yTol &&
        std::fabs(line->left - x) <= xTol)
      return line;
  }
  return nullptr;
}

LineRecord* FindThinLineAt(Handle lines, float spacing, float y, float x, float xTol, float yTol) {
  return FindThinLine(lines, spacing, y, yTol,
                      [&](const LineRecord& line) { return line.ending || std::fabs(line.left - x) <= xTol; });
}

LineRecord* FindThinLineAcross(Handle lines, float spacing, float y, float x, float xTol, float yTol) {
  return FindThinLine(lines, spacing, y, yTol, [&](const LineRecord& line) {
    return line.right > x - xTol && (x + xTol > line.left || line.ending);
  });
}

LineRecord* FindLineEndingNear(Handle lines, float y, float x, float xTol, float yTol) {
  const long count = CountLineRecords(lines);
  for (long i = 0; i < count; ++i) {
    LineRecord* line = LineAt(lines, i);
    if (!line->usedByStaff && std::fabs(line->bottom - y) <= yTol && std::fabs(line->left - x) <= xTol) return line;
  }
  return nullptr;
}

bool IsEnclosedByLines(RecPage* page, const FloatRect& rect) {
  const float d = (rect.bottom - rect.top) / 2;
  if (!FindFramingLine(page->horizontalLines, true, rect.left, rect.right, rect.top, d) ||
      !FindFramingLine(page->horizontalLines, true, rect.left, rect.right, rect.bottom, d))
    return false;
  return FindFramingLine(page->verticalLines, false, rect.top, rect.bottom, rect.left, d) &&
         FindFramingLine(page->verticalLines, false, rect.top, rect.bottom, rect.right, d);
}

void DeactivateLinesOfObject(RecPage* page, int32_t pdfIndex) {
  for (Handle lines : {page->horizontalLines, page->verticalLines}) {
    const long count = CountLineRecords(lines);
    for (long i = 0; i < count; ++i) {
      if (LineAt(lines, i)->pdfIndex != pdfIndex) continue;
      LineAt(lines, i)->active = 0;
      break;
    }
  }
}

void InstallStaffLookUp() { gCaptureHooks.IsOnStaff = IsPointOnStaff; }
