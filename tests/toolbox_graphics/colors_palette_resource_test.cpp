// Loading the system palette from a resource file: detached from the file,
// count and components turned to machine order, nothing else touched.
#include <gtest/gtest.h>

#include "tests/toolbox_core/resource_test_support.h"
#include "tests/toolbox_graphics/colors_test_palette.h"

namespace colors_palette_resource_test {

std::string BigEndianPalette(const std::vector<RGBColor>& colours) {
  std::string data(16, '\0');
  data[0] = char(colours.size() >> 8);
  data[1] = char(colours.size() & 0xFF);
  data[2] = 0x12;  // not part of the count: stays as it is
  for (const RGBColor& c : colours) {
    std::string entry(16, '\x5A');
    for (int k = 0; k < 3; ++k) {
      uint16_t v = k == 0 ? c.red : (k == 1 ? c.green : c.blue);
      entry[2 * k] = char(v >> 8);
      entry[2 * k + 1] = char(v & 0xFF);
    }
    data += entry;
  }
  return data;
}

TEST(PaletteResource, LoadPaletteSwapsCountAndComponentsAndDetaches) {
  PrepareGraphics();
  std::string folder = NewTestFolder();
  ASSERT_FALSE(folder.empty());
  std::string path = folder + "/Palette.rsr";
  const std::vector<RGBColor> colours = {{0x1234, 0x5678, 0x9ABC}, {0xFFFF, 0, 0x0102}};
  restest::WriteFileBytes(path, restest::BuildResourceFile({{"pltt", -128, nullptr,
                                                             BigEndianPalette(colours)}}));
  int16_t ref = OpenResFile(path.c_str());
  ASSERT_GT(ref, 0);
  Handle palette = LoadPalette(-128);
  ASSERT_NE(palette, nullptr);
  EXPECT_EQ(GetResourceEntry(palette), nullptr);  // the file no longer refers to it
  EXPECT_EQ(LoadPalette(-127), nullptr);
  CloseResFile(ref);
  ASSERT_EQ(GetHandleSize(palette), 48);
  int16_t count;
  std::memcpy(&count, *palette, 2);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(uint8_t((*palette)[2]), 0x12);
  for (size_t i = 0; i < colours.size(); ++i) {
    RGBColor c;
    std::memcpy(&c, *palette + 16 * (i + 1), 6);
    EXPECT_EQ(c.red, colours[i].red);
    EXPECT_EQ(c.green, colours[i].green);
    EXPECT_EQ(c.blue, colours[i].blue);
    EXPECT_EQ(uint8_t((*palette)[16 * (i + 1) + 6]), 0x5A);
  }
  DisposeHandle(palette);
}

}  // namespace colors_palette_resource_test
