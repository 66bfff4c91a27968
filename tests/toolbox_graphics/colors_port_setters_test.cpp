// Setting the current port's RGB colours from the standard palette, from
// components and from packed numbers: the port's colour and palette index,
// the recorded opcode, and nothing at all when a palette colour is already
// in place.
#include <gtest/gtest.h>

#include <vector>

#include "tests/toolbox_graphics/colors_test_palette.h"

namespace colors_port_setters_test {

class PortColourSetters : public ::testing::Test {
 protected:
  void SetUp() override {
    PrepareGraphics();
    saved_ = GetPort();
    port_ = NewGWorld(8, 8, 24);
    ASSERT_NE(port_, nullptr);
    SetPort(port_);
  }
  void TearDown() override {
    SetPort(saved_);
    DisposeGWorld(port_);
  }
  // The opcodes recorded by draw, after the picture header, its back
  // colour and clip (62 bytes), without the end opcode.
  std::vector<uint8_t> Recorded(void (*draw)()) {
    Rect frame{0, 0, 8, 8};
    PicHandle pic = OpenPicture(&frame);
    draw();
    ClosePicture();
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*pic);
    std::vector<uint8_t> body(p + 62, p + GetHandleSize(pic) - 2);
    DisposeHandle(pic);
    return body;
  }
  GrafPtr saved_ = nullptr;
  GWorldPtr port_ = nullptr;
};

// The opcode and its colour, components little-endian.
std::vector<uint8_t> ColourOpcode(uint8_t opcode, RGBColor c) {
  return {0x00, opcode, uint8_t(c.red), uint8_t(c.red >> 8), uint8_t(c.green),
          uint8_t(c.green >> 8), uint8_t(c.blue), uint8_t(c.blue >> 8)};
}

bool Same(const RGBColor& a, const RGBColor& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

TEST_F(PortColourSetters, PaletteColoursSetTheColourIndexAndRecord) {
  RGBColor entry7, entry164;
  GetStandardPaletteEntry(7, &entry7);
  GetStandardPaletteEntry(164, &entry164);
  port_->rgbFgColor = RGBColor{0, 0, 0};
  port_->rgbBkColor = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
  std::vector<uint8_t> body = Recorded([] {
    PmForeColor(7);
    PmBackColor(164);
  });
  std::vector<uint8_t> expected = ColourOpcode(0x1A, entry7);
  std::vector<uint8_t> back = ColourOpcode(0x1B, entry164);
  expected.insert(expected.end(), back.begin(), back.end());
  EXPECT_EQ(body, expected);
  EXPECT_TRUE(Same(port_->rgbFgColor, entry7));
  EXPECT_EQ(port_->fgIndex, Color2Index(&entry7));
  EXPECT_TRUE(Same(port_->rgbBkColor, entry164));
  EXPECT_EQ(port_->bkIndex, Color2Index(&entry164));
  EXPECT_EQ(LastPaletteForeIndex, 7);
}

TEST_F(PortColourSetters, AnUnchangedPaletteColourSetsNothing) {
  port_->rgbFgColor = RGBColor{0, 0, 0};
  port_->rgbBkColor = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
  // 0 and 300 give black (entry 1); 255 is white.
  EXPECT_TRUE(Recorded([] {
                PmForeColor(0);
                PmForeColor(300);
                PmBackColor(255);
              }).empty());
  EXPECT_EQ(LastPaletteForeIndex, 300);  // remembered all the same
  port_->fgIndex = 77;
  port_->bkIndex = 78;
  PmForeColor(1);
  PmBackColor(255);
  EXPECT_EQ(port_->fgIndex, 77);
  EXPECT_EQ(port_->bkIndex, 78);
  EXPECT_EQ(LastPaletteForeIndex, 1);
}

TEST_F(PortColourSetters, WithoutAPortOnlyTheIndexIsRemembered) {
  SetPort(nullptr);
  PmForeColor(12);
  PmBackColor(12);
  RGBForeColorValues(1, 2, 3);
  RGBBackColorFromLong(0x123456);
  EXPECT_EQ(LastPaletteForeIndex, 12);
  SetPort(port_);
}

TEST_F(PortColourSetters, ComponentAndPackedSettersAlwaysRecord) {
  const struct {
    const char* name;
    void (*set)();
    uint8_t opcode;
    RGBColor expected;
  } cases[] = {
      {"fore values", [] { RGBForeColorValues(0x1234, 0x5678, 0x9ABC); }, 0x1A, {0x1234, 0x5678, 0x9ABC}},
      {"back values", [] { RGBBackColorValues(1, 2, 0xFFFF); }, 0x1B, {1, 2, 0xFFFF}},
      {"fore packed", [] { RGBForeColorFromLong(0x12AB34); }, 0x1A, {0x1200, 0xAB00, 0x3400}},
      {"back packed", [] { RGBBackColorFromLong(0xFFFFFF); }, 0x1B, {0xFF00, 0xFF00, 0xFF00}},
      {"packed: the top byte is ignored", [] { RGBForeColorFromLong(0xFF010203); }, 0x1A,
       {0x0100, 0x0200, 0x0300}},
  };
  for (const auto& c : cases) {
    // The colour is already in place: these setters record it anyway.
    if (c.opcode == 0x1A)
      port_->rgbFgColor = c.expected;
    else
      port_->rgbBkColor = c.expected;
    EXPECT_EQ(Recorded(c.set), ColourOpcode(c.opcode, c.expected)) << c.name;
    const RGBColor& got = c.opcode == 0x1A ? port_->rgbFgColor : port_->rgbBkColor;
    EXPECT_TRUE(Same(got, c.expected)) << c.name;
    EXPECT_EQ(c.opcode == 0x1A ? port_->fgIndex : port_->bkIndex, Color2Index(&c.expected)) << c.name;
  }
}

}  // namespace colors_port_setters_test
