// The three sample coders: their stored layouts, and what their decoders
// give back.
#include "audio/instruments/sample_coders.h"

#include "tests/audio_instruments/sample_fixture.h"

namespace sampletest {
namespace sample_coders_test {

// Codes short samples in place, checks the stored bytes against layouts worked out by hand, then
// decodes the same handle and compares the frames. Since coder and decoder both rewrite the
// handle, stored bytes have to be looked at between the two calls. Bytes copies a range given as
// offsets from the start of the handle: sample data begins at 22, and two closing bytes follow it,
// which is why plain sizes are the data plus 24.
std::vector<uint8_t> Bytes(const Sample& s, int from, int to) {
  return std::vector<uint8_t>(reinterpret_cast<uint8_t*>(*s.h) + from, reinterpret_cast<uint8_t*>(*s.h) + to);
}

TEST(OneWordInTwo, FiveFramesStoreThreeAndCountSix) {
  Sample s(NewSample16({100, 1, 300, 3, -500}));
  ASSERT_TRUE(Compacte1MotSur2(s.h));
  // Five frames keep numbers 0, 2 and 4, and the count becomes twice the three stored.
  EXPECT_EQ(s.header().frameCount, 6u);
  EXPECT_EQ(s.size(), 6 + 24);
  ASSERT_TRUE(Decompacte1MotSur2(s.h));
  EXPECT_EQ(s.size(), 4 * 3 + 24);
  // Even frames come back; with three stored frames the odd ones are halves.
  EXPECT_EQ(s.Frames16(), (std::vector<int16_t>{100, 200, 300, -100, -500, -250}));
}

TEST(OneWordInTwo, InnerFramesAreInterpolatedFromFourNeighbours) {
  Sample s(NewSample16({1000, 0, 2000, 0, 3000, 0, 1000, 0, -7, 0}));
  ASSERT_TRUE(Compacte1MotSur2(s.h));
  // The outer positions use plain halves, rounded down: 993 gives 496 and -7 gives -4, where a C++
  // division would give -3.
  ASSERT_TRUE(Decompacte1MotSur2(s.h));
  // Position 3: c = 2000 + 3000, T = (20000 & ~7) + 10000, v = (T - 1000 - 1000) / 10.
  // Position 5: c = 3000 + 1000, T = 16000 + 8000, v = (T - 2000 - -7) / 10, truncated.
  EXPECT_EQ(s.Frames16(), (std::vector<int16_t>{1000, 1500, 2000, 2800, 3000, 2200, 1000, 496, -7, -4}));
}

// Three frames store just two, too few for the four-neighbour formula, so the sound is lost though
// the count is still 4.
TEST(OneWordInTwo, FewerThanThreeStoredFramesDecodeToSilence) {
  Sample s(NewSample16({700, 1, 800}));
  ASSERT_TRUE(Compacte1MotSur2(s.h));
  ASSERT_TRUE(Decompacte1MotSur2(s.h));
  EXPECT_EQ(s.header().frameCount, 4u);
  EXPECT_EQ(s.Frames16(), (std::vector<int16_t>{0, 0, 0, 0}));
}

TEST(SampleCoders, WordCodersRefuseEightBitSamples) {
  Messages messages;
  Sample s(NewSample8({1, 2, 3, 4}));
  // Kept to show that a refusal leaves the handle byte for byte as it was.
  const std::vector<uint8_t> before = Bytes(s, 0, s.size());
  EXPECT_FALSE(Compacte1MotSur2(s.h));
  EXPECT_FALSE(CompacteFibo8bits(s.h));
  EXPECT_EQ(Bytes(s, 0, s.size()), before);
  EXPECT_EQ(messages.Texts(), (std::vector<std::string>{"Compacte1MotSur2 : echantillon non 16 bits",
                                                        "CompacteFibo8bits : echantillon non 16 bits"}));
}

TEST(DeltaCodes, DecodingGivesTheEncodersValues) {
  // The last input jumps by 65535, the largest possible step, which needs unsigned table entries
  // and differences taken in int.
  for (const std::vector<int16_t>& frames : {Tone(2000, 30000, 13), Tone(500, 200, 40), Noise(700, 3),
                                             std::vector<int16_t>{-32768, 32767, -32768}}) {
    Sample s(NewSample16(frames));
    ASSERT_TRUE(CompacteFibo8bits(s.h));
    // The 281 is 24 bytes around the data, 256 for the table, and one more because the first frame
    // is stored whole in two bytes and the others in one each.
    ASSERT_EQ(s.size(), static_cast<Size>(frames.size() + 281));
    const uint8_t* p = reinterpret_cast<uint8_t*>(*s.h);
    uint16_t t[128];
    for (int i = 0; i < 128; ++i) t[i] = static_cast<uint16_t>(p[22 + 2 * i] << 8 | p[23 + 2 * i]);
    int c = 0;
    for (size_t i = 1; i < frames.size(); ++i) c = std::max(c, std::abs(frames[i] - frames[i - 1]));
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[127], std::min(c, 65535));
    if (c > 1000) {
      EXPECT_EQ(t[2], 2);
    }
    // The encoder's reconstruction, step by step from the stored table.
    std::vector<int16_t> expected = {frames[0]};
    int g = frames[0];
    for (size_t i = 1; i < frames.size(); ++i) {
      // The difference is taken from the rebuilt value, not from the previous input frame, so the
      // error of one step is made up in the next instead of building up.
      const int d = frames[i] - g;
      int j = 0;
      // Counting the entries not above the difference gives the index of the largest one that
      // fits, as the table rises. With none, j stays 0 and the value does not move.
      for (int k = 1; k < 128; ++k) j += t[k] <= std::abs(d);
      g = std::clamp(d < 0 ? g - t[j] : g + t[j], -32768, 32767);
      expected.push_back(static_cast<int16_t>(g));
    }
    ASSERT_TRUE(DecompacteFibo8bits(s.h));
    EXPECT_EQ(s.Frames16(), expected);
  }
}

TEST(DeltaCodes, AConstantSampleHasAnAllZeroTable) {
  Sample s(NewSample16(std::vector<int16_t>(50, -1234)));
  ASSERT_TRUE(CompacteFibo8bits(s.h));
  const std::vector<uint8_t> table = Bytes(s, 22, 278);
  EXPECT_EQ(table, std::vector<uint8_t>(256, 0));
  ASSERT_TRUE(DecompacteFibo8bits(s.h));
  EXPECT_EQ(s.Frames16(), std::vector<int16_t>(50, -1234));
}

TEST(DeltaCodes, AnEmptySampleStaysEmpty) {
  Sample s(NewSample16({}));
  ASSERT_TRUE(CompacteFibo8bits(s.h));
  EXPECT_EQ(s.size(), 281);
  ASSERT_TRUE(DecompacteFibo8bits(s.h));
  EXPECT_EQ(s.size(), 24);
}

// The length 24 is stored in four bytes before the stream. Twenty fives become 80, 19, 5, the run
// length less one; a literal 80 is escaped as 80 00, and the pair of sevens is too short to be
// coded.
TEST(RunLength, EightBitLayout) {
  std::vector<uint8_t> frames(20, 5);
  for (uint8_t b : {0x80, 7, 7, 9}) frames.push_back(b);
  Sample s(NewSample8(frames));
  ASSERT_TRUE(CompacteRunLength(s.h));
  EXPECT_EQ(Bytes(s, 22, s.size()),
            (std::vector<uint8_t>{0, 0, 0, 0, 0, 24, 0x80, 19, 5, 0x80, 0, 7, 7, 9, 0, 0}));
  ASSERT_TRUE(DecompacteRunLength(s.h));
  EXPECT_EQ(s.Frames8(), frames);
}

// The length counts bytes, 22 frames making 44. Here the escape is 80 00, then the run length less
// one and the two-byte value, so a frame of 8000 is written with a third byte of 0.
TEST(RunLength, SixteenBitLayout) {
  std::vector<int16_t> frames(20, 0x0102);
  frames.insert(frames.end(), {static_cast<int16_t>(0x8000), 3});
  Sample s(NewSample16(frames));
  ASSERT_TRUE(CompacteRunLength(s.h));
  EXPECT_EQ(Bytes(s, 22, s.size()),
            (std::vector<uint8_t>{0, 0, 0, 0, 0, 44, 0x80, 0, 19, 1, 2, 0x80, 0, 0, 0, 3, 0, 0}));
  ASSERT_TRUE(DecompacteRunLength(s.h));
  EXPECT_EQ(s.Frames16(), frames);
}

TEST(RunLength, LongRunsAreSplitAt256) {
  Sample s(NewSample8(std::vector<uint8_t>(600, 0x11)));
  ASSERT_TRUE(CompacteRunLength(s.h));
  // 600 is 256 + 256 + 88, stored less one as 255, 255 and 87, since the count has a single byte.
  EXPECT_EQ(Bytes(s, 28, s.size() - 2),
            (std::vector<uint8_t>{0x80, 255, 0x11, 0x80, 255, 0x11, 0x80, 87, 0x11}));
  ASSERT_TRUE(DecompacteRunLength(s.h));
  EXPECT_EQ(s.Frames8(), std::vector<uint8_t>(600, 0x11));
}

TEST(RunLength, AnEightBitLengthMayBeLittleEndian) {
  // Length 24 written 18 00 00 00.
  Sample s(NewSample8(std::vector<uint8_t>(24, 5)));
  ASSERT_TRUE(CompacteRunLength(s.h));
  uint8_t* length = reinterpret_cast<uint8_t*>(*s.h) + 24;
  // Read from the high byte first, this would be over 400 million bytes, far more than the stream
  // can give, so the decoder has to take it the other way round.
  length[0] = 24;
  length[3] = 0;
  ASSERT_TRUE(DecompacteRunLength(s.h));
  EXPECT_EQ(s.Frames8(), std::vector<uint8_t>(24, 5));
}

// Run-length coding is laid over delta-coded data of 400 + 257 = 657 bytes, so the last byte has
// no partner to form a word. Just the outer layer is undone, and the result is compared with the
// delta bytes.
TEST(RunLength, AnOddLengthOfSixteenBitData) {
  // Delta-coded data is n + 257 bytes long, odd for an even n.
  std::vector<int16_t> frames(400, 0);
  Sample s(NewSample16(frames));
  ASSERT_TRUE(CompacteFibo8bits(s.h));
  const std::vector<uint8_t> coded = Bytes(s, 22, s.size() - 2);
  ASSERT_EQ(coded.size() % 2, 1u);
  ASSERT_TRUE(CompacteRunLength(s.h));
  ASSERT_TRUE(DecompacteRunLength(s.h));
  EXPECT_EQ(Bytes(s, 22, s.size() - 2), coded);
}

}  // namespace sample_coders_test
}  // namespace sampletest
