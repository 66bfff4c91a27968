// SVG text: text elements with escaping, glyph runs from SVG fonts (scanned
// and fail-safe), synthetic styles, symbol fonts, missing glyphs and
// families, and family names that try to break the document or its paths.
#include <gtest/gtest.h>
#include <dirent.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>

#include "toolbox/core/files.h"
#include "toolbox/graphics/svg.h"

namespace svgtest {
std::string AssembleDocument(const std::function<void()>& draw, int width, int height);
bool CheckersAvailable();
std::string CheckDocument(const std::string& svg);
}  // namespace svgtest

namespace svg_text_test {

// The trailing slash matters: names such as SVGFailSafe are appended directly.
const std::string kFontsFolder = std::string(KORVALIN_FIXTURES) + "/svg/fonts/";

// Includes the dot entries, which does no harm when two listings are compared. A folder that can't
// be opened gives an empty set.
std::set<std::string> Listing(const std::string& folder) {
  std::set<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Gives every test the fonts of the fixture folder and a known text state. Both live in globals,
// so whatever an earlier test left there has to be replaced before each run.
class SVGTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char saved[4096];
    GetCurrentDirectoryUtf8(saved, sizeof saved);
    savedFolder_ = saved;
    ForgetSVGFonts();
    // The scan is run with the fonts folder as the current one, and the old folder is restored
    // straight afterwards so that the tests themselves run where they were started.
    ASSERT_EQ(SetCurrentDirectoryUtf8(kFontsFolder.c_str()), 0);
    ScanSVGFonts();
    SetCurrentDirectoryUtf8(savedFolder_.c_str());
    // Text starts at (10, 50) in size 12, plain and unrotated; the expected coordinates and scales
    // below follow from these values.
    gSVGState.textX = 10;
    gSVGState.textY = 50;
    gSVGState.textSize = 12;
    gSVGState.textFace = 0;
    gSVGState.textRotation = 0;
    gSVGState.opacity = 1;
    gSVGState.currentFont = kNoCurrentFont;
  }
  void TearDown() override { ForgetSVGFonts(); }

  static void SetFamily(const char* family) {
    std::snprintf(gSVGState.family, sizeof gSVGState.family, "%s", family);
  }

  // The document of one string drawn in a family and face; checked by the
  // external tools when they are there.
  static std::string Draw(const char* family, uint16_t face, const char* text) {
    // Family and face are set once the document is open, just before the string is drawn. Both
    // stay set after Draw returns, and tests rely on that when they call FindSVGFontFile.
    std::string doc = svgtest::AssembleDocument([&] {
      SetFamily(family);
      gSVGState.textFace = face;
      SVGDrawString(text);
    }, 200, 100);
    if (svgtest::CheckersAvailable()) {
      EXPECT_EQ(svgtest::CheckDocument(doc), "") << family << " / " << text;
    }
    return doc;
  }

  std::string savedFolder_;
};

TEST_F(SVGTextTest, ScannedFontsArePermanentAndNamedAfterTheirFile) {
  bool found = false;
  for (int32_t i = 0; i < SVGFontCount(); ++i) {
    const SVGFontRecord* r = SVGFontAt(i);
    EXPECT_EQ(r->permanent, 1);
    if (std::strcmp(r->familyName, "Engraved") == 0) {
      found = true;
      EXPECT_EQ(r->unitsPerEm, 1000);
      // The codes 0x30 to 0x39 are the digits, which is why tests with this font draw a digit.
      EXPECT_EQ(r->firstCode, 0x30u);
      EXPECT_EQ(r->lastCode, 0x39u);
      EXPECT_EQ(r->style, 0);
    }
  }
  EXPECT_TRUE(found);
}

// No font file matches this list, so the text stays text. The less-than sign is written as a
// character reference to keep it from opening a tag.
TEST_F(SVGTextTest, WithoutAnSVGFontTextIsAnEscapedElement) {
  std::string doc = Draw("Helvetica,Arial,sans-serif", 0, "A<B");
  EXPECT_NE(doc.find("<text x=\"10\" y=\"50\" style=\"font-family:Helvetica,Arial,sans-serif; "
                     "font-size:12px; opacity:1;\" stroke=\"none\" fill=\"#000000\">"
                     "A&#x3c;B</text>\r\n"),
            std::string::npos);
}

struct FaceCase {
  uint16_t face;
  const char* expected;
};

TEST_F(SVGTextTest, TextFacesBecomeAttributes) {
  // The faces are QuickDraw's style bits: 1 bold, 2 italic, 4 underline, 8 outline and 16 shadow.
  // An outline is white with a stroke of a tenth of the size, 12 / 10 = 1.2.
  const FaceCase cases[] = {
      {2, " font-style=\"italic\" stroke=\"none\""},
      {1, " font-weight=\"bold\" stroke=\"none\""},
      {4, " text-decoration=\"underline\" stroke=\"none\""},
      {8, " stroke=\"#000000\" stroke-width=\"1.2\" fill=\"#FFFFFF\">"},
  };
  for (const FaceCase& c : cases) {
    std::string doc = Draw("serif", c.face, "x");
    EXPECT_NE(doc.find(c.expected), std::string::npos) << c.face;
  }
  // The shadow is a lighter copy drawn first, moved by 5 % of the size.
  gSVGState.foreColor = 0x000000;
  std::string doc = Draw("serif", 16, "x");
  // 5 % of 12 is 0.6, added to both x 10 and y 50.
  EXPECT_NE(doc.find("<text x=\"10.6\" y=\"50.6\""), std::string::npos);
  EXPECT_NE(doc.find("fill=\"#CCCCCC\""), std::string::npos);
  EXPECT_EQ(Count(doc, "<text "), 2u);
}

TEST_F(SVGTextTest, FamilyListsFollowTheClassicNumbers) {
  // 77 is not in the table and gets the same list as 0. Choosing a family also clears the current
  // font, so the next text looks its font up again.
  struct { int16_t number; const char* family; } cases[] = {
      {0, "Helvetica,Arial,sans-serif"}, {2, "New York,Times,Times New Roman,Palatino,serif"},
      {3, "Geneva,Helvetica,Arial,sans-serif"}, {4, "Monaco,Helvetica,Arial,sans-serif"},
      {20, "Times,Times New Roman,Palatino,serif"}, {22, "Courier,Courier New,mono,sans-serif"},
      {77, "Helvetica,Arial,sans-serif"}};
  for (const auto& c : cases) {
    SVGFontFamily(c.number);
    EXPECT_STREQ(gSVGState.family, c.family);
    EXPECT_EQ(gSVGState.currentFont, kNoCurrentFont);
  }
}

TEST_F(SVGTextTest, FailSafeFontGivesAGlyphRun) {
  // The font has 1000 units per em, so size 12 gives the scale 0.012. The vertical scale is
  // negative because font outlines point up and SVG coordinates down.
  std::string doc = Draw("Fallback Sans", 0, "AC A");
  EXPECT_NE(doc.find("<g transform=\"translate(10 50) scale(0.012,-0.012)\" "
                     "stroke=\"none\" fill=\"#000000\">\r\n"),
            std::string::npos);
  // Looks up the same family again to learn the font's id, which is part of every glyph name in
  // the document.
  int16_t index = FindSVGFontFile(0);
  ASSERT_GE(index, 0);
  char id[32];
  GlyphFontIdText(SVGFontAt(index)->fontId, id);
  EXPECT_NE(doc.find(std::string("<use x=\"0\" xlink:href=\"#") + id + "-41\" />"),
            std::string::npos);
  // Positions are in font units: A advances by 600, so C stands at 600, and the second A at 1350
  // after C and the space. The end of each id is the character code in hex.
  EXPECT_NE(doc.find(std::string("<use x=\"600\" xlink:href=\"#") + id + "-43\" />"),
            std::string::npos);
  EXPECT_NE(doc.find(std::string("<use x=\"1350\" xlink:href=\"#") + id + "-41\" />"),
            std::string::npos);
  // Each glyph is defined once; the space has no outline and no use line.
  EXPECT_EQ(Count(doc, std::string("<path id=\"") + id + "-41\" d=\"M0 0L300 700L600 0 z\""),
            1u);
  EXPECT_EQ(Count(doc, "-20\""), 0u);
  EXPECT_NE(doc.find("File Fallback Sans-0.svg Flags 0-0-1"), std::string::npos);
  EXPECT_EQ(doc.find(kFontsFolder), std::string::npos);  // but never the local path
}

TEST_F(SVGTextTest, MissingStylesAreSynthesised) {
  // Only a regular font: bold is drawn four times over, italic skewed.
  std::string doc = Draw("Engraved", 3, "1");
  EXPECT_NE(doc.find(" skewX(10)\""), std::string::npos);
  // One character drawn four times makes the synthetic bold.
  EXPECT_EQ(Count(doc, "<use "), 4u);
  EXPECT_NE(doc.find("<use x=\"46.8\""), std::string::npos);  // 3 x (300 x 0.012 + 12)
  // An italic font exists: italic is real, bold synthetic.
  std::string italic = Draw("Fallback Sans", 3, "A");
  EXPECT_EQ(italic.find("skewX"), std::string::npos);
  EXPECT_EQ(Count(italic, "<use "), 4u);
  // 12 / 2000: the italic font has 2000 units per em, so the scale shows that the italic file was
  // really used.
  EXPECT_NE(italic.find("scale(0.006,-0.006)"), std::string::npos);
}

// The font has its glyphs in the private range, but the id is still built from 41, the code of the
// letter drawn, and the use line and the definition have to agree on it.
TEST_F(SVGTextTest, SymbolFontsFindLettersInTheirPrivateRange) {
  std::string doc = Draw("Pictos", 0, "A");
  int16_t index = FindSVGFontFile(0);
  ASSERT_GE(index, 0);
  char id[32];
  GlyphFontIdText(SVGFontAt(index)->fontId, id);
  EXPECT_NE(doc.find(std::string("xlink:href=\"#") + id + "-41\""), std::string::npos);
  EXPECT_NE(doc.find(std::string("<path id=\"") + id + "-41\" d=\"M0 0L700 0L350 700 z\""),
            std::string::npos);
}

TEST_F(SVGTextTest, AFailedFamilyFailsAtOnceForTheRestOfTheDocument) {
  Handle output = NewHandleGuarded(0);
  // A failed lookup is remembered for as long as the document is open, so the lookups must happen
  // before WriteSVGFontDefs.
  BeginSVGOutput(output);
  SetFamily("Nowhere Grotesk");
  EXPECT_LT(FindSVGFontFile(0), 0);
  // Counted after the first failure: asking again, even for other faces, must add no further
  // record.
  int32_t count = SVGFontCount();
  EXPECT_LT(FindSVGFontFile(3), 0);
  EXPECT_LT(FindSVGFontFile(1), 0);
  EXPECT_EQ(SVGFontCount(), count);
  WriteSVGFontDefs();
  DisposeHandleGuarded(output);
  // The document's fonts are dropped with it.
  for (int32_t i = 0; i < SVGFontCount(); ++i) EXPECT_EQ(SVGFontAt(i)->permanent, 1);
}

TEST_F(SVGTextTest, AMissingGlyphBecomesATimesTextAndTheRunGoesOn) {
  std::string doc = Draw("Fallback Sans", 0, "ABA");
  EXPECT_EQ(Count(doc, "<g transform=\"translate(10 50)"), 2u);
  // The missing B interrupts the glyph run and is set after the first A, at 10 + 600 x 0.012 =
  // 17.2.
  size_t text = doc.find("<text x=\"17.2\" y=\"50\" style=\"font-family:Times;");
  ASSERT_NE(text, std::string::npos);
  EXPECT_NE(doc.find(">&#x0042;</text>"), std::string::npos);
  // Searched from the text element on, to find the first glyph of the second run. That run starts
  // from (10, 50) again, so its A must lie at least the first A's 600 units along.
  size_t second = doc.find("<use x=\"", text);
  ASSERT_NE(second, std::string::npos);
  EXPECT_GE(std::stod(doc.substr(second + 8)), 600.0);
}

TEST_F(SVGTextTest, UnderlineUsesTheFontFaceValues) {
  std::string doc = Draw("Fallback Sans", 4, "A");
  // The line is in font units like the glyphs: 600 is the advance of A, while the offset -100 and
  // the thickness 50 come from the font.
  EXPECT_NE(doc.find("<line x1=\"0\" y1=\"-100\" x2=\"600\" y2=\"-100\" "
                     "style=\"stroke-width:50; fill:none; stroke:#000000;"),
            std::string::npos);
}

TEST_F(SVGTextTest, GlyphsOfDifferentFontsNeverShareAnId) {
  std::string doc = svgtest::AssembleDocument([] {
    SetFamily("Fallback Sans");
    SVGDrawString("A");
    SetFamily("Escape-0");
    SVGDrawString("A");
  }, 100, 100);
  std::set<std::string> ids;
  for (size_t at = doc.find("<path id=\""); at != std::string::npos;
       at = doc.find("<path id=\"", at + 1)) {
    // Skips the 10 characters up to and including the opening quote of the id.
    size_t start = at + 10;
    // insert reports false for an id that is already there, so a repeated definition fails at
    // once.
    EXPECT_TRUE(ids.insert(doc.substr(start, doc.find('"', start) - start)).second);
  }
  EXPECT_EQ(ids.size(), 2u);
}

// Without units per em no scale can be worked out, so the text falls back to a plain element that
// names the family.
TEST_F(SVGTextTest, AFontFaceWithoutScaleIsUnusable) {
  std::string doc = Draw("NoScale", 0, "A");
  EXPECT_EQ(doc.find("<use "), std::string::npos);
  EXPECT_NE(doc.find("font-family:NoScale;"), std::string::npos);
}

TEST_F(SVGTextTest, HostileFamilyNamesStayInsideTheDocumentAndTheFolders) {
  const char* families[] = {
      "Evil\" onload=\"alert(1)",
      "Bad -- comment -->",
      "../Escape",
      "../../../../../../tmp/x",
      "Trailing-",
      "<script>&amp;",
      "Broken \xC3\x28 UTF-8 \x01",
  };
  // Taken before any drawing, so that the comparison at the end shows whether a family name
  // created or removed a file.
  std::set<std::string> before = Listing(kFontsFolder);
  std::set<std::string> beforeFailSafe = Listing(kFontsFolder + "SVGFailSafe");
  for (const char* family : families) {
    std::string doc = Draw(family, 0, "A-B");
    EXPECT_EQ(doc.find("<use "), std::string::npos) << family;  // "../Escape" reached nothing
    EXPECT_EQ(doc.find(kFontsFolder), std::string::npos) << family;
    size_t list = doc.find("<!-- Font list -->");
    ASSERT_NE(list, std::string::npos);
    // Starts behind the list's heading, which begins with the same characters as the entries.
    for (size_t c = doc.find("<!-- Font ", list + 1); c != std::string::npos;
         c = doc.find("<!-- Font ", c + 1)) {
      size_t end = doc.find("-->", c);
      ASSERT_NE(end, std::string::npos);
      std::string inside = doc.substr(c + 4, end - c - 4);
      // XML forbids two hyphens in a row inside a comment, and a hyphen right before its end.
      EXPECT_EQ(inside.find("--"), std::string::npos) << inside;
      EXPECT_NE(inside.back(), '-');
    }
  }
  EXPECT_EQ(Listing(kFontsFolder), before);
  EXPECT_EQ(Listing(kFontsFolder + "SVGFailSafe"), beforeFailSafe);
}

TEST_F(SVGTextTest, FamiliesBecomeSafeFileNames) {
  // Letters, digits, spaces, underscores and single hyphens remain. Dots, slashes, quotes, commas
  // and non-ASCII bytes go, a double hyphen becomes one, and an empty name stays empty.
  struct { const char* family; const char* name; } cases[] = {
      {"Times New Roman", "Times New Roman"}, {"../../etc/passwd", "etcpasswd"},
      {"A\"B--C", "AB--C"}, {"Helvetica,Arial,sans-serif", "HelveticaArialsans-serif"},
      {"Caf\xC3\xA9_1", "Caf_1"}, {"", ""}};
  for (const auto& c : cases) {
    char out[64];
    FamilyToFileName(c.family, out, sizeof out);
    EXPECT_STREQ(out, c.name);
  }
}

struct XMLCase {
  const char* text;
  const char* element;
  const char* attribute;
  const char* value;  // null: no element
};

TEST(SVGXMLReading, ElementsAndAttributes) {
  // The element name must match in full, so glyphs is not taken for glyph. A missing or
  // unterminated attribute gives an empty string rather than null, and references such as &#x41;
  // are returned undecoded.
  const XMLCase cases[] = {
      {"<glyph unicode=\"&#x41;\" d=\"M0 0\"/>", "glyph", "d", "M0 0"},
      {"<glyph\nunicode=\"&#x41;\"\td=\"M0 0\"/>", "glyph", "unicode", "&#x41;"},
      {"<glyphs a=\"1\"/><glyph a=\"2\"/>", "glyph", "a", "2"},
      // Single quotes are not read: the value is the next double-quoted text.
      {"<glyph a='1' b=\"2\"/>", "glyph", "a", "2"},
      {"<glyph a=\"1\"/>", "glyph", "missing", ""},
      {"<font-face units-per-em=\"2048\"", "font-face", "units-per-em", "2048"},
      {"<glyph a=\"unterminated", "glyph", "a", ""},
      {"<other a=\"1\"/>", "glyph", "a", nullptr},
      {"", "glyph", "a", nullptr},
  };
  for (const XMLCase& c : cases) {
    int32_t length = int32_t(std::strlen(c.text));
    int32_t position = 0;
    Handle pairs = XMLElementAttributes(c.text, c.element, length, &position);
    if (c.value == nullptr) {
      EXPECT_EQ(pairs, nullptr) << c.text;
      // Without a match the position moves to the end of the text, which lets callers loop until
      // null.
      EXPECT_EQ(position, length);
      continue;
    }
    ASSERT_NE(pairs, nullptr) << c.text;
    EXPECT_STREQ(XMLAttributeValue(pairs, c.attribute), c.value) << c.text;
    EXPECT_LE(position, length);
    DisposeXMLAttributes(pairs);
  }
}

TEST(SVGXMLReading, TruncatedFontTextsNeverReadPastTheirEnd) {
  const char text[] = "<font-face units-per-em=\"1000\" /><glyph unicode=\"&#x41;\" d=\"M0 0\" />";
  for (int32_t cut = 0; cut < int32_t(sizeof text - 1); ++cut) {
    // The block is exactly as long as the cut and has no terminating zero, so only the size tells
    // the parser where to stop.
    Handle h = NewHandleGuarded(cut);
    if (cut > 0) std::memcpy(*h, text, size_t(cut));
    SVGFontRecord record{};
    ParseSVGFontFace(&record, h);
    EXPECT_EQ(record.dataSize, cut);
    int32_t position = 0;
    // Each call continues from the position the last one left, and every result has to be disposed
    // of by the caller.
    while (Handle pairs = XMLElementAttributes(record.data, "glyph", record.dataSize, &position))
      DisposeXMLAttributes(pairs);
    // The text data that parsing put into the record is released separately from the handle it was
    // read from.
    DisposePtr(record.data);
    DisposeHandleGuarded(h);
  }
}

}  // namespace svg_text_test
