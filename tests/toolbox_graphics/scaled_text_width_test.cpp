// Text set at a scaled size measures as the font's own advances at that
// size: a line of Liberation Serif at 12 points and 144 dpi.
#include <cstring>

#include "tests/toolbox_graphics/fonts_test_support.h"
#include "toolbox/graphics/resolution_scaling.h"

namespace scaled_text_width_test {

constexpr char kLiberationSerifFile[] = "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf";
constexpr char kLine[] = "Resolution scaled text";
// The font's horizontal advances of the line's characters (hmtx), in units
// of an em of 2048.
constexpr int kAdvances[] = {1366, 909, 797, 1024, 569, 1024, 569, 569, 1024, 1024, 512,
                             797,  909, 909, 569,  909, 1024, 512, 569, 909,  1024, 569};
constexpr int kUnitsPerEm = 2048;

TEST_F(FontTableTest, ScaledTextSizeMeasuresTheFontsAdvances) {
  if (!AddFileFont("Liberation Serif", kLiberationSerifFile, 0xE201)) GTEST_SKIP() << "no Liberation Serif";
  const int32_t savedResolution = gDrawingResolution;
  GWorldPtr world = NewGWorld(400, 100, 24);
  ASSERT_NE(world, nullptr);
  SetPort(world);
  TextFont(int16_t(0xE201));
  TextFace(0);
  gDrawingResolution = 144;
  SetTextSizeScaled(0, 12);
  EXPECT_EQ(world->txSize, 24);
  const int count = int(std::strlen(kLine));
  int sum = 0;
  for (int i = 0; i < count; ++i) {
    sum += kAdvances[i];
    EXPECT_NEAR(TextWidth(kLine, i, 1, false), kAdvances[i] * 24.0 / kUnitsPerEm, 1.0) << kLine[i];
  }
  EXPECT_NEAR(TextWidth(kLine, 0, count, false), sum * 24.0 / kUnitsPerEm, count);
  gDrawingResolution = savedResolution;
  SetPort(nullptr);
  DisposeGWorld(world);
}

}  // namespace scaled_text_width_test
