// Measures of a path's elements: complexity, smallest box, slur ends, a
// thick straight path read as a line, box collisions, and the outline
// comparison that decides whether a path repeats another.
#include <gtest/gtest.h>

#include <vector>

#include "pdfcapture/pages/path_merging.h"
#include "tests/pdfcapture/graphic_objects_test_support.h"

namespace path_merging_measures_test {

using namespace objects_test;

// Gives `lines` + 1 points, so `lines` is the number of segments: Zigzag(3) is (0,0), (1,1),
// (2,0), (3,1). The alternating height makes every segment change direction.
std::vector<std::pair<float, float>> Zigzag(int lines) {
  std::vector<std::pair<float, float>> points;
  for (int i = 0; i <= lines; ++i) points.push_back({static_cast<float>(i), i % 2 ? 1.0f : 0.0f});
  return points;
}

// The expected values fix the order of the decisions. Up to six lines are scored 0 or 1 by their
// count, and the seventh line settles the score at 2, so a curve that comes later no longer
// matters. A curve met before that gives 3. A nested path of two lines already scores 2, while one
// of a single line adds nothing.
TEST(PathMeasures, Complexity) {
  struct Case {
    const char* name;
    Handle elements;
    int32_t expected;
  };
  PDFObject nestedSimple = Blank(PDF_PATH);
  nestedSimple.path.elements = Polyline(Zigzag(1));
  PDFObject nestedLines = Blank(PDF_PATH);
  nestedLines.path.elements = Polyline(Zigzag(2));
  const std::vector<Case> cases = {
      {"nothing", nullptr, 0},
      {"one line", Polyline(Zigzag(1)), 0},
      {"three lines", Polyline(Zigzag(3)), 1},
      {"six lines", Polyline(Zigzag(6)), 1},
      {"seven lines", Polyline(Zigzag(7)), 2},
      {"a curve among the first six lines",
       ObjectList(
           {Line(0, 0, 1, 1), Line(1, 1, 2, 2), Curve(2, 2, 3, 3, 4, 3, 5, 2), Line(5, 2, 6, 2)}),
       3},
      {"a curve after the seventh line",
       [] {
         // The curve is appended as the eighth element, directly behind the seven lines, by
         // copying its bytes to the end of the list.
         Handle h = Polyline(Zigzag(7));
         PDFObject c = Curve(7, 1, 8, 1, 9, 1, 10, 1);
         PtrAndHand(&c, h, sizeof c);
         return h;
       }(),
       2},
      {"frames and characters do not count",
       ObjectList({Line(0, 0, 1, 1), Frame(FILL, 0, 0, 1, 1), Blank(PDF_CHAR)}), 0},
      {"a nested path of one line", ObjectList({nestedSimple}), 0},
      {"a nested path of two lines", ObjectList({nestedLines}), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CalculeComplexitePath(c.elements), c.expected);
  }
  // The lists are freed in a loop of their own after all checks; the "nothing" case holds a null
  // handle and is skipped.
  for (const Case& c : cases) {
    if (c.elements) FreeObjectList(c.elements);
  }
}

// Each side of the box comes from a different source: left -5 from the nested line, top -4 and
// bottom 20 from the curve's two control points, right 16 from the curve's end. The frame reaches
// to 100 on every side and must leave no trace in the result.
TEST(PathMeasures, SmallestBoxTakesControlPointsAndNestedPaths) {
  PDFObject nested = Blank(PDF_PATH);
  nested.path.elements = ObjectList({Line(-5, 3, 0, 3)});
  Handle elements = ObjectList({Line(0, 0, 10, 5), Curve(10, 5, 12, -4, 14, 20, 16, 5),
                                Frame(FILL, -100, -100, 100, 100), nested});
  FloatRect box;
  CalculeAireMinPath(elements, &box);
  EXPECT_FLOAT_EQ(box.left, -5);
  EXPECT_FLOAT_EQ(box.top, -4);
  EXPECT_FLOAT_EQ(box.right, 16);
  EXPECT_FLOAT_EQ(box.bottom, 20);
  FreeObjectList(elements);

  // Without elements the box stays inverted, left 999999 and right -999999. A caller can recognise
  // this by left being greater than right, and must not take such a box for a real area.
  CalculeAireMinPath(nullptr, &box);
  EXPECT_FLOAT_EQ(box.left, 999999);
  EXPECT_FLOAT_EQ(box.right, -999999);
}

TEST(PathMeasures, SlurLimitsAreTheLeftmostAndRightmostEnds) {
  // An arch drawn right to left and back, control points far outside.
  Handle elements =
      ObjectList({Curve(50, 10, 40, -30, 10, -30, 5, 12), Curve(5, 12, 300, 0, -300, 0, 50, 11)});
  // The caller seeds the limits inverted, because the function only widens what it is given. With
  // zeros here, the start would stay at x 0 instead of moving to 5.
  SlurLimits limits{99999, 99999, -99999, -99999};
  // The ends offered are (50,10), (5,12), (5,12) and (50,11). The control points at x 300 and -300
  // would win on both sides if they were counted.
  CalculeLimiteSlurPath(elements, &limits);
  EXPECT_FLOAT_EQ(limits.startX, 5);
  EXPECT_FLOAT_EQ(limits.startY, 12);
  EXPECT_FLOAT_EQ(limits.endX, 50);
  EXPECT_FLOAT_EQ(limits.endY, 10);  // the first point offered at x 50 stays
  FreeObjectList(elements);
}

// A thick bar is reduced to its centre line. The beam's left side runs from y 10 to 15 and its
// right side from 0 to 5, which gives y1 12.5, y2 2.5 and thickness 5. The stroked bar is 3 high
// and its pen adds 1, so it measures 4. The wedge is 2 high on the left and 20 on the right, so no
// single thickness fits it.
TEST(PathMeasures, ThickStraightPathAsLine) {
  struct Case {
    const char* name;
    std::vector<std::pair<float, float>> outline;
    int32_t mode;
    bool isLine;
    float y1, y2, thickness;
  };
  const std::vector<Case> cases = {
      {"filled slanted beam",
       {{0, 10}, {100, 0}, {100, 5}, {0, 15}, {0, 10}},
       FILL,
       true,
       12.5f,
       2.5f,
       5},
      {"stroked bar adds its width",
       {{0, 0}, {40, 0}, {40, 3}, {0, 3}, {0, 0}},
       STROKE,
       true,
       1.5f,
       1.5f,
       4},
      {"wedge: ends of different heights",
       {{0, 0}, {100, 0}, {100, 20}, {0, 2}, {0, 0}},
       FILL,
       false,
       0,
       0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PDFObject path = PathObject(c.outline, c.mode, -1);
    float x1 = -1, y1 = -1, x2 = -1, y2 = -1, thickness = -1;
    EXPECT_EQ(ConvertPathToLine(&path, 1, &x1, &y1, &x2, &y2, &thickness), c.isLine);
    // The output values are compared just for paths accepted as lines; for a refused path this
    // test promises nothing about them.
    if (c.isLine) {
      EXPECT_FLOAT_EQ(x1, path.path.box.left);
      EXPECT_FLOAT_EQ(x2, path.path.box.right);
      EXPECT_FLOAT_EQ(y1, c.y1);
      EXPECT_FLOAT_EQ(y2, c.y2);
      EXPECT_FLOAT_EQ(thickness, c.thickness);
    }
    FreeObjectList(path.path.elements);
  }
}

// A round shape's control points stand beyond what it draws: a note head
// drawn as a path is measured by its curves' extremes.
TEST(PathMeasures, DrawnBoxOfCurves) {
  // Each case is measured twice, once with the control points and once as drawn. For the arch, y
  // at t = 1/2 is 3/8 of 10 plus 3/8 of 10, or 7.5, although both control points stand at 10. For
  // the upper arch of the head it is 5/4 - 15/4 = -2.5.
  struct Case {
    const char* name;
    Handle elements;
    FloatRect control, drawn;
  };
  const std::vector<Case> cases = {
      {"lines only", Polyline({{0, 0}, {10, 0}, {10, 5}}), {0, 0, 10, 5}, {0, 0, 10, 5}},
      {"an arch", ObjectList({Curve(0, 0, 0, 10, 10, 10, 10, 0)}), {0, 0, 10, 10}, {0, 0, 10, 7.5f}},
      {"a head of two arches",
       ObjectList({Curve(0, 5, 0, -5, 10, -5, 10, 5), Curve(10, 5, 10, 15, 0, 15, 0, 5)}),
       {0, -5, 10, 15},
       {0, -2.5f, 10, 12.5f}},
      // Turns at t = 1/2 -/+ sqrt(3)/6, where 36 t (1 - t) (1 - 2t) = 2 sqrt(3).
      {"an S bending both ways",
       ObjectList({Curve(0, 0, 10, 12, 0, -12, 10, 0)}),
       {0, -12, 10, 12},
       {0, -3.4641016f, 10, 3.4641016f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FloatRect control, drawn;
    CalculeAireMinPath(c.elements, &control);
    MeasureDrawnBox(c.elements, &drawn);
    EXPECT_FLOAT_EQ(control.top, c.control.top);
    EXPECT_FLOAT_EQ(control.bottom, c.control.bottom);
    // The drawn extremes are calculated from the curve's turning points, so they are compared with
    // a tolerance, unlike the control box, whose sides are coordinates taken from the elements.
    EXPECT_NEAR(drawn.left, c.drawn.left, 1e-4);
    EXPECT_NEAR(drawn.top, c.drawn.top, 1e-4);
    EXPECT_NEAR(drawn.right, c.drawn.right, 1e-4);
    EXPECT_NEAR(drawn.bottom, c.drawn.bottom, 1e-4);
    FreeObjectList(c.elements);
  }
}

// Two beams of a sixteenth group overlap in their boxes and are fused into
// one path during capture; each closed piece is still a bar of its own.
TEST(PathMeasures, FusedPiecesAsBars) {
  using Points = std::vector<std::pair<float, float>>;
  // The centre lines follow from the side heights: 20 to 25 on the left gives 22.5, and 10 to 15
  // on the right gives 12.5. The box of this beam spans y 10 to 25 and that of the next one 18 to
  // 33, so the boxes overlap although the bars do not touch.
  const Points upper = {{0, 20}, {100, 10}, {100, 15}, {0, 25}, {0, 20}};
  const Points lower = {{0, 28}, {100, 18}, {100, 23}, {0, 33}, {0, 28}};
  const Points shortLower = {{50, 23}, {100, 18}, {100, 23}, {50, 28}, {50, 23}};
  const Points wedge = {{0, 40}, {100, 40}, {100, 60}, {0, 42}, {0, 40}};
  struct Case {
    const char* name;
    std::vector<Points> pieces;
    // Number of bars the caller has room for. The result is all or nothing: with room for one and
    // two pieces present, the count is 0 and not 1. The same holds when one piece is no bar. A
    // single piece also gives 0, since ConvertPathToLine handles that case.
    long max;
    std::vector<PathBar> expected;
  };
  const std::vector<Case> cases = {
      {"two overlapping beams", {upper, lower}, 8, {{0, 22.5f, 100, 12.5f, 5}, {0, 30.5f, 100, 20.5f, 5}}},
      {"a beam and a shorter one", {upper, shortLower}, 8, {{0, 22.5f, 100, 12.5f, 5}, {50, 25.5f, 100, 20.5f, 5}}},
      {"one beam alone", {upper}, 8, {}},
      {"a piece that is no bar", {upper, wedge}, 8, {}},
      {"more pieces than room", {upper, lower}, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PDFObject path = PathObject(c.pieces.front(), FILL, -1);
    for (size_t k = 1; k < c.pieces.size(); ++k) {
      Handle more = Polyline(c.pieces[k]);
      // The piece's elements are copied to the end of the path's list, so the temporary list has
      // to be freed afterwards.
      ASSERT_EQ(HandAndHand(more, path.path.elements), noErr);
      FreeObjectList(more);
    }
    // The box still covers just the first piece and has to be measured again after the others are
    // added: for the two beams its bottom moves from 25 to 33.
    CalculeAireMinPath(path.path.elements, &path.path.box);
    PathBar bars[8] = {};
    const long count = ConvertPathPiecesToLines(&path, 1, bars, c.max);
    // This must stop the test on a mismatch, because the loop below uses the count to index the
    // expected bars.
    ASSERT_EQ(count, static_cast<long>(c.expected.size()));
    for (long k = 0; k < count; ++k) {
      EXPECT_FLOAT_EQ(bars[k].x1, c.expected[k].x1);
      EXPECT_FLOAT_EQ(bars[k].y1, c.expected[k].y1);
      EXPECT_FLOAT_EQ(bars[k].x2, c.expected[k].x2);
      EXPECT_FLOAT_EQ(bars[k].y2, c.expected[k].y2);
      EXPECT_FLOAT_EQ(bars[k].thickness, c.expected[k].thickness);
    }
    FreeObjectList(path.path.elements);
  }
}

// Both overlap and size count. Sharing 2 of 10 units is a collision and sharing 1 of 10 is not. A
// box 15 wide does not collide with one 10 wide, even though it covers it completely.
TEST(PathMeasures, BoxesCollide) {
  struct Case {
    const char* name;
    FloatRect existing, fresh;
    bool collide;
  };
  const std::vector<Case> cases = {
      {"same box", {0, 0, 10, 10}, {0, 0, 10, 10}, true},
      {"a fifth overlapping", {0, 0, 10, 10}, {8, 0, 18, 10}, true},
      {"a tenth overlapping", {0, 0, 10, 10}, {9, 0, 19, 10}, false},
      {"widths too different", {0, 0, 10, 10}, {0, 0, 15, 10}, false},
      {"touching edges only", {0, 0, 10, 10}, {10, 0, 20, 10}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PathsCollide(&c.existing, &c.fresh), c.collide);
  }
}

// Boxes (top-down) of a path-drawn 16th rest of abcm2ps, whose hooks are
// 4.8 x 4.125 points, each 4.5 below the last and 1.125 to its left, and of
// note heads 8 points high, which must stay apart.
TEST(PathMeasures, HooksOfOneRestStackAndChordHeadsDoNot) {
  struct Case {
    const char* name;
    // The existing box may already be the union of earlier hooks. In the second case it runs from
    // left 8.875 to bottom 8.625, and the new hook still lies 0.375 below it and 1.125 to its
    // left, the same steps as between the first two.
    FloatRect existing, fresh;
    bool hook;
  };
  const std::vector<Case> cases = {
      {"second hook below, a little to the left", {10, 0, 14.8f, 4.125f}, {8.875f, 4.5f, 13.675f, 8.625f}, true},
      {"third hook below the two fused", {8.875f, 0, 14.8f, 8.625f}, {7.75f, 9, 12.55f, 13.125f}, true},
      {"hook drawn above the earlier one", {8.875f, 4.5f, 13.675f, 8.625f}, {10, 0, 14.8f, 4.125f}, true},
      {"hooks just overlapping", {10, 0, 14.8f, 4.125f}, {8.875f, 4, 13.675f, 8.125f}, true},
      {"chord heads a third apart", {0, 0, 8, 8}, {0, 4.5f, 8, 12.5f}, false},
      {"chord heads a fifth apart", {0, 0, 8, 8}, {0, 9, 8, 17}, false},
      {"heads a second apart, side by side", {0, 0, 8, 8}, {8, 2.25f, 16, 10.25f}, false},
      {"next hook too far below", {10, 0, 14.8f, 4.125f}, {8.875f, 6, 13.675f, 10.125f}, false},
      {"next hook too far to the left", {10, 0, 14.8f, 4.125f}, {7, 4.5f, 11.8f, 8.625f}, false},
      {"a shape twice as wide", {10, 0, 14.8f, 4.125f}, {5, 4.5f, 14.6f, 8.625f}, false},
      {"no area", {10, 0, 14.8f, 4.125f}, {8.875f, 4.5f, 8.875f, 4.5f}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PathsStackAsHooks(&c.existing, &c.fresh), c.hook);
  }
}

// Line settings and modes do not count, so a filled and a stroked square match. When one outline
// ends first, its lines decide: (10,0) and (-10,0) sum to zero, so the further side of the other
// is accepted. The open square stops at (0,10), away from its start, and does not match.
TEST(OutlineComparison, DrawingItemsDecide) {
  const std::vector<std::pair<float, float>> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
  struct Case {
    const char* name;
    Handle a, b;
    bool identical;
  };
  const std::vector<Case> cases = {
      {"fill and stroke of one shape", PolylineOutline(square, FILL),
       PolylineOutline(square, STROKE, 3), true},
      {"a line of another length", PolylineOutline(square, FILL),
       PolylineOutline({{0, 0}, {11, 0}, {10, 10}, {0, 10}, {0, 0}}, FILL), false},
      {"one more side after the shared ones, back near the start",
       PolylineOutline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, FILL), PolylineOutline(square, FILL),
       false},
      {"one ends where the other goes on, its lines summing to nothing",
       PolylineOutline({{0, 0}, {10, 0}, {0, 0}}, FILL),
       PolylineOutline({{0, 0}, {10, 0}, {0, 0}, {0, 5}}, FILL), true},
      {"only END in both",
       [] {
         Handle h = NewGlyphOutline();
         PutOutlineEnd(h);
         return h;
       }(),
       [] {
         Handle h = NewGlyphOutline();
         PutOutlineEnd(h);
         return h;
       }(),
       true},
      {"a stream cut short", PolylineOutline(square, FILL),
       [&] {
         Handle h = PolylineOutline(square, FILL);
         // Ten bytes hold the two-byte OPENPATH and part of the nine-byte RMOVETO, so the cut
         // falls inside a coordinate.
         SetHandleSize(h, 10);
         return h;
       }(),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OutlinesIdentical(c.a, c.b), c.identical);
    DisposeHandle(c.a);
    DisposeHandle(c.b);
  }
}

TEST(OutlineComparison, StrokeCopyBecomesFill) {
  const std::vector<std::pair<float, float>> tri = {{0, 0}, {10, 0}, {5, 8}, {0, 0}};
  Handle stroked = PolylineOutline(tri, STROKE);
  Handle filled = PolylineOutline(tri, FILL);
  // The comparison is also the step that changes data: on a match it rewrites the first outline's
  // mode, so the bytes must be read after this call.
  ASSERT_TRUE(OutlinesIdentical(stroked, filled));
  // The OPENPATH mode byte of the stroked outline (after its LINESETUP) is now FILL.
  std::vector<uint8_t> bytes = BytesOf(stroked);
  // LINESETUP takes 13 bytes, an opcode and three four-byte values, which puts OPENPATH at 13 and
  // its mode at 14. The filled outline has no LINESETUP, so its mode is at 1.
  ASSERT_EQ(bytes[13], GlyphOp::OPENPATH);
  EXPECT_EQ(bytes[14], FILL);
  EXPECT_EQ(BytesOf(filled)[1], FILL);
  DisposeHandle(stroked);
  DisposeHandle(filled);
}

TEST(OutlineComparison, NextDrawingOpSkipsSettingsAndHints) {
  Handle h = NewGlyphOutline();
  // Hints: opcode, count byte, the values.
  const uint8_t hints[] = {GlyphOp::HSTEM, 2, 0, 0, 3, 232, 0, 0, 7, 208};
  PtrAndHand(hints, h, sizeof hints);
  PutOutlineLineSetup(h, 2, 1, 1);
  PutOutlineModeOp(h, GlyphOp::OPENPATH, STROKE);
  const float move[2] = {3, 4};
  PutOutlineOp(h, GlyphOp::RMOVETO, move, 2);
  PutOutlineModeOp(h, GlyphOp::CLOSEPATH, STROKE);
  PutOutlineEnd(h);
  // The cursor holds raw pointers into the handle's block, so it is made after the last append;
  // growing the handle may move the block.
  OutlineCursor cursor{reinterpret_cast<uint8_t*>(*h),
                       reinterpret_cast<uint8_t*>(*h) + GetHandleSize(h)};
  uint8_t* mode = nullptr;
  EXPECT_EQ(NextOutlineDrawingOp(&cursor, &mode), GlyphOp::RMOVETO);
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(*mode, STROKE);
  // The cursor is left on the first operand, behind the opcode. Coordinates are stored in
  // thousandths, so 3 reads as 3000.
  EXPECT_EQ(LoadOutlineValue(cursor.at), 3000);
  // Stepping over the operands is the caller's task: two values of four bytes each. Without it the
  // next call would read coordinate bytes as opcodes.
  cursor.at += 8;
  EXPECT_EQ(NextOutlineDrawingOp(&cursor, nullptr), GlyphOp::END);
  // A count that runs past the bytes ends the walk instead of reading on.
  uint8_t badHint[] = {GlyphOp::HSTEM, 200, 0, 0};
  OutlineCursor bad{badHint, badHint + sizeof badHint};
  EXPECT_EQ(NextOutlineDrawingOp(&bad, nullptr), GlyphOp::END);
  DisposeHandle(h);
}

}  // namespace path_merging_measures_test
