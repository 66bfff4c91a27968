// The glyph boxes of installed URW base 35 Type 1 fonts at size 1000 (the
// pixel box the manager measures once) equal the exact bounds fontTools
// finds (fixture type1_bounds.txt) within one unit, with no rasteriser
// error on the way. A font that is not installed is skipped with a message.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "pdfcapture/fonts/type1_font.h"
#include "tests/pdfcapture/type1_test_support.h"

namespace type1_urw_bounds_test {

const char kFontFolder[] = "/usr/share/fonts/type1/urw-base35/";

struct Expected {
  int code;
  std::string name;
  bool empty;
  float xMin, yMin, xMax, yMax;
  float cxMin, cyMin, cxMax, cyMax;  // with the control points (not used here)
};

std::map<std::string, std::vector<Expected>> ReadFixture() {
  std::map<std::string, std::vector<Expected>> fonts;
  std::ifstream in(std::string(KORVALIN_FIXTURES) + "/fonts/type1_bounds.txt");
  std::string line, font;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    if (line.compare(0, 5, "font ") == 0) {
      font = line.substr(5);
      continue;
    }
    Expected e{};
    std::string rest;
    fields >> e.code >> e.name >> rest;
    e.empty = rest == "empty";
    if (!e.empty) {
      e.xMin = std::stof(rest);
      fields >> e.yMin >> e.xMax >> e.yMax >> e.cxMin >> e.cyMin >> e.cxMax >> e.cyMax;
    }
    fonts[font].push_back(e);
  }
  return fonts;
}

TEST(Type1UrwFonts, GlyphBoxesMatchFontToolsBounds) {
  const auto fonts = ReadFixture();
  ASSERT_FALSE(fonts.empty()) << "fixture type1_bounds.txt missing";
  std::string skipped;
  int checked = 0;
  for (const auto& font : fonts) {
    SCOPED_TRACE(font.first);
    std::ifstream file(kFontFolder + font.first, std::ios::binary);
    if (!file) {
      skipped += " " + font.first;
      continue;
    }
    const std::vector<uint8_t> program((std::istreambuf_iterator<char>(file)),
                                       std::istreambuf_iterator<char>());
    type1test::ErrorLines errors;
    Type1GlyphManager* manager = NewType1Manager();
    InitType1Manager(manager, program.data(), program.size(), font.first.c_str(), nullptr);
    for (const Expected& e : font.second) {
      SCOPED_TRACE(e.name);
      const int32_t glyph = MapCodeToGlyphNumberType1(manager, e.code, nullptr);
      ASSERT_TRUE(glyph >= 0 && glyph < GetType1GlyphCount(manager));
      const Type1GlyphEntry& entry = manager->glyphs[size_t(glyph)];
      EXPECT_EQ(e.name, entry.name);
      ASSERT_NE(entry.outline, nullptr);
      FloatRect box{};
      const bool inked = GetType1GlyphBounds(manager, glyph, 0, 0, 1000, &box);
      if (e.empty) {
        EXPECT_FALSE(inked);
        continue;
      }
      ASSERT_TRUE(inked);
      // The box is in device orientation: y grows downward.
      EXPECT_NEAR(box.left, e.xMin, 1.0f);
      EXPECT_NEAR(box.right, e.xMax, 1.0f);
      EXPECT_NEAR(box.top, -e.yMax, 1.0f);
      EXPECT_NEAR(box.bottom, -e.yMin, 1.0f);
      ++checked;
    }
    EXPECT_EQ(errors.All(), "");
    FreeType1Manager(manager);
  }
  if (checked == 0) GTEST_SKIP() << "no URW base 35 Type 1 font installed in " << kFontFolder;
  if (!skipped.empty()) std::printf("skipped, not installed:%s\n", skipped.c_str());
}

}  // namespace type1_urw_bounds_test
