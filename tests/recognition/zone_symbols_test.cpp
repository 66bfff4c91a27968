// The symbol test of the page zones: which points of a page the main symbol
// pass leaves out.
#include "tests/recognition/zone_document.h"

namespace zone_symbols_test {

constexpr FloatRect kSquare = {100, 100, 200, 200};
constexpr int32_t kBoth = kZoneActsOnSymbols | kZoneActsOnLines;

using ZoneSymbols = ZoneDocument;

TEST_F(ZoneSymbols, AnExclusionZoneLeavesOutItsInsideWithLeftAndTopEdgesIncluded) {
  Zone(kBoth, kZoneExclusion, 0, 0, kSquare);
  struct Case {
    const char* title;
    long page;
    float x, y;
    bool leftOut;
  };
  const Case cases[] = {
      {"inside", 0, 150, 150, true},
      {"on the left edge", 0, 100, 150, true},
      {"on the top edge", 0, 150, 100, true},
      {"on the right edge", 0, 200, 150, false},
      {"on the bottom edge", 0, 150, 200, false},
      {"a fraction left of the left edge is cut to 99", 0, 99.9f, 150, false},
      {"a fraction short of the right edge is cut into it", 0, 199.9f, 150, true},
      {"another page", 1, 150, 150, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsInZone(document_, page(c.page), c.x, c.y), c.leftOut) << c.title;
}

TEST_F(ZoneSymbols, AnInclusionZoneLeavesOutTheRestOfItsPageOnly) {
  Zone(kBoth, kZoneInclusion, 1, 1, kSquare);
  EXPECT_FALSE(IsInZone(document_, page(1), 150, 150));
  EXPECT_TRUE(IsInZone(document_, page(1), 50, 150));
  EXPECT_FALSE(IsInZone(document_, page(0), 50, 150));
}

TEST_F(ZoneSymbols, ZonesThatDoNotActOnSymbolsChangeNothing) {
  Zone(0, kZoneExclusion, 0, 0, kSquare);
  Zone(kZoneActsOnLines, kZoneExclusion, 0, 0, kSquare);
  Zone(kZoneActsOnLines, kZoneInclusion, 0, 0, {300, 300, 400, 400});
  EXPECT_FALSE(IsInZone(document_, page(0), 150, 150));
  EXPECT_FALSE(IsInZone(document_, page(0), 50, 50));
}

TEST_F(ZoneSymbols, OnAPageWithAnInclusionZoneOnlySinglePageExclusionZonesApply) {
  Zone(kBoth, kZoneInclusion, 0, 0, {0, 0, 500, 500});
  Zone(kBoth, kZoneExclusion, 0, kZoneLastPageOfAll, kSquare);  // every page
  Zone(kBoth, kZoneExclusion, 0, 0, {300, 300, 400, 400});
  EXPECT_FALSE(IsInZone(document_, page(0), 150, 150)) << "the multi-page zone is ignored";
  EXPECT_TRUE(IsInZone(document_, page(0), 350, 350)) << "the single-page zone applies";
  EXPECT_TRUE(IsInZone(document_, page(2), 150, 150)) << "without inclusion zone the multi-page zone applies";
}

TEST_F(ZoneSymbols, PointsAreTakenInPageUnitsOfTheCaptureScale) {
  document_->captureScale = 2.5f;
  Zone(kBoth, kZoneExclusion, 0, 0, kSquare);
  EXPECT_TRUE(IsInZone(document_, page(0), 250, 250));
  EXPECT_FALSE(IsInZone(document_, page(0), 150, 250));
}

}  // namespace zone_symbols_test
