// Font names: the family of a PDF font name, the system font that draws a
// document font's text, and the dispatch answers for a missing font.
#include <gtest/gtest.h>

#include <cstring>

#include "pdfcapture/fonts/document_fonts.h"
#include "pdfcapture/device/pdf_document.h"

namespace document_fonts_names_test {

TEST(DocumentFontNames, FamilyNameDropsSubsetPrefixAndStyleSuffix) {
  struct Case {
    const char* name;
    const char* family;
  };
  const Case cases[] = {
      {"ABCDEF+Xyz-Bold", "Xyz"},
      {"Xyz-Text,Bold", "Xyz-Text"},
      {"Xyz~12a", "Xyz"},
      {"Xyz-Chord-Bold", "Xyz-Chord"},
      {"Xyz-Script", "Xyz-Script"},
      {"Xyz-Special-Italic", "Xyz-Special"},
      {"A-B-C", "A-B"},  // only the last '-' counts
      {"PQRSTU+Xyz", "Xyz"},
      {"+X", "X"},
      {"Xyz,Bold-Text", "Xyz"},  // "-Text" stays and the scan goes on to the ','
      {"-Bold", "-Bold"},                  // the first character is never examined
      {"Xyz", "Xyz"},
      {"", ""},
  };
  for (const Case& c : cases) {
    char out[kRecFontNameSize];
    GetFontFamilyName(c.name, out);
    EXPECT_STREQ(out, c.family) << c.name;
  }
}

TEST(DocumentFontNames, FamilyNameOfAnOverlongNameStaysInItsBuffer) {
  std::string name(600, 'x');
  name += "-Bold";
  char out[kRecFontNameSize + 8];
  std::memset(out, 0x55, sizeof out);
  GetFontFamilyName(name.c_str(), out);
  EXPECT_EQ(std::strlen(out), static_cast<size_t>(kRecFontNameSize - 1));
  EXPECT_EQ(static_cast<unsigned char>(out[kRecFontNameSize]), 0x55);
}

class DocumentFontsWithRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    document_ = NewRecognisedDocument(nullptr, {});
    ASSERT_NE(document_, nullptr);
  }
  void TearDown() override { FreeRecognisedDocument(document_); }
  int16_t AddNamedFont(const char* name, int32_t kind) {
    return CreateFont(document_, nullptr, name, nullptr, kind, true);
  }
  PDFDocument* document_ = nullptr;
};

TEST_F(DocumentFontsWithRecords, SystemFontFollowsTheNameAndItsStyleWords) {
  struct Case {
    const char* name;
    const char* systemFont;
    int16_t flags;
  };
  const Case cases[] = {
      {"Helvetica-BoldOblique", "Arial", 1},
      {"Times-BoldItalic", "Times New Roman", 3},
      {"Courier", "Courier", 0},
      {"ABCDEF+Palatino-Italic", "Palatino", 2},
  };
  for (const Case& c : cases) {
    int16_t index = AddNamedFont(c.name, kFontTrueType);
    ASSERT_GE(index, 0) << c.name;
    int16_t flags = 0;
    char out[256];
    MapFontToSystemFont(document_, index, &flags, out);
    EXPECT_STREQ(out, c.systemFont) << c.name;
    EXPECT_EQ(flags, c.flags) << c.name;
  }
}

TEST_F(DocumentFontsWithRecords, MissingFontAndUnmanagedKindGiveNeutralAnswers) {
  GlyphInfo info;
  EXPECT_EQ(MapCodeToGlyphNumber(document_, -1, 'q', 'q', &info), 'q');
  EXPECT_EQ(info.symbolCode, 'q');
  EXPECT_EQ(info.textChar, 'q');
  EXPECT_EQ(CountGlyphSlots(document_, -1), 0);
  EXPECT_EQ(CountFontGlyphs(document_, 5), 0);
  EXPECT_EQ(GetNthGlyphNumber(document_, -1, 0), -1);
  EXPECT_EQ(GetGlyphInfo(document_, 7, 0), nullptr);
  EXPECT_EQ(GetGlyphOutline(document_, -1, 0), nullptr);
  EXPECT_FLOAT_EQ(GetFontScaleFactor(document_, -1, 12), 1.0f);
  FloatRect box;
  EXPECT_FALSE(GetCharBounds(document_, 'a', 'a', 0, 0, 10, -1, nullptr, nullptr, &box));

  // A font without its file keeps an empty manager of its kind.
  int16_t type3 = AddNamedFont("T3", kFontType3);
  ASSERT_GE(type3, 0);
  EXPECT_NE(GetFontRecord(document_, type3)->type3Manager, nullptr);
  EXPECT_EQ(CountGlyphSlots(document_, type3), 0);
  EXPECT_FLOAT_EQ(GetFontScaleFactor(document_, type3, 12), 12.0f);

  // A disabled font answers as absent when mapping, and keeps its scale.
  GetFontRecord(document_, type3)->disabled = 1;
  EXPECT_EQ(MapCodeToGlyphNumber(document_, type3, 'z', 'z', &info), 'z');
  EXPECT_EQ(info.textChar, 'z');
  EXPECT_FLOAT_EQ(GetFontScaleFactor(document_, type3, 12), 12.0f);
}

}  // namespace document_fonts_names_test
