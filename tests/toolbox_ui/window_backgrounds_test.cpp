// The brushes of windows: a window keeps the brush it is given and erases
// with it; a theme change gives every window its brush of the new theme.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/toolbox_ui/frame_test_support.h"
#include "toolbox/appearance/theme_brushes.h"
#include "toolbox/appearance/theme_values.h"
#include "toolbox/ui/window_backgrounds.h"

namespace window_backgrounds_test {

class WindowBackgrounds : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    OpenFrame(400, 300);
    char pattern[] = "/tmp/korvalin-backgrounds-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    const Rect bounds = {40, 20, 160, 220};
    window_ = NewWindow(nullptr, &bounds, "Brush", true, 0, kFrontOfAll, false, 0, 8);
    ASSERT_NE(window_, nullptr);
    // Without colour tables the pattern copies map white to the back colour.
    GrafPtr previous = GetPort();
    SetPort(&window_->record.port);
    RGBForeColorValues(0, 0, 0);
    RGBBackColorValues(0xFFFF, 0xFFFF, 0xFFFF);
    SetPort(previous);
  }
  void TearDown() override {
    if (window_) {
      DisposeWindow(window_);
      DisposeWindowRecord(window_);
    }
    SelectThemeFolder((root_ + "/none").c_str());
    std::system(("rm -rf '" + root_ + "'").c_str());
    FrameTest::TearDown();
  }
  uint32_t PortPixel(int16_t x, int16_t y) {
    int32_t rowBytes = 0;
    const uint8_t* p = GetPortPixMapInfo(&window_->record.port, nullptr, &rowBytes, nullptr) +
                       intptr_t(y) * rowBytes + intptr_t(x) * 3;
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  }
  // A theme whose brush 1 is red.
  void RedTheme() {
    const std::string folder = root_ + "/Red";
    mkdir(folder.c_str(), 0755);
    std::ofstream(folder + "/Setup.txt") << "";
    SelectThemeFolder(folder.c_str());
    const RGBColor red = {0xFF00, 0, 0};
    AddCollectionItem(GetCurrentThemeValues(), ThemeTag("rgbb"), 1, sizeof red, &red);
  }
  std::string root_;
  ToolboxWindow* window_ = nullptr;
};

TEST_F(WindowBackgrounds, AWindowErasesWithItsOwnBrush) {
  GrafPtr before = GetPort();
  EXPECT_TRUE(ApplyWindowBackgroundBrush(window_, kThemeBrushMenuBackground, true));
  EXPECT_EQ(window_->backgroundBrush, kThemeBrushMenuBackground);
  EXPECT_EQ(GetPort(), before);
  EXPECT_EQ(PortPixel(50, 50), 0xFFFFFFu);
  EXPECT_FALSE(EmptyRgn(window_->record.updateRgn));

  ApplyWindowBackgroundBrush(window_, kThemeBrushDialogBackground, false);
  EXPECT_EQ(PortPixel(50, 50), 0xFFFFFFu);  // not erased
  SetPort(&window_->record.port);
  BackPat(&qdWhite);
  const Rect r = {10, 10, 30, 30};
  EraseThemeBackground(&r);
  EXPECT_EQ(PortPixel(15, 15), 0xC0C0C0u);
  EXPECT_EQ(PortPixel(35, 35), 0xFFFFFFu);
  EXPECT_EQ(window_->record.port.bkPixPat, nullptr);  // the state came back
  SetPort(before);
}

TEST_F(WindowBackgrounds, AThemeChangeGivesWindowsTheNewBrush) {
  ApplyWindowBackgroundBrush(window_, kThemeBrushDialogBackground, true);
  EXPECT_EQ(PortPixel(50, 50), 0xC0C0C0u);
  RedTheme();  // the old brush patterns are gone
  GrafPtr before = GetPort();
  SetPort(&window_->record.port);
  EXPECT_NE(window_->record.port.bkPixPat, nullptr);
  const Rect r = {0, 0, 10, 10};
  EraseRect(&r);  // with the pattern the window holds now
  SetPort(before);
  EXPECT_EQ(PortPixel(5, 5), 0xC0C0C0u);  // rebuilt before the red item was added
  DisposeThemeBrushCache();
  ReapplyWindowBackgrounds();
  SetPort(&window_->record.port);
  EraseRect(&r);
  SetPort(before);
  EXPECT_EQ(PortPixel(5, 5), 0xFF0000u);
}

}  // namespace window_backgrounds_test
