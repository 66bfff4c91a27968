// Handle compression: round trips, the empty stream, refusal of bad,
// truncated and oversized streams, and appending handles.
#include <gtest/gtest.h>

#include <random>

#include "tests/toolbox_graphics/images_test_support.h"

namespace images_handle_compression_test {

using namespace images_test;

// The same seed gives the same bytes on every platform, because the standard fixes the sequence of
// mt19937; the low eight bits of each number are kept.
std::vector<uint8_t> Random(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = uint8_t(rng());
  return v;
}

TEST(HandleCompression, RoundTripGivesBackTheBytes) {
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"one byte", {42}},
      {"text", std::vector<uint8_t>(100, 'a')},
      {"a megabyte of zeros", std::vector<uint8_t>(1 << 20, 0)},
      // Incompressible data grows; the output must still have room for it.
      {"8 MB of noise", Random(8 << 20, 7)},
  };
  for (const auto& c : cases) {
    Handle packed = CompressHandle(HandleOf(c.bytes));
    ASSERT_NE(packed, nullptr) << c.name;
    // The bytes are copied out before packed goes to ZipDecodeHandle, after which the test treats
    // that handle as spent and disposes only of the result. CompressHandle is given its source on
    // the same terms.
    std::vector<uint8_t> stream = BytesOf(packed);
    // A zlib stream has two bytes of header and four of checksum, and the next lines read the
    // first two.
    ASSERT_GE(stream.size(), 6u);
    EXPECT_EQ(stream[0] & 0x0F, 8) << c.name;  // deflate
    // zlib chooses the second byte so that the two, read as a big-endian number, divide by 31:
    // 0x789C is 30876, or 996 times 31.
    EXPECT_EQ(((stream[0] << 8) | stream[1]) % 31, 0) << c.name;
    Handle unpacked = ZipDecodeHandle(packed);
    ASSERT_NE(unpacked, nullptr) << c.name;
    EXPECT_TRUE(BytesOf(unpacked) == c.bytes) << c.name;
    DisposeHandleGuarded(unpacked);
  }
}

// The eight bytes are two of header, two for an empty block (ten bits, padded) and four of
// checksum. Decoding them must give a handle of size 0 and not null, which would mean a refusal.
TEST(HandleCompression, EmptyHandleGivesTheEightByteEmptyStream) {
  Handle packed = CompressHandle(NewHandleGuarded(0));
  ASSERT_NE(packed, nullptr);
  EXPECT_EQ(GetHandleSize(packed), 8);
  Handle unpacked = ZipDecodeHandle(packed);
  ASSERT_NE(unpacked, nullptr);
  EXPECT_EQ(GetHandleSize(unpacked), 0);
  DisposeHandleGuarded(unpacked);
}

TEST(HandleCompression, BadStreamsAreRefusedWithTheirCode) {
  std::vector<uint8_t> good = BytesOf(CompressHandle(HandleOf(std::vector<uint8_t>(5000, 'x'))));
  std::vector<uint8_t> badChecksum = good;
  // Changes one bit of the Adler-32 at the end, so the data inflates in full and only the final
  // comparison fails.
  badChecksum.back() ^= 1;
  // The codes are zlib's own: -3 for bad data, -5 when the input runs out before the stream ends.
  // In "hello!!!" the first byte, 0x68, does name deflate, but 0x6865 leaves 3 when divided by 31,
  // so the header is refused.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {
      {"not zlib", {'h', 'e', 'l', 'l', 'o', '!', '!', '!'}, "ZipDecodeHandle err -3\n"},
      {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2),
       "ZipDecodeHandle err -5\n"},
      {"bad checksum", badChecksum, "ZipDecodeHandle err -3\n"},
      {"empty", {}, "ZipDecodeHandle err -5\n"},
  };
  for (const auto& c : cases) {
    // The null result is the same for each failure, so the code can be told only from the line
    // printed to standard output.
    testing::internal::CaptureStdout();
    Handle result = ZipDecodeHandle(HandleOf(c.bytes));
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, nullptr) << c.name;
    EXPECT_EQ(printed, c.message) << c.name;
  }
}

TEST(HandleCompression, LimitedDecodeRefusesAStreamThatInflatesPastTheLimit) {
  std::vector<uint8_t> bytes(100000, 0);
  Handle packed = CompressHandle(HandleOf(bytes));
  std::vector<uint8_t> stream = BytesOf(packed);
  testing::internal::CaptureStdout();
  // One byte below the inflated size must fail, while the exact size further down must pass: the
  // limit is inclusive.
  EXPECT_EQ(ZipDecodeHandleLimited(packed, 99999), nullptr);
  testing::internal::GetCapturedStdout();
  // Built afresh from the saved bytes, because packed counts as spent even though decoding it was
  // refused.
  Handle exact = ZipDecodeHandleLimited(HandleOf(stream), 100000);
  ASSERT_NE(exact, nullptr);
  EXPECT_EQ(GetHandleSize(exact), 100000);
  DisposeHandleGuarded(exact);
}

TEST(HandleCompression, AppendAndDisposeAppendsTheSource) {
  Handle destination = HandleOf({1, 2});
  // The destination grows under the same handle, so the variable stays valid, and the source is
  // not touched again here. A null source, tried next, must leave the five bytes as they are.
  AppendAndDisposeHandle(HandleOf({3, 4, 5}), destination);
  EXPECT_EQ(BytesOf(destination), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  AppendAndDisposeHandle(nullptr, destination);
  EXPECT_EQ(GetHandleSize(destination), 5);
  DisposeHandleGuarded(destination);
}

}  // namespace images_handle_compression_test
