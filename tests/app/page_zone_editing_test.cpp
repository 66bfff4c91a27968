// The page zones under the mouse in the zone-editing mode, and the zone a
// drag on a page adds.
#include "app/annotations/page_zone_editing.h"
#include "recognition/corrections/corrections.h"
#include "recognition/document_driver.h"
#include "tests/app/annotation_window.h"

namespace page_zone_editing_test {

// Places zones on the pages of a test document and checks which page and zone a view point hits,
// then what a drag adds. Zone sorts after each insertion, because FindZoneAt returns an index into
// the sorted list and the expected indexes rely on that order. A Point takes v before h, while
// OnPage1 takes h first and adds the page's origin: OnPage1(150, 100) is Point{1110, 170}. The
// drag test calls AddZoneForPage directly, then reads the list, the undo count and the flags.
class PageZoneEditing : public AnnotationWindowTest {
 protected:
  void Zone(int32_t first, int32_t last, FloatRect rect) {
    const PageZone zone = {kZoneMadeWithMouse, kZoneExclusion, first, last, rect};
    ASSERT_GE(AddPageZone(window_->document, &zone), 0);
    SortPageZones(window_->document);
  }
  // Page 1 starts at v 1010 and every page at h 20.
  static Point OnPage1(int h, int v) { return Point{static_cast<int16_t>(1010 + v), static_cast<int16_t>(20 + h)}; }
};

// Page 1 covers v 1010 to 2010 and h 20 to 820 with both ends included, so v 2015 already lies in
// the gap.
TEST_F(PageZoneEditing, PagesAreFoundWithTheirEdgesAndNotInTheGaps) {
  Rect r;
  EXPECT_EQ(PageAtViewPoint(window(), &r, Point{1010, 20}), 1);
  EXPECT_EQ(r.top, 1010);
  EXPECT_EQ(PageAtViewPoint(window(), &r, Point{2010, 820}), 1) << "the bottom-right corner";
  EXPECT_EQ(PageAtViewPoint(window(), &r, Point{2015, 400}), -1) << "the gap";
  EXPECT_EQ(PageAtViewPoint(window(), &r, Point{500, 10}), -1) << "left of the pages";
}

TEST_F(PageZoneEditing, OverlappingZonesOfOnePageAreFoundSmallestFirstWithTheEdgesNear) {
  window_->zoom = 2;
  // Added first but expected at index 2: the sort puts it behind both page-1 zones.
  Zone(0, kZoneLastPageOfAll, {0, 0, 300, 300});
  Zone(1, 1, {0, 0, 200, 200});
  Zone(1, 1, {50, 50, 100, 100});  // sorted first: the same first page, smaller
  struct Case {
    const char* title;
    Point where;
    long zone;
    int16_t edges;
  };
  // In view pixels the small zone spans 100..200, the large one 0..400,
  // the zone of every page 0..600.
  const Case cases[] = {
      {"inside both: the smaller", OnPage1(150, 150), 0, 0},
      {"on the smaller's top-left corner", OnPage1(100, 100), 0, kZoneEdgeLeft | kZoneEdgeTop},
      {"just inside its right edge", OnPage1(197, 150), 0, kZoneEdgeRight},
      {"on its right edge: the larger", OnPage1(200, 150), 1, 0},
      {"near the larger's bottom", OnPage1(300, 398), 1, kZoneEdgeBottom},
      {"outside both page-1 zones", OnPage1(500, 500), 2, 0},
      {"outside every zone", OnPage1(700, 700), -1, 0},
  };
  // At h 197 the point is 3 pixels inside the small zone's right edge at 200 and reports that
  // edge; at 200 it has left the small zone and hits the larger one.
  for (const Case& c : cases) {
    // Neither start value is an expected result, so an output left unwritten fails the checks.
    long page = -2;
    int16_t edges = -1;
    EXPECT_EQ(FindZoneAt(window(), &page, c.where, &edges), c.zone) << c.title;
    EXPECT_EQ(page, 1) << c.title;
    EXPECT_EQ(edges, c.edges) << c.title;
  }
  long page = 0;
  EXPECT_EQ(FindZoneAt(window(), &page, Point{2015, 100}, nullptr), -1);
  EXPECT_EQ(page, -1);
}

TEST_F(PageZoneEditing, ADraggedZoneExcludesEverythingOnItsPageAndMarksItForRecognition) {
  window_->document->captureSettings.instantRecomputation = 0;
  window_->document->documentWindow = window();
  // The three pages start as processed, so that page 2 losing the mark and page 1 keeping it can
  // both be seen.
  for (long p = 0; p < 3; ++p) PageAt(window_->document->pages, p)->processed = 1;

  const FloatRect dragged = {30, 40, 31, 41};
  EXPECT_EQ(AddZoneForPage(window_->document, 2, &dragged), 0);
  const PageZone* zone = PageZoneAt(window_->document, 0);
  ASSERT_NE(zone, nullptr);
  EXPECT_EQ(zone->kinds, kZoneMadeWithMouse);
  EXPECT_EQ(zone->mode, kZoneExclusion);
  EXPECT_EQ(zone->firstPage, 2);
  EXPECT_EQ(zone->lastPage, 2);
  EXPECT_EQ(zone->rect.right, 34) << "a 1 x 1 zone is stored as 4 x 4";
  EXPECT_EQ(zone->rect.bottom, 44);
  EXPECT_EQ(CountCorrectionsUndo(window_->document), 1) << "one corrections undo level pushed";
  EXPECT_EQ(window_->modified, 1);
  EXPECT_EQ(window_->document->restructurePending, 1);
  EXPECT_EQ(window_->document->reprocessPending, 1);
  EXPECT_EQ(PageAt(window_->document->pages, 2)->processed, 0);
  EXPECT_EQ(PageAt(window_->document->pages, 1)->processed, 1);
  window_->document->documentWindow = nullptr;
}

}  // namespace page_zone_editing_test
