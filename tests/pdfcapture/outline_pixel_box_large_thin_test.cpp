// The pixel box of outlines that are thin, large or both: a long, nearly
// level edge crosses more pixels in one row than FreeType's rasteriser can
// hold, and at size 1000 a glyph may reach far past the 16 bits of a span.
// Each must measure whole, whatever its orientation, with no error line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdfcapture/outlines/glyph_outline_walker.h"
#include "tests/pdfcapture/glyph_raster_test_port.h"

namespace outline_pixel_box_large_thin_test {

using namespace glyph_raster_test;

struct Point {
  float x, y;  // glyph units, y up
};

// A closed polygon through the points, written as relative items.
OutlineBytes Polygon(const std::vector<Point>& points) {
  OutlineBytes s;
  Point pen{0, 0};
  for (size_t i = 0; i < points.size(); ++i) {
    s.Op(i == 0 ? GlyphOp::RMOVETO : GlyphOp::RLINETO,
         {points[i].x - pen.x, points[i].y - pen.y});
    pen = points[i];
  }
  s.Mode(GlyphOp::CLOSEPATH, FILL).End();
  return s;
}

std::vector<Point> Reversed(std::vector<Point> points) { return {points.rbegin(), points.rend()}; }

TEST(OutlinePixelBox, LargeAndThinOutlinesMeasureWhole) {
  // A sliver 1000 units long and 2 high: every row holds thousands of
  // pixels of its edges.
  const std::vector<Point> sliver = {{0, 0}, {1000, 1}, {0, 2}};
  const std::vector<Point> square = {{-5000, -5000}, {5000, -5000}, {5000, 5000}, {-5000, 5000}};
  // A brace-like stem 9,600 units tall.
  const std::vector<Point> stem = {{-700, -9600}, {40, -9600}, {40, 9600}, {-700, 9600}};
  // A band 12,000 units long rising 4 units: too large and too thin at once.
  const std::vector<Point> band = {{-6000, 0}, {6000, 4}, {6000, 14}, {-6000, 10}};
  const GlyphMatrix upsideDown{1, 0, 0, -1, 0, 0};
  const struct {
    const char* what;
    std::vector<Point> points;
    const GlyphMatrix* matrix;
    float left, top, right, bottom;  // device box, y down
    float tolerance;
  } cases[] = {
      {"thin triangle", sliver, nullptr, 0, -2, 1000, 0, 0.2f},
      {"thin triangle drawn the other way round", Reversed(sliver), nullptr, 0, -2, 1000, 0, 0.2f},
      {"thin triangle through a matrix that turns it over", sliver, &upsideDown, 0, 0, 1000, 2,
       0.2f},
      {"square past 3200 units", square, nullptr, -5000, -5000, 5000, 5000, 0.5f},
      {"stem of a brace", stem, nullptr, -700, -9600, 40, 9600, 0.5f},
      {"band that overflows the rasteriser past 3200 units", band, nullptr, -6000, -14, 6000, 0,
       0.5f},
      {"band drawn the other way round", Reversed(band), nullptr, -6000, -14, 6000, 0, 0.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ErrorLines errors;
    const OutlineBytes s = Polygon(c.points);
    FloatRect box{};
    EXPECT_TRUE(
        MeasureGlyphOutline(s.data(), s.size(), c.matrix, 1, 0, 0, &box, nullptr, nullptr));
    EXPECT_NEAR(box.left, c.left, c.tolerance);
    EXPECT_NEAR(box.top, c.top, c.tolerance);
    EXPECT_NEAR(box.right, c.right, c.tolerance);
    EXPECT_NEAR(box.bottom, c.bottom, c.tolerance);
    EXPECT_TRUE(ErrorLines::Lines().empty()) << ErrorLines::Lines().front();
  }
}

TEST(OutlinePixelBox, PositionIsAddedToAGlyphMeasuredAtACoarserResolution) {
  const OutlineBytes s = Polygon({{-5000, -5000}, {5000, -5000}, {5000, 5000}, {-5000, 5000}});
  FloatRect box{};
  ASSERT_TRUE(MeasureGlyphOutline(s.data(), s.size(), nullptr, 0.5f, 300, -40, &box, nullptr,
                                  nullptr));
  // Measured at an eighth of the usual resolution: within 0.8 units.
  EXPECT_NEAR(box.left, 300 - 10000, 0.9f);
  EXPECT_NEAR(box.right, 300 + 10000, 0.9f);
  EXPECT_NEAR(box.top, -40 - 10000, 0.9f);
  EXPECT_NEAR(box.bottom, -40 + 10000, 0.9f);
}

}  // namespace outline_pixel_box_large_thin_test
