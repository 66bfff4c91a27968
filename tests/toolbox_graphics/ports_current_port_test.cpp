// Ports made from the screen port, offscreen ports, the current port and
// the port's coordinate operations.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/toolbox_graphics/image_dump.h"
#include "toolbox/graphics/quickdraw.h"

namespace ports_current_port_test {

class PortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitQuickDrawGlobals();
    SetPort(nullptr);
  }
};

bool RgnIsRect(RgnHandle rgn, Rect expected) {
  Rect box = GetRgnBBox(rgn);
  return IsRectRgn(rgn) && EqualRect(&box, &expected);
}

TEST_F(PortTest, OpenPortClipIsWiderThanTheScreenPortClip) {
  GrafPort port;
  std::memset(&port, 0, sizeof port);
  OpenPort(&port);
  EXPECT_EQ(GetPort(), &port);
  EXPECT_TRUE(RgnIsRect(port.clipRgn, Rect{-32767, -32767, 32767, 32767}));
  EXPECT_TRUE(RgnIsRect(GetScreenPort()->clipRgn, Rect{-32000, -32000, 32000, 32000}));
  EXPECT_TRUE(RgnIsRect(port.visRgn, GetScreenPort()->portRect));
  EXPECT_EQ(port.pnSize.h, 1);
  EXPECT_EQ(port.pnMode, patCopy);
  EXPECT_EQ(port.fgColor, blackColor);
  EXPECT_EQ(port.bkColor, whiteColor);
  EXPECT_EQ(port.pnAlpha, 255);
  EXPECT_EQ(port.dibBitmap, nullptr);  // made on first drawing
  ClosePort(&port);
  EXPECT_EQ(GetPort(), nullptr);  // closing the current port leaves none
}

TEST_F(PortTest, FirstDrawingGivesAnOpenedPortItsBitmap) {
  GrafPtr port = CreateNewPort();
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->depth, 0);
  MoveTo(0, 0);
  LineTo(3, 0);
  EXPECT_EQ(port->depth, 24);
  EXPECT_NE(port->dibBitmap, nullptr);
  EXPECT_EQ(DevicePixel(port, 2, 0), 0x000000);
  ClosePort(port);
  DisposePtr(port);
}

TEST_F(PortTest, GWorldDepthsAndDeviceNumbers) {
  struct {
    int16_t asked, depth, device;
  } cases[] = {{1, 8, 255}, {4, 8, 0}, {8, 8, 0}, {24, 24, 0}, {32, 32, 0}};
  for (auto& c : cases) {
    GrafPtr keep = GetPort();
    GWorldPtr world = NewGWorld(10, 5, c.asked);
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->depth, c.depth) << c.asked;
    EXPECT_EQ(world->device, c.device) << c.asked;
    EXPECT_EQ(GetPort(), keep);  // the current port is given back
    DisposeGWorld(world);
  }
}

TEST_F(PortTest, TwentyFourBitRowsAreRoundedToFourBytes) {
  struct {
    int16_t width;
    int32_t rowBytes;
  } cases[] = {{1, 4}, {3, 12}, {5, 16}, {10, 32}};
  for (auto& c : cases) {
    GWorldPtr world = NewGWorldAtScaleOne(c.width, 2, 24);
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->portBits.rowBytes & 0x7FFF, c.rowBytes) << c.width;
    EXPECT_TRUE(world->portBits.rowBytes & 0x8000);
    DisposeGWorld(world);
  }
}

TEST_F(PortTest, EmptyAndNegativePortsDrawNothingWithoutCrashing) {
  const int16_t sizes[][2] = {{0, 0}, {0, 10}, {10, 0}, {-5, -5}, {32767, 32767}};
  for (auto& size : sizes) {
    GWorldPtr world = NewGWorld(size[0], size[1], 24);
    ASSERT_NE(world, nullptr);
    SetPort(world);
    Rect r = {-10, -10, 40, 40};
    PaintRect(&r);
    PaintOval(&r);
    FrameRoundRect(&r, 8, 8);
    MoveTo(-3, -3);
    LineTo(30, 30);
    RgnHandle update = NewRgn();
    ScrollRect(&r, 3, 3, update);
    RGBColor c;
    GetPortPixel(1, 1, &c);
    DisposeRgn(update);
    DisposeGWorld(world);
  }
}

TEST_F(PortTest, SetOriginMovesPortButNotClipAndRecords) {
  GWorldPtr world = NewGWorldAtScaleOne(200, 100, 24);
  SetPort(world);
  Rect clip = {5, 5, 50, 50};
  ClipRect(&clip);
  {
    RecordingCapture capture(world);
    SetOrigin(10, 20);
    Rect moved = {20, 10, 120, 210};
    EXPECT_TRUE(EqualRect(&world->portRect, &moved));
    EXPECT_TRUE(RgnIsRect(world->clipRgn, clip));
    EXPECT_TRUE(RgnIsRect(world->visRgn, Rect{20, 10, 120, 210}));
    ASSERT_EQ(capture.ops().size(), 1u);
    EXPECT_EQ(capture.ops()[0].opcode, 0x0C);
    int16_t words[2];
    std::memcpy(words, capture.ops()[0].data.data(), 4);
    EXPECT_EQ(words[0], 10);
    EXPECT_EQ(words[1], 20);
  }
  DisposeGWorld(world);
}

TEST_F(PortTest, SetOriginChangesWhereLocalPointsLand) {
  GWorldPtr world = NewWhiteTestWorld(10, 10);
  SetOrigin(100, 50);
  Rect r = {52, 103, 53, 104};  // local (103, 52) is device (3, 2)
  PaintRect(&r);
  EXPECT_EQ(DevicePixel(world, 3, 2), 0);
  EXPECT_EQ(DevicePixel(world, 2, 2), 0xFFFFFF);
  DisposeGWorld(world);
}

TEST_F(PortTest, ClipRectWithTheSameRectangleRecordsNothing) {
  GWorldPtr world = NewGWorldAtScaleOne(20, 20, 24);
  SetPort(world);
  Rect r = {1, 2, 3, 4};
  ClipRect(&r);
  {
    RecordingCapture capture(world);
    ClipRect(&r);
    EXPECT_TRUE(capture.ops().empty());
    SetClip(world->clipRgn);  // SetClip records again
    Rect other = {0, 0, 5, 5};
    ClipRect(&other);
    EXPECT_EQ(capture.opcodes(), (std::vector<uint16_t>{0x01, 0x01}));
    EXPECT_EQ(capture.ops()[1].data.size(), 10u);
  }
  DisposeGWorld(world);
}

TEST_F(PortTest, PortSizeResizesBitmapAndVisibleRegion) {
  GWorldPtr world = NewGWorldAtScaleOne(10, 10, 24);
  SetPort(world);
  PortSize(30, 20);
  EXPECT_EQ(world->portRect.right, 30);
  EXPECT_EQ(world->portRect.bottom, 20);
  EXPECT_TRUE(RgnIsRect(world->visRgn, Rect{0, 0, 20, 30}));
  EXPECT_EQ(world->dibWidth, 30);
  EXPECT_EQ(world->dibHeight, 20);
  Rect r = {19, 29, 20, 30};
  PaintRect(&r);
  EXPECT_EQ(DevicePixel(world, 29, 19), 0);
  DisposeGWorld(world);
}

TEST_F(PortTest, SetPortDepthKeepsAtLeastEightBits) {
  GWorldPtr world = NewGWorldAtScaleOne(4, 4, 24);
  EXPECT_TRUE(SetPortDepth(world, 2));
  EXPECT_EQ(world->depth, 8);
  EXPECT_EQ(world->portBits.rowBytes & 0x7FFF, 4);
  DisposeGWorld(world);
}

TEST_F(PortTest, PixelScaleRules) {
  EXPECT_EQ(GetPortPixelScale(nullptr), 1);
  GWorldPtr world = NewGWorldAtScaleOne(4, 4, 24);
  world->portBits.baseAddr = 3;
  EXPECT_EQ(GetPortPixelScale(world), 3);
  Rect r = {1, 2, 3, 4};
  const Rect* scaled = ScaleRectToDevice(world, &r);
  Rect expected = {3, 6, 9, 12};
  EXPECT_TRUE(EqualRect(scaled, &expected));
  {
    RecordingCapture capture(world);
    EXPECT_EQ(GetPortPixelScale(world), 1);  // a recording port draws at scale 1
  }
  world->portBits.baseAddr = 1;
  DisposeGWorld(world);
}

TEST_F(PortTest, CombinedClipIsVisibleClipAndDeviceRectangle) {
  GWorldPtr world = NewGWorldAtScaleOne(20, 10, 24);
  SetPort(world);
  Rect clip = {-5, 5, 50, 50};
  ClipRect(&clip);
  ValidateCombinedClip(world);
  Rect box = GetRgnBBox(GetCombinedClip());
  Rect expected = {0, 5, 10, 20};
  EXPECT_TRUE(EqualRect(&box, &expected));
  DisposeGWorld(world);
}

TEST_F(PortTest, FrameInsetsSurroundTheContent) {
  GWorldPtr world = NewGWorldAtScaleOne(10, 6, 24);
  SetPort(world);
  const int16_t insets[4] = {2, 3, 4, 5};  // top, left, bottom, right
  SetPortFrameInsets(world, insets);
  EXPECT_EQ(world->dibWidth, 10 + 3 + 5);
  EXPECT_EQ(world->dibHeight, 6 + 2 + 4);
  EXPECT_EQ(world->portRect.right, 10);
  EXPECT_EQ(world->portRect.bottom, 6);
  SetPortFrameMode(world, true);
  Rect all = {0, 0, 12, 18};
  EraseRect(&all);
  SetPortFrameMode(world, false);
  Rect corner = {0, 0, 1, 1};
  PaintRect(&corner);
  EXPECT_EQ(DevicePixel(world, 3, 2), 0);  // content starts past the frame
  Rect beyond = {-2, -3, 0, 0};
  PaintRect(&beyond);                      // the frame is outside the content
  EXPECT_NE(DevicePixel(world, 0, 0), 0);
  SetPortFrameMode(world, true);
  EXPECT_EQ(world->portRect.right, 18);
  EXPECT_EQ(world->portRect.bottom, 12);
  PaintRect(&corner);
  EXPECT_EQ(DevicePixel(world, 0, 0), 0);  // in frame mode (0, 0) is the frame's corner
  SetPortFrameMode(world, false);
  EXPECT_EQ(world->portRect.right, 10);
  DisposeGWorld(world);
}

TEST_F(PortTest, MainDeviceDescribesTheScreen) {
  GDHandle device = GetMainDevice();
  ASSERT_NE(device, nullptr);
  PixMap* map = *(**device).gdPMap;
  EXPECT_EQ(map->pixelSize, 24);
  EXPECT_EQ(map->hRes, 0x00600000);
  EXPECT_TRUE(EqualRect(&(**device).gdRect, &GetScreenPort()->portRect));
}

}  // namespace ports_current_port_test
