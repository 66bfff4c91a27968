// The line test of the page zones: what remains of a line segment, and of a
// line drawn as a rectangle, once the zones of its page have cut it.
#include <string>
#include <vector>

#include "tests/recognition/zone_document.h"

namespace zone_line_cuts_test {

// Left, top, right and bottom in page units. A level segment at y 150 crosses its sides at x 100
// and 200, which is where the expected pieces begin and end.
constexpr FloatRect kSquare = {100, 100, 200, 200};
constexpr int32_t kBoth = kZoneActsOnSymbols | kZoneActsOnLines;

// Copies the segments out and disposes of the list, so the caller must not use the handle
// afterwards.
std::vector<ZoneSegment> Pieces(Handle list) {
  std::vector<ZoneSegment> pieces;
  for (long i = 0; i < CountHandleRecords(list, sizeof(ZoneSegment)); ++i)
    pieces.push_back(reinterpret_cast<ZoneSegment*>(*list)[i]);
  if (list) DisposeHandleBudget(list);
  return pieces;
}

// Each piece ends with a space, as the expected strings do, and a segment removed entirely gives
// an empty string. The order of the end points is kept, so a reversed piece would show.
std::string Text(const std::vector<ZoneSegment>& pieces) {
  std::string text;
  for (const ZoneSegment& s : pieces) {
    char piece[96];
    std::snprintf(piece, sizeof piece, "(%g,%g)-(%g,%g) ", s.x1, s.y1, s.x2, s.y2);
    text += piece;
  }
  return text;
}

class ZoneLineCuts : public ZoneDocument {
 protected:
  std::string Cut(long pageIndex, ZoneSegment segment) {
    return Text(Pieces(ClipSegmentByZones(document_, pageIndex, &segment)));
  }
};

TEST_F(ZoneLineCuts, ExclusionAndInclusionZonesOnOnePage) {
  struct Case {
    const char* title;
    int32_t mode;
    ZoneSegment segment;
    const char* pieces;
  };
  // The sloped segment rises 1 for every 2 across. It enters the square at its corner (100,100)
  // and leaves through the right side at x 200, where y is 75 + 150 / 2 = 150.
  const Case cases[] = {
      {"a staff line across an exclusion zone: both sides", kZoneExclusion, {50, 150, 300, 150},
       "(50,150)-(100,150) (200,150)-(300,150) "},
      {"across an inclusion zone: the middle", kZoneInclusion, {50, 150, 300, 150}, "(100,150)-(200,150) "},
      {"inside an inclusion zone: whole", kZoneInclusion, {120, 150, 180, 150}, "(120,150)-(180,150) "},
      {"outside every inclusion zone: removed", kZoneInclusion, {50, 50, 300, 50}, ""},
      {"inside an exclusion zone: removed", kZoneExclusion, {120, 150, 180, 150}, ""},
      {"outside an exclusion zone: whole", kZoneExclusion, {50, 50, 300, 50}, "(50,50)-(300,50) "},
      {"from inside an exclusion zone out: the outer part", kZoneExclusion, {150, 150, 300, 150},
       "(200,150)-(300,150) "},
      {"from outside into an exclusion zone: the outer part", kZoneExclusion, {300, 150, 150, 150},
       "(300,150)-(200,150) "},
      {"a vertical line through an exclusion zone", kZoneExclusion, {150, 50, 150, 300},
       "(150,50)-(150,100) (150,200)-(150,300) "},
      {"a slope through an inclusion zone", kZoneInclusion, {50, 75, 250, 175}, "(100,100)-(200,150) "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // Zones add up in the document, so each case starts from a new one. TearDown frees the last.
    FreeRecognisedDocument(document_);
    SetUp();
    Zone(kBoth, c.mode, 0, 0, kSquare);
    EXPECT_EQ(Cut(0, c.segment), c.pieces);
    // Page 1 is outside the zone's range of 0 to 0. It therefore has no inclusion zone either, and
    // keeps the segment whole in those cases too.
    EXPECT_EQ(Cut(1, c.segment), Text({c.segment})) << "the zone's page only";
  }
}

TEST_F(ZoneLineCuts, ZonesThatDoNotActOnLinesLeaveSegmentsWhole) {
  Zone(kZoneActsOnSymbols, kZoneExclusion, 0, 0, kSquare);
  // This zone acts on nothing. If it counted for lines, the segment, which lies outside it, would
  // be removed.
  Zone(0, kZoneInclusion, 0, 0, {300, 300, 400, 400});
  EXPECT_EQ(Cut(0, {50, 150, 300, 150}), "(50,150)-(300,150) ");
}

TEST_F(ZoneLineCuts, OnAPageWithAnInclusionZoneOnlySinglePageExclusionZonesCut) {
  Zone(kBoth, kZoneInclusion, 0, 0, {0, 0, 500, 500});
  Zone(kBoth, kZoneExclusion, 0, kZoneLastPageOfAll, {100, 100, 200, 200});
  Zone(kBoth, kZoneExclusion, 0, 0, {300, 100, 400, 200});
  // Page 0 has an inclusion zone, so the exclusion zone that spans several pages is passed over
  // and only the one from 300 to 400 cuts.
  EXPECT_EQ(Cut(0, {50, 150, 450, 150}), "(50,150)-(300,150) (400,150)-(450,150) ");
  // Page 2 is reached by the spanning zone alone, which now does cut, from 100 to 200.
  EXPECT_EQ(Cut(2, {50, 150, 450, 150}), "(50,150)-(100,150) (200,150)-(450,150) ");
}

TEST_F(ZoneLineCuts, TwoInclusionZonesKeepWhatLiesInEither) {
  Zone(kBoth, kZoneInclusion, 0, 0, {100, 100, 200, 200});
  Zone(kBoth, kZoneInclusion, 0, 0, {300, 100, 400, 200});
  // The pieces of both zones are joined and only the stretch from 200 to 300 is lost. Clipping by
  // one zone and then by the other would leave nothing.
  EXPECT_EQ(Cut(0, {50, 150, 450, 150}), "(100,150)-(200,150) (300,150)-(400,150) ");
}

TEST_F(ZoneLineCuts, SegmentsAreCutInPageUnitsAndComeBackInCapturedUnits) {
  document_->captureScale = 2;
  Zone(kBoth, kZoneExclusion, 0, 0, kSquare);
  // At scale 2 the segment becomes (50,150)-(300,150) in page units and is cut at 100 and 200;
  // scaled back, the cuts are at 200 and 400.
  EXPECT_EQ(Cut(0, {100, 300, 600, 300}), "(100,300)-(200,300) (400,300)-(600,300) ");
}

TEST_F(ZoneLineCuts, LineRectanglesKeepTheirThicknessAlongTheirLongerSide) {
  Zone(kBoth, kZoneExclusion, 0, 0, kSquare);
  struct Case {
    const char* title;
    FloatRect rect;
    std::vector<FloatRect> pieces;
  };
  // The cut follows the longer side: the bar line is 3 wide and 250 high, so it is split at y 100
  // and 200 while its x range of 149 to 152 stays.
  const Case cases[] = {
      {"a horizontal staff line", {50, 149, 300, 151}, {{50, 149, 100, 151}, {200, 149, 300, 151}}},
      {"a vertical bar line", {149, 50, 152, 300}, {{149, 50, 152, 100}, {149, 200, 152, 300}}},
      {"away from the zone", {50, 20, 300, 22}, {{50, 20, 300, 22}}},
      {"inside the zone", {120, 140, 180, 160}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    Handle list = SplitRectByZones(document_, 0, &c.rect);
    // A rectangle removed entirely still gives a list, one with no records, as the last case
    // expects.
    ASSERT_NE(list, nullptr);
    const long count = CountHandleRecords(list, sizeof(FloatRect));
    // The counts must agree before the loop, which uses the same index for both lists.
    ASSERT_EQ(count, static_cast<long>(c.pieces.size()));
    for (long i = 0; i < count; ++i) {
      const FloatRect got = reinterpret_cast<FloatRect*>(*list)[i];
      EXPECT_FLOAT_EQ(got.left, c.pieces[i].left);
      EXPECT_FLOAT_EQ(got.top, c.pieces[i].top);
      EXPECT_FLOAT_EQ(got.right, c.pieces[i].right);
      EXPECT_FLOAT_EQ(got.bottom, c.pieces[i].bottom);
    }
    DisposeHandleBudget(list);
  }
}

}  // namespace zone_line_cuts_test
