// Page objects on the pages of a layout: the pages each rule puts an
// object on and the pages it adds, the document's page-object mode and
// variant filter, the order on a page, and anchoring to a page's corner.
#include <cstdio>
#include <vector>

#include "engine/layout/page_layout.h"
#include "tests/engine_layout/layout_fixture.h"

namespace page_object_placement_test {

// Lays out a short score with page objects added and checks on which pages each object lands, in
// what order, and with what rectangle and style. A test calls ThreePages first, adds objects by
// index, then runs Lay, which repeats the layout and returns the object indices page by page;
// PagesOf and ObjectSystem read the result. The page rectangle in info is shared by the layouts of
// a test, so a change to it counts from the next Lay. The last test measures a page text directly,
// without a layout.
struct PageObjectPlacement : ::testing::Test, LayoutFixture {
  PageLayoutSettings settings{1.0f, 1, -1};
  // Rect lists top, left, bottom, right, so this page is 800 high and 600 wide.
  PrintPageInfo info{0, 72, 72, Rect{0, 0, 800, 600}};

  // Three pages of music: bar 0, bar 1, bars 2 to 5.
  void ThreePages() {
    for (int b = 0; b < 6; ++b) EXPECT_TRUE(SetSimpleTimeSignature(score, b, 4, 4));
    UpdateMesureCount(score, true);
    Staff();
    // A break closes the page after its own bar, so breaks on bars 0 and 1 are enough for three
    // pages.
    MesureTable((*score)->barTables[0])[0].pageBreak = 1;
    MesureTable((*score)->barTables[0])[1].pageBreak = 1;
  }

  int Object(int32_t rule, int16_t page, bool credit = false) {
    const int i = NewPageObject(&document, kPageObjectText);
    EXPECT_GE(i, 0);
    PageObjects(score)[i].pageRule = rule;
    PageObjects(score)[i].page = page;
    PageObjects(score)[i].credit = credit ? 1 : 0;
    return i;
  }

  // The objects of each page, in the order of its systems.
  std::vector<std::vector<int>> Lay() {
    EXPECT_TRUE(LayoutPages(&document, &settings, &info));
    std::vector<std::vector<int>> pages;
    for (int p = 0; p < LayoutPageCount(score); ++p) {
      pages.emplace_back();
      const LayoutPage* page = GetLayoutPage(score, p);
      // The systems of a page include its music, which is passed over here; the objects keep their
      // order relative to each other.
      for (int s = 0; s < PageSystemCount(page); ++s)
        if (GetPageSystem(page, s)->kind == kPageObjectSystem) pages.back().push_back(GetPageSystem(page, s)->pageObject);
    }
    return pages;
  }

  std::vector<int> PagesOf(const std::vector<std::vector<int>>& pages, int object) {
    // One entry per occurrence: an object put twice on a page gives that page number twice and
    // fails the comparison.
    std::vector<int> found;
    for (size_t p = 0; p < pages.size(); ++p)
      for (int o : pages[p])
        if (o == object) found.push_back(static_cast<int>(p));
    return found;
  }

  const LayoutSystem* ObjectSystem(int page) {
    const LayoutPage* record = GetLayoutPage(score, page);
    for (int s = 0; s < PageSystemCount(record); ++s)
      if (GetPageSystem(record, s)->kind == kPageObjectSystem) return GetPageSystem(record, s);
    return nullptr;
  }
};

TEST_F(PageObjectPlacement, EachRuleNamesItsPagesAndAddsTheMissingOnes) {
  // Pages count from 0 and the music fills three. Rule 1 counts back from the last page and stops
  // at the first: 2 - 2 = 0, and 9 gives 0 as well. Rule 5 runs from the given page to the end,
  // rule 6 from the start to the given page. Rule 7 counts on past the music: page 2 gives 3 + 2 =
  // 5, hence six pages.
  const struct {
    int32_t rule;
    int16_t page;
    int pageCount;
    std::vector<int> pages;
  } cases[] = {
      {0, 1, 3, {1}},       {0, 4, 5, {4}},          {1, 0, 3, {2}},    {1, 2, 3, {0}},
      {1, 9, 3, {0}},       {2, 0, 3, {0, 1, 2}},    {3, 0, 3, {1}},    {4, 0, 3, {0, 2}},
      {5, 1, 3, {1, 2}},    {6, 1, 3, {0, 1}},       {7, 0, 4, {3}},    {7, 2, 6, {5}},
  };
  ThreePages();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "rule " << c.rule << " page " << c.page);
    // An object left over from the previous case could add pages of its own and change the count.
    DeleteAllPageObjects(score);
    const int i = Object(c.rule, c.page);
    const auto pages = Lay();
    EXPECT_EQ(static_cast<int>(pages.size()), c.pageCount);
    EXPECT_EQ(PagesOf(pages, i), c.pages);
  }
}

TEST_F(PageObjectPlacement, TheModeAndTheVariantFilterChooseTheObjectsShown) {
  ThreePages();
  const int credit = Object(0, 0, true);
  const int other = Object(0, 0);
  const struct {
    int32_t mode;
    // The credit has the lower index, yet mode 0 expects it last, so list order alone does not
    // explain the result.
    std::vector<int> shown;
  } modes[] = {{0, {other, credit}}, {1, {credit}}, {2, {other}}, {3, {}}};
  for (const auto& m : modes) {
    document.pageObjectMode = m.mode;
    EXPECT_EQ(Lay()[0], m.shown) << "mode " << m.mode;
  }
  // Both kinds must be shown again, or the mode could hide the object whatever its filter.
  document.pageObjectMode = 0;
  // The base shows its own objects and those of every variant, no others.
  const struct {
    int32_t filter;
    bool shown;
  } filters[] = {{0, true}, {-1, true}, {-3, false}, {4242, false}};
  for (const auto& f : filters) {
    PageObjects(score)[other].variantFilter = f.filter;
    EXPECT_EQ(PagesOf(Lay(), other).size(), f.shown ? 1u : 0u) << "filter " << f.filter;
  }
}

TEST_F(PageObjectPlacement, CreditsComeLastAndTheOthersFirstInListOrder) {
  ThreePages();
  const int a = Object(0, 0);
  const int credit1 = Object(0, 0, true);
  const int b = Object(2, 0);
  // Rule 1 counts back two from the last of three pages, which is page 0, so both credits meet
  // there.
  const int credit2 = Object(1, 2, true);
  const auto pages = Lay();
  EXPECT_EQ(pages[0], (std::vector<int>{a, b, credit1, credit2}));
  const LayoutPage* first = GetLayoutPage(score, 0);
  EXPECT_EQ(GetPageSystem(first, 0)->pageObject, a);
  // Index 0 and the last index cover music systems too, so the music has to lie between a and
  // credit2.
  EXPECT_EQ(GetPageSystem(first, PageSystemCount(first) - 1)->pageObject, credit2);
}

TEST_F(PageObjectPlacement, AnAnchoredObjectKeepsItsDistanceToThatCorner) {
  ThreePages();
  const int i = Object(0, 0);
  PageObject& o = PageObjects(score)[i];
  o.position = Rect{100, 200, 300, 500};  // hundredths of a centimetre
  // Anchoring 3 measures from the bottom right: left 200 becomes the gap between the right edges,
  // 2 cm or 56.7 points, cut to 56.
  o.anchoring = 3;
  o.styleValue = 7;
  // The second page does not start at 0, 0, so a distance taken from the origin instead of the
  // page's edges would fail.
  for (const Rect& page : {Rect{0, 0, 800, 600}, Rect{10, 20, 1000, 700}}) {
    info.page = page;
    Lay();
    const LayoutSystem* system = ObjectSystem(0);
    ASSERT_NE(system, nullptr);
    // 1 cm is 28 points, truncated.
    EXPECT_EQ(page.right - system->rect.right, 56);
    EXPECT_EQ(page.right - system->rect.left, 141);
    EXPECT_EQ(page.bottom - system->rect.bottom, 28);
    EXPECT_EQ(page.bottom - system->rect.top, 85);
    EXPECT_EQ(system->style, 7);
  }
  // Unanchored, the object is measured from the top left corner.
  PageObjects(score)[i].anchoring = 0;
  info.page = Rect{10, 20, 1000, 700};
  Lay();
  EXPECT_EQ(ObjectSystem(0)->rect.left, 20 + 56);
  EXPECT_EQ(ObjectSystem(0)->rect.top, 10 + 28);
}

TEST_F(PageObjectPlacement, OnlyTextsAndPicturesCarryTheirStyleAndMusicKeepsItsRoom) {
  ThreePages();
  const int frame = NewPageObject(&document, kPageObjectFrame);
  PageObjects(score)[frame].styleValue = 9;
  // 5000 is 50 cm, about 1417 points, while the page is only 800 high.
  PageObjects(score)[frame].position = Rect{5000, 0, 6000, 100};  // far down the page
  Lay();
  const LayoutPage* page = GetLayoutPage(score, 0);
  EXPECT_EQ(ObjectSystem(0)->style, 0);
  // If the frame took up room like music, the next free top would lie below it.
  EXPECT_LT(page->nextTop, ObjectSystem(0)->rect.top);
}

TEST_F(PageObjectPlacement, APageTextStandsByItsJustification) {
  DocumentTitle text{};
  std::snprintf(text.text, sizeof text.text, "%s", "Sonate");
  text.font.size = 12;
  const Rect area{0, 100, 500, 400};
  Rect left{}, right{}, centred{};
  text.justification = 0;
  const int32_t height = MeasurePageText(false, &area, 40, &text, &left);
  text.justification = 255;
  MeasurePageText(false, &area, 40, &text, &right);
  text.justification = 1;
  MeasurePageText(false, &area, 40, &text, &centred);
  const int w = left.right - left.left;
  ASSERT_GT(w, 0);
  EXPECT_GT(height, 0);
  EXPECT_EQ(left.left, 100);
  EXPECT_EQ(right.right, 400);
  EXPECT_EQ(right.right - right.left, w);
  EXPECT_EQ(centred.left - area.left, area.right - centred.right);
  EXPECT_EQ(centred.left, 100 + (300 - w) / 2);
  // The top is the 40 passed in, not the area's own top of 0.
  EXPECT_EQ(left.top, 40);
  EXPECT_EQ(left.bottom, 40 + height);
  // Placed for drawing: the same block, no height.
  Rect drawn{};
  EXPECT_EQ(MeasurePageText(true, &area, 40, &text, &drawn), 0);
  EXPECT_EQ(drawn.left, centred.left);
}

}  // namespace page_object_placement_test
