// Rice coding of spectrum integers: the bit cost of each value, the choice
// of the parameter, the raw block and the layout of a coded block.
#include "audio/voice/rice_spectra.h"

#include <climits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace rice_spectra_test {

uint32_t LengthField(Handle block) {
  const uint8_t* b = reinterpret_cast<const uint8_t*>(*block);
  return static_cast<uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
}

std::vector<int32_t> RoundTrip(const std::vector<int32_t>& values) {
  Handle block = RiceEncodeSpectrum(values.data(), static_cast<int32_t>(values.size()));
  EXPECT_NE(block, nullptr);
  std::vector<int32_t> back(values.size(), 12345);
  if (!block) return back;
  EXPECT_EQ(LengthField(block) + 4, static_cast<uint32_t>(GetHandleSize(block)));
  EXPECT_TRUE(RiceDecodeSpectrum(back.data(), reinterpret_cast<const uint8_t*>(*block) + 4,
                                 static_cast<size_t>(GetHandleSize(block)) - 4, static_cast<int32_t>(back.size())));
  DisposeHandle(block);
  return back;
}

TEST(RiceSpectra, BitsOfSingleValues) {
  const struct {
    int32_t value;
    int k;
    uint64_t bits;
  } cases[] = {
      {0, 1, 2},   // one zero-bit, one data bit
      {1, 1, 4},   // d = 2: two groups
      {-1, 1, 4},  // d = 3
      {2, 1, 6},   // d = 4: three groups
      {0, 5, 6},
      {-2, 3, 4},              // d = 5 fits one group of 3
      {INT32_MAX, 1, 32 + 32},  // 32 groups, the data capped at 32 bits
      {INT32_MAX, 31, 2 + 32},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RiceSpectrumBits(&c.value, 1, c.k), c.bits) << c.value << " k=" << c.k;
  }
}

TEST(RiceSpectra, ZerosCodeWithTheSmallestParameter) {
  const std::vector<int32_t> zeros(10, 0);
  Handle block = RiceEncodeSpectrum(zeros.data(), 10);
  ASSERT_NE(block, nullptr);
  const uint8_t* b = reinterpret_cast<const uint8_t*>(*block);
  EXPECT_EQ(b[4], 1);  // k
  // 20 bits: 3 bit bytes, all zero.
  EXPECT_EQ(GetHandleSize(block), 5 + 3);
  EXPECT_EQ(LengthField(block), 4u);
  for (int i = 5; i < 8; ++i) EXPECT_EQ(b[i], 0);
  DisposeHandle(block);
}

TEST(RiceSpectra, CodedBlocksBitByBit) {
  const struct {
    std::vector<int32_t> values;
    int k;
    std::vector<uint8_t> bits;
  } cases[] = {
      // 10 10 | 10 11 | 0 0 | 0 0: 12 bits; k = 2 costs 12 too, ties keep 1.
      {{1, -1, 0, 0}, 1, {0xAB, 0x00}},
      // 0 10 | 0 10 | 10 0100: 12 bits; k = 3 ties, k = 1 costs 14.
      {{1, 1, 2}, 2, {0x4A, 0x40}},
      // 110 110 | 0 0 | 0 0: 10 bits.
      {{3, 0, 0}, 1, {0xD8, 0x00}},
      // 10 1000 | 0 00 | 0 10: 12 bits; k = 1 costs 14, k = 3 16.
      {{4, 0, 1}, 2, {0xA0, 0x20}},
      // One value of 13 bits at k = 12: 0 101110111000, padded with three
      // zero bits; the length field is 3.
      {{1500}, 12, {0x5D, 0xC0}},
  };
  for (const auto& c : cases) {
    Handle block = RiceEncodeSpectrum(c.values.data(), static_cast<int32_t>(c.values.size()));
    ASSERT_NE(block, nullptr);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(*block);
    EXPECT_EQ(b[4], c.k);
    ASSERT_EQ(static_cast<size_t>(GetHandleSize(block)), 5 + c.bits.size());
    EXPECT_EQ(LengthField(block), 1 + c.bits.size());
    for (size_t i = 0; i < c.bits.size(); ++i) {
      EXPECT_EQ(b[5 + i], c.bits[i]) << "byte " << i << " k=" << c.k;
    }
    DisposeHandle(block);
    EXPECT_EQ(RoundTrip(c.values), c.values);
  }
}

TEST(RiceSpectra, LargeValuesMakeARawBlock) {
  const struct {
    std::vector<int32_t> values;
  } cases[] = {
      {{1 << 29, -(1 << 29), INT32_MAX, INT32_MIN}},
      {{INT32_MIN}},  // no k can code it: kept whole
      {{-(1 << 30), 1 << 30, 3 << 29}},
  };
  for (const auto& c : cases) {
    const int32_t count = static_cast<int32_t>(c.values.size());
    Handle block = RiceEncodeSpectrum(c.values.data(), count);
    ASSERT_NE(block, nullptr);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(*block);
    EXPECT_EQ(b[4], 0);
    EXPECT_EQ(LengthField(block), static_cast<uint32_t>(count) * 4 + 1);
    EXPECT_EQ(b[5], static_cast<uint8_t>(static_cast<uint32_t>(c.values[0]) >> 24));  // big-endian
    DisposeHandle(block);
    EXPECT_EQ(RoundTrip(c.values), c.values);
  }
}

TEST(RiceSpectra, RandomVectorsComeBack) {
  std::mt19937 random(140);
  for (int round = 0; round < 200; ++round) {
    const int count = static_cast<int>(random() % 64);
    const int spread = 1 << (random() % 31);
    std::vector<int32_t> values(static_cast<size_t>(count));
    for (int32_t& v : values) v = static_cast<int32_t>(random() % (2u * spread + 1)) - spread;
    if (count > 0 && round % 7 == 0) values[0] = INT32_MIN;  // forces the raw form
    EXPECT_EQ(RoundTrip(values), values) << "round " << round;
  }
}

TEST(RiceSpectra, ShortBlocksDoNotDecode) {
  const std::vector<int32_t> values = {5, -7, 300, 0, 1};
  Handle block = RiceEncodeSpectrum(values.data(), 5);
  ASSERT_NE(block, nullptr);
  const uint8_t* data = reinterpret_cast<const uint8_t*>(*block) + 4;
  const size_t size = static_cast<size_t>(GetHandleSize(block)) - 4;
  std::vector<int32_t> back(5);
  for (size_t cut = 0; cut < size; ++cut) {
    EXPECT_FALSE(RiceDecodeSpectrum(back.data(), data, cut, 5)) << cut;
  }
  // A parameter past 31 and a run of ones longer than any value are refused.
  const uint8_t badParameter[] = {32, 0, 0};
  EXPECT_FALSE(RiceDecodeSpectrum(back.data(), badParameter, sizeof badParameter, 1));
  const uint8_t ones[] = {1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_FALSE(RiceDecodeSpectrum(back.data(), ones, sizeof ones, 1));
  // Nothing to decode.
  EXPECT_TRUE(RiceDecodeSpectrum(back.data(), data, 0, 0));
  DisposeHandle(block);
}

}  // namespace rice_spectra_test
