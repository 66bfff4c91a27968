// Reading a Type 1 font program: the three layouts giving one listing,
// charstring encryption and lenIV, encodings and their glyph entries, code
// mapping, and damaged programs.
#include <gtest/gtest.h>

#include <random>

#include "pdfcapture/fonts/document_fonts.h"
#include "pdfcapture/fonts/type1_font.h"
#include "tests/pdfcapture/type1_test_support.h"

namespace type1_font_program_test {

using type1test::BuildFont;
using type1test::ErrorLines;
using type1test::FontSpec;
using type1test::HandleBytes;
using type1test::Layout;
using type1test::Outline;

// Every test starts from this font and changes single fields. With the default encoding, codes 65,
// 66 and 67 name A, B and A, so the manager gets three entries, while Aacute and .notdef have
// charstrings but no code. Tests also rely on the order here: glyphs[0] is A, and a pushed
// subroutine becomes number 5.
FontSpec SampleFont() {
  FontSpec spec;
  // Slots 0 to 3 hold the customary Type 1 entries for flex and hint replacement, so the first
  // free number is 4, which A calls for one of its lines.
  spec.subroutines = {"3 0 callothersubr pop pop setcurrentpoint return",
                      "0 1 callothersubr return", "0 2 callothersubr return", "return",
                      "-300 200 rlineto return"};
  // A runs from (100, 0) to (-200, 200) inside subroutine 4, then to (100, 200). B opens with a
  // line and no move, so its path starts at the side bearing point (20, 0).
  spec.glyphs = {{"A", "0 600 hsbw 100 0 rmoveto 4 callsubr 300 0 rlineto closepath endchar"},
                 {"B", "20 500 hsbw 0 700 rlineto 200 0 rlineto closepath endchar"},
                 {"Aacute", "0 600 hsbw 0 50 20 65 194 seac"},
                 {".notdef", "0 0 hsbw endchar"}};
  return spec;
}

// The helper returns void because ASSERT_NE needs that; on a null outline it leaves only this
// function, and the calling test goes on.
void ExpectA(Handle outline) {
  ASSERT_NE(outline, nullptr);
  Outline expected;
  expected.Op(GlyphOp::HSBW, {0, 600}).Op(GlyphOp::RMOVETO, {100, 0});
  // The call to subroutine 4 leaves no item of its own: its line stands in sequence as if written
  // in A's charstring.
  expected.Op(GlyphOp::RLINETO, {-300, 200}).Op(GlyphOp::RLINETO, {300, 0}).Close().End();
  EXPECT_EQ(HandleBytes(outline), expected.Bytes());
}

// The caller owns the manager and must pass it to FreeType1Manager. Callers often pass a temporary
// vector that is gone after the statement, so the manager must not need the program bytes once it
// is loaded.
Type1GlyphManager* Load(const std::vector<uint8_t>& program,
                        const char* const* encodingNames = nullptr) {
  Type1GlyphManager* manager = NewType1Manager();
  // The truncation and damage tests load through here too, so initialisation has to report success
  // even for a program it can hardly read.
  EXPECT_TRUE(InitType1Manager(manager, program.data(), program.size(), "Test", encodingNames));
  return manager;
}

TEST(Type1FontProgram, HexBinaryAndSegmentedEexecGiveTheSameText) {
  const FontSpec spec = SampleFont();
  const std::vector<uint8_t> binary = BuildFont(spec, Layout::kBinary);
  const std::vector<uint8_t> hex = BuildFont(spec, Layout::kHex);
  const std::vector<uint8_t> segmented = BuildFont(spec, Layout::kSegmented);
  // The binary text is the reference. The fragments below are looked for in it alone, and hold for
  // the hex and segmented layouts through the two equalities.
  const std::string text = MakeType1FontText(binary.data(), binary.size());
  EXPECT_EQ(MakeType1FontText(hex.data(), hex.size()), text);
  EXPECT_EQ(MakeType1FontText(segmented.data(), segmented.size()), text);
  // The listing itself: charstring lines opened and closed, trailer kept.
  EXPECT_NE(text.find("/B {\n\t20 500 hsbw\n\t0 700 rlineto\n\t200 0 rlineto\n\tclosepath\n"
                      "\tendchar\n\t} ND\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("dup 4 {\n\t-300 200 rlineto\n\treturn\n\t} NP\n"), std::string::npos);
  EXPECT_NE(text.find(" callothersubr\n"), std::string::npos);
  EXPECT_NE(text.find("mark currentfile closefile\n"), std::string::npos);
  EXPECT_NE(text.find("cleartomark"), std::string::npos);
  // The private part ends with another /FontName, in "dup/FontName get". Equal positions show that
  // the first one in the text is the definition from the clear head.
  EXPECT_EQ(text.find("/FontName /Test def"), text.find("/FontName"));
}

TEST(Type1FontProgram, CharstringsAreReadForEveryLenIV) {
  struct LenIVCase {
    int lenIV;
    bool written;
  };
  // Without a written entry the reader must fall back on 4 lead bytes. Zero means encrypted with
  // no lead bytes, and -1 means the charstrings are not encrypted at all.
  for (const LenIVCase c : {LenIVCase{4, false}, LenIVCase{4, true}, LenIVCase{0, true},
                            LenIVCase{2, true}, LenIVCase{-1, true}}) {
    SCOPED_TRACE(c.lenIV);
    FontSpec spec = SampleFont();
    spec.lenIV = c.lenIV;
    spec.writeLenIV = c.written;
    for (Layout layout : {Layout::kBinary, Layout::kSegmented}) {
      // The capture has to exist before Load, because the charstrings are read there and would
      // report their errors then. A fresh one for each layout starts with an empty list.
      ErrorLines errors;
      Type1GlyphManager* manager = Load(BuildFont(spec, layout));
      ASSERT_EQ(GetType1GlyphCount(manager), 3);
      ExpectA(manager->glyphs[0].outline);
      EXPECT_EQ(errors.All(), "");
      FreeType1Manager(manager);
    }
  }
}

TEST(Type1FontProgram, ReadsMatrixBoxAndEncodingArray) {
  ErrorLines errors;
  Type1GlyphManager* manager = Load(BuildFont(SampleFont(), Layout::kHex));
  EXPECT_FLOAT_EQ(manager->fontMatrix[0], 0.001f);
  EXPECT_FLOAT_EQ(manager->fontMatrix[3], 0.001f);
  // The box in the program is {-10 -200 1000 800}, so elements 0 and 3 are its left and top edges.
  EXPECT_FLOAT_EQ(manager->fontBox[0], -10);
  EXPECT_FLOAT_EQ(manager->fontBox[3], 800);
  ASSERT_EQ(GetType1GlyphCount(manager), 3);
  // Two lines naming A give two entries, each with its own outline.
  EXPECT_STREQ(manager->glyphs[0].name, "A");
  EXPECT_STREQ(manager->glyphs[1].name, "B");
  EXPECT_STREQ(manager->glyphs[2].name, "A");
  ExpectA(manager->glyphs[2].outline);
  // Handles are compared here, not bytes: the two drawings are equal, but the entries must not
  // share one handle.
  EXPECT_NE(manager->glyphs[0].outline, manager->glyphs[2].outline);
  GlyphInfo info{};
  EXPECT_EQ(MapCodeToGlyphNumberType1(manager, 65, &info), 0);
  EXPECT_EQ(MapCodeToGlyphNumberType1(manager, 66, &info), 1);
  EXPECT_EQ(MapCodeToGlyphNumberType1(manager, 67, &info), 2);
  // This has to come before the lookup of code 90, which writes an error line on purpose.
  EXPECT_EQ(errors.All(), "");
  // A code no entry holds: an error line and the code itself.
  EXPECT_EQ(MapCodeToGlyphNumberType1(manager, 90, &info), 90);
  EXPECT_TRUE(errors.Contains("MapCodeToGlyphNumberType1 90"));
  // All three entries have outlines, so the last ordinal is 2 and the next one gives -1.
  EXPECT_EQ(GetNthType1Glyph(manager, 2), 2);
  EXPECT_EQ(GetNthType1Glyph(manager, 3), -1);
  FreeType1Manager(manager);
}

TEST(Type1FontProgram, StandardEncodingGivesOneEntryPerNamedCode) {
  FontSpec spec = SampleFont();
  spec.encoding = "/Encoding StandardEncoding def\n";
  Type1GlyphManager* manager = Load(BuildFont(spec, Layout::kBinary));
  // Entries come from the encoding, not from the charstrings, so all 149 named codes get one, in
  // rising code order, although the font draws only a few of them.
  ASSERT_EQ(GetType1GlyphCount(manager), 149);
  EXPECT_EQ(manager->glyphs.front().codes[0], 32);
  EXPECT_STREQ(manager->glyphs.front().name, "space");
  EXPECT_EQ(manager->glyphs.back().codes[0], 251);
  EXPECT_STREQ(manager->glyphs.back().name, "germandbls");
  // Only A and B have charstrings among the standard names.
  EXPECT_EQ(GetNthType1Glyph(manager, 0), MapCodeToGlyphNumberType1(manager, 65, nullptr));
  EXPECT_EQ(GetNthType1Glyph(manager, 1), MapCodeToGlyphNumberType1(manager, 66, nullptr));
  // Aacute has a charstring too, but StandardEncoding has no such name, so there is no third
  // drawable entry.
  EXPECT_EQ(GetNthType1Glyph(manager, 2), -1);
  FreeType1Manager(manager);
}

TEST(Type1FontProgram, FontType1ProgramsTakeThePdfEncodingCodes) {
  FontSpec spec = SampleFont();
  spec.header = "%!FontType1-1.0: Test";
  // Codes 1 and 2 differ from every code looked up below, so a hit on 65 or 97 must come from the
  // names array.
  spec.encoding = "/Encoding 256 array\ndup 1 /A put\ndup 2 /Aacute put\nreadonly def\n";
  // The array is indexed by character code, and a null pointer marks a code without a name.
  const char* names[256] = {};
  names[65] = "A";
  names[97] = "A";
  Type1GlyphManager* manager = Load(BuildFont(spec, Layout::kBinary), names);
  // A is named by two codes in the array yet gets a single entry that answers to both, unlike the
  // encoding array lines, where each line makes an entry.
  ASSERT_EQ(GetType1GlyphCount(manager), 2);
  EXPECT_EQ(MapCodeToGlyphNumberType1(manager, 97, nullptr), 0);
  EXPECT_EQ(MapCodeToGlyphNumberType1(manager, 65, nullptr), 0);
  // Aacute is not in the PDF encoding: its MacRoman code (231) is taken.
  EXPECT_EQ(MapCodeToGlyphNumberType1(manager, 231, nullptr), 1);
  FreeType1Manager(manager);
}

TEST(Type1FontProgram, SeacGlyphKeepsItsAccentItem) {
  FontSpec spec = SampleFont();
  // The default encoding never names Aacute, so it gets code 194 here to have an entry to look at.
  spec.encoding = "/Encoding 256 array\ndup 65 /A put\ndup 194 /Aacute put\nreadonly def\n";
  Type1GlyphManager* manager = Load(BuildFont(spec, Layout::kBinary));
  ASSERT_EQ(GetType1GlyphCount(manager), 2);
  Outline expected;
  // The accent and base stay as the character codes 65 and 194, with the offset (50, 20) as
  // written. The seac item ends the glyph, so no ENDCHAR item comes before the end marker.
  expected.Op(GlyphOp::HSBW, {0, 600}).Op(GlyphOp::SEAC, {0, 50, 20, 65, 194}).End();
  EXPECT_EQ(HandleBytes(manager->glyphs[1].outline), expected.Bytes());
  FreeType1Manager(manager);
}

TEST(Type1FontProgram, BoundsAndOcrHandOver) {
  Type1GlyphManager* manager = Load(BuildFont(SampleFont(), Layout::kBinary));
  FloatRect box{};
  // B: from (20, 0) to (220, 700), y down; at size 10 offset by (5, 6).
  // (Its bottom is left out: the pixel measure reports the top there.)
  ASSERT_TRUE(GetType1GlyphBounds(manager, 1, 5, 6, 10, &box));
  // Glyph units scale by 10/1000: x 20 becomes 0.2, x 220 becomes 2.2 and the height 700 becomes
  // 7, taken from the origin's y. The tolerance of 0.05 equals 5 glyph units.
  EXPECT_NEAR(box.left, 5 + 0.2f, 0.05f);
  EXPECT_NEAR(box.right, 5 + 2.2f, 0.05f);
  EXPECT_NEAR(box.top, 6 - 7.0f, 0.05f);
  // Index 3 is one past the last entry; both it and a negative index must be refused.
  EXPECT_FALSE(GetType1GlyphBounds(manager, 3, 0, 0, 10, &box));
  EXPECT_FALSE(GetType1GlyphBounds(manager, -1, 0, 0, 10, &box));

  RecFont record{};
  record.type1Manager = manager;
  // An outline is handed over once: asking again for glyph 1 gives null, as does an index past the
  // entries.
  EXPECT_EQ(TakeType1GlyphForOCR(&record, 1), manager->glyphs[1].outline);
  EXPECT_EQ(TakeType1GlyphForOCR(&record, 1), nullptr);
  EXPECT_EQ(TakeType1GlyphForOCR(&record, 7), nullptr);

  // The fields get nonzero values first, so that the zeros below can only come from the reset.
  manager->glyphs[0].info.symbolCode = 5;
  manager->glyphs[0].info.determined = 1;
  manager->glyphs[0].info.textChar = 'x';
  ResetType1GlyphInfo(manager);
  EXPECT_EQ(manager->glyphs[0].info.symbolCode, 0);
  EXPECT_EQ(manager->glyphs[0].info.determined, 0);
  EXPECT_EQ(manager->glyphs[0].info.textChar, 0);
  FreeType1Manager(manager);
}

TEST(Type1FontProgram, NotAFontGivesNoGlyphs) {
  // An empty program, a foreign file type and a header without eexec all count as fonts with no
  // glyphs; none of them is an initialisation failure.
  for (const std::string& program : {std::string(""), std::string("GIF89a........"),
                                    std::string("%!PS no eexec here\n/FontMatrix [0 0 0 0 0 0]\n")}) {
    Type1GlyphManager* manager = NewType1Manager();
    EXPECT_TRUE(InitType1Manager(manager, reinterpret_cast<const uint8_t*>(program.data()),
                                 program.size(), "Test", nullptr));
    EXPECT_EQ(GetType1GlyphCount(manager), 0);
    EXPECT_EQ(GetNthType1Glyph(manager, 0), -1);
    FreeType1Manager(manager);
  }
}

// Every cut of the program and random damage: no crash, no sanitizer
// report, and a glyph that cannot be read keeps its entry.
TEST(Type1FontProgram, TruncatedAndDamagedProgramsAreSurvived) {
  // Damaged programs write many error lines; this collects them in memory for the whole test.
  ErrorLines quiet;
  for (Layout layout : {Layout::kBinary, Layout::kHex, Layout::kSegmented}) {
    const std::vector<uint8_t> whole = BuildFont(SampleFont(), layout);
    // The first 600 bytes, which include the whole clear head, are cut at every position, starting
    // with an empty program. Beyond that every seventh position is enough to keep the run short.
    for (size_t cut = 0; cut < whole.size(); cut += (cut < 600 ? 1 : 7)) {
      const std::vector<uint8_t> part(whole.begin(), whole.begin() + long(cut));
      Type1GlyphManager* manager = Load(part);
      // A cut may lose encoding lines but must never add entries.
      EXPECT_LE(GetType1GlyphCount(manager), 3);
      FreeType1Manager(manager);
    }
    // The seed is fixed for each layout, so a failing round comes back with the same damage on the
    // next run.
    std::mt19937 random(1234 + int(layout));
    for (int round = 0; round < 300; ++round) {
      std::vector<uint8_t> damaged = whole;
      const int flips = 1 + int(random() % 8);
      for (int k = 0; k < flips; ++k) damaged[random() % damaged.size()] = uint8_t(random());
      Type1GlyphManager* manager = Load(damaged);
      // Measuring sends whatever outlines survived through the rasteriser. The results are
      // ignored, and the count is not limited to 3, since damage may change the encoding lines.
      for (int32_t g = 0; g < GetType1GlyphCount(manager); ++g) {
        FloatRect box;
        GetType1GlyphBounds(manager, g, 0, 0, 1000, &box);
      }
      FreeType1Manager(manager);
    }
  }
}

TEST(Type1FontProgram, UnreadableGlyphKeepsAnEmptyEntry) {
  FontSpec spec = SampleFont();
  spec.subroutines.push_back("5 callsubr return");  // subroutine 5 calls itself
  spec.glyphs[0].second = "0 600 hsbw 5 callsubr endchar";
  ErrorLines errors;
  Type1GlyphManager* manager = Load(BuildFont(spec, Layout::kBinary));
  ASSERT_EQ(GetType1GlyphCount(manager), 3);
  EXPECT_EQ(manager->glyphs[0].outline, nullptr);
  EXPECT_NE(manager->glyphs[1].outline, nullptr);  // B stays glyph 1
  EXPECT_EQ(manager->glyphs[2].outline, nullptr);  // code 67 names A too
  EXPECT_TRUE(errors.Contains("nested deeper")) << errors.All();
  // Ordinals count only entries with an outline, so the first readable glyph is entry 1.
  EXPECT_EQ(GetNthType1Glyph(manager, 0), 1);
  FreeType1Manager(manager);
}

TEST(Type1FontProgram, SegmentLengthPastTheEndIsCut) {
  std::vector<uint8_t> program = BuildFont(SampleFont(), Layout::kSegmented);
  // The binary segment claims 4 GB.
  const size_t headLength = size_t(program[2]) | size_t(program[3]) << 8;
  // A segment starts with six bytes: 0x80, a type and a four-byte length, low byte first. The head
  // is far below 64 KB, so its two low length bytes are enough to find the next segment.
  const size_t binary = 6 + headLength;
  ASSERT_EQ(program[binary], 0x80);
  for (int k = 2; k < 6; ++k) program[binary + k] = 0xFF;
  Type1GlyphManager* manager = Load(program);
  // All glyphs are still found, so the false length must be limited to the bytes that are there.
  EXPECT_EQ(GetType1GlyphCount(manager), 3);
  FreeType1Manager(manager);
}

}  // namespace type1_font_program_test
