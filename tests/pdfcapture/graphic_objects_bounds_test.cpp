// Bounds of graphic objects, float-rectangle measures, and finding objects
// by position and by number.
#include <gtest/gtest.h>

#include <vector>

#include "pdfcapture/pages/graphic_objects.h"
#include "tests/pdfcapture/graphic_objects_test_support.h"

namespace graphic_objects_bounds_test {

using namespace objects_test;

// Checks the geometry of page objects, from single rectangles up to searches through a document.
// Objects are built by hand from blank records and measured, and the resulting rectangles are
// compared side by side. The search tests append such objects to a page record, append the page to
// the document's handle and then look objects up by point or by number. Output rectangles are
// often filled with a marker value first, so a test can tell a written result from an untouched
// one.
void ExpectRect(const FloatRect& r, float left, float top, float right, float bottom) {
  EXPECT_FLOAT_EQ(r.left, left);
  EXPECT_FLOAT_EQ(r.top, top);
  EXPECT_FLOAT_EQ(r.right, right);
  EXPECT_FLOAT_EQ(r.bottom, bottom);
}

PDFObject CharAt(float left, float top, float right, float bottom) {
  PDFObject o = Blank(PDF_CHAR);
  o.character.box = FloatRect{left, top, right, bottom};
  return o;
}

PDFObject ImageAt(float left, float top, float right, float bottom) {
  PDFObject o = Blank(PDF_IMAGE);
  o.image.box = FloatRect{left, top, right, bottom};
  // No image stands behind the object; its bounds come from the box alone.
  o.image.imageIndex = -1;
  return o;
}

// The box is fixed and the three colour components are equal, so cases vary only in mode and grey.
// The tests on colour overwrite the components afterwards.
PDFObject SimplePath(int32_t mode, uint16_t grey) {
  PDFObject o = Blank(PDF_PATH);
  o.path.drawMode = mode;
  o.path.box = FloatRect{5, 6, 7, 8};
  o.path.red = o.path.green = o.path.blue = grey;
  o.path.pathIndex = -1;
  return o;
}

// Lines and frames grow by 1 on each side, while curves and boxes are taken as they are. A line's
// corners are not sorted: from (20, 30) to (10, 5) the result is 19, 29, 11, 6, with left beyond
// right, and still counts as valid.
TEST(GraphicObjectBounds, ByKind) {
  struct Case {
    const char* name;
    PDFObject object;
    bool valid;
    FloatRect expected;
  };
  const std::vector<Case> cases = {
      {"line widened by 1", Line(10, 10, 20, 10), true, {9, 9, 21, 11}},
      {"line corners taken as stored", Line(20, 30, 10, 5), true, {19, 29, 11, 6}},
      {"frame widened by 1", Frame(FILL, 2, 3, 12, 13), true, {1, 2, 13, 14}},
      {"curve start to end, no margin", Curve(1, 2, 50, 60, 70, 80, 30, 4), true, {1, 2, 30, 4}},
      {"character box", CharAt(3, 4, 5, 6), true, {3, 4, 5, 6}},
      {"black filled path box", SimplePath(FILL, 0), true, {5, 6, 7, 8}},
      {"white filled path", SimplePath(FILL, 65535), false, {-1, -1, -1, -1}},
      {"clipping path", SimplePath(CLIP, 0), false, {-1, -1, -1, -1}},
      {"image box", ImageAt(0, 0, 4, 4), true, {0, 0, 4, 4}},
      {"right edge below zero", CharAt(-9, 0, -1, 3), false, {-9, 0, -1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FloatRect r{123, 123, 123, 123};
    // False does not mean that nothing was written: a path without ink yields -1 on all four
    // sides, and a box with its right edge below zero comes back unchanged.
    EXPECT_EQ(GetObjectBounds(&c.object, &r), c.valid);
    ExpectRect(r, c.expected.left, c.expected.top, c.expected.right, c.expected.bottom);
  }
  // Kinds without a shape of their own return false and leave the caller's rectangle alone, so a
  // caller must look at the result before using it.
  for (int32_t marker : {PDF_SAVE_STATE, PDF_RESTORE_STATE, 0, 9}) {
    PDFObject o = Blank(marker);
    FloatRect r{123, 123, 123, 123};
    EXPECT_FALSE(GetObjectBounds(&o, &r));
    ExpectRect(r, 123, 123, 123, 123);  // nothing written
  }
}

TEST(GraphicObjectBounds, InkedPathsAndFrames) {
  struct Case {
    int32_t mode;
    uint16_t red, green, blue;
    bool inked;
  };
  // White starts at 65530 and needs all three components: 65529 in blue alone already counts as
  // ink. Clipping modes leave no ink whatever the colour.
  const Case cases[] = {
      {FILL, 0, 0, 0, true},
      {STROKE, 65535, 65535, 65529, true},
      {FILL, 65530, 65530, 65530, false},
      {EOFILL, 65535, 65535, 65535, false},
      {CLIP, 0, 0, 0, false},
      {EOCLIP, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    PDFObject path = SimplePath(c.mode, 0);
    path.path.red = c.red;
    path.path.green = c.green;
    path.path.blue = c.blue;
    EXPECT_EQ(IsPathObjectInked(&path), c.inked) << c.mode << " " << c.blue;
    // Frames must follow the same rule as paths, so both are built from the same case.
    PDFObject frame = Frame(c.mode, 0, 0, 1, 1);
    frame.frame.red = c.red;
    frame.frame.green = c.green;
    frame.frame.blue = c.blue;
    EXPECT_EQ(IsFrameInked(&frame), c.inked) << c.mode << " " << c.blue;
  }
}

// Rectangles that only share an edge do not overlap, in line with right and bottom edges being
// excluded. Without an overlap the output is cleared to zeros, which the 7s set beforehand make
// visible.
TEST(FloatRectangles, Intersection) {
  struct Case {
    const char* name;
    FloatRect a, b;
    bool overlap;
    FloatRect expected;
  };
  const std::vector<Case> cases = {
      {"overlapping", {0, 0, 10, 10}, {5, 5, 20, 20}, true, {5, 5, 10, 10}},
      {"one inside the other", {0, 0, 10, 10}, {2, 3, 4, 5}, true, {2, 3, 4, 5}},
      {"sharing only the right edge", {0, 0, 10, 10}, {10, 0, 20, 10}, false, {0, 0, 0, 0}},
      {"sharing only the bottom edge", {0, 0, 10, 10}, {0, 10, 10, 20}, false, {0, 0, 0, 0}},
      {"apart", {0, 0, 1, 1}, {5, 5, 6, 6}, false, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FloatRect out{7, 7, 7, 7};
    EXPECT_EQ(IntersectFloatRect(&c.a, &c.b, &out), c.overlap);
    ExpectRect(out, c.expected.left, c.expected.top, c.expected.right, c.expected.bottom);
    // The output may be null when only the answer matters.
    EXPECT_EQ(IntersectFloatRect(&c.a, &c.b, nullptr), c.overlap);
    // The result may go into an operand.
    FloatRect a = c.a;
    // Works only if the function has read what it needs from the operand before it writes the
    // result over it.
    IntersectFloatRect(&a, &c.b, &a);
    ExpectRect(a, c.expected.left, c.expected.top, c.expected.right, c.expected.bottom);
  }
}

TEST(FloatRectangles, InsideAndPoint) {
  const FloatRect outer{0, 0, 10, 10};
  const FloatRect inner{1, 1, 9, 9};
  const FloatRect touching{0, 1, 9, 9};
  const FloatRect empty{2, 2, 2, 5};
  EXPECT_TRUE(FloatRectInside(&inner, &outer));
  EXPECT_FALSE(FloatRectInside(&outer, &inner));
  EXPECT_FALSE(FloatRectInside(&touching, &outer));  // strictly on all four sides
  // The rectangle has no width. Its coordinates lie strictly within the outer one, but an empty
  // rectangle is not inside anything.
  EXPECT_FALSE(FloatRectInside(&empty, &outer));

  // The left and top edges belong to the rectangle, so of two rectangles side by side only one
  // contains a point on their common edge.
  EXPECT_TRUE(PointInFloatRect(&outer, 0, 0));
  EXPECT_FALSE(PointInFloatRect(&outer, 10, 5));  // right edge excluded
  EXPECT_FALSE(PointInFloatRect(&outer, 5, 10));  // bottom edge excluded
}

TEST(FloatRectangles, RoundingAndTransform) {
  const FloatRect r{1.5f, -2.5f, 3.2f, 4.0f};
  // Rounds outward so that the whole area stays covered: left and top go down, -2.5 to -3, and
  // right and bottom go up, 3.2 to 4.
  Rect q = FloatRectToRect(&r);
  EXPECT_EQ(q.left, 1);
  EXPECT_EQ(q.top, -3);
  EXPECT_EQ(q.right, 4);
  EXPECT_EQ(q.bottom, 4);

  // (left, bottom) goes to the new (left, top), (right, top) to (right, bottom).
  FloatRect unit{0, 0, 1, 1};
  // The six numbers are a, b, c, d and the two offsets. Corner (0, 1) goes to (100, -10 + 50 = 40)
  // and (1, 0) to (120, 50), so top stays above bottom although the matrix flips the y axis.
  const double flipUp[6] = {20, 0, 0, -10, 100, 50};
  TransformFloatRect(&unit, flipUp);
  ExpectRect(unit, 100, 40, 120, 50);
  // A degenerate result is raised to 1.
  FloatRect flat{0, 0, 1, 1};
  const double squash[6] = {5, 0, 0, 0, 0, 7};
  // Both corners land on y = 7. The height of 0 is raised to 1, giving a bottom of 8; the width of
  // 5 is left as it is.
  TransformFloatRect(&flat, squash);
  ExpectRect(flat, 0, 7, 5, 8);
}

TEST(FindObjects, AtPointSkipsClipsWhitePathsAndInvalidBounds) {
  DocumentFixture fixture;
  PDFDocument* document = fixture.document;
  RecPage page;
  // The record is cleared first, so fields the test does not set are zero and not leftovers of the
  // stack.
  std::memset(&page, 0, sizeof page);
  page.objects = NewHandle(0);
  AppendObject(&page, SimplePath(FILL, 65535));        // 0: white, never found
  AppendObject(&page, Frame(EOCLIP, 0, 0, 100, 100));  // 1: clipping frame
  PDFObject removed = Frame(FILL, 0, 0, 100, 100);
  // The frame keeps its large area but loses its kind. It covers most of the points searched for,
  // so a search that ignored the kind would return it.
  removed.kind = 0;
  AppendObject(&page, removed);                      // 2: kind 0
  AppendObject(&page, Frame(FILL, 10, 10, 20, 20));  // 3
  AppendObject(&page, Line(12, 15, 30, 15));         // 4
  document->pages = NewHandle(0);
  // Copies the record to the end of the handle, so its fields have to be complete by now: later
  // changes to the local page would not reach the document.
  PtrAndHand(&page, document->pages, sizeof page);

  struct Case {
    const char* name;
    float x, y;
    long from;
    long found;  // -1 none
  };
  // The frame from 10 to 20 is found within 9 to 21, so 9.5 hits and 7.9 misses. At (15, 15) the
  // line matches as well, but the lowest index from the start position wins; starting at 4 passes
  // over the frame. The point (60, 60) lies only in the clipping frame and the removed one.
  const std::vector<Case> cases = {
      {"inside the frame", 15, 15, 0, 3},
      {"half a unit outside the frame's corners", 9.5f, 15, 0, 3},
      {"just past the frame's tolerance", 7.9f, 15, 0, -1},
      {"next one after the frame", 15, 15, 4, 4},
      {"inside only the clip and the white path", 60, 60, 0, -1},
      {"white path's box", 6, 7, 0, -1},
      {"past the last object", 15, 15, 5, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Goes in as the position to start from and comes out as the position found. To go on to the
    // next match, a caller passes the found index plus one.
    long index = c.from;
    FloatRect r{};
    PDFObject* found = FindObjectAtPoint(document, 0, c.x, c.y, &index, &r);
    if (c.found < 0) {
      EXPECT_EQ(found, nullptr);
    } else {
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(index, c.found);
      // The result points into the page's own object list and is not a copy.
      EXPECT_EQ(found, ObjectAt(PageAt(document->pages, 0)->objects, c.found));
    }
  }
  // Bounds come back in order even from a line drawn right to left.
  long index = 0;
  FloatRect r{};
  PDFObject* frame = FindObjectAtPoint(document, 0, 15, 15, &index, &r);
  ASSERT_NE(frame, nullptr);
  // The rectangle returned is the widened one, not the frame's stored corners.
  ExpectRect(r, 9, 9, 21, 21);
  // The document has a single page, so page 1 is out of range and gives null.
  EXPECT_EQ(FindObjectAtPoint(document, 1, 15, 15, &index, &r), nullptr);
}

TEST(FindObjects, ById) {
  DocumentFixture fixture;
  PDFDocument* document = fixture.document;
  document->pages = NewHandle(0);
  for (int p = 0; p < 2; ++p) {
    RecPage page;
    std::memset(&page, 0, sizeof page);
    for (int i = 0; i < 3; ++i) {
      PDFObject o = Line(0, 0, 1, 1);
      // Numbers run 0 to 2 on the first page and 10 to 12 on the second, so on the second page a
      // number cannot be mistaken for a position in the list.
      o.pdfIndex = p * 10 + i;
      AppendObject(&page, o);
    }
    PtrAndHand(&page, document->pages, sizeof page);
  }
  long pageIndex = -1;
  // 12 is the last object of the last page, so the search has to cross a page border and go
  // through to the end. The page's index is returned through the pointer.
  PDFObject* o = FindObjectById(document, 12, &pageIndex);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->pdfIndex, 12);
  EXPECT_EQ(pageIndex, 1);
  // 7 falls in the gap between the two pages' numbers, so it must match neither.
  EXPECT_EQ(FindObjectById(document, 7, &pageIndex), nullptr);
}

}  // namespace graphic_objects_bounds_test
