// Pictures converted to SVG: the three variants read alike, frames map
// onto page boxes of the page strip, state opcodes reach the elements,
// outline and Unicode text comments replace what follows them, and broken
// pictures end the page cleanly.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/toolbox_graphics/colors_test_palette.h"
#include "tests/toolbox_graphics/pict_builder.h"
#include "toolbox/graphics/colors.h"
#include "toolbox/graphics/offscreen.h"
#include "toolbox/graphics/pictures.h"
#include "toolbox/graphics/svg.h"

namespace svgtest {
bool ToolAvailable(const char* name);
int RunTool(const std::vector<std::string>& arguments);
std::string MakeTempFolder();
void RemoveTempFolder(const std::string& folder);
bool WriteTextFile(const std::string& path, const std::string& text);
}  // namespace svgtest

namespace svg_picture_walk_test {

using pictbuild::PictBuilder;
using pictbuild::Variant;

// The search resumes one character after each hit, so overlapping matches are counted too.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The body written by draw in an open document (the document is closed).
std::string Body(const std::function<void()>& draw) {
  // The order is fixed: graphics set up, document opened on an empty handle, drawing, copy, close,
  // dispose. The handle belongs to this function and must outlive WriteSVGFontDefs, which still
  // works on the open document.
  PrepareGraphics();
  Handle output = NewHandleGuarded(0);
  BeginSVGOutput(output);
  draw();
  // Copied while the document is still open, so what WriteSVGFontDefs adds at the end stays out of
  // the body. The length comes from the output state, not from the size of the handle.
  std::string text(*gSVGState.output.handle, size_t(gSVGState.output.length));
  WriteSVGFontDefs();
  DisposeHandleGuarded(output);
  return text;
}

// One picture walked onto a page box of width x height.
std::string Walk(const std::vector<uint8_t>& bytes, float width, float height, bool* accepted = nullptr) {
  PicHandle pic = pictbuild::ToHandle(bytes);
  std::string body = Body([&] {
    // Rectangles are given as top, left, bottom, right, so height comes before width here.
    RectF page{0, 0, height, width};
    bool result = WalkPictToSVG(pic, &page);
    if (accepted != nullptr) *accepted = result;
  });
  DisposeHandleGuarded(pic);
  return body;
}

// The whole document of one page, as the picture-svg command writes it.
std::string Document(const std::vector<uint8_t>& bytes, int width, int height) {
  // Unlike Body, this keeps everything: the text is copied only after WriteSVGFontDefs has
  // finished the document, and its length is then the size of the handle.
  PrepareGraphics();
  PicHandle pic = pictbuild::ToHandle(bytes);
  Handle output = NewHandleGuarded(0);
  BeginSVGOutput(output);
  ConvertPictureToSVG(pic, float(width), float(height));
  // The root element is printed after the page, yet it has to open the document.
  // SVGPrependLineToDefs must therefore follow this line directly, before anything else is
  // printed, and WriteSVGFontDefs must come last.
  SVGPrintf("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\r\n"
            "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
            "version=\"1.1\" width=\"%d\" height=\"%d\">",
            width, height);
  SVGPrependLineToDefs();
  WriteSVGFontDefs();
  std::string text(*output, size_t(GetHandleSize(output)));
  DisposeHandleGuarded(output);
  DisposeHandleGuarded(pic);
  return text;
}

// Top, left, bottom, right. On a 100 x 100 page this frame gives a scale of 1, so picture
// coordinates can be read unchanged in the expected SVG.
constexpr Rect kFrame100{0, 0, 100, 100};

// Data of a Unicode text comment: the angle, then the UTF-16 units, both low byte first and
// without a terminator. Angle 30 with U+2192 gives the bytes 1E 00 92 21.
std::vector<uint8_t> Utf16LE(const std::u16string& text, uint16_t angle) {
  std::vector<uint8_t> data{uint8_t(angle), uint8_t(angle >> 8)};
  for (char16_t u : text) {
    data.push_back(uint8_t(u));
    data.push_back(uint8_t(u >> 8));
  }
  return data;
}

// The bytes of the string without a terminating zero; the comment's own length tells where the
// text ends.
std::vector<uint8_t> Ascii(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// ---- Variants ----

// The same drawing in each variant; only the byte order of operands (and
// of version 1, the opcode width) differs.
std::vector<uint8_t> SampleDrawing(Variant variant) {
  PictBuilder b(variant, kFrame100);
  // Three 16-bit components, of which the page shows the high bytes: 0x1234, 0x5678 and 0x9ABC
  // become #12569A.
  b.Op(opRGBFgCol);
  b.Word(0x1234);
  b.Word(0x5678);
  b.Word(0x9ABC);
  b.Op(opPnSize);
  // Points are written vertical first: this pen is 2 high and 3 wide.
  b.PointOperand(2, 3);
  b.Op(0x31);  // paintRect
  b.RectOperand(Rect{10, 20, 30, 60});
  b.Op(opOvSize);
  b.PointOperand(8, 6);
  b.Op(0x41);  // paintRRect
  b.RectOperand(Rect{40, 20, 60, 60});
  b.Op(opLine);
  b.PointOperand(70, 10);
  b.PointOperand(90, 80);
  b.Op(opLongText);
  b.PointOperand(95, 5);
  b.Text("Abc");
  b.Op(0x71);  // paintPoly
  // The polygon's size counts its own word: 2 for the size, 8 for the box and 3 points of 4 bytes
  // make 22. It has to change when points are added or removed.
  b.Word(22);
  b.RectOperand(Rect{5, 70, 25, 95});
  b.PointOperand(5, 70);
  b.PointOperand(25, 95);
  b.PointOperand(25, 70);
  // A one-bit image of 64 x 2, rows packed: their counts are big-endian bytes in every variant.
  b.Op(opPackBitsRect);
  // Bytes in one row: 64 pixels of one bit each make 8. The bounds, source and destination
  // rectangles follow, then the transfer mode.
  b.Word(8);
  b.RectOperand(Rect{0, 0, 2, 64});
  b.RectOperand(Rect{0, 0, 2, 64});
  b.RectOperand(Rect{80, 10, 82, 74});
  b.Word(0);
  // One PackBits row: 2 bytes follow the count, and 0xF9 repeats the next byte 257 - 249 = 8
  // times, which fills the row's 8 bytes exactly.
  for (int row = 0; row < 2; ++row) b.Raw({2, 0xF9, 0xAA});
  return b.Finish();
}

// Version 2 serves as the reference. The other two bodies are compared with it as whole strings,
// so a difference in order or number format fails as well; the searches after that pin down the
// values themselves.
TEST(PictureVariantsToSVG, EveryVariantGivesTheSameElements) {
  std::string version2 = Walk(SampleDrawing(Variant::kVersion2), 100, 100);
  EXPECT_EQ(Walk(SampleDrawing(Variant::kOwn), 100, 100), version2);
  EXPECT_EQ(Walk(SampleDrawing(Variant::kVersion1), 100, 100), version2);
  // From the rectangle 10, 20, 30, 60: x is the left edge 20, y the top 10, the width 60 - 20 = 40
  // and the height 30 - 10 = 20.
  EXPECT_NE(version2.find("<rect x=\"20\" y=\"10\" width=\"40\" height=\"20\""), std::string::npos) << version2;
  EXPECT_NE(version2.find("fill:#12569A"), std::string::npos) << version2;
  EXPECT_NE(version2.find(">Abc</text>"), std::string::npos) << version2;
  // The polygon's points were written vertical first, so (5, 70) comes out as x 70, y 5.
  EXPECT_NE(version2.find("M70 5.00L95 25.00L70 25.00z"), std::string::npos) << version2;
  EXPECT_EQ(Count(version2, "<image "), 1u) << version2;
  EXPECT_NE(version2.find("<!-- TalvexPageEnd -->"), std::string::npos);
}

// The recorder stores colours in the own variant's operand order: the page
// shows the colour that was drawn.
TEST(PictureVariantsToSVG, RecordedColoursComeOutAsDrawn) {
  // Needed before NewGWorld; the call inside Walk comes too late for the recording.
  PrepareGraphics();
  GWorldPtr world = NewGWorld(50, 50, 24);
  ASSERT_NE(world, nullptr);
  // The old port is put back before the world is disposed of, so the current port never points at
  // a world that is gone.
  GrafPtr saved = GetPort();
  SetPort(world);
  Rect frame{0, 0, 50, 50};
  // Drawing calls made in the current port between OpenPicture and ClosePicture go into the
  // picture, so both the colour and the rectangle must be set in between.
  PicHandle pic = OpenPicture(&frame);
  RGBColor colour{0x1234, 0x5678, 0x9ABC};
  RGBForeColor(&colour);
  Rect r{10, 10, 20, 20};
  PaintRect(&r);
  ClosePicture();
  SetPort(saved);
  DisposeGWorld(world);
  // The recorded picture is turned into bytes and walked from a second handle made by Walk, so
  // this one still has to be disposed of here.
  std::string body = Walk(pictbuild::FromHandle(pic), 50, 50);
  DisposeHandleGuarded(pic);
  EXPECT_NE(body.find("fill:#12569A"), std::string::npos) << body;
}

// ---- Frames, pages and scales ----

TEST(PictureFramesToSVG, FrameScalesOntoThePageBox) {
  // The frame is 50 high and 100 wide, the page 200 x 200: vertical sizes grow by 4 and horizontal
  // ones by 2. The 1 x 3 pen therefore becomes 4 high and 6 wide, and the 20 x 10 corner oval
  // becomes 80 x 20, whose halves are the radii 40 and 10. The top edge is then 200 - 2 x 10 = 180
  // long.
  PictBuilder b(Variant::kVersion2, Rect{0, 0, 50, 100});
  b.Op(opPnSize);
  b.PointOperand(1, 3);
  b.Op(opOvSize);
  b.PointOperand(20, 10);
  b.Op(0x41);
  b.RectOperand(Rect{0, 0, 50, 100});
  std::vector<uint8_t> bytes = b.Finish();
  PicHandle pic = pictbuild::ToHandle(bytes);
  float penWidth = 0, penHeight = 0, stroke = 0;
  std::string body = Body([&] {
    RectF page{0, 0, 200, 200};
    WalkPictToSVG(pic, &page);
    // Read inside the drawing function, right after the walk, because Body closes the document
    // afterwards and the state need not survive that.
    penWidth = gSVGState.penWidth;
    penHeight = gSVGState.penHeight;
    stroke = gSVGState.strokeWidth;
  });
  DisposeHandleGuarded(pic);
  EXPECT_FLOAT_EQ(penHeight, 4);
  EXPECT_FLOAT_EQ(penWidth, 6);
  EXPECT_FLOAT_EQ(stroke, 6);
  // Corner radii 40 (vertical) and 10 (horizontal).
  EXPECT_NE(body.find("M 10 0.00 l 180 0 q 10 0 10 40.00"), std::string::npos) << body;
}

TEST(PictureFramesToSVG, ExtendedHeaderSourceRectangleIsTheFrame) {
  // The source is 10 high and 20 wide, so the 40 x 20 page doubles it, and its corner at (10, 10)
  // moves to the page's origin. Were the 72 x 72 frame used instead, the same rectangle would
  // neither start at 0 nor fill the page.
  Rect source{10, 10, 20, 30};
  PictBuilder b(Variant::kVersion2, Rect{0, 0, 72, 72}, &source);
  b.Op(0x31);
  b.RectOperand(Rect{10, 10, 20, 30});
  std::string body = Walk(b.Finish(), 40, 20);
  EXPECT_NE(body.find("<rect x=\"0\" y=\"0\" width=\"40\" height=\"20\""), std::string::npos) << body;
}

// The second page starts where the first one ends, at x 300, and reaches 300 + 200 = 500. The
// strip is as wide as both pages together and as high as the taller one, 150. The start marker
// gives left, top, right and bottom.
TEST(PictureFramesToSVG, PagesStandSideBySide) {
  PictBuilder b(Variant::kVersion2, kFrame100);
  b.Op(0x31);
  b.RectOperand(kFrame100);
  PicHandle pic = pictbuild::ToHandle(b.Finish());
  RectF strip{};
  std::string body = Body([&] {
    // Both conversions run in one open document, since the strip grows only while that document
    // lasts.
    EXPECT_TRUE(ConvertPictureToSVG(pic, 300, 100));
    EXPECT_TRUE(ConvertPictureToSVG(pic, 200, 150));
    // The strip is asked for before Body closes the document.
    strip = GetSVGPageStrip();
  });
  EXPECT_NE(body.find("<!-- TalvexPageStart 0 0 300 100 -->"), std::string::npos) << body;
  EXPECT_NE(body.find("<!-- TalvexPageStart 300 0 500 150 -->"), std::string::npos) << body;
  EXPECT_NE(body.find("<rect x=\"300\" y=\"0\" width=\"200\" height=\"150\""), std::string::npos) << body;
  EXPECT_FLOAT_EQ(strip.right, 500);
  EXPECT_FLOAT_EQ(strip.bottom, 150);
  // A new document starts a new strip.
  std::string next = Body([&] { ConvertPictureToSVG(pic, 300, 100); });
  EXPECT_NE(next.find("<!-- TalvexPageStart 0 0 300 100 -->"), std::string::npos) << next;
  DisposeHandleGuarded(pic);
}

// ---- State opcodes ----

TEST(PictureStateToSVG, ClassicColoursAndFontNames) {
  // Each case writes some state opcodes ahead of a one-letter text, and the expected fragment has
  // to appear in the element of that text.
  struct Case {
    const char* name;
    std::function<void(PictBuilder&)> state;
    const char* expected;
  };
  // The classic colours are fixed numbers: 205 is QuickDraw's red and 33 comes out black. A font
  // number without a recorded name gets a built-in family list, as 22 does.
  const Case cases[] = {
      {"classic red", [](PictBuilder& b) { b.Op(opFgColor); b.Long(205); }, "fill=\"#FF0000\""},
      {"classic unknown", [](PictBuilder& b) { b.Op(opFgColor); b.Long(33); }, "fill=\"#000000\""},
      {"font name with a tilde",
       [](PictBuilder& b) {
         b.Op(opFontName);
         // The size of the font name record: 2 for the font number, 1 for the name's length byte
         // and 6 for its characters. The leading tilde is dropped from the family.
         b.Word(9);
         b.Word(300);
         b.Text("~Times");
         // The name record only ties the name to number 300; the text is drawn in that font once
         // this opcode selects the number.
         b.Op(opTxFont);
         b.Word(300);
       },
       "font-family:Times;"},
      {"classic font number", [](PictBuilder& b) { b.Op(opTxFont); b.Word(22); },
       "font-family:Courier,Courier New,mono,sans-serif;"},
      {"text size scaled", [](PictBuilder& b) { b.Op(opTxSize); b.Word(10); }, "font-size:20px;"},
  };
  // The 100 x 100 frame goes onto a 200 x 200 page, so the text size 10 comes out as 20px.
  for (const Case& c : cases) {
    PictBuilder b(Variant::kVersion2, kFrame100);
    c.state(b);
    b.Op(opLongText);
    b.PointOperand(50, 10);
    b.Text("x");
    std::string body = Walk(b.Finish(), 200, 200);
    EXPECT_NE(body.find(c.expected), std::string::npos) << c.name << "\n" << body;
  }
}

// Angles are in degrees, from 0 at the top and clockwise when positive. 0x61 gives a closed wedge
// through the centre, 0x60 an open curve. The open one runs at radius 49.5, half of the one-unit
// pen inside the oval.
TEST(PictureShapesToSVG, ArcsAreCurvesOrWedgesOfTheirOval) {
  struct Case {
    uint16_t opcode;
    int16_t start, angle;
    const char* expected;  // null: nothing drawn
  };
  // Each curve is written as two arcs meeting at the middle angle: for 0 to 90 that is 45 degrees,
  // x = 50 + 50 x 0.7071 = 85.36 and y = 50 - 35.36 = 14.64. The full circle depends on this, as
  // an SVG arc that ends at its own start draws nothing. A negative angle turns the sweep flag to
  // 0.
  const Case cases[] = {
      {0x61, 0, 90, "<path d=\"M 50 50 L 50 0.00 A 50 50 0 0 1 85.36 14.64 A 50 50 0 0 1 100 50.00 z\""},
      {0x60, 90, -180, "<path d=\"M 99.5 50.00 A 49.5 49.5 0 0 0 50 0.50 A 49.5 49.5 0 0 0 0.5 50.00\""},
      {0x61, 0, 360, " A 50 50 0 0 1 50 100.00 A 50 50 0 0 1 50 0.00 z\""},
      {0x61, 30, 0, nullptr},
  };
  for (const Case& c : cases) {
    PictBuilder b(Variant::kVersion2, kFrame100);
    b.Op(c.opcode);
    b.RectOperand(kFrame100);
    b.Word(c.start);
    b.Word(c.angle);
    std::string body = Walk(b.Finish(), 100, 100);
    if (c.expected == nullptr) {
      EXPECT_EQ(body.find("<path"), std::string::npos) << body;
    } else {
      EXPECT_NE(body.find(c.expected), std::string::npos) << c.start << " " << c.angle << "\n" << body;
    }
    // An arc of angle 0 draws nothing, but it still counts as a handled opcode and leaves no such
    // remark in the page.
    EXPECT_EQ(body.find("not implemented"), std::string::npos) << body;
  }
}

// Each value stands between two rectangles: the first must be drawn and the second not. The page
// end marker is still written, which tells a picture that ended from one that was rejected.
TEST(PictureStateToSVG, EndingOpcodesStopTheDrawing) {
  for (uint16_t end : {uint16_t(0x0088), uint16_t(0x0035), uint16_t(0x00FF), uint16_t(0x0C01)}) {
    PictBuilder b(Variant::kVersion2, kFrame100);
    b.Op(0x31);
    b.RectOperand(Rect{0, 0, 10, 10});
    b.Op(end);
    b.Op(0x31);
    b.RectOperand(Rect{20, 20, 30, 30});
    std::string body = Walk(b.Finish(), 100, 100);
    EXPECT_EQ(Count(body, "<rect "), 1u) << std::hex << end << "\n" << body;
    EXPECT_NE(body.find("<!-- TalvexPageEnd -->"), std::string::npos);
  }
}

// ---- Comments ----

TEST(PictureCommentsToSVG, UnicodeTextReplacesTheNextTextOnly) {
  PictBuilder b(Variant::kOwn, kFrame100);
  b.LongComment(kCommentUnicodeText, Utf16LE(u"\u00E9\u2192", 30));
  b.Op(opLongText);
  b.PointOperand(50, 10);
  b.Text("e>");
  // Moves 20 to the right of where the previous text started, not of where it ended: 10 + 20 = 30,
  // at the same height 50.
  b.Op(opDHText);
  b.Byte(20);
  b.Text("plain");
  std::string body = Walk(b.Finish(), 100, 100);
  // The body is cut at the second text element, so a rotation found in it can't be mistaken for
  // one belonging to the first.
  size_t first = body.find("<text ");
  size_t second = body.find("<text ", first + 1);
  ASSERT_NE(second, std::string::npos) << body;
  std::string rotated = body.substr(first, second - first);
  std::string plain = body.substr(second);
  // The angle changes sign because SVG turns clockwise for positive values. The centre is the
  // text's own position, x 10 and y 50.
  EXPECT_NE(rotated.find("transform=\"rotate(-30 10 50)\""), std::string::npos) << rotated;
  // U+00E9 and U+2192 in UTF-8, two and three bytes long.
  EXPECT_NE(rotated.find(">\xC3\xA9\xE2\x86\x92</text>"), std::string::npos) << rotated;
  EXPECT_EQ(plain.find("rotate"), std::string::npos) << plain;
  EXPECT_NE(plain.find("x=\"30\" y=\"50\""), std::string::npos) << plain;
  EXPECT_NE(plain.find(">plain</text>"), std::string::npos) << plain;
}

// Builds the text of a START comment. The count isn't worked out here, so the caller must pass one
// that agrees with the list: six numbers, or three points, for each segment, and a space after the
// last.
std::string OutlineStart(int kind, const std::string& segments, int count) {
  return "START 256 " + std::to_string(kind) + " 1 0 2 4.0000 " + std::to_string(count) + " " + segments;
}

TEST(PictureCommentsToSVG, OutlineIsOnePathInPlaceOfItsLines) {
  // Three segments for the corners (10, 10), (90, 10) and (90, 90). All three points of a segment
  // coincide, so the control points lie on the corners and the curves are straight.
  const std::string square = "10 10 10 10 10 10 90 10 90 10 90 10 90 90 90 90 90 90 ";
  struct Case {
    int kind;
    const char* style;  // null: no path at all
    bool closed;
  };
  // Kind 0 is filled and closed, 1 stroked and open, 2 stroked and closed. Kind 7 gives no path,
  // yet the lines between its START and STOP are still left out.
  const Case cases[] = {
      {0, "fill:#000000; fill-rule:nonzero", true},
      {1, "fill:none; stroke:#000000", false},
      {2, "fill:none; stroke:#000000", true},
      {7, nullptr, false},
  };
  for (const Case& c : cases) {
    PictBuilder b(Variant::kVersion2, kFrame100);
    b.LongComment(kCommentAntialiasedPath, Ascii(OutlineStart(c.kind, square, 3)));
    // These two lines stand between START and STOP and have to give way to the outline.
    b.Op(opLine);
    b.PointOperand(10, 10);
    b.PointOperand(90, 90);
    b.Op(opShortLineFrom);
    b.Raw({5, 5});
    b.LongComment(kCommentAntialiasedPath, Ascii("STOP"));
    b.Op(opLine);
    b.PointOperand(0, 0);
    b.PointOperand(0, 50);
    std::string body = Walk(b.Finish(), 100, 100);
    // Only the line after STOP is drawn.
    EXPECT_EQ(Count(body, "<path d=\"M "), 1u) << c.kind << "\n" << body;
    // Line elements have a space after the M and outlines have none, which is how the two counts
    // are told apart.
    EXPECT_EQ(Count(body, "<path d=\"M10 10.00C"), c.style ? 1u : 0u) << c.kind << "\n" << body;
    if (c.style == nullptr) continue;
    EXPECT_NE(body.find(c.style), std::string::npos) << c.kind << "\n" << body;
    // Only closed outlines end in Z. The search covers the whole body, which works because the
    // line drawn after STOP has no Z.
    EXPECT_EQ(body.find("Z\"") != std::string::npos, c.closed) << c.kind << "\n" << body;
  }
}

// A long outline comes in several START comments: every segment reaches
// the one path.
TEST(PictureCommentsToSVG, OutlineSplitOverCommentsKeepsAllSegments) {
  PictBuilder b(Variant::kVersion2, kFrame100);
  b.LongComment(kCommentAntialiasedPath, Ascii(OutlineStart(1, "10 10 10 10 10 10 20 20 20 20 20 20 ", 2)));
  b.LongComment(kCommentAntialiasedPath, Ascii(OutlineStart(1, "30 30 30 30 30 30 40 40 40 40 40 40 ", 2)));
  b.LongComment(kCommentAntialiasedPath, Ascii("STOP"));
  std::string body = Walk(b.Finish(), 100, 100);
  EXPECT_EQ(Count(body, "<path "), 1u) << body;
  // Four segments make a start point and three curves. The middle curve, from 20 to 30, joins the
  // last segment of one comment to the first of the next. The quote right after 40.00 shows that
  // kind 1 stays open.
  EXPECT_NE(body.find("C10 10 20 20 20 20.00C20 20 30 30 30 30.00C30 30 40 40 40 40.00\""), std::string::npos) << body;
}

// ---- Pictures that are not accepted ----

TEST(PictureRejectionsToSVG, UnknownKindsBadVersionsAndEmptyFrames) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* alert;  // null: none
  };
  std::vector<uint8_t> unknown = PictBuilder(Variant::kVersion2, kFrame100).Finish();
  // The first word after the 2-byte size and the 8-byte frame tells the kind of picture. 0x1234 is
  // 4660, the number expected in the alert.
  unknown[10] = 0x12;
  unknown[11] = 0x34;
  std::vector<uint8_t> badVersion = PictBuilder(Variant::kVersion2, kFrame100).Finish();
  // The byte after that opcode is the version number, so the picture is still recognised as
  // version 2 and then refused.
  badVersion[12] = 0x01;
  // The empty frame has top and bottom both at 10 and is refused without an expected alert. In the
  // four-byte picture the kind lies past the end and is reported as 0.
  const Case cases[] = {
      {"unknown first word", unknown, "Type de PICT inconnu : 4660"},
      {"bad version", badVersion, "PICT 2: Bad version"},
      {"empty frame", PictBuilder(Variant::kVersion2, Rect{10, 10, 10, 50}).Finish(), nullptr},
      {"too short", std::vector<uint8_t>{0, 8, 0, 0}, "Type de PICT inconnu : 0"},
  };
  for (const Case& c : cases) {
    // Starts as true, so the check below passes only if the walk really returned false.
    bool accepted = true;
    // Alerts go to the standard error stream. Each capture has to be fetched before the next case
    // starts another.
    testing::internal::CaptureStderr();
    std::string body = Walk(c.bytes, 100, 100, &accepted);
    std::string alerts = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(accepted) << c.name;
    // The start marker is written before the picture is judged; a rejected picture leaves it
    // without an end marker.
    EXPECT_NE(body.find("TalvexPageStart"), std::string::npos) << c.name;
    EXPECT_EQ(body.find("TalvexPageEnd"), std::string::npos) << c.name;
    if (c.alert != nullptr) {
      EXPECT_NE(alerts.find(c.alert), std::string::npos) << c.name << ": " << alerts;
    }
    // A rejected picture must not leave the pen switched on for whatever is drawn next.
    EXPECT_FALSE(gSVGState.quickDrawPen) << c.name;
  }
}

// ---- Broken pictures ----

// Every document must still be well formed: checked with xmllint in one
// run when it is there, else by its closing lines.
void ExpectWellFormed(const std::vector<std::string>& documents, const char* what) {
  for (const std::string& d : documents) {
    // Keeps the subtraction below from wrapping round; the closing tag with its line end is
    // exactly 8 characters.
    ASSERT_GE(d.size(), 8u);
    EXPECT_EQ(d.substr(d.size() - 8), "</svg>\r\n") << what;
    EXPECT_EQ(Count(d, "<g "), Count(d, "</g>")) << what;
  }
  if (!svgtest::ToolAvailable("xmllint")) return;
  std::string folder = svgtest::MakeTempFolder();
  ASSERT_FALSE(folder.empty());
  // All documents go to a single xmllint process, because starting one for each cut of a picture
  // would be slow.
  std::vector<std::string> command{"xmllint", "--noout"};
  for (size_t i = 0; i < documents.size(); ++i) {
    std::string path = folder + "/d" + std::to_string(i) + ".svg";
    ASSERT_TRUE(svgtest::WriteTextFile(path, documents[i]));
    command.push_back(path);
  }
  EXPECT_EQ(svgtest::RunTool(command), 0) << what;
  svgtest::RemoveTempFolder(folder);
}

// The picture is cut at every length from 0 to its full size, so each opcode, operand and comment
// is broken off at every possible place. The page must close all its elements each time.
TEST(BrokenPicturesToSVG, PictureCutAtEveryByte) {
  std::vector<uint8_t> full = SampleDrawing(Variant::kOwn);
  PictBuilder extra(Variant::kOwn, kFrame100);
  extra.LongComment(kCommentUnicodeText, Utf16LE(u"\u00E9", 10));
  extra.Op(opClip);
  // The region size counts itself: 2 for this word and 8 for the box, which is a plain rectangle.
  extra.Word(10);
  extra.RectOperand(Rect{0, 0, 50, 50});
  extra.LongComment(kCommentAntialiasedPath, Ascii(OutlineStart(0, "1 1 1 1 1 1 9 9 9 9 9 9 ", 2)));
  extra.Op(opFontName);
  // 2 for the font number, 1 for the length byte and 8 characters.
  extra.Word(11);
  extra.Word(400);
  // Quote, angle brackets and a byte that is not ASCII would break the attribute if they were
  // copied as they are. The literal is split because the d would otherwise be read as part of the
  // hex escape.
  extra.Text("~\"<B\xE9" "d>;");
  extra.Op(opTxFont);
  extra.Word(400);
  extra.Op(opLongText);
  extra.PointOperand(20, 20);
  // Markup characters and a control character that XML 1.0 doesn't allow, not even as a reference.
  extra.Text("<&>\x01");
  std::vector<uint8_t> tail = extra.Finish();
  full.pop_back();
  full.pop_back();  // the first part's OpEndPic
  // Skips the second picture's 40 header bytes, so its opcodes follow the first part's directly
  // and its end opcode closes the joined picture.
  full.insert(full.end(), tail.begin() + 40, tail.end());
  std::vector<std::string> documents;
  // The last round, with cut equal to the size, converts the whole picture.
  for (size_t cut = 0; cut <= full.size(); ++cut)
    documents.push_back(Document(std::vector<uint8_t>(full.begin(), full.begin() + long(cut)), 100, 100));
  ExpectWellFormed(documents, "cut pictures");
}

TEST(BrokenPicturesToSVG, ShapeSizesPastTheEnd) {
  struct Case {
    const char* name;
    uint16_t opcode;
    uint16_t size;
  };
  // After the size word come only 14 bytes and the end opcode. The first three sizes reach far
  // beyond them, 4 is less than the 10 that a size word and a box need, and 10 leaves no room for
  // points.
  const Case cases[] = {
      {"region", 0x81, 0xFFFF}, {"polygon", 0x71, 0x7FFF}, {"clip", opClip, 5000},
      {"clip shorter than its box", opClip, 4}, {"polygon without points", 0x70, 10},
  };
  std::vector<std::string> documents;
  for (const Case& c : cases) {
    PictBuilder b(Variant::kVersion2, kFrame100);
    b.Op(c.opcode);
    b.Word(c.size);
    b.RectOperand(Rect{0, 0, 50, 50});
    b.Raw({0, 10, 0, 2, 0, 8});
    std::string d = Document(b.Finish(), 100, 100);
    // A wrong size ends the drawing but not the page: the end marker must still come out.
    EXPECT_NE(d.find("TalvexPageEnd"), std::string::npos) << c.name;
    documents.push_back(d);
  }
  ExpectWellFormed(documents, "shape sizes");
}

// The insets run through 0 to 49 again and again, so 100000 clips have only 50 different shapes.
// Every change opens a group of its own but refers to a shared definition, and the check at the
// end shows that the groups are closed again.
TEST(BrokenPicturesToSVG, ManyClipChangesShareTheirDefinitions) {
  PictBuilder b(Variant::kVersion2, Rect{0, 0, 200, 200});
  for (int i = 0; i < 100000; ++i) {
    int16_t inset = int16_t(i % 50);
    b.Op(opClip);
    b.Word(10);
    b.RectOperand(Rect{inset, inset, int16_t(200 - inset), int16_t(200 - inset)});
  }
  b.Op(0x31);
  b.RectOperand(Rect{0, 0, 200, 200});
  std::vector<uint8_t> bytes = b.Finish();
  std::string d = Document(bytes, 200, 200);
  EXPECT_EQ(Count(d, "<clipPath "), 50u);
  EXPECT_EQ(Count(d, "<g style=\"clip-path"), 100000u);
  ExpectWellFormed({d}, "many clips");
}

}  // namespace svg_picture_walk_test
