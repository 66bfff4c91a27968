// Reading a compact font: header, glyph names through the charset, codes
// mapped through the encoding's names, glyphs that cannot be read keeping
// their place, and damaged files refused without a crash.
#include <gtest/gtest.h>

#include <random>

#include "pdfcapture/fonts/document_fonts.h"
#include "tests/support/test_interface.h"
#include "type1c_test_font.h"

namespace type1c_font_reading_test {

using namespace type1c_test;

// Builds four glyphs with three charset entries, because glyph 0 is .notdef and has no entry.
// String ids from 391 upwards index the font's own strings, so 391 is strings[0] and 392 is
// strings[1]. The line lengths 10, 20 and 30 keep the outlines distinct.
TestCff NamedFont() {
  TestCff cff;
  cff.strings = {"gClef", "a-very-long-name"};
  cff.charset = {34 /* A */, 391 /* gClef */, 392};
  cff.charstrings = {Cs("endchar"), Cs("0 hmoveto 10 hlineto endchar"),
                     Cs("0 hmoveto 20 hlineto endchar"), Cs("0 hmoveto 30 hlineto endchar")};
  return cff;
}

TEST(Type1CReading, NamesComeFromStandardStringsAndTheStringIndex) {
  LoadedFont font(NamedFont().Build());
  ASSERT_TRUE(font.ok);
  ASSERT_EQ(CountType1CGlyphs(font.manager), 4);
  EXPECT_STREQ(font.manager->glyphs[0].name, ".notdef");
  EXPECT_STREQ(font.manager->glyphs[1].name, "A");
  EXPECT_STREQ(font.manager->glyphs[2].name, "gClef");
  EXPECT_STREQ(font.manager->glyphs[3].name, "a-very-long-name");
}

// With no charset given, Build writes charset offset 0, which selects the predefined ISOAdobe set.
// There the glyph number equals the string id, so 1 is space and 2 is exclam.
TEST(Type1CReading, PredefinedCharsetNamesGlyphsInIsoAdobeOrder) {
  TestCff cff;
  cff.charstrings = {Cs("endchar"), Cs("endchar"), Cs("endchar")};
  LoadedFont font(cff.Build());
  ASSERT_TRUE(font.ok);
  EXPECT_STREQ(font.manager->glyphs[1].name, "space");
  EXPECT_STREQ(font.manager->glyphs[2].name, "exclam");
}

TEST(Type1CReading, LeadingStrayByteIsDropped) {
  Bytes bytes = NamedFont().Build();
  // Build counts its offsets from the first header byte, so they fit again only when the inserted
  // zero is left out of the count. The glyph name checked below is reached through such offsets.
  bytes.insert(bytes.begin(), 0);
  LoadedFont font(bytes);
  ASSERT_TRUE(font.ok);
  EXPECT_EQ(CountType1CGlyphs(font.manager), 4);
  EXPECT_STREQ(font.manager->glyphs[2].name, "gClef");
}

TEST(Type1CReading, CodesMapThroughTheEncodingNames) {
  const char* names[256] = {};
  names[65] = "A";
  names[38] = "gClef";
  names[66] = "B";  // not in the font
  LoadedFont font(NamedFont().Build(), names);
  ASSERT_TRUE(font.ok);
  ErrorLines errors;
  // Zero marks the glyph as not yet identified, the state in which mapping fills in the code.
  font.manager->glyphs[2].info.symbolCode = 0;
  GlyphInfo info{};
  EXPECT_EQ(MapCodeToGlyphNumberType1C(font.manager, 38, &info), 2);
  EXPECT_EQ(info.symbolCode, 38);  // an unidentified glyph takes its code
  EXPECT_EQ(MapCodeToGlyphNumberType1C(font.manager, 65, nullptr), 1);
  EXPECT_TRUE(errors.Lines().empty());

  // A failed lookup returns the code itself, here 66 in a font of four glyphs. Callers therefore
  // have to compare the result with the glyph count before using it as an index.
  EXPECT_EQ(MapCodeToGlyphNumberType1C(font.manager, 66, nullptr), 66);
  EXPECT_TRUE(errors.Contains("MapCodeToGlyphNumberType1C code 66"));
  EXPECT_EQ(MapCodeToGlyphNumberType1C(font.manager, 67, nullptr), 67);  // no name
  EXPECT_TRUE(errors.Contains("MapCodeToGlyphNumberType1C code 67"));
  // Codes outside the 256-entry name table, above or below, also come back unchanged.
  EXPECT_EQ(MapCodeToGlyphNumberType1C(font.manager, 300, nullptr), 300);
  EXPECT_EQ(MapCodeToGlyphNumberType1C(font.manager, -5, nullptr), -5);
}

// Only the charstring's content is damaged, while the INDEX around it stays valid. The font
// therefore loads, and glyph 3 keeps its number and name instead of moving down into the gap.
TEST(Type1CReading, UnreadableGlyphKeepsAnEmptyEntry) {
  TestCff cff = NamedFont();
  cff.charstrings[2] = Bytes{28, 1};  // operand cut short
  ErrorLines errors;
  LoadedFont font(cff.Build());
  ASSERT_TRUE(font.ok);
  ASSERT_EQ(CountType1CGlyphs(font.manager), 4);
  EXPECT_EQ(font.manager->glyphs[2].outline, nullptr);
  EXPECT_STREQ(font.manager->glyphs[3].name, "a-very-long-name");
  EXPECT_FALSE(font.Glyph(3).empty());
  EXPECT_TRUE(errors.Contains("glyph 2 cannot be read"));
  FloatRect box;
  // Without an outline there is nothing to measure, so the call reports false, while the next
  // glyph is still measured.
  EXPECT_FALSE(GetType1CGlyphBounds(font.manager, 2, 0, 0, 1000, &box));
  EXPECT_TRUE(GetType1CGlyphBounds(font.manager, 3, 0, 0, 1000, &box));
}

TEST(Type1CReading, BoundsScaleWithSizeAndOffset) {
  TestCff cff;
  // The path visits (10,20), (110,20), (110,70) and (10,70). With y turned downwards, the highest
  // point 70 becomes top -70 and the lowest point 20 becomes bottom -20.
  cff.charstrings = {Cs("10 20 rmoveto 100 0 rlineto 0 50 rlineto -100 0 rlineto endchar")};
  LoadedFont font(cff.Build());
  ASSERT_TRUE(font.ok);
  FloatRect box;
  ASSERT_TRUE(GetType1CGlyphBounds(font.manager, 0, 0, 0, 1000, &box));
  EXPECT_NEAR(box.left, 10, 0.6);
  EXPECT_NEAR(box.right, 110, 0.6);
  EXPECT_NEAR(box.top, -70, 0.6);  // y grows downwards
  EXPECT_NEAR(box.bottom, -20, 0.6);
  FloatRect small;
  ASSERT_TRUE(GetType1CGlyphBounds(font.manager, 0, 5, 6, 10, &small));
  // Size 10 scales by 10 / 1000 = 0.01 before the offset is added: left is about 0.1 + 5 = 5.1 and
  // bottom about -0.2 + 6 = 5.8. Comparing with the measured box keeps its rounding out of the
  // tighter tolerance.
  EXPECT_NEAR(small.left, box.left * 0.01 + 5, 0.01);
  EXPECT_NEAR(small.bottom, box.bottom * 0.01 + 6, 0.01);
  // The font has one glyph, so 1 is just past the end and -1 just before the start.
  EXPECT_FALSE(GetType1CGlyphBounds(font.manager, 1, 0, 0, 1000, &box));
  EXPECT_FALSE(GetType1CGlyphBounds(font.manager, -1, 0, 0, 1000, &box));
}

TEST(Type1CReading, OutlineGoesToTextRecognitionOnce) {
  LoadedFont font(NamedFont().Build());
  ASSERT_TRUE(font.ok);
  RecFont record{};
  record.type1CManager = font.manager;
  // The first request returns the manager's own outline handle and the second returns null, so a
  // glyph is handed over once per record. Glyph 4, one past the last, also gives null.
  EXPECT_EQ(TakeType1CGlyphForOCR(&record, 1), font.manager->glyphs[1].outline);
  EXPECT_EQ(TakeType1CGlyphForOCR(&record, 1), nullptr);
  EXPECT_EQ(TakeType1CGlyphForOCR(&record, 4), nullptr);
  // Both fields are set to nonzero values first, so the zeros found afterwards can only come from
  // the reset.
  font.manager->glyphs[1].info.symbolCode = 9;
  font.manager->glyphs[1].info.determined = 1;
  ResetType1CGlyphInfo(font.manager);
  EXPECT_EQ(font.manager->glyphs[1].info.symbolCode, 0);
  EXPECT_EQ(font.manager->glyphs[1].info.determined, 0);
}

// The callbacks below are lambdas without captures, so their counters live at namespace scope and
// the test sets them to zero before the run.
int gIdentified = 0;
int gPolls = 0;

TEST(Type1CReading, IdentificationPollsAfterEveryTwelfthGlyph) {
  TestCff cff;
  cff.charstrings.assign(30, Cs("0 hmoveto 5 hlineto endchar"));
  // Thirty glyphs minus this one leave 29 to identify. Polls come after the 12th and 24th
  // identified glyph. If this glyph were counted too, the second poll would already come after 23
  // identifications.
  cff.charstrings[3] = Bytes{28};  // no outline: not identified, not counted
  LoadedFont font(cff.Build());
  ASSERT_TRUE(font.ok);
  TestInterface ui;
  // The second poll asks for a stop, so the run ends after 24 glyphs and reports that it did not
  // finish.
  ui.ops.StopRequested = [] { return ++gPolls == 2; };
  gIdentified = gPolls = 0;
  const bool finished = DetermineType1CGlyphs(
      font.manager, [](void*, Handle, GlyphInfo*) { ++gIdentified; }, nullptr);
  EXPECT_FALSE(finished);
  EXPECT_EQ(gIdentified, 24);
  EXPECT_EQ(gPolls, 2);
}

// One single-byte change to a good font, with a label for failure messages.
struct BadFont {
  const char* name;
  size_t at;      // byte to change
  uint8_t value;
};

TEST(Type1CReading, DamagedStructuresAreRefused) {
  const Bytes good = NamedFont().Build();
  // Header size 4; the Name INDEX's offset size sits at byte 6.
  const BadFont cases[] = {{"offset size 0", 6, 0}, {"offset size 5", 6, 5}, {"header past end", 2, 250}};
  for (const BadFont& c : cases) {
    Bytes bytes = good;
    bytes[c.at] = c.value;
    ErrorLines errors;
    LoadedFont font(bytes);
    EXPECT_FALSE(font.ok) << c.name;
    // A refused font leaves the manager usable: it has no glyphs, and codes map to themselves.
    EXPECT_EQ(CountType1CGlyphs(font.manager), 0) << c.name;
    EXPECT_FALSE(errors.Lines().empty()) << c.name;
    EXPECT_EQ(MapCodeToGlyphNumberType1C(font.manager, 65, nullptr), 65);
  }
  // An empty input is refused as well, and the manager must still be freed by hand because no
  // LoadedFont owns it.
  Type1CGlyphManager* empty = NewType1CManager();
  EXPECT_FALSE(InitType1CManagerWithNames(empty, nullptr, 0, nullptr, "x"));
  FreeType1CManager(empty);
}

// Every prefix of a font and random damage to it: a result either way, no
// read outside the bytes (the sanitizer build checks that).
TEST(Type1CReading, TruncatedAndFuzzedFontsNeverCrash) {
  TestCff cff = NamedFont();
  cff.fonts[0].localSubrs = {Cs("1 2 rlineto return"), Cs("-107 callsubr return")};
  cff.globalSubrs = {Cs("3 4 rlineto return")};
  // Two stems, one from hstemhm and one implied by the operands before hintmask, need one mask
  // byte. Local number -106 is subroutine 1, which itself calls subroutine 0, and flex gets its
  // full 13 operands.
  cff.charstrings.push_back(Cs("1 2 hstemhm 3 4 hintmask #ff 0 0 rmoveto -107 callsubr -106 callsubr "
                               "-107 callgsubr 1 2 3 4 5 6 7 8 9 10 11 12 0 flex endchar"));
  const Bytes good = cff.Build();
  ErrorLines errors;
  for (size_t length = 0; length < good.size(); ++length) {
    // The copy holds exactly the prefix, so a read beyond it leaves the vector's contents and the
    // sanitizer can notice it.
    LoadedFont font(Bytes(good.begin(), good.begin() + long(length)));
    // Measuring each surviving glyph also runs the outline code on whatever was accepted. The
    // returned values do not matter here.
    for (int g = 0; g < CountType1CGlyphs(font.manager); ++g) {
      FloatRect box;
      GetType1CGlyphBounds(font.manager, g, 0, 0, 1000, &box);
    }
  }
  // The fixed seed gives the same damage in each run, so a failing round can be repeated.
  std::mt19937 random(13);
  for (int round = 0; round < 3000; ++round) {
    Bytes bytes = good;
    const int changes = 1 + int(random() % 4);
    // One to four bytes are overwritten per round. A position may be picked twice, or a byte may
    // receive the value it already had.
    for (int k = 0; k < changes; ++k) bytes[random() % bytes.size()] = uint8_t(random());
    LoadedFont font(bytes);
    for (int g = 0; g < CountType1CGlyphs(font.manager); ++g) {
      FloatRect box;
      GetType1CGlyphBounds(font.manager, g, 0, 0, 1000, &box);
    }
  }
  SUCCEED();
}

}  // namespace type1c_font_reading_test
