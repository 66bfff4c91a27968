// Drawing object lists into a port: the drawing-state stack that save and
// restore markers drive, clipping frames, batch exports that only follow
// the clip state, and the region of path elements.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdfcapture/pages/graphic_objects.h"
#include "tests/pdfcapture/graphic_objects_test_support.h"
#include "tests/support/test_interface.h"
#include "tests/toolbox_graphics/colors_test_palette.h"
#include "toolbox/graphics/offscreen.h"

namespace graphic_objects_drawing_test {

using namespace objects_test;

// A 24-bit white port of 60 x 60 pixels, current while it lives.
struct PortFixture {
  GrafPtr previous;
  GWorldPtr world;
  PortFixture() : previous(GetPort()), world(NewGWorldAtScaleOne(60, 60, 24)) {
    SetPort(world);
    EraseRect(&world->portRect);
  }
  ~PortFixture() {
    SetPort(previous);
    DisposeGWorld(world);
  }
  // Blue byte of a pixel (255 white, lower where ink fell).
  int Blue(int x, int y) const {
    uint8_t* pixels = nullptr;
    int32_t rowBytes = 0;
    GetGWorldBuffers(world, nullptr, &pixels, &rowBytes, nullptr, nullptr, nullptr, nullptr);
    return pixels[y * rowBytes + x * 3];
  }
};

struct BatchExportScope {
  PDFDocument* document;
  // The document is captured for a batch export of this kind.
  BatchExportScope(PDFDocument* document, int16_t kind) : document(document) {
    document->batchCapture = 1;
    document->batchExportKind = kind;
  }
  ~BatchExportScope() {
    document->batchCapture = 0;
    document->batchExportKind = -1;
  }
};

std::vector<std::string> gErrors;
void CaptureError(const char*, long, const char* text) { gErrors.push_back(text); }

TEST(DrawObjects, SavedStateRestoresClipRegionAndClipRect) {
  DocumentFixture fixture;
  PDFDocument* document = fixture.document;
  PortFixture port;
  const FloatRect clipBefore = document->clipRect;
  RgnHandle regionBefore = CopyPortClipRegion(port.world);

  Handle objects =
      ObjectList({Blank(PDF_SAVE_STATE), Frame(CLIP, 10, 10, 40, 40), Line(0, 5, 60, 5, 3),
                  Line(0, 25, 60, 25, 3), Blank(PDF_RESTORE_STATE), Line(0, 50, 60, 50, 3)});
  DrawObjectList(objects, document, true, 0);

  EXPECT_EQ(port.Blue(30, 5), 255);   // outside the clip frame
  EXPECT_LT(port.Blue(30, 25), 128);  // inside it
  EXPECT_EQ(port.Blue(5, 25), 255);   // inside the frame's rows, left of it
  EXPECT_LT(port.Blue(5, 50), 128);   // after the restore, unclipped again
  EXPECT_EQ(CountDrawStates(document), 0);
  EXPECT_EQ(document->clipRect.left, clipBefore.left);
  EXPECT_EQ(document->clipRect.right, clipBefore.right);
  RgnHandle regionAfter = CopyPortClipRegion(port.world);
  EXPECT_TRUE(EqualRgn(regionBefore, regionAfter));
  // Each object took the clip rectangle in force when it was drawn.
  EXPECT_FLOAT_EQ(ObjectAt(objects, 3)->clip.left, 10);
  EXPECT_FLOAT_EQ(ObjectAt(objects, 5)->clip.left, clipBefore.left);
  DisposeRgn(regionBefore);
  DisposeRgn(regionAfter);
  FreeObjectList(objects);
}

TEST(DrawObjects, StateStackWithoutPort) {
  DocumentFixture fixture;
  PDFDocument* document = fixture.document;
  EXPECT_FALSE(PopDrawState(document));
  document->clipRect = FloatRect{1, 2, 3, 4};
  EXPECT_TRUE(PushDrawState(document));
  document->clipRect = FloatRect{0, 0, 0, 0};
  EXPECT_EQ(CountDrawStates(document), 1);
  EXPECT_TRUE(PopDrawState(document));
  EXPECT_FLOAT_EQ(document->clipRect.right, 3);
  EXPECT_FALSE(PopDrawState(document));
}

TEST(DrawObjects, DisabledObjectsAreSkippedOnlyWhenAsked) {
  DocumentFixture fixture;
  PortFixture port;
  PDFObject off = Line(0, 30, 60, 30, 3);
  off.enabled = 0;
  Handle objects = ObjectList({off});
  DrawObjectList(objects, fixture.document, true, 0);
  EXPECT_EQ(port.Blue(30, 30), 255);
  DrawObjectList(objects, fixture.document, false, 0);
  EXPECT_LT(port.Blue(30, 30), 128);
  FreeObjectList(objects);
}

TEST(DrawObjects, BatchExportOtherThanBMPOnlyFollowsTheClip) {
  DocumentFixture fixture;
  PDFDocument* document = fixture.document;
  PortFixture port;
  BatchExportScope batch(document, 0);  // MusicXML
  Handle objects = ObjectList({Blank(PDF_SAVE_STATE), Frame(CLIP, 10, 10, 40, 40),
                               Line(0, 25, 60, 25, 3), Frame(FILL, 0, 0, 60, 60)});
  DrawObjectList(objects, document, true, 0);
  for (int y : {5, 25, 45}) EXPECT_EQ(port.Blue(30, y), 255);
  EXPECT_EQ(CountDrawStates(document), 1);
  EXPECT_FLOAT_EQ(document->clipRect.left, 10);
  EXPECT_FLOAT_EQ(document->clipRect.bottom, 40);
  FreeObjectList(objects);
}

TEST(DrawObjects, UnknownKindsAreReported) {
  DocumentFixture fixture;
  PortFixture port;
  DiagnosticHooks diagnostics;
  CaptureFolders saved = gCaptureFolders;
  DiagnosticHooks::OnError() = CaptureError;
  gErrors.clear();
  Handle objects = ObjectList({Blank(42)});
  DrawObjectList(objects, fixture.document, true, 0);
  RgnHandle region = CvtPDFObjectsToRegion(objects);
  gCaptureFolders = saved;
  EXPECT_EQ(gErrors, (std::vector<std::string>{"DrawPDFObject type object 42 inconnu",
                                               "CvtPDFObjectsToRegion type object 42 inconnu"}));
  EXPECT_TRUE(EmptyRgn(region));
  DisposeRgn(region);
  FreeObjectList(objects);
}

TEST(DrawObjects, ElementsRegionCoversTheClosedOutline) {
  DocumentFixture fixture;
  PortFixture port;
  Handle square = Polyline({{10, 10}, {30, 10}, {30, 30}, {10, 30}, {10, 10}});
  RgnHandle region = CvtPDFObjectsToRegion(square);
  ASSERT_NE(region, nullptr);
  EXPECT_TRUE(PtInRgn(Point{20, 20}, region));
  EXPECT_FALSE(PtInRgn(Point{40, 40}, region));
  DisposeRgn(region);
  FreeObjectList(square);
}

TEST(DescribeObjects, DebugLines) {
  DocumentFixture fixture;
  PDFObject line = Line(10, 10, 20, 10, 1.5f);
  line.pdfIndex = 7;
  PDFObject frame = Frame(EOCLIP, 1, 2, 3, 4);
  frame.pdfIndex = 8;
  char text[kObjectDescriptionSize];
  DescribePDFObject(fixture.document, &line, text, sizeof text);
  EXPECT_STREQ(text,
               "* PDFIndex #7 x=10.00 y=10.00PDF_LINE (L=10.00,T=10.00,R=20.00,B=10.00,W:1.50)");
  DescribePDFObject(fixture.document, &frame, text, sizeof text);
  EXPECT_STREQ(text, "* PDFIndex #8 x=1.00 y=2.00PDF_FRAME (L=1.00,T=2.00,R=3.00,B=4.00) EOCLIP");
  // A short buffer is cut, never overrun.
  char small[12];
  DescribePDFObject(fixture.document, &line, small, sizeof small);
  EXPECT_EQ(std::string(small), "* PDFIndex ");
}

// The mask is copied through the grey palette, which the program builds at
// start-up: without it every pixel reads as black and the whole box as ink.
TEST(DocumentImages, InkBoundsOfARenderedMask) {
  PrepareGraphics();
  // 8 x 4 mask, ink in data row 1 at columns 2 to 5; the unit matrix scaled
  // to the pixel size draws the first data row at the bottom.
  const uint8_t rows[4] = {0x00, 0x3C, 0x00, 0x00};
  RecImage image;
  std::memset(&image, 0, sizeof image);
  image.width = 8;
  image.height = 4;
  image.isBlackAndWhite = 1;
  image.outline = NewGlyphOutline();
  PutOutlineImage(image.outline, 8, 4, 1, rows, 4);
  PutOutlineEnd(image.outline);
  ComputeImageInkBounds(&image);
  EXPECT_FLOAT_EQ(image.inkBounds.left, 2);
  EXPECT_FLOAT_EQ(image.inkBounds.right, 5);
  EXPECT_FLOAT_EQ(image.inkBounds.top, 2);
  EXPECT_FLOAT_EQ(image.inkBounds.bottom, 2);
  DisposeHandle(image.outline);
}

TEST(DocumentImages, WithoutOutlineInkBoundsStayInverted) {
  RecImage image;
  std::memset(&image, 0, sizeof image);
  image.width = 8;
  image.height = 4;
  ComputeImageInkBounds(&image);
  EXPECT_FLOAT_EQ(image.inkBounds.left, 8);
  EXPECT_FLOAT_EQ(image.inkBounds.top, 4);
  EXPECT_FLOAT_EQ(image.inkBounds.right, 0);
  EXPECT_FLOAT_EQ(image.inkBounds.bottom, 0);
}

}  // namespace graphic_objects_drawing_test
