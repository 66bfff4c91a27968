// A bar shown by its number: the page view goes to the page of the first
// bar so numbered (unless it shows it already), and the bars of every part
// with that number on that page are flashed as one box.
#include <gtest/gtest.h>

#include <vector>

#include "recognition/bars/bars.h"
#include "recognition/parts/part_table.h"
#include "recognition/records/part_records.h"
#include "recognition/window_hooks.h"
#include "tests/recognition/described_document.h"

namespace bar_view_test {

struct Flash {
  long page;
  FloatRect box;
};

// The hook lambdas capture nothing, so they record into these namespace-level vectors instead of
// fixture members.
std::vector<long> gPagesVisited;
std::vector<Flash> gFlashes;

class BarView : public testing::Test {
 protected:
  BarView() : d_("page\n") {}
  void SetUp() override {
    // The vectors outlive each fixture, so calls recorded by an earlier test would otherwise count
    // in this one.
    gPagesVisited.clear();
    gFlashes.clear();
    gRecognitionWindowHooks.GoToPage = [](DocumentWindow*, long page) { gPagesVisited.push_back(page); };
    gRecognitionWindowHooks.FlashBox = [](DocumentWindow*, long page, const FloatRect& box) {
      gFlashes.push_back({page, box});
    };
  }
  // The hooks are global too; putting the headless set back keeps later tests from recording here.
  void TearDown() override { gRecognitionWindowHooks = HeadlessRecognitionWindowHooks(); }

  struct BarSpec {
    int32_t number;
    int32_t page;
    FloatRect box;
  };
  // A failed ASSERT in this helper returns from the helper only, and the calling test goes on with
  // the bars added so far.
  void AddPart(const std::vector<BarSpec>& bars) {
    const long index = AddPartRecord(d_.document());
    ASSERT_GE(index, 0);
    for (const BarSpec& spec : bars) {
      RecBar* bar = AddBar(&PartAt(d_.document()->parts, index)->bars, 1);
      ASSERT_NE(bar, nullptr);
      bar->barNumber = spec.number;
      bar->pageIndex = spec.page;
      bar->xLeft = spec.box.left;
      bar->yTop = spec.box.top;
      bar->xRight = spec.box.right;
      bar->yBottom = spec.box.bottom;
    }
  }
  DescribedDocument d_;
};

TEST_F(BarView, GoesToTheBarsPageAndFlashesEveryPartsBar) {
  // Bar 2 opens page 1 in both parts; the first part's bar 2 also comes
  // back later on page 2, which is not flashed.
  AddPart({{1, 0, {100, 100, 500, 140}}, {2, 1, {100, 100, 400, 140}}, {2, 2, {100, 300, 900, 340}}});
  AddPart({{1, 0, {100, 200, 500, 240}}, {2, 1, {100, 200, 400, 240}}});
  EXPECT_TRUE(ShowBar(d_.document(), 0, 2));
  // Exactly one visit, although both parts have a bar 2 on page 1.
  EXPECT_EQ(gPagesVisited, std::vector<long>{1});
  ASSERT_EQ(gFlashes.size(), 1u);
  EXPECT_EQ(gFlashes[0].page, 1);
  // The box is the union of the two bars on page 1: tops 100 and 200 give 100, bottoms 140 and 240
  // give 240. Taking in the bar on page 2 would push right to 900 and bottom to 340.
  EXPECT_FLOAT_EQ(gFlashes[0].box.left, 100);
  EXPECT_FLOAT_EQ(gFlashes[0].box.top, 100);
  EXPECT_FLOAT_EQ(gFlashes[0].box.right, 400);
  EXPECT_FLOAT_EQ(gFlashes[0].box.bottom, 240);
}

TEST_F(BarView, StaysOnThePageShown) {
  AddPart({{1, 0, {100, 100, 500, 140}}});
  EXPECT_TRUE(ShowBar(d_.document(), 0, 1));
  // Bar 1 lies on page 0, already shown, so the flash comes without a page change.
  EXPECT_TRUE(gPagesVisited.empty());
  EXPECT_EQ(gFlashes.size(), 1u);
}

TEST_F(BarView, NothingToShow) {
  const struct {
    const char* name;
    int32_t number;
    bool withBars;
  } cases[] = {{"NoPart", 1, false}, {"NoSuchNumber", 9, true}, {"BoxWithoutArea", 3, true}};
  for (const auto& c : cases) {
    // Each case gets its own document, so NoPart really has no parts.
    DescribedDocument d("page\n");
    if (c.withBars) {
      const long index = AddPartRecord(d.document());
      ASSERT_GE(index, 0);
      RecBar* bar = AddBar(&PartAt(d.document()->parts, index)->bars, 1);
      ASSERT_NE(bar, nullptr);
      bar->barNumber = 3;
      // Not the page shown at the start, so a page change made before the box is rejected would be
      // recorded.
      bar->pageIndex = 1;
      // Left and right both at 200 give a width of 0 with a height of 40: number 3 is found but
      // has no area.
      bar->xLeft = bar->xRight = 200;
      bar->yTop = 100;
      bar->yBottom = 140;
    }
    EXPECT_FALSE(ShowBar(d.document(), 0, c.number)) << c.name;
    EXPECT_TRUE(gPagesVisited.empty()) << c.name;
    EXPECT_TRUE(gFlashes.empty()) << c.name;
  }
}

TEST_F(BarView, NoDocumentShowsNothing) {
  AddPart({{1, 0, {100, 100, 500, 140}}});
  EXPECT_FALSE(ShowBar(nullptr, 0, 1));
  EXPECT_TRUE(gFlashes.empty());
}

}  // namespace bar_view_test
