// A port records what drawing touched in five slots: rectangles are cut to
// the port, touching or overlapping ones merge, and a sixth far one joins
// the slot it grows least; the flush hands them over times the pixel scale.
#include <gtest/gtest.h>

#include <vector>

#include "tests/toolbox_ui/frame_test_support.h"

namespace dirty_rects_test {

// Feeds rectangles to AddDirtyRect and checks which slot each ends up in, and then that a flush
// passes them on to the window system. Table cases start from five emptied slots on a 200 x 200
// port and compare by index, so the order in which slots fill is checked too. Added edges are
// inclusive while a Rect excludes its bottom and right, so expected values are one larger there.
// The DirtyFlush tests need a real window in a headless frame, where the pump or a direct flush
// empties the slots.
struct Added {
  int16_t left, top, right, bottom;  // inclusive
};

struct DirtyCase {
  const char* name;
  std::vector<Added> added;
  std::vector<Rect> slots;  // the five slots afterwards (top, left, bottom, right)
};

constexpr Rect kFree = {0, 0, 0, 0};

// In the first case with six far rectangles the last is {40, 100, 50, 110} as a Rect. By area,
// joining slot 2 grows it from 100 to 500, while slot 4 would grow from 100 to 2200, so slot 2
// takes it. In CutToThePort the right edge 32767 plus one no longer fits an int16_t, yet 200 has
// to come out.
const DirtyCase kCases[] = {
    {"OnePixelIsInclusive", {{5, 5, 5, 5}}, {{5, 5, 6, 6}, kFree, kFree, kFree, kFree}},
    {"TouchingRectanglesMergeIntoOne",
     {{10, 10, 19, 19}, {20, 10, 29, 19}},
     {{10, 10, 20, 30}, kFree, kFree, kFree, kFree}},
    {"OverlappingRectanglesMerge",
     {{10, 10, 59, 59}, {50, 50, 99, 99}},
     {{10, 10, 100, 100}, kFree, kFree, kFree, kFree}},
    {"OutsideThePortTakesAFreeSlotWithoutEffect",
     {{300, 300, 310, 310}},
     {kFree, kFree, kFree, kFree, kFree}},
    {"OutsideLeavesAFilledSlotAlone",
     {{0, 0, 9, 9}, {-50, -50, -20, -20}},
     {{0, 0, 10, 10}, kFree, kFree, kFree, kFree}},
    {"OutsideWithEverySlotTakenChangesNoSlot",
     {{0, 0, 9, 9}, {50, 0, 59, 9}, {100, 0, 109, 9}, {150, 0, 159, 9}, {0, 100, 9, 109}, {-50, -50, -20, -20}},
     {{0, 0, 10, 10}, {0, 50, 10, 60}, {0, 100, 10, 110}, {0, 150, 10, 160}, {100, 0, 110, 10}}},
    {"CutToThePort", {{-32768, -32768, 32767, 32767}}, {{0, 0, 200, 200}, kFree, kFree, kFree, kFree}},
    {"InvertedIsEmpty", {{30, 30, 10, 10}}, {kFree, kFree, kFree, kFree, kFree}},
    {"SixFarRectanglesTheSixthJoinsTheLeastGrowth",
     {{0, 0, 9, 9}, {50, 0, 59, 9}, {100, 0, 109, 9}, {150, 0, 159, 9}, {0, 50, 9, 59}, {100, 40, 109, 49}},
     {{0, 0, 10, 10}, {0, 50, 10, 60}, {0, 100, 50, 110}, {0, 150, 10, 160}, {50, 0, 60, 10}}},
    {"ACornerRectangleGrowsTheNearestColumn",
     {{0, 0, 9, 9}, {50, 0, 59, 9}, {100, 0, 109, 9}, {150, 0, 159, 9}, {0, 100, 9, 109}, {150, 150, 159, 159}},
     {{0, 0, 10, 10}, {0, 50, 10, 60}, {0, 100, 10, 110}, {0, 150, 160, 160}, {100, 0, 110, 10}}},
};

class DirtyRects : public ::testing::TestWithParam<DirtyCase> {
 protected:
  void SetUp() override {
    InitQuickDrawGlobals();
    port_ = NewGWorld(200, 200, 24);
    ASSERT_NE(port_, nullptr);
    for (Rect& slot : port_->dirtyRects) slot = kFree;
  }
  void TearDown() override { DisposeGWorld(port_); }
  GrafPtr port_ = nullptr;
};

TEST_P(DirtyRects, FillTheSlotsByTheMergeRule) {
  for (const Added& a : GetParam().added) AddDirtyRect(port_, a.left, a.top, a.right, a.bottom);
  for (int i = 0; i < 5; ++i) {
    const Rect& got = port_->dirtyRects[i];
    const Rect& want = GetParam().slots[size_t(i)];
    // Emptiness is compared instead of coordinates, because an empty slot may hold any rectangle
    // without height or width, not just four zeros.
    const bool gotEmpty = got.bottom <= got.top || got.right <= got.left;
    const bool wantEmpty = want.bottom <= want.top || want.right <= want.left;
    if (wantEmpty) {
      EXPECT_TRUE(gotEmpty) << "slot " << i;
    } else {
      EXPECT_TRUE(EqualRect(&got, &want)) << "slot " << i << ": " << got.left << "," << got.top << " to "
                                          << got.right << "," << got.bottom;
    }
  }
}

// The case name becomes part of the test's name, so it has to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, DirtyRects, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DirtyRectsFrame, AreMovedByTheMarginsWhenTheFrameIsNotDrawn) {
  InitQuickDrawGlobals();
  GrafPtr port = NewGWorld(100, 100, 24);
  ASSERT_NE(port, nullptr);
  for (Rect& slot : port->dirtyRects) slot = kFree;
  port->frameMode = 0;
  port->frameInsets[0] = 20, port->frameInsets[1] = 4, port->frameInsets[2] = 2, port->frameInsets[3] = 4;
  AddDirtyRect(port, 0, 0, 9, 9);
  // And the bounds grow by the margins: the bottom-right corner still counts.
  AddDirtyRect(port, 100, 100, 103, 101);
  const Rect moved = {20, 4, 30, 14}, corner = {120, 104, 122, 108};
  EXPECT_TRUE(EqualRect(&port->dirtyRects[0], &moved));
  EXPECT_TRUE(EqualRect(&port->dirtyRects[1], &corner));
  DisposeGWorld(port);
}

TEST(DirtyRectsFrame, NothingWithoutAPortOrForTheNullRectangle) {
  AddDirtyRect(nullptr, 0, 0, 10, 10);
  InitQuickDrawGlobals();
  GrafPtr port = NewGWorld(50, 50, 24);
  ASSERT_NE(port, nullptr);
  for (Rect& slot : port->dirtyRects) slot = kFree;
  // As inclusive edges this would be the single pixel at 0, 0, but four zeros mean no rectangle.
  AddDirtyRect(port, 0, 0, 0, 0);
  EXPECT_TRUE(EmptyRect(&port->dirtyRects[0]));
  // One pixel at 0, 7 is a rectangle like any other.
  AddDirtyRect(port, 0, 7, 0, 7);
  const Rect pixel = {7, 0, 8, 1};
  EXPECT_TRUE(EqualRect(&port->dirtyRects[0], &pixel));
  DisposeGWorld(port);
}

class DirtyFlush : public FrameTest {};

TEST_F(DirtyFlush, AtScaleTwoTenUnitsInvalidateTwentyPixels) {
  OpenFrame(400, 300, 2);
  ToolboxWindow* window = Window(Rect{10, 10, 110, 110}, 0xFFFFFF);
  ASSERT_NE(window, nullptr);
  // Creating and painting the window has marked all of it; the pump uses that up, or the box below
  // would be larger than the ten added units.
  PumpMessages(false);
  GrafPtr port = &window->record.port;
  AddDirtyRect(port, 0, 0, 9, 9);
  ASSERT_TRUE(FlushPortDirtyRects(port, window->hwnd));
  int32_t box[4] = {0, 0, 0, 0};
  ASSERT_TRUE(PlatformWindowSystem()->TakeInvalidRect(window->hwnd, box));
  EXPECT_EQ(box[2] - box[0], 20);
  EXPECT_EQ(box[3] - box[1], 20);
  EXPECT_TRUE(EmptyRect(&port->dirtyRects[0]));
  // The first flush emptied the slots, so a second one has nothing to hand over and says so.
  EXPECT_FALSE(FlushPortDirtyRects(port, window->hwnd));
}

TEST_F(DirtyFlush, DrawingReachesTheScreenThroughThePump) {
  OpenFrame(200, 150);
  ToolboxWindow* window = Window(Rect{10, 20, 60, 80}, 0x102030);
  ASSERT_NE(window, nullptr);
  int32_t width = 0, height = 0;
  std::vector<uint32_t> screen = Screen(&width, &height);
  // The pixel indices below are row * 200 + column, so another width, or a failed capture, has to
  // stop the test here.
  ASSERT_EQ(width, 200);
  EXPECT_EQ(screen[size_t(30) * 200 + 40], 0x102030u);
  // A later drawing shows after the next pump only.
  GrafPtr previous = GetPort();
  SetPort(&window->record.port);
  RGBForeColorFromLong(0xA0B0C0);
  const Rect spot = {0, 0, 5, 5};
  PaintRect(&spot);
  SetPort(previous);
  screen = Screen(&width, &height);
  // The window starts at column 20, row 10, so the spot covers columns 20 to 24 and rows 10 to 14:
  // 22, 12 lies inside it and 26, 16 just outside.
  EXPECT_EQ(screen[size_t(12) * 200 + 22], 0xA0B0C0u);
  EXPECT_EQ(screen[size_t(16) * 200 + 26], 0x102030u);
}

}  // namespace dirty_rects_test
