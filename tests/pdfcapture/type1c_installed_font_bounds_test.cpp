// The CFF tables of Debian's Emmentaler fonts (package lilypond-fonts):
// every glyph's box at size 1000 (the pixel box the manager measures once,
// the tall braces included) agrees within one unit with the bounds fontTools
// gives (taken once into a fixture file), with no rasteriser error, and
// glyph names follow the charset. Skipped when the fonts are not installed.
#include <gtest/gtest.h>

#include <glob.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "type1c_test_font.h"

namespace type1c_installed_font_bounds_test {

using namespace type1c_test;

// One fixture row. The bounds are in font units with y growing upwards, opposite to FloatRect, and
// stay zero for an empty glyph.
struct ExpectedGlyph {
  int index;
  std::string name;
  bool empty;
  double xMin, yMin, xMax, yMax;
};

// Parses the fixture into glyph lists keyed by font file. A line starting with "font " opens a
// list, and each later row holds index, name and either four bounds or the word empty. A missing
// file gives an empty map, which the test reports.
std::map<std::string, std::vector<ExpectedGlyph>> ReadExpected() {
  std::map<std::string, std::vector<ExpectedGlyph>> fonts;
  std::ifstream in(std::string(KORVALIN_FIXTURES) + "/fonts/cff_emmentaler_bounds.txt");
  std::string line;
  // Points into a map value. Adding further fonts does not move std::map elements, so the pointer
  // stays valid until the next font line replaces it.
  std::vector<ExpectedGlyph>* current = nullptr;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    if (line.compare(0, 5, "font ") == 0) {
      std::string word, file;
      fields >> word >> file;
      current = &fonts[file];
      continue;
    }
    ExpectedGlyph g{};
    std::string rest;
    // The third field is read as text because it is either the word empty or xMin. Only in the
    // second case is it converted and followed by three more numbers.
    fields >> g.index >> g.name >> rest;
    g.empty = rest == "empty";
    if (!g.empty) {
      g.xMin = std::stod(rest);
      fields >> g.yMin >> g.xMax >> g.yMax;
    }
    // Rows before the first font line belong to no font and are dropped.
    if (current) current->push_back(g);
  }
  return fonts;
}

std::string FindFont(const std::string& file) {
  glob_t found{};
  std::string path;
  const std::string pattern = "/usr/share/lilypond/*/fonts/otf/" + file;
  // The pattern leaves the directory between lilypond and fonts open. The first match is taken,
  // and no match leaves the path empty, which makes the caller pass over that font.
  if (glob(pattern.c_str(), 0, nullptr, &found) == 0 && found.gl_pathc > 0) path = found.gl_pathv[0];
  globfree(&found);
  return path;
}

// The "CFF " table of an OpenType file.
Bytes CffTable(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Reads an n-byte big-endian number without checking the range, so each caller first makes sure
  // that the bytes exist.
  auto number = [&](size_t at, int n) {
    uint32_t v = 0;
    for (int k = 0; k < n; ++k) v = v << 8 | file[at + k];
    return v;
  };
  // The file header takes 12 bytes, with the table count at byte 4. A file that could not be
  // opened is empty and also ends here.
  if (file.size() < 12) return {};
  const uint32_t tables = number(4, 2);
  // Each table record takes 16 bytes: tag, checksum, offset at 8 and length at 12. The condition
  // demands the whole record inside the file before any of it is read.
  for (uint32_t t = 0; t < tables && 12 + (t + 1) * 16 <= file.size(); ++t) {
    const size_t record = 12 + t * 16;
    if (std::string(file.begin() + long(record), file.begin() + long(record) + 4) != "CFF ") continue;
    const uint32_t offset = number(record + 8, 4);
    const uint32_t length = number(record + 12, 4);
    // Comparing the length with what remains avoids adding two 32-bit numbers: offset 100 plus
    // length 4294967295 would wrap to 99 and pass. The first half keeps the subtraction from going
    // below zero.
    if (offset > file.size() || length > file.size() - offset) return {};
    return Bytes(file.begin() + offset, file.begin() + offset + length);
  }
  return {};
}

TEST(Type1CInstalledFonts, EmmentalerGlyphBoxesMatchFontTools) {
  const auto expected = ReadExpected();
  ASSERT_FALSE(expected.empty()) << "fixture cff_emmentaler_bounds.txt missing";
  int checked = 0;
  for (const auto& [file, glyphs] : expected) {
    const std::string path = FindFont(file);
    // Fonts are skipped one by one, so a partial installation still checks those it has.
    if (path.empty()) continue;
    SCOPED_TRACE(file);
    const Bytes cff = CffTable(path);
    ASSERT_FALSE(cff.empty());
    ErrorLines errors;
    LoadedFont font(cff);
    ASSERT_TRUE(font.ok);
    ASSERT_EQ(size_t(CountType1CGlyphs(font.manager)), glyphs.size());
    for (const ExpectedGlyph& g : glyphs) {
      SCOPED_TRACE(g.name);
      EXPECT_EQ(font.manager->glyphs[g.index].name, g.name);
      ASSERT_NE(font.manager->glyphs[g.index].outline, nullptr);
      FloatRect box;
      const bool inked = GetType1CGlyphBounds(font.manager, g.index, 0, 0, 1000, &box);
      // An empty glyph has an outline, as asserted above, but no ink and therefore no box.
      if (g.empty) {
        EXPECT_FALSE(inked);
        continue;
      }
      ASSERT_TRUE(inked);
      // The braces reach past 9,500 units: measured whole at size 1000.
      EXPECT_NEAR(box.left, g.xMin, 1);
      EXPECT_NEAR(box.right, g.xMax, 1);
      // The box has y growing downwards, so its bottom is the negated yMin and its top the negated
      // yMax. A glyph with yMin -20 has bottom 20.
      EXPECT_NEAR(-box.bottom, g.yMin, 1);
      EXPECT_NEAR(-box.top, g.yMax, 1);
      ++checked;
    }
    // The message is evaluated only when the expectation fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(ErrorLines::Lines().empty()) << ErrorLines::Lines().front();
  }
  // Only inked glyphs are counted, so zero means that no box was compared, and the test is
  // reported as skipped instead of passed.
  if (checked == 0) {
    GTEST_SKIP() << "Emmentaler OTF fonts not installed (Debian package lilypond-fonts, "
                    "/usr/share/lilypond/*/fonts/otf)";
  }
}

}  // namespace type1c_installed_font_bounds_test
