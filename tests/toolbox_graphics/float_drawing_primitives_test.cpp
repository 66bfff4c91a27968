// Page coordinates drawn at a view scale: each primitive's own conversion
// (rounding for the pen, truncation for rectangles, text and pen sizes),
// the clamping of values beyond 16 bits, the collapsed paint, the pen a
// frame leaves alone, the scaled label sizes and the text colour rules.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "tests/toolbox_graphics/image_dump.h"
#include "toolbox/graphics/float_drawing.h"
#include "toolbox/graphics/quickdraw.h"

namespace float_drawing_primitives_test {

// Gives each test a fresh white world, 40 by 20. The tests draw through calls that take no port
// and then read the pen and pixels of this world, so it has to be the current port.
class FloatDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    InitQuickDrawGlobals();
    world = NewWhiteTestWorld(40, 20);
    ASSERT_NE(world, nullptr);
  }
  void TearDown() override { DisposeGWorld(world); }
  GWorldPtr world = nullptr;
};

struct RoundCase {
  float value, scale;
  int16_t pixel;
};

TEST(FloatToPixel, PenPositionsRoundHalfUpAndClampTo16Bits) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Rounding is the floor of value x scale + 0.5: -2.5 gives -2, while -0.6 gives floor(-0.1) =
  // -1. The scale comes first, so 1.25 at scale 2 is 2.5 and becomes 3. NaN has no nearest pixel
  // and is pinned to the lowest value.
  const RoundCase cases[] = {
      {2.5f, 1, 3},      {-2.5f, 1, -2},   {2.49f, 1, 2},      {1.25f, 2, 3},      {-0.6f, 1, -1},
      {1e9f, 1, 32767},  {-1e9f, 1, -32768}, {nan, 1, -32768}, {100, 0.5f, 50},
  };
  for (const RoundCase& c : cases)
    EXPECT_EQ(RoundFloatToPixel(c.value, c.scale), c.pixel) << c.value << " x " << c.scale;
}

TEST(FloatToPixel, RectanglesTruncateTowardZero) {
  // FloatRect is filled left, top, right, bottom, unlike Rect, which starts with top. Truncation
  // takes -2.9 to -2, where rounding would give -3.
  const FloatRect r{2.9f, -2.9f, 10.99f, 1e9f};
  const Rect t = TruncatedFloatRect(&r, 1);
  EXPECT_EQ(t.left, 2);
  EXPECT_EQ(t.top, -2);
  EXPECT_EQ(t.right, 10);
  EXPECT_EQ(t.bottom, 32767);
}

TEST_F(FloatDrawing, MoveToAndLinesRoundEachCoordinate) {
  MoveToFloat(1, 2.5f, -2.5f);
  EXPECT_EQ(world->pnLoc.h, 3);
  EXPECT_EQ(world->pnLoc.v, -2);
  // The delta is scaled and rounded by itself, then added to the whole-pixel pen position: 3 + 4 =
  // 7.
  MoveFloat(2, 1.75f);  // rounded 3.5 -> 4, vertical unchanged
  EXPECT_EQ(world->pnLoc.h, 7);
  EXPECT_EQ(world->pnLoc.v, -2);
  MoveToFloat(1, 0, 5);
  LineToFloat(2, 4.8f, 2.5f);  // to (10, 5)
  // Both end points are painted, so a line from column 0 to column 10 covers 11 pixels.
  EXPECT_EQ(DeviceRow(world, 5, 0, 12), "###########.");
  // 0.4 rounds to 0 and 2.6 to 3, so the pen goes from (10, 5) to (10, 8).
  LineFloat(1, 0.4f, 2.6f);  // relative (0, 3)
  EXPECT_EQ(world->pnLoc.h, 10);
  EXPECT_EQ(world->pnLoc.v, 8);
}

TEST_F(FloatDrawing, PenSizeIsAtLeastOnePixelThenTruncated) {
  struct Case {
    float scale, width, height;
    int16_t h, v;
  } const cases[] = {{0.5f, 1, 1, 1, 1}, {2, 1.9f, 0.2f, 3, 1}, {1, 0, -1, 1, 1}, {1, NAN, 2.5f, 1, 2}};
  for (const Case& c : cases) {
    PenSizeFloat(c.scale, c.width, c.height);
    EXPECT_EQ(world->pnSize.h, c.h) << c.width;
    EXPECT_EQ(world->pnSize.v, c.v) << c.height;
  }
}

TEST(FloatDrawingWithoutPort, PenSizeDoesNothing) {
  // The current port is global, so it is put back for the tests that run later.
  GrafPtr saved = GetPort();
  SetPort(nullptr);
  PenSizeFloat(1, 3, 3);  // must not touch anything
  SetPort(saved);
}

TEST_F(FloatDrawing, FrameTruncatesAndLeavesThePenWhereItWas) {
  // The pen is parked well away from the frame, so a frame drawn by moving it would show in the
  // position.
  MoveTo(30, 15);
  const FloatRect r{2.9f, 1.2f, 8.7f, 5.9f};
  FrameFloatRect(&r, 1);
  EXPECT_EQ(world->pnLoc.h, 30);
  EXPECT_EQ(world->pnLoc.v, 15);
  // The edges truncate to left 2, top 1, right 8, bottom 5. Right and bottom are exclusive, so the
  // frame fills columns 2 to 7 and rows 1 to 4.
  EXPECT_EQ(DeviceRow(world, 1, 0, 10), "..######..");
  EXPECT_EQ(DeviceRow(world, 3, 0, 10), "..#....#..");
  EXPECT_EQ(DeviceRow(world, 4, 0, 10), "..######..");
}

TEST_F(FloatDrawing, FrameRecordsOneFrameRectangle) {
  RecordingCapture capture(world);
  const FloatRect r{1, 1, 5, 5};
  FrameFloatRect(&r, 2);
  // The whole opcode list is compared, so a frame recorded as four lines, or with an added pen
  // move, would fail.
  ASSERT_EQ(capture.opcodes(), std::vector<uint16_t>{48});
}

TEST_F(FloatDrawing, CollapsedPaintCoversOneColumnOrRow) {
  // 3.2 and 3.9 both truncate to 3, which would leave an empty rectangle. The paint widens it to
  // column 3 alone, while rows 1 to 5 keep their normal exclusive bottom.
  const FloatRect column{3.2f, 1, 3.9f, 6};
  PaintFloatRect(&column, 1);
  EXPECT_EQ(DeviceRow(world, 2, 0, 6), "...#..");
  EXPECT_EQ(DeviceRow(world, 6, 0, 6), "......");
  // The same rule for height: 8.1 and 8.8 collapse to row 8, and columns 10 to 13 are painted.
  const FloatRect row{10, 8.1f, 14, 8.8f};
  PaintFloatRect(&row, 1);
  EXPECT_EQ(DeviceRow(world, 8, 9, 15), ".####.");
  EXPECT_EQ(DeviceRow(world, 9, 9, 15), "......");
}

TEST(ScaledText, SizeIsTruncatedThenKeptBetween10And24) {
  struct Case {
    int16_t size;
    float scale;
    int16_t expected;
  } const cases[] = {{12, 0.5f, 10}, {12, 3, 24}, {12, 1.5f, 18}, {12, 1.49f, 17}, {12, NAN, 10}};
  for (const Case& c : cases) EXPECT_EQ(ScaledTextSize(c.size, c.scale), c.expected) << c.scale;
}

// FormatFloatText takes a va_list, so this wrapper supplies one. The result is copied into a
// string before the local buffer goes away.
std::string Formatted(const char* format, ...) {
  char buffer[kFloatTextBufferSize];
  va_list arguments;
  va_start(arguments, format);
  FormatFloatText(buffer, format, arguments);
  va_end(arguments);
  return buffer;
}

TEST(ScaledText, ALongTextIsCutBeforeAWholeCharacter) {
  // 509 ASCII bytes then a 3-byte character: 512 bytes do not hold it whole.
  const std::string head(509, 'a');
  const std::string text = Formatted("%s\xE2\x82\xAC tail", head.c_str());
  // Cutting by bytes alone would leave part of the character behind. The result must end at the
  // last complete one, and the tail after it is dropped too.
  EXPECT_EQ(text, head);
  EXPECT_EQ(Formatted("%d%%", 50), "50%");
}

TEST_F(FloatDrawing, TextColourMinusOneKeepsTheForegroundThenBlack) {
  ForeColor(redColor);
  const int32_t red = world->fgColor;
  RecordingCapture capture(world);
  // Truncation puts the baseline at 12; rounding 12.7 would give 13.
  DrawTextAtPoint(4.9f, 12.7f, 3, 0, 12, -1, "x");
  EXPECT_EQ(world->pnLoc.v, 12);
  bool setColourBeforeText = false;
  // Only colour records ahead of the first text record count. The draw leaves the foreground black
  // afterwards, so a colour record after the text is allowed.
  for (const RecordedOp& op : capture.ops()) {
    if (op.opcode == 0x28 || op.opcode == 0x2C) break;
    if (op.opcode == 0x1A || op.opcode == 0x0E) setColourBeforeText = true;
  }
  EXPECT_FALSE(setColourBeforeText);
  ForeColor(blackColor);
  const int32_t black = world->fgColor;
  // Going back to red first means that the black found after the next draw was set by the draw
  // itself, not left over from reading the black value.
  ForeColor(redColor);
  EXPECT_EQ(world->fgColor, red);
  DrawTextAtPoint(4, 12, 3, 0, 12, blueColor, "x");
  EXPECT_EQ(world->fgColor, black);
}

}  // namespace float_drawing_primitives_test
