// The imported page setup applied to the engine's document and score: the
// source's pages and systems placed on their paper, the paper and margins
// as the document's page format, staff sizes, system and page breaks and
// bar widths; then the end ticks of the imported staff texts.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/layout/bar_layout.h"
#include "engine/layout/break_marks.h"
#include "engine/layout/layout_units.h"
#include "engine/layout/staff_heights.h"
#include "engine/model/score_model.h"
#include "formats/import/musicxml/import_body.h"
#include "formats/import/musicxml/import_passes.h"
#include "formats/import/musicxml/layout_tables.h"
#include "formats/import/musicxml/page_setup.h"
#include "toolbox/appearance/styled_text.h"
#include "toolbox/core/log.h"
#include "toolbox/graphics/fonts.h"
#include "toolbox/graphics/quickdraw.h"

namespace {

// The two factors together make about 4.7244 layout units per millimetre, so 10 mm is 47.24 units.
constexpr double kPointsPerMillimetre = 2.83464567;
constexpr double kLayoutUnitsPerPoint = 1.6666667;

// The spacing an imported score is laid out with.
constexpr ScoreLayoutDefaults kImportedLayoutDefaults = {
    {1, 1, 0}, {200, 160, 120, 72, 56, 48, 40, 8, 40, 35, 8, 300, 9999, 600, 35}};

// Points after the notes of every imported bar.
constexpr int16_t kImportedTrailingExtra = 5;

bool IsOdd(int32_t n) { return n % 2 != 0; }

// Rectangles here run left, top, right, bottom, and margins are measured inwards, so the last two
// are subtracted. Paper {0, 0, 210, 297} with margins of 10 leaves {10, 10, 200, 287}.
void Inset(const float outer[4], const float margins[4], float inner[4]) {
  inner[0] = outer[0] + margins[0];
  inner[1] = outer[1] + margins[1];
  inner[2] = outer[2] - margins[2];
  inner[3] = outer[3] - margins[3];
}

// NaN fails the comparison with itself and becomes 0, since std::clamp would let it through and
// converting it to an integer is undefined. Infinities end at the 16-bit limits. The cast drops
// any fraction towards zero.
int16_t Clamp16(double v) {
  if (!(v == v)) return 0;
  return static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
}

// Truncates where RoundedLayoutUnits goes to the nearest unit: 10.1 mm is 47.72 units, which gives
// 47 here and 48 there.
int32_t LayoutUnits(double millimetres) {
  return TruncatedTo32(millimetres * kPointsPerMillimetre * kLayoutUnitsPerPoint);
}

// Each page's systems and staff slots stacked down its content.
void FillStruct(ImportLayoutTables* layout, int32_t barCount) {
  // Carries the last page number forward, so a page without one follows its predecessor and a
  // first page without one is 1. Numbers 5, absent, absent become 5, 6, 7.
  int32_t number = 0;
  ImportSystem* previous = nullptr;
  for (ImportPage& page : layout->pages) {
    page.pageNumber = page.pageNumber == kAbsentInt ? number + 1 : page.pageNumber;
    number = page.pageNumber;
    // The number must be settled before this line, because its parity picks the odd or even
    // margins.
    Inset(page.paper, IsOdd(page.pageNumber) ? page.oddMargins : page.evenMargins, page.content);
    float y = 0;
    for (size_t j = 0; j < page.systems.size(); ++j) {
      ImportSystem& system = page.systems[j];
      // The first system of a page uses its distance from the top. For the later ones a distance
      // of 0 counts as not given and falls back to the default staff distance.
      if (j == 0) y += system.topSystemDistance;
      else y += system.systemDistance != 0 ? system.systemDistance : layout->defaultStaffDistance;
      system.frame[0] = page.content[0] + system.margins[0];
      system.frame[1] = y;
      system.frame[2] = page.content[2] - system.margins[2];
      // A system knows just its first measure, so its end is filled in when the next system is
      // met. The pointer is kept across pages, which closes the last system of one page at the
      // first system of the next. Starts of 0, 4 and 9 end the first two systems at 3 and 8.
      if (previous) previous->lastMeasure = system.firstMeasure - 1;
      previous = &system;
      // A system without slots gets one for part 0, staff 1. ComputeSlotLimits and SetTitleSpace
      // call front() or back() on the slots unchecked and rely on there being at least one.
      if (system.staves.empty()) system.staves.push_back({0, 1, kNotGiven});
      for (size_t k = 0; k < system.staves.size(); ++k) {
        StaffLayoutSlot& slot = system.staves[k];
        slot.left = system.frame[0];
        slot.right = system.frame[2];
        // The first slot starts at the system's top, and a later one lies below the previous
        // bottom by its own distance or the default. With a system at 20, heights of 8 and a
        // distance of 10, the slots are 20 to 28 and 38 to 46, and y goes on from 46.
        slot.top = y + (k == 0 ? 0 : slot.value < kNotGiven ? slot.value : layout->defaultStaffDistance);
        y = slot.top + StaffHeightOf(slot.part, slot.staffNumber);
        slot.bottom = y;
      }
      system.frame[3] = y;
    }
  }
  if (previous) previous->lastMeasure = barCount - 1;
}

// Without pages the template's paper is used with the smaller of its odd and even margins on each
// side. With pages the result is the largest paper and the union of the content boxes, so
// FillStruct must have computed those boxes first. Content starting at 10 on one page and 20 on
// another gives 10, and SetSystemMargins later turns the other page's extra 10 into an indent.
void ComputePaperSize(const ImportLayoutTables& layout, float paper[4], float content[4]) {
  if (layout.pages.empty()) {
    const ImportPage& page = layout.pageTemplate;
    std::copy(page.paper, page.paper + 4, paper);
    float margins[4];
    for (int i = 0; i < 4; ++i) margins[i] = std::min(page.evenMargins[i], page.oddMargins[i]);
    Inset(paper, margins, content);
    return;
  }
  paper[0] = paper[1] = 0;
  paper[2] = paper[3] = 0;
  // Started inside out, so the first page's box replaces these values whatever its size.
  content[0] = content[1] = 1e30f;
  content[2] = content[3] = -1e30f;
  for (const ImportPage& page : layout.pages) {
    paper[2] = std::max(paper[2], page.paper[2]);
    paper[3] = std::max(paper[3], page.paper[3]);
    content[0] = std::min(content[0], page.content[0]);
    content[1] = std::min(content[1], page.content[1]);
    content[2] = std::max(content[2], page.content[2]);
    content[3] = std::max(content[3], page.content[3]);
  }
}

void SetParams(MusicDocument* document, const float paper[4], const float content[4]) {
  PageFormat& format = document->pageFormat;
  // A paper width of 0 leaves the rectangles and margins as they were and sets just the paper
  // kind.
  if (paper[2] != 0) {
    format.paperKind = 3;
    // A Rect is ordered top, left, bottom, right, hence the swapped indices. The values are whole
    // points, cut down: 210 by 297 mm becomes 595 wide and 841 high.
    format.paperRect = Rect{Clamp16(std::trunc(paper[1] * kPointsPerMillimetre)),
                            Clamp16(std::trunc(paper[0] * kPointsPerMillimetre)),
                            Clamp16(std::trunc(paper[3] * kPointsPerMillimetre)),
                            Clamp16(std::trunc(paper[2] * kPointsPerMillimetre))};
    format.printableRect = format.paperRect;
    // Margins are kept in tenths of a millimetre, unlike the rectangles above: content starting 15
    // mm into the paper gives 150. The right and bottom margins are measured back from the paper's
    // far edges.
    format.pageMargins[0] = Clamp16(std::trunc((content[0] - paper[0]) * 10.0));
    format.pageMargins[1] = Clamp16(std::trunc((content[1] - paper[1]) * 10.0));
    format.pageMargins[2] = Clamp16(std::trunc((paper[2] - content[2]) * 10.0));
    format.pageMargins[3] = Clamp16(std::trunc((paper[3] - content[3]) * 10.0));
  } else {
    format.paperKind = 0;
  }
  // The source's own credits stand for the page header and footer.
  InitPageTextDefault(&document->layoutBlocks[0].firstTexts, false);
  InitPageTextDefault(&document->layoutBlocks[0].secondTexts, false);
  // Every bar keeps a little room after its notes.
  Handle bars = (*document->currentScore)->barTables[0];
  for (int b = 0; b < MesureTableCount(bars); ++b) MesureTable(bars)[b].trailingExtra = kImportedTrailingExtra;
  format.printValue1 = 0;
  format.printByte = 0;
  format.printValue2 = 256;
  format.printValue3 = 0;
  // The inverse of kLayoutUnitsPerPoint. The score's own scale below takes the same value, and
  // FitBarsToSystems and TitleSpace have 0.6 written into their conversions, so a change here must
  // reach them too.
  format.pageScale = 0.6f;
  // Starts off, as does the view mode below. ApplyPageSetup turns both to 1 once the marks of an
  // imported page layout are in place, so a score without pages keeps 0.
  format.useSystemMarks = 0;
  Partition score = document->currentScore;
  (*score)->layoutDefaults = kImportedLayoutDefaults;
  (*score)->hResolution = (*score)->vResolution = 72;
  (*score)->scale = 0.6f;
  (*score)->viewMode = 0;
}

// A factor of 1.0 gives a music size of 72, and 1.5 gives 108. UpdatePorteesLayout has to follow,
// as the later steps read metrics that depend on the size.
void SetStaffSizes(Partition score) {
  for (int i = 0; i < (*score)->porteeCount; ++i) {
    Portee staff = (*score)->portees[i];
    (*staff)->musicSize = Clamp16(std::trunc(72.0 * StaffSizeFactorOf(staff)));
  }
}

// Marks the last bar of a system with a system break, or with a page break if the system is the
// last on its page. Pages of two systems and one system give a system break, a page break and then
// nothing. The result tells ApplyPageSetup whether FitBarsToSystems is to run.
bool SetBreaks(MusicDocument* document, const ImportLayoutTables& layout) {
  Partition score = document->currentScore;
  MesureRecord* bars = MesureTable((*score)->barTables[0]);
  const int count = MesureTableCount((*score)->barTables[0]);
  bool any = false;
  for (size_t p = 0; p < layout.pages.size(); ++p) {
    const std::vector<ImportSystem>& systems = layout.pages[p].systems;
    for (size_t s = 0; s < systems.size(); ++s) {
      const bool lastOfPage = s + 1 == systems.size();
      // The music ends here, so there is nothing to break before.
      if (lastOfPage && p + 1 == layout.pages.size()) continue;
      const int bar = LastBarOfFrame(document, systems[s].lastMeasure);
      if (bar < 0 || bar >= count) continue;
      if (!lastOfPage) bars[bar].systemBreak = 1;
      else bars[bar].pageBreak = 1;
      // A bar that now ends a line can no longer be held together with the one after it.
      bars[bar].keepWithNext = 0;
      any = true;
    }
  }
  return any;
}

// Frames count the source's measures, and frameBars gives the bar in the engine's table at which
// each one starts. The result is -1 for a frame outside the table or a bar outside the score, and
// callers must test for it before indexing.
int FirstBarOfFrame(Partition score, int32_t frame) {
  const std::vector<int32_t>& frameBars = ImportLayout().frameBars;
  const int count = MesureTableCount((*score)->barTables[0]);
  if (frame < 0 || frame >= static_cast<int32_t>(frameBars.size())) return -1;
  const int bar = frameBars[frame];
  return bar >= 0 && bar < count ? bar : -1;
}

// Each system's indents from the content's sides as 'G' and 'D' marks on
// its bars; the first system's left indent is the document's own.
void SetSystemMargins(MusicDocument* document, const ImportLayoutTables& layout, const float content[4]) {
  Partition score = document->currentScore;
  bool first = true;
  for (const ImportPage& page : layout.pages)
    for (const ImportSystem& system : page.systems) {
      const double left = system.frame[0] - content[0];
      const double right = content[2] - system.frame[2];
      const int firstBar = FirstBarOfFrame(score, system.firstMeasure);
      const int lastBar = LastBarOfFrame(document, system.lastMeasure);
      // This indent is in tenths of a millimetre while the marks are in layout units: 12 mm is 120
      // here but 56 in a 'G' mark. The right indent is set as a mark for the first system too.
      if (first) document->pageFormat.firstSystemIndent = Clamp16(std::trunc(left * 10));
      if (firstBar >= 0 && lastBar >= firstBar)
        for (int s = 0; s < (*score)->porteeCount; ++s) {
          Portee staff = (*score)->portees[s];
          if (!first) SetBreakMarks(staff, 'G', firstBar, lastBar, LayoutUnits(left));
          SetBreakMarks(staff, 'D', firstBar, lastBar, LayoutUnits(right));
        }
      first = false;
    }
}

// With breaks set, each system's bars share out the system's width by the
// width of their notes.
void FitBarsToSystems(MusicDocument* document, const ImportLayoutTables& layout) {
  // Reads the leading, trailing and notes widths that LayoutMesures works out, so SetBarWidths,
  // which calls it, has to run before.
  Partition score = document->currentScore;
  Handle table = (*score)->barTables[0];
  constexpr double kLayoutToMillimetres = 0.6 * 0.35277778;
  for (const ImportPage& page : layout.pages)
    for (const ImportSystem& system : page.systems) {
      const int first = FirstBarOfFrame(score, system.firstMeasure);
      const int last = LastBarOfFrame(document, system.lastMeasure);
      // Systems whose measures match no bars are passed over, as are those below with no note
      // width, which would divide by zero.
      if (first < 0 || last < first) continue;
      double fixed = 0, notes = 0;
      for (int b = first; b <= last; ++b) {
        const MesureRecord& bar = MesureTable(table)[b];
        fixed += static_cast<double>(bar.leadingWidth) + bar.trailingWidth;
        notes += bar.notesWidth;
      }
      if (notes <= 0) continue;
      // Leading and trailing widths cannot stretch, so they come off the system's width first.
      // With 180 mm, 100 fixed units (21.17 mm) and 600 units of notes (127 mm), the share is
      // 158.83 / 127 * 0.5, about 0.625, and a bar at 1000 goes to 625. One share for the whole
      // system keeps the bars' proportions to each other.
      const double share = ((system.frame[2] - system.frame[0]) - fixed * kLayoutToMillimetres) /
                           (notes * kLayoutToMillimetres) * 0.5;
      for (int b = first; b <= last; ++b) {
        MesureRecord& bar = MesureTable(table)[b];
        bar.widthPerMille = Clamp16(std::trunc(bar.widthPerMille * share));
      }
    }
}

// The band each staff slot may use: its frame, grown to the midpoint
// towards its neighbours in the system, and at the page's top and bottom by
// the gap the staff has inside its system (5 to 40 mm).
void ComputeSlotLimits(ImportPage* page) {
  // The inner midpoints must be set first, because the page's outer limits are derived from them.
  // Slots 20 to 28 and 38 to 46 meet at 33, leaving a gap of 5 on either side. If they are alone
  // on the page, the band runs from 15, or the content's top if that is lower down, to 51. A
  // system of one staff has no inner gap and gets the minimum of 5.
  for (ImportSystem& system : page->systems) {
    for (StaffLayoutSlot& slot : system.staves) {
      slot.topLimit = slot.top;
      slot.bottomLimit = slot.bottom;
    }
    for (size_t k = 1; k < system.staves.size(); ++k) {
      const float middle = (system.staves[k - 1].bottom + system.staves[k].top) / 2;
      system.staves[k - 1].bottomLimit = middle;
      system.staves[k].topLimit = middle;
    }
  }
  if (page->systems.empty()) return;
  StaffLayoutSlot& first = page->systems.front().staves.front();
  const float below = std::clamp(first.bottomLimit - first.bottom, 5.0f, 40.0f);
  first.topLimit = std::max(first.top - below, page->content[1]);
  StaffLayoutSlot& last = page->systems.back().staves.back();
  last.bottomLimit = last.bottom + std::clamp(last.top - last.topLimit, 5.0f, 40.0f);
}

// A title's height in hundredths of a centimetre at the score's dpi, plus
// its own vertical offset; -1 for an empty title.
int32_t TitleSpace(const DocumentTitle& title, int16_t dpi) {
  // Measures with the current port's font, so the caller must hold a MeasuringPort. A one-line
  // title 40 units high at 72 dpi takes 40 * 0.6 * 100 / (72 * 0.3937), which is cut to 84. Size
  // and dpi are raised to at least 1, which also prevents a division by zero.
  const char* text = GetStyledTextPlainText(title.text);
  if (!text || !*text) return -1;
  int lines = 1;
  for (const char* c = text; *c; ++c) lines += *c == '\r' || *c == '\n';
  TextFont(title.font.font);
  TextSize(std::max<int16_t>(title.font.size, 1));
  TextFace(static_cast<uint8_t>(title.font.style & 0x7F));
  FontInfo info{};
  GetFontInfo(&info);
  const double height = static_cast<double>(lines) * (info.ascent + info.descent + info.leading);
  return static_cast<int32_t>(std::trunc(height * 0.6 * 100 / (std::max<int16_t>(dpi, 1) * 0.3937))) +
         title.vOffset[0];
}

// The space above each page's first system as an 'M' mark on its bars;
// on the first page of music the titles take their share of it.
void SetTitleSpace(MusicDocument* document, ImportLayoutTables* layout) {
  Partition score = document->currentScore;
  MeasuringPort port;
  for (size_t p = 0; p < layout->pages.size(); ++p) {
    ImportPage& page = layout->pages[p];
    if (page.systems.empty()) continue;
    const ImportSystem& system = page.systems.front();
    // For a page's first system, frame[1] equals its top distance, so this comes to the top limit
    // of its first slot: 20 - (20 - 15) is 15.
    double x = system.topSystemDistance - (system.frame[1] - system.staves.front().topLimit);
    if (static_cast<int>(p) == document->reservedPages) {
      int32_t tallest = -1;
      for (int t = 0; t < 3; ++t) {
        int32_t space = TitleSpace(document->titles[t], (*score)->hResolution);
        if (t == 0 && space >= 0) space = std::max(space, 0);
        tallest = std::max(tallest, space);
      }
      // The tallest title counts, not the sum of the three. Its height is in tenths of a
      // millimetre, so 84 takes 8.4 mm, plus a fixed 7 mm.
      if (tallest >= 0) x -= tallest / 10.0 + 7;
    }
    const int firstBar = FirstBarOfFrame(score, system.firstMeasure);
    const int lastBar = LastBarOfFrame(document, system.lastMeasure);
    if (firstBar < 0 || lastBar < firstBar) continue;
    for (int s = 0; s < (*score)->porteeCount; ++s)
      SetBreakMarks((*score)->portees[s], 'M', firstBar, lastBar, LayoutUnits(x));
  }
}

int32_t RoundedLayoutUnits(double millimetres) {
  return TruncatedTo32(std::floor(millimetres * kPointsPerMillimetre * kLayoutUnitsPerPoint + 0.5));
}

// The route's staff index starts at 0, the slot's staff number at 1.
bool SlotOfStaff(const StaffLayoutSlot& slot, int32_t part, int32_t staffIndex) {
  return slot.part == part && slot.staffNumber == staffIndex + 1;
}

// Each staff takes the average band and line-area height of its slots; a
// slot that differs from them gets the difference on its system's bars.
void SetStaffSpacing(MusicDocument* document, const ImportLayoutTables& layout) {
  // Needs the limits from ComputeSlotLimits. Joined staves that differ just in voice match the
  // same slots, so they receive the same heights and marks.
  Partition score = document->currentScore;
  for (int s = 0; s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    int32_t part = 0, staffIndex = 0, voice = 0;
    if (!GetStaffRouteItems(staff, &part, &staffIndex, &voice)) continue;
    double band = 0, lines = 0;
    int n = 0;
    for (const ImportPage& page : layout.pages)
      for (const ImportSystem& system : page.systems)
        for (const StaffLayoutSlot& slot : system.staves)
          if (SlotOfStaff(slot, part, staffIndex)) {
            band += slot.bottomLimit - slot.topLimit;
            lines += slot.bottom - slot.topLimit;
            ++n;
          }
    // A staff with no slots would divide by zero below, and an empty band gives no height to set.
    if (n == 0 || band == 0) continue;
    SetImportedStaffHeight(staff, RoundedLayoutUnits(band / n), RoundedLayoutUnits(lines / n));
    // The nominal values are read back after SetImportedStaffHeight, so the differences below are
    // taken from what the staff really holds rather than from the averages passed in.
    const int32_t nominalBand = (*staff)->metrics.height.nominal;
    const int32_t nominalLines = (*staff)->metrics.bottomLine.nominal;
    const bool family = GetPorteeFamilyHandlers(staff) != nullptr;
    for (const ImportPage& page : layout.pages)
      for (const ImportSystem& system : page.systems) {
        const int first = FirstBarOfFrame(score, system.firstMeasure);
        const int last = LastBarOfFrame(document, system.lastMeasure);
        if (first < 0 || last < first) continue;
        for (const StaffLayoutSlot& slot : system.staves) {
          if (!SlotOfStaff(slot, part, staffIndex)) continue;
          // Held in 64 bits because the conversion may give values near the 32-bit limits, where
          // the subtractions below could overflow.
          const int64_t h = int64_t{LayoutUnits(slot.bottomLimit - slot.topLimit)} - 1;
          if (h != 0 && h != nominalBand) SetBreakMarks(staff, 'H', first, last, TruncatedTo32(double(h - nominalBand)));
          const int64_t b = LayoutUnits(slot.bottom - slot.topLimit);
          if (b == nominalLines) continue;
          const int32_t difference = TruncatedTo32(double(b - nominalLines));
          SetBreakMarks(staff, 'B', first, last, difference);
          if (family) SetBreakMarks(staff, 'T', first, last, difference);
          // A bar that already has a 'P' or 'A' mark keeps it, so these are added bar by bar
          // instead of being set over the range.
          for (int bar = first; bar <= last; ++bar)
            for (int32_t code : {int32_t{'P'}, int32_t{'A'}})
              if (!HasBreakMark(staff, code, bar)) AddBreakMark(staff, code, bar, difference);
        }
      }
  }
}

void SetBarWidths(MusicDocument* document, const ImportLayoutTables& layout) {
  Partition score = document->currentScore;
  Handle table = (*score)->barTables[0];
  const int count = MesureTableCount(table);
  if (count <= 0) return;
  // Must come before the loop, which reads the leading widths; FitBarsToSystems later uses the
  // note widths as well.
  LayoutMesures(score, nullptr, table, 0, count, 72, -1);
  for (size_t f = 0; f < layout.barWidths.size(); ++f) {
    const float width = layout.barWidths[f];
    // Written so that NaN fails the test too, along with zero, negative and absent widths.
    if (!(width > 0 && width < kNotGiven)) continue;
    const int first = FirstBarOfFrame(score, static_cast<int32_t>(f));
    const int last = LastBarOfFrame(document, static_cast<int32_t>(f));
    if (first < 0 || last < first) continue;
    MesureRecord* bars = MesureTable(table);
    double leading = 0, ticks = 0;
    for (int b = first; b <= last; ++b) {
      leading += bars[b].leadingWidth;
      ticks += GetMesureLength(score, b);
    }
    if (ticks <= 0) continue;
    // Bars cut from one source measure share a single factor, worked out from their summed leading
    // widths and ticks, so together they fill the width given for that measure.
    const int16_t factor = ImportedSpacingFactor(width, leading, ticks);
    for (int b = first; b <= last; ++b) MesureTable(table)[b].widthPerMille = factor;
  }
}

}  // namespace

// The space left after the leading width, in thousandths of 10 units per 10080 ticks. A measure of
// 50 mm is 236.22 units; with 36 leading and 40320 ticks that is 200.22 * 1000 / 40, cut to 5005.
// The lower bound of 20 holds when the leading width uses up the measure. Ticks must be above
// zero, which SetBarWidths checks.
int16_t ImportedSpacingFactor(float widthMillimetres, double leadingWidth, double ticks) {
  const double w = widthMillimetres * kPointsPerMillimetre * kLayoutUnitsPerPoint;
  return Clamp16(std::trunc(std::max(20.0, (w - leadingWidth) * 1000 / (ticks * 10 / 10080))));
}

// A staff 14.4 points high is the standard with factor 1.0, and 21.6 points gives 1.5. A missing
// staff, route or height, or a height out of range, also counts as standard.
float StaffSizeFactorOf(Portee staff) {
  int32_t part = 0, staffIndex = 0, voice = 0;
  if (!staff || !GetStaffRouteItems(staff, &part, &staffIndex, &voice)) return 1.0f;
  const float* height = FindStaffHeight(part, staffIndex + 1);
  if (!height) return 1.0f;
  const double points = *height * kPointsPerMillimetre;
  return points > 0 && points < 1e6 ? static_cast<float>(points / 14.4) : 1.0f;
}

int LastBarOfFrame(MusicDocument* document, int32_t frame) {
  Partition score = document ? document->currentScore : nullptr;
  if (!score) return -1;
  const int first = FirstBarOfFrame(score, frame);
  if (first < 0) return -1;
  // A frame runs up to the next frame's first bar: the bars a split
  // inserted stay with the frame they were cut from.
  const std::vector<int32_t>& frameBars = ImportLayout().frameBars;
  const int count = MesureTableCount((*score)->barTables[0]);
  // With frameBars {0, 1, 4} and five bars, frame 1 covers bars 1 to 3 and the last frame runs to
  // bar 4. The clamp below keeps the end from falling before the frame's own first bar.
  const int next = frame + 1 < static_cast<int32_t>(frameBars.size()) ? frameBars[frame + 1] : count;
  return std::clamp(next - 1, first, count - 1);
}

// Each step builds on the ones before: FillStruct places the systems, ComputePaperSize joins their
// pages, and SetParams resets the format that later steps refine. Bar widths come before the
// fitting, and slot limits before staff spacing and title space. Without pages, just the
// template's paper and the defaults are applied. The score's lock count is raised throughout, so
// an early return added in between would have to lower it again.
void ApplyPageSetup(MusicDocument* document) {
  Partition score = document ? document->currentScore : nullptr;
  if (!score) return;
  ++(*score)->lock;
  ImportLayoutTables& layout = EditImportLayout();
  const bool pages = !layout.pages.empty();
  float paper[4], content[4];
  if (pages) {
    LogPrintf(2, "MusicXML: Applying page setup.");
    LogPrintf(2, "MusicXML: FillStruct.");
    FillStruct(&layout, MesureTableCount((*score)->barTables[0]));
    LogPrintf(2, "MusicXML: Compute paper size.");
  }
  ComputePaperSize(layout, paper, content);
  if (pages) LogPrintf(2, "MusicXML: Set params.");
  SetParams(document, paper, content);
  if (pages) {
    LogPrintf(2, "MusicXML: Set staff size.");
    SetStaffSizes(score);
    // The staves' line spacing and heights follow their new sizes.
    UpdatePorteesLayout(score);
    LogPrintf(2, "MusicXML: Set breaks.");
    const bool breaks = SetBreaks(document, layout);
    LogPrintf(2, "MusicXML: Set system margins.");
    SetSystemMargins(document, layout, content);
    LogPrintf(2, "MusicXML: Set bar width.");
    SetBarWidths(document, layout);
    if (breaks) FitBarsToSystems(document, layout);
    LogPrintf(2, "MusicXML: Set staff spacing.");
    for (ImportPage& page : layout.pages) ComputeSlotLimits(&page);
    SetStaffSpacing(document, layout);
    SetTitleSpace(document, &layout);
    document->pageFormat.useSystemMarks = 1;
    (*score)->viewMode = 1;
    if (layout.smallestMultipleRest > 0) {
      document->pageFormat.multiRestGrouping = 1;
      document->pageFormat.multiRestMinimum = Clamp16(layout.smallestMultipleRest);
    }
  }
  --(*score)->lock;
}

// A text's end is found by measuring it in its own font, adding 8 units to its right edge and
// turning that position back into time. A text at 300 that is 40 wide ends at the time of 348.
// This depends on the horizontal layout, so the bar widths should be final.
void PlaceImportedStaffTexts(MusicDocument* document) {
  Partition score = document ? document->currentScore : nullptr;
  if (!score) return;
  MeasuringPort port;
  for (int s = 0; s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    for (int i = 0; i < TexteCount(staff); ++i) {
      if (Textes(staff)[i].lineKind != kTextePlain) continue;
      const FontSpec font = Textes(staff)[i].font;
      const char* text = GetStyledTextPlainText(TexteString(staff, i));
      TextFont(font.font);
      TextSize(std::max<int16_t>(font.size, 1));
      TextFace(static_cast<uint8_t>(font.style & 0x7F));
      const int32_t width = std::max<int32_t>(TextWidth(text, 0, static_cast<int32_t>(std::strlen(text)), false), 1);
      // Added in 64 bits, so a start far to the right cannot overflow before it is limited.
      const int64_t x = static_cast<int64_t>(TimeToX(score, Textes(staff)[i].start)) + width + 8;
      Textes(staff)[i].end = XToTime(score, static_cast<int32_t>(std::min<int64_t>(x, INT32_MAX)));
    }
  }
}

// Extent and height arrive as sizes and leave as end coordinates, and the position changes from
// time to layout units, so this must run just once per import. With a spacing of 10 and a position
// of 1600, an extent of 300 becomes 1900, and a height of 400 becomes 40 more than the vertical
// position. The position is converted first because the extent is added to it.
void PlaceImportedChordDiagrams(MusicDocument* document) {
  Partition score = document ? document->currentScore : nullptr;
  if (!score) return;
  for (int s = 0; s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    const double spacing = (*staff)->metrics.lineSpacingLayout;
    for (int i = 0; i < (*staff)->chordDiagramCount; ++i) {
      ChordDiagramRecord& d = ChordDiagrams(staff)[i];
      // Positions in 72-dpi units, 32 to the unit, as the layout places grids.
      const int32_t at = (*score)->hResolution == 0 ? INT32_MAX : ScaleFromDpi(score, TimeToX(score, d.position));
      const int64_t x = int64_t{at} * 32;
      d.position = static_cast<int32_t>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX));
      d.extent = TruncatedTo32(d.extent * spacing * 0.1 + d.position);
      d.height = TruncatedTo32(d.height * spacing * 0.01 + d.vertical);
    }
  }
}

// Widths are scaled by the average line spacing of the staves, or by 7.6 for a score without any.
// The text offsets at the end are scaled in place, so a second call would scale them again.
void ScaleImportedDefaults(MusicDocument* document) {
  Partition score = document ? document->currentScore : nullptr;
  if (!score) return;
  double a = 7.6;
  if ((*score)->porteeCount > 0) {
    double sum = 0;
    for (int s = 0; s < (*score)->porteeCount; ++s) sum += (*(*score)->portees[s])->metrics.lineSpacingNominal;
    a = sum / (*score)->porteeCount;
  }
  const ImportAppearance& given = ImportLayout().appearance;
  auto width = [a](float v, int16_t* field) {
    // A value of 0 means not given and leaves the engine's own width. At a spacing of 7.6, a width
    // of 1 gives 4.104, rounded to 4.
    if (v != 0) *field = Clamp16(std::floor(v * a * 0.54 + 0.5));
  };
  ScoreAppearance& out = (*score)->appearance;
  width(given.stem, &out.stemWidth);
  width(given.staff, &out.staffLineWidth);
  width(given.lightBarline, &out.lightBarlineWidth);
  width(given.heavyBarline, &out.heavyBarlineWidth);
  width(given.leger, &out.legerLineWidth);
  width(given.enclosure, &out.enclosureWidth);
  if (given.graceNoteSize != 0) out.graceSize = Clamp16(std::trunc(given.graceNoteSize * 0.8333333333333334));
  if (given.beam != 0) {
    // Limited to 31 after rounding: at a spacing of 7.6, 5 gives 21, while 8 would give 33 and
    // stays at 31. The average spacing is used, so staves of different sizes get the same
    // thickness.
    const double beam = std::clamp(std::floor(given.beam * a * 0.54 + 0.5), 0.0, 31.0);
    for (int s = 0; s < (*score)->porteeCount; ++s)
      (*(*score)->portees[s])->beamThickness = static_cast<uint8_t>(beam);
  }
  // Offsets were made for the standard staff; they follow the staves' size.
  const double factor = a * 0.13157894736842105;
  // The constant in the factor is 1 / 7.6, so standard spacing leaves the offsets alone. An
  // average of 9.5 gives 1.25 and moves an offset of 41 to 51.
  for (int i = 0; i < (*score)->jumpMarkCount; ++i) {
    RenvoiRecord& mark = Renvois(score)[i];
    mark.textOffset1 = Clamp16(std::trunc(mark.textOffset1 * factor));
  }
}
