// Golden images: every oval, rounded rectangle and arc from radius 0 to 64,
// framed and painted, compared bit for bit with the committed sheets.
// KORVALIN_UPDATE_GOLDENS=1 rewrites the sheets (look at them before
// committing).
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/toolbox_graphics/image_dump.h"
#include "toolbox/graphics/quickdraw.h"

namespace {

constexpr int kSheetWidth = 640;
constexpr int kMaxRadius = 64;

struct Cell {
  int radius;
  Rect frame, paint;
};

// Rectangle of the shape of radius r with its top-left at (0, 0).
using ShapeBox = std::function<Rect(int radius)>;
using DrawShape = std::function<void(const Rect& r, int radius, bool paint)>;

std::vector<Cell> Layout(const ShapeBox& box, int maxRadius, int* height) {
  std::vector<Cell> cells;
  int x = 2, y = 2, shelf = 0;
  for (int r = 0; r <= maxRadius; ++r) {
    Rect b = box(r);
    int w = b.right + 2, h = b.bottom + 2;
    if (x + 2 * w > kSheetWidth) {
      x = 2;
      y += shelf;
      shelf = 0;
    }
    Rect frame = b, paint = b;
    OffsetRect(&frame, int16_t(x), int16_t(y));
    OffsetRect(&paint, int16_t(x + w), int16_t(y));
    cells.push_back({r, frame, paint});
    x += 2 * w;
    shelf = std::max(shelf, h);
  }
  *height = y + shelf + 2;
  return cells;
}

void CheckSheet(const std::string& name, const ShapeBox& box, const DrawShape& draw,
                int maxRadius = kMaxRadius) {
  InitQuickDrawGlobals();
  int height = 0;
  std::vector<Cell> cells = Layout(box, maxRadius, &height);
  GWorldPtr world = NewWhiteTestWorld(kSheetWidth, int16_t(height));
  ASSERT_NE(world, nullptr);
  for (const Cell& cell : cells) {
    draw(cell.frame, cell.radius, false);
    draw(cell.paint, cell.radius, true);
  }
  std::vector<uint8_t> image = PortToPBM(world);
  std::string path = std::string(KORVALIN_FIXTURES) + "/graphics/" + name + ".pbm";
  if (std::getenv("KORVALIN_UPDATE_GOLDENS")) {
    ASSERT_TRUE(WriteFileBytes(path, image));
    WritePortPPM(world, "/tmp/" + name + ".ppm");
  }
  std::vector<uint8_t> golden;
  ASSERT_TRUE(ReadFileBytes(path, &golden)) << path;
  EXPECT_TRUE(image == golden) << name << " differs from " << path;
  DisposeGWorld(world);
}

TEST(ShapesGolden, Ovals) {
  CheckSheet(
      "ovals", [](int r) { return Rect{0, 0, int16_t(2 * r), int16_t(2 * r + r / 2)}; },
      [](const Rect& r, int, bool paint) {
        if (paint) PaintOval(&r);
        else FrameOval(&r);
      });
}

TEST(ShapesGolden, RoundRects) {
  CheckSheet(
      "round_rects", [](int r) { return Rect{0, 0, int16_t(2 * r + 8), int16_t(2 * r + 12)}; },
      [](const Rect& r, int radius, bool paint) {
        if (paint) PaintRoundRect(&r, int16_t(2 * radius), int16_t(2 * radius));
        else FrameRoundRect(&r, int16_t(2 * radius), int16_t(2 * radius));
      });
}

TEST(ShapesGolden, Arcs) {
  CheckSheet(
      "arcs", [](int r) { return Rect{0, 0, int16_t(2 * r + 1), int16_t(2 * r + 1)}; },
      [](const Rect& r, int radius, bool paint) {
        if (paint) PaintArc(&r, 30, int16_t(240 - radius));
        else FrameArc(&r, int16_t(-radius), 300);
      });
}

TEST(ShapesGolden, ThickPenFrames) {
  CheckSheet(
      "thick_frames", [](int r) { return Rect{0, 0, int16_t(2 * r + 6), int16_t(2 * r + 6)}; },
      [](const Rect& r, int radius, bool paint) {
        PenSize(int16_t(1 + radius % 4), int16_t(1 + radius % 3));
        if (paint) FrameOval(&r);
        else FrameRoundRect(&r, int16_t(radius), int16_t(2 * radius));
        PenSize(1, 1);
      },
      24);
}

}  // namespace
