// CopyBits: transfer modes, pixel reading at every depth, masks from
// alpha, scaling, 8-bit destinations, the width limit, rectangles that
// leave their bitmaps, and recording into an open picture.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "tests/toolbox_graphics/colors_test_palette.h"

namespace copybits_modes_test {

// Draws small worlds and bitmaps into one another and compares the resulting bytes with fixed
// values, from single spans up to whole copies and recorded pictures. Colours come from the
// current port, so the tests select the destination with SetPort before they copy. The fixture
// saves the port and switches both kinds of scaling on before a test, then puts them back
// afterwards, because these globals would otherwise carry over into later tests. The recording
// tests open a picture, copy, close it and read the bytes that follow its 62-byte start.
class CopyBitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PrepareGraphics();
    saved_ = GetPort();
    CopyBitsAverageShrink = 1;
    CopyBitsSmoothScaling = 1;
  }
  void TearDown() override {
    SetPort(saved_);
    CopyBitsAverageShrink = 1;
    CopyBitsSmoothScaling = 1;
  }
  GrafPtr saved_ = nullptr;
};

// Gives the address of a pixel in a 24-bit world, stored as blue, green, red. Rows are stepped by
// the world's own rowBytes, not by 3 x width. Coordinates are not checked, and the pointer is good
// only while the world exists.
uint8_t* At(GWorldPtr world, int x, int y) {
  uint8_t* pixels;
  int32_t rowBytes;
  GetGWorldBuffers(world, nullptr, &pixels, &rowBytes, nullptr, nullptr, nullptr, nullptr);
  return pixels + y * rowBytes + x * 3;
}

// Makes a 24-bit world filled with one grey, so byte order does not matter when a test compares
// it. Rect lists top, left, bottom, right, hence height before width. The caller disposes of the
// world.
GWorldPtr Solid(int16_t width, int16_t height, uint8_t grey) {
  Rect r{0, 0, height, width};
  GWorldPtr world = NewGWorld(width, height, 24);
  FillGWorldRectAlpha(world, &r, grey, grey, grey, 100, 0);
  return world;
}

// Writes the colour fields directly; unlike RGBForeColor and RGBBackColor, this leaves fgIndex and
// bkIndex as they were.
void SetColours(GrafPtr port, RGBColor fore, RGBColor back) {
  port->rgbFgColor = fore;
  port->rgbBkColor = back;
}

// Black on white is the pair under which srcCopy carries pixels over unchanged; with kRed as the
// fore colour, black source pixels come out red.
constexpr RGBColor kBlack{0, 0, 0};
constexpr RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};
constexpr RGBColor kRed{0xFFFF, 0, 0};

// One pixel's trip through TransferSpan. s, d and r hold source, destination and expected result
// as blue, green, red bytes, while fore and back have 16-bit components. op goes into all three
// components of the port's rgbOpColor. mask is an int so that -1 can stand for no mask beside the
// byte range 0 to 255.
struct SpanCase {
  const char* name;
  int16_t mode;
  RGBColor fore, back;
  uint8_t op;
  uint8_t s[3], d[3];
  int mask;  // -1: none
  uint8_t r[3];
};

TEST_F(CopyBitsTest, TransferModeTable) {
  GWorldPtr port = NewGWorld(1, 1, 24);
  // TransferSpan takes no colours as arguments and reads them from the current port, so the world
  // whose fields the loop sets has to be current.
  SetPort(port);
  // srcXor inverts the plain exclusive or: 0x0F ^ 0xF0 = 0xFF gives 0x00, so a white source keeps
  // the destination. blend weighs the source by op / 255: (200 x 128 + 100 x 127) / 255 = 150. A
  // mask weighs the destination instead: 128 gives (200 x 127 + 100 x 128) / 255, cut to 149.
  const SpanCase cases[] = {
      {"srcCopy default colours", srcCopy, kBlack, kWhite, 0, {10, 20, 30}, {1, 2, 3}, -1, {10, 20, 30}},
      {"srcCopy red fore, black source", srcCopy, kRed, kWhite, 0, {0, 0, 0}, {1, 2, 3}, -1, {0, 0, 255}},
      {"srcCopy red fore, white source", srcCopy, kRed, kWhite, 0, {255, 255, 255}, {1, 2, 3}, -1, {255, 255, 255}},
      {"srcCopy red fore, other source", srcCopy, kRed, kWhite, 0, {10, 20, 30}, {1, 2, 3}, -1, {10, 20, 30}},
      {"patCopy counts as srcCopy", patCopy, kRed, kWhite, 0, {0, 0, 0}, {1, 2, 3}, -1, {0, 0, 255}},
      {"mode 100 copies black", kCopyExactMode, kRed, kWhite, 0, {0, 0, 0}, {1, 2, 3}, -1, {0, 0, 0}},
      {"srcOr black source", srcOr, kBlack, kWhite, 0, {0, 0, 0}, {1, 2, 3}, -1, {0, 0, 0}},
      {"srcOr white keeps", srcOr, kBlack, kWhite, 0, {255, 255, 255}, {1, 2, 3}, -1, {1, 2, 3}},
      {"srcOr other source", srcOr, kBlack, kWhite, 0, {10, 20, 30}, {1, 2, 3}, -1, {10, 20, 30}},
      {"srcXor", srcXor, kBlack, kWhite, 0, {0x0F, 0xFF, 0}, {0xF0, 0x00, 0}, -1, {0x00, 0x00, 0xFF}},
      {"blend", blend, kBlack, kWhite, 128, {200, 0, 255}, {100, 255, 0}, -1, {150, 127, 128}},
      {"transparent drops the back colour", transparent, kBlack, kWhite, 0, {255, 255, 255}, {1, 2, 3}, -1, {1, 2, 3}},
      {"transparent keeps others", transparent, kBlack, kWhite, 0, {7, 8, 9}, {1, 2, 3}, -1, {7, 8, 9}},
      {"srcBic copies", srcBic, kRed, kWhite, 0, {0, 0, 0}, {1, 2, 3}, -1, {0, 0, 0}},
      {"mask 0 takes the source", srcCopy, kBlack, kWhite, 0, {200, 200, 200}, {100, 100, 100}, 0, {200, 200, 200}},
      {"mask 255 keeps", srcCopy, kBlack, kWhite, 0, {200, 200, 200}, {100, 100, 100}, 255, {100, 100, 100}},
      {"mask 128 blends", srcCopy, kBlack, kWhite, 0, {200, 200, 200}, {100, 100, 100}, 128, {149, 149, 149}},
      {"mask on mode 100", kCopyExactMode, kRed, kWhite, 0, {0, 0, 0}, {255, 255, 255}, 51, {51, 51, 51}},
  };
  for (const SpanCase& c : cases) {
    SetColours(port, c.fore, c.back);
    port->rgbOpColor = RGBColor{uint16_t(c.op << 8), uint16_t(c.op << 8), uint16_t(c.op << 8)};
    uint8_t d[3];
    // The span is changed in place and the cases are const, so the call works on a copy.
    std::memcpy(d, c.d, 3);
    // For -1 the cast makes 255, but m is then not passed at all: a null pointer means no mask.
    uint8_t m[3] = {uint8_t(c.mask), uint8_t(c.mask), uint8_t(c.mask)};
    TransferSpan(c.s, 3, c.mask < 0 ? nullptr : m, 3, d, 3, 1, 1, c.mode);
    EXPECT_EQ(d[0], c.r[0]) << c.name;
    EXPECT_EQ(d[1], c.r[1]) << c.name;
    EXPECT_EQ(d[2], c.r[2]) << c.name;
  }
  DisposeGWorld(port);
}

TEST_F(CopyBitsTest, PixelsOfEveryDepthAsRGB) {
  // The bounds are 16 wide although some arrays below hold fewer pixels, so the columns asked for
  // must lie within the data or be limited to it, as -5 is.
  Rect bounds{0, 0, 1, 16};
  uint8_t red, green, blue;
  const uint8_t bits[2] = {0x80, 0x00};  // leftmost pixel set
  GetPixelRGB(bits, 2, 1, nullptr, 0, 0, &bounds, &red, &green, &blue);
  EXPECT_EQ(red, 0);  // set, no table: black
  GetPixelRGB(bits, 2, 1, nullptr, 1, 0, &bounds, &red, &green, &blue);
  EXPECT_EQ(red, 255);  // clear, no table: white
  // A 16-bit pixel holds five bits each of red, green and blue below its top bit. 0x7C00 is red 31
  // alone, which widens to 255.
  const uint16_t words[3] = {0x7FFF, 0x7C00, 0x0000};
  const uint8_t* w = reinterpret_cast<const uint8_t*>(words);
  GetPixelRGB(w, 6, 16, nullptr, 0, 0, &bounds, &red, &green, &blue);
  EXPECT_EQ(red + green + blue, 3 * 255);
  GetPixelRGB(w, 6, 16, nullptr, 1, 0, &bounds, &red, &green, &blue);
  EXPECT_EQ(red, 255);
  EXPECT_EQ(green, 0);
  const uint8_t indexes[2] = {43, 215};
  GetPixelRGB(indexes, 2, 8, StandardColorTable, 1, 0, &bounds, &red, &green, &blue);
  EXPECT_EQ(blue, 255);
  GetPixelRGB(indexes, 2, 8, StandardColorTable, -5, 0, &bounds, &red, &green, &blue);  // limited to 0
  EXPECT_EQ(red, TestPaletteEntry(43).red >> 8);
  GetPixelRGB(indexes, 2, 8, nullptr, 0, 0, &bounds, &red, &green, &blue);
  EXPECT_EQ(red + green + blue, 0);  // no table: black
  // At 4 bits two pixels share a byte, the left one in the high half, so column 1 of 0x15 is index
  // 5.
  const uint8_t nibbles[1] = {0x15};
  GetPixelRGB(nibbles, 1, 4, StandardColorTable, 1, 0, &bounds, &red, &green, &blue);
  EXPECT_EQ(blue, TestPaletteEntry(5).blue >> 8);
  const uint8_t bgr[6] = {1, 2, 3, 4, 5, 6};
  GetPixelRGB(bgr, 6, 32, nullptr, 1, 0, &bounds, &red, &green, &blue);  // three bytes also at 32
  EXPECT_EQ(blue, 4);
  EXPECT_EQ(red, 6);
}

TEST_F(CopyBitsTest, CopyOntoItselfLeavesItUnchanged) {
  GWorldPtr world = Solid(6, 5, 0);
  // Each pixel gets its own colour, so a shift by a row or column would show. The blue of 7 also
  // keeps pixels from being pure black or white, which srcCopy may replace with the port's
  // colours.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) SetGWorldPixelRGB(world, x, y, x * 40, y * 50, 7);
  // The range ends 6 x 3 = 18 bytes into the last row and takes in whatever lies between the rows.
  std::vector<uint8_t> before(At(world, 0, 0), At(world, 0, 4) + 18);
  SetPort(world);
  Rect r{0, 0, 5, 6};
  CopyBits(&world->portBits, &world->portBits, &r, &r, srcCopy);
  EXPECT_EQ(std::vector<uint8_t>(At(world, 0, 0), At(world, 0, 4) + 18), before);
  DisposeGWorld(world);
}

TEST_F(CopyBitsTest, SourceAlphaMasksTheCopy) {
  // Alpha runs opposite to the masks of TransferSpan: 0 keeps the destination, 255 takes the
  // source, and 128 gives (200 x 128 + 100 x 127) / 255 = 150.
  const struct {
    uint8_t alpha;
    uint8_t expected;
  } cases[] = {{0, 100}, {255, 200}, {128, 150}};
  for (const auto& c : cases) {
    GWorldPtr source = Solid(4, 4, 200);
    // This has to come before the memset, which writes straight into alphaBuffer, one byte for
    // each of the 4 x 4 pixels.
    SetGWorldAlpha(source, 0);
    std::memset(source->alphaBuffer, c.alpha, 16);
    GWorldPtr destination = Solid(4, 4, 100);
    SetPort(destination);
    Rect r{0, 0, 4, 4};
    CopyBits(&source->portBits, &destination->portBits, &r, &r, srcCopy);
    EXPECT_EQ(At(destination, 2, 2)[0], c.expected) << int(c.alpha);
    // DrawGWorld without alpha ignores the buffer.
    DrawGWorld(source, &r, &r, 0);
    EXPECT_EQ(At(destination, 2, 2)[0], 200);
    DisposeGWorld(source);
    DisposeGWorld(destination);
  }
}

TEST_F(CopyBitsTest, ForeColourAndTransparentModesThroughCopyBits) {
  GWorldPtr source = Solid(2, 1, 255);
  SetGWorldPixelRGB(source, 0, 0, 0, 0, 0);  // black, then white
  GWorldPtr destination = Solid(2, 1, 50);
  SetPort(destination);
  Rect r{0, 0, 1, 2};
  // With a red fore colour, srcCopy turns the black pixel red (byte 2 full, byte 0 zero), while
  // kCopyExactMode ignores the port's colours and brings it over as black.
  SetColours(destination, kRed, kWhite);
  CopyBits(&source->portBits, &destination->portBits, &r, &r, srcCopy);
  EXPECT_EQ(At(destination, 0, 0)[2], 255);
  EXPECT_EQ(At(destination, 0, 0)[0], 0);
  CopyBits(&source->portBits, &destination->portBits, &r, &r, kCopyExactMode);
  EXPECT_EQ(At(destination, 0, 0)[2], 0);
  SetColours(destination, kBlack, kWhite);
  Rect all{0, 0, 1, 2};
  // The earlier copies left source pixels behind. Refilling with 50 shows that the white pixel,
  // equal to the back colour, is skipped and not drawn.
  FillGWorldRectAlpha(destination, &all, 50, 50, 50, 100, 0);
  CopyBits(&source->portBits, &destination->portBits, &r, &r, transparent);
  EXPECT_EQ(At(destination, 0, 0)[1], 0);   // black drawn
  EXPECT_EQ(At(destination, 1, 0)[1], 50);  // white dropped
  DisposeGWorld(source);
  DisposeGWorld(destination);
}

TEST_F(CopyBitsTest, FreeStandingBitMapsAndPixMaps) {
  GWorldPtr destination = Solid(8, 1, 77);
  SetPort(destination);
  uint8_t bits[2] = {0xA0, 0x00};  // pixels 0 and 2 set
  BitMap map{reinterpret_cast<uintptr_t>(bits), 2, Rect{0, 0, 1, 8}};
  Rect r{0, 0, 1, 8};
  CopyBits(&map, &destination->portBits, &r, &r, srcCopy);
  EXPECT_EQ(At(destination, 0, 0)[0], 0);
  EXPECT_EQ(At(destination, 1, 0)[0], 255);
  EXPECT_EQ(At(destination, 2, 0)[0], 0);

  uint16_t words[8] = {0x7FFF, 0, 0x7FFF, 0, 0x7FFF, 0, 0x7FFF, 0};
  PixMap pix{};
  pix.baseAddr = reinterpret_cast<uintptr_t>(words);
  // Bit 15 of rowBytes tells a PixMap from a BitMap, which matters because both arrive through a
  // BitMap pointer. The low bits give 8 pixels x 2 bytes = 16.
  pix.rowBytes = 16 | 0x8000;
  pix.bounds = r;
  pix.pixelSize = 16;
  CopyBits(reinterpret_cast<BitMap*>(&pix), &destination->portBits, &r, &r, srcCopy);
  EXPECT_EQ(At(destination, 0, 0)[1], 255);
  EXPECT_EQ(At(destination, 1, 0)[1], 0);
  DisposeGWorld(destination);
}

TEST_F(CopyBitsTest, ScalingByNearestAverageAndBilinear) {
  // The 16.16 step of 3 -> 6 is 26214 (just under 0.4): nearest pixel takes
  // columns 0, 0, 0, 1, 1, 1; bilinear reaches column 2 through its weights.
  GWorldPtr source = Solid(3, 1, 0);
  SetGWorldPixelRGB(source, 1, 0, 100, 100, 100);
  SetGWorldPixelRGB(source, 2, 0, 200, 200, 200);
  GWorldPtr destination = Solid(6, 1, 9);
  SetPort(destination);
  Rect from{0, 0, 1, 3}, to{0, 0, 1, 6};
  // The step is (3 - 1) / (6 - 1) of 65536, rounded down. The last column therefore lands at 5 x
  // 26214 = 131070, two short of column 2 at 131072, and nearest sampling takes column 1.
  CopyBitsSmoothScaling = 0;
  CopyBits(&source->portBits, &destination->portBits, &from, &to, srcCopy);
  const uint8_t nearest[6] = {0, 0, 0, 100, 100, 100};
  for (int x = 0; x < 6; ++x) EXPECT_EQ(At(destination, x, 0)[0], nearest[x]) << x;
  CopyBitsSmoothScaling = 1;
  CopyBits(&source->portBits, &destination->portBits, &from, &to, srcCopy);
  EXPECT_EQ(At(destination, 0, 0)[0], 0);
  EXPECT_EQ(At(destination, 1, 0)[0], 39);   // 100 x 0x66 / 256
  EXPECT_EQ(At(destination, 5, 0)[0], 199);  // 100 x 1 + 200 x 255, >> 8
  // Shrinking averages blocks: 4 -> 2 covers columns 0..2, then 3.
  GWorldPtr wide = Solid(4, 4, 0);
  // Columns 2 and 3 become 210 and the others stay 0. One third of the first block is then 210,
  // which averages to 70, while the last block holds nothing but 210.
  Rect right{0, 2, 4, 4};
  FillGWorldRectAlpha(wide, &right, 210, 210, 210, 100, 0);
  GWorldPtr small = Solid(2, 2, 9);
  SetPort(small);
  Rect all4{0, 0, 4, 4}, all2{0, 0, 2, 2};
  CopyBits(&wide->portBits, &small->portBits, &all4, &all2, srcCopy);
  EXPECT_EQ(At(small, 0, 0)[0], 70);
  EXPECT_EQ(At(small, 1, 1)[0], 210);
  // Sampling steps by (4 - 1) / (2 - 1) = 3 columns, so output column 0 reads source column 0
  // alone and gets 0.
  CopyBitsAverageShrink = 0;  // then nearest or bilinear sampling
  CopyBits(&wide->portBits, &small->portBits, &all4, &all2, srcCopy);
  EXPECT_EQ(At(small, 0, 0)[0], 0);
  for (GWorldPtr w : {source, destination, wide, small}) DisposeGWorld(w);
}

TEST_F(CopyBitsTest, EightBitDestinationsGoThroughTheInverseTable) {
  UseComputedInverseTable();  // white's cell as the hue rule gives it
  GWorldPtr source = Solid(3, 2, 255);
  GWorldPtr destination = NewGWorld(3, 2, 8);
  ASSERT_NE(destination, nullptr);
  SetPort(destination);
  Rect r{0, 0, 2, 3};
  CopyBits(&source->portBits, &destination->portBits, &r, &r, srcCopy);
  // At assumes three bytes per pixel, so the one-byte indexes are read from the port's pixel base.
  // Entry 215 is the white corner of the test cube.
  uint8_t* pixels = GetPortPixelBase(destination);
  EXPECT_EQ(pixels[0], 215);
  EXPECT_EQ(pixels[2], 215);
  // And back from 8 bits to 24.
  GWorldPtr back = Solid(3, 2, 0);
  SetPort(back);
  CopyBits(&destination->portBits, &back->portBits, &r, &r, srcCopy);
  EXPECT_EQ(At(back, 2, 1)[0], 255);
  for (GWorldPtr w : {source, destination, back}) DisposeGWorld(w);
}

TEST_F(CopyBitsTest, VeryWideDestinationsAreNarrowedTo10900) {
  // The world is 20 columns wider than the limit and the target rectangle is wider still, so it is
  // the limit that ends the copy. Columns 10900 and 10919 keep their black fill.
  GWorldPtr destination = Solid(10920, 1, 0);
  ASSERT_NE(At(destination, 0, 0), nullptr);
  GWorldPtr source = Solid(1, 1, 255);
  SetPort(destination);
  Rect from{0, 0, 1, 1}, to{0, 0, 1, 12000};
  CopyBits(&source->portBits, &destination->portBits, &from, &to, srcCopy);
  EXPECT_EQ(At(destination, 0, 0)[0], 255);
  EXPECT_EQ(At(destination, 10899, 0)[0], 255);
  EXPECT_EQ(At(destination, 10900, 0)[0], 0);
  EXPECT_EQ(At(destination, 10919, 0)[0], 0);
  DisposeGWorld(source);
  DisposeGWorld(destination);
}

TEST_F(CopyBitsTest, RectanglesOutsideTheirBitmapsAreHarmless) {
  GWorldPtr source = Solid(10, 10, 200);
  GWorldPtr destination = Solid(20, 20, 0);
  SetPort(destination);
  // These overhang the source, lie wholly outside it, match it, have no height (top and bottom
  // both 3) or run backwards (bottom 2 above top 9).
  const Rect sources[] = {{-50, -50, 100, 100}, {5, 5, 30000, 30000}, {-32000, -32000, -31990, -31990},
                          {0, 0, 10, 10},       {3, 3, 3, 9},         {9, 9, 2, 2}};
  const Rect destinations[] = {{0, 0, 20, 20}, {-100, -100, 5000, 5000}, {15, 15, 40, 40},
                               {-10, -10, 1, 1}, {25, 25, 30, 30}};
  // Six sources, five destinations and five modes make 150 copies. No pixels are compared; the
  // copies only have to return without touching memory outside the worlds.
  for (const Rect& s : sources)
    for (const Rect& d : destinations)
      for (int16_t mode : {int16_t(srcCopy), int16_t(srcOr), int16_t(blend), int16_t(transparent), int16_t(kCopyExactMode)})
        CopyBits(&source->portBits, &destination->portBits, &s, &d, mode);
  // Empty or missing bitmaps draw nothing.
  Rect none{0, 0, 0, 0};
  GWorldPtr empty = NewAlphaGWorld(&none);
  Rect r{0, 0, 5, 5};
  CopyBits(&empty->portBits, &destination->portBits, &r, &r, srcCopy);
  CopyBits(&destination->portBits, &empty->portBits, &r, &r, srcCopy);
  SUCCEED();
  for (GWorldPtr w : {source, destination, empty}) DisposeGWorld(w);
}

TEST_F(CopyBitsTest, RecordingStoresDirectPixelsAndSkipsEightBitPorts) {
  GWorldPtr source = Solid(2, 1, 255);
  SetGWorldPixelRGB(source, 0, 0, 10, 20, 30);
  GWorldPtr eight = NewGWorld(2, 1, 8);
  GWorldPtr port = Solid(4, 4, 0);
  SetPort(port);
  Rect frame{0, 0, 4, 4}, r{0, 0, 1, 2};
  PicHandle pic = OpenPicture(&frame);
  CopyBits(&eight->portBits, &port->portBits, &r, &r, srcCopy);
  // While recording, the number at offset 10 is the length reached so far. *pic is read anew at
  // each use because a handle's block can move as the picture grows.
  int32_t afterEight = *reinterpret_cast<int32_t*>(*pic + 10);
  CopyBits(&source->portBits, &port->portBits, &r, &r, srcCopy);
  ClosePicture();
  EXPECT_EQ(afterEight, 62);  // nothing for the 8-bit port
  const uint8_t* p = reinterpret_cast<const uint8_t*>(*pic) + 62;
  EXPECT_EQ(p[0], 0x00);
  EXPECT_EQ(p[1], 0x9A);
  const uint8_t* map = p + 2;
  EXPECT_EQ(map[4] | (map[5] << 8), 8 | 0x8000);  // row bytes: 4 x width, bit 15
  EXPECT_EQ(map[16] | (map[17] << 8), 4);         // pack type
  EXPECT_EQ(map[30] | (map[31] << 8), 16);        // pixel type
  EXPECT_EQ(map[32] | (map[33] << 8), 32);        // pixel size
  EXPECT_EQ(map[34] | (map[35] << 8), 4);         // components
  EXPECT_EQ(map[36] | (map[37] << 8), 8);         // component size
  // The 50 bytes of pixel map are followed by the source rectangle (8), the destination rectangle
  // (8) and the mode (2), so the rows start at map + 68.
  const uint8_t* rows = map + 50 + 18;
  int length = rows[0];  // one byte: row bytes at most 250
  const uint8_t* packed = rows + 1;
  uint8_t planes[8];
  // UnpackBits moves packed past the bytes it has read. The size check at the end relies on this
  // to show that just the two-byte end opcode follows the single row.
  ASSERT_TRUE(UnpackBits(&packed, packed + length, planes, 8));
  const uint8_t expected[8] = {255, 255, 10, 255, 20, 255, 30, 255};  // alpha, red, green, blue
  EXPECT_EQ(std::vector<uint8_t>(planes, planes + 8), std::vector<uint8_t>(expected, expected + 8));
  EXPECT_EQ(packed + 2, reinterpret_cast<const uint8_t*>(*pic) + GetHandleSize(pic));
  DisposeHandle(pic);
  for (GWorldPtr w : {source, eight, port}) DisposeGWorld(w);
}

TEST_F(CopyBitsTest, FreeStandingBitMapsAreRecordedAsBitsRect) {
  GWorldPtr port = Solid(4, 4, 0);
  SetPort(port);
  uint8_t bits[4] = {0xA0, 0x00, 0x40, 0x00};
  BitMap map{reinterpret_cast<uintptr_t>(bits), 2, Rect{0, 0, 2, 16}};
  Rect frame{0, 0, 4, 4}, r{0, 0, 2, 16};
  PicHandle pic = OpenPicture(&frame);
  CopyBits(&map, &port->portBits, &r, &r, srcOr);
  ClosePicture();
  // Numbers take two bytes, low byte first. The rectangles are stored as given, 16 wide although
  // the port is 4, and the rows stay unpacked because two row bytes are below the packing limit of
  // 8.
  const uint8_t expected[] = {0x00, 0x90, 2, 0, 0, 0, 0, 0, 2, 0, 16, 0,  // row bytes, bounds
                              0, 0, 0, 0, 2, 0, 16, 0,                    // source rect
                              0, 0, 0, 0, 2, 0, 16, 0,                    // destination rect
                              1, 0,                                       // mode
                              0xA0, 0x00, 0x40, 0x00};                    // rows, unpacked
  const uint8_t* p = reinterpret_cast<const uint8_t*>(*pic) + 62;
  EXPECT_EQ(std::vector<uint8_t>(p, p + sizeof expected),
            std::vector<uint8_t>(expected, expected + sizeof expected));
  EXPECT_EQ(GetHandleSize(pic), int32_t(62 + sizeof expected + 2));
  DisposeHandle(pic);
  DisposeGWorld(port);
}

// Random rectangles, modes and depths, scales and masks: every copy stays
// inside its bitmaps (the sanitizer build watches the memory).
TEST_F(CopyBitsTest, RandomCopiesStayInsideTheirBitmaps) {
  // The fixed seed repeats the same series of copies from run to run, so a failure can be
  // reproduced.
  std::mt19937 random(1234);
  auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  int16_t savedScale = PixelScale;
  // The scale is 2 only while this one world is made, and is put back before the others are
  // created.
  PixelScale = 2;
  GWorldPtr scaled = NewGWorld(7, 5, 24);
  PixelScale = savedScale;
  GWorldPtr plain = Solid(9, 6, 100);
  GWorldPtr eight = NewGWorld(5, 7, 8);
  GWorldPtr grey = NewBitMapGWorld(6, 3);
  GWorldPtr withAlpha = Solid(8, 8, 30);
  SetGWorldAlpha(withAlpha, 40);
  uint8_t bits[3 * 4] = {0x5A, 0xC3, 0xFF, 0x00, 0x81, 0x7E, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
  // 24 columns by 4 rows fill the 12 bytes exactly. The bounds start at row 2, column 3, so a copy
  // has to subtract that origin to stay inside the array.
  BitMap oneBit{reinterpret_cast<uintptr_t>(bits), 3, Rect{2, 3, 6, 27}};
  GWorldPtr ports[] = {scaled, plain, eight, grey, withAlpha};
  const int16_t modes[] = {srcCopy, srcOr, srcXor, blend, transparent, kCopyExactMode, patCopy};
  for (int i = 0; i < 1500; ++i) {
    GWorldPtr to = ports[pick(0, 4)];
    SetPort(to);
    to->rgbFgColor = RGBColor{uint16_t(pick(0, 65535)), 0, 0};
    // About one copy in six reads the one-bit map. Otherwise source and destination come from the
    // same list and can be the same world, which brings overlapping copies into the run.
    const BitMap* from = pick(0, 5) == 0 ? &oneBit : &ports[pick(0, 4)]->portBits;
    Rect s{int16_t(pick(-20, 20)), int16_t(pick(-20, 30)), 0, 0};
    // Sizes from -2 upwards include empty and reversed rectangles, and the corners can fall
    // outside the bitmaps on either side.
    s.bottom = int16_t(s.top + pick(-2, 40));
    s.right = int16_t(s.left + pick(-2, 40));
    Rect d{int16_t(pick(-30, 20)), int16_t(pick(-30, 20)), 0, 0};
    d.bottom = int16_t(d.top + pick(-2, 60));
    d.right = int16_t(d.left + pick(-2, 60));
    CopyBitsAverageShrink = uint8_t(pick(0, 1));
    CopyBitsSmoothScaling = uint8_t(pick(0, 1));
    CopyBits(from, &to->portBits, &s, &d, modes[pick(0, 6)]);
  }
  for (GWorldPtr w : ports) DisposeGWorld(w);
  SUCCEED();
}

TEST_F(CopyBitsTest, PixelRowsArePackedWithLengthsOfOneOrTwoBytes) {
  // Below 8 row bytes the rows are stored as they are. From 8 up each is packed behind its length,
  // held in one byte up to 250 row bytes and in two beyond, and the cases stand on both sides of
  // these limits.
  const struct {
    int32_t rowBytes;
    int countBytes;  // 0: stored unpacked
  } cases[] = {{4, 0}, {7, 0}, {8, 1}, {250, 1}, {251, 2}, {1000, 2}};
  for (const auto& c : cases) {
    std::vector<uint8_t> rows(size_t(c.rowBytes) * 3);
    // Three equal bytes followed by four different ones (9, 9, 9, 3, 4, 5, 6, 9 and so on) give
    // the packer both repeats and literal stretches.
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t(i % 7 < 3 ? 9 : i);
    int32_t length = 0;
    Ptr data = RecordPixelRows(rows.data(), c.rowBytes, c.rowBytes, 3, &length);
    ASSERT_NE(data, nullptr);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(data);
    const uint8_t* end = p + length;
    for (int row = 0; row < 3; ++row) {
      std::vector<uint8_t> out(size_t(c.rowBytes));
      if (c.countBytes == 0) {
        std::memcpy(out.data(), p, out.size());
        p += c.rowBytes;
      } else {
        int n = c.countBytes == 1 ? p[0] : (p[0] << 8) | p[1];  // big-endian
        p += c.countBytes;
        const uint8_t* packed = p;
        ASSERT_TRUE(UnpackBits(&packed, p + n, out.data(), c.rowBytes)) << c.rowBytes;
        // The stored length must match the packed bytes exactly, since a reader needs it to find
        // the next row.
        EXPECT_EQ(packed, p + n);
        p += n;
      }
      EXPECT_TRUE(std::equal(out.begin(), out.end(), rows.begin() + row * c.rowBytes))
          << c.rowBytes << " row " << row;
    }
    // Nothing may follow the last row: the reported length covers the three rows and their counts
    // and no padding. The block is the caller's to free.
    EXPECT_EQ(p, end);
    DisposePtr(data);
  }
}

}  // namespace copybits_modes_test
