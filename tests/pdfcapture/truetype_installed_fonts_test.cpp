// The glyph boxes of Debian's TrueType fonts at size 1000 against the boxes
// that fontTools' BoundsPen gives (tests/fixtures/fonts/truetype_bounds_*,
// made by truetype_make_bounds.py): a check of glyf reading, composite
// placement and outline writing on real fonts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "pdfcapture/glyph_outline.h"
#include "pdfcapture/truetype_font.h"

namespace {

// The exact box of a TrueType outline at size 1000 (y down): on-curve points
// and the extremes of the quadratic arcs, as BoundsPen measures them. The
// walkers' point box counts control points, the pixel box depends on the
// rasteriser; this one checks the outline's geometry alone.
bool TightBox(const void* data, size_t size, int unitsPerEm, FloatRect* box) {
  const uint8_t* s = static_cast<const uint8_t*>(data);
  const double k = 1.0 / unitsPerEm;  // thousandths of a unit to size 1000
  double x = 0, y = 0;
  double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
  auto add = [&](double px, double py) {
    left = std::min(left, px), right = std::max(right, px);
    top = std::min(top, py), bottom = std::max(bottom, py);
  };
  struct P {
    double x, y;
    bool on;
  };
  std::vector<P> contour;
  auto flush = [&]() {
    const size_t n = contour.size();
    for (size_t i = 0; i < n; ++i) {
      const P& p = contour[i];
      if (p.on) {
        add(p.x, p.y);
        continue;
      }
      // The arc around an off-curve point runs between the (implied) points
      // on either side.
      const P& a = contour[(i + n - 1) % n];
      const P& b = contour[(i + 1) % n];
      const double ax = a.on ? a.x : (a.x + p.x) / 2, ay = a.on ? a.y : (a.y + p.y) / 2;
      const double bx = b.on ? b.x : (b.x + p.x) / 2, by = b.on ? b.y : (b.y + p.y) / 2;
      add(ax, ay), add(bx, by);
      for (int axis = 0; axis < 2; ++axis) {
        const double p0 = axis ? ay : ax, p1 = axis ? p.y : p.x, p2 = axis ? by : bx;
        const double d = p0 - 2 * p1 + p2;
        if (d == 0) continue;
        const double t = (p0 - p1) / d;
        if (t <= 0 || t >= 1) continue;
        const double u = 1 - t;
        const double v = u * u * p0 + 2 * u * t * p1 + t * t * p2;
        axis ? add(u * u * ax + 2 * u * t * p.x + t * t * bx, v) : add(v, u * u * ay + 2 * u * t * p.y + t * t * by);
      }
    }
    contour.clear();
  };
  for (size_t at = 0; at < size && s[at] != GlyphOp::END;) {
    const size_t item = OutlineItemSize(s + at, size - at);
    if (item == 0) return false;
    const uint8_t op = s[at];
    if (op == GlyphOp::RMOVETO || op == GlyphOp::RLINETO || op == GlyphOp::RLINETOOFFCURVE) {
      if (op == GlyphOp::RMOVETO) flush();
      x += LoadOutlineValue(s + at + 1) * k;
      y -= LoadOutlineValue(s + at + 5) * k;
      contour.push_back({x, y, op != GlyphOp::RLINETOOFFCURVE});
    } else if (op == GlyphOp::CLOSEPATH) {
      flush();
    }
    at += item;
  }
  flush();
  *box = FloatRect{static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
                   static_cast<float>(bottom)};
  return right > left;
}

struct InstalledFont {
  const char* fixture;
  const char* path;
};

class TrueTypeInstalledFonts : public ::testing::TestWithParam<InstalledFont> {};

TEST_P(TrueTypeInstalledFonts, GlyphBoxesMatchFontToolsWithinOneUnit) {
  const InstalledFont& f = GetParam();
  std::ifstream fontFile(f.path, std::ios::binary);
  if (!fontFile) GTEST_SKIP() << "font " << f.path << " is not installed; its glyph boxes are not checked";
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(fontFile)), std::istreambuf_iterator<char>());

  std::ifstream expected(std::string(KORVALIN_FIXTURES) + "/fonts/" + f.fixture);
  ASSERT_TRUE(expected) << f.fixture;
  std::string header;
  std::getline(expected, header);
  char name[128];
  long glyphCount = 0, size = 0;
  int unitsPerEm = 0;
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
  ASSERT_EQ(CountTrueTypeGlyphs(manager), glyphCount);

  int checked = 0, wrong = 0;
  std::string line;
  while (std::getline(expected, line)) {
    int glyph;
    float x0, y0, x1, y1;
    if (std::sscanf(line.c_str(), "%d %f %f %f %f", &glyph, &x0, &y0, &x1, &y1) != 5) continue;
    TrueTypeGlyph* g = GetTrueTypeGlyph(manager, glyph);
    ASSERT_NE(g, nullptr) << glyph;
    FloatRect box{};
    const bool drawn = g->outline && TightBox(*g->outline, GetHandleSize(g->outline), manager->unitsPerEm, &box);
    ++checked;
    const bool same = drawn && std::fabs(box.left - x0) <= 1 && std::fabs(box.right - x1) <= 1 &&
                      std::fabs(-box.bottom - y0) <= 1 && std::fabs(-box.top - y1) <= 1;
    if (!same && ++wrong <= 10)
      ADD_FAILURE() << name << " glyph " << glyph << ": got " << box.left << " " << -box.bottom << " " << box.right
                    << " " << -box.top << ", fontTools " << x0 << " " << y0 << " " << x1 << " " << y1;
  }
  EXPECT_EQ(wrong, 0) << "of " << checked << " glyphs";
  EXPECT_GT(checked, 0);
  FreeTrueTypeManager(manager);
}

INSTANTIATE_TEST_SUITE_P(DebianFonts, TrueTypeInstalledFonts,
                         ::testing::Values(InstalledFont{"truetype_bounds_FreeSerif.txt",
                                                         "/usr/share/fonts/truetype/freefont/FreeSerif.ttf"},
                                           InstalledFont{"truetype_bounds_DejaVuSans.txt",
                                                         "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}),
                         [](const ::testing::TestParamInfo<InstalledFont>& info) {
                           return std::string(info.param.fixture).find("Free") != std::string::npos ? "FreeSerif"
                                                                                                     : "DejaVuSans";
                         });

}  // namespace
