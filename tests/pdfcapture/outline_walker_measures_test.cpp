// The measuring walkers of a GlyphOutline stream: the rendered pixel box,
// the point box with its line-width margins, the ends of a bar, the image
// mask expansion, and the comparison of two streams within one glyph unit.
#include <gtest/gtest.h>

#include <vector>

#include "pdfcapture/outlines/glyph_outline_walker.h"
#include "tests/pdfcapture/glyph_raster_test_port.h"

namespace outline_walker_measures_test {

using namespace glyph_raster_test;

// Sides are given in the order left, top, right, bottom with y running down, so a glyph above the
// baseline has a negative top. Non-fatal checks let one wrong box report all of its wrong sides,
// each under the label in what. A tolerance of 0 asks for exact equality.
void ExpectBox(const FloatRect& box, float left, float top, float right, float bottom,
               float tolerance, const char* what) {
  EXPECT_NEAR(box.left, left, tolerance) << what;
  EXPECT_NEAR(box.top, top, tolerance) << what;
  EXPECT_NEAR(box.right, right, tolerance) << what;
  EXPECT_NEAR(box.bottom, bottom, tolerance) << what;
}

// At pen (100, 200) the square spans x 110 to 130. Its glyph heights 10 to 30 are subtracted from
// 200, giving 170 to 190. The bottom reads 189.9 because the last row, a tenth of a unit high, is
// reported by its index and not by its lower edge.
TEST(OutlineMeasures, PixelBoxOfASquareToATenthOfAUnit) {
  TestPort port(4, 4, 8);  // measuring writes no pixel, wherever the glyph lies
  ASSERT_TRUE(port.ok());
  OutlineBytes s;
  s.Rectangle(10, 10, 20, 20).End();
  FloatRect box;
  EXPECT_TRUE(MeasureGlyphOutline(s.data(), s.size(), nullptr, 1, 100, 200, &box, nullptr,
                                  nullptr));
  // Rows are counted by their index, span ends past their last pixel.
  ExpectBox(box, 110, 170, 130, 189.9f, 0.001f, "square");
  EXPECT_EQ(port.InkedCount(), 0);

  // Divisor 2 halves it; a matrix scales it without its translation.
  EXPECT_TRUE(MeasureGlyphOutline(s.data(), s.size(), nullptr, 2, 0, 0, &box, nullptr, nullptr));
  // Glyph coordinates 10 and 30 become 5 and 15. The bottom is again one tenth short of the edge:
  // -5.1, not -5.
  ExpectBox(box, 5, -15, 15, -5.1f, 0.001f, "divisor 2");
  // The translation of 500 must leave no trace in the result. The scale of 3 turns 10 and 30 into
  // 30 and 90, still upward from the pen, so the box runs from -90 to -30.1.
  const GlyphMatrix matrix{3, 0, 0, 3, 500, 500};
  EXPECT_TRUE(MeasureGlyphOutline(s.data(), s.size(), &matrix, 1, 0, 0, &box, nullptr, nullptr));
  ExpectBox(box, 30, -90, 90, -30.1f, 0.001f, "matrix");
}

// With nothing but END there is no extent, and both measuring functions say so by returning false;
// the box is not looked at then. Two such streams still compare as equal.
TEST(OutlineMeasures, EmptyStreamMeasuresEmpty) {
  OutlineBytes s;
  s.End();
  FloatRect box;
  EXPECT_FALSE(MeasureGlyphOutline(s.data(), s.size(), nullptr, 1, 0, 0, &box, nullptr, nullptr));
  EXPECT_FALSE(GetGlyphOutlineBox(s.data(), s.size(), nullptr, 1, 0, 0, &box));
  OutlineBytes other;
  other.End();
  EXPECT_TRUE(CompareGlyphOutlines(s.data(), s.size(), other.data(), other.size()));
}

// Stands in for the font's measurer of a single character. It logs the code it was asked for,
// ignores divisor and position, and returns a fixed box that the walk must divide by ten.
bool MeasureBaseOnly(void* context, float divisor, int32_t code, float x, float y, FloatRect* box) {
  static_cast<std::vector<int32_t>*>(context)->push_back(code);
  *box = FloatRect{10, -40, 50, -1};  // the walk's tenth-of-a-unit scale
  return true;
}

// The stream draws a 100-unit square before the SEAC item, so a box that merely grew would reach
// 100 to the right. The expected right side of 5 shows that the callback's box takes its place.
// The log holds 97 alone: the accent's code 194 is never passed to the callback.
TEST(OutlineMeasures, AccentedCharacterMeasuresItsBaseOnly) {
  OutlineBytes s;
  s.Rectangle(0, 0, 100, 100).Op(GlyphOp::SEAC, {0, 0, 0, 97, 194}).End();
  std::vector<int32_t> codes;
  FloatRect box;
  EXPECT_TRUE(
      MeasureGlyphOutline(s.data(), s.size(), nullptr, 1, 0, 0, &box, MeasureBaseOnly, &codes));
  EXPECT_EQ(codes, std::vector<int32_t>{97});
  ExpectBox(box, 1, -4, 5, -0.1f, 0.001f, "base box replaces the square");
}

TEST(OutlineMeasures, ImageWidensThePixelBoxWithoutMovingThePen) {
  OutlineBytes s;
  // Thirty one-bit pixels need four bytes a row, hence 4 * 20 bytes of data. The unit square that
  // follows shows where the pen is after the image.
  s.Image(30, 20, 1, std::vector<uint8_t>(4 * 20, 0xFF)).Rectangle(0, 0, 1, 1).End();
  FloatRect box;
  EXPECT_TRUE(MeasureGlyphOutline(s.data(), s.size(), nullptr, 1, 0, 0, &box, nullptr, nullptr));
  // The image covers 3 units to the right and 2 down from the pen. The square adds the top of -1,
  // which it can only reach if the pen is still at the origin.
  ExpectBox(box, -0.0f, -1, 3, 2, 0.001f, "image of 30 x 20 in tenths");
}

// The line runs from (10, 10) to (30, 10), which is y = -10 in the box. Its end gains half the
// width on each side: for width 4, right is 30 + 2 and the vertical range is -12 to -8. Left stays
// at 10, and not 8, because that point comes from a move and gets no margin.
TEST(OutlineMeasures, PointBoxGrowsLineEndsByHalfTheWidth) {
  const struct {
    const char* what;
    float width;  // 0: no LINESETUP
    float left, top, right, bottom;
  } cases[] = {
      {"default width of one", 0, 10, -10.5f, 30.5f, -9.5f},
      {"width 4", 4, 10, -12, 32, -8},
  };
  for (const auto& c : cases) {
    OutlineBytes s;
    if (c.width > 0) s.Op(GlyphOp::LINESETUP, {c.width, 0, 0});
    s.Op(GlyphOp::RMOVETO, {10, 10}).Op(GlyphOp::RLINETO, {20, 0}).End();
    FloatRect box;
    EXPECT_TRUE(GetGlyphOutlineBox(s.data(), s.size(), nullptr, 1, 0, 0, &box)) << c.what;
    ExpectBox(box, c.left, c.top, c.right, c.bottom, 0.001f, c.what);
  }
  // Side bearings only move the pen; a move's end counts as it is.
  OutlineBytes bearing;
  // SBW takes the pen from (50, 50) to (53, 43), using only its last two operands: 3 to the right
  // and 7 up. HSBW then adds 5 to x, giving 58. The moves by zero are needed to make each pen
  // position count as a point.
  bearing.Op(GlyphOp::SBW, {100, 200, 7, 3}).Op(GlyphOp::RMOVETO, {0, 0});
  bearing.Op(GlyphOp::HSBW, {5, 500}).Op(GlyphOp::RMOVETO, {0, 0}).End();
  FloatRect box;
  EXPECT_TRUE(GetGlyphOutlineBox(bearing.data(), bearing.size(), nullptr, 1, 50, 50, &box));
  ExpectBox(box, 53, 43, 58, 43, 0.001f, "bearings");
}

TEST(OutlineMeasures, BarEndsOfBeamsAndShapesThatAreNoBars) {
  OutlineBytes beam;  // a slanted bar 10 units thick, from (0,100) down to (100,80)
  beam.Op(GlyphOp::RMOVETO, {0, 0}).Op(GlyphOp::RLINETO, {100, 20}).Op(GlyphOp::RLINETO, {0, 10});
  beam.Op(GlyphOp::RLINETO, {-100, -20}).Op(GlyphOp::RLINETO, {0, -10});
  beam.Mode(GlyphOp::CLOSEPATH, FILL).End();
  // The left end spans y 100 to 90 and the right end 80 to 70, so the centre line runs from 95 to
  // 75. Half of the line width of 1 is added beyond each end in x, which gives -0.5 and 100.5.
  float leftX = 0, leftY = 0, rightX = 0, rightY = 0, thickness = 0;
  ASSERT_TRUE(MeasureOutlineAsBar(beam.data(), beam.size(), 1, 0, 100, 1, &leftX, &leftY,
                                  &rightX, &rightY, &thickness));
  EXPECT_FLOAT_EQ(leftX, -0.5f);
  EXPECT_FLOAT_EQ(rightX, 100.5f);
  EXPECT_FLOAT_EQ(leftY, 95);
  EXPECT_FLOAT_EQ(rightY, 75);
  EXPECT_FLOAT_EQ(thickness, 11);  // left height plus the line width

  // The left end spans heights 0 to 10 and the right end 4 to 6. Both are centred on 5, so the
  // centre line is level and only the unequal end heights tell this shape from a bar.
  OutlineBytes wedge;  // 10 units high on the left, 2 on the right
  wedge.Op(GlyphOp::RMOVETO, {0, 0}).Op(GlyphOp::RLINETO, {100, 4}).Op(GlyphOp::RLINETO, {0, 2});
  wedge.Op(GlyphOp::RLINETO, {-100, 4}).Op(GlyphOp::RLINETO, {0, -10}).End();
  EXPECT_FALSE(MeasureOutlineAsBar(wedge.data(), wedge.size(), 1, 0, 100, 1, &leftX, &leftY,
                                   &rightX, &rightY, &thickness));

  // END is a single byte; it is taken off so that the image comes before the new END and is
  // reached by the walk. The outline itself is the beam accepted above, so the refusal is due to
  // the image.
  OutlineBytes withImage = beam;
  withImage.bytes().pop_back();
  withImage.Image(8, 1, 1, {0xFF}).End();
  EXPECT_FALSE(MeasureOutlineAsBar(withImage.data(), withImage.size(), 1, 0, 100, 1, &leftX,
                                   &leftY, &rightX, &rightY, &thickness));
}

TEST(OutlineMeasures, ImageMaskOperandsAreLittleEndianAndChecked) {
  PrepareRasterGraphics();
  // Width 16 is stored as 16, 0, 0, 0.
  OutlineBytes s;
  // Each row of 16 pixels takes two bytes: FF 00, then 80 01. No END is added, so the item ends
  // where the buffer ends.
  s.Image(16, 2, 1, {0xFF, 0x00, 0x80, 0x01});
  const std::vector<uint8_t>& bytes = s.bytes();
  EXPECT_EQ((std::vector<uint8_t>(bytes.begin() + 1, bytes.begin() + 5)),
            (std::vector<uint8_t>{16, 0, 0, 0}));

  const struct {
    const char* what;
    const GlyphMatrix* matrix;
    bool firstRowAtBottom;
  } orders[] = {{"no matrix", nullptr, true}, {"d below zero", nullptr, false}};
  const GlyphMatrix flipped{1, 0, 0, -1, 0, 0};
  for (const auto& c : orders) {
    const GlyphMatrix* matrix = c.firstRowAtBottom ? nullptr : &flipped;
    Rect source;
    FloatRect destination;
    GWorldPtr offscreen = nullptr;
    // The pointer passed in is already past the opcode and stands on the width operand. The result
    // points just after the item, which is how a walk finds the next one. The offscreen world
    // passes to the caller, who disposes of it.
    const uint8_t* past = DrawOutlineImage(bytes.data() + 1, bytes.size() - 1, matrix, 5, 7, 1,
                                           &source, &destination, &offscreen);
    EXPECT_EQ(past, bytes.data() + bytes.size()) << c.what;
    ASSERT_NE(offscreen, nullptr) << c.what;
    EXPECT_EQ(source.bottom, 2);
    EXPECT_EQ(source.right, 16);
    Rect bounds;
    int32_t rowBytes;
    int16_t depth;
    uint8_t* pixels = GetPortPixMapInfo(offscreen, &bounds, &rowBytes, &depth);
    // With two rows, the lower one starts rowBytes into the pixels. Each mask bit becomes one
    // byte, highest bit first: 0x80 inks pixel 0 and 0x01 inks pixel 15.
    const uint8_t* firstRow = pixels + (c.firstRowAtBottom ? rowBytes : 0);
    const uint8_t* secondRow = pixels + (c.firstRowAtBottom ? 0 : rowBytes);
    EXPECT_EQ(firstRow[0], 255) << c.what;
    EXPECT_EQ(firstRow[8], 0) << c.what;
    EXPECT_EQ(secondRow[0], 255) << c.what;  // 0x80
    EXPECT_EQ(secondRow[1], 0) << c.what;
    EXPECT_EQ(secondRow[15], 255) << c.what;  // 0x01
    DisposeGWorld(offscreen);
  }
  Rect source;
  FloatRect destination;
  // A null offscreen argument asks for the rectangles alone. Without a matrix the image takes one
  // unit per pixel from the pen: 5 + 16 = 21 and 7 + 2 = 9.
  EXPECT_NE(DrawOutlineImage(bytes.data() + 1, bytes.size() - 1, nullptr, 5, 7, 1, &source,
                             &destination, nullptr),
            nullptr);
  ExpectBox(destination, 5, 7, 21, 9, 0, "destination without a matrix");
  // Here the matrix gives the size, 20 by 10, whatever the pixel counts, and its translation is
  // added to the pen: x starts at 100 + 1, and y runs from 50 + 2 = 52 up to 42.
  const GlyphMatrix glyphMatrix{20, 0, 0, -10, 100, 50};
  DrawOutlineImage(bytes.data() + 1, bytes.size() - 1, &glyphMatrix, 1, 2, 1, &source,
                   &destination, nullptr);
  ExpectBox(destination, 101, 42, 121, 52, 0.001f, "destination through the matrix");

  ErrorLines errors;
  // Each item breaks one rule. Three rows of 16 pixels need 6 bytes but only 4 are declared. A
  // width of 40000 does match its 5000 bytes, yet exceeds 32767, the most a signed 16-bit
  // coordinate can hold.
  const struct {
    const char* what;
    int32_t width, height, length;
    size_t bytesGiven;
  } bad[] = {{"length beyond the stream", 16, 2, 40, 4},
             {"rows beyond the length", 16, 3, 4, 4},
             {"negative length", 16, 2, -1, 4},
             {"zero width", 0, 2, 4, 4},
             {"width beyond 16 bits", 40000, 1, 5000, 5000},
             {"head cut short", 16, 2, 4, 0}};
  for (const auto& c : bad) {
    OutlineBytes item;
    item.Image(c.width, c.height, 1, std::vector<uint8_t>(c.bytesGiven, 0xFF), c.length);
    // Subtracting one leaves out the opcode byte. For the last case the stated size of 10 ends
    // inside the operands, although the buffer holds them all.
    size_t size = c.bytesGiven == 0 ? 10 : item.size() - 1;
    GWorldPtr offscreen = nullptr;
    EXPECT_EQ(DrawOutlineImage(item.data() + 1, size, nullptr, 0, 0, 1, &source, &destination,
                               &offscreen),
              nullptr)
        << c.what;
    // A refused item must leave no world behind, as the caller has only the null return to go by.
    EXPECT_EQ(offscreen, nullptr) << c.what;
  }
}

TEST(OutlineMeasures, ComparisonAllowsOneGlyphUnit) {
  // Builds the same short stream each time with one part changed, so that a case differs from the
  // reference in that part only.
  auto line = [](float dx, uint8_t mode = FILL, float hint = 5) {
    OutlineBytes s;
    s.Hints(GlyphOp::HSTEM, {hint, 20}).Mode(GlyphOp::OPENPATH, mode);
    s.Op(GlyphOp::RLINETO, {dx, 10}).Mode(GlyphOp::CLOSEPATH, mode).End();
    return s;
  };
  OutlineBytes reference = line(100);
  OutlineBytes shortened = reference;
  shortened.bytes().pop_back();  // no END
  // The operands equal the reference's; a move merely replaces the line.
  OutlineBytes otherOpcode;
  otherOpcode.Hints(GlyphOp::HSTEM, {5, 20}).Mode(GlyphOp::OPENPATH, FILL);
  otherOpcode.Op(GlyphOp::RMOVETO, {100, 10}).Mode(GlyphOp::CLOSEPATH, FILL).End();
  OutlineBytes fewerHints;
  fewerHints.Hints(GlyphOp::HSTEM, {5}).Mode(GlyphOp::OPENPATH, FILL);
  fewerHints.Op(GlyphOp::RLINETO, {100, 10}).Mode(GlyphOp::CLOSEPATH, FILL).End();
  // The two masks differ in one bit of their data. The tolerance of one unit applies to
  // coordinates, not to image bytes.
  OutlineBytes imageA, imageB;
  imageA.Image(8, 1, 1, {0xF0}).End();
  imageB.Image(8, 1, 1, {0xF1}).End();
  const struct {
    const char* what;
    OutlineBytes b;
    bool equal;
  } cases[] = {
      {"dx 0.9 apart", line(100.9f), true},
      {"dx 1.1 apart", line(101.1f), false},
      {"other draw mode", line(100, EOFILL), false},
      {"hint values are not compared", line(100, FILL, 50), true},
      {"hint count differs", fewerHints, false},
      {"other opcode", otherOpcode, false},
      {"one stream ends without END", shortened, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareGlyphOutlines(reference.data(), reference.size(), c.b.data(), c.b.size()),
              c.equal)
        << c.what;
  }
  EXPECT_TRUE(CompareGlyphOutlines(imageA.data(), imageA.size(), imageA.data(), imageA.size()));
  EXPECT_FALSE(CompareGlyphOutlines(imageA.data(), imageA.size(), imageB.data(), imageB.size()));
}

}  // namespace outline_walker_measures_test
