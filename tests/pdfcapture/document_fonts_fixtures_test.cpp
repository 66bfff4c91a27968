// Real PDFs from three engravers, captured as the driver does: every
// character recorded on the page maps, through its document font, to a
// glyph whose outline draws something (only blank characters may be empty).
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "output_device_test_support.h"
#include "pdfcapture/device/capture_services.h"
#include "pdfcapture/fonts/document_fonts.h"
#include "pdfcapture/outlines/glyph_outline_walker.h"
#include "tests/support/test_interface.h"

namespace document_fonts_fixtures_test {

struct FixtureCase {
  const char* file;
  int32_t fontKind;  // every document font of the file has this kind
  size_t fonts;      // document fonts
  size_t minChars;   // characters recorded on page 1 at least
};

// Fonts and counts as `pdffonts` and `pdftotext` list them.
const FixtureCase kFixtures[] = {
    // MuseScore 3.2.3: four CID TrueType fonts, Identity-H, not subset.
    {"musescore-MozartPianoSonata.pdf", kFontCIDType2, 4, 100},
    // Ghostscript pdfwrite at compatibility level 1.1: Type 1 subsets.
    {"ghostscript-type1.pdf", kFontType1, 2, 30},
    // LilyPond through Ghostscript: Type 1C subsets.
    {"lilypond-gtablature.pdf", kFontType1C, 2, 10},
};

void PrintTo(const FixtureCase& c, std::ostream* out) { *out << c.file; }

// White space: MuseScore draws tabs and blanks with their (empty) glyphs.
bool IsBlankCharacter(int32_t unicode) {
  return unicode == 0x09 || unicode == 0x20 || unicode == 0xA0 || (unicode >= 0x2000 && unicode <= 0x200B);
}

// The point box of the glyph's outline at size 1000.
bool OutlineDraws(PDFDocument* document, int32_t font, int32_t glyph) {
  Handle outline = GetGlyphOutline(document, font, glyph);
  if (!outline || !*outline) return false;
  FloatRect box{};
  if (!GetGlyphOutlineBox(reinterpret_cast<const uint8_t*>(*outline), static_cast<size_t>(GetHandleSize(outline)),
                          nullptr, GetFontScaleFactor(document, font, 1000), 0, 0, &box))
    return false;
  return box.bottom > box.top;
}

class DocumentFontFixtures : public ::testing::TestWithParam<FixtureCase> {
 protected:
  void SetUp() override {
    saved_ = gCaptureFolders;
    errors().clear();
    DiagnosticHooks::OnError() = [](const char*, long, const char* text) { errors().push_back(text ? text : ""); };
  }
  void TearDown() override { gCaptureFolders = saved_; }
  static std::vector<std::string>& errors() {
    static std::vector<std::string> lines;
    return lines;
  }
  DiagnosticHooks diagnostics_;
  CaptureFolders saved_;
};

TEST_P(DocumentFontFixtures, EveryRecordedCharacterMapsToAGlyphWithAnOutline) {
  const FixtureCase& c = GetParam();
  CaptureRun run;
  PDFDocument* document = CapturePdf(std::string(KORVALIN_FIXTURES) + "/pdf/" + c.file, 1, 1, &run);
  ASSERT_NE(document, nullptr) << c.file;

  ASSERT_EQ(CountDocumentFonts(document), static_cast<int32_t>(c.fonts));
  for (int32_t font = 0; font < CountDocumentFonts(document); ++font) {
    const RecFont* record = GetFontRecord(document, font);
    EXPECT_EQ(record->fontKind, c.fontKind) << record->fontName;
    EXPECT_GT(CountFontGlyphs(document, font), 0) << record->fontName;
  }

  const std::vector<PDFObject> chars = ObjectsOfKind(document, 0, PDF_CHAR);
  ASSERT_GE(chars.size(), c.minChars);
  std::map<std::string, int> checkedPerFont;
  std::set<std::pair<int, int>> reported;  // (font, code) shown once
  for (const PDFObject& object : chars) {
    const PDFCharData& ch = object.character;
    ASSERT_EQ(ch.isSystemFont, 0);
    const RecFont* record = GetFontRecord(document, ch.fontIndex);
    ASSERT_NE(record, nullptr) << "code " << ch.charCode;
    GlyphInfo info{};
    const uint16_t glyph = MapCodeToGlyphNumber(document, ch.fontIndex, static_cast<uint16_t>(ch.charCode),
                                                ch.unicode, &info);
    ASSERT_NE(glyph, 0xFFFF);
    ++checkedPerFont[record->fontName];
    if (IsBlankCharacter(ch.unicode)) continue;
    if (!reported.insert({ch.fontIndex, ch.charCode}).second) continue;
    EXPECT_TRUE(OutlineDraws(document, ch.fontIndex, glyph))
        << c.file << ": " << record->fontName << " code " << ch.charCode << " (U+" << std::hex << ch.unicode
        << std::dec << ") glyph " << glyph;
  }
  // Every font of the page draws characters.
  EXPECT_EQ(checkedPerFont.size(), c.fonts);
  // No glyph of these fonts failed to read, and no code missed its glyph.
  for (const std::string& line : errors()) ADD_FAILURE() << c.file << ": " << line;
}

INSTANTIATE_TEST_SUITE_P(Engravers, DocumentFontFixtures, ::testing::ValuesIn(kFixtures),
                         [](const ::testing::TestParamInfo<FixtureCase>& info) {
                           std::string name = info.param.file;
                           return name.substr(0, name.find('-'));
                         });

}  // namespace document_fonts_fixtures_test
