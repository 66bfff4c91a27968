// Colour icons: sizes of what a 'cicn' resource loads into, drawing through
// the mask on deep ports, resources whose sizes run past their
// end, and the plain one-bit icon.
#include <gtest/gtest.h>

#include <string>

#include "tests/toolbox_core/resource_test_support.h"
#include "tests/toolbox_graphics/colors_test_palette.h"

namespace pictures_colour_icons_test {

using restest::BuildResourceFile;
using restest::FixtureResource;
using restest::ResourceTest;

void Put16(std::string& s, int v) {
  s.push_back(char((v >> 8) & 0xFF));
  s.push_back(char(v & 0xFF));
}

// A 'cicn' of a size x size icon at 8 bits: the top half of the mask set,
// every pixel of palette entry 1 (pure red) of a table of tableSize + 1
// entries, the one-bit image all black.
std::string ColourIcon(int size, int tableSize) {
  int maskRowBytes = (size + 31) / 32 * 4;
  std::string s;
  Put16(s, 0); Put16(s, 0);                       // base address
  Put16(s, 0x8000 | size);                        // row bytes
  Put16(s, 0); Put16(s, 0); Put16(s, size); Put16(s, size);
  Put16(s, 0); Put16(s, 0); Put16(s, 0); Put16(s, 0);  // version, pack type, size
  Put16(s, 72); Put16(s, 0); Put16(s, 72); Put16(s, 0);
  Put16(s, 0); Put16(s, 8); Put16(s, 1); Put16(s, 8);  // type, size, components
  s.append(12, '\0');
  for (int map = 0; map < 2; ++map) {  // mask, then the one-bit image
    Put16(s, 0); Put16(s, 0);
    Put16(s, maskRowBytes);
    Put16(s, 0); Put16(s, 0); Put16(s, size); Put16(s, size);
  }
  s.append(4, '\0');  // sizes handle
  for (int row = 0; row < size; ++row) s.append(size_t(maskRowBytes), row < size / 2 ? '\xFF' : '\0');
  s.append(size_t(size * maskRowBytes), '\xFF');
  Put16(s, 0); Put16(s, 7); Put16(s, 0); Put16(s, tableSize);
  for (int i = 0; i <= tableSize; ++i) {
    Put16(s, i);
    Put16(s, i == 1 ? 0xFFFF : 0xFFFF);
    Put16(s, i == 1 ? 0 : 0xFFFF);
    Put16(s, i == 1 ? 0 : 0xFFFF);
  }
  s.append(size_t(size * size), '\x01');
  return s;
}

class ColourIcons : public ResourceTest {
 protected:
  void SetUp() override {
    ResourceTest::SetUp();
    PrepareGraphics();
    saved_ = GetPort();
  }
  void TearDown() override {
    SetPort(saved_);
    ResourceTest::TearDown();
  }
  void Install(const std::string& data, int16_t id = 300) {
    Write("icons.rsr", BuildResourceFile({{"cicn", id, nullptr, data}}));
    ASSERT_GT(OpenResFile("icons.rsr"), 0);
  }
  GrafPtr saved_ = nullptr;
};

TEST_F(ColourIcons, LoadedSizesFollowTheResource) {
  Install(ColourIcon(32, 15));
  CIconHandle icon = GetCIcon(300);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(GetHandleSize(icon->data), 82 + 128 + 128 + 1024);
  EXPECT_EQ(GetHandleSize(icon->colorTable), 136);
  auto* table = reinterpret_cast<ColorTable*>(*icon->colorTable);
  EXPECT_EQ(table->ctSize, 15);
  EXPECT_EQ(table->ctTable[1].rgb.red, 0xFFFF);
  EXPECT_EQ(table->ctTable[1].rgb.green, 0);
  EXPECT_EQ(GetCIcon(301), nullptr);
  DisposeCIcon(icon);
}

TEST_F(ColourIcons, DrawnThroughTheMaskOnDeepPorts) {
  Install(ColourIcon(32, 15));
  CIconHandle icon = GetCIcon(300);
  ASSERT_NE(icon, nullptr);
  struct Case {
    const char* name;
    GWorldPtr port;
    uint16_t topGreen;  // the icon's red inside the mask
    uint16_t topRed;
  };
  const Case cases[] = {{"24 bits", NewGWorld(40, 40, 24), 0, 0xFFFF},
                        {"8 bits", NewGWorld(40, 40, 8), 0, 0xFFFF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.port, nullptr);
    SetPort(c.port);
    BackColor(whiteColor);
    EraseRect(&c.port->portRect);
    Rect at{0, 0, 32, 32};
    PlotCIconDefaultColors(&at, icon);
    RGBColor top{}, bottom{};
    GetPortPixel(5, 5, &top);
    GetPortPixel(5, 25, &bottom);
    EXPECT_EQ(top.red >> 8, c.topRed >> 8);
    EXPECT_EQ(top.green >> 8, c.topGreen >> 8);
    EXPECT_EQ(bottom.green >> 8, 0xFF);  // outside the mask: untouched white
    SetPort(saved_);
    DisposeGWorld(c.port);
  }
  DisposeCIcon(icon);
}

TEST_F(ColourIcons, ResourcesCutShortAreRefused) {
  const std::string whole = ColourIcon(16, 3);
  std::string bigTable = whole;
  // A table size of 255 entries and more than the resource holds.
  size_t tableAt = 82 + 2 * 16 * 4;
  bigTable[tableAt + 6] = 0;
  bigTable[tableAt + 7] = char(0xFF);
  std::string bigRows = whole;
  bigRows[10] = 0x7F;  // pixel map bottom far past the data
  std::vector<FixtureResource> resources;
  std::vector<std::string> cases = {bigTable, bigRows};
  for (size_t n = 0; n < whole.size(); n += 7) cases.push_back(whole.substr(0, n));
  for (size_t i = 0; i < cases.size(); ++i) resources.push_back({"cicn", int16_t(400 + i), nullptr, cases[i]});
  Write("cut.rsr", BuildResourceFile(resources));
  ASSERT_GT(OpenResFile("cut.rsr"), 0);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(GetCIcon(int16_t(400 + i)), nullptr);
  }
}

TEST_F(ColourIcons, PlainIconIsOredIntoTheRectangle) {
  GWorldPtr port = NewGWorld(40, 40, 24);
  SetPort(port);
  BackColor(whiteColor);
  EraseRect(&port->portRect);
  Handle bits = NewHandleClear(128);
  (*bits)[0] = char(0x80);  // the top-left pixel
  (*bits)[127] = 0x01;      // the bottom-right pixel
  Rect at{4, 4, 36, 36};
  PlotIcon(&at, bits);
  RGBColor c{};
  GetPortPixel(4, 4, &c);
  EXPECT_EQ(c.red, 0);
  GetPortPixel(35, 35, &c);
  EXPECT_EQ(c.red, 0);
  GetPortPixel(5, 4, &c);
  EXPECT_EQ(c.red >> 8, 0xFF);
  SetPort(saved_);
  DisposeHandle(bits);
  DisposeGWorld(port);
}

}  // namespace pictures_colour_icons_test
