// Pattern fills, pixel-pattern tiles and packed pixel rows drawn through
// the real services (colour tables, offscreen bitmaps, CopyBits), checked
// pixel by pixel on the device bitmap.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/toolbox_graphics/image_dump.h"
#include "toolbox/graphics/colors.h"
#include "toolbox/graphics/quickdraw.h"
#include "toolbox/graphics/recording_hooks.h"

namespace shapes_real_services_test {

// Draws through the installed graphics services and compares each device pixel with a colour
// worked out separately from coordinates, pattern bits or tile indices. The fixture saves the
// service table, installs the real one and makes a small white world; tests usually turn it grey
// with FillPort, draw, and pass a function of x and y to ExpectPixels. Grey is neither pattern
// colour nor tile colour, so a pixel written outside the shape or missed inside it shows.
// TestPixPat, NewColourTable and StoreRows build the input in the form the drawing calls take.
constexpr int32_t kBlack = 0x000000;
constexpr int32_t kWhite = 0xFFFFFF;
constexpr int32_t kGrey = 0x808080;  // what the fills must leave alone

// Multiplying by 0x101 repeats the byte in both halves, so 0x80 becomes 0x8080 and 0xFF reaches
// the full 0xFFFF.
RGBColor ToRGB(int32_t rgb) {
  return RGBColor{uint16_t(((rgb >> 16) & 0xFF) * 0x101), uint16_t(((rgb >> 8) & 0xFF) * 0x101),
                  uint16_t((rgb & 0xFF) * 0x101)};
}

// Bit 0x80 is the leftmost pixel, and both coordinates repeat every 8: x 10 tests the same bit as
// x 2, which is 0x20.
bool PatternBit(const Pattern& pattern, int32_t x, int32_t y) {
  return (pattern.pat[y & 7] & (0x80 >> (x & 7))) != 0;
}

// Right and bottom are outside, as in QuickDraw: {3, 5, 13, 21} covers rows 3 to 12 and columns 5
// to 20.
bool Inside(const Rect& r, int32_t x, int32_t y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Non-negative remainder: the tiles repeat from multiples of their size.
int32_t Wrap(int32_t value, int32_t size) { return ((value % size) + size) % size; }

class RealServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before anything that can fail, because TearDown puts this copy back even when SetUp
    // stops at its assertion.
    saved_ = gGraphicsServices;
    InitQuickDrawGlobals();
    InstallGraphicsServices();
    world = NewWhiteTestWorld(40, 24);
    ASSERT_NE(world, nullptr);
    // Explicit colours: the classic constants depend on the colour tables loaded.
    world->rgbFgColor = ToRGB(kBlack);
    world->rgbBkColor = ToRGB(kWhite);
  }
  void TearDown() override {
    // The world goes while the services it was made under are still installed; only then does the
    // old table return.
    if (world) DisposeGWorld(world);
    gGraphicsServices = saved_;
  }

  // The whole port painted in one colour, the pen left black and solid.
  void FillPort(int32_t rgb) {
    SetPort(world);
    PenNormal();
    world->rgbFgColor = ToRGB(rgb);
    Rect all = world->portRect;
    PaintRect(&all);
    world->rgbFgColor = ToRGB(kBlack);
  }

  // Pixels equal to `expected(x, y)`; reports the first few that are not.
  void ExpectPixels(const std::string& what, const std::function<int32_t(int32_t, int32_t)>& expected) {
    int wrong = 0;
    for (int32_t y = 0; y < world->dibHeight; ++y)
      for (int32_t x = 0; x < world->dibWidth; ++x) {
        int32_t want = expected(x, y), got = DevicePixel(world, x, y);
        // The counter goes up for every wrong pixel, but only the first three are printed. The
        // coordinates are streamed before std::hex and so stay decimal.
        if (want != got && ++wrong <= 3)
          ADD_FAILURE() << what << ": pixel " << x << "," << y << " is " << std::hex << got
                        << ", expected " << want;
      }
    EXPECT_EQ(wrong, 0) << what;
  }

  GWorldPtr world = nullptr;

 private:
  GraphicsServices saved_;
};

// ---- One-bit patterns ----

constexpr Pattern kChecker2 = {{0xCC, 0xCC, 0x33, 0x33, 0xCC, 0xCC, 0x33, 0x33}};
// Row y sets only column y of the 8 by 8 cell, so a shift by any amount from 1 to 7 in one
// direction shows.
constexpr Pattern kDiagonal = {{0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01}};

// The pattern's phase comes from the device coordinates and not from the rectangle's corner. Each
// pattern is drawn through the pen and through FillRect, and both must give black for one bits and
// white for zero bits.
TEST_F(RealServicesTest, PatternFillsFollowTheDeviceGrid) {
  const Rect r = {3, 5, 13, 21};  // neither edge on a multiple of 8
  struct {
    const char* name;
    const Pattern* pattern;
  } cases[] = {{"grey", &qdGray}, {"light grey", &qdLtGray}, {"dark grey", &qdDkGray},
               {"2x2 checker", &kChecker2}, {"diagonal", &kDiagonal}};
  for (auto& c : cases) {
    for (bool viaPen : {true, false}) {
      FillPort(kGrey);
      if (viaPen) {
        PenPat(c.pattern);
        PaintRect(&r);
        PenNormal();
      } else {
        FillRect(&r, c.pattern);
      }
      ExpectPixels(std::string(c.name) + (viaPen ? " PaintRect" : " FillRect"), [&](int32_t x, int32_t y) {
        if (!Inside(r, x, y)) return kGrey;
        return PatternBit(*c.pattern, x, y) ? kBlack : kWhite;
      });
    }
  }
  // The checker as it looks: two pixels on, two off, shifted by two every two rows.
  FillRect(&r, &kChecker2);
  // Row 3 uses pattern byte 0x33, whose column 5 is clear and columns 6 and 7 are set, so the
  // string starts with one dot and two marks. Row 4 uses 0xCC, the inverse.
  EXPECT_EQ(DeviceRow(world, 3, 5, 21), ".##..##..##..##.");
  EXPECT_EQ(DeviceRow(world, 4, 5, 21), "#..##..##..##..#");
}

// The solid paint of each shape serves as the mask for its pattern fill: first black on white to
// record which pixels are covered, then the fill on grey, which must touch exactly those pixels.
TEST_F(RealServicesTest, FilledShapesShowThePatternInsideTheShape) {
  const Rect r = {2, 3, 21, 36};
  struct {
    const char* name;
    std::function<void()> paint;
    std::function<void(const Pattern*)> fill;
  } cases[] = {
      {"oval", [&] { PaintOval(&r); }, [&](const Pattern* p) { FillOval(&r, p); }},
      {"rounded rectangle", [&] { PaintRoundRect(&r, 14, 10); },
       [&](const Pattern* p) { FillRoundRect(&r, 14, 10, p); }},
      {"arc", [&] { PaintArc(&r, 45, 200); },
       [&](const Pattern* p) {
         FillRect(&r, p);  // FillArc takes the last fill pattern
         // FillRect has just covered the whole rectangle, so the port is made grey again. This
         // depends on FillPort painting with the pen pattern and leaving the last fill pattern in
         // place for FillArc.
         FillPort(kGrey);
         FillArc(&r, 45, 200);
       }},
  };
  for (auto& c : cases) {
    FillPort(kWhite);
    c.paint();
    std::vector<bool> shape(size_t(world->dibWidth) * world->dibHeight);
    int covered = 0;
    for (int32_t y = 0; y < world->dibHeight; ++y)
      for (int32_t x = 0; x < world->dibWidth; ++x)
        covered += shape[size_t(y) * world->dibWidth + x] = DevicePixel(world, x, y) == kBlack;
    // An empty mask would make the next check pass for a fill that draws nothing.
    ASSERT_GT(covered, 50) << c.name;
    FillPort(kGrey);
    c.fill(&kChecker2);
    ExpectPixels(c.name, [&](int32_t x, int32_t y) {
      if (!shape[size_t(y) * world->dibWidth + x]) return kGrey;
      return PatternBit(kChecker2, x, y) ? kBlack : kWhite;
    });
  }
}

TEST_F(RealServicesTest, PatternFillOnAnIndexedPortWritesPaletteIndices) {
  GWorldPtr indexed = NewGWorldAtScaleOne(16, 8, 8);
  ASSERT_NE(indexed, nullptr);
  ASSERT_EQ(indexed->depth, 8);
  SetPort(indexed);
  // Neither index is 0, the value expected of untouched pixels, so the three outcomes stay apart.
  // At (2, 2) the diagonal's bit is set and 7 is expected; at (3, 2) it is clear and 3 is
  // expected.
  indexed->fgIndex = 7;
  indexed->bkIndex = 3;
  Rect r = {1, 2, 7, 13};
  FillRect(&r, &kDiagonal);
  PngImage image = PortImage(indexed, PngFormat::kGrey);
  ASSERT_EQ(image.width, indexed->dibWidth);
  ASSERT_EQ(image.height, indexed->dibHeight);
  for (int32_t y = 0; y < image.height; ++y)
    for (int32_t x = 0; x < image.width; ++x) {
      uint8_t want = !Inside(r, x, y) ? 0 : (PatternBit(kDiagonal, x, y) ? 7 : 3);
      EXPECT_EQ(image.samples[size_t(y) * image.width + x], want) << x << "," << y;
    }
  DisposeGWorld(indexed);
  // The current port was the one just disposed of, so the fixture's world takes its place.
  SetPort(world);
}

// ---- Pixel-pattern tiles ----

// Four colours away from black and white, which a copy may treat apart.
constexpr int32_t kTileColours[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0x336699};
// Irregular, so a tile shifted by any amount shows.
constexpr uint8_t kTile[8][8] = {
    {0, 1, 2, 3, 0, 0, 1, 2}, {3, 3, 0, 1, 2, 2, 2, 0}, {1, 0, 0, 0, 3, 1, 2, 3},
    {2, 2, 1, 0, 0, 3, 3, 1}, {0, 3, 2, 1, 1, 0, 2, 2}, {1, 1, 3, 3, 0, 2, 0, 1},
    {2, 0, 1, 2, 3, 3, 1, 0}, {3, 2, 2, 0, 1, 0, 0, 3}};

// Coordinates wrap into the tile from the port's origin: (9, 1) reads kTile[1][1], which is 3,
// giving 0x336699.
int32_t TileColour(int32_t x, int32_t y) { return kTileColours[kTile[Wrap(y, 8)][Wrap(x, 8)]]; }

// Returns null when the allocation fails; otherwise the caller owns the handle and must dispose of
// it. The count is not checked against the room in the table.
Handle NewColourTable(const int32_t* colours, int count) {
  Handle table = NewHandleClear(kColorTableSize);
  if (!table) return nullptr;
  ColorTable* t = reinterpret_cast<ColorTable*>(*table);
  t->ctSize = int16_t(count);
  for (int i = 0; i < count; ++i) t->ctTable[i] = ColorSpec{int16_t(i), ToRGB(colours[i])};
  return table;
}

// A full-colour pattern of kTile: 8-bit indices with their own colour
// table, or 24-bit pixels (blue, green, red).
struct TestPixPat {
  PixPatHandle pattern = nullptr;
  // The destructor disposes of whichever handles were made, so an object must not be copied: both
  // copies would release the same blocks.
  Handle map = nullptr, data = nullptr, table = nullptr;

  explicit TestPixPat(bool direct) {
    pattern = NewHandleClear(sizeof(PixPat));
    map = NewHandleClear(sizeof(PixMap));
    int32_t rowBytes = direct ? 8 * 3 : 8;
    data = NewHandleClear(8 * rowBytes);
    if (!direct) table = NewColourTable(kTileColours, 4);
    if (!pattern || !map || !data || (!direct && !table)) return;
    PixMap* m = reinterpret_cast<PixMap*>(*map);
    m->rowBytes = uint16_t(0x8000 | rowBytes);
    m->bounds = Rect{0, 0, 8, 8};
    m->pixelSize = direct ? 24 : 8;
    m->cmpCount = direct ? 3 : 1;
    m->cmpSize = direct ? 24 : 8;
    // The map only refers to the table, which the destructor releases through its own member.
    // Direct pixels carry their colours themselves, so there it stays null.
    m->pmTable = table;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(*data);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        if (!direct) {
          bytes[y * rowBytes + x] = kTile[y][x];
          continue;
        }
        int32_t c = kTileColours[kTile[y][x]];
        uint8_t* p = bytes + y * rowBytes + x * 3;
        // The shifts put the lowest byte first: 0x336699 is stored as 99, 66, 33.
        p[0] = uint8_t(c);
        p[1] = uint8_t(c >> 8);
        p[2] = uint8_t(c >> 16);
      }
    PixPat* pp = reinterpret_cast<PixPat*>(*pattern);
    // Type 1 is a full-colour pattern, whose pixels are found through patData; the map's baseAddr
    // stays zero from the cleared allocation.
    pp->patType = 1;
    pp->patMap = reinterpret_cast<PixMapHandle>(map);
    pp->patData = data;
  }
  ~TestPixPat() {
    for (Handle h : {pattern, map, data, table})
      if (h) DisposeHandle(h);
  }
};

TEST_F(RealServicesTest, PixelPatternTilesRepeatFromMultiplesOfTheirSize) {
  struct {
    const char* name;
    bool direct;
    // Rectangles are top, left, bottom, right. Those with negative corners check that clipping at
    // the port's edge does not move the tiles: the pixel at (0, 0) must still show kTile[0][0].
    Rect r;
  } cases[] = {
      {"indexed, many tiles", false, {3, 5, 21, 30}},
      {"indexed, inside one tile", false, {1, 2, 5, 7}},
      {"indexed, off the top left", false, {-3, -2, 6, 9}},
      {"indexed, whole port", false, {0, 0, 24, 40}},
      {"direct, many tiles", true, {3, 5, 21, 30}},
      {"direct, off the top left", true, {-11, -6, 6, 9}},
  };
  for (auto& c : cases) {
    TestPixPat pixPat(c.direct);
    ASSERT_NE(pixPat.pattern, nullptr);
    FillPort(kGrey);
    FillRectPixPat(&c.r, pixPat.pattern);
    ExpectPixels(c.name, [&](int32_t x, int32_t y) { return Inside(c.r, x, y) ? TileColour(x, y) : kGrey; });
    EXPECT_EQ(GetPort(), world) << c.name;
    // baseAddr must be zero again after the fill, so the map keeps no address of pixel memory that
    // may move or be released.
    EXPECT_EQ(reinterpret_cast<PixMap*>(*pixPat.map)->baseAddr, 0u) << c.name;
  }
}

TEST_F(RealServicesTest, PenAndBackgroundPixelPatternsFillShapes) {
  TestPixPat pixPat(false);
  ASSERT_NE(pixPat.pattern, nullptr);
  const Rect r = {2, 3, 21, 36};
  FillPort(kWhite);
  PaintOval(&r);
  std::vector<bool> oval(size_t(world->dibWidth) * world->dibHeight);
  for (int32_t y = 0; y < world->dibHeight; ++y)
    for (int32_t x = 0; x < world->dibWidth; ++x)
      oval[size_t(y) * world->dibWidth + x] = DevicePixel(world, x, y) == kBlack;

  FillPort(kGrey);
  world->pnPixPat = pixPat.pattern;
  PaintOval(&r);
  // Cleared at once, since the next FillPort has to paint solid grey and the world outlives
  // pixPat, which is destroyed when the test body ends.
  world->pnPixPat = nullptr;
  ExpectPixels("PaintOval", [&](int32_t x, int32_t y) {
    return oval[size_t(y) * world->dibWidth + x] ? TileColour(x, y) : kGrey;
  });

  FillPort(kGrey);
  world->bkPixPat = pixPat.pattern;
  Rect erased = {5, 7, 17, 26};
  EraseRect(&erased);
  world->bkPixPat = nullptr;
  ExpectPixels("EraseRect", [&](int32_t x, int32_t y) { return Inside(erased, x, y) ? TileColour(x, y) : kGrey; });
}

// ---- Packed pixel rows ----

PixMap IndexedMap(int16_t width, int16_t rows, int16_t rowBytes, Handle table) {
  PixMap map;
  std::memset(&map, 0, sizeof map);
  map.rowBytes = uint16_t(rowBytes | 0x8000);
  map.bounds = Rect{0, 0, rows, width};
  map.pixelSize = 8;
  map.cmpCount = 1;
  map.cmpSize = 8;
  map.pmTable = table;
  return map;
}

// Rows as pictures store them: PackBits with a byte count (two bytes,
// big-endian, past 250 bytes a row), or as they are below 8 bytes a row.
std::vector<uint8_t> StoreRows(const std::vector<std::vector<uint8_t>>& rows, int32_t rowBytes) {
  std::vector<uint8_t> data;
  // PackBits can grow a row that has no repeats, by about one byte in 128, so twice the row plus
  // 16 is ample.
  std::vector<uint8_t> packed(size_t(rowBytes) * 2 + 16);
  for (const std::vector<uint8_t>& row : rows) {
    if (rowBytes < 8) {
      data.insert(data.end(), row.begin(), row.end());
      continue;
    }
    const uint8_t* src = row.data();
    uint8_t* dst = packed.data();
    PackBits(&src, &dst, int16_t(rowBytes));
    size_t length = size_t(dst - packed.data());
    // The width of the count follows from the row's unpacked size and not from the packed length:
    // in a row of 1000 bytes, a packed length of 16 is still written as 0, 16.
    if (rowBytes > 250) data.push_back(uint8_t(length >> 8));
    data.push_back(uint8_t(length));
    data.insert(data.end(), packed.data(), dst);
  }
  return data;
}

TEST_F(RealServicesTest, IndexedRowsLandWhereTheyAreSent) {
  Handle table = NewColourTable(kTileColours, 4);
  ASSERT_NE(table, nullptr);
  struct {
    const char* name;
    int16_t width, rowBytes;  // rows of 8 bytes or more are packed
    // Source and destination are the same size in each case, so no scaling enters. In the last one
    // a row has 5 pixels in 6 bytes; stepping by width instead of rowBytes would shift the later
    // rows.
    Rect src, dst;
  } cases[] = {
      {"packed, whole map", 10, 10, {0, 0, 5, 10}, {4, 3, 9, 13}},
      {"packed, part of the map", 10, 10, {1, 2, 4, 8}, {10, 20, 13, 26}},
      {"unpacked", 6, 6, {0, 0, 5, 6}, {0, 30, 5, 36}},
      {"unpacked, part with padding", 5, 6, {2, 1, 5, 5}, {18, 0, 21, 4}},
  };
  for (auto& c : cases) {
    // Index of map pixel (x, y): irregular, from the tile.
    std::vector<std::vector<uint8_t>> rows(5, std::vector<uint8_t>(size_t(c.rowBytes), 0));
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < c.width; ++x) rows[y][x] = kTile[y][x % 8];
    std::vector<uint8_t> data = StoreRows(rows, c.rowBytes);
    // A marker behind the rows. The returned pointer must reach it even when src selects only some
    // rows, because all five have to be consumed.
    data.push_back(0xEE);
    PixMap map = IndexedMap(c.width, 5, c.rowBytes, table);
    FillPort(kGrey);
    const uint8_t* after = CopyBitsBanded(data.data(), data.data() + data.size(), &map, &c.src, &c.dst, srcCopy);
    ASSERT_NE(after, nullptr) << c.name;
    EXPECT_EQ(*after, 0xEE) << c.name;
    ExpectPixels(c.name, [&](int32_t x, int32_t y) {
      if (!Inside(c.dst, x, y)) return kGrey;
      // Maps the device pixel back into the source rectangle. In the second case (20, 10) becomes
      // map pixel (2, 1), where kTile holds 0, so red is expected.
      return kTileColours[kTile[y - c.dst.top + c.src.top][(x - c.dst.left + c.src.left) % 8]];
    });
  }
  DisposeHandle(table);
}

TEST_F(RealServicesTest, TallPackedImagesAreDrawnBandByBandWithoutSeams) {
  // 2100 rows of 1000 pixels pass the band limit (2,000,000 pixels): rows
  // 1990..2009 straddle the first band's end.
  constexpr int16_t kWidth = 1000, kRows = 2100;
  Handle table = NewColourTable(kTileColours, 4);
  ASSERT_NE(table, nullptr);
  // Neighbouring rows differ, so a row lost or repeated at the band's end shows. Pixel (0, 1990)
  // has index 1990 % 4 = 2, and from x 250 on it is 3.
  auto index = [](int32_t x, int32_t y) { return uint8_t((y + x / 250) % 4); };
  std::vector<std::vector<uint8_t>> rows(kRows, std::vector<uint8_t>(kWidth));
  for (int32_t y = 0; y < kRows; ++y)
    for (int32_t x = 0; x < kWidth; ++x) rows[y][x] = index(x, y);
  std::vector<uint8_t> data = StoreRows(rows, kWidth);
  data.push_back(0xEE);
  PixMap map = IndexedMap(kWidth, kRows, kWidth, table);

  GWorldPtr wide = NewWhiteTestWorld(kWidth, 20);
  ASSERT_NE(wide, nullptr);
  wide->rgbFgColor = ToRGB(kBlack);
  wide->rgbBkColor = ToRGB(kWhite);
  Rect src = {1990, 0, 2010, kWidth}, dst = {0, 0, 20, kWidth};
  const uint8_t* after = CopyBitsBanded(data.data(), data.data() + data.size(), &map, &src, &dst, srcCopy);
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(*after, 0xEE);
  // The bounds must read as before the call, whatever was done to them while drawing in bands.
  EXPECT_EQ(map.bounds.top, 0);
  EXPECT_EQ(map.bounds.bottom, kRows);
  // Counted here because ExpectPixels looks only at the fixture's own world.
  int wrong = 0;
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < kWidth; ++x)
      if (DevicePixel(wide, x, y) != kTileColours[index(x, 1990 + y)] && ++wrong <= 3)
        ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << DevicePixel(wide, x, y);
  EXPECT_EQ(wrong, 0);
  DisposeGWorld(wide);
  SetPort(world);
  DisposeHandle(table);
}

TEST_F(RealServicesTest, DirectColourRowsLandWithTheirColours) {
  // Sixteen bits (x rrrrr ggggg bbbbb, one literal run of two pixels):
  // pure red, pure blue.
  std::vector<uint8_t> sixteen = {5, 0x01, 0x7C, 0x00, 0x00, 0x1F, 0xEE};
  PixMap map16;
  std::memset(&map16, 0, sizeof map16);
  map16.rowBytes = 0x8000 | 8;
  map16.bounds = Rect{0, 0, 1, 2};
  map16.packType = 3;
  map16.pixelSize = 16;
  // 32 bits stored as planes of red, green and blue (literal runs): red,
  // green, blue, and a grey.
  std::vector<uint8_t> planar = {13, 11, 0xFF, 0x00, 0x00, 0x40, 0x00, 0xFF, 0x00, 0x40,
                                 0x00, 0x00, 0xFF, 0x40, 0xEE};
  PixMap map32;
  std::memset(&map32, 0, sizeof map32);
  map32.rowBytes = 0x8000 | 16;
  map32.bounds = Rect{0, 0, 1, 4};
  map32.packType = 4;
  map32.pixelSize = 32;
  map32.cmpCount = 3;
  struct {
    const char* name;
    std::vector<uint8_t>* data;
    PixMap* map;
    Rect dst;
    std::vector<int32_t> colours;
  } cases[] = {
      {"16-bit", &sixteen, &map16, {6, 9, 7, 11}, {0xFF0000, 0x0000FF}},
      {"32-bit planes", &planar, &map32, {20, 35, 21, 39}, {0xFF0000, 0x00FF00, 0x0000FF, 0x404040}},
  };
  for (auto& c : cases) {
    FillPort(kGrey);
    const uint8_t* after = DrawDirectPixels(c.data->data(), c.data->data() + c.data->size(), c.map, &c.dst, srcCopy);
    ASSERT_NE(after, nullptr) << c.name;
    EXPECT_EQ(*after, 0xEE) << c.name;
    // Unpacking may go through another port, so the caller's port has to be current again
    // afterwards.
    EXPECT_EQ(GetPort(), world) << c.name;
    ExpectPixels(c.name, [&](int32_t x, int32_t y) {
      return Inside(c.dst, x, y) ? c.colours[size_t(x - c.dst.left)] : kGrey;
    });
  }
}

}  // namespace shapes_real_services_test
