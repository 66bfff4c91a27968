// Bit streams over handles and memory: bit order, the end of data, and
// the routines' bounds.
#include <gtest/gtest.h>

#include <string>

#include "audio/playback/bit_stream.h"

namespace bit_streams {

// Packs bit fields into a stream, reads them back and checks where each kind of stream ends. A
// handle stream grows from nothing and is cut to size by DisposeBitStream, so the bytes are
// compared only after that call, while a memory stream keeps to its fixed block. Seeking, size and
// block writes go through the stream's routines table.
TEST(BitStreams, BitsGoMostSignificantFirst) {
  Handle h = NewHandle(0);
  BitStream* out = NewBitStream(h, 0, kHandleBitStream, 0, 1);
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(WriteBits(out, 0b101, 3));
  EXPECT_TRUE(WriteBits(out, 0x1FF, 9));
  EXPECT_TRUE(WriteBits(out, 0xDEADBEEF, 32));
  DisposeBitStream(out);  // flushes and cuts the handle
  ASSERT_EQ(GetHandleSize(h), 6);
  // The 3, 9 and 32 bits make 44, so the sixth byte holds four data bits and four zero bits.
  EXPECT_EQ(std::string(*h, 6), std::string("\xBF\xFD\xEA\xDB\xEE\xF0", 6));

  BitStream* in = NewBitStream(h, 0, kHandleBitStream, 0, 0);
  EXPECT_EQ(ReadBits(in, 3), 0b101u);
  EXPECT_EQ(ReadBits(in, 9), 0x1FFu);
  EXPECT_EQ(ReadBits(in, 32), 0xDEADBEEFu);
  EXPECT_EQ(ReadBits(in, 4), 0u);
  EXPECT_EQ(in->error, 0);
  EXPECT_EQ(ReadBits(in, 1), 0u);
  EXPECT_EQ(in->error, 1) << "a bit past the end marks the stream";
  DisposeBitStream(in);
  EXPECT_EQ(GetHandleSize(h), 6) << "reading leaves the handle whole";
  DisposeHandle(h);
}

TEST(BitStreams, SeekStartsOnAFreshByte) {
  uint8_t bytes[] = {0x0F, 0xF0, 0xAA};
  BitStream* in = NewBitStream(bytes, 3, kMemoryBitStream, 1, 0);
  EXPECT_EQ(ReadBits(in, 4), 0xFu);
  // The stream starts at byte 1, so 0xF came from 0xF0; without dropping its unread nibble the
  // next read would give 0x0A.
  in->routines.seek(in, 2);
  EXPECT_EQ(ReadBits(in, 8), 0xAAu);
  EXPECT_EQ(in->routines.size(in), 3);
  DisposeBitStream(in);
}

TEST(BitStreams, MemoryBlocksAreNeverPassed) {
  uint8_t room[2] = {};
  BitStream* out = NewBitStream(room, 2, kMemoryBitStream, 0, 1);
  EXPECT_TRUE(WriteBits(out, 0xABCD, 16));
  EXPECT_FALSE(WriteBits(out, 0xFF, 8));
  EXPECT_FALSE(out->routines.writeBlock("xy", 2, out));
  EXPECT_EQ(room[0], 0xAB);
  EXPECT_EQ(room[1], 0xCD);
  DisposeBitStream(out);
}

TEST(BitStreams, PowersOfTwo) {
  EXPECT_EQ(PowerOfTwo(0), 1u);
  EXPECT_EQ(PowerOfTwo(12), 4096u);
  EXPECT_EQ(PowerOfTwo(31), 0x80000000u);
}

}  // namespace bit_streams
