// Paths, frames, images and drawing-state markers through the output
// device, and the page size of rotated pages.
#include <gtest/gtest.h>

#include "micro_pdf.h"
#include "output_device_test_support.h"
#include "pdfcapture/device/pdf_adapter.h"
#include "pdfcapture/device/recording.h"

namespace output_device_drawing_test {

// Each test gets a folder of its own, made in SetUp and removed in TearDown. The captured document
// belongs to the CaptureRun passed in, so that run has to outlive each use of the returned
// pointer.
class OutputDeviceDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = MakeTestFolder("korvalin-drawing");
    ASSERT_FALSE(folder_.empty());
  }
  void TearDown() override { RemoveTestFolder(folder_); }
  // Writes the described PDF and captures it from page 1 to its last page. An empty page list
  // still asks for page 1. Null means that the file could not be written, or that CapturePdf gave
  // no document.
  PDFDocument* Capture(const MicroPdf& pdf, CaptureRun* run) {
    std::string path = folder_ + "drawing.pdf";
    if (!WriteMicroPdf(path, pdf)) return nullptr;
    return CapturePdf(path, 1, static_cast<int>(pdf.pages.empty() ? 1 : pdf.pages.size()), run);
  }
  std::string folder_;
};

TEST_F(OutputDeviceDrawing, RectanglesBecomeFrames) {
  struct Case {
    const char* name;
    const char* content;
    size_t frames;
    int32_t mode;
  };
  // The second case fills a rectangle and then strokes the same one; it must still give a single
  // frame, and that frame keeps the FILL mode. A white fill must leave no frame at all, so the
  // mode in that row is not looked at.
  const Case cases[] = {
      {"filled", "0 0 0 rg 10 10 50 20 re f", 1, FILL},
      {"stroked after filled", "0 0 0 rg 0 0 0 RG 10 10 50 20 re f 10 10 50 20 re S", 1, FILL},
      {"stroked", "0 0 0 RG 10 10 50 20 re S", 1, STROKE},
      {"white filled", "1 1 1 rg 10 10 50 20 re f", 0, FILL},
  };
  for (const Case& c : cases) {
    MicroPdf pdf;
    pdf.pages = {c.content};
    CaptureRun run;
    PDFDocument* document = Capture(pdf, &run);
    ASSERT_NE(document, nullptr) << c.name;
    auto frames = ObjectsOfKind(document, 0, PDF_FRAME);
    ASSERT_EQ(frames.size(), c.frames) << c.name;
    // A rectangle must not turn up a second time as a general path, not even the white one that
    // gives no frame.
    EXPECT_TRUE(ObjectsOfKind(document, 0, PDF_PATH).empty()) << c.name;
    if (c.frames) {
      EXPECT_EQ(frames[0].frame.drawMode, c.mode) << c.name;
      EXPECT_NEAR(frames[0].frame.x1, 20, 0.01) << c.name;
      // PDF heights count upwards and captured ones downwards, on a page 300 units high and at
      // twice the size. The upper edge lies at 10 + 20 = 30, which gives 2 * (300 - 30) = 540, and
      // the lower edge at 10 gives 580. The x values are just doubled: 10 becomes 20 and 60
      // becomes 120.
      EXPECT_NEAR(frames[0].frame.y1, 2 * (300 - 30), 0.01) << c.name;
      EXPECT_NEAR(frames[0].frame.x2, 120, 0.01) << c.name;
      EXPECT_NEAR(frames[0].frame.y2, 2 * (300 - 10), 0.01) << c.name;
    }
  }
}

TEST_F(OutputDeviceDrawing, FilledPathsAreInkedUnlessWhite) {
  struct Case {
    const char* colour;
    uint8_t inked;
  };
  // A white path is still recorded, unlike a white filled rectangle, and differs from a black one
  // in its inked mark.
  const Case cases[] = {{"0 0 0 rg", 1}, {"1 1 1 rg", 0}};
  for (const Case& c : cases) {
    MicroPdf pdf;
    pdf.pages = {std::string(c.colour) + " 10 10 m 60 10 l 35 50 l h f"};
    CaptureRun run;
    PDFDocument* document = Capture(pdf, &run);
    ASSERT_NE(document, nullptr);
    auto paths = ObjectsOfKind(document, 0, PDF_PATH);
    ASSERT_EQ(paths.size(), 1u) << c.colour;
    // The index is checked before it is used to look up the path record; a negative one would
    // reach in front of the table.
    ASSERT_GE(paths[0].path.pathIndex, 0);
    EXPECT_EQ(PathRecordAt(document->paths, paths[0].path.pathIndex)->inked, c.inked) << c.colour;
  }
}

TEST_F(OutputDeviceDrawing, CurvesKeepTheirControlPoints) {
  MicroPdf pdf;
  pdf.pages = {"0 0 0 RG 10 10 m 20 40 40 40 50 10 c S"};
  CaptureRun run;
  PDFDocument* document = Capture(pdf, &run);
  ASSERT_NE(document, nullptr);
  auto paths = ObjectsOfKind(document, 0, PDF_PATH);
  ASSERT_EQ(paths.size(), 1u);
  Handle elements = paths[0].path.elements;
  ASSERT_NE(elements, nullptr);
  long count = CountHandleRecords(elements, sizeof(PDFObject));
  // The move to (10, 10) makes no element of its own. The curve carries that start point itself,
  // so one element describes the whole path.
  ASSERT_EQ(count, 1);
  const PDFCurveData& curve = ObjectAt(elements, 0)->curve;
  EXPECT_EQ(ObjectAt(elements, 0)->kind, PDF_CURVE);
  EXPECT_NEAR(curve.startX, 20, 0.01);
  EXPECT_NEAR(curve.control1X, 40, 0.01);
  // The first control point (20, 40) becomes (40, 520): x is doubled, and y is turned over and
  // doubled, 2 * (300 - 40).
  EXPECT_NEAR(curve.control1Y, 2 * (300 - 40), 0.01);
  EXPECT_NEAR(curve.control2X, 80, 0.01);
  EXPECT_NEAR(curve.endX, 100, 0.01);
  EXPECT_NEAR(curve.endY, 2 * (300 - 10), 0.01);
}

TEST_F(OutputDeviceDrawing, SavedAndRestoredStatesAreMarked) {
  MicroPdf pdf;
  pdf.pages = {"q 0 0 0 rg 10 10 50 20 re f Q"};
  CaptureRun run;
  PDFDocument* document = Capture(pdf, &run);
  ASSERT_NE(document, nullptr);
  // The test asks for balance and for at least one pair, not for exactly one, so further pairs
  // beside the q and Q of this content would also pass.
  EXPECT_EQ(ObjectsOfKind(document, 0, PDF_SAVE_STATE).size(), ObjectsOfKind(document, 0, PDF_RESTORE_STATE).size());
  EXPECT_GE(ObjectsOfKind(document, 0, PDF_SAVE_STATE).size(), 1u);
}

// Eight rows of one byte, alternating 01010101 and 10101010, form a checkerboard of 8 x 8 pixels
// at one bit each.
std::string CheckerBits() {
  std::string bits;
  for (int row = 0; row < 8; ++row) bits.push_back(static_cast<char>(row % 2 ? 0xAA : 0x55));
  return bits;
}

TEST_F(OutputDeviceDrawing, IdenticalSmallImagesShareOneRecord) {
  struct Case {
    const char* name;
    MicroPdfImage::Kind kind;
    bool mask;
  };
  const Case cases[] = {
      {"xobject grey", MicroPdfImage::kXObject, false},
      {"xobject mask", MicroPdfImage::kXObject, true},
  };
  for (const Case& c : cases) {
    MicroPdf pdf;
    pdf.image.kind = c.kind;
    pdf.image.imageMask = c.mask;
    pdf.image.bits = CheckerBits();
    // The same image is drawn twice, 16 units wide and high, at x 20 and x 80. Each drawing has
    // its own q and Q, because the second cm would otherwise be applied on top of the first.
    pdf.pages = {"q 16 0 0 16 20 20 cm /Im1 Do Q q 16 0 0 16 80 20 cm /Im1 Do Q"};
    CaptureRun run;
    PDFDocument* document = Capture(pdf, &run);
    ASSERT_NE(document, nullptr) << c.name;
    auto images = ObjectsOfKind(document, 0, PDF_IMAGE);
    ASSERT_EQ(images.size(), 2u) << c.name;
    // Two placed objects share one stored image: both point to index 0, and the record counts two
    // uses.
    ASSERT_EQ(CountHandleRecords(document->images, sizeof(RecImage)), 1) << c.name;
    const RecImage* image = ImageRecordAt(document->images, 0);
    EXPECT_EQ(image->useCount, 2) << c.name;
    EXPECT_EQ(image->isBlackAndWhite, 1) << c.name;
    EXPECT_EQ(image->isMask, c.mask ? 1 : 0) << c.name;
    EXPECT_EQ(image->width, 8);
    EXPECT_EQ(image->height, 8);
    EXPECT_EQ(images[0].image.imageIndex, 0);
    EXPECT_EQ(images[1].image.imageIndex, 0);
  }
}

TEST_F(OutputDeviceDrawing, InlineImageMaskIsRecorded) {
  MicroPdf pdf;
  pdf.image.kind = MicroPdfImage::kInline;
  pdf.image.imageMask = true;
  pdf.image.bits = CheckerBits();
  // The page content is empty, so the one image expected below comes from what WriteMicroPdf adds
  // for an inline image.
  pdf.pages = {""};
  CaptureRun run;
  PDFDocument* document = Capture(pdf, &run);
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(ObjectsOfKind(document, 0, PDF_IMAGE).size(), 1u);
  ASSERT_EQ(CountHandleRecords(document->images, sizeof(RecImage)), 1);
  EXPECT_EQ(ImageRecordAt(document->images, 0)->isMask, 1);
}

TEST_F(OutputDeviceDrawing, RotatedPagesReportTheirDisplayedSize) {
  struct Case {
    int rotate;
    double width, height;
  };
  // Quarter turns swap the sides, so 200 x 300 is reported as 300 x 200 for 90 and 270. The value
  // -1 must give the same answer as 0.
  const Case cases[] = {{-1, 200, 300}, {0, 200, 300}, {90, 300, 200}, {180, 200, 300}, {270, 300, 200}};
  for (const Case& c : cases) {
    MicroPdf pdf;
    pdf.rotate = c.rotate;
    pdf.pages = {"0 0 0 rg 10 10 50 20 re f"};
    std::string path = folder_ + "rotated.pdf";
    ASSERT_TRUE(WriteMicroPdf(path, pdf));

    CreatePDFGlobalParams();
    auto adapted = OpenPDFDocument(path.c_str(), nullptr, nullptr);
    ASSERT_TRUE(adapted->ok);
    PDFDocument* document = NewRecognisedDocument(adapted->library.get(), {});
    ASSERT_NE(document, nullptr);
    double width = 0, height = 0;
    int32_t rotation = GetPageSizeFromPDF(document, 1, &width, &height);
    EXPECT_EQ(rotation, c.rotate < 0 ? 0 : c.rotate);
    EXPECT_DOUBLE_EQ(width, c.width) << "rotate " << c.rotate;
    EXPECT_DOUBLE_EQ(height, c.height) << "rotate " << c.rotate;
    // Pages that do not exist have no size.
    EXPECT_EQ(GetPageSizeFromPDF(document, 2, &width, &height), 0);
    // Both variables still hold the size of page 1 from the call before, so a zero here shows that
    // the failed call clears the width.
    EXPECT_EQ(width, 0);
    // The recognised document was made from a bare pointer to the library document, so it is freed
    // first, then the library document, and the global parameters last. CapturePdf below creates
    // and deletes a set of its own.
    FreeRecognisedDocument(document);
    if (currentDocument == document) currentDocument = nullptr;
    adapted.reset();
    DeletePDFGlobalParams();

    CaptureRun run;
    PDFDocument* captured = CapturePdf(path, 1, 1, &run);
    ASSERT_NE(captured, nullptr);
    ASSERT_EQ(CountPageRecords(captured->pages), 1);
    // The stored record holds captured units, twice the displayed size: a page turned by 90 has
    // 600 x 400.
    EXPECT_FLOAT_EQ(PageAt(captured->pages, 0)->pageWidth, static_cast<float>(2 * c.width));
    EXPECT_FLOAT_EQ(PageAt(captured->pages, 0)->pageHeight, static_cast<float>(2 * c.height));
    // Without the library document the stored page record answers.
    double storedWidth = 0, storedHeight = 0;
    // CapturePdf has cleared pdfDoc, so the answer comes from the record. It is therefore in
    // captured units, 400 instead of 200 for an upright page, and the rotation is 0 even for a
    // turned page.
    EXPECT_EQ(GetPageSizeFromPDF(captured, 1, &storedWidth, &storedHeight), 0);
    EXPECT_DOUBLE_EQ(storedWidth, 2 * c.width);
  }
}

}  // namespace output_device_drawing_test
