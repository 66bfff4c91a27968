// The page layout: which bars form each system, where systems stand on
// their pages, and the page rectangles and settings they follow.
#include <cstring>
#include <iterator>
#include <vector>

#include "engine/layout/break_marks.h"
#include "engine/layout/graphic_objects.h"
#include "engine/layout/page_layout.h"
#include "engine/model/chord_diagrams.h"
#include "engine/model/clef_key_changes.h"
#include "engine/model/part_groups.h"
#include "engine/model/verse_display.h"
#include "tests/engine_layout/layout_fixture.h"

namespace page_layout_test {

// One music system lifted out of the page list. Its bars run from start up to, but not including,
// end.
struct Placed {
  int page;
  int start;
  int end;
  Rect rect;
};

// The score under test comes from LayoutFixture, while settings and info are the input that Lay
// hands to the layout. A Rect is top, left, bottom, right, so the sheet is 800 dots high and 600
// wide.
struct PageLayout : ::testing::Test, LayoutFixture {
  PageLayoutSettings settings{1.0f, 1, -1};
  PrintPageInfo info{0, 72, 72, Rect{0, 0, 800, 600}};

  // n bars of 4/4 and one staff.
  Portee Score(int n) {
    // The bars are made by giving each a time signature, and the count is brought up to date
    // before the staff is fetched. A staff is created only when the score has none yet.
    for (int b = 0; b < n; ++b) EXPECT_TRUE(SetSimpleTimeSignature(score, b, 4, 4));
    UpdateMesureCount(score, true);
    return (*score)->porteeCount ? (*score)->portees[0] : Staff();
  }

  // Table 3 is the layout's own copy of the bars, where its results are read, while table 0 holds
  // the score's bars that the tests edit. Fetch the pointer again after a layout, since the table
  // can be replaced.
  MesureRecord* PageBars() { return MesureTable((*score)->barTables[3]); }

  std::vector<Placed> Lay() {
    EXPECT_TRUE(LayoutPages(&document, &settings, &info));
    return MusicSystems();
  }

  // Title, header and footer systems stand in the same page lists, so the kind is checked before a
  // system is taken.
  std::vector<Placed> MusicSystems() {
    std::vector<Placed> placed;
    for (int p = 0; p < LayoutPageCount(score); ++p) {
      const LayoutPage* page = GetLayoutPage(score, p);
      for (int s = 0; s < PageSystemCount(page); ++s) {
        const LayoutSystem* system = GetPageSystem(page, s);
        if (system->kind == kMusicSystem) placed.push_back({p, system->startBar, system->endBar, system->rect});
      }
    }
    return placed;
  }

  // Every bar of start..end in one system, in order.
  void ExpectEveryBarOnce(int start, int end) {
    // Each system has to start where the one before ended, which rules out gaps and overlaps, and
    // to hold at least one bar. The closing check catches bars missing at the end.
    int next = start;
    for (const Placed& p : MusicSystems()) {
      EXPECT_EQ(p.start, next);
      EXPECT_GT(p.end, p.start);
      next = p.end;
    }
    EXPECT_EQ(next, end);
  }

  // Needs a layout to have run, because the width is read from the layout's table.
  int BarWidth() { return PageBars()[1].totalWidth; }
};

// The leading part keeps its width and the notes and trailing parts share the rest. For a width of
// 400 that is (400 - 100) / (300 + 100), so 1000 becomes 750; at 500 the parts fit as they are and
// 1000 stays. A leading part wider than the width would give a negative factor, and 100 is
// expected instead. With no notes width the spacing is left alone.
TEST_F(PageLayout, JustifyingABarRunScalesItsSpacing) {
  const struct {
    const char* what;
    int32_t fixed, notes, trailing, width;
    int16_t spacingWidth;
  } cases[] = {
      {"stretched", 100, 300, 100, 500, 1000},
      {"compressed", 100, 300, 100, 400, 750},
      {"a fixed part wider than the width", 500, 100, 10, 300, 100},
      {"no first stretchable part", 100, 0, 100, 300, 1000},
  };
  Score(2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Set in the source bar before the copy is made, so each case starts from 1000 and not from
    // the result of the last one.
    MesureTable((*score)->barTables[0])[0].widthPerMille = 1000;
    DisposeHandleAndClear(&(*score)->barTables[3]);
    (*score)->barTables[3] = CopyHandle((*score)->barTables[0]);
    MesureRecord& bar = PageBars()[0];
    bar.leadingWidth = c.fixed;
    bar.notesWidth = c.notes;
    bar.trailingWidth = c.trailing;
    JustifySystemBars(score, 0, 1, c.width);
    EXPECT_EQ(PageBars()[0].widthPerMille, c.spacingWidth);
  }
}

TEST_F(PageLayout, ABarWiderThanThePageFormsASystemOfItsOwn) {
  Score(4);
  // Only the width shrinks, to 60 dots. A bar that does not fit must still be placed, or the
  // layout could not move on to the next one.
  info.page = Rect{0, 0, 800, 60};
  std::vector<Placed> placed = Lay();
  ASSERT_EQ(placed.size(), 4u);
  ExpectEveryBarOnce(0, 4);
}

TEST_F(PageLayout, SystemsEndAtBreaksAndKeepWithNextBars) {
  Score(12);
  Lay();
  // The number of bars that fit into one system, measured from a first layout without breaks. At
  // least three are needed so that both cases change something inside the first system.
  const int perSystem = (info.page.right - info.page.left - 1) / BarWidth();
  ASSERT_GE(perSystem, 3);
  const struct {
    const char* what;
    int systemBreak, keepWithNext;
    std::vector<int> starts;
  } cases[] = {
      {"a system break after bar 1", 1, -1, {0, 2}},
      {"bar 2 keeps bar 3 with it", -1, perSystem - 1, {0, perSystem - 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MesureRecord* bars = MesureTable((*score)->barTables[0]);
    // Both marks are cleared on every bar, so a case does not inherit the break of the one before.
    for (int b = 0; b < 12; ++b) bars[b].systemBreak = bars[b].keepWithNext = 0;
    if (c.systemBreak >= 0) bars[c.systemBreak].systemBreak = 1;
    // The marked bar is the last that would fit into the first system. Since it may not be parted
    // from the next bar, it moves down and opens the second system itself.
    if (c.keepWithNext >= 0) bars[c.keepWithNext].keepWithNext = 1;
    std::vector<Placed> placed = Lay();
    ASSERT_GE(placed.size(), c.starts.size());
    for (size_t i = 0; i < c.starts.size(); ++i) EXPECT_EQ(placed[i].start, c.starts[i]);
    ExpectEveryBarOnce(0, 12);
  }
}

TEST_F(PageLayout, AKeepWithNextBarEndsASystemWhenItStandsAlone) {
  Score(4);
  info.page = Rect{0, 0, 800, 60};
  // Every bar asks to stay with the next, but no two fit side by side. The wish gives way when a
  // bar is alone in its system, so four systems come out.
  for (int b = 0; b < 4; ++b) MesureTable((*score)->barTables[0])[b].keepWithNext = 1;
  EXPECT_EQ(Lay().size(), 4u);
}

TEST_F(PageLayout, APageBreakStartsANewPageWithRoomLeft) {
  Score(6);
  // The mark sits on the bar before the break: bar 0 ends its system and bar 1 opens the next
  // page, where the layout flags it with startsPage.
  MesureTable((*score)->barTables[0])[0].pageBreak = 1;
  std::vector<Placed> placed = Lay();
  ASSERT_GE(placed.size(), 2u);
  EXPECT_EQ(placed[0].page, 0);
  EXPECT_EQ(placed[0].end, 1);
  EXPECT_EQ(placed[1].page, 1);
  EXPECT_EQ(placed[1].start, 1);
  EXPECT_TRUE(PageBars()[1].startsPage);
}

// The settings count bars from 1 and include the last one, while the result counts from 0 and
// stops before end: 3..5 becomes 2 up to 5. A first bar of 0 acts like 1, a last bar of -1 means
// the end of the score, and a last bar before the first leaves just the first, so 3..2 becomes 2
// up to 3.
TEST_F(PageLayout, TheBarRangeOfTheSettings) {
  const struct {
    int16_t first, last;
    int start, end;
  } cases[] = {{0, -1, 0, 8}, {1, 4, 0, 4}, {3, 5, 2, 5}, {3, 2, 2, 3}, {0, 0, 0, 1}};
  Score(8);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << ".." << c.last);
    settings.firstBar = c.first;
    settings.lastBar = c.last;
    Lay();
    EXPECT_EQ(settings.startBar, c.start);
    EXPECT_EQ(settings.endBar, c.end);
    ExpectEveryBarOnce(c.start, c.end);
    // Bars outside the range stay in the table, marked with a collapse of 1.
    for (int b = 0; b < 8; ++b) EXPECT_EQ(PageBars()[b].collapse, b >= c.start && b < c.end ? 0 : 1) << b;
  }
}

TEST_F(PageLayout, MirroredMarginsSwapOnOddPages) {
  settings.margins[0] = 100;  // 28 dots at 72 dpi
  settings.margins[2] = 300;  // 85
  const struct {
    uint8_t mirrored;
    int page;
    int16_t left, right;
  } cases[] = {{0, 0, 28, 515}, {0, 1, 28, 515}, {1, 0, 28, 515}, {1, 1, 85, 572}, {1, 2, 28, 515}};
  // Margins are in tenths of a millimetre: 100 is 1 cm, or 28 dots at 72 dpi. The plain right edge
  // is 600 - 85 = 515. On page index 1 with mirroring the two change places, which gives 85 and
  // 600 - 28 = 572.
  for (const auto& c : cases) {
    settings.mirroredMargins = c.mirrored;
    PrintPageInfo out{};
    ComputePageRect(&settings, c.page, &info, &out);
    EXPECT_EQ(out.page.left, c.left) << int(c.mirrored) << " page " << c.page;
    EXPECT_EQ(out.page.right, c.right) << int(c.mirrored) << " page " << c.page;
  }
}

TEST_F(PageLayout, APageRectNeverBecomesEmpty) {
  // At 72 dpi a margin of 5000 is already about 1417 dots, more than the sheet measures either
  // way, and -200 would reach outside it. The rectangle must still keep some width and height.
  const int16_t margins[] = {0, 5000, 30000, -200};
  for (int16_t m : margins) {
    for (int16_t& v : settings.margins) v = m;
    PrintPageInfo out{};
    ComputePageRect(&settings, 0, &info, &out);
    EXPECT_LT(out.page.left, out.page.right) << m;
    EXPECT_LT(out.page.top, out.page.bottom) << m;
  }
}

TEST_F(PageLayout, OneSpreadSystemMovesHalfTheRoomLeft) {
  Score(1);
  Rect page{0, 0, 700, 500};
  // The page is 700 high. A system from 100 to 200 leaves 500 below it and moves down by 250, to
  // 350. A top offset of 20 counts as further room, so the move is 520 / 2 = 260. A system that
  // fills the page stays where it is.
  const struct {
    int16_t top, bottom, topOffset;
    int16_t movedTop;
  } cases[] = {{100, 200, 0, 350}, {100, 200, 20, 360}, {0, 700, 0, 0}};
  for (const auto& c : cases) {
    // The layout is built by hand for each case: drop the old one, copy the bar table, make page 0
    // and put one system on it. The offset is set before spreading, as the spreading takes it into
    // account.
    FreePageLayout(score);
    (*score)->barTables[3] = CopyHandle((*score)->barTables[0]);
    ASSERT_EQ(NewLayoutPage(score, &settings, &page), 0);
    LayoutSystem system{};
    system.rect = Rect{c.top, 0, c.bottom, 500};
    system.endBar = 1;
    AddSystemToPage(score, 0, &system, 0, false);
    GetLayoutPage(score, 0)->topOffset = c.topOffset;
    SpreadSystemsOnPages(score, &page, 0, false);
    EXPECT_EQ(GetPageSystem(GetLayoutPage(score, 0), 0)->rect.top, c.movedTop);
  }
}

TEST_F(PageLayout, ReservedPagesComeBeforeTheTitlesAndTheMusic) {
  Score(2);
  std::strcpy(document.titles[0].text, "Title");
  document.titles[0].font.size = 24;
  settings.titleBlock = 1;
  settings.reservedPages = 3;
  std::vector<Placed> placed = Lay();
  // Three blank pages and one page that holds both the titles and the two bars.
  ASSERT_EQ(LayoutPageCount(score), 4);
  for (int p = 0; p < 3; ++p) EXPECT_EQ(PageSystemCount(GetLayoutPage(score, p)), 0) << p;
  const LayoutPage* first = GetLayoutPage(score, 3);
  ASSERT_GE(PageSystemCount(first), 2);
  EXPECT_EQ(GetPageSystem(first, 0)->kind, kTitleSystem1);
  ASSERT_FALSE(placed.empty());
  EXPECT_EQ(placed[0].page, 3);
  // The music has to start at or below the bottom of the title system, so the two do not overlap.
  EXPECT_GE(placed[0].rect.top, GetPageSystem(first, 0)->rect.bottom);
}

TEST_F(PageLayout, AJoinedPairIsNeverSplit) {
  Score(6);
  Portee top = FramedStaff();
  Portee upper = FramedStaff();
  Portee lower = FramedStaff();
  (*upper)->joinWithNext = 1;
  (void)lower;
  // Score made one staff, so there are four of 200 dots each. The empty layoutProc computes
  // nothing, which leaves the heights written here for the layout to use.
  for (int i = 0; i < (*score)->porteeCount; ++i) {
    Portee staff = (*score)->portees[i];
    (*staff)->handlers.layoutProc = [](Portee) {};
    (*staff)->metrics.height = PorteeLength{200, 200, 200};
  }
  (void)top;
  // At 500 dots high a page has room for two of the four staves, so the staves must be divided
  // whether or not systems are to be kept whole.
  info.page = Rect{0, 0, 500, 600};
  for (uint8_t keepWhole : {0, 1}) {
    settings.keepWhole = keepWhole;
    Lay();
    for (int p = 0; p < LayoutPageCount(score); ++p) {
      const LayoutPage* page = GetLayoutPage(score, p);
      for (int s = 0; s < PageSystemCount(page); ++s) {
        const LayoutSystem* system = GetPageSystem(page, s);
        int seen = 0;
        for (int t = 0; t < SystemStaffCount(system); ++t) {
          const int16_t index = GetSystemStaff(system, t)->staff;
          if (index == (*upper)->index || index == (*lower)->index) ++seen;
        }
        // Either both staves of the pair are in a system or neither is. Finding one alone means
        // that the cut fell between them.
        EXPECT_TRUE(seen == 0 || seen == 2) << "keep whole " << int(keepWhole) << " page " << p;
        EXPECT_LE(system->rect.bottom, 500);
      }
    }
  }
}

// A collapse of 2 marks the first bar of a multi-bar rest and 1 the bars it swallows. Bars 3 to 7
// make a run of five, so a minimum of 6 leaves them alone. Bar 1 is empty too, but a single bar is
// not collapsed, even with a minimum of 0.
TEST_F(PageLayout, EmptyRunsBecomeMultiBarRests) {
  Portee staff = Score(8);
  // Notes in bars 0 and 2; bars 1 and 3..7 are empty.
  Add(staff, Note(60, TICKS_PER_WHOLE), 0);
  Add(staff, Note(62, TICKS_PER_WHOLE), 2 * TICKS_PER_WHOLE);
  const struct {
    uint8_t switches;
    int16_t minimum;
    std::vector<int32_t> states;
  } cases[] = {
      {0, 2, {0, 0, 0, 0, 0, 0, 0, 0}},
      {1, 2, {0, 0, 0, 2, 1, 1, 1, 1}},
      {1, 0, {0, 0, 0, 2, 1, 1, 1, 1}},
      {1, 6, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    settings.multiBarRests = c.switches;
    settings.multiBarMinimum = c.minimum;
    Lay();
    for (int b = 0; b < 8; ++b) EXPECT_EQ(PageBars()[b].collapse, c.states[b]) << "bar " << b;
    // Swallowed bars still belong to a system, so the run of bars has no gap.
    ExpectEveryBarOnce(0, 8);
  }
}

TEST_F(PageLayout, DeletedBarsTakeTheirMarksAlong) {
  Portee staff = Score(8);
  AddBreakMark(staff, 'G', 0, 40);
  AddBreakMark(staff, 'G', 5, 12);
  AddBreakMark(staff, 'H', 1, 9);
  AddBreakMark(staff, 'D', 7, 3);
  // Three bars are taken out from bar 0 on. The marks of bars 5 and 7 move to 2 and 4, the one on
  // bar 1 goes with its bar, and the one on bar 0 stays, which leaves three of four.
  ShiftBreakMarks(score, 0, 3);
  EXPECT_EQ(GetBreakMarkValue(staff, 'G', 0, 0), 40);
  EXPECT_EQ(GetBreakMarkValue(staff, 'G', 2, 2), 12);
  EXPECT_EQ(GetBreakMarkValue(staff, 'H', 0, 7), 0);
  EXPECT_EQ(GetBreakMarkValue(staff, 'D', 4, 4), 3);
  EXPECT_EQ(BreakMarkCount(staff), 3);
  DeleteBreakMark(staff, 0);
  EXPECT_EQ(BreakMarkCount(staff), 2);
  // Only two marks are left, so index 5 is past the end and the call must change nothing.
  DeleteBreakMark(staff, 5);
  EXPECT_EQ(BreakMarkCount(staff), 2);
}

TEST_F(PageLayout, OldVerseMasksBecomeShownVerses) {
  Portee staff = Score(10);
  for (int b = 4; b <= 7; ++b) AddBreakMark(staff, 'L', b, 3);
  AddBreakMark(staff, 'G', 20, 5);  // past the score's bars
  // Each 'L' mark's value is carried over as the verses shown in its bar, and the mark itself is
  // then removed. The mark on bar 20 has no bar in a score of 10 and is dropped, so the count ends
  // at 0.
  FixupBreakMarksAfterLoad(score);
  for (int b = 0; b < 10; ++b) EXPECT_EQ(GetLyricVersesShownAt(staff, b), b >= 4 && b <= 7 ? 3u : 0u) << b;
  EXPECT_EQ(BreakMarkCount(staff), 0);
}

TEST_F(PageLayout, ALayoutPutsBackWhatItChanged) {
  Score(3);
  gDrawingZoom = 144;
  (*score)->hResolution = 144;
  (*score)->scale = 1.0f;
  (*score)->viewMode = 2;
  const int16_t lock = (*score)->lock;
  // Differs from the score's 144, so a layout that works at the print resolution has something to
  // put back.
  info.hResolution = info.vResolution = 300;
  Lay();
  EXPECT_EQ(gDrawingZoom, 144);
  EXPECT_EQ((*score)->hResolution, 144);
  EXPECT_FLOAT_EQ((*score)->scale, 1.0f);
  EXPECT_EQ((*score)->viewMode, 2);
  EXPECT_EQ((*score)->lock, lock);
  EXPECT_GT(LayoutPageCount(score), 0);
}

TEST_F(PageLayout, AScoreWithoutBarsGetsNoPage) {
  Score(2);
  (*score)->barsInUse = 0;
  // No bars in use counts as success with nothing to lay out: LayoutPages returns true and the
  // page list stays empty.
  EXPECT_TRUE(Lay().empty());
  EXPECT_EQ(LayoutPageCount(score), 0);
  // The linear view lays no pages out: the score has no page list.
  (*score)->viewMode = 0;
  EXPECT_EQ(CountPages(score), 0);
  // MemError reports on the latest memory call, so it has to be read directly after CountPages.
  EXPECT_EQ(MemError(), nilHandleErr);
  // A document without a score is accepted as well, and the layout returns true.
  MusicDocument empty{};
  EXPECT_TRUE(LayoutPages(&empty, &settings, &info));
}

TEST_F(PageLayout, APrintViewLaysItsPagesOutOnUpdate) {
  InitDefaultPageTexts(&document);
  Score(6);
  (*score)->viewMode = 2;
  // Nothing calls Lay in this test. The pages have to come from the requested update, which must
  // also leave the view mode at 2.
  RequestUpdate(score, kUpdatePages);
  EXPECT_GE(CountPages(score), 1);
  ExpectEveryBarOnce(0, 6);
  EXPECT_EQ((*score)->viewMode, 2);
}

// Each case has a fixture, settings and page record of its own, so extreme values do not leak into
// the next case. The checks are loose on purpose of the input: the systems must follow one another
// without gaps, and the number of pages must stay bounded.
TEST_F(PageLayout, BadInputLaysOutWithoutFault) {
  const struct {
    const char* what;
    int bars;
    int staves;
    int16_t margin;
    int16_t dpi;
    int32_t indent;
  } cases[] = {
      {"margins past the paper", 4, 1, 32000, 72, 0},
      {"a print record of 0 dpi", 4, 1, 100, 0, 0},
      {"an indent wider than the page", 4, 1, 0, 72, 5000},
      {"no staff", 4, 0, 0, 72, 0},
      {"5000 bars", 5000, 1, 100, 72, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LayoutFixture f;
    for (int b = 0; b < c.bars; ++b) ASSERT_TRUE(SetSimpleTimeSignature(f.score, b, 4, 4));
    UpdateMesureCount(f.score, true);
    for (int s = 0; s < c.staves; ++s) f.Staff();
    // The mark needs a staff to hang on, so the case without staves gets none.
    if (c.indent && c.staves) AddBreakMark((*f.score)->portees[0], 'G', 2, c.indent);
    PageLayoutSettings s{1.0f, 1, -1};
    for (int16_t& m : s.margins) m = c.margin;
    PrintPageInfo page{0, c.dpi, c.dpi, Rect{0, 0, 800, 600}};
    EXPECT_TRUE(LayoutPages(&f.document, &s, &page));
    int next = 0;
    for (int p = 0; p < LayoutPageCount(f.score); ++p) {
      const LayoutPage* record = GetLayoutPage(f.score, p);
      for (int i = 0; i < PageSystemCount(record); ++i) {
        const LayoutSystem* system = GetPageSystem(record, i);
        if (system->kind != kMusicSystem) continue;
        EXPECT_EQ(system->startBar, next);
        next = system->endBar;
      }
    }
    // Without a staff there may be no music system at all, so next is then compared with itself.
    // With one, the systems have to reach the end bar that the layout wrote into the settings.
    EXPECT_EQ(next, c.staves ? s.endBar : next);
    // At most one page per bar and one more, which would fail if the layout kept adding pages
    // without placing bars.
    EXPECT_LE(LayoutPageCount(f.score), c.bars + 1);
  }
}

TEST_F(PageLayout, AnMMarkMovesThePagesFirstSystemDown) {
  Portee staff = Score(4);
  // Copied out as values, so the positions outlast the second layout, which rebuilds the page
  // list.
  const std::vector<Placed> plain = Lay();
  ASSERT_FALSE(plain.empty());
  AddBreakMark(staff, 'M', 0, 30);
  const std::vector<Placed> moved = Lay();
  ASSERT_EQ(moved.size(), plain.size());
  EXPECT_EQ(moved[0].rect.top, plain[0].rect.top + 30);
  EXPECT_EQ(GetLayoutPage(score, 0)->topOffset, 30);
}

// One staff has a note in every bar, one has nothing and one has only a text starting with a
// dollar sign. With hiding on, the empty staff disappears from every system, unless staves are
// shown until they first appear: then it stands in the first system and is gone from the later
// ones.
TEST_F(PageLayout, EmptyStavesLeaveTheirSystems) {
  Portee full = Score(12);
  Portee empty = Staff();
  Portee dollar = Staff();
  for (int b = 0; b < 12; ++b) Add(full, Note(60, TICKS_PER_WHOLE), b * TICKS_PER_WHOLE);
  const int text = NewTexte(dollar);
  ASSERT_GE(text, 0);
  Textes(dollar)[text].start = 0;
  SetTexteString(dollar, text, "$tempo");
  const struct {
    uint8_t hide, untilAppeared;
    bool emptyFirst, emptyLater;
  } cases[] = {{0, 0, true, true}, {1, 0, false, false}, {1, 1, true, false}};
  settings.keepWhole = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "hide " << int(c.hide) << " until appeared " << int(c.untilAppeared));
    settings.hideEmptyStaves = c.hide;
    settings.showUntilAppeared = c.untilAppeared;
    Lay();
    int systems = 0;
    for (int p = 0; p < LayoutPageCount(score); ++p) {
      const LayoutPage* page = GetLayoutPage(score, p);
      for (int s = 0; s < PageSystemCount(page); ++s) {
        const LayoutSystem* system = GetPageSystem(page, s);
        if (system->kind != kMusicSystem) continue;
        bool hasEmpty = false, hasFull = false;
        for (int t = 0; t < SystemStaffCount(system); ++t) {
          const SystemStaff* record = GetSystemStaff(system, t);
          hasEmpty |= record->staff == (*empty)->index;
          hasFull |= record->staff == (*full)->index;
          // A staff with only a dollar text stands compact in the first system.
          if (record->staff == (*dollar)->index && c.hide && !c.untilAppeared) {
            EXPECT_EQ(record->compact, 1);
          }
        }
        // The staff with notes must be in every system, whatever the switches say.
        EXPECT_TRUE(hasFull);
        EXPECT_EQ(hasEmpty, systems == 0 ? c.emptyFirst : c.emptyLater) << "system " << systems;
        ++systems;
      }
    }
    // With a single system the emptyLater column would never be compared.
    EXPECT_GT(systems, 1);
  }
}

TEST_F(PageLayout, BarLinesJoinTheStavesOfTheirPartGroups) {
  Score(2);
  FramedStaff();
  FramedStaff();
  for (int i = 0; i < (*score)->porteeCount; ++i) (*(*score)->portees[i])->handlers.layoutProc = [](Portee) {};
  using Joins = std::vector<std::vector<int32_t>>;
  // The expected joins depend on a staff's place in its group. With bar lines through all three,
  // the first, middle and last staff each get their own set. With a group over the first two,
  // staff 1 is the last of the group and staff 2 keeps the values it has without a group.
  const struct {
    const char* what;
    int32_t mode;  // -1: no group
    int first, last;
    Joins joins;
  } cases[] = {
      {"no group", -1, 0, 0, {{1, 2, 2, 1}, {1, 2, 2, 1}, {1, 2, 2, 1}}},
      {"a group with bar lines apart", kGroupBarLinesApart, 0, 2, {{1, 2, 2, 1}, {1, 2, 2, 1}, {1, 2, 2, 1}}},
      {"bar lines through the first two", kGroupBarLinesThrough, 0, 1, {{1, 3, 3, 1}, {0, 2, 2, 0}, {1, 2, 2, 1}}},
      {"bar lines through all three", kGroupBarLinesThrough, 0, 2, {{1, 3, 3, 1}, {0, 3, 3, 0}, {0, 2, 2, 0}}},
      {"bar lines between the staves", kGroupBarLinesBetween, 0, 2, {{2, 3, 2, 1}, {4, 1, 2, 1}, {4, 1, 2, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The group of the case before is removed first, so there is never more than one group in
    // play.
    DisposeHandleAndClear(&(*score)->partGroups);
    if (c.mode >= 0) {
      ASSERT_GE(NewPartGroup(score, 1, c.mode, c.first, c.last, 0, "", ""), 0);
    }
    Lay();
    ASSERT_GE(LayoutPageCount(score), 1);
    const LayoutSystem* system = GetPageSystem(GetLayoutPage(score, 0), 0);
    ASSERT_EQ(system->kind, kMusicSystem);
    ASSERT_EQ(SystemStaffCount(system), 3);
    for (int t = 0; t < 3; ++t) {
      const int32_t* j = GetSystemStaff(system, t)->barlineJoins;
      EXPECT_EQ((std::vector<int32_t>{j[0], j[1], j[2], j[3]}), c.joins[static_cast<size_t>(t)]) << "staff " << t;
    }
  }
}

// The break after bar 2 makes bar 3 open the second system, so a change there may be announced at
// the end of the first. The room for it is stored in bar 3's own record, not in the bar before the
// break.
TEST_F(PageLayout, AChangeAfterASystemGetsItsCourtesyWidth) {
  Portee staff = Score(6);
  MesureTable((*score)->barTables[0])[2].systemBreak = 1;
  KeySignature key{};
  ClefSpec clef{};
  GetKeyAt(staff, 0, &key);
  GetClefAt(staff, 0, &clef);
  key.accidentals[3] = key.accidentals[0] = key.accidentals[4] = 1;  // F, C, G sharp
  enum Width { kNone, kWhole, kChanges };
  const struct {
    const char* what;
    uint8_t courtesyWhole;
    int32_t shownFlags;  // -1: no record at the bar
    int16_t announce;
    Width width;
  } cases[] = {
      {"no change", 1, -1, 0, kNone},
      {"a change, courtesy switch off", 0, kChangeClef | kChangeKey, 0, kNone},
      {"a change, courtesy switch on", 1, kChangeClef | kChangeKey, 0, kWhole},
      {"a record that changes nothing", 1, 0, 0, kNone},
      {"an announced change", 0, kChangeClef | kChangeKey, 1, kChanges},
      {"an announced change, courtesy switch on", 1, kChangeClef | kChangeKey, 1, kWhole},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Takes away the change left by the previous case, so that the rows with -1 really have no
    // record at bar 3.
    const int old = FindPorteeChangeExact(staff, 3);
    if (old >= 0) DeletePorteeChange(staff, old);
    if (c.shownFlags >= 0) {
      const int k = SetPorteeChange(staff, 3, &key, &clef, c.shownFlags, c.shownFlags & kChangeKey, -1);
      ASSERT_GE(k, 0);
      PorteeChanges(staff)[k].changeValue = c.announce;
    }
    settings.courtesyWhole = c.courtesyWhole;
    std::vector<Placed> placed = Lay();
    ASSERT_GE(placed.size(), 2u);
    ASSERT_EQ(placed[0].end, 3);
    const MesureRecord& next = PageBars()[3];
    // The switch decides first: when on, the width uses timeSigWidth, even for an announced
    // change. With the switch off, an announced change uses changeWidth. A record that shows
    // nothing counts as no change and gets 0.
    const int32_t expected = c.width == kNone    ? 0
                             : c.width == kWhole ? next.prefixWidth + 1 + next.timeSigWidth
                                                 : next.prefixWidth + 1 + next.changeWidth;
    EXPECT_EQ(next.courtesyWidth, expected);
  }
}

TEST_F(PageLayout, EveryMusicPageGetsAHeaderAndAFooter) {
  Score(4);
  // Bar 1 ends the first page, which gives two music pages, so the header and footer are tested on
  // more than one.
  MesureTable((*score)->barTables[0])[1].pageBreak = 1;
  const struct {
    const char* what;
    const char* text;
    int16_t reserved;
  } cases[] = {
      {"no text", nullptr, 0},
      {"an empty text", "", 0},
      {"a text", "Page", 0},
      {"no text after two blank pages", nullptr, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both are reset for each case, so no text is left over. A missing or empty text must not
    // suppress the system.
    for (PageHeaderFooter* h : {&settings.header, &settings.footer}) {
      *h = PageHeaderFooter{};
      h->parts[1] = PageHeaderPart{c.text, 0, 0, 12};
      h->edgeDistance = 100;
    }
    settings.reservedPages = c.reserved;
    Lay();
    ASSERT_EQ(LayoutPageCount(score), c.reserved + 2);
    const int32_t edge = 28;  // 1 cm at 72 dpi
    for (int p = 0; p < LayoutPageCount(score); ++p) {
      const LayoutPage* page = GetLayoutPage(score, p);
      int headers = 0, footers = 0;
      for (int s = 0; s < PageSystemCount(page); ++s) {
        const LayoutSystem* system = GetPageSystem(page, s);
        if (system->kind == kPageHeaderSystem) {
          ++headers;
          EXPECT_EQ(system->rect.top, info.page.top + edge);
        } else if (system->kind == kPageFooterSystem) {
          ++footers;
          EXPECT_EQ(system->rect.bottom, info.page.bottom - edge);
        }
      }
      // Blank reserved pages come first and carry neither a header nor a footer; each page after
      // them carries exactly one of both.
      const int expected = p < c.reserved ? 0 : 1;
      EXPECT_EQ(headers, expected) << "page " << p;
      EXPECT_EQ(footers, expected) << "page " << p;
    }
  }
}

// A diagram's position is either a tick or, with the byte at kPositionInBarByte set, a bar times
// 10000 plus a place within it. A layout must not rewrite either form.
TEST_F(PageLayout, ALayoutLeavesChordDiagramsWhereTheyStand) {
  Portee staff = Score(8);
  const struct {
    const char* what;
    uint8_t inBar;
    int32_t position, extent;
  } cases[] = {
      {"at a tick", 0, 3 * 40320, 3 * 40320 + 10080},
      {"in bar form", 1, 5 * 10000 + 2500, 0},
  };
  for (const auto& c : cases) {
    const int i = NewChordDiagram(staff);
    ASSERT_GE(i, 0);
    // The reference is used up before the next NewChordDiagram, which may move the records when it
    // makes room.
    ChordDiagramRecord& d = ChordDiagrams(staff)[i];
    d.bytes5to8[kPositionInBarByte] = c.inBar;
    d.position = c.position;
    d.extent = c.extent;
  }
  // Forces a second system, so the layout really has to divide the staff that carries the
  // diagrams.
  MesureTable((*score)->barTables[0])[3].systemBreak = 1;
  Lay();
  ASSERT_GE(MusicSystems().size(), 2u);
  for (size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(cases[k].what);
    // The records are expected in the order they were made, so the index of the case is also that
    // of its diagram.
    const ChordDiagramRecord& d = ChordDiagrams(staff)[k];
    EXPECT_EQ(d.position, cases[k].position);
    EXPECT_EQ(d.extent, cases[k].extent);
  }
}

TEST_F(PageLayout, GraphicObjectsStayInTheirBarsAndAnOuterBracketIsLeftOpen) {
  const struct {
    const char* what;
    bool outerBracket;
  } cases[] = {
      {"on its own", false},
      {"inside a change of the model", true},
  };
  Portee staff = Score(8);
  MesureTable((*score)->barTables[0])[3].systemBreak = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The middle of bar 5, in units of 1/32 of the score's x. Starting far from the bar lines
    // keeps the object clearly inside one bar.
    const int32_t middle = 32 * (GetMesureXBase(score, 5) + GetMesureWidthBase(score, 5) / 2);
    const int placed = NewGraphicObject(staff);
    const int timed = NewGraphicObject(staff);
    ASSERT_GE(placed, 0);
    ASSERT_GE(timed, 0);
    // One object is fixed by x and the other by ticks. Both are reached by index each time, as
    // adding an object may move the table.
    GraphicObjects(staff)[placed].xPosition = 1;
    GraphicObjects(staff)[placed].start = middle;
    GraphicObjects(staff)[placed].end = middle + 640;
    GraphicObjects(staff)[timed].start = 3 * 40320;
    GraphicObjects(staff)[timed].end = 4 * 40320;
    // Opens a bracket around the layout, as a larger change to the model would. The layout uses
    // the objects inside it and must leave graphicsKept at 1, so that the Restore further down is
    // the one that closes it.
    if (c.outerBracket) PreserveGraphicObjects(score, true);
    Lay();
    ASSERT_GE(MusicSystems().size(), 2u);
    EXPECT_EQ((*score)->graphicsKept, c.outerBracket ? 1 : 0);
    const GraphicObject& g = GraphicObjects(staff)[placed];
    // A whole unit of x is 32, and the start may be off by that much after the bars were measured
    // again. The length of 640 has to come back exactly.
    EXPECT_NEAR(g.start, middle, 32);
    EXPECT_EQ(g.end - g.start, 640);
    EXPECT_EQ(GraphicObjects(staff)[timed].start, 3 * 40320);
    EXPECT_EQ(GraphicObjects(staff)[timed].end, 4 * 40320);
    if (c.outerBracket) RestoreGraphicObjects(score, true);
    EXPECT_EQ((*score)->graphicsKept, 0);
    // Clears both objects, so the next case starts with an empty list.
    DeleteAllGraphicObjects(staff);
  }
}

}  // namespace page_layout_test
