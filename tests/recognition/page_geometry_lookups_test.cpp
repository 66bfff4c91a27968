// The page's geometric look-ups: which staff holds a height or a point,
// the staves' bounds and spacing, lines framing a rectangle, and the reset
// of pages for a new recognition.
#include <gtest/gtest.h>

#include <cstring>

#include "pdfcapture/capture.h"
#include "recognition/recognition_pipeline.h"
#include "recognition/records/staff_records.h"
#include "recognition/staves/page_geometry.h"

namespace page_geometry_lookups_test {

// Three five-line staves of spacing 10: tops 100, 200 and 300, bottoms
// 40 lower, from x 50 to 550.
class PageGeometry : public testing::Test {
 protected:
  // Two zeroed pages are enough for these tests. Staves go on page 0 only, and page 1 is there for
  // the reset that must reach every page. The memset leaves the record without staves or lines
  // until a test adds them.
  void SetUp() override {
    document_ = NewRecognisedDocument(nullptr, {"lookups"});
    ASSERT_NE(document_, nullptr);
    for (int i = 0; i < 2; ++i) {
      RecPage page;
      std::memset(&page, 0, sizeof page);
      page.pageIndex = i;
      page.document = document_;
      page.pageWidth = 600;
      page.pageHeight = 800;
      ASSERT_TRUE(AppendRecord(&document_->pages, &page, sizeof page));
    }
  }
  // Staves are freed page by page before the document goes, and the pointer is cleared so that no
  // page still names a freed list. Line lists are not handled here: a test that adds lines
  // disposes of them itself.
  void TearDown() override {
    for (long i = 0; i < CountPageRecords(document_->pages); ++i) {
      RecPage* page = PageAt(document_->pages, i);
      FreeStaffList(page->staves);
      page->staves = nullptr;
    }
    FreeRecognisedDocument(document_);
  }
  RecPage* page() { return PageAt(document_->pages, 0); }
  // The index is the count before the append, so it equals the staff's position in the list, which
  // IndexOf relies on. Five lines make four gaps of 10, hence the 40 down to the bottom. A failed
  // ASSERT here leaves only this helper, and the test goes on.
  void AddStaff(float top) {
    RecStaff staff{};
    staff.staffIndex = static_cast<int32_t>(CountStaves(page()->staves));
    staff.left = 50;
    staff.right = 550;
    staff.top = top;
    staff.bottom = top + 40;
    staff.interline = 10;
    staff.lineCount = 5;
    ASSERT_TRUE(AppendRecord(&page()->staves, &staff, sizeof staff));
  }
  void AddThreeStaves() {
    AddStaff(100);
    AddStaff(200);
    AddStaff(300);
  }
  // Turns a missing staff into -1, so a table of expected indices can also say that nothing is
  // found.
  long IndexOf(const RecStaff* staff) { return staff ? staff->staffIndex : -1; }
  // Takes the handle's address because the list may still be null, as at the start of each test
  // that adds lines. The line is made active, since inactive ones do not frame a rectangle.
  void AddLine(Handle* lines, float left, float top, float right, float bottom) {
    LineRecord line{};
    line.active = 1;
    line.left = left;
    line.top = top;
    line.right = right;
    line.bottom = bottom;
    ASSERT_TRUE(AppendRecord(lines, &line, sizeof line));
  }
  PDFDocument* document_ = nullptr;
};

// The nearest staff is found for any height, even outside all staves, and a tie goes to the upper
// one. The other two look-ups compare tops only, equality included: y 220 lies inside staff 1 (200
// to 240), yet the first staff below is 2 and the last above is 1.
TEST_F(PageGeometry, StaffLookUpsByHeight) {
  struct Case {
    const char* title;
    float y;
    long atY, firstBelow, lastAbove;
  };
  // Halfway between staves 0 and 1 is (140 + 200) / 2 = 170.
  const Case cases[] = {
      {"above the first", 20, 0, 0, -1},
      {"on the first top", 100, 0, 0, 0},
      {"halfway between: the upper", 170, 0, 1, 0},
      {"just past halfway", 170.5f, 1, 1, 0},
      {"inside the middle staff", 220, 1, 2, 1},
      {"below the last", 700, 2, -1, 2},
  };
  AddThreeStaves();
  for (const Case& c : cases) {
    EXPECT_EQ(IndexOf(FindStaffAtY(page(), c.y)), c.atY) << c.title;
    EXPECT_EQ(IndexOf(FindFirstStaffBelowY(page(), c.y)), c.firstBelow) << c.title;
    EXPECT_EQ(IndexOf(FindLastStaffAboveY(page(), c.y)), c.lastAbove) << c.title;
  }
}

TEST_F(PageGeometry, WithoutStavesEveryLookUpFindsNothing) {
  EXPECT_EQ(FindStaffAtY(page(), 100), nullptr);
  EXPECT_EQ(FindFirstStaffBelowY(page(), 100), nullptr);
  EXPECT_EQ(FindLastStaffAboveY(page(), 100), nullptr);
  EXPECT_EQ(FindStaffIndexAtPoint(page()->staves, 100, 100), -1);
  // The mean of no staves is 0, so a caller that divides by it must check first.
  EXPECT_EQ(GetPageMeanInterline(page()), 0);
  // Without staves the bounds keep their starting extremes, with left greater than right. Callers
  // have to recognise this inverted rectangle as empty.
  const FloatRect bounds = GetStavesBounds(page(), true);
  EXPECT_EQ(bounds.left, 99999);
  EXPECT_EQ(bounds.top, 99999);
  EXPECT_EQ(bounds.right, -99999);
  EXPECT_EQ(bounds.bottom, -99999);
  EXPECT_EQ(CountPageStaves(document_, 0), 0);
  // Page 7 does not exist, as SetUp makes two pages; it counts as having no staves.
  EXPECT_EQ(CountPageStaves(document_, 7), 0);
}

// The margin is the staff's own interline of 10 on each side, edges included. Staff 0 runs from y
// 100 to 140, so 90 is on it and 89 is not; its left is 50, so x 40 counts and 39 does not. Staff
// 2 ends at 340 and still holds 350.
TEST_F(PageGeometry, APointIsOnAStaffGrownByItsSpacing) {
  struct Case {
    const char* title;
    float x, y;
    long staff;
  };
  const Case cases[] = {
      {"inside", 300, 120, 0},       {"one spacing above", 300, 90, 0}, {"further above", 300, 89, -1},
      {"left of the start", 40, 120, 0}, {"too far left", 39, 120, -1}, {"between staves", 300, 170, -1},
      {"below the last", 300, 350, 2},
  };
  AddThreeStaves();
  for (const Case& c : cases) EXPECT_EQ(FindStaffIndexAtPoint(page()->staves, c.x, c.y), c.staff) << c.title;
}

TEST_F(PageGeometry, StavesBoundsMayStartAtTheFirstBarsContent) {
  AddThreeStaves();
  // Staff 1 now sticks out to the left and has a wider spacing, so the bounds must take the
  // minimum over all staves and the mean becomes (10 + 13 + 10) / 3 = 11.
  StaffAt(page()->staves, 1)->left = 30;
  StaffAt(page()->staves, 1)->interline = 13;
  FloatRect bounds = GetStavesBounds(page(), false);
  EXPECT_EQ(bounds.left, 30);
  EXPECT_EQ(bounds.top, 100);
  EXPECT_EQ(bounds.right, 550);
  EXPECT_EQ(bounds.bottom, 340);
  EXPECT_FLOAT_EQ(GetPageMeanInterline(page()), 11);
  RecBar bar{};
  // The content's left is measured from the staff's left, so staff 1 now starts at 30 + 40 = 70.
  // Staves 0 and 2 have no bar and keep their own left of 50, which becomes the minimum.
  bar.contentLeft = 40;
  ASSERT_TRUE(AppendRecord(&StaffAt(page()->staves, 1)->bars, &bar, sizeof bar));
  EXPECT_EQ(GetStavesBounds(page(), true).left, 50) << "the first staff's 50 beats 30 + 40";
  EXPECT_EQ(CountPageStaves(document_, 0), 3);
}

TEST_F(PageGeometry, ARectangleIsEnclosedOnlyByFourSides) {
  // The rectangle (100, 100)-(200, 120): d = 10.
  struct Case {
    const char* title;
    bool top, bottom, left, right;
    bool enclosed;
  };
  const Case cases[] = {
      {"four sides", true, true, true, true, true},
      {"no top", false, true, true, true, false},
      {"no bottom", true, false, true, true, false},
      {"no left", true, true, false, true, false},
      {"no right", true, true, true, false, false},
  };
  for (const Case& c : cases) {
    RecPage* p = page();
    // The sides need not touch the rectangle or span it exactly: this top line runs from 102 to
    // 198, and the bottom one lies a little below the edge at 121.
    if (c.top) AddLine(&p->horizontalLines, 102, 99, 198, 100);
    if (c.bottom) AddLine(&p->horizontalLines, 95, 121, 205, 122);
    if (c.left) AddLine(&p->verticalLines, 99, 101, 100, 119);
    if (c.right) AddLine(&p->verticalLines, 201, 98, 202, 122);
    // A line too short to frame the rectangle never counts.
    AddLine(&p->horizontalLines, 150, 100, 198, 101);
    // The short line lies right on the top edge but covers only 48 of the 100 units, so the case
    // without a top would wrongly pass if length were ignored.
    EXPECT_EQ(IsEnclosedByLines(p, {100, 100, 200, 120}), c.enclosed) << c.title;
    // Both lists are emptied after each case; otherwise a side left from an earlier case would
    // close the rectangle in the next one.
    DisposeHandleAndClear(&p->horizontalLines);
    DisposeHandleAndClear(&p->verticalLines);
  }
}

TEST_F(PageGeometry, InactiveLinesFrameNothing) {
  RecPage* p = page();
  AddLine(&p->horizontalLines, 100, 100, 200, 101);
  AddLine(&p->horizontalLines, 100, 120, 200, 121);
  AddLine(&p->verticalLines, 100, 100, 101, 120);
  AddLine(&p->verticalLines, 199, 100, 200, 120);
  // Only the second line of each list, the bottom and the right side, belongs to object 7. The
  // first ones keep index 0 and must stay active.
  LineAt(p->horizontalLines, 1)->pdfIndex = 7;
  LineAt(p->verticalLines, 1)->pdfIndex = 7;
  EXPECT_TRUE(IsEnclosedByLines(p, {100, 100, 200, 120}));
  // Deactivation clears a flag and keeps the record in its list, so the positions of the other
  // lines do not change.
  DeactivateLinesOfObject(p, 7);
  EXPECT_FALSE(IsEnclosedByLines(p, {100, 100, 200, 120}));
  EXPECT_EQ(LineAt(p->horizontalLines, 0)->active, 1);
  EXPECT_EQ(LineAt(p->horizontalLines, 1)->active, 0);
  EXPECT_EQ(LineAt(p->verticalLines, 1)->active, 0);
  DisposeHandleAndClear(&p->horizontalLines);
  DisposeHandleAndClear(&p->verticalLines);
}

TEST_F(PageGeometry, LedgerCandidatesAreConfirmedWithTheirThickness) {
  RecPage* p = page();
  p->meanInterline = 10;
  AddLine(&p->horizontalLines, 95, 160, 115, 161.5f);   // near the head at (100, 160)
  AddLine(&p->horizontalLines, 90, 164, 118, 165);      // a second one, further from x
  AddLine(&p->horizontalLines, 95, 170, 115, 171);      // too far below
  AddLine(&p->horizontalLines, 0, 160, 500, 161);       // a staff line: too long
  AddLine(&p->horizontalLines, 300, 160, 320, 161);     // too far right
  float centre = 0;
  ASSERT_TRUE(MarkLedgerCandidates(document_, p, 100, 160, 10, &centre));
  // Both near lines are marked, but the centre comes from the first: its left, 95, is 5 from x
  // 100, while the other's 90 is 10 away. The centre is (160 + 161.5) / 2.
  EXPECT_FLOAT_EQ(centre, 160.75f) << "the marked line whose left is nearest";
  for (long i = 2; i < 5; ++i) EXPECT_EQ(LineAt(p->horizontalLines, i)->ledgerCandidate, 0) << i;
  // Confirmation turns the candidate mark into the ledger mark and adds each thickness to the
  // document's sum: 1.5 + 1 = 2.5 over two lines.
  ConfirmLedgerLines(p->horizontalLines, document_, 1);
  EXPECT_EQ(LineAt(p->horizontalLines, 0)->ledger, 1);
  EXPECT_EQ(LineAt(p->horizontalLines, 0)->ledgerCandidate, 0);
  EXPECT_EQ(document_->ledgerLineWidthSum.count, 2);
  EXPECT_FLOAT_EQ(document_->ledgerLineWidthSum.sum, 2.5f);
  // At x 400 the long staff line passes through the point but is refused for its length, and the
  // short lines are too far away.
  EXPECT_FALSE(MarkLedgerCandidates(document_, p, 400, 160, 10, &centre));
  DisposeHandleAndClear(&p->horizontalLines);
}

TEST_F(PageGeometry, ThinLineSearchesAcceptEndingLinesAnywhere) {
  Handle lines = nullptr;
  AddLine(&lines, 200, 50, 300, 51);  // an ending's line, far from x
  LineAt(lines, 0)->ending = 1;
  LineAt(lines, 0)->active = 0;
  AddLine(&lines, 95, 50, 140, 51);
  // The ending's line wins although it is inactive and starts at 200, far from x 100: the ending
  // flag overrides both conditions.
  EXPECT_EQ(FindThinLineAt(lines, 10, 50, 100, 2, 2), LineAt(lines, 0));
  LineAt(lines, 0)->ending = 0;
  EXPECT_EQ(FindThinLineAt(lines, 10, 50, 100, 6, 2), LineAt(lines, 1));
  EXPECT_EQ(FindThinLineAt(lines, 10, 50, 100, 2, 2), nullptr);
  EXPECT_EQ(FindThinLineAcross(lines, 10, 50, 120, 2, 2), LineAt(lines, 1)) << "x inside the line";
  EXPECT_EQ(FindLineEndingNear(lines, 51, 95, 1, 1), LineAt(lines, 1));
  EXPECT_EQ(FindNextLineStartingNear(lines, nullptr, 50, 95, 1, 1), LineAt(lines, 1));
  EXPECT_EQ(FindNextLineStartingNear(lines, LineAt(lines, 1), 50, 95, 1, 1), nullptr);
  DisposeHandleAndClear(&lines);
}

TEST_F(PageGeometry, ClearPageProcessedOfEveryPage) {
  for (long i = 0; i < 2; ++i) PageAt(document_->pages, i)->processed = 1;
  // A page index of -1 stands for all pages. Both flags were set beforehand, so the zeros come
  // from this call and not from the zeroed records.
  ClearPageProcessed(document_, -1);
  EXPECT_EQ(PageAt(document_->pages, 0)->processed, 0);
  EXPECT_EQ(PageAt(document_->pages, 1)->processed, 0);
}

}  // namespace page_geometry_lookups_test
