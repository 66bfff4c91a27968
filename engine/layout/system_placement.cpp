// Systems placed on pages: each staff stacked below the page's next free
// position, a new page when one does not fit, the titles above the first
// music system, and at the end the spreading of systems down their pages,
// the pages of lyrics and the page headers and footers.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/layout/bar_occupancy.h"
#include "engine/layout/break_marks.h"
#include "engine/layout/drawing_scale.h"
#include "engine/layout/layout_units.h"
#include "engine/layout/page_layout.h"
#include "engine/model/part_groups.h"
#include "engine/model/score_model.h"
#include "toolbox/appearance/styled_text.h"
#include "toolbox/appearance/text_block_measure.h"
#include "toolbox/core/log.h"
#include "toolbox/graphics/fonts.h"

namespace {

constexpr int32_t kUnboundedTop = -31999;
constexpr int32_t kUnboundedBottom = 32000;
constexpr int32_t kCompactHeight = 4;

int16_t Clamp16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, -31000, 31000)); }

bool TakesPart(Portee staff) {
  const PorteeRecord& p = **staff;
  return p.kind != 4 && p.owner == 0 && p.shown && !p.hiddenInVariant;
}

int32_t PageBottom(const Rect* page) { return page->bottom; }

int32_t MarkedHeight(Portee staff, int start, int end) {
  return GetBreakMarkValue(staff, 'H', start, end - 1) + (*staff)->metrics.height.nominal;
}

int LastPageIndex(Partition score) { return LayoutPageCount(score) - 1; }

// The system and the staves placed in it so far move down by dv.
void MoveSystem(LayoutSystem* system, int32_t dv) {
  OffsetLayoutRect(&system->rect, 0, dv);
  for (int t = 0; t < SystemStaffCount(system); ++t) OffsetLayoutRect(&GetSystemStaff(system, t)->rect, 0, dv);
}

LayoutSystem NewSystem(int32_t kind, int start, int end) {
  LayoutSystem s{};
  s.kind = kind;
  s.startBar = static_cast<int16_t>(start);
  s.endBar = static_cast<int16_t>(end);
  s.pageObject = -1;
  return s;
}

// The last staff of the joined group that begins at staff i.
int GroupEnd(Partition score, int i) {
  while (i + 1 < (*score)->porteeCount && (*(*score)->portees[i])->joinWithNext) ++i;
  return i;
}

int32_t NextTop(Partition score) {
  const LayoutPage* page = GetLayoutPage(score, LastPageIndex(score));
  return page ? page->nextTop : 0;
}

// The first page of a score: its reserved pages, then the first music page
// with the titles above its music.
void StartFirstPages(Partition score, const PageLayoutSettings* settings, Rect* page, int32_t distance) {
  for (int r = 0; r < settings->reservedPages; ++r) NewLayoutPage(score, settings, page);
  const int index = NewLayoutPage(score, settings, page);
  if (index < 0 || !settings->titleBlock) return;
  const int32_t top = MeasureTitleBlock(score, settings, page, distance);
  LayoutPage* first = GetLayoutPage(score, index);
  if (first) first->nextTop = top;
}

}  // namespace

int32_t CentimetreDots(int32_t value, float scale) {
  return TruncToInt32(value * static_cast<double>(gDrawingZoom) * 0.3937 / (std::max(scale, 0.1f) * 100.0));
}

void OffsetLayoutRect(Rect* rect, int32_t dh, int32_t dv) {
  if (!rect) return;
  auto move = [](int16_t* v, int32_t d) {
    if (*v > kUnboundedTop && *v < kUnboundedBottom) *v = Clamp16(int64_t{*v} + d);
  };
  move(&rect->top, dv);
  move(&rect->bottom, dv);
  move(&rect->left, dh);
  move(&rect->right, dh);
}

int NewLayoutPage(Partition score, const PageLayoutSettings* settings, Rect* page) {
  if (!score || !page) return -1;
  const int index = LayoutPageCount(score);
  if (settings && settings->mirroredMargins) {
    PrintPageInfo out{};
    ComputePageRect(settings, index, GetLayoutPageInfo(), &out);
    *page = out.page;
  }
  if (!(*score)->pageList) {
    (*score)->pageList = NewHandle(0);
    if (!(*score)->pageList) return -1;
  }
  LayoutPage record{};
  record.settings = settings;
  record.page[0] = page->left;
  record.page[1] = page->right;
  record.page[2] = page->top;
  record.page[3] = page->bottom;
  record.nextTop = page->top;
  record.firstMusicSystem = -1;
  record.systems = NewHandle(0);
  if (!record.systems) return -1;
  if (PtrAndHand(&record, (*score)->pageList, sizeof record) != noErr) {
    DisposeHandle(record.systems);
    return -1;
  }
  return index;
}

int CountPageMusicSystems(Partition score, int pageIndex) {
  const LayoutPage* page = GetLayoutPage(score, pageIndex);
  int n = 0;
  for (int s = 0; s < PageSystemCount(page); ++s)
    if (GetPageSystem(page, s)->kind == kMusicSystem) ++n;
  return n;
}

// The bar lines of a system run through the staves its part groups join;
// a staff that only carries dollar texts here joins none.
void JoinSystemBarlines(Partition score, const LayoutSystem* system) {
  const int count = SystemStaffCount(system);
  if (count <= 0) return;
  std::vector<SystemStaffEntry> entries(static_cast<size_t>(count));
  for (int t = 0; t < count; ++t) {
    const SystemStaff* staff = GetSystemStaff(system, t);
    entries[static_cast<size_t>(t)] = SystemStaffEntry{static_cast<uint8_t>(staff->compact ? 0 : 1), staff->staff, {0, 0, 0, 0}};
  }
  SystemStaves staves{count, entries.data()};
  ApplyPartGroupBarLines(score, &staves);
  for (int t = 0; t < count; ++t) {
    const int32_t* joins = entries[static_cast<size_t>(t)].joins;
    std::copy(joins, joins + 4, GetSystemStaff(system, t)->barlineJoins);
  }
}

int AddSystemToPage(Partition score, int pageIndex, const LayoutSystem* system, int32_t gap, bool first) {
  LayoutPage* page = GetLayoutPage(score, pageIndex);
  if (!page || !system || !page->systems) return 0;
  LayoutSystem copy = *system;
  if (copy.kind == kMusicSystem) {
    JoinSystemBarlines(score, system);
    if (CountPageMusicSystems(score, pageIndex) == 0 && (*score)->barTables[3] &&
        copy.startBar < MesureTableCount((*score)->barTables[3]))
      MesureTable((*score)->barTables[3])[std::max<int>(0, copy.startBar)].startsPage = 1;
  }
  copy.staves = system->staves ? CopyHandle(system->staves) : nullptr;
  const int count = PageSystemCount(page);
  if (PtrAndHand(&copy, page->systems, sizeof copy) != noErr) {
    LogPrintf(1, "BlockMove negatif");
    DisposeHandle(copy.staves);
    return 0;
  }
  page = GetLayoutPage(score, pageIndex);
  int index = count;
  if (first && count > 0) {
    auto* systems = reinterpret_cast<LayoutSystem*>(*page->systems);
    std::memmove(systems + 1, systems, sizeof(LayoutSystem) * count);
    systems[0] = copy;
    index = 0;
  }
  page->nextTop = system->rect.bottom + gap;
  return index;
}

void AddStaffToSystem(LayoutSystem* system, Portee staff, bool closesGroup, bool firstOfGroup, bool compact) {
  if (!system || !staff) return;
  if (!system->staves) system->staves = NewHandle(0);
  if (!system->staves) return;
  const int first = system->startBar, last = system->endBar - 1;
  SystemStaff record{};
  record.staff = (*staff)->index;
  record.joined = (*staff)->joinWithNext;
  record.firstOfGroup = firstOfGroup ? 1 : 0;
  record.compact = compact ? 1 : 0;
  const int count = SystemStaffCount(system);
  if (firstOfGroup || count == 0) {
    const PorteeMetrics& m = (*staff)->metrics;
    record.height = Clamp16(compact ? kCompactHeight : int64_t{m.height.nominal} + GetBreakMarkValue(staff, 'H', first, last));
    record.distance = Clamp16(int64_t{m.bottomLine.nominal} + GetBreakMarkValue(staff, 'B', first, last));
    record.distanceA = Clamp16(int64_t{m.upperText.nominal} + GetBreakMarkValue(staff, 'A', first, last));
    record.distanceP = Clamp16(int64_t{m.lowerText.nominal} + GetBreakMarkValue(staff, 'P', first, last));
    record.distanceN = Clamp16(GetBreakMarkValue(staff, 'N', first, last));
    if (GetPorteeFamilyHandlers(staff)) record.familyDistance = Clamp16(GetBreakMarkValue(staff, 'T', first, last));
  } else {
    const SystemStaff* previous = GetSystemStaff(system, count - 1);
    record.height = previous->height;
    record.distance = previous->distance;
    record.distanceA = previous->distanceA;
    record.distanceP = previous->distanceP;
    record.distanceN = previous->distanceN;
    record.familyDistance = previous->familyDistance;
    record.barlineJoins[0] = previous->barlineJoins[0];
    record.barlineJoins[1] = previous->barlineJoins[1];
  }
  const int32_t height = ScaleByResolution(record.height);
  record.rect = Rect{system->rect.bottom, system->rect.left, Clamp16(int64_t{system->rect.bottom} + height),
                     system->rect.right};
  if (PtrAndHand(&record, system->staves, sizeof record) != noErr) return;
  // The staves of a joined group share one slot.
  if (closesGroup) system->rect.bottom = Clamp16(int64_t{system->rect.bottom} + height);
  Partition score = (*staff)->score;
  if (score) SetStaffAppeared(score, (*staff)->index, true);
}

void SetSystemTop(Partition score, const PageLayoutSettings* settings, const Rect* page, bool firstSystem,
                  int pageIndex, LayoutSystem* system, int32_t indent) {
  const LayoutPage* p = GetLayoutPage(score, pageIndex);
  if (!system || !p) return;
  system->rect.top = Clamp16(p->nextTop);
  system->rect.bottom = Clamp16(p->nextTop + (settings && settings->spaceAbove ? ScaleByResolution(20) : 0));
  if (settings && settings->mirroredMargins && !firstSystem && page) {
    system->rect.left = Clamp16(int64_t{page->left} + indent);
    system->rect.right = page->right;
  }
}

void PlaceSystemOnPage(Partition score, int pageIndex, LayoutSystem* system, int32_t distance, int32_t width) {
  if (!system || SystemStaffCount(system) == 0) return;
  LayoutPage* page = GetLayoutPage(score, pageIndex);
  if (!page) return;
  if (CountPageMusicSystems(score, pageIndex) == 0) {
    page->firstMusicSystem = PageSystemCount(page);
    system->firstOfPage = 1;
    const SystemStaff* first = GetSystemStaff(system, 0);
    const int16_t offset =
        Clamp16(GetBreakMarkValue((*score)->portees[first->staff], 'M', system->startBar, system->endBar - 1));
    page->topOffset = offset;
    if (offset != 0) MoveSystem(system, ScaleByResolution(offset));
  }
  system->rect.right = Clamp16(int64_t{system->rect.left} + width);
  AddSystemToPage(score, pageIndex, system, distance, false);
}

int FillSystem(Partition score, const PageLayoutSettings* settings, int start, int end, Rect* page,
               bool firstSystem, bool lastSystem, int32_t indent, int32_t distance, int32_t width) {
  if (!score || !settings || !page) return end;
  const int staffCount = (*score)->porteeCount;
  if (LayoutPageCount(score) == 0) StartFirstPages(score, settings, page, distance);
  if (LayoutPageCount(score) == 0) return end;
  // Whether the system (or its first staff) fits below what the page holds.
  int64_t needed = 0;
  for (int i = 0; i < staffCount; i = GroupEnd(score, i) + 1) {
    Portee staff = (*score)->portees[i];
    if (!TakesPart(staff)) continue;
    uint8_t compact = 0;
    const bool shown = IsStaffShownInSystem(settings, score, i, start, end, &compact);
    if (!shown && !compact) continue;
    needed += ScaleByResolution(shown ? MarkedHeight(staff, start, end) : kCompactHeight);
    if (!settings->keepWhole) break;
  }
  // An empty page is never left behind for a system taller than a page.
  if (NextTop(score) + needed >= PageBottom(page) && CountPageMusicSystems(score, LastPageIndex(score)) > 0)
    NewLayoutPage(score, settings, page);

  int e = end;
  const MesureRecord* bars = MesureTable((*score)->barTables[3]);
  for (int b = start + 1; bars && b < end; ++b)
    if (bars[b].startsSystem) {
      e = b;
      break;
    }
  LayoutSystem system = NewSystem(kMusicSystem, start, e);
  system.firstSystem = firstSystem ? 1 : 0;
  system.lastSystem = lastSystem ? 1 : 0;
  system.rect.left = Clamp16(int64_t{page->left} + indent);
  system.rect.right = page->right;
  SetSystemTop(score, settings, page, true, LastPageIndex(score), &system, indent);
  system.staves = NewHandle(0);
  if (!system.staves) return e;

  int firstSeen = -1;
  for (int i = 0; i < staffCount; i = GroupEnd(score, i) + 1) {
    Portee staff = (*score)->portees[i];
    if (!TakesPart(staff)) continue;
    if (firstSeen < 0) firstSeen = i;
    uint8_t compact = 0;
    const bool shown = IsStaffShownInSystem(settings, score, i, start, e, &compact);
    if (!shown && !compact) continue;
    const int32_t h = ScaleByResolution(shown ? MarkedHeight(staff, start, e) : kCompactHeight);
    const int pageIndex = LastPageIndex(score);
    const bool pageHasMusic = CountPageMusicSystems(score, pageIndex) > 0;
    if (system.rect.bottom + h >= PageBottom(page) && (pageHasMusic || SystemStaffCount(&system) > 0)) {
      if (settings->keepWhole && pageHasMusic) {
        const int32_t oldTop = system.rect.top;
        NewLayoutPage(score, settings, page);
        MoveSystem(&system, NextTop(score) - oldTop);
      } else {
        PlaceSystemOnPage(score, pageIndex, &system, distance, width);
        SetHandleSize(system.staves, 0);
        NewLayoutPage(score, settings, page);
        SetSystemTop(score, settings, page, firstSystem, LastPageIndex(score), &system, indent);
      }
    }
    const int last = GroupEnd(score, i);
    for (int g = i; g <= last; ++g)
      if (TakesPart((*score)->portees[g]) || g == i)
        AddStaffToSystem(&system, (*score)->portees[g], g == last, g == i, !shown && compact);
  }
  if (SystemStaffCount(&system) == 0 && firstSeen >= 0 &&
      (!settings->omitEmptySystems || SystemHasJumpMark(score, &system))) {
    Portee staff = (*score)->portees[firstSeen];
    const int32_t h = (*staff)->metrics.height.device;
    if (system.rect.bottom + h >= PageBottom(page) && CountPageMusicSystems(score, LastPageIndex(score)) > 0) {
      const int32_t oldTop = system.rect.top;
      NewLayoutPage(score, settings, page);
      MoveSystem(&system, NextTop(score) - oldTop);
    }
    AddStaffToSystem(&system, staff, true, true, false);
  }
  PlaceSystemOnPage(score, LastPageIndex(score), &system, distance, width);
  DisposeHandle(system.staves);
  return e;
}

void SpreadSystemsOnPages(Partition score, const Rect* page, int32_t distance, bool exceptLast) {
  if (!score || !page) return;
  const int pages = LayoutPageCount(score) - (exceptLast ? 1 : 0);
  for (int p = 0; p < pages; ++p) {
    LayoutPage* record = GetLayoutPage(score, p);
    const int j = CountPageMusicSystems(score, p);
    if (j < 1) continue;
    int32_t heights = 0, top = INT32_MAX;
    for (int s = 0; s < PageSystemCount(record); ++s) {
      const LayoutSystem* system = GetPageSystem(record, s);
      if (system->kind != kMusicSystem) continue;
      heights += system->rect.bottom - system->rect.top;
      top = std::min<int32_t>(top, system->rect.top);
    }
    const auto step = static_cast<int16_t>((page->bottom - (heights - record->topOffset) - distance * (j - 1) - top) /
                                           (j + 1));
    int k = 0;
    for (int s = 0; s < PageSystemCount(record); ++s) {
      LayoutSystem* system = GetPageSystem(record, s);
      if (system->kind == kMusicSystem) MoveSystem(system, ++k * step);
    }
  }
}

int32_t MeasureTitleText(Partition score, const PageLayoutSettings* settings, const Rect* page,
                         const DocumentTitle* title, int32_t kind) {
  if (!score || !settings || !page || !title) return page ? page->top : 0;
  const TextBlockStyle style{title->font.font, title->font.style,
                             static_cast<int16_t>(ScaleByResolution(title->font.size > 0 ? title->font.size : 12))};
  int16_t width = 0, height = 0;
  MeasureStyledTextBlock(title->text, -1, &style, &width, &height, 0);
  const int pair = settings->variantCode == 1 ? 1 : 0;
  const int32_t dh = CentimetreDots(title->hOffset[pair], settings->scale);
  const int32_t dv = CentimetreDots(title->vOffset[pair], settings->scale);
  int32_t left = page->left;
  if (title->justification == 255) left = page->right - width;
  else if (title->justification != 0) left = page->left + (page->right - page->left - width) / 2;
  // The offsets never take a title off its page.
  const int32_t shown = std::min<int32_t>(width, page->right - page->left);
  left = std::clamp<int32_t>(left + dh, page->left, page->right - shown);
  LayoutSystem system = NewSystem(kind, 0, 0);
  system.rect = Rect{Clamp16(int64_t{page->top} + dv), Clamp16(left), Clamp16(int64_t{page->top} + dv + height),
                     Clamp16(int64_t{left} + shown)};
  system.style = title->font.style;
  const int titlePage = std::min<int>(settings->reservedPages, LayoutPageCount(score) - 1);
  AddSystemToPage(score, titlePage, &system, 0, false);
  return system.rect.bottom;
}

int32_t MeasureTitleBlock(Partition score, const PageLayoutSettings* settings, const Rect* page, int32_t distance) {
  if (!score || !page) return 0;
  MusicDocument* document = (*score)->document;
  int32_t bottom = page->top;
  for (int t = 0; document && t < 3; ++t)
    if (GetStyledTextPlainLength(document->titles[t].text) > 0)
      bottom = std::max(bottom, MeasureTitleText(score, settings, page, &document->titles[t], kTitleSystem1 + t));
  return bottom > page->top ? bottom + distance : bottom;
}

void PlaceHeaderFooter(Partition score, int32_t kind, const PrintPageInfo* info) {
  if (!score || !info) return;
  for (int p = 0; p < LayoutPageCount(score); ++p) {
    const LayoutPage* page = GetLayoutPage(score, p);
    const PageLayoutSettings* settings = page->settings;
    if (!settings || p < settings->reservedPages) continue;
    const PageHeaderFooter& h = kind == kPageHeaderSystem ? settings->header : settings->footer;
    // An empty part still holds its line: the band keeps its place on every
    // page whatever its texts expand to.
    int32_t lineHeight = 0;
    for (const PageHeaderPart& part : h.parts) {
      FontInfo font{};
      FetchFontInfo(part.font, static_cast<int16_t>(ScaleByResolution(part.size > 0 ? part.size : 12)), &font);
      lineHeight = std::max<int32_t>(lineHeight, font.ascent + font.descent);
    }
    const int32_t edge = CentimetreDots(h.edgeDistance, settings->scale);
    LayoutSystem system = NewSystem(kind, 0, 0);
    const int32_t top = kind == kPageHeaderSystem ? info->page.top + edge : info->page.bottom - edge - lineHeight;
    system.rect = Rect{Clamp16(top), Clamp16(int64_t{info->page.left} + CentimetreDots(h.leftMargin, settings->scale)),
                       Clamp16(int64_t{top} + lineHeight),
                       Clamp16(int64_t{info->page.right} - CentimetreDots(h.rightMargin, settings->scale))};
    const int32_t next = page->nextTop;
    AddSystemToPage(score, p, &system, 0, false);
    GetLayoutPage(score, p)->nextTop = next;
  }
}

void AddLyricsPages(MusicDocument* document, const PrintPageInfo* info) {
  if (!document || !document->currentScore || !info) return;
  Partition score = document->currentScore;
  const PageLayoutSettings* settings = GetDocumentLayoutSettings(document, 4);
  PrintPageInfo out{};
  ComputePageRect(settings, std::max(0, LayoutPageCount(score) - 1), info, &out);
  Rect rect = out.page;
  for (int i = 0; i < (*score)->porteeCount; ++i) {
    Portee staff = (*score)->portees[i];
    if (!(*staff)->lyricLines || (*staff)->hiddenInVariant) continue;
    const std::string text = BuildStaffLyricsText(1, staff);
    if (text.empty()) continue;
    Rect used{};
    const TextBlockStyle style{0, 0, static_cast<int16_t>(ScaleByResolution(12))};
    const int pages = -PaginateStyledText(text.c_str(), 9999, &rect, &used, &style);
    for (int k = 0; k < pages; ++k) {
      const int index = NewLayoutPage(score, settings, &rect);
      if (index < 0) break;
      LayoutSystem system = NewSystem(kLyricsPageSystem, 0, 0);
      system.rect = rect;
      system.pageNumber = static_cast<int16_t>(k + 1);
      system.staves = NewHandle(0);
      SystemStaff record{};
      record.staff = static_cast<int16_t>(i);
      record.rect = rect;
      if (system.staves) PtrAndHand(&record, system.staves, sizeof record);
      AddSystemToPage(score, index, &system, 0, false);
      DisposeHandle(system.staves);
    }
  }
}
