// Golden images: every oval, rounded rectangle and arc from radius 0 to 64,
// framed and painted, compared pixel for pixel with the committed PNG
// sheets; and the PNG reader that loads them refusing damaged files.
// KORVALIN_UPDATE_GOLDENS=1 rewrites the sheets (look at them before
// committing).
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/toolbox_graphics/image_dump.h"
#include "toolbox/graphics/quickdraw.h"

namespace shapes_golden_test {

// Draws rising radii of a shape in framed and painted pairs on one sheet and compares the pixels
// with a stored PNG, then tries the PNG decoder on hand-built and damaged files. Each shape test
// gives CheckSheet two callbacks: Layout turns the first, the box for a radius, into cell
// positions, and the second draws into those cells. Chunk and BuildPNG assemble PNG bytes without
// EncodePNG, so the decoder also meets input that its own encoder did not write.
constexpr int kSheetWidth = 640;
// A pair of cells must fit the sheet on its own, since Layout moves it to a new shelf but cannot
// split it. The widest, the oval of radius 64, needs 2 + 2 * 162 = 326 of the 640 pixels.
constexpr int kMaxRadius = 64;

struct Cell {
  int radius;
  Rect frame, paint;
};

// Rectangle of the shape of radius r with its top-left at (0, 0).
using ShapeBox = std::function<Rect(int radius)>;
using DrawShape = std::function<void(const Rect& r, int radius, bool paint)>;

// Fills shelves from left to right, two equal cells per radius with a gap of two pixels after
// each. For the ovals, radius 0 moves x from 2 to 6 and radius 1, two pixels wide, from 6 to 14. A
// change to the box or the largest radius shifts cells and so needs a new sheet.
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

// A failing ASSERT returns from CheckSheet alone and not from the calling test, so nothing that
// relies on its success should follow the call.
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
  PngImage image = PortImage(world, PngFormat::kBlackWhite);
  DisposeGWorld(world);
  std::string path = std::string(KORVALIN_FIXTURES) + "/graphics/" + name + ".png";
  // Only the presence of the variable counts: an empty value or 0 rewrites the sheet too. The
  // comparison still runs, against the file just written.
  if (std::getenv("KORVALIN_UPDATE_GOLDENS")) {
    ASSERT_TRUE(WriteFileBytes(path, EncodePNG(image))) << path;
  }
  PngImage golden;
  std::string error;
  ASSERT_TRUE(ReadPNGFile(path, &golden, &error)) << path << ": " << error;
  ASSERT_EQ(golden.format, PngFormat::kBlackWhite) << path;
  ASSERT_EQ(golden.width, image.width) << path;
  ASSERT_EQ(golden.height, image.height) << path;
  // The increment runs only for unequal samples and yields 0 the first time, so first keeps the
  // earliest index. With one sample per pixel in row order, index 1285 on a sheet 640 wide is x 5,
  // y 2.
  size_t differing = 0, first = 0;
  for (size_t i = 0; i < image.samples.size(); ++i)
    if (image.samples[i] != golden.samples[i] && differing++ == 0) first = i;
  EXPECT_EQ(differing, 0u) << name << " differs from " << path << " first at x "
                           << first % size_t(image.width) << ", y " << first / size_t(image.width);
}

TEST(ShapesGolden, Ovals) {
  CheckSheet(
      "ovals", [](int r) { return Rect{0, 0, int16_t(2 * r), int16_t(2 * r + r / 2)}; },
      [](const Rect& r, int, bool paint) {
        if (paint) PaintOval(&r);
        else FrameOval(&r);
      });
}

// The corner diameter is 2 * radius in a box 12 wider and 8 taller, so straight edges remain at
// every radius. Radius 0 gives square corners.
TEST(ShapesGolden, RoundRects) {
  CheckSheet(
      "round_rects", [](int r) { return Rect{0, 0, int16_t(2 * r + 8), int16_t(2 * r + 12)}; },
      [](const Rect& r, int radius, bool paint) {
        if (paint) PaintRoundRect(&r, int16_t(2 * radius), int16_t(2 * radius));
        else FrameRoundRect(&r, int16_t(2 * radius), int16_t(2 * radius));
      });
}

// The angles move with the radius: the painted sweep shrinks from 240 to 176 degrees, and the
// framed arc starts anywhere from 0 to -64, which covers negative starts.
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
        // The paint flag picks the oval here, and both cells are framed. Pen widths cycle by 4 and
        // heights by 3, so radii 0 to 11 meet all twelve sizes; radius 7 gives a pen 4 wide and 2
        // high.
        PenSize(int16_t(1 + radius % 4), int16_t(1 + radius % 3));
        if (paint) FrameOval(&r);
        else FrameRoundRect(&r, int16_t(radius), int16_t(2 * radius));
        PenSize(1, 1);
      },
      24);
}

// ---- The PNG files themselves ----

std::vector<uint8_t> Chunk(const char* type, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out;
  auto put32 = [&out](uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
  };
  put32(uint32_t(data.size()));
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  // The CRC covers type and data but not the length field, hence the skip of 4.
  put32(uint32_t(crc32(0, out.data() + 4, uInt(data.size() + 4))));
  return out;
}

// A PNG of the given header fields around raw (filtered) rows.
std::vector<uint8_t> BuildPNG(uint32_t width, uint32_t height, uint8_t depth, uint8_t colour,
                              const std::vector<uint8_t>& rows) {
  std::vector<uint8_t> header = {uint8_t(width >> 24), uint8_t(width >> 16), uint8_t(width >> 8),
                                 uint8_t(width),       uint8_t(height >> 24), uint8_t(height >> 16),
                                 uint8_t(height >> 8), uint8_t(height),      depth,
                                 colour,               0,                    0,
                                 0};
  uLongf length = compressBound(uLong(rows.size()));
  std::vector<uint8_t> packed(length);
  EXPECT_EQ(compress(packed.data(), &length, rows.data(), uLong(rows.size())), Z_OK);
  // compress replaces the bound in length with the size it wrote; unused bytes past it must not
  // end up in the IDAT data.
  packed.resize(length);
  std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  for (const auto& chunk : {Chunk("IHDR", header), Chunk("IDAT", packed), Chunk("IEND", {})})
    file.insert(file.end(), chunk.begin(), chunk.end());
  return file;
}

TEST(GoldenImageFiles, EveryFormatSurvivesTheRoundTrip) {
  InitQuickDrawGlobals();
  GWorldPtr world = NewWhiteTestWorld(13, 5);  // rows of 1-bit pixels end mid-byte
  ASSERT_NE(world, nullptr);
  Rect r = {1, 2, 4, 11};
  PaintOval(&r);
  world->rgbFgColor = RGBColor{0x1200, 0x3400, 0x5600};
  Rect dot = {0, 12, 1, 13};
  PaintRect(&dot);
  for (PngFormat format : {PngFormat::kBlackWhite, PngFormat::kGrey, PngFormat::kRGB}) {
    PngImage image = PortImage(world, format);
    PngImage decoded;
    std::string error;
    ASSERT_TRUE(DecodePNG(EncodePNG(image), &decoded, &error)) << error;
    EXPECT_EQ(decoded, image) << int(format);
  }
  // The dot is pixel 12 of the top row, so its three samples are 36 to 38.
  PngImage colour = PortImage(world, PngFormat::kRGB);
  EXPECT_EQ(std::vector<uint8_t>(colour.samples.begin() + 12 * 3, colour.samples.begin() + 13 * 3),
            (std::vector<uint8_t>{0x12, 0x34, 0x56}));
  EXPECT_EQ(PortImage(world, PngFormat::kBlackWhite).samples[12], 0);  // not white counts as black
  DisposeGWorld(world);
}

// Filters add to decoded neighbours modulo 256. Up gives 15 + 250 = 265, kept as 9; average gives
// 4 + (7 + 12) / 2 = 13, rounded down; the last paeth byte picks the left neighbour 23 over 15 and
// 13 and adds 1.
TEST(GoldenImageFiles, RowFiltersAreUndone) {
  // Five rows of three grey pixels, one filter each (none, sub, up, average, paeth).
  std::vector<uint8_t> rows = {0, 10, 20, 30, 1, 5, 5, 5, 2, 1, 2, 250, 3, 4, 4, 4, 4, 1, 10, 1};
  PngImage image;
  std::string error;
  ASSERT_TRUE(DecodePNG(BuildPNG(3, 5, 8, 0, rows), &image, &error)) << error;
  EXPECT_EQ(image.samples, (std::vector<uint8_t>{10, 20, 30, 5, 10, 15, 6, 12, 9, 7, 13, 15, 8, 23, 24}));
  rows[16] = 5;  // no such filter
  EXPECT_FALSE(DecodePNG(BuildPNG(3, 5, 8, 0, rows), &image, &error));
}

TEST(GoldenImageFiles, DamagedFilesAreRefused) {
  PngImage image{4, 2, PngFormat::kRGB, std::vector<uint8_t>(24, 0x80)};
  const std::vector<uint8_t> good = EncodePNG(image);
  ASSERT_FALSE(good.empty());
  // The signature takes 8 bytes and IHDR 25, of which 13 are data, so the header data starts at 16
  // and IDAT at 33.
  const size_t ihdrData = 8 + 8, idat = 8 + 25;
  auto setBig32 = [](std::vector<uint8_t>& f, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = uint8_t(v >> (24 - 8 * i));
  };
  const std::vector<uint8_t> fourRows(4 * 5, 0);  // four unfiltered rows of 4 grey pixels
  // Each make captures good and fourRows by reference, so they must outlive the loop. Two cases
  // aim at 32-bit wrapping: 0xFFFFFFF0 added to offset 33 gives 17, back inside the file, and
  // 0x10000 squared gives 0.
  struct Case {
    const char* name;
    std::function<std::vector<uint8_t>()> make;
  } cases[] = {
      {"wrong signature", [&] { auto f = good; f[1] = 'p'; return f; }},
      {"header byte changed under its CRC", [&] { auto f = good; f[ihdrData + 3] = 5; return f; }},
      {"stored CRC changed", [&] { auto f = good; f[idat - 1] ^= 1; return f; }},
      {"chunk length past the end", [&] { auto f = good; setBig32(f, idat, 0x7FFFFFF0); return f; }},
      {"chunk length over 2^31", [&] { auto f = good; setBig32(f, idat, 0xFFFFFFF0); return f; }},
      {"cut inside the image data", [&] { return std::vector<uint8_t>(good.begin(), good.begin() + idat + 12); }},
      {"no IEND", [&] { return std::vector<uint8_t>(good.begin(), good.end() - 12); }},
      {"bytes after IEND", [&] { auto f = good; f.push_back(0); return f; }},
      {"more rows than the data holds", [&] { return BuildPNG(4, 5, 8, 0, fourRows); }},
      {"fewer rows than the data holds", [&] { return BuildPNG(4, 3, 8, 0, fourRows); }},
      {"zero width", [&] { return BuildPNG(0, 4, 8, 0, fourRows); }},
      {"huge size", [&] { return BuildPNG(0x10000, 0x10000, 8, 0, fourRows); }},
      {"palette image", [&] { return BuildPNG(12, 4, 8, 3, fourRows); }},
      {"16-bit grey", [&] { return BuildPNG(6, 4, 16, 0, fourRows); }},
  };
  for (const Case& c : cases) {
    PngImage decoded;
    std::string error;
    EXPECT_FALSE(DecodePNG(c.make(), &decoded, &error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
  PngImage decoded;
  std::string error;
  EXPECT_TRUE(DecodePNG(good, &decoded, &error)) << error;
  EXPECT_EQ(decoded, image);
  // Signature, lengths, types and CRCs leave no byte unchecked.
  for (size_t i = 0; i < good.size(); ++i) {
    for (uint8_t flip : {0x01, 0x80}) {
      std::vector<uint8_t> bad = good;
      bad[i] ^= flip;
      EXPECT_FALSE(DecodePNG(bad, &decoded, &error)) << "byte " << i << " ^ " << int(flip);
    }
    // Every proper prefix is tried, from the empty file to one byte short.
    EXPECT_FALSE(DecodePNG(std::vector<uint8_t>(good.begin(), good.begin() + i), &decoded, &error))
        << "cut to " << i << " bytes";
  }
}

}  // namespace shapes_golden_test
