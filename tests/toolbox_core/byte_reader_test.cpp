// The bounded byte reader: fields of both byte orders, and the one failure
// convention (0 or null, nothing read, position kept, the failure sticks).
#include "toolbox/core/byte_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace byte_reader_test {

// Eight bytes, no two alike, so a wrong offset or byte order gives a wrong value. The tests run
// ByteReader over them: sequential fields, moves, size checks, parts and fields at an offset. Each
// checks the value together with ok() and position(), because a failed read returns 0 or null,
// which valid data can also give. Most tests build a new reader for each case, since the failure
// mark stays once set.
const std::vector<uint8_t> kBytes = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};

// One kind of field: how to read it, its value when read from the second byte, and how many bytes
// it takes. Both parameterised tests use the same table.
struct FieldCase {
  const char* name;
  std::function<uint64_t(ByteReader&)> read;
  uint64_t expected;
  size_t width;
};

class ByteReaderFields : public ::testing::TestWithParam<FieldCase> {};

TEST_P(ByteReaderFields, ReadsTheFieldInItsByteOrderAndMovesPastIt) {
  ByteReader reader(kBytes.data(), kBytes.size());
  // Starting at offset 1 puts the wider fields on an odd address and makes a reader that ignores
  // its position fail.
  ASSERT_TRUE(reader.Skip(1));
  EXPECT_EQ(GetParam().read(reader), GetParam().expected);
  EXPECT_TRUE(reader.ok());
  EXPECT_EQ(reader.position(), 1 + GetParam().width);
}

TEST_P(ByteReaderFields, FailsWithoutMovingWhenTheFieldRunsPastTheEnd) {
  // One byte short of the field.
  ByteReader reader(kBytes.data(), kBytes.size());
  // For a field of 4 this seeks to 8 - 4 + 1 = 5 and leaves 3 bytes. For U8 it is the end itself.
  ASSERT_TRUE(reader.Seek(kBytes.size() - GetParam().width + 1));
  const size_t before = reader.position();
  EXPECT_EQ(GetParam().read(reader), 0u);
  EXPECT_FALSE(reader.ok());
  EXPECT_EQ(reader.position(), before);
}

// The expected values start at 0x34. ULE3 takes 34 56 78 with the lowest byte first, giving
// 0x785634. The names become part of the test names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Fields, ByteReaderFields,
    ::testing::Values(
        FieldCase{"U8", [](ByteReader& r) { return uint64_t{r.U8()}; }, 0x34, 1},
        FieldCase{"U16BE", [](ByteReader& r) { return uint64_t{r.U16BE()}; }, 0x3456, 2},
        FieldCase{"U16LE", [](ByteReader& r) { return uint64_t{r.U16LE()}; }, 0x5634, 2},
        FieldCase{"U24BE", [](ByteReader& r) { return uint64_t{r.U24BE()}; }, 0x345678, 3},
        FieldCase{"U32BE", [](ByteReader& r) { return uint64_t{r.U32BE()}; }, 0x3456789A, 4},
        FieldCase{"U32LE", [](ByteReader& r) { return uint64_t{r.U32LE()}; }, 0x9A785634, 4},
        FieldCase{"UBE3", [](ByteReader& r) { return uint64_t{r.UBE(3)}; }, 0x345678, 3},
        FieldCase{"ULE3", [](ByteReader& r) { return uint64_t{r.ULE(3)}; }, 0x785634, 3}),
    [](const ::testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

TEST(ByteReaderSigns, SignedFieldsKeepTheirSignInBothOrders) {
  // FF FE and FE FF are both -2, each in its own order. The last four bytes serve twice:
  // 0x80FFFFFF with the low byte first, and -128 with the high byte first.
  const uint8_t bytes[] = {0xFF, 0xFE, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x80};
  ByteReader reader(bytes, sizeof bytes);
  EXPECT_EQ(reader.I16BE(), -2);
  EXPECT_EQ(reader.I16LE(), -2);
  EXPECT_EQ(reader.I32LE(), static_cast<int32_t>(0x80FFFFFFu));
  EXPECT_TRUE(reader.ok());
  ByteReader again(bytes + 4, 4);
  EXPECT_EQ(again.I32BE(), -128);
  ByteReader one(bytes, 1);
  EXPECT_EQ(one.I8(), -1);
}

TEST(ByteReaderFailure, OneFailureStaysWhileLaterReadsThatFitStillRead) {
  ByteReader reader(kBytes.data(), kBytes.size());
  // Nine bytes of eight. As the mark stays, a caller can do a run of reads and check ok() once at
  // the end.
  EXPECT_EQ(reader.Take(9), nullptr);
  EXPECT_FALSE(reader.ok());
  EXPECT_EQ(reader.position(), 0u);
  EXPECT_EQ(reader.U16BE(), 0x1234);  // reads still fit, the mark stays
  EXPECT_FALSE(reader.ok());
}

TEST(ByteReaderFailure, WidthsOutsideOneToFourFail) {
  // The width is checked before any byte is read, so even a buffer with room for five bytes does
  // not help.
  for (int width : {0, 5, -1}) {
    ByteReader reader(kBytes.data(), kBytes.size());
    EXPECT_EQ(reader.UBE(width), 0u) << width;
    EXPECT_EQ(reader.ULE(width), 0u) << width;
    EXPECT_FALSE(reader.ok()) << width;
    EXPECT_EQ(reader.position(), 0u) << width;
  }
}

TEST(ByteReaderFailure, AnEmptyOrNullBufferReadsNothing) {
  // A null pointer overrides the stated size of 100.
  ByteReader none(nullptr, 100);
  EXPECT_EQ(none.size(), 0u);
  EXPECT_EQ(none.U8(), 0);
  EXPECT_FALSE(none.ok());
  ByteReader empty(kBytes.data(), 0);
  EXPECT_TRUE(empty.Seek(0));
  // Null without a failure: for a length of 0 the pointer alone does not tell, only ok() does.
  EXPECT_EQ(empty.Take(0), nullptr);
  EXPECT_TRUE(empty.ok());  // nothing asked, nothing failed
  EXPECT_EQ(empty.Take(1), nullptr);
  EXPECT_FALSE(empty.ok());
}

// A move with its expected result, and the position afterwards, which for a refused move is the
// old one.
struct MoveCase {
  const char* name;
  std::function<bool(ByteReader&)> move;
  bool fits;
  size_t position;
};

TEST(ByteReaderMoves, SeekAndSkipStopAtTheEnd) {
  // All cases start at 2 with 6 bytes left. Seek counts from the start, Skip from the position. In
  // the last case 2 + (UINT64_MAX - 1) wraps to 0, so comparing the sum with the size would let it
  // through.
  const MoveCase cases[] = {
      {"seek to the end", [](ByteReader& r) { return r.Seek(8); }, true, 8},
      {"seek past the end", [](ByteReader& r) { return r.Seek(9); }, false, 2},
      {"seek far past", [](ByteReader& r) { return r.Seek(UINT64_MAX); }, false, 2},
      {"skip to the end", [](ByteReader& r) { return r.Skip(6); }, true, 8},
      {"skip past the end", [](ByteReader& r) { return r.Skip(7); }, false, 2},
      {"skip that would wrap", [](ByteReader& r) { return r.Skip(UINT64_MAX - 1); }, false, 2},
  };
  for (const MoveCase& c : cases) {
    ByteReader reader(kBytes.data(), kBytes.size());
    ASSERT_TRUE(reader.Skip(2));
    EXPECT_EQ(c.move(reader), c.fits) << c.name;
    EXPECT_EQ(reader.ok(), c.fits) << c.name;
    EXPECT_EQ(reader.position(), c.position) << c.name;
  }
}

TEST(ByteReaderSizes, FitsChecksCountTimesWidthWithoutOverflow) {
  // Six bytes are left, so 3 x 2 fits and 4 x 2 does not. 2 x (UINT64_MAX / 2 + 1) is 2^64 and
  // wraps to 0, which would look like a fit. A count or width of 0 needs no bytes.
  struct {
    uint64_t count, width;
    bool fits;
  } cases[] = {
      {3, 2, true},  {4, 2, false},          {6, 1, true},          {0, 1000, true},
      {1000, 0, true}, {UINT64_MAX, 2, false}, {2, UINT64_MAX / 2 + 1, false},
  };
  for (const auto& c : cases) {
    ByteReader reader(kBytes.data(), kBytes.size());
    ASSERT_TRUE(reader.Skip(2));
    EXPECT_EQ(reader.Fits(c.count, c.width), c.fits) << c.count << " x " << c.width;
    // A size that does not fit marks the reader as failed, though nothing was read.
    EXPECT_EQ(reader.ok(), c.fits);
    EXPECT_EQ(reader.position(), 2u);
  }
}

TEST(ByteReaderParts, APartReadsItsOwnRangeAndNoFurther) {
  ByteReader reader(kBytes.data(), kBytes.size());
  // The part covers 56 78 9A. After the first field one byte is left: too few for U16BE, enough
  // for U8. The part's failure does not reach the parent.
  ByteReader part = reader.Part(2, 3);
  EXPECT_TRUE(reader.ok());
  EXPECT_EQ(part.U16BE(), 0x5678);
  EXPECT_EQ(part.U16BE(), 0);  // the fourth byte lies outside the part
  EXPECT_FALSE(part.ok());
  EXPECT_EQ(part.U8(), 0x9A);
  EXPECT_TRUE(reader.ok());
}

TEST(ByteReaderParts, APartOutsideTheBufferFailsBoth) {
  // Offset 9 is outside even for a length of 0, and 4 + 5 ends one byte too far. The last two sums
  // both wrap to 1.
  const uint64_t ranges[][2] = {{9, 0}, {4, 5}, {UINT64_MAX, 2}, {2, UINT64_MAX}};
  for (const auto& range : ranges) {
    ByteReader reader(kBytes.data(), kBytes.size());
    ByteReader part = reader.Part(range[0], range[1]);
    EXPECT_FALSE(reader.ok()) << range[0] << "+" << range[1];
    EXPECT_FALSE(part.ok());
    EXPECT_EQ(part.size(), 0u);
    EXPECT_EQ(part.U8(), 0);
  }
}

TEST(ByteReaderOffsets, FieldsAtAnOffsetLeaveThePositionAlone) {
  ByteReader reader(kBytes.data(), kBytes.size());
  ASSERT_TRUE(reader.Skip(3));
  // Offsets count from the start of the buffer, not from the position 3.
  EXPECT_EQ(reader.U32BEAt(4), 0x9ABCDEF0u);
  EXPECT_EQ(reader.U16LEAt(0), 0x3412);
  EXPECT_EQ(reader.I16BEAt(6), static_cast<int16_t>(0xDEF0));
  EXPECT_EQ(reader.position(), 3u);
  EXPECT_TRUE(reader.ok());
  // Bytes 5 to 8 are needed and 7 is the last. The failure marks the reader just as a sequential
  // read does.
  EXPECT_EQ(reader.U32LEAt(5), 0u);
  EXPECT_FALSE(reader.ok());
  EXPECT_EQ(reader.position(), 3u);
}

}  // namespace byte_reader_test
