// The drawing walk of a GlyphOutline stream: contours made by moves and
// closings, when pending paths are filled together or flushed, two-point
// paths, side bearings, accented characters, the matrix, image masks, the
// debug dump, and streams that are cut short or hold unknown bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdfcapture/outlines/glyph_outline_walker.h"
#include "tests/pdfcapture/glyph_raster_test_port.h"

namespace outline_walker_drawing_test {

using namespace glyph_raster_test;

void Draw(const OutlineBytes& s, float x, float y, bool firstMove = false,
          const GlyphMatrix* matrix = nullptr, SeacDrawCallback seac = nullptr,
          void* context = nullptr, FILE* dump = nullptr) {
  InterpretGlyphOutline(s.data(), s.size(), matrix, 1, x, y, firstMove, seac, context, dump,
                        nullptr);
}

TEST(OutlineDrawing, StreamOfOnlyEndDrawsNothing) {
  TestPort port(20, 20, 8);
  ASSERT_TRUE(port.ok());
  ErrorLines errors;
  Draw(OutlineBytes().End(), 10, 10, true);
  EXPECT_EQ(port.InkedCount(), 0);
  EXPECT_TRUE(ErrorLines::Lines().empty());
}

TEST(OutlineDrawing, TwoMovesWithoutClosingMakeOneContour) {
  TestPort port(40, 40, 8);
  ASSERT_TRUE(port.ok());
  OutlineBytes s;
  s.Op(GlyphOp::RMOVETO, {10, 10}).Op(GlyphOp::RMOVETO, {20, 0});
  s.Op(GlyphOp::RLINETO, {0, 20}).Op(GlyphOp::RLINETO, {-20, 0}).End();
  Draw(s, 0, 40);
  // The square (10,10)-(30,30): had the second move begun a contour, only
  // the triangle above its diagonal would be filled.
  EXPECT_EQ(port.Ink(12, 28), 255);
  EXPECT_EQ(port.Ink(28, 12), 255);
  EXPECT_EQ(port.Ink(8, 20), 0);
}

// Two nested squares, each its own path; the inner one wound either way.
OutlineBytes NestedPaths(uint8_t outerMode, uint8_t innerMode, bool innerOpposite) {
  OutlineBytes s;
  s.Mode(GlyphOp::OPENPATH, outerMode).Rectangle(2, 2, 36, 36).Mode(GlyphOp::CLOSEPATH, outerMode);
  s.Mode(GlyphOp::OPENPATH, innerMode).Rectangle(10, -26, 16, 16, !innerOpposite);
  s.Mode(GlyphOp::CLOSEPATH, innerMode).End();
  return s;
}

TEST(OutlineDrawing, PathsOfOneFillModeAccumulateAndAModeChangeFlushes) {
  const struct {
    const char* what;
    uint8_t outer, inner;
    bool innerOpposite;
    bool centreInked;
  } cases[] = {
      {"FILL then FILL wound against it: one non-zero fill leaves a hole", FILL, FILL, true, false},
      {"FILL then FILL wound alike", FILL, FILL, false, true},
      {"EOFILL then EOFILL: one even-odd fill leaves a hole", EOFILL, EOFILL, false, false},
      {"EOFILL then FILL: the first is filled alone first", EOFILL, FILL, true, true},
      {"FILL then EOFILL: the first is filled alone first", FILL, EOFILL, false, true},
  };
  for (const auto& c : cases) {
    TestPort port(40, 40, 8);
    ASSERT_TRUE(port.ok());
    Draw(NestedPaths(c.outer, c.inner, c.innerOpposite), 0, 40);
    EXPECT_EQ(port.Ink(5, 20), 255) << c.what;
    EXPECT_EQ(port.Ink(20, 20), c.centreInked ? 255 : 0) << c.what;
  }
}

TEST(OutlineDrawing, TwoPointPathIsStrokedWithTheCurrentWidth) {
  const struct {
    const char* what;
    uint8_t mode;
    float width;  // 0: no LINESETUP
    bool firstMove;
    int inkedRowFrom, inkedRowTo;  // fully inked rows at x = 20; none when from > to
  } cases[] = {
      {"stroke, width 4", STROKE, 4, true, 18, 21},
      {"fill of two points, width 4", FILL, 4, true, 18, 21},
      {"fill of two points, default width of one pixel", FILL, 0, true, 20, 19},
      {"one point only without the first-move point", FILL, 4, false, 1, 0},
  };
  for (const auto& c : cases) {
    TestPort port(40, 40, 8);
    ASSERT_TRUE(port.ok());
    OutlineBytes s;
    if (c.width > 0) s.Op(GlyphOp::LINESETUP, {c.width, 0, 0});
    s.Mode(GlyphOp::OPENPATH, c.mode).Op(GlyphOp::RLINETO, {30, 0});
    s.Mode(GlyphOp::CLOSEPATH, c.mode).End();
    Draw(s, 5, 20, c.firstMove);
    for (int row = 14; row < 26; ++row) {
      const bool full = row >= c.inkedRowFrom && row <= c.inkedRowTo;
      if (full) {
        EXPECT_EQ(port.Ink(20, row), 255) << c.what << " row " << row;
      }
      if (row < 17 || row > 22) {
        EXPECT_EQ(port.Ink(20, row), 0) << c.what << " row " << row;
      }
    }
    if (c.inkedRowFrom > c.inkedRowTo && c.firstMove) {
      EXPECT_GT(port.Ink(20, 19), 0) << c.what;  // half of each row by the pixel line
      EXPECT_GT(port.Ink(20, 20), 0) << c.what;
    }
    if (!c.firstMove) {
      EXPECT_EQ(port.InkedCount(), 0) << c.what;
    }
  }
}

TEST(OutlineDrawing, SideBearingsMoveThePenInTheirOperandOrder) {
  const struct {
    const char* what;
    uint8_t opcode;
    std::vector<float> values;
    const char* line;
  } cases[] = {
      {"HSBW sbx, wx", GlyphOp::HSBW, {5, 500}, "HSBW x=5.000000\n"},
      {"SBW wy, wx, sby, sbx", GlyphOp::SBW, {100, 200, 7, 3}, "SBW x=3.000000 y=-7.000000\n"},
  };
  for (const auto& c : cases) {
    TestPort port(10, 10, 8);
    ASSERT_TRUE(port.ok());
    OutlineBytes s;
    s.Op(c.opcode, c.values).End();
    FILE* dump = std::tmpfile();
    ASSERT_NE(dump, nullptr);
    Draw(s, 0, 0, false, nullptr, nullptr, nullptr, dump);
    std::rewind(dump);
    char text[200] = {};
    ASSERT_NE(std::fgets(text, sizeof text, dump), nullptr);
    EXPECT_STREQ(text, c.line) << c.what;
    std::fclose(dump);
  }
}

// The font of the accented-character test: code 97 a 6 x 6 square at the
// pen, code 194 a 6 x 2 bar 10 units above it.
struct SeacFont {
  std::vector<std::vector<int>> calls;  // code, x, y
};

void DrawSeacCharacter(void* context, float divisor, int32_t code, int16_t x, int16_t y) {
  auto* font = static_cast<SeacFont*>(context);
  font->calls.push_back({code, x, y});
  OutlineBytes glyph;
  if (code == 97) glyph.Rectangle(0, 0, 6, 6);
  if (code == 194) glyph.Rectangle(0, 10, 6, 2);
  glyph.End();
  InterpretGlyphOutline(glyph.data(), glyph.size(), nullptr, divisor, x, y, false, nullptr,
                        nullptr, nullptr, nullptr);
}

TEST(OutlineDrawing, AccentedCharacterDrawsBaseAndAccentAtThePen) {
  TestPort port(40, 40, 8);
  ASSERT_TRUE(port.ok());
  OutlineBytes s;
  s.Op(GlyphOp::HSBW, {4, 600}).Op(GlyphOp::SEAC, {0, 300, 200, 97, 194}).End();
  SeacFont font;
  Draw(s, 10, 30, false, nullptr, DrawSeacCharacter, &font);
  ASSERT_EQ(font.calls.size(), 2u);
  EXPECT_EQ(font.calls[0], (std::vector<int>{97, 14, 30}));
  EXPECT_EQ(font.calls[1], (std::vector<int>{194, 14, 30}));  // adx, ady do not move it
  EXPECT_EQ(port.Ink(16, 27), 255);  // the base
  EXPECT_EQ(port.Ink(16, 19), 255);  // the accent
  EXPECT_EQ(port.Ink(16, 22), 0);

  TestPort bare(40, 40, 8);
  Draw(s, 10, 30);  // without a callback the item is skipped
  EXPECT_EQ(bare.InkedCount(), 0);
}

TEST(OutlineDrawing, MatrixTakesThePositionAsItsTranslation) {
  TestPort port(40, 40, 8);
  ASSERT_TRUE(port.ok());
  OutlineBytes s;
  s.Rectangle(0, 0, 5, 5).End();
  const GlyphMatrix matrix{2, 0, 0, -2, 1000, 1000};
  Draw(s, 10, 30, false, &matrix);
  // Glyph y is negated by the walk and again by the matrix: the square
  // (10,30)-(20,40) device, away from the ignored translation.
  EXPECT_EQ(port.Ink(15, 35), 255);
  EXPECT_EQ(port.Ink(15, 25), 0);
  EXPECT_EQ(port.Ink(21, 35), 0);
}

TEST(OutlineDrawing, UnknownBytesAreReportedAndSkipped) {
  TestPort port(40, 40, 8);
  ASSERT_TRUE(port.ok());
  ErrorLines errors;
  OutlineBytes s;
  s.Raw(0).Raw(200).Rectangle(10, 10, 20, 20).End();
  Draw(s, 0, 40);
  EXPECT_TRUE(errors.Contains("drawglypheadobetype: unknown command 0 in glyph"));
  EXPECT_TRUE(errors.Contains("unknown command 200 in glyph"));
  EXPECT_EQ(port.Ink(20, 20), 255);
}

TEST(OutlineDrawing, StreamCutShortIsReadNoFurther) {
  OutlineBytes whole;
  whole.Rectangle(10, 10, 20, 20).Op(GlyphOp::RLINETO, {5, 5}).End();
  // Every prefix, each in a buffer of exactly its size: a walk never reads
  // past it (the sanitizer build checks) and draws what came whole.
  for (size_t size = 0; size <= whole.size(); ++size) {
    TestPort port(40, 40, 8);
    ASSERT_TRUE(port.ok());
    std::vector<uint8_t> prefix(whole.bytes().begin(), whole.bytes().begin() + long(size));
    uint8_t* copy = prefix.empty() ? nullptr : new uint8_t[prefix.size()];
    if (copy) std::memcpy(copy, prefix.data(), prefix.size());
    InterpretGlyphOutline(copy, size, nullptr, 1, 0, 40, false, nullptr, nullptr, nullptr,
                          nullptr);
    FloatRect box;
    MeasureGlyphOutline(copy, size, nullptr, 1, 0, 0, &box, nullptr, nullptr);
    GetGlyphOutlineBox(copy, size, nullptr, 1, 0, 0, &box);
    delete[] copy;
    if (size >= 4 * 9) {
      EXPECT_EQ(port.Ink(20, 20), 255) << size;
    }
  }
}

TEST(OutlineDrawing, ImageMaskIsDrawnAtThePenFirstRowAtTheBottom) {
  TestPort port(40, 20, 24);
  ASSERT_TRUE(port.ok());
  OutlineBytes s;
  s.Op(GlyphOp::RMOVETO, {4, 0}).Image(16, 2, 1, {0xFF, 0x00, 0x00, 0xFF}).End();
  Draw(s, 0, 10);
  // Row 0 of the data (left half inked) lands on the lower row.
  EXPECT_GT(port.Ink(6, 11), 0);
  EXPECT_EQ(port.Ink(16, 11), 0);
  EXPECT_GT(port.Ink(16, 10), 0);
  EXPECT_EQ(port.Ink(6, 10), 0);
  EXPECT_EQ(port.Ink(6, 12), 0);
}

TEST(OutlineDrawing, DumpWritesOneLinePerItem) {
  TestPort port(20, 20, 8);
  ASSERT_TRUE(port.ok());
  OutlineBytes s;
  s.Op(GlyphOp::LINESETUP, {2, 1, 2}).Mode(GlyphOp::OPENPATH, FILL);
  s.Op(GlyphOp::RLINETO, {3, 4}).Mode(GlyphOp::CLOSEPATH, FILL).End();
  FILE* dump = std::tmpfile();
  ASSERT_NE(dump, nullptr);
  Draw(s, 1, 10, false, nullptr, nullptr, nullptr, dump);
  std::rewind(dump);
  std::string text;
  char line[200];
  while (std::fgets(line, sizeof line, dump)) text += line;
  std::fclose(dump);
  EXPECT_EQ(text,
            "LINESETUP lineWidth=2.000000 lineJoin=1 lineCap=2\n"
            "OPENPATH mode 1 (x=1.000000 y=10.000000)\n"
            "RLINETO x=4.000000 y=6.000000\n"
            "CLOSEPATH\n"
            "END 1\n");
}

}  // namespace outline_walker_drawing_test

namespace outline_walker_drawing_test {

// A filled path fused onto a stroked one: the fusion appends a move from the
// stroke's end to the fill's start, then the fill's own items.
TEST(OutlineDrawing, FillFusedAfterAStrokeKeepsItsStartPoint) {
  TestPort port(40, 40, 8);
  ASSERT_TRUE(port.ok());
  OutlineBytes s;
  s.Op(GlyphOp::LINESETUP, {1, 0, 0}).Mode(GlyphOp::OPENPATH, STROKE).Op(GlyphOp::RLINETO, {30, 0});
  s.Mode(GlyphOp::CLOSEPATH, STROKE).Op(GlyphOp::RMOVETO, {-28, 6});
  s.Mode(GlyphOp::OPENPATH, FILL).Op(GlyphOp::RLINETO, {20, 0}).Op(GlyphOp::RLINETO, {0, 20});
  s.Op(GlyphOp::RLINETO, {-20, 0}).Mode(GlyphOp::CLOSEPATH, FILL).End();
  Draw(s, 5, 36, true);
  EXPECT_GT(port.Ink(20, 35), 0);  // the stroke
  // The square (7,10)-(27,30), all four corners.
  for (const auto& [x, y] : {std::pair{9, 12}, {25, 12}, {9, 28}, {25, 28}, {17, 20}})
    EXPECT_EQ(port.Ink(x, y), 255) << x << "," << y;
}

}  // namespace outline_walker_drawing_test
