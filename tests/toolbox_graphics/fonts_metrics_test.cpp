// Font metrics and text widths against numbers taken from the font files
// with fontTools (tests/fixtures/fonts/font_metrics.txt, made by the script
// beside it); the tests skip fonts that are not installed.
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/toolbox_graphics/fonts_test_support.h"

namespace fonts_metrics_test {

// Measures real font files and text, and compares the results with the fixture's numbers or with
// each other. ReadFixture turns the fixture's lines into ExpectedFont records, and two tests loop
// over them with one font at a time in the shared font table. Widths are measured in the current
// port, so those tests first call UsePort, which makes a world and sets font, size and plain face
// on it. TearDown then releases whatever world is left.
struct ExpectedFont {
  std::string path;
  // The metrics before unitsPerEm are thousandths of the text size; only the advances need
  // unitsPerEm to scale them.
  int32_t ascent, descent, leading, widMax, unitsPerEm;
  int32_t advances[4];  // of "Hiwg", font units
};

// Fields are split at white space, so a path cannot contain a blank. A line with missing or
// malformed numbers is dropped, and a missing file gives an empty list.
std::vector<ExpectedFont> ReadFixture() {
  std::vector<ExpectedFont> fonts;
  std::ifstream in(std::string(KORVALIN_FIXTURES) + "/fonts/font_metrics.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    ExpectedFont f;
    fields >> f.path >> f.ascent >> f.descent >> f.leading >> f.widMax >> f.unitsPerEm;
    for (int32_t& a : f.advances) fields >> a;
    if (fields) fonts.push_back(f);
  }
  return fonts;
}

class FontMetrics : public FontTableTest {
 protected:
  // A 24-bit port using the font at the size.
  void UsePort(int16_t font, int16_t size) {
    world_ = NewGWorld(400, 100, 24);
    ASSERT_NE(world_, nullptr);
    SetPort(world_);
    TextFont(font);
    TextSize(size);
    TextFace(0);
  }
  void TearDown() override {
    if (world_) {
      // The port is deselected first, so that the current port never points at a disposed world.
      SetPort(nullptr);
      DisposeGWorld(world_);
    }
    FontTableTest::TearDown();
  }
  GWorldPtr world_ = nullptr;
};

TEST_F(FontMetrics, PerThousandMetricsMatchTheFontTables) {
  std::vector<ExpectedFont> fonts = ReadFixture();
  ASSERT_FALSE(fonts.empty());
  int checked = 0;
  for (const ExpectedFont& f : fonts) {
    if (!FileExists(f.path.c_str())) continue;
    FontEntry e = Entry("Probe");
    ASSERT_TRUE(FillFontMetricsFromFile(f.path.c_str(), 0, &e)) << f.path;
    EXPECT_EQ(e.ascent, f.ascent) << f.path;
    EXPECT_EQ(e.descent, f.descent) << f.path;
    EXPECT_EQ(e.leading, f.leading) << f.path;
    EXPECT_EQ(e.widMax, f.widMax) << f.path;
    EXPECT_EQ(e.kind, 1) << f.path;

    // FetchFontInfo scales them at several sizes.
    ResetFontTable();
    // The id is fixed here so that FetchFontInfo can be asked for exactly this entry.
    e.id = 0xE200;
    AddFontEntry(&e);
    for (int16_t size : {int16_t(7), int16_t(10), int16_t(33), int16_t(200)}) {
      FontInfo info;
      FetchFontInfo(int16_t(0xE200), size, &info);
      // The division drops the fraction: an ascent of 905 at size 33 is 29865 / 1000 = 29.
      EXPECT_EQ(info.ascent, f.ascent * size / 1000) << f.path << " @" << size;
      EXPECT_EQ(info.descent, f.descent * size / 1000) << f.path << " @" << size;
      EXPECT_EQ(info.widMax, f.widMax * size / 1000) << f.path << " @" << size;
      int32_t leading = f.leading * size / 1000;
      // A font that has a leading keeps at least one pixel of it: 31 at size 10 is 310 / 1000 = 0,
      // which becomes 1.
      if (leading < 1 && f.leading != 0) leading = 1;
      EXPECT_EQ(info.leading, leading) << f.path << " @" << size;
    }
    // The next font reuses the name "Probe" and the id, and a name already in the table is not
    // added again.
    ResetFontTable();
    ++checked;
  }
  if (checked == 0) GTEST_SKIP() << "none of the fixture's fonts is installed";
}

TEST_F(FontMetrics, AdvancesMatchTheFontAtLargeSizes) {
  std::vector<ExpectedFont> fonts = ReadFixture();
  int checked = 0;
  for (const ExpectedFont& f : fonts) {
    ResetFontTable();
    if (!AddFileFont("Probe", f.path.c_str(), 0xE200)) continue;
    UsePort(int16_t(0xE200), 500);
    const char* sample = "Hiwg";
    for (int i = 0; i < 4; ++i) {
      // The large size keeps the tolerance of one pixel tight: 1479 units in an em of 2048 give
      // 361.1 pixels.
      double expected = double(f.advances[i]) * 500 / f.unitsPerEm;
      EXPECT_NEAR(TextWidth(sample, i, 1, false), expected, 1.0) << f.path << " " << sample[i];
    }
    // UsePort overwrites world_ without disposing of the old one, so each round releases its own.
    // The null keeps TearDown from disposing of it twice.
    SetPort(nullptr);
    DisposeGWorld(world_);
    world_ = nullptr;
    ++checked;
  }
  if (checked == 0) GTEST_SKIP() << "none of the fixture's fonts is installed";
}

TEST_F(FontMetrics, TextWidthCutsRunsAtControlCharacters) {
  if (!AddFileFont("Liberation Sans", kLiberationSansFile, 0xE200)) GTEST_SKIP();
  UsePort(int16_t(0xE200), 24);
  const char* text = "ab\tcd\rxy";
  int16_t ab = TextWidth("ab", 0, 2, false);
  int16_t cd = TextWidth("cd", 0, 2, false);
  EXPECT_GT(ab, 0);
  // Five characters from offset 0 are "ab", the tab and "cd"; the tab adds no width.
  EXPECT_EQ(TextWidth(text, 0, 5, false), ab + cd);
  EXPECT_EQ(TextWidth(text, 0, 0, false), 0);
  EXPECT_EQ(TextWidth(text, 2, 1, false), 0);  // a tab alone
  EXPECT_EQ(TextWidth(text, 3, 2, false), cd);  // offset
  const char16_t unicode[] = u"ab\tcd";
  // With the last argument true the text is UTF-16, and offset and count are in its units.
  EXPECT_EQ(TextWidth(unicode, 0, 5, true), ab + cd);
  EXPECT_EQ(TextWidthInPort(world_, unicode, 2), ab);
}

TEST_F(FontMetrics, TextWidthRoundsTheSumAndSaturates) {
  if (!AddFileFont("Liberation Sans", kLiberationSansFile, 0xE200)) GTEST_SKIP();
  UsePort(int16_t(0xE200), 11);
  // Fractional widths add up before rounding: 10 runs of "i" at 11 pixels.
  float one = DrawTextRunGDI("i", 1, false, true);
  std::string runs;
  // The tab after each "i" ends the run, which makes ten runs out of 20 characters.
  for (int i = 0; i < 10; ++i) runs += "i\t";
  // If one "i" were 2.44 wide, the sum 24.4 would give 24, while rounding each run first would
  // give 20.
  EXPECT_EQ(TextWidth(runs.data(), 0, int32_t(runs.size()), false),
            int16_t(std::floor(one * 10 + 0.5f)));
  TextSize(2000);
  std::string wide(200, 'W');
  // 200 letters pass the int16_t limit once each is wider than 163.8 pixels, so the width stops at
  // 32767 instead of wrapping to a negative number.
  EXPECT_EQ(TextWidth(wide.data(), 0, int32_t(wide.size()), false), 32767);
}

TEST_F(FontMetrics, SyntheticBoldIsWiderAndItalicIsNot) {
  if (!AddFileFont("Liberation Sans", kLiberationSansFile, 0xE200)) GTEST_SKIP();
  UsePort(int16_t(0xE200), 40);
  int16_t plain = TextWidth("Hello", 0, 5, false);
  // The entry comes from the regular font file, so bold (1) and italic (2) have to be synthesized
  // from it.
  TextFace(1);
  int16_t bold = TextWidth("Hello", 0, 5, false);
  TextFace(2);
  int16_t italic = TextWidth("Hello", 0, 5, false);
  EXPECT_GT(bold, plain);
  EXPECT_EQ(italic, plain);
}

TEST_F(FontMetrics, UnknownFontMeasuresNothing) {
  UsePort(42, 12);  // empty table
  EXPECT_EQ(TextWidth("abc", 0, 3, false), 0);
  // This entry has a name and an id but no font file behind it, so there is still nothing to
  // measure with.
  FontEntry noFile = Entry("No File", 0xE200);
  AddFontEntry(&noFile);
  EXPECT_EQ(TextWidth("abc", 0, 3, false), 0);
}

}  // namespace fonts_metrics_test
