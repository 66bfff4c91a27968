// The GlyphOutline writer: the value encoding, the byte layout of items,
// the comparison of two streams and the key that streams comparing equal
// share.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "pdfcapture/outlines/glyph_outline.h"

namespace glyph_outline_writer_test {

// Builds outline streams item by item in a growing handle and holds them against bytes worked out
// by hand. The writing functions append to the handle; sizing, comparing and keying read a plain
// pointer and length, so those tests can also use streams typed as byte arrays. Stream helpers
// return a copy of the handle's contents, taken before the handle is disposed of. Whatever reads a
// stream walks it from opcode to opcode, so a wrong item size would throw off what follows it.
std::vector<uint8_t> Bytes(Handle h) {
  const auto* p = reinterpret_cast<const uint8_t*>(*h);
  return std::vector<uint8_t>(p, p + GetHandleSize(h));
}

// Owns one outline for a scope, so a failing ASSERT that leaves the test early still disposes of
// the handle. It must not be copied: both copies would dispose of the same handle.
struct OutlineHandle {
  Handle h = NewGlyphOutline();
  ~OutlineHandle() { DisposeHandle(h); }
};

// A value is stored as thousandths in four bytes, high byte first: 2.5 becomes 2500, which is
// 0x09C4. The fraction beyond thousandths is dropped toward zero, values out of range stop at the
// limits of int32_t, and NaN becomes 0.
TEST(GlyphOutlineValues, EncodingTable) {
  struct Case {
    float value;
    int32_t stored;
    uint8_t bytes[4];
  };
  const Case cases[] = {
      {0.0f, 0, {0x00, 0x00, 0x00, 0x00}},
      {0.0004f, 0, {0x00, 0x00, 0x00, 0x00}},
      {-0.0004f, 0, {0x00, 0x00, 0x00, 0x00}},
      {1.0f, 1000, {0x00, 0x00, 0x03, 0xE8}},
      {2.5f, 2500, {0x00, 0x00, 0x09, 0xC4}},
      {-2.5f, -2500, {0xFF, 0xFF, 0xF6, 0x3C}},
      {0.0019f, 1, {0x00, 0x00, 0x00, 0x01}},     // truncated, not rounded
      {-0.0019f, -1, {0xFF, 0xFF, 0xFF, 0xFF}},   // toward zero
      {1e12f, std::numeric_limits<int32_t>::max(), {0x7F, 0xFF, 0xFF, 0xFF}},
      {-1e12f, std::numeric_limits<int32_t>::min(), {0x80, 0x00, 0x00, 0x00}},
      {std::nanf(""), 0, {0x00, 0x00, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(OutlineValueFromFloat(c.value), c.stored);
    // A fresh outline per case, so the handle holds just the four bytes of this value.
    OutlineHandle outline;
    ASSERT_TRUE(PutOutlineValue(outline.h, c.value));
    EXPECT_EQ(Bytes(outline.h), std::vector<uint8_t>(c.bytes, c.bytes + 4));
    // Reads the expected bytes, not the written ones, so a mistake shared by writer and reader
    // cannot cancel out.
    EXPECT_EQ(LoadOutlineValue(c.bytes), c.stored);
  }
}

// Native integers have the opposite byte order to values and no scale: 16 is stored as 16, 0, 0,
// 0.
TEST(GlyphOutlineValues, NativeIntegersAreLittleEndian) {
  uint8_t bytes[4];
  StoreOutlineNativeInteger(bytes, 16);
  const uint8_t expected[4] = {16, 0, 0, 0};
  EXPECT_EQ(std::memcmp(bytes, expected, 4), 0);
  StoreOutlineNativeInteger(bytes, -2);
  EXPECT_EQ(LoadOutlineNativeInteger(bytes), -2);
}

// Values are scaled and native integers are not: the line's 1.5 is stored as 1500 (0x05DC) and -2
// as -2000 (0xFFFFF830), and the integers 1 and 2 of the line setup become 1000 and 2000. The
// image's width, height and data length stay plain little-endian integers around a single polarity
// byte.
TEST(GlyphOutlineWriter, ItemLayouts) {
  OutlineHandle outline;
  const float line[2] = {1.5f, -2.0f};
  ASSERT_TRUE(PutOutlineModeOp(outline.h, GlyphOp::OPENPATH, 2));
  ASSERT_TRUE(PutOutlineOp(outline.h, GlyphOp::RLINETO, line, 2));
  ASSERT_TRUE(PutOutlineLineSetup(outline.h, 0.5f, 1, 2));
  const uint8_t mask[2] = {0x80, 0x01};
  ASSERT_TRUE(PutOutlineImage(outline.h, 16, 1, 1, mask, 2));
  ASSERT_TRUE(PutOutlineModeOp(outline.h, GlyphOp::CLOSEPATH, 2));
  ASSERT_TRUE(PutOutlineEnd(outline.h));
  const std::vector<uint8_t> expected = {
      34, 2,
      5, 0x00, 0x00, 0x05, 0xDC, 0xFF, 0xFF, 0xF8, 0x30,
      32, 0x00, 0x00, 0x01, 0xF4, 0x00, 0x00, 0x03, 0xE8, 0x00, 0x00, 0x07, 0xD0,
      35, 16, 0, 0, 0, 1, 0, 0, 0, 1, 2, 0, 0, 0, 0x80, 0x01,
      9, 2,
      255};
  EXPECT_EQ(Bytes(outline.h), expected);

  // Every item's size is known from its opcode.
  const std::vector<uint8_t> bytes = Bytes(outline.h);
  // The image takes 1 + 4 + 4 + 1 + 4 bytes of header and 2 of data, 16 together; the six sizes
  // add up to 43.
  const size_t sizes[] = {2, 9, 13, 16, 2, 1};
  size_t at = 0;
  for (size_t size : sizes) {
    // The reader gets what is left of the stream, not the item's length, so it has to find the
    // size by itself.
    EXPECT_EQ(OutlineItemSize(bytes.data() + at, bytes.size() - at), size);
    at += size;
  }
  EXPECT_EQ(at, bytes.size());
}

// A refused item must leave no opcode behind, since a reader would take the next item's bytes for
// its operands. Refused here are seven values for a curve whose item has room for six, an image
// length without data, a negative length and a null handle.
TEST(GlyphOutlineWriter, RefusesWithoutChangingTheStream) {
  OutlineHandle outline;
  const float values[7] = {};
  EXPECT_FALSE(PutOutlineOp(outline.h, GlyphOp::RRCURVETO, values, 7));
  EXPECT_FALSE(PutOutlineImage(outline.h, 8, 8, 0, nullptr, 8));
  EXPECT_FALSE(PutOutlineImage(outline.h, 8, 8, 0, nullptr, -1));
  EXPECT_FALSE(PutOutlineEnd(nullptr));
  EXPECT_EQ(GetHandleSize(outline.h), 0);
}

// Every opcode: the known ones take exactly their size and not one byte
// less, every other opcode is unknown however many bytes follow.
TEST(GlyphOutlineWriter, ItemSizeOfEveryOpcode) {
  // Sizes include the opcode. A stem item has a count byte and that many four-byte values, so
  // three stems make 2 + 12 = 14; an image has 14 bytes of header before its data.
  const struct {
    uint8_t opcode;
    size_t size;
  } known[] = {
      {GlyphOp::HSTEM, 2 + 3 * 4}, {GlyphOp::VSTEM, 2 + 3 * 4}, {GlyphOp::VMOVETO, 5},
      {GlyphOp::RLINETO, 9},       {GlyphOp::HLINETO, 5},       {GlyphOp::VLINETO, 5},
      {GlyphOp::RRCURVETO, 25},    {GlyphOp::CLOSEPATH, 2},     {GlyphOp::SEAC, 21},
      {GlyphOp::HSBW, 9},          {GlyphOp::ENDCHAR, 1},       {GlyphOp::SBW, 17},
      {GlyphOp::RMOVETO, 9},       {GlyphOp::HMOVETO, 5},       {GlyphOp::VHCURVETO, 17},
      {GlyphOp::HVCURVETO, 17},    {GlyphOp::LINESETUP, 13},    {GlyphOp::RLINETOOFFCURVE, 9},
      {GlyphOp::OPENPATH, 2},      {GlyphOp::IMAGE, 14 + 3},    {GlyphOp::END, 1},
  };
  std::vector<uint8_t> item(64, 0);
  item[1] = 3;   // stem count
  // The length is little-endian at offsets 10 to 13, so its low byte alone sets it to 3. For other
  // opcodes this byte is just part of an operand or unused.
  item[10] = 3;  // IMAGE data length
  for (int opcode = 0; opcode < 256; ++opcode) {
    item[0] = static_cast<uint8_t>(opcode);
    size_t expected = 0;
    // An opcode missing from the table keeps 0, which is also the answer for an unknown item.
    for (const auto& k : known)
      if (k.opcode == opcode) expected = k.size;
    SCOPED_TRACE(opcode);
    EXPECT_EQ(OutlineItemSize(item.data(), item.size()), expected);
    if (expected == 0) continue;
    EXPECT_EQ(OutlineItemSize(item.data(), expected), expected);
    // For the one-byte items this passes a length of 0.
    EXPECT_EQ(OutlineItemSize(item.data(), expected - 1), 0u);
  }
  // The loop has left opcode 255, a valid END, in the buffer, so only the length of 0 can cause
  // the refusal.
  EXPECT_EQ(OutlineItemSize(item.data(), 0), 0u);
}

TEST(GlyphOutlineWriter, ItemSizeRejectsTruncatedAndUnknownItems) {
  const uint8_t line[] = {GlyphOp::RLINETO, 0, 0, 0, 0, 0, 0, 0};  // one byte short
  EXPECT_EQ(OutlineItemSize(line, sizeof line), 0u);
  const uint8_t unknown[] = {0, 255};
  EXPECT_EQ(OutlineItemSize(unknown, sizeof unknown), 0u);
  // The length reads as 2147483647; adding the 14 header bytes to it in 32 bits would overflow, so
  // the check has to hold for such a sum too.
  const uint8_t image[] = {GlyphOp::IMAGE, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F};
  EXPECT_EQ(OutlineItemSize(image, sizeof image), 0u);  // length past the end
  // The same header with a length of -1, which must not pass as a huge unsigned size or shorten
  // the item.
  const uint8_t negative[] = {GlyphOp::IMAGE, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(OutlineItemSize(negative, sizeof negative), 0u);
  // Two values need 2 + 8 = 10 bytes and nine are given.
  const uint8_t hints[] = {GlyphOp::HSTEM, 2, 0, 0, 0, 1, 0, 0, 0};  // second value missing
  EXPECT_EQ(OutlineItemSize(hints, sizeof hints), 0u);
}

// Gives 2 + 9 + 1 = 12 bytes: open path, one line, END. The last byte is the END that other tests
// remove with pop_back.
std::vector<uint8_t> LineStream(float dx, uint8_t mode = 1) {
  OutlineHandle outline;
  const float line[2] = {dx, 3.0f};
  PutOutlineModeOp(outline.h, GlyphOp::OPENPATH, mode);
  PutOutlineOp(outline.h, GlyphOp::RLINETO, line, 2);
  PutOutlineEnd(outline.h);
  return Bytes(outline.h);
}

bool Same(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  return CompareGlyphOutlines(a.data(), a.size(), b.data(), b.size());
}

// One unit is 1000 in stored form, so 10 and 10.9 differ by 900 and match, while 11.1 and 8.9 are
// 1100 away on either side. The line's second value is the same throughout.
TEST(GlyphOutlineCompare, ValuesWithinOneUnitMatch) {
  struct Case {
    float dxA, dxB;
    bool same;
  };
  const Case cases[] = {
      {10.0f, 10.0f, true},
      {10.0f, 10.9f, true},
      {10.0f, 11.1f, false},
      {10.0f, 8.9f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dxA << " vs " << c.dxB);
    EXPECT_EQ(Same(LineStream(c.dxA), LineStream(c.dxB)), c.same);
  }
}

TEST(GlyphOutlineCompare, ModesOpcodesAndEndsMustAgree) {
  EXPECT_FALSE(Same(LineStream(10, 1), LineStream(10, 0)));
  const std::vector<uint8_t> end = {GlyphOp::END};
  EXPECT_TRUE(Same(end, end));
  EXPECT_FALSE(Same(end, LineStream(10)));
  std::vector<uint8_t> unterminated = LineStream(10);
  unterminated.pop_back();
  // Without END a stream does not even match itself: equality needs both sides to reach their end.
  EXPECT_FALSE(Same(unterminated, unterminated));
  EXPECT_FALSE(CompareGlyphOutlines(nullptr, 0, end.data(), end.size()));
}

TEST(GlyphOutlineCompare, ImagesNeedIdenticalData) {
  auto image = [](uint8_t byte, int32_t width) {
    OutlineHandle outline;
    const uint8_t data[2] = {byte, 0};
    PutOutlineImage(outline.h, width, 2, 1, data, 2);
    PutOutlineEnd(outline.h);
    return Bytes(outline.h);
  };
  EXPECT_TRUE(Same(image(0x80, 8), image(0x80, 8)));
  EXPECT_FALSE(Same(image(0x80, 8), image(0x81, 8)));
  // Widths 8 and 7 differ by only 1, yet the tolerance for values does not extend to an image's
  // integers.
  EXPECT_FALSE(Same(image(0x80, 8), image(0x80, 7)));
}

// A search by key finds every stream that compares equal: such streams
// always share their key, whatever their values.
TEST(GlyphOutlineShapeKey, StreamsThatCompareEqualShareTheirKey) {
  auto items = [](std::vector<uint8_t> bytes) {
    bytes.push_back(GlyphOp::END);
    return bytes;
  };
  auto image = [](uint8_t byte) {
    OutlineHandle outline;
    const uint8_t data[2] = {byte, 0};
    PutOutlineImage(outline.h, 8, 2, 1, data, 2);
    PutOutlineEnd(outline.h);
    return Bytes(outline.h);
  };
  std::vector<uint8_t> tail = LineStream(10);
  // Two bytes behind END, which neither the comparison nor the key may take in.
  tail.insert(tail.end(), {0x0e, 0x0f});
  struct Case {
    const char* what;
    std::vector<uint8_t> a, b;
    bool same;
    bool sameKey;
  };
  // The hint values are 1 and 2313, far more than one unit apart, and still match: the comparison
  // passes over hint values and SEAC operands, so the key must leave them out too. Modes, stem
  // counts and image data count in both.
  const Case cases[] = {
      {"values within one unit", LineStream(10), LineStream(10.9f), true, true},
      {"values further apart", LineStream(10), LineStream(12), false, true},
      {"bytes after END", LineStream(10), tail, true, true},
      {"hint values", items({GlyphOp::HSTEM, 1, 0, 0, 0, 1}), items({GlyphOp::HSTEM, 1, 0, 0, 9, 9}), true, true},
      {"SEAC operands", items({GlyphOp::SEAC, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 5}),
       items({GlyphOp::SEAC, 9, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 5}), true, true},
      {"modes", LineStream(10, 1), LineStream(10, 0), false, false},
      {"stem counts", items({GlyphOp::HSTEM, 1, 0, 0, 0, 1}),
       items({GlyphOp::HSTEM, 2, 0, 0, 0, 1, 0, 0, 0, 2}), false, false},
      {"image data", image(0x80), image(0x81), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Same(c.a, c.b), c.same);
    uint64_t keyA = 0, keyB = 0;
    // Must succeed before the keys are compared: both start at 0, so two failures would look like
    // a shared key.
    ASSERT_TRUE(GlyphOutlineShapeKey(c.a.data(), c.a.size(), &keyA));
    ASSERT_TRUE(GlyphOutlineShapeKey(c.b.data(), c.b.size(), &keyB));
    EXPECT_EQ(keyA == keyB, c.sameKey);
  }
}

TEST(GlyphOutlineShapeKey, AStreamThatNeverEndsHasNone) {
  std::vector<uint8_t> unterminated = LineStream(10);
  unterminated.pop_back();
  // The END here is out of reach, because opcode 0 has no known size to step over.
  const std::vector<uint8_t> unknown = {0, GlyphOp::END};
  uint64_t key = 0;
  EXPECT_FALSE(GlyphOutlineShapeKey(unterminated.data(), unterminated.size(), &key));
  EXPECT_FALSE(GlyphOutlineShapeKey(unknown.data(), unknown.size(), &key));
  EXPECT_FALSE(GlyphOutlineShapeKey(nullptr, 0, &key));
}

}  // namespace glyph_outline_writer_test
