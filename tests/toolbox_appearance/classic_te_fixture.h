// Test support: classic TextEdit records in a white offscreen port, in an
// installed fixed-pitch font (every byte one width, so offsets and points
// are plain arithmetic), with the modifier keys and the clock in the
// test's hands.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock_table.h"
#include "platform/input_table.h"
#include "tests/toolbox_appearance/extended_te_fixture.h"
#include "toolbox/appearance/classic_textedit.h"
#include "toolbox/core/events.h"
#include "toolbox/core/scrap.h"
#include "toolbox/core/text_charsets.h"
#include "toolbox/graphics/fonts.h"

namespace classic_te_fixture {

// The Windows virtual keys the modifiers are read from.
constexpr uint8_t kShiftKey = 0x10, kControlKey = 0x11;

inline uint16_t gHeld = 0;  // cmdKey | shiftKey
// The test clock stands still until a test adds to it, which is how waits and intervals are
// tested.
inline uint64_t gMilliseconds = 1000000;

// 0x200 in gHeld answers for the Shift key and 0x100 for Control; every other key reads as up.
inline bool HeldKey(uint8_t key) {
  return (key == kShiftKey && (gHeld & 0x200)) || (key == kControlKey && (gHeld & 0x100));
}
inline bool NotToggled(uint8_t) { return false; }
inline uint32_t HalfSecond() { return 500; }
inline uint64_t TestMilliseconds() { return gMilliseconds; }
inline void NoSleep(uint32_t) {}

// The installed fixed-pitch font, -1 when none is there.
inline int32_t FixedFontId() {
  InstallFontServices();
  if (FontCount() == 0) BuildFontList(nullptr);
  const bool saved = FontLookupNoDefault;
  // A missing name must give -1 here and not a default font, which need not be fixed-pitch.
  FontLookupNoDefault = true;
  int32_t found = -1;
  for (const char* name : {"DejaVu Sans Mono", "Liberation Mono", "FreeMono"}) {
    found = GetFontIdByName(name);
    if (found != -1) break;
  }
  FontLookupNoDefault = saved;
  return found;
}

// The length comes from teLength, not from a closing zero, and an empty record is answered without
// reading hText.
inline std::string Text(TEHandle te) {
  const TERecord* r = *te;
  return r->teLength > 0 ? std::string(*r->hText, r->teLength) : std::string();
}

// One entry more than there are lines, the last being the end of the text: "ab\rcd" gives 0, 3, 5.
inline std::vector<int32_t> LineStarts(TEHandle te) {
  const TERecord* r = *te;
  return std::vector<int32_t>(r->lineStarts, r->lineStarts + r->nLines + 1);
}

class ClassicTETest : public ::testing::Test {
 protected:
  void SetUp() override {
    extended_te_fixture::PrepareTextGraphics();
    font_ = FixedFontId();
    if (font_ == -1) {
      GTEST_SKIP() << "no fixed-pitch font is installed (fonts-dejavu-core)";
    }
    saved_ = GetPort();
    port_ = NewGWorld(kPortWidth, kPortHeight, 24);
    ASSERT_NE(port_, nullptr);
    SetPort(port_);
    EraseRect(&port_->portRect);
    TextFont(int16_t(font_));
    TextSize(12);
    TextFace(0);
    charWidth_ = TextWidth("m", 0, 1, false);
    ASSERT_GT(charWidth_, 0);
    // Static, as the table is installed by address and is used after SetUp returns.
    static PlatformInputOps input{HeldKey, NotToggled, StandardScanCodeOfKey, HalfSecond};
    savedInput_ = SetPlatformInput(&input);
    // Starts as a copy of the current clock, so entries other than the two replaced below keep
    // working.
    static PlatformClockOps clock = *PlatformClock();
    clock.Milliseconds = TestMilliseconds;
    clock.Sleep = NoSleep;
    savedClock_ = SetPlatformClock(&clock);
    gHeld = 0;
    gMilliseconds = 1000000;
    savedLanguage_ = InterfaceLanguage;
    InterfaceLanguage = 1;
    TEInsertMode = 1;
    ResetScrap();
  }
  void TearDown() override {
    // GoogleTest calls TearDown after a skipped SetUp too, and at the skip none of the values
    // restored below has been saved yet.
    if (font_ == -1) return;
    // Records go while their port is still there. A test that disposes of one itself must take it
    // out of records_, or it would be disposed of twice.
    for (TEHandle te : records_) TEDispose(te);
    SetPlatformInput(savedInput_);
    SetPlatformClock(savedClock_);
    InterfaceLanguage = savedLanguage_;
    TEInsertMode = 1;
    ResetScrap();
    // The old port is made current first, so that the current port is not a freed one.
    SetPort(saved_);
    DisposeGWorld(port_);
  }
  // A record `width` pixels wide at the port's top left.
  TEHandle NewRecord(const std::string& text, int16_t width = 280, int16_t height = 180) {
    // The members are top, left, bottom, right. The default size leaves a 10-pixel margin on each
    // side of the 300 by 200 port.
    const Rect box{10, 10, int16_t(10 + height), int16_t(10 + width)};
    TEHandle te = TENew(&box, &box);
    EXPECT_NE(te, nullptr);
    if (!te) return nullptr;
    records_.push_back(te);
    TESetText(text.data(), int32_t(text.size()), te);
    return te;
  }
  TEHandle NewStyledRecord(const std::string& text, int16_t width = 280) {
    TEHandle te = NewRecord(text, width);
    if (te) {
      EXPECT_TRUE(TEUseStyles(te));
    }
    return te;
  }
  // The pixels of the port as packed colours.
  std::vector<uint32_t> Pixels() {
    std::vector<uint32_t> out;
    for (int16_t v = 0; v < kPortHeight; ++v)
      for (int16_t h = 0; h < kPortWidth; ++h) {
        RGBColor c;
        GetPortPixel(h, v, &c);
        // Each channel has 16 bits, of which the upper 8 are kept, so white comes out as 0xFFFFFF.
        out.push_back(uint32_t(c.red >> 8) << 16 | uint32_t(c.green >> 8) << 8 | uint32_t(c.blue >> 8));
      }
    return out;
  }
  uint32_t PixelAt(int16_t h, int16_t v) {
    RGBColor c;
    GetPortPixel(h, v, &c);
    return uint32_t(c.red >> 8) << 16 | uint32_t(c.green >> 8) << 8 | uint32_t(c.blue >> 8);
  }

  static constexpr int16_t kPortWidth = 300, kPortHeight = 200;
  int32_t font_ = -1;
  int16_t charWidth_ = 0;
  GrafPtr saved_ = nullptr;
  GWorldPtr port_ = nullptr;
  const PlatformInputOps* savedInput_ = nullptr;
  const PlatformClockOps* savedClock_ = nullptr;
  int16_t savedLanguage_ = 0;
  std::vector<TEHandle> records_;
};

}  // namespace classic_te_fixture
