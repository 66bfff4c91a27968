// The page and print views: pages side by side on the canvas, the views'
// bar tables, the window rectangles of pages, systems and staff names, and
// the page that holds a bar.
#include <cstdio>
#include <vector>

#include "engine/layout/drawing_scale.h"
#include "engine/layout/page_layout.h"
#include "engine/layout/page_view.h"
#include "engine/model/staff_header.h"
#include "tests/engine_layout/layout_fixture.h"

namespace page_view_test {

// Checks how laid-out pages are placed on the canvas and in the window, and how bars and staff
// names are found or measured there. FourPages builds the score and lays it out in a view mode; a
// test then changes the window settings or the records, calls LayoutPrintPages to place the paper
// or MapPageLayoutToView to derive window rectangles and visibility, and reads the page records.
// The order matters, since these calls pick up the settings as they stand. gPageViewWindow is
// global, so the fixture swaps in a headless window and puts the saved one back at the end.
struct PageView : ::testing::Test, LayoutFixture {
  // Initialised before the constructor's body runs, so it holds the window as it was before the
  // headless one replaces it.
  PageViewWindow savedWindow = gPageViewWindow;

  PageView() { gPageViewWindow = HeadlessPageViewWindow(); }
  ~PageView() override { gPageViewWindow = savedWindow; }

  // Four pages of music, one bar each but the last (bars 3 to 5), laid out
  // in the view mode through the score's own update.
  void FourPages(int32_t viewMode) {
    InitDefaultPageTexts(&document);
    for (int b = 0; b < 6; ++b) EXPECT_TRUE(SetSimpleTimeSignature(score, b, 4, 4));
    UpdateMesureCount(score, true);
    Staff();
    // Each break ends a page after its bar: bars 0, 1 and 2 get a page each, and bars 3 to 5 share
    // the fourth.
    for (int b = 0; b < 3; ++b) MesureTable((*score)->barTables[0])[b].pageBreak = 1;
    (*score)->viewMode = viewMode;
    // The view mode is set before this request because the update lays the pages out for the mode
    // it finds.
    RequestUpdate(score, kUpdateMesures | kUpdatePages | kUpdateTimes);
    ASSERT_EQ(CountPages(score), 4);
  }

  // The left edges of the pages' paper on the canvas.
  std::vector<int32_t> PaperLefts() {
    std::vector<int32_t> lefts;
    // paperView runs left, right, top, bottom, unlike Rect, which starts with top and left.
    for (int p = 0; p < LayoutPageCount(score); ++p) lefts.push_back(GetLayoutPage(score, p)->paperView[0]);
    return lefts;
  }

  const LayoutSystem* FirstMusicSystem(int page) {
    const LayoutPage* record = GetLayoutPage(score, page);
    // Pages can also hold systems of other kinds, such as page objects, so the first system need
    // not be music.
    for (int s = 0; s < PageSystemCount(record); ++s)
      if (GetPageSystem(record, s)->kind == kMusicSystem) return GetPageSystem(record, s);
    return nullptr;
  }
};

TEST_F(PageView, PagesStandInARowInPairsOrOneBelowTheOther) {
  FourPages(1);
  const LayoutPage* first = GetLayoutPage(score, 0);
  const int32_t W = first->paperView[1] - first->paperView[0];
  const int32_t H = first->paperView[3] - first->paperView[2];
  ASSERT_GT(W, 0);
  constexpr int32_t m = 64;  // 4608 / 72
  // Sheets are 64 apart, but the two pages of a pair touch. With W = 500, facing pages start at
  // 64, 564, 1128 and 1628. With the first page alone the pairs shift by one: 64, 628, 1128, and
  // 1692 for the last page, which follows a second gap.
  const struct {
    const char* what;
    uint8_t stacking, facing, alone;
    std::vector<int32_t> lefts;
  } cases[] = {
      {"a row", 0, 0, 0, {m, m + W + 64, m + 2 * (W + 64), m + 3 * (W + 64)}},
      {"facing pages", 0, 1, 0, {m, m + W, m + 2 * W + 64, m + 3 * W + 64}},
      {"the first page alone", 0, 1, 1, {m, m + W + 64, m + 2 * W + 64, m + 3 * W + 128}},
      {"stacked", 1, 0, 0, {m, m, m, m}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gPageViewWindow.verticalStacking = c.stacking;
    gPageViewWindow.facingPages = c.facing;
    gPageViewWindow.firstPageAlone = c.alone;
    // The three flags are only read when the pages are placed, so every case needs a new
    // placement.
    LayoutPrintPages(&document);
    EXPECT_EQ(PaperLefts(), c.lefts);
    const LayoutPage* last = GetLayoutPage(score, 3);
    EXPECT_EQ(last->paperView[2], c.stacking ? m + 3 * (H + 64) : m);
  }
}

TEST_F(PageView, WithoutAResolutionTheMarginIsTheLargestAndPagesStayIn16Bits) {
  FourPages(1);
  // At 72 the margin is 4608 / 72 = 64; zero allows no such quotient, and the positions end at
  // 32767, the largest 16-bit value.
  gDrawingZoom = 0;
  LayoutPrintPages(&document);
  EXPECT_EQ(PaperLefts(), (std::vector<int32_t>{32767, 32767, 32767, 32767}));
  EXPECT_EQ(GetLayoutPage(score, 0)->pageView[3], 32767);
  EXPECT_GE(gPageViewWindow.canvasDivisor, 65535.0f);
  // The zoom is global and is not part of what the fixture restores, so it goes back to 72 here.
  gDrawingZoom = 72;
}

TEST_F(PageView, PrintViewsPutEveryPageAtTheOrigin) {
  FourPages(2);
  LayoutPrintPages(&document);
  MapPageLayoutToView(&document, false);
  for (int p = 0; p < 4; ++p) {
    const LayoutPage* page = GetLayoutPage(score, p);
    EXPECT_EQ(page->paperView[0], 0) << p;
    EXPECT_EQ(page->paperView[2], 0) << p;
    EXPECT_EQ(page->visible, 1) << p;
    EXPECT_EQ(page->windowRects[1].left, 0) << p;
    EXPECT_EQ(page->windowRects[1].top, 0) << p;
    // Starting from -1 shows that the call really writes both zeros.
    int32_t x = -1, y = -1;
    GetViewPageOrigin(&document, p, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
  }
}

TEST_F(PageView, APageOutsideTheWindowIsSkippedByTheSearch) {
  FourPages(1);
  LayoutPrintPages(&document);
  MapPageLayoutToView(&document, false);
  const MesureRecord* bars = MesureTable((*score)->barTables[0]);
  // The page of each bar: the first three stand alone, the last three share page 3.
  const int expected[] = {0, 1, 2, 3, 3, 3};
  for (int b = 0; b < 6; ++b) {
    PageOfMesure found{};
    ASSERT_TRUE(FindPageOfMesure(&document, nullptr, bars[b].startTick, &found)) << b;
    EXPECT_EQ(found.page, expected[b]) << b;
    EXPECT_EQ(found.staff.staff, 0);
  }
  // Past the last bar is the last bar.
  PageOfMesure found{};
  ASSERT_TRUE(FindPageOfMesure(&document, nullptr, bars[5].startTick + 100 * TICKS_PER_WHOLE, &found));
  EXPECT_EQ(found.page, 3);

  // A window as wide as the first page: the others are out of it.
  const Rect kept = GetLayoutPage(score, 2)->windowRects[0];
  // In Rect order this is 2000 high and reaches one unit past the first page's right edge.
  gPageViewWindow.content = Rect{0, 0, 2000, static_cast<int16_t>(GetLayoutPage(score, 0)->windowRects[0].right + 1)};
  MapPageLayoutToView(&document, true);
  EXPECT_EQ(GetLayoutPage(score, 0)->visible, 1);
  EXPECT_EQ(GetLayoutPage(score, 2)->visible, 0);
  // A page out of the window is only marked invisible; its rectangle keeps its place.
  EXPECT_EQ(GetLayoutPage(score, 2)->windowRects[0].left, kept.left);
  EXPECT_TRUE(FindPageOfMesure(&document, nullptr, bars[0].startTick, &found));
  // Bar 2 stands on page 2, now invisible, so the search fails although the bar exists.
  EXPECT_FALSE(FindPageOfMesure(&document, nullptr, bars[2].startTick, &found));
}

TEST_F(PageView, ViewBarTablesRestartAtEverySystem) {
  Handle table = NewHandleClear(3 * sizeof(MesureRecord));
  ASSERT_NE(table, nullptr);
  MesureRecord* bars = MesureTable(table);
  bars[0].x = 0;
  bars[0].totalWidth = 100;
  bars[0].leadingWidth = 10;
  bars[0].trailingWidth = 20;
  bars[1].x = 100;
  bars[1].totalWidth = 51;
  bars[2].x = 0;
  bars[2].totalWidth = 80;
  bars[2].startsSystem = 1;
  LayoutViewMesures(score, table, 0.5f);
  // Each x is the sum of the scaled widths before it, so the third bar comes to 50 + 25 = 75
  // although its own x was 0. The width 51 scales to 25.5 and is cut to 25.
  const int32_t x[] = {0, 50, 75}, width[] = {50, 25, 40};
  for (int b = 0; b < 3; ++b) {
    EXPECT_EQ(bars[b].x, x[b]) << b;
    EXPECT_EQ(bars[b].totalWidth, width[b]) << b;
  }
  EXPECT_EQ(bars[0].leadingWidth, 5);
  EXPECT_EQ(bars[0].trailingWidth, 10);
  // What is left of the scaled width after both margins: 50 - 5 - 10 = 35.
  EXPECT_EQ(bars[0].notesWidth, 35);
  DisposeHandle(table);
}

TEST_F(PageView, ASystemOfNoWidthGetsOneUnit) {
  FourPages(1);
  (*score)->appearance.lightBarlineWidth = 0;
  // The record is edited in place and then only mapped again, so the empty bar range below is what
  // the mapping sees.
  LayoutSystem* system = const_cast<LayoutSystem*>(FirstMusicSystem(0));
  ASSERT_NE(system, nullptr);
  // Equal start and end leave no bars, and with a barline width of 0 nothing else gives the system
  // a width.
  system->endBar = system->startBar;
  MapPageLayoutToView(&document, false);
  EXPECT_EQ(system->viewRect.right - system->viewRect.left, 1);
  ASSERT_GT(SystemStaffCount(system), 0);
  EXPECT_EQ(GetSystemStaff(system, 0)->viewRect.right, system->viewRect.right);
}

TEST_F(PageView, AStaffNameStandsByItsJustification) {
  FourPages(1);
  Portee staff = (*score)->portees[0];
  std::snprintf((*staff)->name, sizeof (*staff)->name, "%s", "Violin");
  const LayoutSystem* system = FirstMusicSystem(0);
  ASSERT_NE(system, nullptr);
  const int16_t edge = system->viewRect.left;
  Rect right{}, left{}, centred{};
  MeasureStaffNameRect(staff, system, 200, 0, &right);
  MeasureStaffNameRect(staff, system, 200, -1, &left);
  MeasureStaffNameRect(staff, system, 200, 1, &centred);
  ASSERT_GT(right.right - right.left, 0);
  EXPECT_LT(right.right, edge);
  EXPECT_GT(left.right, edge);
  EXPECT_EQ(left.right - left.left, right.right - right.left);
  const int w = right.right - right.left;
  // The centred name has its middle where the name of justification 0 has its right edge. With w =
  // 41 it starts 41 - 20 = 21 further right, so an odd unit falls to the left half.
  EXPECT_EQ(centred.left - right.left, w - w / 2);
  EXPECT_EQ(right.top, left.top);
  // No name, no rectangle.
  (*staff)->name[0] = 0;
  MeasureStaffNameRect(staff, system, 200, 0, &right);
  EXPECT_EQ(right.right - right.left, 0);
}

// The name and the abbreviation each take their own offsets and display
// value from the staff record: offsets in option words 1, 2 and 4, 5, the
// name's value in option word 3, the abbreviation's in its own field.
TEST_F(PageView, AStaffNameTakesItsOwnRecordsOffsetsAndDisplayValue) {
  FourPages(1);
  Portee staff = (*score)->portees[0];
  PorteeHeader* header = GetPorteeHeader(staff);
  ASSERT_NE(header, nullptr);
  const LayoutSystem* first = FirstMusicSystem(0);
  const LayoutSystem* later = FirstMusicSystem(1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(later, nullptr);
  // The cases rely on this flag: it decides whether the name or the abbreviation is used.
  ASSERT_TRUE(first->firstSystem);
  ASSERT_FALSE(later->firstSystem);
  const struct {
    const char* what;
    const LayoutSystem* system;
    const char* abbreviation;
    int16_t display, dh, dv;  // expected value; offset words in points
  } cases[] = {
      {"the name on the first system", first, "Vln.", 33, 10, 6},
      {"the abbreviation on a later system", later, "Vln.", 44, 20, -8},
      {"the name where there is no abbreviation", later, "", 33, 10, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::snprintf((*staff)->name, sizeof (*staff)->name, "%s", "Violin");
    std::snprintf((*staff)->abbreviation, sizeof (*staff)->abbreviation, "%s", c.abbreviation);
    // Cleared words give a rectangle without offsets, the base from which the moved one is
    // measured.
    for (int16_t& word : header->optionWords) word = 0;
    header->abbreviationDisplay = 0;
    Rect plain{};
    MeasureStaffNameRect(staff, c.system, 200, 0, &plain);
    ASSERT_GT(plain.right - plain.left, 0);
    // Words that belong to neither record must not count.
    header->optionWords[0] = 99;
    header->optionWords[6] = 99;
    header->optionWords[1] = 10;
    header->optionWords[2] = 6;
    header->optionWords[3] = 33;
    header->optionWords[4] = 20;
    header->optionWords[5] = -8;
    header->abbreviationDisplay = 44;
    Rect moved{};
    // The display value is the return value, while the offsets show only in the rectangle.
    EXPECT_EQ(MeasureStaffNameRect(staff, c.system, 200, 0, &moved), c.display);
    EXPECT_EQ(moved.left - plain.left, ScaleByResolution(c.dh));
    // Both edges move by the same amount, so an offset shifts the name without changing its width.
    EXPECT_EQ(moved.right - plain.right, ScaleByResolution(c.dh));
    EXPECT_EQ(moved.top - plain.top, ScaleByResolution(c.dv));
  }
}

TEST_F(PageView, ResettingTheScaleMapsPageViewsOnly) {
  FourPages(1);
  document.layoutBlocks[0].factor = 0.75f;
  document.viewScale = 2.0f;
  // Cleared by hand as a marker: it turns 1 again only if the reset also maps the pages.
  GetLayoutPage(score, 0)->visible = 0;
  ResetViewScale(&document);
  EXPECT_FLOAT_EQ(document.viewScale, 0.75f);
  EXPECT_EQ(GetLayoutPage(score, 0)->visible, 1);
  (*score)->viewMode = 0;
  document.viewScale = 2.0f;
  ResetViewScale(&document);
  // In view mode 0 the reset leaves the scale at 2 instead of taking the block's 0.75.
  EXPECT_FLOAT_EQ(document.viewScale, 2.0f);
}

}  // namespace page_view_test
