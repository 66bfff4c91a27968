// Packed audio: the decoded bytes of small hand-made streams, history from
// block to block, the checksum, and streams that must fail.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "audio/playback/packed_audio.h"
#include "tests/audio_playback/packed_audio_writer.h"

namespace packed_audio_decoding {

using packed_audio_writer::Writer;
using std::string;

// Builds small streams with Writer, runs them through DecodePackedAudio and compares the returned
// flag, the decoded bytes or both. Decode does the running with a handle as output, while
// RefusedWriteFails sets up its own pair of streams to get a fixed buffer instead. Calls on Writer
// follow the order of the stream, header first, then blocks, then checksum, because bits are
// appended as they come. The last test damages a good stream at random, with a fixed seed so that
// each run sees the same damage.
struct Result {
  bool ok;
  string bytes;
};

// Runs one decode from memory into a handle that starts empty. The bytes are taken whether or not
// decoding succeeded, so after a failure they are whatever had been written by then.
Result Decode(const string& packed) {
  string input = packed;
  BitStream* reader = NewBitStream(input.data(), static_cast<int32_t>(input.size()), kMemoryBitStream, 0, 0);
  Handle output = NewHandle(0);
  BitStream* writer = NewBitStream(output, 0, kHandleBitStream, 0, 1);
  Result result;
  result.ok = DecodePackedAudio(reader, writer);
  // The position serves as the byte count and must be read before the writer is disposed. The
  // handle began at size 0, so its data pointer is fetched here, after decoding, and not earlier.
  result.bytes.assign(*output, static_cast<size_t>(writer->position));
  DisposeBitStream(reader);
  DisposeBitStream(writer);
  DisposeHandle(output);
  return result;
}

string Bytes(std::initializer_list<int> values) {
  string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

TEST(PackedAudio, SilentBlockDecodesToZeros) {
  Writer w;
  // Eight bytes are four 16-bit samples, exactly one block of 4. Code 127 marks that block silent,
  // so no residuals follow its eight header bits.
  w.Header(8, 4, 0);
  w.Samples({0, 0, 0, 0}, {127, false});
  w.Checksum(0);
  Result r = Decode(w.Bytes());
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.bytes, string(8, '\0'));
}

TEST(PackedAudio, RiceCodesOfOrderZero) {
  // 3 is 0001 then sign 0 and -3 is 0001 then sign 1 at k = 0.
  Writer w;
  w.Header(4, 2, 0);
  // The block header by hand: flag 0 for high byte first, then code 0 for order 0 and k = 0.
  w.Bits(0, 1);
  w.Bits(0, 7);
  w.Bits(0b00010, 5);
  w.Bits(0b00011, 5);
  // The samples 3 and -3 add up to 0.
  w.Checksum(0);
  Result r = Decode(w.Bytes());
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.bytes, Bytes({0x00, 0x03, 0xFF, 0xFD}));
}

TEST(PackedAudio, OddLengthsEndWithARawByte) {
  struct Case {
    uint32_t blockSamples;
  } cases[] = {{4}, {2}};
  for (const Case& c : cases) {
    Writer w;
    // Five bytes are two samples and one byte left over. With blocks of 4 that byte ends the short
    // block; with blocks of 2 the block is already full and the byte follows without a block
    // header of its own.
    w.Header(5, c.blockSamples, 1);
    if (c.blockSamples == 4) {
      w.Samples({1, 2}, {17 + 1, false}, 0xAB);
    } else {
      w.Samples({1, 2}, {17 + 1, false});
      w.Samples({}, {0, false}, 0xAB);
    }
    w.Checksum();
    Result r = Decode(w.Bytes());
    EXPECT_TRUE(r.ok) << c.blockSamples;
    EXPECT_EQ(r.bytes, Bytes({0, 1, 0, 2, 0xAB})) << c.blockSamples;
  }
}

TEST(PackedAudio, HistoryCarriesThePolynomialAcrossBlocks) {
  // Block two is order 2 with zero residuals: only the history of block one
  // can make it continue the ramp.
  Writer w;
  // Sixteen bytes make eight samples in two blocks of 4, with two values of history. Block two
  // starts from 30 and 40, and order 2 with a zero residual gives 2 * 40 - 30 = 50, then 60, 70
  // and 80.
  w.Header(16, 4, 2);
  w.Samples({10, 20, 30, 40}, {0 * 17 + 6, false});
  w.Bits(0, 1);
  w.Bits(2 * 17 + 0, 7);
  for (int i = 0; i < 4; ++i) w.Bits(0b10, 2);  // residual 0, sign 0
  w.Checksum(10 + 20 + 30 + 40 + 50 + 60 + 70 + 80);
  Result r = Decode(w.Bytes());
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.bytes, Bytes({0, 10, 0, 20, 0, 30, 0, 40, 0, 50, 0, 60, 0, 70, 0, 80}));
}

TEST(PackedAudio, EncodedSoundComesBackAtEveryOrder) {
  std::mt19937 random(165);
  std::vector<int32_t> sound;
  for (int i = 0; i < 3000; ++i)
    sound.push_back(static_cast<int32_t>(8000 * std::sin(i * 0.05) + static_cast<int>(random() % 64) - 32));
  for (int order = 0; order <= 7; ++order) {
    Writer w;
    // At 256 samples a block, 3000 samples give eleven full blocks and a last one of 184. Eight
    // history values are enough for order 7, the highest used here.
    w.Header(static_cast<uint32_t>(sound.size() * 2), 256, 8);
    string expected;
    for (size_t at = 0; at < sound.size(); at += 256) {
      std::vector<int32_t> block(sound.begin() + static_cast<long>(at),
                                 sound.begin() + static_cast<long>(std::min(at + 256, sound.size())));
      // Order 7 only has k up to 7: code 127 is the silent block.
      w.Samples(block, {order * 17 + (order < 7 ? 12 : 7), at % 512 == 0});
      for (int32_t v : block) {
        char high = static_cast<char>(v >> 8), low = static_cast<char>(v);
        // Blocks alternate in byte order, matching the flag passed to Samples, so the flag has to
        // be applied per block and not once for the stream.
        expected += at % 512 == 0 ? string{low, high} : string{high, low};
      }
    }
    w.Checksum();
    Result r = Decode(w.Bytes());
    EXPECT_TRUE(r.ok) << order;
    EXPECT_TRUE(r.bytes == expected) << order;
  }
}

TEST(PackedAudio, ChecksumCoversValuesNotByteOrder) {
  for (bool lowFirst : {false, true}) {
    Writer w;
    w.Header(4, 2, 0);
    w.Samples({0x0102, -2}, {5, lowFirst});
    // The sum is 258 - 2 = 256 for both byte orders, although the output bytes differ.
    w.Checksum(0x0102 - 2);
    Result r = Decode(w.Bytes());
    EXPECT_TRUE(r.ok) << lowFirst;
    EXPECT_EQ(r.bytes, lowFirst ? Bytes({0x02, 0x01, 0xFE, 0xFF}) : Bytes({0x01, 0x02, 0xFF, 0xFE}));
  }
}

TEST(PackedAudio, BadStreamsFail) {
  // Gives each case a fresh Writer, so no history or running sum leaks from one bad stream into
  // the next.
  auto stream = [](auto build) {
    Writer w;
    build(w);
    return w.Bytes();
  };
  const std::pair<const char*, string> bad[] = {
      {"signature", stream([](Writer& w) { w.Header(4, 2, 0, "MLAQ"); w.Samples({1, 2}, {0, false}); w.Checksum(); })},
      {"version", stream([](Writer& w) { w.Header(4, 2, 0, "MLAP", 2); w.Samples({1, 2}, {0, false}); w.Checksum(); })},
      {"no length", stream([](Writer& w) { w.Header(0, 2, 0); w.Checksum(); })},
      {"block size 0", stream([](Writer& w) { w.Header(4, 0, 0); w.Samples({1, 2}, {0, false}); w.Checksum(); })},
      {"block size 2^31", stream([](Writer& w) { w.Header(4, 0x80000000u, 0); w.Samples({1, 2}, {0, false}); w.Checksum(); })},
      {"checksum", stream([](Writer& w) { w.Header(4, 2, 0); w.Samples({1, 2}, {0, false}); w.Checksum(4); })},
      {"cut short", stream([](Writer& w) { w.Header(400, 100, 0); w.Samples({1, 2}, {3, false}); })},
      // Zero bits without end: a residual run that never closes.
      {"endless zeros", stream([](Writer& w) { w.Header(4, 2, 0); w.Bits(0, 8); for (int i = 0; i < 4000; ++i) w.Bits(0, 8); })},
      // A residual of 2^24 (k = 16, q = 256).
      {"residual 2^24", stream([](Writer& w) { w.Header(4, 2, 0); w.Bits(16, 8); w.Residual(1 << 24, 16); w.Residual(0, 16); w.Checksum(0); })},
      {"nothing", ""},
  };
  // Bytes decoded before the failure are not checked, because a stream with a wrong checksum, for
  // one, may already have produced its samples.
  for (const auto& [name, bytes] : bad) EXPECT_FALSE(Decode(bytes).ok) << name;
}

TEST(PackedAudio, RefusedWriteFails) {
  Writer w;
  w.Header(8, 2, 0);
  w.Samples({1, 2}, {0, false});
  w.Samples({3, 4}, {0, false});
  w.Checksum();
  string input = w.Bytes();
  // Room for the first two samples of four, so the second block has nowhere to go.
  char room[4];
  BitStream* reader = NewBitStream(input.data(), static_cast<int32_t>(input.size()), kMemoryBitStream, 0, 0);
  BitStream* writer = NewBitStream(room, 4, kMemoryBitStream, 0, 1);
  EXPECT_FALSE(DecodePackedAudio(reader, writer));
  EXPECT_EQ(writer->position, 4);
  DisposeBitStream(reader);
  DisposeBitStream(writer);
}

TEST(PackedAudio, MutatedStreamsEndCleanly) {
  std::mt19937 random(1165);
  Writer w;
  // The 2000 bytes are 1000 samples: seven blocks of 128 and one of 104. Orders run from 0 to 6,
  // so blocks of order 5 and 6 reach back further than the four history values; the encoder's
  // differences treat the values before those as zero.
  w.Header(2000, 128, 4);
  for (int block = 0; block < 8; ++block) {
    std::vector<int32_t> samples;
    for (int i = 0; i < 128 && block * 128 + i < 1000; ++i) samples.push_back(static_cast<int32_t>(random() % 2000) - 1000);
    w.Samples(samples, {(block % 7) * 17 + 9, block % 2 == 0});
  }
  w.Checksum();
  string good = w.Bytes();
  // Without this check the damage rounds could pass on a stream that was bad from the start.
  ASSERT_TRUE(Decode(good).ok);
  for (int round = 0; round < 500; ++round) {
    string bytes = good;
    int changes = 1 + static_cast<int>(random() % 6);
    for (int k = 0; k < changes; ++k) bytes[random() % bytes.size()] = static_cast<char>(random() & 0xFF);
    // Every seventh round also cuts the stream, possibly down to nothing.
    if (round % 7 == 0) bytes.resize(random() % bytes.size());
    Result r = Decode(bytes);
    // Damage may leave a stream that still decodes, so success is allowed and just the output size
    // is bounded.
    if (r.ok) {
      EXPECT_LE(r.bytes.size(), 1u << 20);
    }
  }
}

}  // namespace packed_audio_decoding
