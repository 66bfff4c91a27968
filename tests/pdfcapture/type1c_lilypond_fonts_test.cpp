// The Type 1C fonts that LilyPond embeds, read from a real PDF through the
// PDF library: the fret digits of the text font and every encoded glyph of
// the music font map to glyphs with outlines, without an error line.
#include <gtest/gtest.h>

#include <poppler/GfxFont.h>
#include <poppler/GlobalParams.h>
#include <poppler/PDFDoc.h>
#include <poppler/XRef.h>

#include <memory>
#include <string>

#include "pdfcapture/device/pdf_adapter.h"
#include "type1c_test_font.h"

namespace type1c_lilypond_fonts_test {

using namespace type1c_test;

struct LibraryFont {
  std::unique_ptr<GfxFont> font;
  Bytes file;
};

LibraryFont ReadFont(PDFDoc* doc, int objectNumber) {
  LibraryFont result;
  XRef* xref = doc->getXRef();
  Object dict = xref->fetch(Ref{objectNumber, 0});
  if (!dict.isDict()) return result;
  result.font = GfxFont::makeFont(xref, "F", Ref{objectNumber, 0}, dict.getDict());
  if (!result.font || !result.font->isOk() || result.font->getType() != fontType1C) {
    result.font.reset();
    return result;
  }
  auto bytes = result.font->readEmbFontFile(xref);
  if (bytes) result.file.assign(bytes->begin(), bytes->end());
  return result;
}

class LilyPondFonts : public ::testing::Test {
 protected:
  void SetUp() override {
    CreatePDFGlobalParams();
    const std::string path = std::string(KORVALIN_FIXTURES) + "/pdf/lilypond-gtablature.pdf";
    doc_ = std::make_unique<PDFDoc>(std::make_unique<GooString>(path));
    ASSERT_TRUE(doc_->isOk());
  }
  void TearDown() override {
    doc_.reset();
    DeletePDFGlobalParams();
  }
  std::unique_ptr<PDFDoc> doc_;
};

// Object numbers from the fixture's font listing (lilypond-gtablature.fonts.txt).
TEST_F(LilyPondFonts, FretDigitsOfTheTextFontHaveOutlines) {
  LibraryFont font = ReadFont(doc_.get(), 7);  // C059-Bold subset
  ASSERT_TRUE(font.font);
  ASSERT_FALSE(font.file.empty());
  Type1CGlyphManager* manager = NewType1CManager();
  ErrorLines errors;
  ASSERT_TRUE(InitType1CManager(manager, font.file.data(), font.file.size(), font.font.get(), "C059"));
  for (int code = '0'; code <= '3'; ++code) {
    const int32_t glyph = MapCodeToGlyphNumberType1C(manager, code, nullptr);
    ASSERT_GE(glyph, 0);
    ASSERT_LT(glyph, CountType1CGlyphs(manager)) << char(code);
    FloatRect box;
    EXPECT_TRUE(GetType1CGlyphBounds(manager, glyph, 0, 0, 1000, &box)) << char(code);
  }
  EXPECT_TRUE(errors.Lines().empty()) << errors.Lines().front();
  FreeType1CManager(manager);
}

// The subset holds only the glyphs the page draws: each of them is reached
// through a code of the PDF font's encoding.
TEST_F(LilyPondFonts, EveryMusicGlyphIsReachedThroughTheEncoding) {
  LibraryFont font = ReadFont(doc_.get(), 9);  // Emmentaler-20 subset
  ASSERT_TRUE(font.font);
  Type1CGlyphManager* manager = NewType1CManager();
  ErrorLines errors;
  ASSERT_TRUE(InitType1CManager(manager, font.file.data(), font.file.size(), font.font.get(), "Emmentaler"));
  ASSERT_GT(CountType1CGlyphs(manager), 1);
  char** encoding = static_cast<Gfx8BitFont*>(font.font.get())->getEncoding();
  for (int32_t glyph = 1; glyph < CountType1CGlyphs(manager); ++glyph) {
    const std::string name = manager->glyphs[glyph].name;
    int code = 0;
    while (code < 256 && !(encoding[code] && name == encoding[code])) ++code;
    ASSERT_LT(code, 256) << name << " has no code";
    EXPECT_EQ(MapCodeToGlyphNumberType1C(manager, code, nullptr), glyph) << name;
    FloatRect box;
    EXPECT_TRUE(GetType1CGlyphBounds(manager, glyph, 0, 0, 1000, &box)) << name;
  }
  EXPECT_TRUE(errors.Lines().empty());
  FreeType1CManager(manager);
}

}  // namespace type1c_lilypond_fonts_test
