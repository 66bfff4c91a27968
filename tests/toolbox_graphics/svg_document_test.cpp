// The SVG document: id prefixes, the shape primitives and their styles,
// gradients, clip caching, embedded images, and whole documents checked by
// xmllint and rsvg-convert.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "tests/toolbox_graphics/colors_test_palette.h"
#include "toolbox/graphics/images.h"
#include "toolbox/graphics/svg.h"

namespace svgtest {
std::string AssembleDocument(const std::function<void()>& draw, int width, int height);
bool CheckersAvailable();
std::string CheckDocument(const std::string& svg);
}  // namespace svgtest

namespace svg_document_test {

using svgtest::AssembleDocument;

// The body text written by draw, in an open document.
std::string Body(const std::function<void()>& draw) {
  Handle output = NewHandleGuarded(0);
  BeginSVGOutput(output);
  draw();
  std::string text(*gSVGState.output.handle, size_t(gSVGState.output.length));
  WriteSVGFontDefs();
  DisposeHandleGuarded(output);
  return text;
}

// The definitions written by draw (before the document closes).
std::string Definitions(const std::function<void()>& draw) {
  Handle output = NewHandleGuarded(0);
  BeginSVGOutput(output);
  draw();
  std::string text(*gSVGState.definitions.handle, size_t(gSVGState.definitions.length));
  WriteSVGFontDefs();
  DisposeHandleGuarded(output);
  return text;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class SVGDocument : public ::testing::Test {
 protected:
  void SetUp() override {
    gSVGState.quickDrawPen = false;
    gSVGState.opacity = 1.0f;
    gSVGState.fillPattern = nullptr;
  }
};

TEST_F(SVGDocument, PrefixIsFiveAlphabetCharactersAndADash) {
  const std::string alphabet =
      "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz~+";
  for (int i = 0; i < 20; ++i) {
    Handle output = NewHandleGuarded(0);
    BeginSVGOutput(output);
    std::string prefix = gSVGState.idPrefix;
    ASSERT_EQ(prefix.size(), 6u);
    EXPECT_EQ(prefix.substr(0, 5).find_first_not_of(alphabet), std::string::npos) << prefix;
    EXPECT_EQ(prefix[5], '-');
    WriteSVGFontDefs();
    DisposeHandleGuarded(output);
  }
}

TEST_F(SVGDocument, ResetGivesTheDocumentDefaults) {
  Handle output = NewHandleGuarded(0);
  BeginSVGOutput(output);
  EXPECT_EQ(gSVGState.gradientCounter, 1);
  EXPECT_EQ(gSVGState.foreColor, 0x000000u);
  EXPECT_EQ(gSVGState.backColor, 0xFFFFFFu);
  EXPECT_FLOAT_EQ(gSVGState.penWidth, 1.0f);
  EXPECT_FLOAT_EQ(gSVGState.strokeWidth, 1.0f);
  EXPECT_TRUE(gSVGState.gradientHorizontal);
  for (uint8_t row : gSVGState.penPattern.pat) EXPECT_EQ(row, 0xFF);
  WriteSVGFontDefs();
  DisposeHandleGuarded(output);
}

TEST_F(SVGDocument, PatternColourBlendsForeAndBack) {
  Handle output = NewHandleGuarded(0);
  BeginSVGOutput(output);
  gSVGState.foreColor = 0xFF0000;
  gSVGState.backColor = 0x0000FF;
  Pattern solid;
  std::memset(solid.pat, 0xFF, 8);
  Pattern half;
  std::memset(half.pat, 0xAA, 8);
  Pattern none{};
  EXPECT_EQ(PatternColour(&solid), 0xFF0000u);
  EXPECT_EQ(PatternColour(&half), 0x7F007Fu);  // 32 x 255 / 64, truncated
  EXPECT_EQ(PatternColour(&none), 0x0000FFu);
  WriteSVGFontDefs();
  DisposeHandleGuarded(output);
}

struct ShapeCase {
  const char* name;
  std::function<void()> draw;
  const char* expected;
};

TEST_F(SVGDocument, PrimitivesWriteTheirElements) {
  static const SVGPoint triangle[] = {{0, 0}, {10, 5}, {0, 10}};
  static const SVGPoint single[] = {{1, 1}};
  const ShapeCase cases[] = {
      {"line", [] { SVGLine(1, 2, 3.5f, 4); },
       "<path d=\"M 1 2 L 3.5 4\" style=\"fill:none; stroke:#000000; stroke-linecap:butt; "
       "stroke-width:1; opacity:1;\"/>\r\n"},
      {"frame rect", [] { RectF r{10, 20, 30, 60}; SVGFrameRect(&r); },
       "<rect x=\"20\" y=\"10\" width=\"40\" height=\"20\" style=\"fill:none; stroke:#000000; "
       "stroke-linecap:butt; stroke-width:1; opacity:1;\"/>\r\n"},
      {"erase rect", [] { RectF r{0, 0, 2, 2}; SVGEraseRect(&r); },
       "<rect x=\"0\" y=\"0\" width=\"2\" height=\"2\" style=\"fill:#FFFFFF; fill-rule:nonzero; "
       "stroke:none; opacity:1;\"/>\r\n"},
      {"quickdraw frame oval", [] {
         gSVGState.quickDrawPen = true;
         gSVGState.penWidth = gSVGState.penHeight = 2;
         RectF r{0, 0, 10, 10};
         SVGFrameOval(&r);
       },
       "<ellipse cx=\"5\" cy=\"5\" rx=\"3\" ry=\"3\" style="},
      {"round rect radii clamp", [] { RectF r{0, 0, 10, 20}; SVGRoundRect(&r, 1, 50, 50); },
       // Each piece keeps the zeros of the number that ends it.
       "<path d=\"M 10 0.00 l 0 0 q 10 0 10 5.00 l 0 0.00 q 0 5 -10 5.00 l -0 0 q -10 0 -10 "
       "-5.00 l 0 -0.00 q 0 -5 10 -5 z\" style=\"fill:#000000;"},
      {"open polygon frame", [] {
         SVGPoly p{0, 2, 0, 4, 0, 0, 10, 10, 3, triangle};
         SVGPolygon(&p, 0);
       },
       "<path d=\"M0 0.00L5 10.00L10 0.00\" style=\"fill:none; stroke:#000000; "
       "stroke-linecap:butt; stroke-linejoin:round; stroke-miterlimit:4; stroke-width:1; "
       "opacity:1;\"/>\r\n"},
      {"closed polygon fill", [] {
         SVGPoly p{0, 1, 0, 4, 0, 0, 10, 10, 3, triangle};
         SVGPolygon(&p, 1);
       },
       "<path d=\"M0 0.00L5 10.00L10 0.00z\" style=\"fill:#000000; fill-rule:evenodd; "
       "stroke:none; opacity:1;\"/>\r\n"},
      {"polygon of one point", [] {
         SVGPoly p{0, 1, 0, 4, 0, 0, 10, 10, 1, single};
         SVGPolygon(&p, 1);
         SVGErasePolygon(&p);
       },
       ""},
      {"placeholder", [] { RectF r{0, 0, 10, 20}; SVGArcPlaceholder(&r); },
       "<text x=\"10\" y=\"5\" style=\"font-family:sans-serif; font-size:20px;\" "
       "text-anchor=\"middle\" stroke=\"none\" fill=\"#FF0000\">VEMO SVG: DrawArc not "
       "implemented</text>\r\n"},
  };
  for (const ShapeCase& c : cases) {
    SetUp();
    std::string body = Body(c.draw);
    EXPECT_EQ(body.substr(0, std::strlen(c.expected)), c.expected) << c.name;
    if (c.expected[0] == 0) {
      EXPECT_EQ(body, "") << c.name;
    }
  }
}

TEST_F(SVGDocument, BezierPathsCloseWithALastCurve) {
  static const BezierPoint points[] = {{0, 0, -1, 0, 1, 0}, {10, 10, 9, 10, 11, 10}};
  BezierPathRecord rec{0, 0, 0, 1, 4, true, 2, points};
  std::string body = Body([&] { SVGBezierPath(&rec, 1); });
  EXPECT_EQ(body.substr(0, 52), "<path d=\"M0 0.00C1 0 9 10 10 10.00C11 10 -1 0 0 0Z\" ");
  EXPECT_NE(body.find("Z\" style=\"fill:#000000; fill-rule:nonzero;"), std::string::npos);
  BezierPathRecord shortRec{0, 0, 0, 1, 4, false, 1, points};
  EXPECT_EQ(Body([&] { SVGBezierPath(&shortRec, 0); }), "");
}

TEST_F(SVGDocument, EveryGradientUseWritesANewDefinition) {
  std::string defs = Definitions([] {
    RectF r{0, 0, 10, 10};
    gSVGState.gradientStart = RGBColor{0xFF00, 0, 0};
    gSVGState.gradientEnd = RGBColor{0, 0, 0xFFFF};
    SVGGradientFillOval(&r);
    SVGGradientFillOval(&r);
  });
  std::string g1 = std::string("g") + gSVGState.idPrefix + "1";
  EXPECT_EQ(Count(defs, "<linearGradient"), 2u);
  EXPECT_NE(defs.find("x2=\"100%\" y2=\"0%\""), std::string::npos);
  EXPECT_NE(defs.find("stop-color:rgb(255,0,0);stop-opacity:1\"/>"), std::string::npos);
  EXPECT_NE(defs.find("stop-color:rgb(0,0,255)"), std::string::npos);
}

TEST_F(SVGDocument, EqualRegionClipsShareOneDefinition) {
  std::string body, defs, prefix;
  Handle output = NewHandleGuarded(0);
  BeginSVGOutput(output);
  prefix = gSVGState.idPrefix;
  Handle rects = NewHandleGuarded(2 * sizeof(RectF));
  RectF list[2] = {{0, 0, 10, 10}, {200, 200, 210, 210}};  // the second lies outside
  std::memcpy(*rects, list, sizeof list);
  SVGRegion region{30, 0, 0, 210, 210, 0, 0, 0, nullptr, 1234, rects};
  SVGRegion nearly = region;
  nearly.right += 0.004f;
  RectF bounds{0, 0, 100, 100};
  SVGClipRegion(&region, &bounds);
  SVGClipRegion(&nearly, &bounds);
  Rect r{0, 0, 20, 40};
  SVGClipRect(&r, 30, 20, 10);
  body.assign(*gSVGState.output.handle, size_t(gSVGState.output.length));
  defs.assign(*gSVGState.definitions.handle, size_t(gSVGState.definitions.length));
  WriteSVGFontDefs();
  DisposeHandleGuarded(output);
  DisposeHandleGuarded(rects);
  EXPECT_EQ(Count(defs, "<clipPath id=\"c" + prefix + "0\">"), 1u);
  EXPECT_EQ(Count(defs, "<clipPath"), 2u);
  EXPECT_NE(defs.find("<rect x=\"0\" y=\"0\" width=\"0\" height=\"0\"/>"), std::string::npos);
  EXPECT_NE(defs.find("<clipPath id=\"c" + prefix + "1\"><rect x=\"0\" y=\"0\" width=\"40\" "
                      "height=\"20\" transform=\"rotate(-30,20,10)\"/></clipPath>"),
            std::string::npos);
  // The second region clip closes the first group and reopens one on the same id.
  EXPECT_EQ(body, "<g style=\"clip-path: url(#c" + prefix + "0);\">\r\n</g>\r\n"
                  "<g style=\"clip-path: url(#c" + prefix + "0);\">\r\n"
                  "<g style=\"clip-path: url(#c" + prefix + "1);\">\r\n");
}

TEST_F(SVGDocument, RegionRectanglesFollowTheScanLines) {
  RgnHandle a = NewRgn();
  RgnHandle b = NewRgn();
  SetRectRgn(a, 0, 0, 10, 10);
  SetRectRgn(b, 5, 5, 20, 20);
  UnionRgn(a, b, a);
  Handle rects = RegionToRects(a);
  ASSERT_NE(rects, nullptr);
  int32_t count = GetHandleSize(rects) / int32_t(sizeof(RectF));
  float area = 0;
  for (int32_t i = 0; i < count; ++i) {
    const RectF& r = reinterpret_cast<RectF*>(*rects)[i];
    area += (r.right - r.left) * (r.bottom - r.top);
  }
  EXPECT_FLOAT_EQ(area, 100 + 225 - 25);
  DisposeHandleGuarded(rects);
  DisposeRgn(a);
  DisposeRgn(b);
}

struct Base64Case {
  int32_t length;
  const char* tail;  // what follows the last data character
};

TEST_F(SVGDocument, ImagesAreBase64InLinesOf76) {
  const Base64Case cases[] = {{0, "base64,\r\n\r\n'/>\r\n"},
                              {1, "AA==\r\n'/>\r\n"},
                              {57, "AAAA\r\n\r\n'/>\r\n"},
                              {58, "AAAA\r\nAA==\r\n'/>\r\n"}};
  for (const Base64Case& c : cases) {
    Handle data = NewHandleClear(c.length);
    RectF r{0, 0, 4, 4};
    std::string body = Body([&] { SVGImage("png", &r, data); });
    DisposeHandleGuarded(data);
    EXPECT_EQ(body.substr(body.size() - std::strlen(c.tail)), c.tail) << c.length;
    size_t lines = Count(body, "\r\n");
    EXPECT_EQ(lines, size_t(3 + c.length / 57)) << c.length;
  }
  std::string body = Body([] { RectF r{0, 0, 4, 4}; SVGImage("png", &r, nullptr); });
  EXPECT_NE(body.find("base64,\r\n\r\n'/>"), std::string::npos);
}

std::string DecodeBase64(const std::string& text) {
  static const std::string alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    size_t v = alphabet.find(c);
    if (v == std::string::npos) continue;
    bits = (bits << 6) | uint32_t(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(char((bits >> count) & 0xFF));
    }
  }
  return out;
}

TEST_F(SVGDocument, PixelMapPlanesBecomeAnEmbeddedPNG) {
  PrepareGraphics();
  PixMap pm{};
  pm.bounds = Rect{0, 0, 1, 2};
  pm.pixelSize = 32;
  pm.cmpCount = 4;
  // One row of two pixels, as planes: alpha, red, green, blue.
  static const uint8_t planes[] = {255, 0, 10, 200, 20, 100, 30, 50};
  RectF r{0, 0, 10, 20};
  std::string body = Body([&] { PixMapToSVGImage(&pm, planes, sizeof planes, &r); });
  size_t start = body.find("base64,");
  ASSERT_NE(start, std::string::npos);
  std::string png = DecodeBase64(body.substr(start + 7, body.find("'/>") - start - 7));
  Handle h = NewHandleGuarded(Size(png.size()));
  std::memcpy(*h, png.data(), png.size());
  GWorldPtr world = DecodePNGToGWorld(h);
  DisposeHandleGuarded(h);
  ASSERT_NE(world, nullptr);
  uint8_t* pixels = nullptr;
  uint8_t* alpha = nullptr;
  GetGWorldBuffers(world, nullptr, &pixels, nullptr, nullptr, &alpha, nullptr, nullptr);
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(alpha[0], 255);
  EXPECT_EQ(alpha[1], 0);
  // Blue, green, red bytes.
  EXPECT_EQ(pixels[0], 30);
  EXPECT_EQ(pixels[1], 20);
  EXPECT_EQ(pixels[2], 10);
  EXPECT_EQ(pixels[3], 50);
  EXPECT_EQ(pixels[4], 100);
  EXPECT_EQ(pixels[5], 200);
  DisposeGWorld(world);
  // Data shorter than the planes need writes nothing.
  EXPECT_EQ(Body([&] { PixMapToSVGImage(&pm, planes, 7, &r); }), "");
}

TEST_F(SVGDocument, OneBitPixelMapsGoThroughThePixelCopier) {
  PrepareGraphics();
  PixMap pm{};
  pm.rowBytes = 2;
  pm.bounds = Rect{0, 0, 2, 16};
  pm.pixelSize = 1;
  pm.cmpCount = 1;
  static const uint8_t bits[] = {0xF0, 0x0F, 0xFF, 0x00};
  RectF r{0, 0, 2, 16};
  std::string body = Body([&] { PixMapToSVGImage(&pm, bits, sizeof bits, &r); });
  EXPECT_NE(body.find("data:image/png;base64,\r\niVBOR"), std::string::npos);
  EXPECT_EQ(Body([&] { PixMapToSVGImage(&pm, bits, 3, &r); }), "");
}

TEST_F(SVGDocument, OutlineGlyphsAreDefinedOnce) {
  std::string doc = AssembleDocument([] {
    SVGGlyphUse("M0 0L10 0L10 10z", "round", "miter", 5, 6, 2, 1);
    SVGGlyphUse("M0 0L10 0L10 10z", "round", "miter", 25, 6, 2, 2);
    SVGGlyphUse("M0 0L5 5z", "butt", "bevel", 45, 6, 1, 0);
    SVGGlyphUse("", "butt", "bevel", 45, 6, 1, 0);
  }, 100, 40);
  std::string prefix = gSVGState.idPrefix;
  EXPECT_EQ(Count(doc, "<path id=\"" + prefix + "4096-0-0\" d=\"M0 0L10 0L10 10z\"  "
                       "stroke-linecap=\"round\" stroke-linejoin=\"miter\"/>"), 1u);
  EXPECT_EQ(Count(doc, "xlink:href=\"#" + prefix + "4096-0-0\""), 2u);
  EXPECT_EQ(Count(doc, "xlink:href=\"#" + prefix + "4096-0-1\" transform=\"scale(1)\" "
                       "stroke=\"#000000\" stroke-width=\"1\" fill='none'"), 1u);
  EXPECT_NE(doc.find("fill-rule=\"evenodd\"/></g>"), std::string::npos);
  if (svgtest::CheckersAvailable()) {
    EXPECT_EQ(svgtest::CheckDocument(doc), "");
  }
}

TEST_F(SVGDocument, WholeDocumentIsWellFormedAndRenders) {
  if (!svgtest::CheckersAvailable()) GTEST_SKIP() << "xmllint or rsvg-convert missing";
  PrepareGraphics();
  std::string doc = AssembleDocument([] {
    static const SVGPoint pts[] = {{10, 10}, {40, 60}, {70, 20}};
    static const BezierPoint bez[] = {{0, 0, 0, 0, 20, 0}, {50, 50, 30, 50, 60, 50}};
    RectF r{10, 10, 60, 90};
    gSVGState.foreColor = 0x336699;
    SVGLine(0, 0, 100, 100);
    gSVGState.quickDrawPen = true;
    gSVGState.penWidth = gSVGState.penHeight = 2;
    SVGLine(0, 0, 100, 50);
    SVGLine(0, 50, 100, 0);
    SVGLine(10, 10, 10, 80);
    gSVGState.quickDrawPen = false;
    for (int16_t kind = 0; kind <= 6; ++kind) SVGRect(&r, kind);
    SVGRoundRect(&r, 0, 5, 8);
    SVGFrameOval(&r);
    SVGGradientFrameOval(&r);
    gSVGState.gradientHorizontal = false;
    SVGGradientFillOval(&r);
    SVGPoly poly{0, 1, 1, 4, 10, 10, 60, 70, 3, pts};
    for (int16_t kind = 0; kind <= 6; ++kind) SVGPolygon(&poly, kind);
    SVGErasePolygon(&poly);
    BezierPathRecord rec{0, 2, 0, 0, 4, false, 2, bez};
    for (int16_t kind = 0; kind <= 6; ++kind) SVGBezierPath(&rec, kind);
    Handle rects = NewHandleGuarded(sizeof(RectF));
    RectF one{0, 0, 50, 50};
    std::memcpy(*rects, &one, sizeof one);
    SVGRegion region{10, 0, 0, 50, 50, 0, 0, 0, nullptr, 0, rects};
    RectF bounds{0, 0, 200, 200};
    SVGClipRegion(&region, &bounds);
    DisposeHandleGuarded(rects);
    // A pixel map of 2 x 2 in planes: red, green, blue.
    PixMap pm{};
    pm.bounds = Rect{0, 0, 2, 2};
    pm.pixelSize = 24;
    pm.cmpCount = 3;
    static const uint8_t planes[] = {255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 255,
                                     0, 0, 0, 0, 255, 255};
    RectF imageRect{100, 100, 150, 150};
    PixMapToSVGImage(&pm, planes, sizeof planes, &imageRect);
    SVGNotImplemented("<odd & \"name\">", 50, 50, 12);
    SVGFontFamily(0);
    gSVGState.textX = 20;
    gSVGState.textY = 180;
    SVGDrawString("Text & <markup> \"quoted\" caf\xC3\xA9");
  }, 200, 200);
  EXPECT_NE(doc.find("data:image/png;base64,\r\niVBOR"), std::string::npos);
  EXPECT_EQ(svgtest::CheckDocument(doc), "");
}

TEST_F(SVGDocument, ClosingMergesHeaderDefinitionsAndBody) {
  Handle output = NewHandleGuarded(6);
  std::memcpy(*output, "<!--->", 6);  // text already in the handle stays in front
  BeginSVGOutput(output);
  RectF r{0, 0, 1, 1};
  SVGPaintRect(&r);
  SVGPrintf("<svg>");
  SVGPrependLineToDefs();
  WriteSVGFontDefs();
  std::string doc(*output, size_t(GetHandleSize(output)));
  DisposeHandleGuarded(output);
  EXPECT_EQ(doc.substr(0, 18), "<svg><defs>\r\r\n<!--");
  size_t defsEnd = doc.find("</defs>\r");
  ASSERT_NE(defsEnd, std::string::npos);
  EXPECT_EQ(doc.substr(defsEnd + 8, 6), "<!--->");
  EXPECT_EQ(doc.substr(doc.size() - 8), "</svg>\r\n");
  EXPECT_EQ(gSVGState.output.handle, nullptr);
}

}  // namespace svg_document_test
