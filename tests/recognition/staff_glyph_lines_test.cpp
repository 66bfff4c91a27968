// Staves drawn as staff-lines glyphs: once a page finds no staff and such
// glyphs exist, every glyph gives five one-unit lines, for that page and
// every later one.
#include <gtest/gtest.h>

#include <string>

#include "pdfcapture/capture.h"
#include "recognition/records/staff_records.h"
#include "recognition/staves/staff_detection.h"
#include "tests/pdfcapture/micro_pdf.h"
#include "tests/pdfcapture/output_device_test_support.h"

namespace staff_glyph_lines_test {

// Eight squares of the micro PDF's Type 3 font (0.8 em wide), side by side.
std::string GlyphRow(int y) {
  std::string content = "BT /F3 10 Tf 20 " + std::to_string(y) + " Td";
  for (int i = 0; i < 8; ++i) content += i ? " 8 0 Td (a) Tj" : " (a) Tj";
  return content + " ET\n";
}

// Identification's answer: every glyph of the Type 3 font is the
// staff-lines symbol.
void IdentifyAsStaffLines(PDFDocument* document) {
  const long fontCount = CountHandleRecords(document->fonts, sizeof(RecFont));
  for (int32_t font = 0; font < fontCount; ++font) {
    if (GetFontRecord(document, font)->fontKind != kFontType3) continue;
    for (int32_t n = 0; n < CountFontGlyphs(document, font); ++n) {
      GlyphInfo* info = GetGlyphInfo(document, font, GetNthGlyphNumber(document, font, n));
      ASSERT_NE(info, nullptr);
      info->symbolCode = kStaffLinesSymbolCode;
      info->determined = 1;
    }
  }
}

TEST(StaffGlyphLines, EveryStaffLinesGlyphGivesFiveLinesOnThisAndLaterPages) {
  const std::string folder = MakeTestFolder("korvalin-staff-glyphs");
  ASSERT_FALSE(folder.empty());
  MicroPdf pdf;
  pdf.pages = {GlyphRow(200), GlyphRow(150)};
  ASSERT_TRUE(WriteMicroPdf(folder + "glyphs.pdf", pdf));
  {
    CaptureRun run;
    PDFDocument* document = CapturePdf(folder + "glyphs.pdf", 1, 2, &run);
    ASSERT_NE(document, nullptr);
    IdentifyAsStaffLines(document);
    ASSERT_TRUE(HasStaffLineGlyphs(document));
    DetectAllStaves(document);
    EXPECT_EQ(document->lineSourceMode, 1);
    for (long p = 0; p < 2; ++p) {
      RecPage* page = PageAt(document->pages, p);
      ASSERT_EQ(CountStaves(page->staves), 1) << "page " << p;
      const RecStaff& staff = *StaffAt(page->staves, 0);
      EXPECT_EQ(staff.lineCount, 5);
      // A square of 8 points is 16 units high (as its outline measures,
      // within a tenth): lines 4 units apart, the lowest at the baseline.
      EXPECT_NEAR(staff.interline, 4, 0.05);
      const float baseline = 2 * (300 - (p ? 150 : 200));
      EXPECT_NEAR(staff.bottom, baseline, 0.01) << "page " << p;
      EXPECT_NEAR(staff.top, baseline - 16, 0.2) << "page " << p;
      EXPECT_NEAR(staff.right - staff.left, 8 * 16, 0.01);
      EXPECT_EQ(CountLineRecords(page->horizontalLines), 5) << "the row's lines joined, page " << p;
      EXPECT_EQ(LineAt(page->horizontalLines, 0)->fromChar, 1);
    }
  }
  RemoveTestFolder(folder);
}

}  // namespace staff_glyph_lines_test
