// The glyph rasteriser: coverage written and blended from FreeType's spans,
// the stroke of lines and two-point paths, fill rules, clipping, contour
// bookkeeping, the measuring hook, outlines beyond FreeType's 16-bit counts
// and rows too long for FreeType's cell pool.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "pdfcapture/outlines/glyph_raster.h"
#include "tests/pdfcapture/glyph_raster_test_port.h"

namespace glyph_raster_render_test {

using namespace glyph_raster_test;

// Draws shapes into small offscreens and checks the pixels read back. The pending outline and the
// current port are state shared by the drawing calls, so a drawing prepares the raster or the
// measuring hook, resets the outline, adds points, closes the contour and then renders, which also
// releases the points. A TestPort must be alive for painting, since it makes itself the current
// port. Rectangles are added as four corners, with the last side left to the closing of the
// contour.
void AddRectangle(float left, float top, float right, float bottom, bool clockwise = true) {
  OutlineMoveTo(nullptr, left, top);
  if (clockwise) {
    OutlineLineTo(nullptr, right, top);
    OutlineLineTo(nullptr, right, bottom);
    OutlineLineTo(nullptr, left, bottom);
  } else {
    OutlineLineTo(nullptr, left, bottom);
    OutlineLineTo(nullptr, right, bottom);
    OutlineLineTo(nullptr, right, top);
  }
  CloseGlyphContour();
}

// Runs the whole sequence for one shape, so it can be called repeatedly on the same port. A null
// colour draws like black.
void FillRectangle(float left, float top, float right, float bottom, const RGBColor* color) {
  PrepareGlyphRaster();
  ResetGlyphOutline();
  AddRectangle(left, top, right, bottom);
  RenderGlyphOutline(FILL, 0, 1, 0, color);
}

// The result moves from the old byte toward the component by coverage/255: from 255 toward 0 at
// 128 gives 127, and from 0 toward 255 gives 128. Coverage 0 and 255 must be exact, or untouched
// pixels would drift and full ones would miss the ink colour.
TEST(GlyphRaster, BlendsCoverageIntoThreeBytePixels) {
  const struct {
    uint8_t old, component, coverage, expected;
  } cases[] = {{255, 0, 128, 127}, {255, 255, 128, 255}, {0, 255, 128, 128},
               {200, 0, 0, 200},   {200, 0, 255, 0},     {10, 255, 255, 255}};
  for (const auto& c : cases)
    EXPECT_EQ(BlendGlyphByte(c.old, c.component, c.coverage), c.expected)
        << int(c.old) << " " << int(c.component) << " " << int(c.coverage);
}

// Half of a pixel's area: FreeType's coverage for it, read from an 8-bit port.
int HalfPixelCoverage() {
  // The shape fills the left half of column 4 over the port's full height, so row 3 is free of
  // effects from the top and bottom edges.
  TestPort port(16, 8, 8);
  FillRectangle(4, 0, 4.5f, 8, nullptr);
  return port.Ink(4, 3);
}

TEST(GlyphRaster, HalfCoveredWhitePixelTakesTheInkColour) {
  const int coverage = HalfPixelCoverage();
  // The tests allow one step around 128 here and then use the measured number, so they do not
  // depend on how the half is rounded.
  ASSERT_NEAR(coverage, 128, 1);
  const uint8_t blended = BlendGlyphByte(255, 0, uint8_t(coverage));
  // Components have 16 bits: 65535 is full red. On white the red byte then stays at 255, and only
  // blue and green are darkened.
  const RGBColor red{65535, 0, 0}, black{0, 0, 0};
  const struct {
    const RGBColor* color;
    uint8_t blue, green, red;
  } cases[] = {{nullptr, blended, blended, blended},
               {&black, blended, blended, blended},
               {&red, blended, blended, 255}};
  for (const auto& c : cases) {
    TestPort port(16, 8, 24);
    ASSERT_TRUE(port.ok());
    FillRectangle(4, 0, 4.5f, 8, c.color);
    // A 24-bit pixel is stored as blue, green, red.
    const uint8_t* p = port.At(4, 3);
    EXPECT_EQ(p[0], c.blue);
    EXPECT_EQ(p[1], c.green);
    EXPECT_EQ(p[2], c.red);
    EXPECT_EQ(port.At(5, 3)[0], 255);  // untouched white
  }
}

TEST(GlyphRaster, EightBitPortReceivesCoverageThatReplaces) {
  const int coverage = HalfPixelCoverage();
  TestPort port(24, 12, 8);
  ASSERT_TRUE(port.ok());
  // The left edge at 2.5 halves column 2, while right 10 and bottom 8 fall on pixel borders, so
  // column 10 and row 8 stay empty.
  FillRectangle(2.5f, 2, 10, 8, nullptr);
  EXPECT_EQ(port.Ink(5, 5), 255);
  EXPECT_EQ(port.Ink(2, 5), coverage);  // an edge between pixels
  EXPECT_EQ(port.Ink(10, 5), 0);
  EXPECT_EQ(port.Ink(5, 8), 0);
  // An overlapping second fill writes its own edge coverage over the first.
  FillRectangle(5.5f, 2, 15, 8, nullptr);
  // Pixel 5 held 255 from the first fill and drops to the half coverage of the new edge at 5.5:
  // neither the larger value nor a sum is kept.
  EXPECT_EQ(port.Ink(5, 5), coverage);
  EXPECT_EQ(port.Ink(12, 5), 255);
}

// The radii fit a factor between 32.7 and 32.8 per unit of width with the fraction dropped: 2
// gives 65 and not 64, 10 gives 327 and not 320.
TEST(GlyphRaster, StrokerRadiusIsAboutHalfTheWidthIn64ths) {
  const struct {
    float width;
    int32_t radius;
  } cases[] = {{1, 32}, {2, 65}, {0.5f, 16}, {0, 0}, {10, 327}};
  for (const auto& c : cases) EXPECT_EQ(GlyphStrokeRadius(c.width), c.radius) << c.width;
}

TEST(GlyphRaster, LineOfWidthOneCoversOneRow) {
  TestPort port(32, 20, 8);
  ASSERT_TRUE(port.ok());
  // Centred at 10.5, a width of 1 spans y 10 to 11, exactly row 10. Centred at 10 it would be
  // split between rows 9 and 10.
  RasterLine(4, 10.5f, 28, 10.5f, 1, 0, 0, nullptr);
  EXPECT_GE(port.Ink(16, 10), 250);
  EXPECT_EQ(port.Ink(16, 9), 0);
  EXPECT_EQ(port.Ink(16, 11), 0);
}

// Two points enclose no area, so filling them would leave the page empty; they are stroked in any
// of these modes.
TEST(GlyphRaster, TwoPointOutlineIsStrokedWhateverItsMode) {
  for (int16_t mode : {int16_t(FILL), int16_t(EOFILL), int16_t(STROKE), kDrawModeUnset}) {
    TestPort port(32, 20, 8);
    ASSERT_TRUE(port.ok());
    PrepareGlyphRaster();
    ResetGlyphOutline();
    OutlineMoveTo(nullptr, 4, 10);
    OutlineLineTo(nullptr, 28, 10);
    CloseGlyphContour();
    RenderGlyphOutline(mode, 0, 4, 0, nullptr);
    EXPECT_EQ(port.Ink(16, 9), 255) << mode;
    EXPECT_EQ(port.Ink(16, 10), 255) << mode;
    // The stroke reaches about two pixels either side of y = 10. Row 12 may catch a trace, because
    // the radius is slightly over half the width, so the check uses row 13.
    EXPECT_EQ(port.Ink(16, 13), 0) << mode;
    EXPECT_EQ(PendingGlyphPoints(), 0);
  }
}

// Join 2 must give the same pixels as join 1, and join 0 must differ, which shows that the join
// has an effect on this shape at all.
TEST(GlyphRaster, BevelJoinIsDrawnRound) {
  std::vector<uint8_t> drawn[3];
  for (int join = 0; join < 3; ++join) {
    TestPort port(40, 40, 8);
    ASSERT_TRUE(port.ok());
    PrepareGlyphRaster();
    ResetGlyphOutline();
    OutlineMoveTo(nullptr, 5, 30);
    OutlineLineTo(nullptr, 20, 8);
    OutlineLineTo(nullptr, 35, 30);
    CloseGlyphContour();
    RenderGlyphOutline(STROKE, 0, 6, int16_t(join), nullptr);
    // Copied out because the port ends with this pass of the loop.
    drawn[join] = port.Snapshot();
  }
  EXPECT_EQ(drawn[2], drawn[1]);
  EXPECT_NE(drawn[0], drawn[1]);
}

// With both squares in the same direction the centre has winding 2: inked under the nonzero rule,
// empty under even-odd. An opposite inner square brings it to 0, a hole under nonzero as well. Of
// the modes tried, only EOFILL uses even-odd.
TEST(GlyphRaster, FillRuleFollowsTheDrawMode) {
  const struct {
    int16_t mode;
    bool oppositeInner;
    bool centreInked;
  } cases[] = {{FILL, false, true},   {EOFILL, false, false}, {FILL, true, false},
               {XORFILL, false, true}, {kDrawModeUnset, false, true}, {CLIP, false, true}};
  for (const auto& c : cases) {
    TestPort port(30, 30, 8);
    ASSERT_TRUE(port.ok());
    PrepareGlyphRaster();
    ResetGlyphOutline();
    AddRectangle(2, 2, 28, 28);
    AddRectangle(10, 10, 20, 20, !c.oppositeInner);
    RenderGlyphOutline(c.mode, 0, 1, 0, nullptr);
    EXPECT_EQ(port.Ink(5, 5), 255) << c.mode;
    EXPECT_EQ(port.Ink(15, 15), c.centreInked ? 255 : 0) << c.mode << " " << c.oppositeInner;
  }
}

// Closing looks at the points added since the last contour end. A lone point makes no contour but
// stays pending, so it becomes the start of the next one: 1 + 2 points form the first contour.
TEST(GlyphRaster, ClosingRecordsOneContourEndPerRunOfPoints) {
  ResetGlyphOutline();
  OutlineMoveTo(nullptr, 1, 1);
  CloseGlyphContour();
  EXPECT_EQ(PendingGlyphContours(), 0);  // one point is no contour
  OutlineLineTo(nullptr, 5, 1);
  OutlineLineTo(nullptr, 5, 5);
  CloseGlyphContour();
  // Nothing was added since the previous close, so no second end is recorded.
  CloseGlyphContour();
  EXPECT_EQ(PendingGlyphContours(), 1);
  // The conic call adds one point, its control point, which gives 3 + 2 = 5 points in all.
  OutlineConicTo(nullptr, 8, 8);
  OutlineLineTo(nullptr, 9, 9);
  CloseGlyphContour();
  EXPECT_EQ(PendingGlyphContours(), 2);
  EXPECT_EQ(PendingGlyphPoints(), 5);
  ResetGlyphOutline();
  EXPECT_EQ(PendingGlyphPoints(), 0);
  EXPECT_EQ(PendingGlyphContours(), 0);
}

TEST(GlyphRaster, EmptyOutlineDrawsNothingAndIsReleased) {
  TestPort port(10, 10, 8);
  ASSERT_TRUE(port.ok());
  ErrorLines errors;
  PrepareGlyphRaster();
  ResetGlyphOutline();
  RenderGlyphOutline(FILL, 0, 1, 0, nullptr);
  OutlineMoveTo(nullptr, 2, 2);  // a single point, never a contour
  // The point has no contour end, so there is nothing to draw, but rendering must still release it
  // or it would leak into the next shape.
  RenderGlyphOutline(FILL, 0, 1, 0, nullptr);
  EXPECT_EQ(port.InkedCount(), 0);
  EXPECT_EQ(PendingGlyphPoints(), 0);
  EXPECT_TRUE(ErrorLines::Lines().empty());
}

// A Rect lists top, left, bottom, right. The shape covers 10 by 10 pixels; a clip ending at right
// 5 leaves columns 2 to 4 in ten rows, 30 pixels. An empty clip and one outside the port leave
// none.
TEST(GlyphRaster, ClipRegionLimitsThePixelsWritten) {
  const struct {
    Rect clip;
    int inkedInside;
  } cases[] = {{{0, 0, 20, 20}, 100}, {{0, 0, 20, 5}, 30}, {{100, 100, 200, 200}, 0},
               {{5, 5, 5, 5}, 0}};
  for (const auto& c : cases) {
    TestPort port(20, 20, 8);
    ASSERT_TRUE(port.ok());
    ClipRect(&c.clip);
    FillRectangle(2, 2, 12, 12, nullptr);
    EXPECT_EQ(port.InkedCount(), c.inkedInside) << c.clip.right;
  }
}

TEST(GlyphRaster, ShapesBeyondThePortWriteNoPixelOutsideIt) {
  TestPort port(10, 10, 24);
  ASSERT_TRUE(port.ok());
  FillRectangle(-50, -50, 60, 60, nullptr);
  EXPECT_EQ(port.InkedCount(), 100);
}

TEST(GlyphRaster, FramesAreFilledOrStrokedByTheirMode) {
  for (int32_t mode : {FILL, STROKE}) {
    TestPort port(30, 30, 8);
    ASSERT_TRUE(port.ok());
    PDFObject frame{};
    frame.kind = PDF_FRAME;
    frame.frame = PDFFrameData{mode, 5, 5, 25, 25, 2, 0, 0, 0, 0, 0};
    RasterFrame(&frame);
    EXPECT_EQ(port.Ink(15, 15), mode == FILL ? 255 : 0) << mode;
    // Just inside the left edge: inked by the fill in one mode and by the inner half of the stroke
    // in the other.
    EXPECT_EQ(port.Ink(5, 15), 255) << mode;
  }
}

TEST(GlyphRaster, MeasuringGathersTheSpanExtentWithoutPainting) {
  TestPort port(40, 40, 8);
  ASSERT_TRUE(port.ok());
  PrepareGlyphMeasure();
  int32_t extent[4];
  GetMeasuredGlyphExtent(extent);
  // Before anything is measured the left lies beyond the right. That marks an empty extent, and
  // lets the first span set both sides.
  EXPECT_GT(extent[0], extent[2]);
  ResetGlyphOutline();
  AddRectangle(-5000, 20, 30, 25.5f);
  RenderGlyphOutline(FILL, 0, 1, 0, nullptr);
  GetMeasuredGlyphExtent(extent);
  // Far outside the port: measuring is not limited by the port or its clip.
  EXPECT_EQ(extent[0], -5000);
  EXPECT_EQ(extent[1], 20);
  EXPECT_EQ(extent[2], 30);
  // The shape ends at 25.5, so row 25 is half covered and still counts. The right side is
  // exclusive, but the bottom names the last row itself.
  EXPECT_EQ(extent[3], 25);  // the last row
  EXPECT_EQ(port.InkedCount(), 0);
}

// Outlines thousands of pixels across are measured coarsely, then each side
// again at full resolution: the extent is still exact to the pixel, at
// every side, whichever way the outline turns, even where a spike too thin
// for the coarse pass reaches many coarse pixels past the body.
struct LargeMeasureCase {
  const char* title;
  std::vector<std::pair<float, float>> points;  // one closed contour
  int32_t extent[4];                             // left, top, right (exclusive), last row
};

TEST(GlyphRaster, LargeOutlinesMeasureToThePixel) {
  // Sides round outward to whole pixels: -5000.5 gives -5001 and 3000.75 gives 3001. The
  // triangle's tip at 30000 ends in row 29999, where it is at most a third of a pixel wide, and
  // the spikes are 0.3 pixels thin, so faint coverage has to count.
  const LargeMeasureCase cases[] = {
      {"rectangle", {{-5000.5f, 20.25f}, {3000.75f, 20.25f}, {3000.75f, 9000.5f}, {-5000.5f, 9000.5f}},
       {-5001, 20, 3001, 9000}},
      {"triangle, tip far down", {{0, 0}, {10000, 0}, {0, 30000}}, {0, 0, 10000, 29999}},
      {"triangle turned the other way", {{0, 30000}, {10000, 0}, {0, 0}}, {0, 0, 10000, 29999}},
      {"thin slanted band", {{-15000, -3}, {15000, 5}, {15000, 7}, {-15000, -1}}, {-15000, -3, 15000, 6}},
      {"tall thin band", {{7.5f, -15000}, {9.5f, -15000}, {12.5f, 15000}, {10.5f, 15000}}, {7, -15000, 13, 14999}},
      {"hair-thin spike far down",
       {{0, 0}, {2000, 0}, {2000, 2000}, {1000.3f, 2000}, {1000.3f, 20000}, {1000, 20000}, {1000, 2000}, {0, 2000}},
       {0, 0, 2000, 19999}},
      {"hair-thin spike far left",
       {{0, 0}, {2000, 0}, {2000, 2000}, {0, 2000}, {0, 1000.3f}, {-18000, 1000.3f}, {-18000, 1000}, {0, 1000}},
       {-18000, 0, 2000, 1999}},
  };
  for (const LargeMeasureCase& c : cases) {
    PrepareGlyphMeasure();
    ResetGlyphOutline();
    OutlineMoveTo(nullptr, c.points[0].first, c.points[0].second);
    for (size_t i = 1; i < c.points.size(); ++i) OutlineLineTo(nullptr, c.points[i].first, c.points[i].second);
    // The last side is added explicitly, so the contour's final point equals its first.
    OutlineLineTo(nullptr, c.points[0].first, c.points[0].second);
    CloseGlyphContour();
    RenderGlyphOutline(FILL, 0, 1, 0, nullptr);
    int32_t extent[4];
    GetMeasuredGlyphExtent(extent);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(extent[i], c.extent[i]) << c.title << " side " << i;
  }
}

TEST(GlyphRaster, RasteriserRefusalIsAnErrorLine) {
  TestPort port(10, 10, 8);
  ASSERT_TRUE(port.ok());
  ErrorLines errors;
  PrepareGlyphRaster();
  ResetGlyphOutline();
  AddRectangle(1, 1, 5, 5);
  // FreeType requires the last contour to end at the last point. This fifth point has no contour
  // end, so the outline is refused.
  OutlineLineTo(nullptr, 8, 8);  // a point after the last contour end
  RenderGlyphOutline(FILL, 0, 1, 0, nullptr);
  EXPECT_TRUE(errors.Contains("Tlv_ft_grays_raster -4 Raster_Err_Invalid_Outline"));
  // The points are released after a failure too, so the next shape starts clean.
  EXPECT_EQ(PendingGlyphPoints(), 0);
}

// A band 1,600 pixels long rising 2: each of its rows is crossed by edges
// over more pixels than FreeType's rasteriser holds at once. Above it, a
// square whose rows are delivered before the rasteriser gives up.
void AddSlantedBand() {
  AddRectangle(20, 1.5f, 40, 3.5f);
  // The top edge falls from 5 to 7 over 1,600 pixels and so spends 800 pixels in each of the two
  // rows it crosses.
  OutlineMoveTo(nullptr, 10, 5);
  OutlineLineTo(nullptr, 1610, 7);
  OutlineLineTo(nullptr, 1610, 10);
  OutlineLineTo(nullptr, 10, 8);
  CloseGlyphContour();
}

TEST(GlyphRaster, RowsTooLongForTheRasteriserArePaintedOnceEach) {
  // The reference: the band painted through clips narrow enough for any row.
  TestPort reference(1620, 16, 8);
  ASSERT_TRUE(reference.ok());
  // The strips are 100 wide and do not overlap, so no pixel is painted twice. The whole shape is
  // added again for each strip, because rendering releases it.
  for (int16_t left = 0; left < 1620; left += 100) {
    const Rect column{0, left, 16, int16_t(left + 100)};
    ClipRect(&column);
    PrepareGlyphRaster();
    ResetGlyphOutline();
    AddSlantedBand();
    RenderGlyphOutline(FILL, 0, 1, 0, nullptr);
  }
  // At x = 800 the band spans about 5.99 to 8.99, so row 7 is fully inside. This guards against
  // comparing two empty pictures below.
  ASSERT_EQ(reference.Ink(800, 7), 255);

  ErrorLines errors;
  TestPort grey(1620, 16, 8);
  ASSERT_TRUE(grey.ok());
  PrepareGlyphRaster();
  ResetGlyphOutline();
  AddSlantedBand();
  RenderGlyphOutline(FILL, 0, 1, 0, nullptr);
  // The message is evaluated only when the check fails, which means there is a line for front() to
  // return. Going over the rasteriser's limit has to be recovered from silently.
  EXPECT_TRUE(ErrorLines::Lines().empty()) << ErrorLines::Lines().front();
  EXPECT_EQ(grey.Snapshot(), reference.Snapshot());

  // Blending shows a pixel painted twice: it would come out darker.
  TestPort colour(1620, 16, 24);
  ASSERT_TRUE(colour.ok());
  PrepareGlyphRaster();
  ResetGlyphOutline();
  AddSlantedBand();
  RenderGlyphOutline(FILL, 0, 1, 0, nullptr);
  // Counts differing pixels rather than checking them one by one, so a failure gives one line and
  // not thousands.
  int differing = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 1620; ++x)
      differing += colour.At(x, y)[1] != BlendGlyphByte(255, 0, uint8_t(reference.Ink(x, y)));
  EXPECT_EQ(differing, 0);
  EXPECT_TRUE(ErrorLines::Lines().empty());
}

// FreeType counts points in 16 bits: larger outlines are drawn in pieces.
TEST(GlyphRaster, ManyContoursBeyondSixteenBitCountsAreAllFilled) {
  TestPort port(200, 100, 8);
  ASSERT_TRUE(port.ok());
  PrepareGlyphRaster();
  ResetGlyphOutline();
  int squares = 0;
  // Squares stand in every second column: 100 rows of 100 make 10,000 contours with 40,000 points.
  // Each fills one whole pixel, so the inked count must equal the number of squares.
  for (int y = 0; y < 100; y += 1)
    for (int x = 0; x < 200; x += 2, ++squares)
      AddRectangle(float(x), float(y), x + 1.0f, y + 1.0f);
  // Makes sure the outline really exceeds the 16-bit limit; otherwise the test would pass without
  // splitting anything.
  ASSERT_GT(PendingGlyphPoints(), 32767);
  RenderGlyphOutline(FILL, 0, 1, 0, nullptr);
  EXPECT_EQ(port.InkedCount(), squares);
  EXPECT_EQ(port.Ink(0, 0), 255);
  EXPECT_EQ(port.Ink(198, 99), 255);
}

TEST(GlyphRaster, LongStrokeBeyondSixteenBitCountsIsDrawnWhole) {
  TestPort port(220, 20, 8);
  ASSERT_TRUE(port.ok());
  ErrorLines errors;
  PrepareGlyphRaster();
  ResetGlyphOutline();
  // A zigzag of half a pixel around y = 10 that advances 0.005 pixels per point, from x = 10 to
  // 210. Its stroke has to be cut into pieces.
  const int points = 40000;
  for (int i = 0; i < points; ++i)
    OutlineLineTo(nullptr, 10 + 200.0f * i / (points - 1), (i & 1) ? 10.25f : 9.75f);
  CloseGlyphContour();
  RenderGlyphOutline(STROKE, 0, 2, 1, nullptr);
  int inked = 0;
  // Columns 11 to 208 are 198 in number; a gap where two pieces meet would lower the count.
  for (int x = 11; x < 209; ++x) inked += port.Ink(x, 10) > 0;
  EXPECT_EQ(inked, 198);
  EXPECT_EQ(port.Ink(105, 5), 0);
  EXPECT_TRUE(ErrorLines::Lines().empty());
}

TEST(GlyphRaster, SingleContourBeyondSixteenBitCountsIsCutNotCorrupted) {
  TestPort port(100, 100, 8);
  ASSERT_TRUE(port.ok());
  ErrorLines errors;
  PrepareGlyphRaster();
  ResetGlyphOutline();
  // A square traced with 40000 points: the cut keeps its first part.
  const int side = 10000;
  // One contour offers no contour border to split at, unlike the many squares, so part of it is
  // given up and an error line says so.
  for (int i = 0; i < side; ++i) OutlineLineTo(nullptr, 10 + 80.0f * i / side, 10);
  for (int i = 0; i < side; ++i) OutlineLineTo(nullptr, 90, 10 + 80.0f * i / side);
  for (int i = 0; i < side; ++i) OutlineLineTo(nullptr, 90 - 80.0f * i / side, 90);
  for (int i = 0; i < side; ++i) OutlineLineTo(nullptr, 10, 90 - 80.0f * i / side);
  CloseGlyphContour();
  RenderGlyphOutline(FILL, 0, 1, 0, nullptr);
  EXPECT_TRUE(errors.Contains("cut"));
  // Already inside when only the top and right sides are kept, since the closing line from (90,
  // 90) back to (10, 10) passes below it. The check therefore does not depend on the exact place
  // of the cut.
  EXPECT_EQ(port.Ink(80, 20), 255);  // inside the part that was kept
  EXPECT_EQ(port.Ink(5, 5), 0);
}

}  // namespace glyph_raster_render_test
