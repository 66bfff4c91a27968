// Rectangle arithmetic, local and global points, and the setters of the
// pen and text state with what they record.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/toolbox_graphics/image_dump.h"
#include "toolbox/graphics/quickdraw.h"

namespace geometry_pen_state_test {

// Checks rectangle arithmetic on plain values and the port's pen and text setters on a small white
// world. The world is the current port, so the setters act on it without being passed it. Tests
// that care about recording create a RecordingCapture, call the setters and compare the opcodes
// and their raw bytes with the port's fields. Rect literals are in the order top, left, bottom,
// right and Point literals in the order v, h, while calls such as PenSize and MoveTo take the
// horizontal value first.
bool Same(const Rect& a, const Rect& b) { return EqualRect(&a, &b); }

TEST(GeometryRects, OffsetRectKeepsUnboundedEdges) {
  // Edges at 32000 or 32767 of either sign stand for "unbounded" and stay put, while the others
  // move: in the first row only left and right go from 10 and 20 to 15 and 25.
  struct {
    Rect r;
    int16_t dh, dv;
    Rect expected;
  } cases[] = {
      {{-32000, 10, 32000, 20}, 5, 5, {-32000, 15, 32000, 25}},
      {{0, 0, 10, 10}, -3, 4, {4, -3, 14, 7}},
      {{-32767, -32767, 32767, 32767}, 9, 9, {-32767, -32767, 32767, 32767}},
      {{1, 2, 3, 4}, 0, 0, {1, 2, 3, 4}},
  };
  for (auto& c : cases) {
    Rect r = c.r;
    OffsetRect(&r, c.dh, c.dv);
    EXPECT_TRUE(Same(r, c.expected)) << r.top << " " << r.left << " " << r.bottom << " " << r.right;
  }
}

TEST(GeometryRects, SectRectOfTouchingRectanglesIsEmpty) {
  // The bottom of the first rectangle equals the top of the second, and the bottom row is not part
  // of a rectangle. The output is cleared to zeros, not left as a flat rectangle at row 10.
  Rect a = {0, 0, 10, 10}, b = {10, 0, 20, 10}, out = {1, 1, 1, 1};
  EXPECT_FALSE(SectRect(&a, &b, &out));
  EXPECT_TRUE(Same(out, Rect{0, 0, 0, 0}));
  Rect c = {5, 5, 15, 15};
  // A null output is allowed when only the answer matters.
  EXPECT_TRUE(SectRect(&a, &c, nullptr));
  EXPECT_TRUE(SectRect(&a, &c, &a));  // the output may alias an input
  EXPECT_TRUE(Same(a, Rect{5, 5, 10, 10}));
  // Bottom and right lie before top and left, which counts as empty.
  Rect inverted = {10, 10, 0, 0};
  EXPECT_FALSE(SectRect(&inverted, &c, nullptr));
}

TEST(GeometryRects, UnionRectOfEmptyRectanglesReturnsTheSecond) {
  // The first is empty because its height is 0, the second because its edges are reversed. The
  // second comes back as it is, without its edges being put in order.
  Rect emptyA = {5, 5, 5, 9}, emptyB = {7, 3, 2, 1}, out;
  UnionRect(&emptyA, &emptyB, &out);
  EXPECT_TRUE(Same(out, emptyB));
  Rect a = {0, 0, 2, 2}, b = {5, 6, 7, 8};
  // An empty rectangle adds nothing; taking its edges into account would have stretched the
  // result.
  UnionRect(&a, &emptyB, &out);
  EXPECT_TRUE(Same(out, a));
  UnionRect(&a, &b, &out);
  EXPECT_TRUE(Same(out, Rect{0, 0, 7, 8}));
}

TEST(GeometryRects, PtInRectExcludesBottomRowAndRightColumn) {
  Rect r = {0, 0, 10, 10};
  EXPECT_TRUE(PtInRect(Point{0, 0}, &r));
  EXPECT_TRUE(PtInRect(Point{9, 9}, &r));
  // This point is on the bottom row, the next one on the right column.
  EXPECT_FALSE(PtInRect(Point{10, 5}, &r));
  EXPECT_FALSE(PtInRect(Point{5, 10}, &r));
}

class PenStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The QuickDraw globals are set up before the world is made and drawn on.
    InitQuickDrawGlobals();
    world = NewWhiteTestWorld(8, 8);
  }
  void TearDown() override { DisposeGWorld(world); }
  GWorldPtr world = nullptr;
};

TEST_F(PenStateTest, GlobalAndLocalPointsUseTheGlobalOrigin) {
  world->globalOrigin = Point{100, 50};
  SetOrigin(10, 20);
  // Local is global minus globalOrigin plus the origin: h = 53 - 50 + 10 = 13 and v = 105 - 100 +
  // 20 = 25.
  Point pt = {105, 53};
  GlobalToLocal(&pt);
  EXPECT_EQ(pt.h, 13);
  EXPECT_EQ(pt.v, 25);
  LocalToGlobal(&pt);
  EXPECT_EQ(pt.h, 53);
  EXPECT_EQ(pt.v, 105);
}

TEST_F(PenStateTest, SettersRecordBeforeChanging) {
  RecordingCapture capture(world);
  PenSize(3, 2);
  PenMode(patXor);
  PenPat(&qdGray);
  BackPat(&qdLtGray);
  ForeColor(redColor);
  BackColor(blueColor);
  TextSize(12);
  TextFace(1);
  TextMode(srcOr);
  SpaceExtra(0x10000);
  // Each setter gives one opcode, in the order of the calls.
  EXPECT_EQ(capture.opcodes(), (std::vector<uint16_t>{0x07, 0x08, 0x09, 0x02, 0x0E, 0x0F, 0x0D,
                                                      0x04, 0x05, 0x06}));
  // PenSize takes the width first but its data is a Point with v first, so (3, 2) is stored as v =
  // 2, h = 3.
  Point size;
  std::memcpy(&size, capture.ops()[0].data.data(), 4);
  EXPECT_EQ(size.v, 2);
  EXPECT_EQ(size.h, 3);
  // Recording does not replace the change: the port has the new values too.
  EXPECT_EQ(world->pnSize.h, 3);
  EXPECT_EQ(world->rgbFgColor.red, 0xFFFF);
  EXPECT_EQ(world->rgbFgColor.green, 0);
}

TEST_F(PenStateTest, TextFontOneIsFontThree) {
  RecordingCapture capture(world);
  TextFont(1);
  EXPECT_EQ(world->txFont, 3);
  EXPECT_EQ(world->txTextFont, 1);  // no table entry
  ASSERT_EQ(capture.opcodes(), (std::vector<uint16_t>{0x03}));
  int16_t font;
  std::memcpy(&font, capture.ops()[0].data.data(), 2);
  // The recorded number is the translated 3, not the 1 that was passed.
  EXPECT_EQ(font, 3);
}

TEST_F(PenStateTest, HorizontalTextScale) {
  SetTextHorizontalScale(1.0f);
  // A scale of 1 is stored as 0, the value for no scaling.
  EXPECT_EQ(TextHorizontalScale, 0.0f);
  RecordingCapture capture(world);
  SetTextHorizontalScale(0.5f);
  EXPECT_EQ(TextHorizontalScale, 0.5f);
  ASSERT_EQ(capture.opcodes(), (std::vector<uint16_t>{0x10}));
  // The scale is recorded as two points, numerator and denominator: 0.5 horizontally is 500 over
  // 1000, while the vertical numerator stays 1000.
  Point ratio[2];
  std::memcpy(ratio, capture.ops()[0].data.data(), 8);
  EXPECT_EQ(ratio[0].v, 1000);
  EXPECT_EQ(ratio[0].h, 500);
  EXPECT_EQ(ratio[1].h, 1000);
  // The scale is a global that disposing of the world would not reset, so it is put back for the
  // tests that follow.
  SetTextHorizontalScale(1.0f);
}

TEST_F(PenStateTest, PenAlphaOnARecordingPortOnlyRecords) {
  GWorldPtr other = NewGWorldAtScaleOne(2, 2, 24);
  SetPort(world);
  {
    RecordingCapture capture(world);
    SetPenAlpha(world, 10);
    // The port keeps its full alpha; the 10 exists only in the recorded data.
    EXPECT_EQ(world->pnAlpha, 255);
    ASSERT_EQ(capture.opcodes(), (std::vector<uint16_t>{0xA1}));
    const std::vector<uint8_t>& data = capture.ops()[0].data;
    ASSERT_EQ(data.size(), 5u);
    // The five bytes are a 16-bit kind, a 16-bit length and the alpha itself as the one byte that
    // the length counts.
    int16_t kind, length;
    std::memcpy(&kind, data.data(), 2);
    std::memcpy(&length, data.data() + 2, 2);
    EXPECT_EQ(kind, 5480);
    EXPECT_EQ(length, 1);
    EXPECT_EQ(data[4], 10);
    SetPenAlpha(other, 20);  // not the current port: set directly
    EXPECT_EQ(other->pnAlpha, 20);
  }
  // A null port is accepted and ignored.
  SetPenAlpha(nullptr, 1);
  DisposeGWorld(other);
}

TEST_F(PenStateTest, MoveToRecordsNothingButMarksThePen) {
  RecordingCapture capture(world);
  MoveTo(3, 4);
  Move(1, 1);
  EXPECT_TRUE(capture.ops().empty());
  EXPECT_EQ(world->pnLoc.h, 4);
  EXPECT_EQ(world->pnLoc.v, 5);
  LineTo(6, 6);
  // The moves went only into pnLoc, so the line is the single opcode, without one for the pen
  // position.
  ASSERT_EQ(capture.opcodes(), (std::vector<uint16_t>{0x21}));
}

TEST_F(PenStateTest, DrawStateRoundTrip) {
  DrawState saved;
  PenSize(4, 5);
  ForeColor(greenColor);
  SaveDrawState(&saved);
  // Size and colour are both changed, so the checks below can pass only if the restore worked.
  PenNormal();
  ForeColor(blackColor);
  RestoreDrawState(&saved);
  EXPECT_EQ(world->pnSize.h, 4);
  EXPECT_EQ(world->rgbFgColor.green, 0xFFFF);
  // A colour is kept both as RGB and as a classic number, and both have to come back.
  EXPECT_EQ(world->fgColor, greenColor);
}

TEST_F(PenStateTest, TextStateWithoutAPortUsesATemporaryOne) {
  SetPort(nullptr);
  TextState state;
  SaveTextState(&state);
  // The font -1 marks a state saved without a port. The temporary port stays current until
  // RestoreTextState, which returns to no port.
  EXPECT_EQ(state.font, -1);
  EXPECT_NE(state.tempPort, nullptr);
  EXPECT_EQ(GetPort(), state.tempPort);
  RestoreTextState(&state);
  EXPECT_EQ(GetPort(), nullptr);
  SetPort(world);
}

TEST(PenStateNoPort, SettersWithoutACurrentPortDoNothing) {
  SetPort(nullptr);
  PenSize(2, 2);
  PenMode(patXor);
  ForeColor(redColor);
  TextFont(3);
  MoveTo(1, 1);
  LineTo(5, 5);
  PenState state;
  // The 0xAB filling shows that GetPenState writes zeros itself when there is no port.
  std::memset(&state, 0xAB, sizeof state);
  GetPenState(&state);
  EXPECT_EQ(state.pnSize.h, 0);
  EXPECT_EQ(state.pnMode, 0);
}

}  // namespace geometry_pen_state_test
