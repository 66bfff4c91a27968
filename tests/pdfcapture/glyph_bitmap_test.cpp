// The glyph bitmap: two pixels per outline unit inside a 20-pixel white
// border, shrunk so that its larger side is at most 400 pixels, ink black.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "pdfcapture/identification/glyph_identification.h"
#include "tests/pdfcapture/glyph_identification_test_support.h"
#include "tests/toolbox_graphics/colors_test_palette.h"
#include "toolbox/core/files.h"
#include "toolbox/graphics/colors.h"
#include "toolbox/graphics/images.h"

namespace glyph_bitmap_test {

using identification_test::Outline;
using identification_test::ScratchFolder;

// A view of the bitmap's own memory, not a copy: it must not be used after DisposeGWorld. It reads
// one byte for each pixel, so it is right only for a depth of 8, and it checks no bounds. Rows are
// `rowBytes` apart, which need not equal the width.
struct Pixels {
  explicit Pixels(GWorldPtr world) {
    base = GetPortPixMapInfo(world, &bounds, &rowBytes, &depth);
  }
  int At(int x, int y) const { return base[y * rowBytes + x]; }
  int Width() const { return bounds.right - bounds.left; }
  int Height() const { return bounds.bottom - bounds.top; }
  uint8_t* base = nullptr;
  Rect bounds{};
  int32_t rowBytes = 0;
  int16_t depth = 0;
};

class GlyphBitmap : public ::testing::Test {
 protected:
  void SetUp() override { PrepareGraphics(); }
};

// `border` is the expected 20 pixels after shrinking, so 20 / k, and may be a fraction. A null
// `textState` means that the outline is taken as it is.
struct SizeCase {
  const char* what;
  float width, height;  // of the glyph, in outline units
  const GlyphMatrix* textState;
  int bitmapWidth, bitmapHeight;
  float border;  // where the ink starts on each side
};

// Halves the glyph and moves it far beyond the bitmap. If the translation were applied, the ink
// would miss the places tested.
const GlyphMatrix kHalfSizeMovedAway{0.5, 0, 0, 0.5, 1000, -700};

TEST_F(GlyphBitmap, SizeAndBorderFollowTheOutline) {
  // Before shrinking, a side is twice the outline's plus 40. For 300 x 100 that gives 640 x 240; k
  // = 640 / 400 = 1.6 makes it 400 x 150, with a border of 20 / 1.6 = 12.5. The half-size text
  // state turns 100 x 30 into 50 x 15, so 140 x 70.
  const SizeCase cases[] = {
      {"two pixels per unit, 20-pixel border", 100, 30, nullptr, 240, 100, 20},
      {"larger side shrunk to 400 (k = 1.6)", 300, 100, nullptr, 400, 150, 12.5f},
      {"taller than wide (k = 1.5)", 40, 280, nullptr, 80, 400, 40.0f / 3},
      {"text state scales, its translation is replaced", 100, 30, &kHalfSizeMovedAway, 140, 70, 20},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.what);
    Outline outline;
    outline.ThinLines().Box(0, 0, c.width, c.height).End();
    GWorldPtr bitmap = MakeGlyphBitmap(c.textState, outline.handle(), nullptr);
    ASSERT_NE(bitmap, nullptr);
    Pixels p(bitmap);
    ASSERT_NE(p.base, nullptr);
    EXPECT_EQ(p.depth, 8);
    EXPECT_EQ(p.Width(), c.bitmapWidth);
    EXPECT_EQ(p.Height(), c.bitmapHeight);
    // Whole pixels inside the border are white, those inside the glyph
    // black; the pixel the border edge cuts may be grey.
    const int inkLeft = int(std::ceil(c.border)), inkTop = inkLeft;
    const int inkRight = p.Width() - inkLeft - 1, inkBottom = p.Height() - inkTop - 1;
    const int whiteLast = int(c.border) - 1;
    EXPECT_EQ(p.At(whiteLast, p.Height() / 2), 0);
    EXPECT_EQ(p.At(p.Width() - 1 - whiteLast, p.Height() / 2), 0);
    EXPECT_EQ(p.At(p.Width() / 2, whiteLast), 0);
    EXPECT_EQ(p.At(p.Width() / 2, p.Height() - 1 - whiteLast), 0);
    for (auto [x, y] : {std::pair{inkLeft, inkTop}, std::pair{inkRight, inkBottom},
                        std::pair{p.Width() / 2, p.Height() / 2}}) {
      EXPECT_EQ(p.At(x, y), 255) << x << "," << y;
    }
    DisposeGWorld(bitmap);
  }
}

// The 10-unit box gives a bitmap of 60 x 60 with ink from 20 to 40, so (30, 30) lies in the glyph
// and (2, 2) in the border. The indexes are turned into colours with the bitmap as the current
// port. Both colours start at zero, so it is the white one that shows that Index2Color fills its
// result.
TEST_F(GlyphBitmap, InkIsBlackOnWhite) {
  Outline outline;
  outline.ThinLines().Box(0, 0, 10, 10).End();
  GWorldPtr bitmap = MakeGlyphBitmap(nullptr, outline.handle(), nullptr);
  ASSERT_NE(bitmap, nullptr);
  Pixels p(bitmap);
  GrafPtr saved = GetPort();
  SetPort(bitmap);
  RGBColor ink{}, background{};
  Index2Color(p.At(30, 30), &ink);
  Index2Color(p.At(2, 2), &background);
  SetPort(saved);
  EXPECT_EQ(ink.red, 0);
  EXPECT_EQ(ink.green, 0);
  EXPECT_EQ(background.red, 0xFFFF);
  EXPECT_EQ(background.blue, 0xFFFF);
  DisposeGWorld(bitmap);
}

TEST_F(GlyphBitmap, CurrentPortIsKept) {
  GWorldPtr other = NewGWorld(4, 4, 24);
  ASSERT_NE(other, nullptr);
  GrafPtr saved = GetPort();
  SetPort(other);
  Outline outline;
  outline.ThinLines().Box(0, 0, 10, 10).End();
  GWorldPtr bitmap = MakeGlyphBitmap(nullptr, outline.handle(), nullptr);
  EXPECT_EQ(GetPort(), other);
  // The earlier port comes back before `other` is disposed, so that the current port is never one
  // that no longer exists.
  SetPort(saved);
  DisposeGWorld(bitmap);
  DisposeGWorld(other);
}

// A move alone draws nothing and gives no bounds, just like an outline with only its end. A null
// handle is accepted and also gives no bitmap.
TEST_F(GlyphBitmap, OutlineWithoutBoundsGivesNone) {
  Outline empty;
  empty.End();
  Outline moveOnly;
  moveOnly.Op(GlyphOp::RMOVETO, {10, 10}).End();
  EXPECT_EQ(MakeGlyphBitmap(nullptr, empty.handle(), nullptr), nullptr);
  EXPECT_EQ(MakeGlyphBitmap(nullptr, moveOnly.handle(), nullptr), nullptr);
  EXPECT_EQ(MakeGlyphBitmap(nullptr, nullptr, nullptr), nullptr);
}

TEST_F(GlyphBitmap, SavedAsBmpOfTheSameSize) {
  ScratchFolder folder;
  Outline outline;
  outline.ThinLines().Box(0, 0, 100, 30).End();
  // Joined without a separator, so the scratch folder's path has to end in one.
  const std::string path = folder.path() + "glyph.bmp";
  ASSERT_TRUE(SaveGlyphBitmap(nullptr, outline.handle(), path.c_str()));
  FILE* file = OpenFileUtf8(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  // The first 4096 bytes are enough, as only the size is asked of them. The vector is then cut to
  // what was really read, and the handle is made of that length.
  std::vector<uint8_t> bytes(4096);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
  std::fclose(file);
  Handle h = NewHandle(Size(bytes.size()));
  ASSERT_NE(h, nullptr);
  std::memcpy(*h, bytes.data(), bytes.size());
  Rect r{};
  EXPECT_TRUE(GetBMPSize(h, &r));
  // Twice 100 and 30 plus the 40 of the borders: 240 x 100, the same as MakeGlyphBitmap gives for
  // this box.
  EXPECT_EQ(r.right, 240);
  EXPECT_EQ(r.bottom, 100);
  DisposeHandle(h);

  Outline empty;
  empty.End();
  EXPECT_FALSE(SaveGlyphBitmap(nullptr, empty.handle(), (folder.path() + "none.bmp").c_str()));
  // A save that fails for want of bounds must not leave an empty file behind.
  EXPECT_FALSE(FileExists((folder.path() + "none.bmp").c_str()));
}

}  // namespace glyph_bitmap_test
