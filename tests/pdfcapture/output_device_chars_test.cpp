// Characters through the output device: invisible text, the clip box,
// positions and sizes in page units, standard and missing fonts.
#include <gtest/gtest.h>

#include <cmath>

#include "adapter_log_capture.h"
#include "micro_pdf.h"
#include "output_device_test_support.h"
#include "pdfcapture/fonts/document_fonts.h"
#include "pdfcapture/device/dump_output_dev.h"

namespace output_device_chars_test {

// Each test describes a small PDF, which is written to a temporary folder and captured through the
// real output device. The folder is made anew for each test and removed after it.
class OutputDeviceChars : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = MakeTestFolder("korvalin-chars");
    ASSERT_FALSE(folder_.empty());
  }
  void TearDown() override { RemoveTestFolder(folder_); }
  PDFDocument* Capture(const MicroPdf& pdf, CaptureRun* run) {
    // The file name is appended directly, so folder_ has to end with a separator. Repeated
    // captures in one test overwrite the same file.
    std::string path = folder_ + "chars.pdf";
    if (!WriteMicroPdf(path, pdf)) return nullptr;
    // Captures from page 1 to the last page described. A null result, also returned when the file
    // cannot be written, is left for the test to assert on.
    return CapturePdf(path, 1, static_cast<int>(pdf.pages.size()), run);
  }
  std::string folder_;
};

// The operators "re W n" set a clip rectangle without painting it. The first clip covers x 0 to
// 40, so text at 100 is dropped and text at 10 is kept. The second covers y 150 to 300, so text at
// y 100 lies below it. Text render mode 3 is PDF's invisible text; after "0 Tr" only the B counts.
TEST_F(OutputDeviceChars, OnlyVisibleCharactersInsideTheClipAreRecorded) {
  struct Case {
    const char* name;
    const char* content;
    size_t characters;
  };
  const Case cases[] = {
      {"visible", "BT /F1 12 Tf 50 100 Td (A) Tj ET", 1},
      {"render mode 3", "BT 3 Tr /F1 12 Tf 50 100 Td (A) Tj ET", 0},
      {"render mode 3 then 0", "BT 3 Tr /F1 12 Tf 50 100 Td (A) Tj 0 Tr (B) Tj ET", 1},
      {"right of the clip", "0 0 40 300 re W n BT /F1 12 Tf 100 100 Td (A) Tj ET", 0},
      {"below the clip", "0 150 200 150 re W n BT /F1 12 Tf 50 100 Td (A) Tj ET", 0},
      {"inside the clip", "0 0 40 300 re W n BT /F1 12 Tf 10 100 Td (A) Tj ET", 1},
      {"two characters", "BT /F1 12 Tf 50 100 Td (AB) Tj ET", 2},
  };
  for (const Case& c : cases) {
    MicroPdf pdf;
    pdf.pages = {c.content};
    CaptureRun run;
    PDFDocument* document = Capture(pdf, &run);
    ASSERT_NE(document, nullptr) << c.name;
    ASSERT_EQ(CountPageRecords(document->pages), 1) << c.name;
    EXPECT_EQ(ObjectsOfKind(document, 0, PDF_CHAR).size(), c.characters) << c.name;
  }
}

// A page unit is half a point here: x 50 becomes 100 and size 12 becomes 24. PDF measures y from
// the bottom, so it is first turned over within the page height of 300.
TEST_F(OutputDeviceChars, PositionAndSizeAreInPageUnitsWithYDown) {
  MicroPdf pdf;  // 200 x 300 points
  pdf.pages = {"BT /F1 12 Tf 50 100 Td (A) Tj ET"};
  CaptureRun run;
  PDFDocument* document = Capture(pdf, &run);
  ASSERT_NE(document, nullptr);
  auto chars = ObjectsOfKind(document, 0, PDF_CHAR);
  ASSERT_EQ(chars.size(), 1u);
  const PDFCharData& c = chars[0].character;
  EXPECT_NEAR(c.charX, 100, 0.01);
  EXPECT_NEAR(c.charY, 400, 0.01);  // (300 - 100) x 2
  EXPECT_NEAR(c.fontSize, 24, 0.01);
  EXPECT_NEAR(c.angle, 0, 0.01);
  EXPECT_EQ(c.charCode, 'A');
  EXPECT_EQ(c.unicode, 'A');
  EXPECT_EQ(c.isSystemFont, 1);  // Helvetica is drawn with a system font
  EXPECT_EQ(c.fontFace, 0);
  // A font replaced by a system font gets no record in the document's font list.
  EXPECT_EQ(CountDocumentFonts(document), 0);
}

// The turn comes from the text matrix alone. The angle counts anticlockwise as positive although
// page y runs down, and the size must stay at 12 x 2, since the matrix turns without scaling.
TEST_F(OutputDeviceChars, RotatedTextGivesItsAngle) {
  MicroPdf pdf;
  pdf.pages = {"BT /F1 12 Tf 0 1 -1 0 100 100 Tm (A) Tj ET"};  // turned 90 degrees anticlockwise
  CaptureRun run;
  PDFDocument* document = Capture(pdf, &run);
  ASSERT_NE(document, nullptr);
  auto chars = ObjectsOfKind(document, 0, PDF_CHAR);
  ASSERT_EQ(chars.size(), 1u);
  EXPECT_NEAR(chars[0].character.angle, 90, 0.01);
  EXPECT_NEAR(chars[0].character.fontSize, 24, 0.01);
}

// The same font is used on two pages, so a lookup repeated for each page or character would show
// up as a second record or a second log line.
TEST_F(OutputDeviceChars, MissingFontIsReportedOnceAndKeepsOneRecord) {
  MicroPdf pdf;
  pdf.pages = {"BT /F2 10 Tf 20 20 Td (ab) Tj ET", "BT /F2 10 Tf 20 40 Td (c) Tj ET"};
  // The log capture has to exist before the PDF is captured, or the report would be missed.
  LogCapture log;
  CaptureRun run;
  PDFDocument* document = Capture(pdf, &run);
  ASSERT_NE(document, nullptr);
  ASSERT_EQ(CountDocumentFonts(document), 1);
  RecFont* font = GetFontRecord(document, 0);
  EXPECT_EQ(font->fontId, 4);
  EXPECT_EQ(font->fontKind, kFontTrueType);
  EXPECT_STREQ(font->fontName, "KorvoSans");
  size_t reports = 0;
  for (const std::string& line : log.lines())
    if (line.find("InitEmbeddedFont Id #4 font 'KorvoSans' not found") != std::string::npos) ++reports;
  EXPECT_EQ(reports, 1u) << log.All();
  // Characters in the missing font are still recorded, and all of them point to record 0. The
  // total of three, "ab" and "c", keeps the loop from passing on empty lists.
  for (long page = 0; page < 2; ++page)
    for (const PDFObject& c : ObjectsOfKind(document, page, PDF_CHAR)) {
      EXPECT_EQ(c.character.isSystemFont, 0);
      EXPECT_EQ(c.character.fontIndex, 0);
    }
  EXPECT_EQ(ObjectsOfKind(document, 0, PDF_CHAR).size() + ObjectsOfKind(document, 1, PDF_CHAR).size(), 3u);
}

TEST_F(OutputDeviceChars, Type3GlyphIsCapturedAsOneCharacterOfItsFont) {
  MicroPdf pdf;
  pdf.pages = {"0 0 0 rg BT /F3 10 Tf 50 100 Td (a) Tj ET"};
  CaptureRun run;
  PDFDocument* document = Capture(pdf, &run);
  ASSERT_NE(document, nullptr);
  // The glyph's square is drawn into the glyph, not onto the page.
  EXPECT_TRUE(ObjectsOfKind(document, 0, PDF_FRAME).empty());
  // Frames and paths are both checked, so the square is noticed whichever kind it might be
  // recorded as.
  EXPECT_TRUE(ObjectsOfKind(document, 0, PDF_PATH).empty());
  auto chars = ObjectsOfKind(document, 0, PDF_CHAR);
  ASSERT_EQ(chars.size(), 1u);
  EXPECT_EQ(chars[0].character.isType3Glyph, 1);
  EXPECT_EQ(chars[0].character.unicode, 'a');
  // The glyph matrix puts the glyph's origin at the text position.
  EXPECT_NEAR(chars[0].x, 100, 0.01);
  EXPECT_NEAR(chars[0].y, 400, 0.01);
  RecFont* font = GetFontRecord(document, chars[0].character.fontIndex);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->fontKind, kFontType3);
  // This font has -1 for its id, and its name is the resource name used in the page content.
  EXPECT_EQ(font->fontId, -1);
  EXPECT_STREQ(font->fontName, "F3");
  // The global flag must be back at 0 once the glyph is finished.
  EXPECT_EQ(inType3Glyph, 0);
}

// The face adds 1 for bold and 2 for italic or oblique, so BoldOblique gives 3. A null systemFont
// marks names that must not be found: the match is case-sensitive, and a subset prefix such as
// "ABCDEF+" is not stripped.
TEST_F(OutputDeviceChars, StandardFontTableMapsExactNamesOnly) {
  struct Case {
    const char* pdfName;
    const char* systemFont;
    int16_t face;
  };
  const Case cases[] = {
      {"Helvetica-BoldOblique", "Arial", 3}, {"Times-Italic", "Times New Roman", 2},
      {"Courier-Bold", "Courier", 1},        {"ZapfDingbats", "Zapf Dingbats", 0},
      {"helvetica", nullptr, 0},             {"ABCDEF+Helvetica", nullptr, 0},
  };
  for (const Case& c : cases) {
    const StandardFontMapping* mapping = FindStandardFont(c.pdfName);
    if (!c.systemFont) {
      EXPECT_EQ(mapping, nullptr) << c.pdfName;
      // Names without a mapping stop here, because the checks below read through the pointer.
      continue;
    }
    ASSERT_NE(mapping, nullptr) << c.pdfName;
    EXPECT_STREQ(mapping->systemFont, c.systemFont);
    EXPECT_EQ(mapping->face, c.face);
  }
}

}  // namespace output_device_chars_test
