// Path recording driven with hand-made paths: rectangles become frames,
// other paths become path objects with their outline and path record, the
// clip box and the colour decide what is kept and inked.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "pdfcapture/outlines/glyph_outline.h"
#include "tests/pdfcapture/recording_test_support.h"

namespace recording_paths_test {

using namespace recording_test;

// Tests here hand a graphic state and a path to RecordPathOp, or call the open, move and line
// steps one by one, then read back the open page's objects and the document's path records. The
// fixture opens page 1 of a new document before each test; loops over cases repeat that
// themselves. Recorded outlines are compared as bytes through Bytes and AppendValue. The global
// gCaptureState holds the open outline and the merge flag between calls, so several tests check it
// after recording.
std::vector<uint8_t> Bytes(Handle h) {
  const auto* p = reinterpret_cast<const uint8_t*>(*h);
  return std::vector<uint8_t>(p, p + GetHandleSize(h));
}

// StoreOutlineValue does the encoding, so the expected bytes state plain values and take over its
// byte order instead of spelling one out.
void AppendValue(std::vector<uint8_t>* bytes, int32_t v) {
  uint8_t b[4];
  StoreOutlineValue(b, v);
  bytes->insert(bytes->end(), b, b + 4);
}

class RecordingPathsTest : public RecordingTest {};

TEST_F(RecordingPathsTest, FilledRectangleGivesOneFrameAndNoPath) {
  CaptureGraphicState state = MakeState();
  RecordPathOp(FILL, &state, Rectangle(10, 20, 110, 60).Get());
  ASSERT_EQ(ObjectCount(), 1);
  const PDFObject* frame = Object(0);
  EXPECT_EQ(frame->kind, PDF_FRAME);
  EXPECT_EQ(frame->frame.drawMode, FILL);
  EXPECT_FLOAT_EQ(frame->frame.x1, 10);
  EXPECT_FLOAT_EQ(frame->frame.y1, 20);
  EXPECT_FLOAT_EQ(frame->frame.x2, 110);
  EXPECT_FLOAT_EQ(frame->frame.y2, 60);
  EXPECT_FLOAT_EQ(frame->x, 10);
  EXPECT_FLOAT_EQ(frame->y, 20);
  EXPECT_EQ(PathRecords(), 0);
}

TEST_F(RecordingPathsTest, RepeatedRectangleKeepsOneFrameWithTheFillMode) {
  struct Case {
    int32_t first;
    int32_t second;
    int32_t expectedMode;
  };
  // A filling mode that comes second replaces the frame's mode, even FILL by EOFILL. STROKE coming
  // second changes nothing, so a filled frame does not fall back to a stroked one.
  const Case cases[] = {
      {FILL, STROKE, FILL},    // a stroked copy after the fill leaves the fill in place
      {STROKE, FILL, FILL},    // a fill after a stroke takes over
      {FILL, FILL, FILL},
      {STROKE, STROKE, STROKE},
      {FILL, EOFILL, EOFILL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << " then " << c.second);
    // The framework runs SetUp once per test, not per case. Without a new document, one case's
    // rectangle would count as a copy of the last one's and lastPdfIndex would go on counting.
    TearDown();
    SetUp();
    CaptureGraphicState state = MakeState();
    RecordPathOp(c.first, &state, Rectangle(10, 20, 110, 60).Get());
    // The copy is off by less than a unit: still the same frame.
    RecordPathOp(c.second, &state, Rectangle(10.5, 20, 110, 60.8).Get());
    ASSERT_EQ(ObjectCount(), 1);
    EXPECT_EQ(Object(0)->frame.drawMode, c.expectedMode);
    // The dropped duplicate still consumed an object number.
    EXPECT_EQ(document->lastPdfIndex, 2);
  }
}

// The left edges are 11.5 - 10 = 1.5 apart. The other three edges agree, so a single edge past the
// tolerance is enough to keep both frames.
TEST_F(RecordingPathsTest, FrameMovedByMoreThanOneUnitIsAnotherFrame) {
  CaptureGraphicState state = MakeState();
  RecordPathOp(FILL, &state, Rectangle(10, 20, 110, 60).Get());
  RecordPathOp(FILL, &state, Rectangle(11.5, 20, 110, 60).Get());
  EXPECT_EQ(CountOfKind(PDF_FRAME), 2);
}

// Each rectangle is compared with the page's earlier frames near it only;
// the tolerance of a unit holds wherever the corners fall, and of several
// earlier frames within it the first drawn takes the copy.
TEST_F(RecordingPathsTest, RepeatedRectangleIsFoundAmongTheFramesNearIt) {
  // The earlier frames are stroked and the copy is filled, so the mode shows which frame took the
  // copy: the one that turned to FILL.
  struct Case {
    const char* name;
    std::vector<std::array<double, 4>> earlier;  // stroked
    std::array<double, 4> copy;                  // filled
    long frames;                                 // after the copy
    long filledFrame;                            // -1: none
  };
  // In the rows with two near frames, the copy's left edge 10.8 is 0.8 from 10 and 0.7 from 11.5.
  // Frame 0 takes it in either drawing order, so the smaller distance does not decide. The rows
  // with 11.01 and 61.01 miss by 0.01 and add a frame at index 1.
  const Case cases[] = {
      {"a unit to the right, over a round place", {{9.99, 20, 110, 60}}, {10.99, 20, 110, 60}, 1, 0},
      {"a unit up, over a round place", {{10, 20, 110, 60}}, {10, 19, 110, 60}, 1, 0},
      {"either side of the origin", {{-0.5, -0.5, 50, 50}}, {0.4, 0.4, 50, 50}, 1, 0},
      {"the far corner a unit off", {{10, 20, 110, 60}}, {10, 20, 111, 59}, 1, 0},
      {"just over a unit", {{10, 20, 110, 60}}, {11.01, 20, 110, 60}, 2, 1},
      {"the far corner just over a unit", {{10, 20, 110, 60}}, {10, 20, 110, 61.01}, 2, 1},
      {"the first of two near frames", {{10, 20, 110, 60}, {11.5, 20, 110, 60}}, {10.8, 20, 110, 60}, 2, 0},
      {"the first of two near frames, drawn the other way round",
       {{11.5, 20, 110, 60}, {10, 20, 110, 60}}, {10.8, 20, 110, 60}, 2, 0},
      {"the one near frame among others", {{10, 20, 110, 60}, {200, 20, 300, 60}, {10, 300, 110, 340}},
       {200.5, 20.5, 300, 60}, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    CaptureGraphicState state = MakeState();
    for (const auto& r : c.earlier) RecordPathOp(STROKE, &state, Rectangle(r[0], r[1], r[2], r[3]).Get());
    RecordPathOp(FILL, &state, Rectangle(c.copy[0], c.copy[1], c.copy[2], c.copy[3]).Get());
    ASSERT_EQ(CountOfKind(PDF_FRAME), c.frames);
    for (long i = 0; i < ObjectCount(); ++i) EXPECT_EQ(Object(i)->frame.drawMode, i == c.filledFrame ? FILL : STROKE) << i;
  }
}

// A new page has no frames yet: the rectangle of the page before is drawn
// again, and its copy on the new page is still dropped.
TEST_F(RecordingPathsTest, NewPageComparesWithItsOwnFramesOnly) {
  // Page 1 has its frame at index 1, after a triangle; page 2 has its frame at index 0 and
  // triangles at 1 and 2. An index kept from page 1 would point at a triangle on page 2.
  CaptureGraphicState state = MakeState();
  RecordPathOp(FILL, &state, Triangle(50, 50, 10).Get());
  RecordPathOp(FILL, &state, Rectangle(10, 20, 110, 60).Get());
  StartPage(2);
  RecordPathOp(STROKE, &state, Rectangle(10, 20, 110, 60).Get());
  RecordPathOp(FILL, &state, Triangle(50, 50, 10).Get());
  RecordPathOp(FILL, &state, Triangle(70, 70, 10).Get());
  RecordPathOp(FILL, &state, Rectangle(10.5, 20, 110, 60).Get());
  EXPECT_EQ(CountOfKind(PDF_FRAME), 1);
  EXPECT_EQ(Object(0)->frame.drawMode, FILL);
}

TEST_F(RecordingPathsTest, WhiteFrameIsNotRecorded) {
  CaptureGraphicState state = MakeState(White(), White());
  RecordPathOp(FILL, &state, Rectangle(10, 20, 110, 60).Get());
  RecordPathOp(STROKE, &state, Rectangle(10, 20, 110, 60).Get());
  EXPECT_EQ(ObjectCount(), 0);
}

// Both y values are 20, so the height is zero. y2 becomes 20 + 1 = 21 and the frame is kept
// instead of being lost.
TEST_F(RecordingPathsTest, DegenerateRectangleIsWidenedToOneUnit) {
  CaptureGraphicState state = MakeState();
  RecordPathOp(FILL, &state, Rectangle(10, 20, 110, 20).Get());
  ASSERT_EQ(ObjectCount(), 1);
  EXPECT_FLOAT_EQ(Object(0)->frame.y2, 21);
}

// The matrix gives x' = 2x and y' = 200 - 2y. Corner (10, 20) lands at (20, 160) and (110, 60) at
// (220, 80), so y1 and y2 must be swapped to keep y1 the smaller.
TEST_F(RecordingPathsTest, RectangleIsMappedByTheTransformationAndOrdered) {
  CaptureGraphicState state = MakeState();
  const double ctm[6] = {2, 0, 0, -2, 0, 200};  // y turned down, scale 2
  std::memcpy(state.ctm, ctm, sizeof ctm);
  RecordPathOp(FILL, &state, Rectangle(10, 20, 110, 60).Get());
  ASSERT_EQ(ObjectCount(), 1);
  const PDFObject* frame = Object(0);
  EXPECT_FLOAT_EQ(frame->frame.x1, 20);
  EXPECT_FLOAT_EQ(frame->frame.y1, 80);
  EXPECT_FLOAT_EQ(frame->frame.x2, 220);
  EXPECT_FLOAT_EQ(frame->frame.y2, 160);
}

TEST_F(RecordingPathsTest, FilledTriangleGivesPathObjectOutlineAndRecord) {
  CaptureGraphicState state = MakeState();
  RecordPathOp(FILL, &state, Triangle(10, 10, 20).Get());
  ASSERT_EQ(ObjectCount(), 1);
  const PDFObject* path = Object(0);
  ASSERT_EQ(path->kind, PDF_PATH);
  EXPECT_EQ(path->path.drawMode, FILL);
  EXPECT_FLOAT_EQ(path->path.startX, 10);
  EXPECT_FLOAT_EQ(path->path.startY, 10);
  EXPECT_FLOAT_EQ(path->path.endX, 10);
  EXPECT_FLOAT_EQ(path->path.endY, 10);
  EXPECT_EQ(CountHandleRecords(path->path.elements, sizeof(PDFObject)), 3);
  EXPECT_FLOAT_EQ(path->path.box.left, 10);
  EXPECT_FLOAT_EQ(path->path.box.bottom, 30);
  // pathIndex leads from the page's object to its entry in the document's path records, and the
  // record's pdfIndex leads back.
  ASSERT_EQ(path->path.pathIndex, 0);
  ASSERT_EQ(PathRecords(), 1);

  const RecPath* record = PathRecordAt(document->paths, 0);
  EXPECT_EQ(record->pdfIndex, path->pdfIndex);
  EXPECT_EQ(record->useCount, 1);
  EXPECT_EQ(record->inked, 1);
  EXPECT_EQ(record->complexity, 1);
  // Bounds are relative to the path's start: the box (10, 10, 30, 30) less (10, 10). They stay the
  // same wherever the path sits on the page.
  EXPECT_FLOAT_EQ(record->bounds.left, 0);
  EXPECT_FLOAT_EQ(record->bounds.top, 0);
  EXPECT_FLOAT_EQ(record->bounds.right, 20);
  EXPECT_FLOAT_EQ(record->bounds.bottom, 20);

  // The first point is the path's position, not an item; y deltas point up.
  std::vector<uint8_t> expected = {GlyphOp::OPENPATH, FILL, GlyphOp::LINESETUP};
  AppendValue(&expected, 1000);
  AppendValue(&expected, 0);
  AppendValue(&expected, 0);
  // Each delta runs from the point before, in thousandths of a unit. From (30, 10) to (10, 30), x
  // falls by 20 and page y grows by 20, which gives (-20000, -20000) once y is turned. The three
  // deltas add up to zero, back at the start.
  const int32_t deltas[3][2] = {{20000, 0}, {-20000, -20000}, {0, 20000}};
  for (const auto& d : deltas) {
    expected.push_back(GlyphOp::RLINETO);
    AppendValue(&expected, d[0]);
    AppendValue(&expected, d[1]);
  }
  expected.insert(expected.end(), {GlyphOp::CLOSEPATH, FILL, GlyphOp::END});
  EXPECT_EQ(Bytes(record->outline), expected);
  // A finished path must leave no open outline or object list behind, because objects added while
  // a path is open go to its list and not to the page.
  EXPECT_EQ(gCaptureState.pathOutline, nullptr);
  EXPECT_EQ(Page()->pathObjects, nullptr);
  EXPECT_EQ(gCaptureState.mergeWithPrevious, 1);
}

// In the black and white rows the colour the mode does not use is the opposite one, so reading the
// wrong colour fails. The clip rows are black throughout and still give no ink.
TEST_F(RecordingPathsTest, InkDependsOnModeAndColour) {
  struct Case {
    const char* name;
    int32_t mode;
    CaptureColour fill;
    CaptureColour stroke;
    uint8_t inked;
  };
  const Case cases[] = {
      {"black fill", FILL, Black(), White(), 1},
      {"white fill", FILL, White(), Black(), 0},
      {"red fill", FILL, Red(), Black(), 1},
      {"white stroke", STROKE, Black(), White(), 0},
      {"black stroke", STROKE, White(), Black(), 1},
      {"clip", CLIP, Black(), Black(), 0},
      {"even-odd clip", EOCLIP, Black(), Black(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    CaptureGraphicState state = MakeState(c.fill, c.stroke);
    RecordPathOp(c.mode, &state, Triangle(10, 10, 20).Get());
    ASSERT_EQ(PathRecords(), 1);
    EXPECT_EQ(PathRecordAt(document->paths, 0)->inked, c.inked);
  }
}

// Components run from 0 to 1 in the graphic state and to 65535 in the object. Unlike a white
// frame, a white path stays on the page.
TEST_F(RecordingPathsTest, WhitePathKeepsItsColour) {
  CaptureGraphicState state = MakeState(White());
  RecordPathOp(FILL, &state, Triangle(10, 10, 20).Get());
  ASSERT_EQ(ObjectCount(), 1);
  EXPECT_EQ(Object(0)->path.red, 65535);
  EXPECT_EQ(Object(0)->path.green, 65535);
  EXPECT_EQ(Object(0)->path.blue, 65535);
}

TEST_F(RecordingPathsTest, PathOutsideOrTouchingTheClipBoxIsDropped) {
  // The triangle's box is (10, 10, 30, 30).
  struct Case {
    const char* name;
    double left, top, right, bottom;
    bool kept;
  };
  // An overlap of zero width counts as outside: clipLeft 30 against the right edge 30 drops the
  // path. In the overlapping row the triangle ends at the line x + y = 40 and does not reach (25,
  // 25), yet it is kept, so its box decides and not its shape.
  const Case cases[] = {
      {"inside", 0, 0, 100, 100, true},
      {"overlapping", 25, 25, 100, 100, true},
      {"touching its right edge", 30, 0, 100, 100, false},
      {"touching its left edge", 0, 0, 10, 100, false},
      {"touching its bottom edge", 0, 30, 100, 100, false},
      {"touching its top edge", 0, 0, 100, 10, false},
      {"far away", 500, 500, 600, 600, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    CaptureGraphicState state = MakeState();
    state.clipLeft = c.left;
    state.clipTop = c.top;
    state.clipRight = c.right;
    state.clipBottom = c.bottom;
    RecordPathOp(FILL, &state, Triangle(10, 10, 20).Get());
    EXPECT_EQ(ObjectCount(), c.kept ? 1 : 0);
    EXPECT_EQ(PathRecords(), c.kept ? 1 : 0);
    EXPECT_EQ(Page()->pathObjects, nullptr);
    EXPECT_EQ(gCaptureState.pathOutline, nullptr);
  }
}

// Only the left and right clip edges move, which puts the triangle's box, 10 to 30 across, wholly
// outside. A FILL would be dropped here.
TEST_F(RecordingPathsTest, ClippingPathIsKeptOutsideTheClipBox) {
  CaptureGraphicState state = MakeState();
  state.clipLeft = 500;
  state.clipRight = 600;
  RecordPathOp(CLIP, &state, Triangle(10, 10, 20).Get());
  EXPECT_EQ(CountOfKind(PDF_PATH), 1);
}

TEST_F(RecordingPathsTest, TwoPointPathIsALineWhateverTheMode) {
  for (int32_t mode : {STROKE, FILL, EOFILL, CLIP}) {
    SCOPED_TRACE(mode);
    TearDown();
    SetUp();
    gCaptureState.mergeWithPrevious = 1;
    CaptureGraphicState state = MakeState(Red());
    TestPath path;
    path.Subpath({{5, 6, 0}, {55, 6, 0}});
    RecordPathOp(mode, &state, path.Get());
    ASSERT_EQ(ObjectCount(), 1);
    const PDFObject* line = Object(0);
    EXPECT_EQ(line->kind, PDF_LINE);
    EXPECT_FLOAT_EQ(line->line.x1, 5);
    EXPECT_FLOAT_EQ(line->line.x2, 55);
    EXPECT_FLOAT_EQ(line->line.lineWidth, 1);
    // MakeState got red as the fill colour and left the stroke black, so the line takes the fill
    // colour even in STROKE mode.
    EXPECT_EQ(line->line.red, 65535);
    EXPECT_EQ(line->line.green, 0);
    EXPECT_EQ(gCaptureState.mergeWithPrevious, 0);
  }
}

TEST_F(RecordingPathsTest, EachSubpathBecomesItsOwnPath) {
  CaptureGraphicState state = MakeState();
  TestPath path;
  path.Subpath({{10, 10, 0}, {30, 10, 0}, {10, 30, 0}, {10, 10, 0}}, true);
  path.Subpath({{200, 10, 0}, {230, 10, 0}});  // a single line: complexity 0
  RecordPathOp(FILL, &state, path.Get());
  // The second subpath stays a PDF_PATH here, although a two-point path on its own becomes a
  // PDF_LINE.
  ASSERT_EQ(CountOfKind(PDF_PATH), 2);
  EXPECT_EQ(Object(0)->path.pathIndex, 0);
  // A path of complexity 0 keeps no outline and no record.
  EXPECT_EQ(Object(1)->path.pathIndex, -1);
  EXPECT_EQ(PathRecords(), 1);
}

TEST_F(RecordingPathsTest, CurveBecomesCurveElementAndCurveItem) {
  CaptureGraphicState state = MakeState();
  TestPath path;
  // The two points marked 1 are the control points and the next is the curve's end, so five points
  // make one curve and one line back.
  path.Subpath({{0, 0, 0}, {10, 0, 1}, {20, 10, 1}, {20, 20, 0}, {0, 0, 0}}, true);
  RecordPathOp(FILL, &state, path.Get());
  ASSERT_EQ(ObjectCount(), 1);
  const PDFObject* object = Object(0);
  ASSERT_EQ(CountHandleRecords(object->path.elements, sizeof(PDFObject)), 2);
  const PDFObject* curve = ObjectAt(object->path.elements, 0);
  EXPECT_EQ(curve->kind, PDF_CURVE);
  EXPECT_FLOAT_EQ(curve->curve.control1X, 10);
  EXPECT_FLOAT_EQ(curve->curve.control2Y, 10);
  EXPECT_FLOAT_EQ(curve->curve.endX, 20);
  const RecPath* record = PathRecordAt(document->paths, 0);
  EXPECT_EQ(record->complexity, 3);

  std::vector<uint8_t> item = {GlyphOp::RRCURVETO};
  // Pairs run from point to point with y turned: (10, 0) to (20, 10) is 10000, -10000, and on to
  // (20, 20) is 0, -10000.
  for (int32_t v : {10000, 0, 10000, -10000, 0, -10000}) AppendValue(&item, v);
  const std::vector<uint8_t> bytes = Bytes(record->outline);
  EXPECT_NE(std::search(bytes.begin(), bytes.end(), item.begin(), item.end()), bytes.end());
}

// Half of width 4 is added on each side: left 10 - 2 = 8, bottom 30 + 2 = 32.
TEST_F(RecordingPathsTest, StrokedPathBoxGrowsByHalfTheLineWidth) {
  CaptureGraphicState state = MakeState();
  state.lineWidth = 4;
  RecordPathOp(STROKE, &state, Triangle(10, 10, 20).Get());
  ASSERT_EQ(ObjectCount(), 1);
  const PDFObject* path = Object(0);
  EXPECT_FLOAT_EQ(path->path.lineWidth, 4);
  EXPECT_FLOAT_EQ(path->path.box.left, 8);
  EXPECT_FLOAT_EQ(path->path.box.bottom, 32);
  const std::vector<uint8_t> bytes = Bytes(PathRecordAt(document->paths, 0)->outline);
  // A stroked path starts with its line settings.
  EXPECT_EQ(bytes.front(), GlyphOp::LINESETUP);
}

TEST_F(RecordingPathsTest, StrokeWidthFollowsTheTransformation) {
  CaptureGraphicState state = MakeState();
  const double ctm[6] = {2, 0, 0, 2, 0, 0};
  std::memcpy(state.ctm, ctm, sizeof ctm);
  state.lineWidth = 1.5;
  TestPath path;
  path.Subpath({{0, 0, 0}, {10, 0, 0}});
  RecordPathOp(STROKE, &state, path.Get());
  EXPECT_FLOAT_EQ(Object(0)->line.lineWidth, 3);
  EXPECT_FLOAT_EQ(Object(0)->line.x2, 20);
}

// For this producer an even-odd clip leaves nothing behind, while a plain clip is recorded as an
// inked fill. A document of the default kind records both as paths without ink.
TEST_F(RecordingPathsTest, DigitalPerformerClipPaths) {
  document->producerKind = kProducerDigitalPerformer;
  CaptureGraphicState state = MakeState();
  RecordPathOp(EOCLIP, &state, Triangle(10, 10, 20).Get());
  EXPECT_EQ(ObjectCount(), 0);
  EXPECT_EQ(PathRecords(), 0);
  EXPECT_EQ(gCaptureState.pathOutline, nullptr);

  RecordPathOp(CLIP, &state, Triangle(100, 10, 20).Get());
  ASSERT_EQ(ObjectCount(), 1);
  EXPECT_EQ(Object(0)->path.drawMode, FILL);
  EXPECT_EQ(PathRecordAt(document->paths, 0)->inked, 1);
}

TEST_F(RecordingPathsTest, MergeFlagFollowsClosedPathsFramesAndLoneLines) {
  CaptureGraphicState state = MakeState();
  RecordPathOp(FILL, &state, Triangle(10, 10, 20).Get());
  EXPECT_EQ(gCaptureState.mergeWithPrevious, 1);
  RecordPathOp(FILL, &state, Rectangle(300, 300, 400, 400).Get());
  EXPECT_EQ(gCaptureState.mergeWithPrevious, 0);
  RecordPathOp(FILL, &state, Triangle(500, 10, 20).Get());
  EXPECT_EQ(gCaptureState.mergeWithPrevious, 1);
  // No path is open at this point, so the move stands alone and clears the flag the triangle had
  // set.
  RecordMoveTo(&state, 0, 0);
  EXPECT_EQ(gCaptureState.mergeWithPrevious, 0);
}

// The line waits in the open path's own list, apart from the page's objects. Ending the page
// discards that list but still keeps the page, hence true with a count of zero.
TEST_F(RecordingPathsTest, PathLeftOpenIsDroppedAtThePageEnd) {
  CaptureGraphicState state = MakeState();
  RecordOpenPath(document, FILL);
  RecordMoveTo(&state, 0, 0);
  RecordLineTo(&state, 10, 0);
  EXPECT_TRUE(EndPageRecord());
  const RecPage* page = PageAt(document->pages, 0);
  EXPECT_EQ(page->objectCount, 0);
  EXPECT_EQ(gCaptureState.pathOutline, nullptr);
}

// The fixture's own member still reaches the page while currentDocument is null, so the count can
// show that neither the path nor the rectangle arrived.
TEST_F(RecordingPathsTest, NothingIsRecordedWithoutADocument) {
  PDFDocument* saved = currentDocument;
  currentDocument = nullptr;
  CaptureGraphicState state = MakeState();
  RecordPathOp(FILL, &state, Triangle(10, 10, 20).Get());
  RecordPathOp(FILL, &state, Rectangle(10, 10, 20, 20).Get());
  currentDocument = saved;
  EXPECT_EQ(ObjectCount(), 0);
}

}  // namespace recording_paths_test
