// The glyph boxes of Debian's TrueType fonts at size 1000 (the pixel box the
// manager measures once) against the boxes that fontTools' BoundsPen gives
// (tests/fixtures/fonts/truetype_bounds_*, made by truetype_make_bounds.py):
// a check of glyf reading, composite placement, outline writing and the
// rasteriser's measure on real fonts, large and thin glyphs included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "pdfcapture/outlines/glyph_outline.h"
#include "pdfcapture/fonts/truetype_font.h"
#include "tests/pdfcapture/glyph_raster_test_port.h"

namespace truetype_installed_fonts_test {

using namespace glyph_raster_test;

// The points of contours made of a single point (a move closed at once),
// at size 1000 with y up. They draw nothing: fontTools counts them in its
// bounds, the pixel box cannot.
std::vector<std::pair<double, double>> LonePoints(const uint8_t* s, size_t size, int unitsPerEm) {
  std::vector<std::pair<double, double>> points;
  // Outline values are thousandths of a font unit. At 2048 units per em a full em is 2048000, and
  // times 1/2048 that is 1000.
  const double k = 1.0 / unitsPerEm;  // thousandths of a unit to size 1000
  // The pen position runs on through the whole outline. It is not reset at a close, because the
  // next move is relative to the last point.
  double x = 0, y = 0;
  int pointsInContour = 0;
  for (size_t at = 0; at < size && s[at] != GlyphOp::END;) {
    const size_t item = OutlineItemSize(s + at, size - at);
    // An item of unknown size would leave `at` where it is and the loop would never end; the
    // points found so far are returned.
    if (item == 0) break;
    const uint8_t op = s[at];
    // These three operators carry a point: the x step at +1 and the y step at +5, after the
    // operator byte.
    if (op == GlyphOp::RMOVETO || op == GlyphOp::RLINETO || op == GlyphOp::RLINETOOFFCURVE) {
      x += LoadOutlineValue(s + at + 1) * k;
      y += LoadOutlineValue(s + at + 5) * k;
      ++pointsInContour;
    } else if (op == GlyphOp::CLOSEPATH) {
      // The opening move counts as a point, so a count of one means that nothing followed it
      // before the close.
      if (pointsInContour == 1) points.emplace_back(x, y);
      pointsInContour = 0;
    }
    at += item;
  }
  return points;
}

struct InstalledFont {
  const char* fixture;
  const char* path;
};

class TrueTypeInstalledFonts : public ::testing::TestWithParam<InstalledFont> {};

TEST_P(TrueTypeInstalledFonts, GlyphBoxesMatchFontToolsWithinOneUnit) {
  const InstalledFont& f = GetParam();
  std::ifstream fontFile(f.path, std::ios::binary);
  // A machine without the font skips the test. A missing fixture, further down, fails it, since
  // fixtures belong to the tests.
  if (!fontFile) GTEST_SKIP() << "font " << f.path << " is not installed; its glyph boxes are not checked";
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(fontFile)), std::istreambuf_iterator<char>());

  std::ifstream expected(std::string(KORVALIN_FIXTURES) + "/fonts/" + f.fixture);
  ASSERT_TRUE(expected) << f.fixture;
  std::string header;
  std::getline(expected, header);
  // One byte longer than the %127s below may store, for the terminator.
  char name[128];
  long glyphCount = 0, size = 0;
  int unitsPerEm = 0;
  // All four header fields must be read, or the comparisons that follow would use their zero
  // starting values.
  ASSERT_EQ(std::sscanf(header.c_str(), "font %127s glyphs %ld bytes %ld unitsPerEm %d", name, &glyphCount, &size,
                        &unitsPerEm),
            4);
  if (static_cast<long>(bytes.size()) != size)
    GTEST_SKIP() << f.path << " is another version (" << bytes.size() << " bytes, the expected boxes were made from "
                 << size << ")";

  TrueTypeGlyphManager* manager = NewTrueTypeManager();
  SetCurrentFontFile(bytes.data(), static_cast<int32_t>(bytes.size()));
  const bool loaded = LoadTrueTypeFont(manager, name);
  SetCurrentFontFile(nullptr, 0);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(manager->unitsPerEm, unitsPerEm);
  // Fatal on a mismatch, because the fixture refers to glyphs by number.
  ASSERT_EQ(CountTrueTypeGlyphs(manager), glyphCount);

  ErrorLines errors;
  int checked = 0, wrong = 0;
  std::string line;
  while (std::getline(expected, line)) {
    int glyph;
    float x0, y0, x1, y1;
    // Lines without a glyph number and four edges are passed over.
    if (std::sscanf(line.c_str(), "%d %f %f %f %f", &glyph, &x0, &y0, &x1, &y1) != 5) continue;
    TrueTypeGlyph* g = GetTrueTypeGlyph(manager, glyph);
    ASSERT_NE(g, nullptr) << glyph;
    ASSERT_NE(g->outline, nullptr) << glyph;
    FloatRect box{};
    const bool inked = GetTrueTypeGlyphBounds(manager, glyph, 0, 0, 1000, &box);
    ++checked;
    // An edge that fontTools takes from a lone point may lie further in.
    const auto points = LonePoints(reinterpret_cast<const uint8_t*>(*g->outline),
                                   GetHandleSize(g->outline), manager->unitsPerEm);
    // Looks for a lone point on the expected edge, comparing y for a horizontal edge (`vertical`
    // true) and x otherwise.
    auto fromLonePoint = [&](float edge, bool vertical) {
      for (const auto& p : points)
        if (std::fabs((vertical ? p.second : p.first) - edge) <= 0.1) return true;
      return false;
    };
    // Beyond one unit, an edge is excused only when a lone point lies on the expected edge and the
    // measured one falls inside it. With a left edge of 10 expected and a lone point at x = 10, 25
    // passes and -5 fails.
    auto edgeAgrees = [&](float got, float want, bool vertical, bool isMin) {
      if (std::fabs(got - want) <= 1) return true;
      return fromLonePoint(want, vertical) && (isMin ? got > want : got < want);
    };
    // The measured box has y down and the fixture y up, so the negated bottom is compared with the
    // lowest y and the negated top with the highest.
    const bool same = inked && edgeAgrees(box.left, x0, false, true) &&
                      edgeAgrees(box.right, x1, false, false) &&
                      edgeAgrees(-box.bottom, y0, true, true) &&
                      edgeAgrees(-box.top, y1, true, false);
    // Every mismatch is counted, but only the first ten are printed, to keep a broad failure
    // readable.
    if (!same && ++wrong <= 10)
      ADD_FAILURE() << name << " glyph " << glyph << ": got " << box.left << " " << -box.bottom << " " << box.right
                    << " " << -box.top << ", fontTools " << x0 << " " << y0 << " " << x1 << " " << y1;
  }
  EXPECT_EQ(wrong, 0) << "of " << checked << " glyphs";
  // Without this check a fixture with no readable glyph lines would pass.
  EXPECT_GT(checked, 0);
  // The first line is fetched only if the check fails, when there is at least one to fetch.
  EXPECT_TRUE(ErrorLines::Lines().empty()) << ErrorLines::Lines().front();
  FreeTrueTypeManager(manager);
}

INSTANTIATE_TEST_SUITE_P(DebianFonts, TrueTypeInstalledFonts,
                         ::testing::Values(InstalledFont{"truetype_bounds_FreeSerif.txt",
                                                         "/usr/share/fonts/truetype/freefont/FreeSerif.ttf"},
                                           InstalledFont{"truetype_bounds_DejaVuSans.txt",
                                                         "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}),
                         [](const ::testing::TestParamInfo<InstalledFont>& info) {
                           // Test names allow only letters, digits and underscores, so the path
                           // cannot serve, and they must differ. Any fixture without "Free" in its
                           // name is called DejaVuSans, so a third font needs its own branch here.
                           return std::string(info.param.fixture).find("Free") != std::string::npos ? "FreeSerif"
                                                                                                     : "DejaVuSans";
                         });

}  // namespace truetype_installed_fonts_test
