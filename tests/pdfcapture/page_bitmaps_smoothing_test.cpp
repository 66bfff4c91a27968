// Smoothed drawing of one-bit bitmaps: the 5 x 5 kernel, its border, the
// brightening, and parameters out of range; and the debug page files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "pdfcapture/device/capture_hooks.h"
#include "pdfcapture/pages/graphic_objects.h"
#include "pdfcapture/pages/page_bitmaps.h"
#include "tests/pdfcapture/graphic_objects_test_support.h"
#include "toolbox/graphics/offscreen.h"

namespace page_bitmaps_smoothing_test {

using namespace objects_test;

TEST(PageBitmapSmoothing, KernelTable) {
  // A 5 x 5 white buffer with one black pixel in the middle, centre weight 0
  // (full sharpness 100 gives it): each cell that sees the black pixel with
  // weight 10 gets 255 x 190 / 200.
  struct Case {
    int x, y;
    int expected;
  };
  const Case cases[] = {
      {2, 2, 255},  // the centre does not see itself
      {3, 2, 242}, {2, 4, 242}, {4, 3, 242},
      {1, 1, 242}, {4, 4, 255},  // a corner of the kernel does not count
      {0, 0, 255},
  };
  std::vector<uint8_t> grey(25, 255);
  grey[12] = 0;
  Smooth5x5(grey.data(), 5, 5, 0);
  for (const Case& c : cases) {
    EXPECT_EQ(grey[c.y * 5 + c.x], c.expected) << c.x << "," << c.y;
  }
}

TEST(PageBitmapSmoothing, OutsideCountsAsWhiteAndCentreWeightSharpens) {
  // All black: the border cells see white outside the buffer.
  std::vector<uint8_t> grey(49, 0);
  Smooth5x5(grey.data(), 7, 7, 300);  // sharpness 0
  EXPECT_EQ(grey[3 * 7 + 3], 0);
  // Corner (0, 0): thirteen of its twenty weighted neighbours lie outside.
  EXPECT_EQ(grey[0], 13 * 10 * 255 / 500);
}

TEST(PageBitmapSmoothing, BrightnessAndRange) {
  struct Case {
    const char* name;
    int32_t sharpness, brightness;
    uint8_t black, white;
  };
  const Case cases[] = {
      {"full brightness keeps the values", 100, 100, 0, 255},
      {"half brightness lifts black to the middle", 100, 50, 127, 255},
      {"no brightness is all white", 100, 0, 255, 255},
      {"out of range is clamped", 250, 150, 0, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A black block large enough that its centre stays black after two passes.
    std::vector<uint8_t> grey(21 * 21, 255);
    for (int y = 6; y < 15; ++y)
      for (int x = 6; x < 15; ++x) grey[y * 21 + x] = 0;
    SmoothAndBrighten(grey.data(), 21, 21, c.sharpness, c.brightness);
    EXPECT_EQ(grey[10 * 21 + 10], c.black);
    EXPECT_EQ(grey[0], c.white);
  }
}

TEST(PageBitmapSmoothing, DrawsTheBitmapAtItsMarginOffset) {
  GWorldPtr port = NewGWorldAtScaleOne(40, 40, 24);
  GrafPtr previous = GetPort();
  SetPort(port);
  EraseRect(&port->portRect);
  // 16 x 8 all set.
  std::vector<uint8_t> bits(2 * 8, 0xFF);
  BitMap bitmap{};
  bitmap.baseAddr = reinterpret_cast<uintptr_t>(bits.data());
  bitmap.rowBytes = 2;
  bitmap.bounds = Rect{0, 0, 8, 16};
  DrawSmoothedBitmap(&bitmap, 10, 10, 100, 100, 2, 3);
  uint8_t* pixels = nullptr;
  int32_t rowBytes = 0;
  GetGWorldBuffers(port, nullptr, &pixels, &rowBytes, nullptr, nullptr, nullptr, nullptr);
  // The bitmap's pixel (8, 4) lands at (10 + 2 + 8, 10 + 3 + 4).
  EXPECT_LT(pixels[17 * rowBytes + 20 * 3], 128);
  EXPECT_EQ(pixels[2 * rowBytes + 2 * 3], 255);
  SetPort(previous);
  DisposeGWorld(port);
}

TEST(PageBitmapFiles, DebugSwitchWritesThePageAsBMP) {
  char folder[] = "/tmp/objects-pages-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  static std::string folderPath;
  folderPath = std::string(folder) + "/";
  DocumentFixture fixture;
  RecPage* page = fixture.page();
  page->pageWidth = 20;
  page->pageHeight = 10;
  page->pageIndex = 2;
  CaptureHooks saved = gCaptureHooks;
  gCaptureHooks.DebugFolder = [](const char*) { return folderPath.c_str(); };
  {
    DebugSwitchScope debug(kDebugPageBitmaps);
    ASSERT_TRUE(BuildPageBitmap(fixture.document, page));
  }
  gCaptureHooks = saved;
  const std::string file = folderPath + " page-3.bmp";
  struct stat info;
  EXPECT_EQ(stat(file.c_str(), &info), 0);
  unlink(file.c_str());
  rmdir(folder);
  DisposeGWorld(page->thumbnail);
  page->thumbnail = nullptr;
}

}  // namespace page_bitmaps_smoothing_test
