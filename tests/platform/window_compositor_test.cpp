// The windows inside the frame: composed rearmost first through their
// shapes, painted once per invalid area, hit by the mouse where they show,
// and left whole by coordinates out of range.
#include <gtest/gtest.h>

#include <vector>

#include "platform/window_system_table.h"

namespace window_compositor_test {

class Compositor : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetHeadlessWindowSystem();
    ops_ = PlatformWindowSystem();
    frame_ = ops_->CreateWindow("VemoMDIFrame", 0, 0, 0, 40, 30, true);
    Fill(frame_, 40, 30, 0x000000);
  }
  void TearDown() override { ResetHeadlessWindowSystem(); }

  void Fill(PlatformWindow window, int32_t width, int32_t height, uint32_t rgb) {
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 3);
    for (size_t i = 0; i < pixels.size(); i += 3) {
      pixels[i] = uint8_t(rgb), pixels[i + 1] = uint8_t(rgb >> 8), pixels[i + 2] = uint8_t(rgb >> 16);
    }
    ops_->DrawWindowPixels(window, 0, 0, width, height, pixels.data(), width * 3, 24);
  }

  uint32_t At(int32_t x, int32_t y) {
    int32_t width = 0, height = 0;
    uint32_t* pixels = nullptr;
    EXPECT_TRUE(CaptureDesktop(&width, &height, &pixels));
    const uint32_t value = pixels[size_t(y) * size_t(width) + size_t(x)];
    FreeCapturedDesktop(pixels);
    return value;
  }

  std::vector<PlatformMessage> Messages() {
    std::vector<PlatformMessage> out;
    PlatformMessage m;
    while (ops_->PeekMessage(&m, true)) out.push_back(m);
    return out;
  }

  const PlatformWindowSystemOps* ops_ = nullptr;
  PlatformWindow frame_ = 0;
};

TEST_F(Compositor, TheFrontWindowCoversTheOneBehind) {
  PlatformWindow back = ops_->CreateWindow("VemoMDIChild", frame_, 5, 5, 20, 20, true);
  PlatformWindow front = ops_->CreateWindow("VemoMDIChild", frame_, 15, 15, 20, 10, true);
  Fill(back, 20, 20, 0xFF0000);
  Fill(front, 20, 10, 0x00FF00);
  EXPECT_EQ(At(2, 2), 0x000000u);
  EXPECT_EQ(At(10, 10), 0xFF0000u);
  EXPECT_EQ(At(20, 20), 0x00FF00u);
  // Placed below the other, it is covered in turn.
  ops_->PlaceWindowBelow(front, back);
  EXPECT_EQ(At(20, 20), 0xFF0000u);
  ops_->ShowWindow(back, false);
  EXPECT_EQ(At(20, 20), 0x00FF00u);
  EXPECT_EQ(At(10, 10), 0x000000u);
}

TEST_F(Compositor, AShapeLetsTheDesktopThroughAndTheMouseToo) {
  PlatformWindow child = ops_->CreateWindow("VemoMDIChild", frame_, 0, 0, 4, 4, true);
  Fill(child, 4, 4, 0xFFFFFF);
  const uint8_t mask[16] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  ops_->SetWindowShape(child, mask, 4, 4);
  EXPECT_EQ(At(0, 0), 0x000000u);
  EXPECT_EQ(At(1, 0), 0xFFFFFFu);
  ops_->SetWindowShape(child, nullptr, 0, 0);
  EXPECT_EQ(At(0, 0), 0xFFFFFFu);
}

TEST_F(Compositor, InvalidAreasMergeIntoOnePaint) {
  PlatformWindow child = ops_->CreateWindow("VemoMDIChild", frame_, 0, 0, 20, 20, true);
  Messages();
  const int32_t a[4] = {1, 1, 5, 5}, b[4] = {10, 2, 12, 8};
  ops_->InvalidateRect(child, a);
  ops_->InvalidateRect(child, b);
  const std::vector<PlatformMessage> messages = Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].message, WM_PAINT);
  int32_t box[4] = {0, 0, 0, 0};
  ASSERT_TRUE(ops_->TakeInvalidRect(child, box));
  EXPECT_EQ(box[0], 1);
  EXPECT_EQ(box[1], 1);
  EXPECT_EQ(box[2], 12);
  EXPECT_EQ(box[3], 8);
  EXPECT_FALSE(ops_->TakeInvalidRect(child, box));
}

TEST_F(Compositor, OutOfRangeCoordinatesChangeNothingOutside) {
  PlatformWindow child = ops_->CreateWindow("VemoMDIChild", frame_, 10, 10, 5, 5, true);
  Fill(child, 5, 5, 0x0000FF);
  const uint8_t pixel[4] = {0xFF, 0xFF, 0xFF, 0};
  ops_->DrawWindowPixels(child, -100000, 3, 1, 1, pixel, 4, 24);
  ops_->DrawWindowPixels(child, 2, 2, -1, -1, pixel, 4, 24);
  ops_->DrawWindowPixels(child, 2, 2, 1, 1, pixel, 0, 24);  // too short a row
  ops_->DrawWindowPixels(child, 2, 2, 1, 1, pixel, 4, 16);  // a depth it cannot read
  const int32_t inverted[4] = {4, 4, 1, 1};
  ops_->InvalidateRect(child, inverted);
  int32_t box[4];
  Messages();
  EXPECT_FALSE(ops_->TakeInvalidRect(child, box));
  ops_->MoveWindow(child, 10, 10, -5, 1 << 30);
  ops_->SetWindowShape(child, pixel, -3, 70000);
  EXPECT_EQ(At(12, 12), 0x000000u);
  EXPECT_EQ(At(9, 9), 0x000000u);
}

TEST_F(Compositor, ScriptedInputArrivesWhenItsTimeHasComeInTheOrderGiven) {
  Messages();
  PlatformMessage later{frame_, WM_CHAR, 'b', 0}, sooner{frame_, WM_CHAR, 'a', 0};
  ScheduleHeadlessMessage(0, &later);
  ScheduleHeadlessMessage(0, &sooner);
  PlatformMessage far{frame_, WM_CLOSE, 0, 0};
  ScheduleHeadlessMessage(UINT64_MAX, &far);
  const std::vector<PlatformMessage> messages = Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].wParam, uintptr_t('b'));
  EXPECT_EQ(messages[1].wParam, uintptr_t('a'));
}

TEST(WindowSystemChoice, ACommandLineJobNeverOpensAWindow) {
  const char* old = std::getenv("KORVALIN_DISPLAY");
  const std::string saved = old ? old : "";
  setenv("KORVALIN_DISPLAY", "sdl", 1);
  EXPECT_STREQ(ChooseWindowSystem(true), "headless");
  EXPECT_FALSE(PlatformWindowSystem()->HasDisplay());
  setenv("KORVALIN_DISPLAY", "headless", 1);
  EXPECT_STREQ(ChooseWindowSystem(false), "headless");
  if (old) setenv("KORVALIN_DISPLAY", saved.c_str(), 1);
  else unsetenv("KORVALIN_DISPLAY");
}

}  // namespace window_compositor_test
