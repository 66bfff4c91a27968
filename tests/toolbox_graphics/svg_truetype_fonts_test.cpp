// SVG fonts made from TrueType files: glyph names, the glyph list of symbol
// fonts, empty and composite glyphs, the cache, the offset-table check and
// fonts taken out of suitcases.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tests/toolbox_graphics/truetype_test_support.h"
#include "toolbox/core/files.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/memory.h"
#include "toolbox/graphics/fonts.h"
#include "toolbox/graphics/svg.h"
#include "toolbox/graphics/svg_truetype.h"

namespace {

using namespace truetype_test;

// The handle starts at size zero and its bytes are copied out by GetHandleSize before
// DisposeHandle frees them. A conversion that writes nothing therefore comes back as "". Callers
// preset the result to -5, which none of these tests expects, so a result left unset shows up.
std::string Convert(const std::string& path, int16_t* result) {
  Handle h = NewHandle(0);
  *result = TrueTypeToSVGFont(path.c_str(), h);
  std::string text(*h, size_t(GetHandleSize(h)));
  DisposeHandle(h);
  return text;
}

// The glyph element whose unicode attribute is that code text.
std::string GlyphElement(const std::string& document, const char* unicode) {
  // The closing semicolon and quote are part of the search, so x20 cannot match a longer code such
  // as x200. From the match the element is widened back to its "<glyph" and forward to its "/>",
  // and the + 2 below keeps those last two characters.
  size_t at = document.find(std::string("unicode=\"&#") + unicode + ";\"");
  if (at == std::string::npos) return "";
  size_t start = document.rfind("<glyph", at), end = document.find("/>", at);
  return document.substr(start, end + 2 - start);
}

const std::vector<GlyphPoint> kTriangle = {{0, 0, true}, {0, 10, true}, {10, 10, true}};

TEST(SVGTrueTypeFonts, GlyphNames) {
  // The five characters that get words are the quote, the ampersand, both angle brackets and the
  // space. Other codes below 0x80 are named by the character itself, even the control code 0x7F,
  // and from 0x80 on the name is the code in lower-case hex without padding.
  const std::pair<uint32_t, const char*> cases[] = {
      {'"', "quotedbl"}, {'&', "ampersand"}, {'<', "less"}, {'>', "greater"}, {' ', "space"},
      {'A', "A"},        {0x7F, "\x7f"},    {0xE9, "e9"},  {0x2014, "2014"}, {0x80, "80"},
  };
  for (const auto& [code, name] : cases) {
    char text[16];
    XMLGlyphName(code, text);
    EXPECT_STREQ(text, name) << std::hex << code;
  }
}

// The segments overlap on purpose: the first covers 0xF020 to 0xF0FF, and the later ones override
// it for 0xF041 and 0xF042. Its delta wraps at 16 bits, so 0xF020 + 0x0FE1 = 0x10001 gives glyph
// 1, while 0xF043 gives glyph 36 in a font of four glyphs.
TEST(SVGTrueTypeFonts, SymbolFontEmptyAndCompositeGlyphs) {
  // 0xF020 is glyph 1 (empty: the space), 0xF041 glyph 2, 0xF042 glyph 3, a
  // composite of glyph 2 twice, the second shifted by (100, 0); every other
  // code maps past the glyphs and draws nothing.
  const Bytes cmap = Cmap({Format4({{0xF020, 0xF0FF, uint16_t(1 - 0xF020), 0},
                                    {0xF041, 0xF041, uint16_t(2 - 0xF041), 0},
                                    {0xF042, 0xF042, uint16_t(3 - 0xF042), 0},
                                    {0xFFFF, 0xFFFF, 1, 0}})});
  // Glyphs 0 to 3 in order, with their advance widths 0, 250, 600 and 700 in the list after them;
  // the widths come back below as horiz-adv-x.
  const auto tables = FontTables({Bytes{}, Bytes{}, SimpleGlyph({kTriangle}),
                                  CompositeGlyph({{2, 0, 0}, {2, 100, 0}})},
                                 {0, 250, 600, 700}, cmap, "Symbolic");
  std::string path = WriteTemporary(FontFile(tables), "symbol.ttf");
  int16_t result = -5;
  std::string document = Convert(path, &result);
  ASSERT_EQ(result, 0);
  size_t glyphs = 0;
  // 0xF020 to 0xF0FF is 0xE0 codes, so 448 elements are expected. Codes whose glyph lies past the
  // end still count, as they get an element without an outline.
  for (size_t at = document.find("<glyph "); at != std::string::npos; at = document.find("<glyph ", at + 1)) ++glyphs;
  // Each symbol glyph under its own code and again under 0x20 to 0xFF.
  EXPECT_EQ(glyphs, 2 * 0xE0u);
  // The range starts at the lowest repeated code, 0x20, and ends at the highest code of the cmap
  // itself.
  EXPECT_NE(document.find("unicode-range=\"U+0020-F0FF\""), std::string::npos);
  // An empty glyph has no d attribute at all, but keeps its advance width.
  EXPECT_EQ(GlyphElement(document, "x20"), "<glyph  glyph-name=\"space\" unicode=\"&#x20;\" horiz-adv-x=\"250\" />");
  EXPECT_EQ(GlyphElement(document, "x41"),
            "<glyph  glyph-name=\"A\" unicode=\"&#x41;\" horiz-adv-x=\"600\"\nd=\"M0 0L0 10L10 10L0 0 z\" />");
  // The second component repeats the triangle with 100 added to each x, so (10, 10) becomes 110
  // 10. There is one z for the whole glyph, after a last move to the second component's start.
  EXPECT_EQ(GlyphElement(document, "x42"),
            "<glyph  glyph-name=\"B\" unicode=\"&#x42;\" horiz-adv-x=\"700\"\n"
            "d=\"M0 0L0 10L10 10L0 0M100 0L100 10L110 10L100 0M100 0 z\" />");
  // The repeated element is named after its low code, e9, and not after 0xF0E9. The unicode
  // attribute has upper-case hex digits where the name has lower-case ones.
  EXPECT_NE(GlyphElement(document, "xE9").find("glyph-name=\"e9\""), std::string::npos);
  EXPECT_NE(GlyphElement(document, "xFF"), "");
  // 0x1F and 0x100 lie just outside the repeated range on either side and must have no element.
  EXPECT_EQ(GlyphElement(document, "x1F"), "");
  EXPECT_EQ(GlyphElement(document, "x100"), "");
  // The id is taken from the PostScript name, the family from the family name.
  EXPECT_NE(document.find("<font id=\"SymbolicPS\""), std::string::npos);
  EXPECT_NE(document.find("font-family=\"Symbolic\""), std::string::npos);
  EXPECT_NE(document.find("underline-position=\"-125\""), std::string::npos);
}

TEST(SVGTrueTypeFonts, NamesFromTheFileAreEscaped) {
  const Bytes cmap = Cmap({Format4({{0xFFFF, 0xFFFF, 1, 0}})});
  // A quote would end the attribute, and the brackets and ampersand would be read as markup, so
  // each must come out as a hex character reference.
  std::string path = WriteTemporary(FontFile(FontTables({Bytes{}}, {0}, cmap, "A\"<B>&C")), "quoted.ttf");
  int16_t result = -5;
  std::string document = Convert(path, &result);
  ASSERT_EQ(result, 0);
  EXPECT_NE(document.find("font-family=\"A&#x22;&#x3c;B&#x3e;&#x26;C\""), std::string::npos) << document;
  // This looks through the whole document, so an unescaped copy in another attribute, such as the
  // font id, fails too.
  EXPECT_EQ(document.find("A\"<"), std::string::npos);
}

TEST(SVGTrueTypeFonts, SecondConversionReadsTheCache) {
  const Bytes cmap = Cmap({Format4({{0x41, 0x41, uint16_t(1 - 0x41), 0}, {0xFFFF, 0xFFFF, 1, 0}})});
  std::string path = WriteTemporary(FontFile(FontTables({Bytes{}, SimpleGlyph({kTriangle})}, {0, 600}, cmap)),
                                    "cached.ttf");
  char cache[1024];
  ASSERT_TRUE(SVGFontCachePath(path.c_str(), cache, sizeof cache));
  // A cache file left by an earlier run would be returned in place of a fresh conversion, so it
  // goes first.
  RemoveFileUtf8(cache);
  int16_t result = -5;
  std::string first = Convert(path, &result);
  ASSERT_EQ(result, 0);
  std::ifstream in(cache, std::ios::binary);
  std::stringstream stored;
  stored << in.rdbuf();
  EXPECT_EQ(stored.str(), first);
  // The font is not parsed again: what the cache holds comes back.
  {
    // The inner block closes the stream, which flushes the marker to disk before Convert reads it.
    // Getting the marker back proves that the cache was read, since converting the font could not
    // produce it.
    std::ofstream out(cache, std::ios::binary | std::ios::trunc);
    out << "<svg>marked</svg>";
  }
  EXPECT_EQ(Convert(path, &result), "<svg>marked</svg>");
  EXPECT_EQ(result, 0);
  // At exit the run removes what it wrote, and nothing of another run's.
  char foreign[1100];
  // The foreign name starts with this run's full cache path, so a deletion that matched by prefix
  // would take it as well.
  std::snprintf(foreign, sizeof foreign, "%s.other_1.1.svg", cache);
  { std::ofstream(foreign) << "x"; }
  DeleteSVGFontCache();
  EXPECT_FALSE(FileExists(cache));
  EXPECT_TRUE(FileExists(foreign));
  RemoveFileUtf8(foreign);
}

TEST(SVGTrueTypeFonts, FontsThatDoNotConvertLeaveNoCache) {
  const Bytes cmap = Cmap({Format4({{0x41, 0x41, uint16_t(1 - 0x41), 0}, {0xFFFF, 0xFFFF, 1, 0}})});
  auto tables = FontTables({Bytes{}, SimpleGlyph({kTriangle})}, {0, 600}, cmap);
  auto noVersion = tables;
  std::vector<Name> names = AllNames("Tiny");
  // Drops the version string, the third of the names.
  names.erase(names.begin() + 2);
  noVersion["name"] = NameTable(names);
  auto noGlyf = tables;
  noGlyf.erase("glyf");
  // Flag 9 is on-curve plus repeat, and the 9 after it asks for nine more copies: ten flags for a
  // glyph of three points.
  Bytes badFlags = SimpleGlyph({kTriangle}, {1 | 8, 9, 1});
  auto flags = tables;
  flags = FontTables({Bytes{}, badFlags}, {0, 600}, cmap);
  Bytes whole = FontFile(tables);
  struct Case {
    const char* name;
    Bytes file;
    int16_t result;
  };
  // Result 2 is for a file that is not accepted as TrueType, or that is missing as in the check
  // after the loop. Result -1 is for one that is accepted but cannot be converted. The 30 bytes of
  // the cut file hold the 12-byte offset table, one 16-byte record and 2 bytes of the next.
  const Case cases[] = {
      {"no version string", FontFile(noVersion), -1},
      {"no glyf", FontFile(noGlyf), -1},
      {"a repeated flag past the points", FontFile(flags), -1},
      {"not a TrueType file", Bytes(200, 'x'), 2},
      {"cut inside the directory", Bytes(whole.begin(), whole.begin() + 30), 2},
      {"empty", Bytes{}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = WriteTemporary(c.file, "bad.ttf");
    int16_t result = -5;
    // A failed conversion must hand back no partial document, whatever stage it had reached.
    EXPECT_EQ(Convert(path, &result), "");
    EXPECT_EQ(result, c.result);
    char cache[1024];
    ASSERT_TRUE(SVGFontCachePath(path.c_str(), cache, sizeof cache));
    EXPECT_FALSE(FileExists(cache));
  }
  int16_t result = -5;
  EXPECT_EQ(Convert("/nonexistent/font.ttf", &result), "");
  EXPECT_EQ(result, 2);
}

TEST(SVGTrueTypeFonts, OffsetTableCheck) {
  auto header = [](uint16_t tables, uint16_t range, uint16_t selector, uint16_t shift) {
    Bytes b;
    Put32(&b, 0x00010000), Put16(&b, tables), Put16(&b, range), Put16(&b, selector), Put16(&b, shift);
    return b;
  };
  struct Case {
    const char* name;
    Bytes file;
    bool valid;
  };
  // For nine tables the largest power of two is 8, so searchRange is 8 x 16 = 128, entrySelector
  // is 3 and rangeShift is 9 x 16 - 128 = 16. The second row takes 16 x 3 = 48 instead, which
  // leaves 144 - 48 = 96. The rows with 1 and 257 tables have consistent fields and are refused
  // for their count alone. The valid files end after these 12 bytes, so the check must not ask for
  // a directory.
  const Case cases[] = {
      {"nine tables", header(9, 128, 3, 16), true},
      {"searchRange as 16 x log2", header(9, 48, 3, 96), true},
      {"one table", header(1, 16, 0, 0), false},
      {"257 tables", header(257, 4096, 8, 16), false},
      {"wrong entrySelector", header(9, 128, 2, 16), false},
      {"wrong rangeShift", header(9, 128, 3, 17), false},
      {"eleven bytes", [&] { Bytes b = header(9, 128, 3, 16); b.pop_back(); return b; }(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsValidTrueTypeFile(WriteTemporary(c.file, "check.ttf").c_str()), c.valid);
  }
  EXPECT_FALSE(IsValidTrueTypeFile("/nonexistent/font.ttf"));
}

// A suitcase holding the sfnt resources in order.
Bytes Suitcase(const std::vector<Bytes>& fonts) {
  // Data and reference list grow together, because each reference stores where its font's length
  // word starts, counted from the start of the data.
  Bytes data, refs;
  for (size_t i = 0; i < fonts.size(); ++i) {
    // IDs count up from 128, and 0xFFFF in the name field means the resource has no name.
    Put16(&refs, uint32_t(128 + i)), Put16(&refs, 0xFFFF);
    uint32_t offset = uint32_t(data.size());
    // One attribute byte and a three-byte offset, big-endian; with the four reserved bytes below,
    // a reference is 12 bytes long.
    refs.push_back(0);
    refs.push_back(uint8_t(offset >> 16)), refs.push_back(uint8_t(offset >> 8)), refs.push_back(uint8_t(offset));
    Put32(&refs, 0);
    Put32(&data, uint32_t(fonts[i].size()));
    data.insert(data.end(), fonts[i].begin(), fonts[i].end());
  }
  Bytes map(28, 0);
  map[24] = 0, map[25] = 28;  // type list right after the header
  map[26] = 0xFF, map[27] = 0xFF;
  // Counts in a resource map are stored less one, here and for the fonts below. An empty font list
  // would wrap to 0xFFFF, so callers pass at least one.
  Put16(&map, 0);  // one type
  map.insert(map.end(), {'s', 'f', 'n', 't'});
  Put16(&map, uint32_t(fonts.size() - 1));
  // Counted from the start of the type list: 2 bytes of count plus the 8-byte entry.
  Put16(&map, 10);  // references after the count and the one entry
  map.insert(map.end(), refs.begin(), refs.end());
  Bytes file;
  // The header is data offset, map offset, data length and map length, padded to 256 bytes where
  // the data begins.
  Put32(&file, 256), Put32(&file, uint32_t(256 + data.size())), Put32(&file, uint32_t(data.size()));
  Put32(&file, uint32_t(map.size()));
  file.resize(256, 0);
  file.insert(file.end(), data.begin(), data.end());
  file.insert(file.end(), map.begin(), map.end());
  return file;
}

// The suitcase holds nothing but sfnt resources, so the style can only be found in the fonts
// themselves; here head is built with 0 for plain and 1 for bold. A style that is not there gives
// null and not the plain font.
TEST(SVGTrueTypeFonts, SuitcaseFontsByStyle) {
  const Bytes plain = FontFile({{"head", Head(1000, 0, 0)}, {"name", NameTable(AllNames("Plain"))}});
  const Bytes bold = FontFile({{"head", Head(1000, 0, 1)}, {"name", NameTable(AllNames("Bold"))}});
  const Bytes suitcase = Suitcase({plain, bold});
  struct Case {
    const char* name;
    int16_t style;
    const Bytes* font;
  };
  const Case cases[] = {{"plain", 0, &plain}, {"bold", 1, &bold}, {"italic is not there", 2, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Handle h = ExtractSfntByStyle(suitcase.data(), suitcase.size(), c.style);
    if (c.font == nullptr) {
      EXPECT_EQ(h, nullptr);
      continue;
    }
    ASSERT_NE(h, nullptr);
    // The handle holds the font alone, without the length word in front of it, and the caller
    // disposes of it.
    EXPECT_EQ(Bytes(*h, *h + GetHandleSize(h)), *c.font);
    DisposeHandle(h);
  }
  // The map running past the file's end, or cut anywhere: nothing.
  Bytes past = suitcase;
  // Byte 15 is the low byte of the map length. The map is 62 bytes and ends the file, so 102
  // reaches 40 bytes past it.
  past[15] = uint8_t(past[15] + 40);
  EXPECT_EQ(ExtractSfntByStyle(past.data(), past.size(), 0), nullptr);
  // The map comes last, so every cut loses part of it, even where the bold font's data is still
  // whole. The first round passes a size of zero.
  for (size_t cut = 0; cut < suitcase.size(); cut += 7) {
    Handle h = ExtractSfntByStyle(suitcase.data(), cut, 1);
    EXPECT_EQ(h, nullptr) << cut;
    if (h != nullptr) DisposeHandle(h);
  }
  std::string path = WriteTemporary(suitcase, "family.dfont");
  Handle h = ReadDfontFont(path.c_str(), 1);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetHandleSize(h), Size(bold.size()));
  DisposeHandle(h);
  EXPECT_EQ(ReadDfontFont("/nonexistent/family.dfont", 0), nullptr);
}

}  // namespace

// SVG text names a family list ("Geneva,Helvetica,Arial,sans-serif"); its font
// is the file of the first name installed, or of a name's replacement, and
// never the default face of a name without a replacement line.
TEST(SVGTrueTypeFonts, AFamilyListFindsTheFileOfItsFirstInstalledName) {
  const Bytes cmap = Cmap({Format4({{0x41, 0x41, uint16_t(1 - 0x41), 0}, {0xFFFF, 0xFFFF, 1, 0}})});
  std::string path = WriteTemporary(FontFile(FontTables({Bytes{}, SimpleGlyph({kTriangle})}, {0, 600}, cmap)),
                                    "listed.ttf");
  SetFontFile("Listed Sans", 0, path.c_str());
  LoadFontReplacements(nullptr, 0);
  // One replacement leads to the installed font and the other to the default face, which must not
  // count as found.
  AddFontReplacement("Grotesk Test", "Listed Sans");
  AddFontReplacement("Serif Test", "Default");
  // The rows also cover blanks around a comma, an empty entry between two commas and an empty
  // list.
  const struct {
    const char* family;
    bool found;
  } kCases[] = {
      {"Listed Sans", true},
      {"Nowhere,Listed Sans,sans-serif", true},
      {"Nowhere , Grotesk Test,sans-serif", true},
      {"Serif Test,sans-serif", false},
      {"Nowhere,,sans-serif", false},
      {"", false},
  };
  for (const auto& c : kCases) {
    // Fonts found for one row must not answer for the next.
    ForgetSVGFonts();
    std::snprintf(gSVGState.family, sizeof gSVGState.family, "%s", c.family);
    int16_t index = FindSVGFontFile(0);
    EXPECT_EQ(index >= 0, c.found) << c.family;
    // A negative index means no font was found, so it must not reach SVGFontAt.
    if (index >= 0) {
      EXPECT_STREQ(SVGFontAt(index)->filePath, path.c_str()) << c.family;
    }
  }
  ForgetSVGFonts();
  LoadFontReplacements(nullptr, 0);
  RemoveFileUtf8(path.c_str());
}
