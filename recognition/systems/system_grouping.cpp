// Staves grouped into systems: a vertical line starting at a staff's top
// and reaching further staves' bottoms binds them.
#include <algorithm>
#include <cmath>
#include <vector>

#include "pdfcapture/fonts/font_classes.h"
#include "recognition/lines/page_lines.h"
#include "recognition/recognition_pipeline.h"
#include "recognition/staves/page_geometry.h"
#include "recognition/systems/systems.h"
#include "recognition/tuning_parameters.h"
#include "toolbox/core/user_interface.h"

bool BuildStavesAndSystems(PDFDocument* document) {
  const long pageCount = CountPageRecords(document->pages);
  for (long p = 0; p < pageCount; ++p) {
    if (UserAskedToStop()) return false;
    RecPage* page = PageAt(document->pages, p);
    if (page->processed) continue;
    Handle horizontal = AddLineGlyphLines(document, p, page->horizontalLines, page->objects);
    PageAt(document->pages, p)->horizontalLines = horizontal;
    Handle vertical = CollectPageLines(document, p, nullptr, page->objects, nullptr, -1, false, true, 1, nullptr);
    page = PageAt(document->pages, p);
    if (page->verticalLines) DisposeHandleBudget(page->verticalLines);
    page->verticalLines = vertical;
    SortVerticalLines(page->verticalLines);
    FreeSystemList(page->systems);
    page->systems = GroupStavesIntoSystems(page);
  }
  document->documentMeanInterline = DocumentMeanInterline(document);
  SetDocumentType(document);
  return true;
}

// The x of every line drawn from the system's top staff's top to its
// bottom staff's bottom right of its start: its bar lines through all staves.
static std::vector<float> BarLinesThroughSystem(RecPage* page, const RecSystem& system, float v) {
  std::vector<float> xs;
  const long lineCount = CountLineRecords(page->verticalLines);
  for (long l = 0; l < lineCount; ++l) {
    const LineRecord& line = *LineAt(page->verticalLines, l);
    if (std::fabs(line.top - system.top) < v && std::fabs(line.bottom - system.bottom) < v &&
        line.left > system.left + v)
      xs.push_back(line.left);
  }
  std::sort(xs.begin(), xs.end());
  return xs;
}

// Staff groups set one under another in one system with nothing joining
// them (no line at the start) look like systems of their own; their bar
// lines, set by one spacing for all, fall on the same x to a hair, which
// the bars of two systems in a row hardly do: each line's own notes space
// them. Groups of one staff are left alone, where a line of a tune that
// repeats the rhythm of the line above would pass.
static void JoinGroupsOfOneSystem(RecPage* page, Handle systems, float v) {
  constexpr float kSameX = 0.05f;  // of a staff spacing
  const float spacing = page->meanInterline;
  const long count = CountSystemRecords(systems);
  std::vector<RecSystem> groups;
  std::vector<std::vector<float>> bars;
  for (long i = 0; i < count; ++i) {
    groups.push_back(*SystemAt(systems, i));
    bars.push_back(BarLinesThroughSystem(page, groups.back(), v));
  }
  // From the bottom up, so that the indexes of the groups above stay put.
  for (long i = count - 2; i >= 0; --i) {
    const RecSystem& upper = groups[i];
    const RecSystem& lower = groups[i + 1];
    const std::vector<float>& a = bars[i];
    const std::vector<float>& b = bars[i + 1];
    bool same = upper.lastStaff > upper.firstStaff && lower.lastStaff > lower.firstStaff &&
                std::fabs(upper.left - lower.left) < v && std::fabs(upper.right - lower.right) < v &&
                a.size() >= 3 && a.size() == b.size();
    for (size_t k = 0; same && k < a.size(); ++k) same = std::fabs(a[k] - b[k]) < kSameX * spacing;
    if (same) JoinSystemsAfterStaff(systems, upper.lastStaff);
  }
  ComputeSystemBounds(page, systems);
}

Handle GroupStavesIntoSystems(RecPage* page) {
  const float spacing = page->meanInterline;
  const float h = spacing * gExpertParameters[ImprecisionHorizRechercheSysteme];
  const float v = spacing * gExpertParameters[ImprecisionVertRechercheSysteme];
  const long staffCount = CountStaves(page->staves);
  const long lineCount = CountLineRecords(page->verticalLines);
  Handle systems = nullptr;
  for (long a = 0; a < staffCount; ++a) {
    bool placed = false;
    if (h > 0) {
      for (long l = 0; l < lineCount; ++l) {
        const LineRecord line = *LineAt(page->verticalLines, l);
        const RecStaff& first = *StaffAt(page->staves, a);
        if (!(std::fabs(first.left - line.left) < h && line.top < first.top + v)) continue;
        for (long j = a; j < staffCount; ++j) {
          const RecStaff& staff = *StaffAt(page->staves, j);
          if (std::fabs(staff.left - line.left) < h && line.bottom > staff.bottom - v) {
            AddSystemRange(&systems, static_cast<int32_t>(a), static_cast<int32_t>(j));
            placed = true;
          }
        }
      }
    }
    if (!placed) AddSystemRange(&systems, static_cast<int32_t>(a), static_cast<int32_t>(a));
  }
  ComputeSystemBounds(page, systems);
  JoinGroupsOfOneSystem(page, systems, v);
  return systems;
}

void ComputeSystemBounds(RecPage* page, Handle systems) {
  const long staffCount = CountStaves(page->staves);
  const long count = CountSystemRecords(systems);
  for (long i = 0; i < count; ++i) {
    RecSystem* system = SystemAt(systems, i);
    // Systems kept from an earlier run may name staves the page no longer
    // has: only the staves it holds count.
    const long first = system->firstStaff < 0 ? 0 : system->firstStaff;
    const long last = system->lastStaff < staffCount ? system->lastStaff : staffCount - 1;
    if (first > last) continue;
    const RecStaff& top = *StaffAt(page->staves, first);
    const RecStaff& bottom = *StaffAt(page->staves, last);
    system->left = top.left;
    system->top = top.top;
    system->right = bottom.right;
    system->bottom = bottom.bottom;
    float sum = 0;
    for (long s = first; s <= last; ++s) sum += StaffAt(page->staves, s)->interline;
    system->meanInterline = sum / static_cast<float>(last - first + 1);
  }
}
