// Pictures of older files: 24-bit direct images gain an alpha plane, the
// layer's own images and pictures without direct images stay as they are.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/toolbox_core/memory_test_support.h"
#include "tests/toolbox_graphics/colors_test_palette.h"

namespace pictures_old_format_test {

std::vector<uint8_t> Version2(const std::vector<uint8_t>& ops) {
  std::vector<uint8_t> p = {0, 0, 0, 0, 0, 0, 0, 2, 0, 3, 0x00, 0x11, 0x02, 0xFF, 0x0C, 0x00};
  p.insert(p.end(), 24, 0);
  p.insert(p.end(), ops.begin(), ops.end());
  if (p.size() & 1) p.push_back(0);
  p.push_back(0x00);
  p.push_back(0xFF);
  p[0] = uint8_t(p.size() >> 8);
  p[1] = uint8_t(p.size());
  return p;
}

// DirectBitsRect of a 3 x 2 image of the pixel size and type given; rows
// of three planes (red, green, blue) packed as one literal run.
std::vector<uint8_t> DirectImage(uint8_t pixelSize, uint8_t pixelType) {
  std::vector<uint8_t> ops = {0x00, 0x9A, 0, 0, 0, 0,                     // base address
                              0x80, 9, 0, 0, 0, 0, 0, 2, 0, 3,            // row bytes, bounds
                              0, 0, 0, 4, 0, 0, 0, 0,                     // version, pack type 4
                              0, 0x48, 0, 0, 0, 0x48, 0, 0,               // 72 dpi
                              0, pixelType, 0, pixelSize, 0, 3, 0, 8,     // type, size, 3 x 8
                              0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              0, 0, 0, 0, 0, 2, 0, 3, 0, 0, 0, 0, 0, 2, 0, 3, 0, 0};  // rects, mode
  for (int row = 0; row < 2; ++row) {
    ops.insert(ops.end(), {10, 8});
    for (int plane = 0; plane < 3; ++plane)
      for (int x = 0; x < 3; ++x) ops.push_back(uint8_t(plane * 80 + x * 20 + row * 5));
  }
  return Version2(ops);
}

Handle HandleOf(const std::vector<uint8_t>& bytes) {
  Handle h = NewHandle(Size(bytes.size()));
  std::memcpy(*h, bytes.data(), bytes.size());
  return h;
}

std::vector<uint8_t> BytesOf(Handle h) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(*h);
  return std::vector<uint8_t>(p, p + GetHandleSize(h));
}

int Word(const std::vector<uint8_t>& p, size_t at) { return (p[at] << 8) | p[at + 1]; }

class OldPictures : public ::testing::Test {
 protected:
  void SetUp() override { PrepareGraphics(); }
};

TEST_F(OldPictures, TwentyFourBitImageGainsAnAlphaPlane) {
  std::vector<uint8_t> before = DirectImage(24, 0);
  Handle pic = HandleOf(before);
  ASSERT_EQ(ConvertPictureFromOldFormat(pic), 1);
  std::vector<uint8_t> after = BytesOf(pic);
  EXPECT_EQ(Word(after, 0), Word(before, 0));  // the size word keeps its value
  const size_t header = 42;                    // after the opcode word at 40
  EXPECT_EQ(Word(after, header + 4), 0x8000 | 12);  // row bytes 4 x width
  EXPECT_EQ(Word(after, header + 16), 4);           // pack type
  EXPECT_EQ(Word(after, header + 30), 16);          // pixel type
  EXPECT_EQ(Word(after, header + 32), 32);          // pixel size
  EXPECT_EQ(Word(after, header + 34), 4);           // components
  size_t rows = header + 50 + 18;
  for (int row = 0; row < 2; ++row) {
    uint8_t count = after[rows];
    const uint8_t* src = after.data() + rows + 1;
    uint8_t unpacked[12];
    ASSERT_TRUE(UnpackBits(&src, after.data() + rows + 1 + count, unpacked, 12));
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(unpacked[x], 255);
      EXPECT_EQ(unpacked[3 + x], x * 20 + row * 5);
      EXPECT_EQ(unpacked[9 + x], 160 + x * 20 + row * 5);
    }
    rows += 1 + count;
  }
  EXPECT_EQ(Word(after, rows + (rows & 1)), opEndPic);
  PictInfo info{};
  EXPECT_EQ(GetPictInfo(pic, &info), 0);
  DisposeHandle(pic);
}

TEST_F(OldPictures, PicturesWithNothingToConvertStayAsTheyAre) {
  MessageCapture messages;
  std::vector<uint8_t> badVersion = Version2({0x00, 0x31, 0, 0, 0, 0, 0, 2, 0, 3});
  badVersion[13] = 0x01;
  std::vector<uint8_t> cut = DirectImage(24, 0);
  cut.resize(cut.size() - 8);
  const std::vector<uint8_t> cases[] = {
      Version2({0x00, 0x31, 0, 0, 0, 0, 0, 2, 0, 3}),  // vector drawing only
      DirectImage(32, 16),                             // already the layer's form
      DirectImage(16, 0),                              // below 24 bits
      badVersion,
      cut,                                             // never reaches the end
  };
  for (const auto& bytes : cases) {
    Handle pic = HandleOf(bytes);
    EXPECT_EQ(ConvertPictureFromOldFormat(pic), 0);
    EXPECT_EQ(BytesOf(pic), bytes);
    DisposeHandle(pic);
  }
  std::lock_guard<std::mutex> guard(MessageCapture::mutex);
  ASSERT_EQ(MessageCapture::alerts.size(), 1u);
  EXPECT_EQ(MessageCapture::alerts[0], "PICT 2: Bad version");
}

TEST_F(OldPictures, ConvertedPicturePlaysLikeTheOriginal) {
  GrafPtr saved = GetPort();
  GWorldPtr a = NewGWorld(3, 2, 24), b = NewGWorld(3, 2, 24);
  Handle original = HandleOf(DirectImage(24, 0));
  Handle converted = HandleOf(DirectImage(24, 0));
  ASSERT_EQ(ConvertPictureFromOldFormat(converted), 1);
  Rect all{0, 0, 2, 3};
  SetPort(a);
  DrawPicture(original, &all);
  SetPort(b);
  DrawPicture(converted, &all);
  for (int16_t v = 0; v < 2; ++v) {
    for (int16_t h = 0; h < 3; ++h) {
      RGBColor ca{}, cb{};
      SetPort(a);
      GetPortPixel(h, v, &ca);
      SetPort(b);
      GetPortPixel(h, v, &cb);
      EXPECT_EQ(ca.red, cb.red);
      EXPECT_EQ(ca.blue, cb.blue);
      EXPECT_EQ(cb.green >> 8, h * 20 + v * 5 + 80);
    }
  }
  SetPort(saved);
  DisposeGWorld(a);
  DisposeGWorld(b);
  DisposeHandle(original);
  DisposeHandle(converted);
}

}  // namespace pictures_old_format_test
