// The Type 3 glyph manager: glyphs stored as their procedures drew them,
// identical drawings shared, codes standing for glyph numbers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "micro_pdf.h"
#include "output_device_test_support.h"
#include "pdfcapture/fonts/document_fonts.h"
#include "pdfcapture/outlines/glyph_outline.h"
#include "pdfcapture/device/recording.h"
#include "pdfcapture/fonts/type3_font.h"

namespace type3_glyphs_test {

Handle SquareOutline(float side) {
  Handle outline = NewGlyphOutline();
  const float move[2] = {0, 0}, right[2] = {side, 0}, up[2] = {0, side}, left[2] = {-side, 0};
  PutOutlineOp(outline, GlyphOp::RMOVETO, move, 2);
  PutOutlineOp(outline, GlyphOp::RLINETO, right, 2);
  PutOutlineOp(outline, GlyphOp::RLINETO, up, 2);
  PutOutlineOp(outline, GlyphOp::RLINETO, left, 2);
  PutOutlineModeOp(outline, GlyphOp::CLOSEPATH, FILL);
  PutOutlineEnd(outline);
  return outline;
}

TEST(Type3Glyphs, IdenticalDrawingsShareOneGlyphAndNewOnesReadAsTheirCode) {
  Type3GlyphManager* manager = NewType3Manager();
  ASSERT_NE(manager, nullptr);
  const double matrix[6] = {10, 0, 0, -10, 3, 4};
  struct Case {
    int32_t code;
    float side;
    int32_t glyph;
  };
  const Case cases[] = {
      {65, 1, 0},  // new
      {66, 2, 1},  // new
      {67, 1, 0},  // the same bytes as code 65
      {68, 2, 1},
  };
  for (const Case& c : cases) {
    Handle outline = SquareOutline(c.side);
    EXPECT_EQ(StoreType3Glyph(manager, &outline, c.code, c.code == 65 ? matrix : nullptr), c.glyph) << c.code;
    EXPECT_EQ(outline, nullptr) << "the manager takes or frees the outline";
  }
  EXPECT_EQ(manager->glyphCount, 2);
  GlyphInfo info{};
  EXPECT_EQ(MapCodeToGlyphNumberType3(manager, 0, &info), 0);
  EXPECT_EQ(info.textChar, 'A');
  EXPECT_EQ(info.symbolCode, 65);
  ASSERT_NE(GetType3GlyphMatrix(manager, 0), nullptr);
  EXPECT_EQ(std::memcmp(GetType3GlyphMatrix(manager, 0), matrix, sizeof matrix), 0);
  EXPECT_EQ(GetType3GlyphMatrix(manager, 1), nullptr);

  // Glyph numbers outside the table.
  info.textChar = 999;
  EXPECT_EQ(MapCodeToGlyphNumberType3(manager, 2, &info), 0);
  EXPECT_EQ(info.textChar, 999) << "nothing copied";
  EXPECT_EQ(MapCodeToGlyphNumberType3(manager, -1, &info), 0);
  FloatRect box;
  EXPECT_FALSE(GetType3GlyphBounds(manager, 2, 0, 0, 12, nullptr, &box));

  // The text check gets each outline once.
  EXPECT_NE(TakeType3GlyphForOCR(manager, 1), nullptr);
  EXPECT_EQ(TakeType3GlyphForOCR(manager, 1), nullptr);
  FreeType3Manager(manager);
}

class Type3Capture : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = MakeTestFolder("korvalin-type3");
    ASSERT_FALSE(folder_.empty());
  }
  void TearDown() override { RemoveTestFolder(folder_); }
  std::string folder_;
};

TEST_F(Type3Capture, EveryRecordedCharacterMapsToAGlyphWithAnOutline) {
  MicroPdf pdf;
  pdf.pages = {"0 0 0 rg BT /F3 10 Tf 20 100 Td (aa) Tj 0 40 Td (a) Tj ET",
               "0 0 0 rg BT /F3 20 Tf 30 60 Td (a) Tj ET"};
  const std::string path = folder_ + "type3.pdf";
  ASSERT_TRUE(WriteMicroPdf(path, pdf));
  CaptureRun run;
  PDFDocument* document = CapturePdf(path, 1, 2, &run);
  ASSERT_NE(document, nullptr);
  size_t characters = 0;
  int16_t font = -1;
  std::vector<uint16_t> glyphs;
  for (long page = 0; page < 2; ++page) {
    for (const PDFObject& object : ObjectsOfKind(document, page, PDF_CHAR)) {
      const PDFCharData& c = object.character;
      ++characters;
      EXPECT_EQ(c.isType3Glyph, 1);
      EXPECT_EQ(c.unicode, 'a');
      font = c.fontIndex;
      GlyphInfo info{};
      const uint16_t glyph = MapCodeToGlyphNumber(document, c.fontIndex, static_cast<uint16_t>(c.charCode),
                                                  c.unicode, &info);
      EXPECT_NE(GetGlyphOutline(document, c.fontIndex, glyph), nullptr) << "page " << page;
      glyphs.push_back(glyph);
      EXPECT_EQ(info.textChar, 'a');
      FloatRect box;
      EXPECT_TRUE(GetGlyphBounds(c.fontIndex, 1, glyph, &box));
    }
  }
  ASSERT_EQ(characters, 4u);
  // The outline is kept in page units: the three characters of size 10
  // share one glyph, the one of size 20 has its own.
  EXPECT_EQ(glyphs[0], glyphs[1]);
  EXPECT_EQ(glyphs[0], glyphs[2]);
  EXPECT_NE(glyphs[0], glyphs[3]);
  EXPECT_EQ(CountGlyphSlots(document, font), 2);
  EXPECT_EQ(CountFontGlyphs(document, font), 2);
  EXPECT_EQ(GetNthGlyphNumber(document, font, 1), 1);
}

}  // namespace type3_glyphs_test
