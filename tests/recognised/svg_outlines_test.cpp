// Glyph and path outlines in an SVG page: contours become path data as
// FreeType walks them, each paint mode of a stream its own path, and a
// malformed or damaged stream is reported without breaking the document.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "pdfcapture/device/capture_services.h"
#include "pdfcapture/outlines/glyph_outline.h"
#include "pdfcapture/outlines/glyph_raster.h"
#include "recognised/svg_outlines.h"
#include "tests/support/test_interface.h"
#include "toolbox/graphics/svg.h"

namespace svg_outlines_test {

// RecordError is a plain function with no object to write to, so what it gets lands in this
// global; SetUp of OutlineTest empties it, or one test would see another's messages.
std::vector<std::string> gLogged;
void RecordError(const char*, long, const char* text) { gLogged.push_back(text); }

// Runs the work inside an SVG document and returns the whole document.
template <typename Work>
std::string InDocument(Work work) {
  // The work writes through the global gSVGState, so it has to run between BeginSVGOutput and
  // WriteSVGFontDefs. The text is copied after the latter, when the closing </svg> is in place,
  // and before DisposeHandle takes the bytes away.
  Handle h = NewHandle(0);
  BeginSVGOutput(h);
  // The counter is global and would otherwise carry on from the document before.
  gSVGState.glyphCounter = 0;
  work();
  WriteSVGFontDefs();
  const std::string text(*h, size_t(GetHandleSize(h)));
  DisposeHandle(h);
  return text;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  // The search resumes one character on, not past the match, so overlapping matches count too:
  // "aa" is found twice in "aaa".
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The values of every d="..." attribute.
std::vector<std::string> PathData(const std::string& svg) {
  // The leading space keeps id="..." from matching, since its d follows an i. The value starts 4
  // characters on, the length of the searched text, and runs to the next quote.
  std::vector<std::string> data;
  for (size_t at = svg.find(" d=\""); at != std::string::npos; at = svg.find(" d=\"", at + 1))
    data.push_back(svg.substr(at + 4, svg.find('"', at + 4) - at - 4));
  return data;
}

// Tests append operators to stream_ through the helpers below, then Run ends the stream and draws
// it into a fresh document. Checks look at the SVG text and at gLogged.
class OutlineTest : public testing::Test {
 protected:
  void SetUp() override {
    // The folders are a process-wide global; TearDown writes this copy back, so a test cannot
    // leave its own behind.
    saved_ = gCaptureFolders;
    DiagnosticHooks::OnError() = RecordError;
    gLogged.clear();
    stream_ = NewGlyphOutline();
  }
  void TearDown() override {
    gCaptureFolders = saved_;
    DisposeHandle(stream_);
  }
  void Op(uint8_t op, std::vector<float> values = {}) {
    // A failed ASSERT in a helper returns from the helper alone; the test is marked as failed but
    // goes on with its next line.
    ASSERT_TRUE(PutOutlineOp(stream_, op, values.data(), int(values.size())));
  }
  void Mode(uint8_t op, uint8_t mode) { ASSERT_TRUE(PutOutlineModeOp(stream_, op, mode)); }
  // The steps are relative and none leads back to the start, so the pen stays at the upper left
  // corner. After Square(0, m) it stands at (0, 10), and the next square counts its x from there.
  void Square(float x, uint8_t mode) {
    Mode(GlyphOp::OPENPATH, mode);
    Op(GlyphOp::RMOVETO, {x, 0});
    Op(GlyphOp::RLINETO, {10, 0});
    Op(GlyphOp::RLINETO, {0, 10});
    Op(GlyphOp::RLINETO, {-10, 0});
    Mode(GlyphOp::CLOSEPATH, mode);
  }
  std::string Run(float scale = 1.0f) {
    // This appends to stream_ itself, so a test calls Run once, after its last operator.
    PutOutlineEnd(stream_);
    return InDocument([&] {
      RunGlyphOutline(reinterpret_cast<const uint8_t*>(*stream_), size_t(GetHandleSize(stream_)), nullptr, scale,
                      100, 200);
    });
  }
  DiagnosticHooks diagnostics_;
  CaptureFolders saved_;
  Handle stream_ = nullptr;
};

TEST_F(OutlineTest, EachPaintModeChangeStartsAPathOfItsOwn) {
  Square(0, 1);
  Square(20, 2);
  const std::string svg = Run();
  EXPECT_EQ(Count(svg, "<use "), 2u) << svg;
  EXPECT_EQ(Count(svg, "<path id="), 2u);
  EXPECT_NE(svg.find("fill-rule=\"nonzero\""), std::string::npos);
  EXPECT_NE(svg.find("fill-rule=\"evenodd\""), std::string::npos);
  // The position given by Run shows up as a transform, which is why the path data in these tests
  // starts at 0 and not at 100, 200.
  EXPECT_NE(svg.find("translate(100 200)"), std::string::npos) << svg;
  EXPECT_TRUE(gLogged.empty());
}

TEST_F(OutlineTest, ContoursOfOneModeShareOnePath) {
  Square(0, 1);
  Square(20, 1);
  const std::string svg = Run();
  EXPECT_EQ(Count(svg, "<use "), 1u) << svg;
  const std::vector<std::string> data = PathData(svg);
  // An ASSERT, because data[0] is read next and would be out of bounds in an empty list.
  ASSERT_EQ(data.size(), 1u);
  // Two contours, the second moved 20 right of the first's end, y down.
  EXPECT_EQ(data[0], "M0.000 0.000L10.000 0.000L10.000 -10.000L0.000 -10.000"
                     "M20.000 -10.000L30.000 -10.000L30.000 -20.000L20.000 -20.000");
}

TEST_F(OutlineTest, AStrokeTakesItsLineSetUpAndScale) {
  Op(GlyphOp::LINESETUP, {3, 1, 2});
  Mode(GlyphOp::OPENPATH, 0);
  Op(GlyphOp::RLINETO, {10, 0});
  Mode(GlyphOp::CLOSEPATH, 0);
  const std::string svg = Run(4);
  EXPECT_NE(svg.find("stroke-width=\"12\""), std::string::npos) << svg;  // 3 units, then shrunk by 4
  EXPECT_NE(svg.find("scale(0.25)"), std::string::npos);
  EXPECT_NE(svg.find("stroke-linecap=\"square\" stroke-linejoin=\"round\""), std::string::npos);
  EXPECT_NE(svg.find("fill='none'"), std::string::npos);
  // The first opening puts the pen's start in the path.
  EXPECT_EQ(PathData(svg), std::vector<std::string>{"M0.000 0.000L10.000 0.000"});
}

TEST_F(OutlineTest, AMalformedOutlineIsACommentOutsideThePathData) {
  Square(0, 1);
  Mode(GlyphOp::OPENPATH, 2);
  Op(GlyphOp::RMOVETO, {50, 0});
  // This leaves a quadratic control point open, and the next operator adds cubic control points
  // straight after it, a mix that no contour can hold.
  Op(GlyphOp::RLINETOOFFCURVE, {5, 5});
  Op(GlyphOp::RRCURVETO, {1, 1, 2, 2, 3, 3});
  Mode(GlyphOp::CLOSEPATH, 2);
  const std::string svg = Run();
  EXPECT_NE(svg.find("<!-- @@!! CUBIC POINT IN CONIC CURVE!!!! -->"), std::string::npos) << svg;
  for (const std::string& d : PathData(svg)) EXPECT_EQ(d.find("@@"), std::string::npos) << d;
  // The good square is still drawn; the bad path is not.
  EXPECT_EQ(Count(svg, "<use "), 1u);
  // Comparing the whole list also proves that the good square logged nothing.
  EXPECT_EQ(gLogged, std::vector<std::string>{"StrokeContour err -1"});
}

TEST_F(OutlineTest, UnknownOpcodesAndCutOperandsAreLoggedAndTheRestDrawn) {
  // Each unknown byte must be skipped alone, without operands. Were 200 taken as an operand of 77,
  // the second message would be absent.
  const uint8_t unknown[] = {77, 200};
  PtrAndHand(unknown, stream_, sizeof unknown);
  Square(0, 1);
  // An item cut short by the end of the bytes: no END follows.
  const uint8_t cut[] = {GlyphOp::RLINETO, 0, 0, 0x27};
  PtrAndHand(cut, stream_, sizeof cut);
  // Run would not do here, as its PutOutlineEnd adds to the stream and the operand would no longer
  // be cut by the end of the bytes.
  const std::string svg = InDocument([&] {
    RunGlyphOutline(reinterpret_cast<const uint8_t*>(*stream_), size_t(GetHandleSize(stream_)), nullptr, 1, 0, 0);
  });
  EXPECT_EQ(Count(svg, "<use "), 1u) << svg;
  // The cut RLINETO adds no message of its own; the two unknown bytes make up the whole list.
  EXPECT_EQ(gLogged, (std::vector<std::string>{"unknown command 77 in glyph", "unknown command 200 in glyph"}));
}

// Damaged streams (bytes changed, cut anywhere) never break the document:
// no path data holds a comment or a number that is none.
TEST_F(OutlineTest, DamagedStreamsLeaveTheDocumentWhole) {
  Square(0, 1);
  Op(GlyphOp::LINESETUP, {2, 1, 1});
  Mode(GlyphOp::OPENPATH, 0);
  Op(GlyphOp::RLINETOOFFCURVE, {5, 5});
  Op(GlyphOp::RLINETOOFFCURVE, {5, -5});
  Op(GlyphOp::RRCURVETO, {1, 2, 3, 4, 5, 6});
  Op(GlyphOp::HVCURVETO, {1, 2, 3, 4});
  // One byte a row: full rows at top and bottom, and just the two outer bits between them, which
  // gives a hollow frame.
  const uint8_t bits[8] = {0xFF, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0xFF};
  ASSERT_TRUE(PutOutlineImage(stream_, 8, 8, 1, bits, sizeof bits));
  Mode(GlyphOp::CLOSEPATH, 0);
  PutOutlineEnd(stream_);
  const std::string original(*stream_, size_t(GetHandleSize(stream_)));
  // The seed is fixed and the C++ standard defines this generator's sequence, so a round number in
  // a failure message leads back to the same bytes.
  std::mt19937 random(44);
  const GlyphMatrix turned{0.5, 0.5, -0.5, 0.5, 3, 4};
  for (int round = 0; round < 2000; ++round) {
    std::string bytes = original;
    const int changes = 1 + int(random() % 6);
    for (int i = 0; i < changes; ++i) bytes[random() % bytes.size()] = char(random() % 256);
    // The new length runs from 0 to the full size, so both an empty stream and an uncut one can
    // occur.
    bytes.resize(random() % (bytes.size() + 1));
    const std::string svg = InDocument([&] {
      // Odd rounds use the matrix and each third round the small scale, so all four pairings come
      // up within six rounds.
      RunGlyphOutline(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), round % 2 ? &turned : nullptr,
                      round % 3 ? 1.0f : 0.25f, 10, 20);
    });
    for (const std::string& d : PathData(svg)) {
      ASSERT_EQ(d.find("@@"), std::string::npos) << round;
      ASSERT_EQ(d.find("nan"), std::string::npos) << round;
      ASSERT_EQ(d.find("inf"), std::string::npos) << round;
    }
    // The closing tag and its line end are 8 characters; damage inside a glyph must not keep the
    // document from being closed.
    ASSERT_EQ(svg.substr(svg.size() - 8), "</svg>\r\n") << round;
  }
}

// ---- Contours to path data ----

struct ContourCase {
  const char* title;
  // Twice as long as tags, which has one entry a point.
  std::vector<float> points;  // x, y pairs
  std::vector<uint8_t> tags;
  // Index of the last point of each contour, inclusive: {1, 3} splits four points into two
  // contours of two.
  std::vector<int32_t> ends;
  int result;
  const char* data;     // path data
  const char* comment;  // written into the document, or null
};

class ContourPathData : public testing::TestWithParam<ContourCase> {};

TEST_P(ContourPathData, FollowsTheFreeTypeWalk) {
  const ContourCase& c = GetParam();
  SvgOutline outline;
  outline.points = c.points;
  outline.tags = c.tags;
  outline.contourEnds = c.ends;
  std::string data;
  int result = 0;
  // The walk writes its error comments into the open SVG document, so it needs one even though the
  // path data comes back in a string.
  const std::string svg = InDocument([&] { result = StrokeContourPathData(outline, &data); });
  EXPECT_EQ(result, c.result);
  // After a failure the string's content is left unchecked, so callers should not count on its
  // being empty.
  if (c.result == 0) { EXPECT_EQ(data, c.data); }
  if (c.comment) {
    EXPECT_NE(svg.find(std::string("<!-- ") + c.comment + " -->\r\n"), std::string::npos) << svg;
  } else {
    EXPECT_EQ(svg.find("@@!!"), std::string::npos);
  }
}

// One-letter names let the tags in the table be read against their x, y pairs.
constexpr uint8_t Q = kSvgControlQuadratic, O = kSvgOnCurve, C = kSvgControlCubic;

// Worked cases: controls (10,0) and (10,10) in a row get an on-curve point halfway, at (10,5). If
// the first and last points are both controls, (0,0) and (10,10), the contour starts at their
// middle (5,5) and closes there with z. If only the first is a control, the walk starts from the
// last point, which is then not drawn again.
INSTANTIATE_TEST_SUITE_P(
    Contours, ContourPathData,
    testing::Values(
        ContourCase{"OnCurveOnly", {0, 0, 10, 0, 10, 10}, {O, O, O}, {2}, 0, "M0.000 0.000L10.000 0.000L10.000 10.000",
                    nullptr},
        ContourCase{"StartsOnAControlPointAfterAnOnCurveLast",
                    {0, 0, 10, 0, 10, 10, 0, 10}, {Q, O, O, O}, {3}, 0,
                    "M0.000 10.000Q0.000 0.000 10.000 0.000L10.000 10.000", nullptr},
        ContourCase{"StartsOnAControlPointAfterAControlLast",
                    {0, 0, 10, 0, 10, 10}, {Q, O, Q}, {2}, 0,
                    "M5.000 5.000Q0.000 0.000 10.000 0.000Q10.000 10.000 5.000 5.000z", nullptr},
        ContourCase{"TwoControlsMeetHalfway",
                    {0, 0, 10, 0, 10, 10, 0, 10}, {O, Q, Q, O}, {3}, 0,
                    "M0.000 0.000Q10.000 0.000 10.000 5.000Q10.000 10.000 0.000 10.000", nullptr},
        ContourCase{"CubicBackToTheStart", {0, 0, 5, 0, 5, 5}, {O, C, C}, {2}, 0,
                    "M0.000 0.000C5.000 0.000 5.000 5.000 0.000 0.000z", nullptr},
        ContourCase{"TwoContours", {0, 0, 1, 0, 5, 5, 6, 5}, {O, O, O, O}, {1, 3}, 0,
                    "M0.000 0.000L1.000 0.000M5.000 5.000L6.000 5.000", nullptr},
        ContourCase{"CubicAtTheStart", {0, 0, 5, 0, 5, 5}, {C, C, O}, {2}, -1, "", nullptr},
        ContourCase{"CubicInAQuadraticRun", {0, 0, 5, 0, 5, 5, 9, 9}, {O, Q, C, O}, {3}, -1, "",
                    "@@!! CUBIC POINT IN CONIC CURVE!!!!"},
        ContourCase{"CubicOverTheContour", {0, 0, 5, 0, 5, 5}, {O, O, C}, {2}, -1, "",
                    "@@!! CUBIC POINT OVER CONTOUR!!!!"}),
    [](const testing::TestParamInfo<ContourCase>& info) { return info.param.title; });

}  // namespace svg_outlines_test
