// The Mac look: title bands and widgets of window frames, the title
// shortened from its front, the pulse of default buttons, marks and label
// places, the focus ring, and the geometry the look answers.
#include <string>
#include <vector>

#include "tests/toolbox_appearance/theme_drawing_fixture.h"
#include "toolbox/appearance/mac_look_renderer.h"
#include "toolbox/appearance/theme_boxes.h"
#include "toolbox/appearance/theme_window_frames.h"
#include "toolbox/core/program_folders.h"
#include "toolbox/graphics/images.h"
#include "toolbox/graphics/offscreen.h"

namespace mac_look_test {

using theme_drawing_fixture::ThemeDrawing;

constexpr uint16_t kDocument = kThemeWindowZoomHorizontal | kThemeWindowZoomVertical | kThemeWindowCloseBox |
                               kThemeWindowCollapseBox | kThemeWindowHasTitle;

std::string Text(const Rect& r) {
  return std::to_string(r.top) + "," + std::to_string(r.left) + "," + std::to_string(r.bottom) + "," +
         std::to_string(r.right);
}

std::vector<Rect> gLabels;
void RecordLabel(const Rect* r, int32_t, const ThemeButtonDrawInfo*, void*, int16_t, uint8_t) { gLabels.push_back(*r); }

class MacLookTest : public ThemeDrawing {
 protected:
  void SetUp() override {
    ThemeDrawing::SetUp();
    MacLook(true);
    gLabels.clear();
  }
  // The port gets a frame of these margins around its content.
  void Frame(int16_t top, int16_t side) {
    const int16_t insets[4] = {top, side, side, side};
    SetPortFrameInsets(port_, insets);
  }
  // A pixel of the port's whole image, frame included.
  uint32_t ImagePixel(int16_t x, int16_t y) {
    SetPortFrameMode(port_, true);
    const uint32_t p = Pixel(x, y);
    SetPortFrameMode(port_, false);
    return p;
  }
  // A 16 x 16 widget picture of one colour in the current theme's folder.
  void WriteWidget(const char* name, uint8_t red, uint8_t green, uint8_t blue) {
    const Rect r = {0, 0, 16, 16};
    GWorldPtr world = NewAlphaGWorld(&r);
    ASSERT_NE(world, nullptr);
    FillGWorldRectAlpha(world, &r, red, green, blue, 100, 2);
    Handle png = EncodePNGHandle(world, true, true, nullptr, nullptr, nullptr, nullptr);
    DisposeGWorld(world);
    SetPort(port_);
    ASSERT_NE(png, nullptr);
    EXPECT_TRUE(WriteHandleToFile((std::string(GetCurrentThemeFolderPath()) + name).c_str(), png));
    DisposeHandle(png);
  }
};

TEST_F(MacLookTest, DocumentTitleBandsDarkenWhenActive) {
  Frame(24, 1);
  const Rect content = {0, 0, 60, 100};
  struct Case {
    int16_t state;
    uint32_t topLow, topHigh, bottomLow, bottomHigh;
  };
  // 0.9 to 0.7 active, 0.97 to 0.99 inactive.
  const Case cases[] = {{1, 0xD6, 0xE6, 0xAE, 0xC4}, {0, 0xF5, 0xFA, 0xF8, 0xFC}};
  for (const Case& c : cases) {
    EXPECT_EQ(VemoMacDrawThemeBox(&content, 1, kThemeBoxDocumentWindow, c.state, 0), 1);
    const uint32_t top = ImagePixel(50, 3) & 0xFF, bottom = ImagePixel(50, 20) & 0xFF;
    EXPECT_GE(top, c.topLow) << c.state;
    EXPECT_LE(top, c.topHigh) << c.state;
    EXPECT_GE(bottom, c.bottomLow) << c.state;
    EXPECT_LE(bottom, c.bottomHigh) << c.state;
    EXPECT_EQ(ImagePixel(50, 3) >> 16, top) << "grey";
  }
  // Boxes that are not windows give 0; an unknown one draws nothing.
  Clear();
  SetPortFrameMode(port_, true);
  Clear();
  SetPortFrameMode(port_, false);
  EXPECT_EQ(VemoMacDrawThemeBox(&content, 1, kThemeBoxPopupButton, 1, 0), 0);
  EXPECT_EQ(VemoMacDrawThemeBox(&content, 1, 2000, 1, 0), 0);
  SetPortFrameMode(port_, true);
  EXPECT_EQ(Painted(), 0);
  SetPortFrameMode(port_, false);
}

TEST_F(MacLookTest, WidgetPicturesByStateAndAttributes) {
  struct Case {
    const char* name;
    int16_t type, state;
    uint16_t attributes;
    int16_t widget;
    const char* file;
  };
  const Case cases[] = {
      {"close", 0, 1, kDocument, kTitleBarCloseWidget, "BTNx62-type1-active1.png"},
      {"close of a modified window", 0, 1, kDocument | 0x400, kTitleBarCloseWidget, "BTNx62-type0-active1.png"},
      {"zoom", 0, 1, kDocument, kTitleBarZoomWidget, "BTNx62-type3-active1.png"},
      {"restore", 0, 1, kDocument | kThemeWindowZoomed, kTitleBarRestoreWidget, "BTNx62-type3-active1.png"},
      {"minimise inactive", 0, 0, kDocument, kTitleBarCollapseWidget, "BTNx62-type2-active0.png"},
      {"under the mouse", 0, 4, kDocument, kTitleBarCollapseWidget, "BTNx62-type2-active2.png"},
      {"pressed", 0, 2, kDocument, kTitleBarCloseWidget, "BTNx62-type1-active3.png"},
      {"active utility window", 8, 1, kDocument, kTitleBarCloseWidget, "BTNx62-type1-active0.png"},
  };
  for (const Case& c : cases) {
    char path[512];
    ASSERT_TRUE(GetMacWidgetFileName(c.type, c.state, c.attributes, c.widget, path, sizeof path)) << c.name;
    EXPECT_EQ(std::string(path), std::string(GetCurrentThemeFolderPath()) + c.file) << c.name;
  }
  char tiny[8];
  EXPECT_FALSE(GetMacWidgetFileName(0, 1, kDocument, kTitleBarCloseWidget, tiny, sizeof tiny));
}

TEST_F(MacLookTest, AZoomedWindowDrawsTheRestoreWidgetInTheZoomSlot) {
  Frame(24, 1);
  WriteWidget("BTNx62-type3-active1.png", 0, 0xFF, 0);
  const Rect content = {0, 0, 60, 100};
  Rect zoom;
  ASSERT_TRUE(GetMacTitleBarWidgetRect(0, kDocument | kThemeWindowZoomed, kTitleBarRestoreWidget, &zoom));
  Rect restore;
  ASSERT_TRUE(GetMacTitleBarWidgetRect(0, kDocument, kTitleBarZoomWidget, &restore));
  EXPECT_TRUE(EqualRect(&zoom, &restore));
  EXPECT_EQ(DrawThemeWindowFrame(0, &content, 1, kDocument | kThemeWindowZoomed, nullptr, nullptr), noErr);
  EXPECT_EQ(ImagePixel(int16_t(zoom.left + 6), int16_t(zoom.top + 6)), 0x00FF00u);
  // The close widget has no picture: the frame is drawn without it.
  Rect close;
  ASSERT_TRUE(GetMacTitleBarWidgetRect(0, kDocument, kTitleBarCloseWidget, &close));
  EXPECT_NE(ImagePixel(int16_t(close.left + 6), int16_t(close.top + 6)), 0x00FF00u);
}

TEST_F(MacLookTest, WidgetSlotsAndRegions) {
  int16_t widths[4];
  GetThemeFrameWidthsForType(0, true, widths);
  struct Case {
    int16_t type;
    uint16_t attributes;
    int16_t widget;
    bool exists;
    int16_t top, left, side;
  };
  const Case cases[] = {
      {0, kDocument, kTitleBarCloseWidget, true, 4, int16_t(10 - widths[1]), 12},
      {0, kDocument, kTitleBarCollapseWidget, true, 4, int16_t(30 - widths[1]), 12},
      {0, kDocument, kTitleBarZoomWidget, true, 4, int16_t(50 - widths[1]), 12},
      {0, kThemeWindowCloseBox, kTitleBarZoomWidget, false, 0, 0, 0},
      {0, kDocument, kTitleBarIconWidget, false, 0, 0, 0},
      {9, kDocument, kTitleBarZoomWidget, true, 26, 0, 8},
  };
  for (const Case& c : cases) {
    Rect r{-1, -1, -1, -1};
    EXPECT_EQ(GetMacTitleBarWidgetRect(c.type, c.attributes, c.widget, &r), c.exists) << c.widget;
    EXPECT_EQ(r.top, c.top) << c.widget;
    EXPECT_EQ(r.left, c.left) << c.widget;
    EXPECT_EQ(r.bottom - r.top, c.side) << c.widget;
  }
  // Regions in content coordinates; the window icon has none.
  const Rect content = {0, 0, 60, 100};
  RgnHandle region = NewRgn();
  GetThemeWindowRegion(0, &content, 1, kDocument, kWindowCloseBoxRgn, region);
  EXPECT_EQ(Text(GetRgnBBox(region)), Text(Rect{-20, int16_t(9 - widths[1]), -8, int16_t(21 - widths[1])}));
  GetThemeWindowRegion(0, &content, 1, kDocument, kWindowIconRgn, region);
  EXPECT_TRUE(EmptyRgn(region));
  DisposeRgn(region);
}

void NoTitle(const Rect*, int16_t, uint8_t, void*) {}

TEST_F(MacLookTest, NoTitleInABandOfEightOrLess) {
  // The title's face drawn with an installed Debian font.
  bool faces = false;
  for (const char* path : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                           "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"}) {
    FILE* f = std::fopen(path, "rb");
    if (!f || faces) {
      if (f) std::fclose(f);
      continue;
    }
    std::fclose(f);
    for (int32_t i = 0; i < FontCount(); ++i) std::snprintf(FontEntryAt(i)->filePath, sizeof FontEntryAt(i)->filePath, "%s", path);
    faces = true;
  }
  if (!faces) GTEST_SKIP() << "no Debian font installed (fonts-dejavu-core)";
  SetThemeWindowTitle("MMMMMMMMMMMM");
  const Rect content = {0, 0, 50, 110};
  struct Case {
    int16_t top;
    EffectTitleProc proc;
    uint16_t attributes;
    bool title;
  };
  const Case cases[] = {
      {24, NoTitle, kDocument, true},
      {8, NoTitle, kDocument, false},
      {24, nullptr, kDocument, false},
      {24, NoTitle, kThemeWindowCloseBox, false},
  };
  for (const Case& c : cases) {
    Frame(c.top, 1);
    SetPortFrameMode(port_, true);
    Clear();
    SetPortFrameMode(port_, false);
    DrawThemeWindowFrame(0, &content, 1, c.attributes, c.proc, nullptr);
    // Title text is black; the band's darkest grey is 0.7.
    int32_t dark = 0;
    for (int16_t y = 1; y < c.top - 1; ++y)
      for (int16_t x = 60; x < 110; ++x) dark += (ImagePixel(x, y) & 0xFF) < 0x60;
    EXPECT_EQ(dark > 0, c.title) << c.top << " " << c.attributes;
  }
  SetThemeWindowTitle(nullptr);
}

float SixPerByte(const char*, int32_t length) { return float(6 * length); }

TEST_F(MacLookTest, LongTitlesLoseTheirFront) {
  const Rect bar = {0, 0, 24, 200}, limit = {0, 40, 24, 200};
  struct Case {
    int32_t length;
    float x;
    bool shortened;
    int32_t dropped;
  };
  const Case cases[] = {
      {10, 70, false, 0},   // fits: centred on the whole bar
      {20, 40, false, 0},   // starts left of the limit, fits from it
      {25, 40, true, 2},    // 40 + 6 x 23 = 178 <= 200 - 18
      {40, 40, true, 17},
      {200, 40, true, 177},
  };
  const std::string title(200, 'T');
  for (const Case& c : cases) {
    const MacTitlePlacement p = PlaceMacWindowTitle(&bar, &limit, title.data(), c.length, SixPerByte);
    EXPECT_EQ(p.x, c.x) << c.length;
    EXPECT_EQ(p.shortened, c.shortened) << c.length;
    EXPECT_EQ(p.dropped, c.dropped) << c.length;
  }
}

TEST_F(MacLookTest, TheDefaultButtonPulses) {
  ResetMacButtonPulse();
  EXPECT_FLOAT_EQ(MacButtonPulse(10), 0.25f);
  EXPECT_FLOAT_EQ(MacButtonPulse(39), 0.975f);
  EXPECT_FLOAT_EQ(MacButtonPulse(10), 0.75f);  // the falling half
  EXPECT_FLOAT_EQ(MacButtonPulse(20), 0.5f);
  EXPECT_FLOAT_EQ(MacButtonPulse(5), 0.125f);  // rising again
  ResetMacButtonPulse();
  EXPECT_GE(MacButtonPulse(-7), 0.0f);
  EXPECT_EQ(MixColourChannels(0xE1F7FF, 0xCBE1F3, 0.25f), 0xD0E6F6u);
  EXPECT_EQ(MixColourChannels(0x000000, 0xFFFFFF, 1), 0xFFFFFFu);
  EXPECT_EQ(MixColourChannels(0x000000, 0xFFFFFF, 100), 0xFFFFFFu);
  EXPECT_EQ(MixColourChannels(0x123456, 0x123456, 0.5f), 0x123456u);
}

TEST_F(MacLookTest, MarksAreTwelvePixelsWhateverTheKind) {
  const Rect r = {10, 10, 30, 100};
  for (int32_t kind : {kThemeCheckBox, kThemeMiniCheckBox, kThemeSmallRadioButton}) {
    gLabels.clear();
    const ThemeButtonDrawInfo info{1, 1, 0};
    DrawThemeButton(&r, kind, &info, nullptr, nullptr, RecordLabel, nullptr);
    ASSERT_EQ(gLabels.size(), 1u) << kind;
    EXPECT_EQ(gLabels[0].left, 10 + 12 + 4) << kind;
    int16_t h = 0, w = 0;
    GetCheckMarkSize(&h, &w, kind);
    EXPECT_EQ(w, kind == kThemeCheckBox ? 12 : kind == kThemeMiniCheckBox ? 8 : 10) << kind;
  }
  // Pressed push buttons move their label; the content is grown by 4.
  gLabels.clear();
  const ThemeButtonDrawInfo pressed{2, 0, 0};
  DrawThemeButton(&r, kThemePushButton, &pressed, nullptr, nullptr, RecordLabel, nullptr);
  ASSERT_EQ(gLabels.size(), 1u);
  EXPECT_EQ(Text(gLabels[0]), "7,7,35,105");
  Rect content;
  GetThemeButtonContentBounds(&r, kThemePopupButton, &pressed, &content);
  EXPECT_EQ(Text(content), "12,12,28,81");
  Rect bounds;
  const ThemeButtonDrawInfo defaultButton{1, 0, kThemeAdornmentDefault};
  GetThemeButtonBackgroundBounds(&r, kThemePushButton, &defaultButton, &bounds);
  EXPECT_EQ(Text(bounds), "11,11,31,101");
}

TEST_F(MacLookTest, TheFocusRingIsBlueOnlyWithFlagsFour) {
  const Rect r = {20, 20, 40, 60};
  VemoMacDrawThemeBox(&r, 0, kThemeBoxFocus, 0, 4);
  EXPECT_EQ(Pixel(40, 18), 0x5C9DDAu);
  Clear(0x808080);
  VemoMacDrawThemeBox(&r, 0, kThemeBoxFocus, 0, 0);
  EXPECT_EQ(Pixel(40, 17), 0xEEEEEEu);
  EXPECT_EQ(Pixel(40, 30), 0x808080u);
}

TEST_F(MacLookTest, FrameInsetsOfTheLook) {
  struct Case {
    int16_t type;
    ThemeFrameInsets insets;
  };
  const Case cases[] = {
      {0, {24, 1, 1, 1, 6, 6, 6, 6, 0, 0}}, {3, {4, 4, 4, 4, 6, 6, 6, 6, 1, 1}}, {7, {1, 1, 1, 1, 6, 6, 6, 6, 1, 1}},
      {8, {12, 0, 0, 0, 0, 0, 0, 0, 1, 1}}, {9, {0, 10, 0, 0, 0, 0, 0, 0, 1, 1}}, {1002, {4, 4, 4, 4, 0, 0, 0, 0, 0, 0}},
      {77, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    ThemeFrameInsets got{};
    GetMacWindowFrameInsets(c.type, &got);
    EXPECT_EQ(std::memcmp(&got, &c.insets, sizeof got), 0) << c.type;
  }
}

TEST_F(MacLookTest, TracksDrawTroughAndThumb) {
  ThemeTrackDrawInfo t{};
  t.kind = kThemeScrollBar;
  t.bounds = Rect{10, 10, 26, 110};
  t.max = 90;
  t.attributes = kThemeTrackHorizontal | kThemeTrackShowThumb;
  t.trackInfo.scrollbar.viewsize = 10;
  DrawThemeTrack(&t, nullptr, nullptr);
  // No arrows in the look: the thumb starts at the bounds, narrowed to 8.
  const uint32_t thumb = Pixel(15, 18);
  EXPECT_EQ(thumb, 0xC2C2C2u);  // grey 0.76
  EXPECT_NE(Pixel(15, 12), thumb);
  t.trackInfo.scrollbar.pressState = 0x88;
  DrawThemeTrack(&t, nullptr, nullptr);
  EXPECT_EQ(Pixel(15, 18), 0x7A7A7Au);  // grey 0.48 under the mouse
  t.kind = kThemeProgressBar;
  Clear();
  DrawThemeTrack(&t, nullptr, nullptr);
  EXPECT_EQ(Painted(), 0);
}

}  // namespace mac_look_test
