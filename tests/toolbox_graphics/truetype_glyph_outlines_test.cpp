// Glyph outlines: quadratic runs as cubic curves through integer midpoints,
// contour order (holes after their outer contour), advances, and glyph data
// that does not fit its tables.
#include <gtest/gtest.h>

#include "tests/toolbox_graphics/truetype_test_support.h"

namespace {

using namespace truetype_test;

// Holds a font in memory with just the glyf, loca and hmtx tables, marked as loaded by hand, so no
// font file is parsed. A glyph's index is its position in `glyphs`, which is why the tests put an
// empty glyph 0 in front of the one they draw.
struct FontWithGlyphs {
  TrueTypeFont font;
  explicit FontWithGlyphs(const std::vector<Bytes>& glyphs, std::vector<uint16_t> advances = {}) {
    if (advances.empty()) advances.assign(glyphs.size(), 500);
    GlyphTables(glyphs, advances, &font.glyf.bytes, &font.loca.bytes, &font.hmtx.bytes);
    font.glyf.loaded = font.loca.loaded = font.hmtx.loaded = true;
    // GlyphTables writes loca entries as 32-bit offsets, so the format has to be 1; format 0 would
    // read the same bytes as 16-bit halves.
    font.locaFormat = 1;
    // Counts the advances rather than the glyphs, so a test can give fewer advances than glyphs.
    font.numberOfHMetrics = uint16_t(advances.size());
  }
  // Returns the outline commands of one glyph as text. RecordingProcedures empties `gDrawn` first,
  // so nothing from an earlier call is mixed in, and its procedures stay installed afterwards.
  std::string Draw(uint16_t glyph, int* code = nullptr, uint16_t* advance = nullptr) {
    RecordingProcedures();
    int result = DrawTrueTypeGlyph(&font, glyph, nullptr, advance);
    if (code != nullptr) *code = result;
    return gDrawn;
  }
};

TEST(TrueTypeGlyphOutlines, ContoursAsMovesLinesAndCurves) {
  struct Case {
    const char* name;
    std::vector<std::vector<GlyphPoint>> contours;
    const char* drawn;
  };
  // Each off-curve point Q between P0 and P1 becomes a cubic with control points two thirds of the
  // way from each end to Q. In the first case P0 is (0, 0), Q is (10, 30) and P1 is the midpoint
  // (20, 30), which gives (6.667, 20) and (13.33, 30). In the last case the midpoint of -3 and 0
  // is -1.5, which becomes -1 and not -2.
  const Case cases[] = {
      {"on, off, off, on: two curves through the integer midpoint",
       {{{0, 0, true}, {10, 30, false}, {31, 30, false}, {40, 0, true}}},
       // midpoint (20, 30): 41 / 2 truncates to 20
       "M0 0 C6.667 20 13.33 30 20 30 C27.33 30 34 20 40 0 L0 0 "},
      {"an off-curve start is moved to as if on the curve",
       {{{0, 0, false}, {100, 0, true}, {100, 100, true}}},
       "M0 0 L100 0 L100 100 L0 0 "},
      {"a run at the end closes on the first point",
       {{{0, 0, true}, {100, 0, true}, {50, 90, false}}},
       "M0 0 L100 0 C66.67 60 33.33 60 0 0 "},
      {"a one-point contour is a move and a line to the same point",
       {{{7, -3, true}}},
       "M7 -3 L7 -3 "},
      {"negative midpoints truncate towards zero",
       {{{0, 0, true}, {-3, 0, false}, {0, -3, false}, {0, 0, true}}},
       "M0 0 C-2 0 -2.333 -0.3333 -1 -1 C-0.3333 -2.333 0 -2 0 0 L0 0 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FontWithGlyphs f({Bytes{}, SimpleGlyph(c.contours)});
    EXPECT_EQ(f.Draw(1), c.drawn);
  }
}

TEST(TrueTypeGlyphOutlines, HolesFollowTheirOuterContour) {
  // Clockwise (negative area) outer squares, counter-clockwise holes.
  const std::vector<GlyphPoint> outer = {{0, 0, true}, {0, 100, true}, {100, 100, true}, {100, 0, true}};
  const std::vector<GlyphPoint> hole = {{20, 20, true}, {80, 20, true}, {80, 80, true}, {20, 80, true}};
  // Outer contours with points along their edges, as round outlines have:
  // a hole is matched to the contour whose nearest edge it lies inside.
  auto ring = [](int16_t x) {
    return std::vector<GlyphPoint>{{x, 0, true},   {x, 50, true},          {x, 100, true},         {int16_t(x + 50), 100, true},
                              {int16_t(x + 100), 100, true}, {int16_t(x + 100), 50, true}, {int16_t(x + 100), 0, true},
                              {int16_t(x + 50), 0, true}};
  };
  // A counter-clockwise hole 40 units wide: square(30) lies inside ring(0), and square(230) inside
  // ring(200).
  auto square = [](int16_t x) {
    return std::vector<GlyphPoint>{{x, 30, true}, {int16_t(x + 40), 30, true}, {int16_t(x + 40), 70, true}, {x, 70, true}};
  };
  // Two points enclose no area, so this contour is neither an outer contour nor a hole.
  const std::vector<GlyphPoint> flat = {{5, 5, true}, {6, 6, true}};
  struct Case {
    const char* name;
    std::vector<std::vector<GlyphPoint>> contours;
    std::vector<int> order;  // first x of each contour drawn
  };
  // In the third case both rings come first and the holes follow in the opposite order. The
  // expected 0, 30, 200, 230 shows each hole moved behind the ring around it, not kept in file
  // order.
  const Case cases[] = {
      {"O: outer then inner", {outer, hole}, {0, 20}},
      {"inner first: it is drawn, then its outer", {hole, outer}, {20, 0}},
      {"each hole right after its own outer", {ring(0), ring(200), square(230), square(30)}, {0, 30, 200, 230}},
      {"a contour without area after the first is not drawn", {outer, flat}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FontWithGlyphs f({Bytes{}, SimpleGlyph(c.contours)});
    std::string drawn = f.Draw(1);
    std::vector<int> moves;
    // The letter M occurs only in move commands, and atoi stops at the space after x, so `moves`
    // gets the starting x of each contour in drawing order.
    for (size_t at = drawn.find('M'); at != std::string::npos; at = drawn.find('M', at + 1))
      moves.push_back(std::atoi(drawn.c_str() + at + 1));
    EXPECT_EQ(moves, c.order) << drawn;
  }
}

TEST(TrueTypeGlyphOutlines, AdvanceOfGlyphsBeyondTheMetrics) {
  // Two advances serve four glyphs: glyphs 2 and 3 reuse the last one, 200.
  FontWithGlyphs f({Bytes{}, Bytes{}, Bytes{}, Bytes{}}, {100, 200});
  const std::pair<uint16_t, uint16_t> cases[] = {{0, 100}, {1, 200}, {2, 200}, {3, 200}, {60000, 200}};
  for (const auto& [glyph, expected] : cases) {
    uint16_t advance = 0;
    // Glyph 60000 has no loca entry either, yet its advance is still filled in while nothing is
    // drawn.
    EXPECT_EQ(f.Draw(glyph, nullptr, &advance), "");
    EXPECT_EQ(advance, expected) << glyph;
  }
}

TEST(TrueTypeGlyphOutlines, GlyphsThatDoNotFitDrawNothing) {
  const Bytes square = SimpleGlyph({{{0, 0, true}, {0, 10, true}, {10, 10, true}}});
  Bytes cut = square;
  // The glyph ends with three 16-bit y deltas, so losing three bytes leaves one and a half of
  // them.
  cut.resize(cut.size() - 3);
  Bytes pointsBackwards = SimpleGlyph({{{0, 0, true}, {0, 10, true}}, {{5, 5, true}}});
  // The end points start after the ten-byte header, so bytes 12 and 13 hold the second one. It
  // drops from 2 to 0, below the first end point, 1.
  pointsBackwards[12] = 0, pointsBackwards[13] = 0;  // second end point before the first
  // Flag bit 8 says that a repeat count follows. A count of 5 makes the first flag cover six
  // points, but the glyph has three.
  Bytes repeatPast = SimpleGlyph({{{0, 0, true}, {0, 10, true}, {10, 10, true}}}, {1 | 8, 5, 1});
  struct Case {
    const char* name;
    Bytes glyph;
    int code;
  };
  // Of these, the flag overrun alone returns an error code; truncated or inconsistent data draws
  // nothing and returns 0.
  const Case cases[] = {
      {"coordinates cut short", cut, 0},
      {"end points out of order", pointsBackwards, 0},
      {"header only", Bytes(6, 0), 0},
      {"a repeated flag past the points", repeatPast, kTrueTypeBadFlags},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FontWithGlyphs f({Bytes{}, c.glyph});
    int code = -5;
    EXPECT_EQ(f.Draw(1, &code), "");
    EXPECT_EQ(code, c.code);
  }
  FontWithGlyphs f({Bytes{}, square});
  int code = -5;
  EXPECT_EQ(f.Draw(7, &code), "") << "glyph past loca";
  EXPECT_EQ(code, 0);
  // A glyph's length comes from its own loca entry and the next one. Six bytes hold entry 0 and
  // half of entry 1, so glyph 1 has neither bound.
  f.font.loca.bytes.resize(6);  // entry 1 cut in half
  EXPECT_EQ(f.Draw(1, &code), "");
  // The entries are 0 and 0xFFF0, so glyph 0 claims 65520 bytes of a glyf table that is then cut
  // to 4.
  f.font.loca.bytes = {0, 0, 0, 0, 0, 0, 0xFF, 0xF0};  // glyph past glyf
  f.font.glyf.bytes.resize(4);
  EXPECT_EQ(f.Draw(0, &code), "");
}

TEST(TrueTypeGlyphOutlines, CompositesNestNoDeeperThanTheLimit) {
  // Glyph 1 uses itself: the depth limit ends the recursion.
  FontWithGlyphs f({Bytes{}, CompositeGlyph({{1, 0, 0}})});
  // Static, because the callback below captures nothing and can still reach it.
  static int calls;
  calls = 0;
  RecordingProcedures();
  // Replaces the recording procedures with a composite callback. It skips the component's flags
  // word, reads the glyph index and draws that glyph, which for glyph 1 is itself again.
  SetOutlineProcedures({nullptr, nullptr, nullptr, nullptr, [](TrueTypeFont* font, ByteReader r, void* context) {
                          ++calls;
                          r.Skip(2);
                          return DrawTrueTypeGlyph(font, r.U16BE(), context, nullptr);
                        }});
  EXPECT_EQ(DrawTrueTypeGlyph(&f.font, 1, nullptr, nullptr), 0);
  // One call belongs to the outermost glyph and the others to the nested levels the limit allows.
  EXPECT_EQ(calls, kMaxCompositeDepth + 1);
}

}  // namespace
