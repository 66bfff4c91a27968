// CID-keyed compact fonts: each glyph is converted with the private
// dictionary (widths, local subroutines) of the Font DICT its FDSelect
// names, in either FDSelect format; codes are not mapped through names.
#include <gtest/gtest.h>

#include "type1c_test_font.h"

namespace type1c_cid_font_test {

using namespace type1c_test;

// Builds a five-glyph font whose two Font DICTs differ in default width, nominal width and local
// subroutine 0, so each result shows which dictionary was used. The flag only changes how TestCff
// writes the same FDSelect data.
TestCff CidFont(bool ranges) {
  TestCff cff;
  cff.cidKeyed = true;
  cff.fdSelectRanges = ranges;
  FontDictSpec first;
  first.defaultWidthX = 100;
  first.nominalWidthX = 1000;
  first.localSubrs = {Cs("1 hlineto return")};
  FontDictSpec second;
  second.defaultWidthX = 200;
  second.nominalWidthX = 2000;
  second.localSubrs = {Cs("2 hlineto return")};
  cff.fonts = {first, second};
  // One operand before hmoveto leaves no width, so defaultWidthX applies. With one subroutine the
  // bias is 107, so -107 calls number 0 of the selected dictionary.
  const Bytes glyph = Cs("0 hmoveto -107 callsubr endchar");
  // The extra operand 5 is a width difference added to nominalWidthX: 1000 + 5 = 1005 or 2000 + 5
  // = 2005.
  const Bytes widthGlyph = Cs("5 0 hmoveto endchar");
  cff.charstrings = {glyph, glyph, glyph, widthGlyph, widthGlyph};
  // In the range format this becomes four ranges, starting at glyphs 0, 1, 3 and 4. Neighbours 1
  // and 2 share a range.
  cff.fdSelect = {0, 1, 1, 0, 1};
  cff.charset = {10, 11, 12, 13};  // CIDs
  return cff;
}

struct Expected {
  int glyph;
  OutlineItem width;
  OutlineItem drawn;  // second item after the move, or none
};

class CidFontDicts : public ::testing::TestWithParam<bool> {};

TEST_P(CidFontDicts, EachGlyphUsesTheFontDictItsFDSelectNames) {
  LoadedFont font(CidFont(GetParam()).Build());
  ASSERT_TRUE(font.ok);
  EXPECT_TRUE(font.manager->isCIDKeyed);
  ASSERT_EQ(CountType1CGlyphs(font.manager), 5);
  const Expected cases[] = {
      {0, {GlyphOp::HSBW, {0, 100}}, {GlyphOp::HLINETO, {1}}},
      {1, {GlyphOp::HSBW, {0, 200}}, {GlyphOp::HLINETO, {2}}},
      {2, {GlyphOp::HSBW, {0, 200}}, {GlyphOp::HLINETO, {2}}},
      {3, {GlyphOp::HSBW, {0, 1005}}, {GlyphOp::ENDCHAR, {}}},
      {4, {GlyphOp::HSBW, {0, 2005}}, {GlyphOp::ENDCHAR, {}}},
  };
  for (const Expected& c : cases) {
    const auto glyph = font.Glyph(c.glyph);
    // Item 0 is the width and item 1 the move, so item 2 must exist before it is compared.
    ASSERT_GE(glyph.size(), 3u) << c.glyph;
    EXPECT_EQ(glyph[0], c.width) << c.glyph << ": " << Describe(glyph);
    EXPECT_EQ(glyph[2], c.drawn) << c.glyph << ": " << Describe(glyph);
  }
}

INSTANTIATE_TEST_SUITE_P(FDSelectFormats0And3, CidFontDicts, ::testing::Values(false, true));

// A name is supplied for code 65, yet the code comes back as it is, even though the font has only
// five glyphs.
TEST(CidFont, CodesAreGlyphNumbersWithoutMessage) {
  const char* names[256] = {};
  names[65] = "A";
  ErrorLines errors;
  LoadedFont font(CidFont(false).Build(), names);
  ASSERT_TRUE(font.ok);
  EXPECT_FALSE(font.manager->hasCodeNames);
  EXPECT_EQ(MapCodeToGlyphNumberType1C(font.manager, 65, nullptr), 65);
  EXPECT_EQ(MapCodeToGlyphNumberType1C(font.manager, 2, nullptr), 2);
  EXPECT_TRUE(errors.Lines().empty());
}

TEST(CidFont, FontDictNumberOutsideTheArrayFallsBackToTheFirst) {
  TestCff cff = CidFont(false);
  cff.fdSelect = {0, 7, 1, 0, 1};
  LoadedFont font(cff.Build());
  ASSERT_TRUE(font.ok);
  const auto glyph = font.Glyph(1);
  ASSERT_GE(glyph.size(), 3u);
  EXPECT_EQ(glyph[0], (OutlineItem{GlyphOp::HSBW, {0, 100}}));
  EXPECT_EQ(glyph[2], (OutlineItem{GlyphOp::HLINETO, {1}}));
}

TEST(CidFont, TruncatedFDSelectIsRefused) {
  Bytes bytes = CidFont(false).Build();
  // FDSelect takes one format byte and five entries here, so the cut leaves entries for two glyphs
  // only.
  bytes.resize(bytes.size() - 3);  // FDSelect format 0 is the last structure
  ErrorLines errors;
  LoadedFont font(bytes);
  EXPECT_FALSE(font.ok);
  EXPECT_TRUE(errors.Contains("bad FDSelect"));
}

}  // namespace type1c_cid_font_test
