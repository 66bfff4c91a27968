// CvtBuffDugit and its steps: rates, bit depths, compression kinds, loop
// points, and the messages of what cannot be converted.
#include "tests/audio_instruments/sample_fixture.h"
#include "tests/audio_playback/packed_audio_writer.h"

namespace sampletest {
namespace sample_conversion_test {

// Builds small samples from frame lists, sends them through CvtBuffDugit or through one of its
// steps, and compares the header and the frames that come out. Results sit in a Sample, which
// disposes the handle at the end of the test, so each conversion has to return a handle of its
// own. Where alerts matter, a Messages object is made before the conversion, because its
// constructor empties the list and installs the recorder. Frames16 reads in host byte order, so
// big-endian results are checked byte by byte through data() or converted back first.
TEST(SampleConversion, DoublingTheRateDoublesFramesAndLoops) {
  Messages messages;
  Sample source(NewSample16({0, 1000, 2000, -1000, 500, 0, 100, 200}, 22050, 2, 6));
  Sample out(CvtBuffDugit(source.h, 16, SampleRateFromHz(44100), 0));
  ASSERT_NE(out.h, nullptr);
  const SampleHeader h = out.header();
  EXPECT_EQ(h.frameCount, 16u);
  EXPECT_EQ(h.loopStart, 4u);
  EXPECT_EQ(h.loopEnd, 12u);
  EXPECT_EQ(h.rate, SampleRateFromHz(44100));
  EXPECT_EQ(h.rootKey, 60);
  EXPECT_EQ(h.highestKey, 72);
  // Even outputs are the source frames and odd ones the midpoint to the next frame: 1000 and 2000
  // give 1500, -1000 and 500 give -250. The last frame, 200, has no successor and is averaged with
  // the zeroed spare bytes, which gives 100.
  EXPECT_EQ(out.Frames16(), (std::vector<int16_t>{0, 500, 1000, 1500, 2000, 500, -1000, -250, 500, 250, 0, 50,
                                                  100, 150, 200, 100}));
  EXPECT_TRUE(messages.Texts().empty());
  EXPECT_EQ(source.header().frameCount, 8u) << "the source is left alone";
}

TEST(SampleConversion, HalvingTheRateKeepsTheLoopFraction) {
  // A loop of 5 frames becomes 2.5: the half goes into the loop end's top byte.
  Sample source(NewSample16(Tone(100), 44100, 10, 15));
  Sample out(ResampleSample(source.h, SampleRateFromHz(22050)));
  ASSERT_NE(out.h, nullptr);
  const SampleHeader h = out.header();
  EXPECT_EQ(h.frameCount, 50u);
  // The loop end 15 halves to 7.5. The low 24 bits hold the whole part, 7, and the top byte holds
  // the rest in 256ths, so 0.5 is stored as 128. Reading loopEnd without the mask would give a
  // huge frame number.
  EXPECT_EQ(h.loopEnd & 0xFFFFFF, 7u);
  EXPECT_EQ(h.loopStart, 7u - 2u);
  EXPECT_EQ(h.loopEnd >> 24, 128u);
  // At half the rate each output frame advances two source frames, so output 3 falls exactly on
  // source 6 and needs no interpolation.
  EXPECT_EQ(out.Frames16()[3], source.Frames16()[6]);
}

TEST(SampleConversion, RatesAboveSixteenBitsOfHertz) {
  // 96000 is more than 65535, so the hertz stand in the low bits under a mark of 0xF in the top
  // four. SampleRateHz has to take the mark off again.
  EXPECT_EQ(SampleRateFromHz(96000), 0xF0000000u | 96000u);
  EXPECT_EQ(SampleRateHz(SampleRateFromHz(96000)), 96000u);
  EXPECT_EQ(SampleRateHz(SampleRateFromHz(44100)), 44100u);
  Sample source(NewSample16(Tone(960), 96000));
  Sample out(CvtBuffDugit(source.h, 16, SampleRateFromHz(48000), 0));
  ASSERT_NE(out.h, nullptr);
  EXPECT_EQ(out.header().frameCount, 480u);
}

TEST(SampleConversion, EightBitsAreWidenedBeforeResampling) {
  Sample source(NewSample8({128, 129, 130, 127, 0, 255}, 22050));
  Sample wide(ChangeSampleBits(source.h, 16));
  ASSERT_NE(wide.h, nullptr);
  // Unsigned 8-bit data has its zero at 128, so the wide value is (v - 128) * 256: 129 gives 256,
  // 0 gives -32768 and 255 gives 32512.
  EXPECT_EQ(wide.Frames16(), (std::vector<int16_t>{0, 256, 512, -256, -32768, 32512}));
  Sample expected(ResampleSample(wide.h, SampleRateFromHz(44100)));
  Sample out(CvtBuffDugit(source.h, 16, SampleRateFromHz(44100), 0));
  ASSERT_NE(out.h, nullptr);
  EXPECT_EQ(out.header().bits, 16);
  // Matching the two separate steps shows the order inside CvtBuffDugit. Interpolating the 8-bit
  // values first would lose the half steps, such as the 128 between 0 and 256.
  EXPECT_EQ(out.Frames16(), expected.Frames16());
  // Back to 8 bits at the new rate: the high byte with its top bit inverted
  // (the last frame reads the silence after the end).
  Sample narrow(CvtBuffDugit(source.h, 8, SampleRateFromHz(44100), 0));
  ASSERT_NE(narrow.h, nullptr);
  EXPECT_EQ(narrow.header().bits, 8);
  // Midpoints are cut to their high byte, not rounded. Between -256 and -32768 lies -16512, which
  // is 0xBF80; its high byte 0xBF with the top bit inverted is 0x3F, or 63.
  EXPECT_EQ(narrow.Frames8(),
            (std::vector<uint8_t>{128, 128, 129, 129, 130, 128, 127, 63, 0, 127, 255, 191}));
}

TEST(SampleConversion, ChangeSampleBitsNeedsAnotherDepth) {
  Messages messages;
  Sample source(NewSample16({1, 2, 3}));
  Sample same(ChangeSampleBits(source.h, 16));
  ASSERT_NE(same.h, nullptr);
  // Asking for the depth the sample already has returns a handle of zeros instead of the frames,
  // so a caller must skip this step when the depths agree.
  EXPECT_EQ(same.Frames16(), (std::vector<int16_t>{0, 0, 0}));
  EXPECT_EQ(ChangeSampleBits(source.h, 12), nullptr);
  // There is one text only: the 16-to-16 call reports nothing, and the refused depth 12 gives the
  // message ending in 1. ResampleSample's refusal ends in 2, which tells the two places apart.
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{"BIG_BAD_ERROR ..\\sources\\SCVTDGIT 1"});
}

TEST(SampleConversion, OnlySixteenBitSamplesAreResampled) {
  Messages messages;
  Sample source(NewSample8({1, 2, 3}));
  EXPECT_EQ(ResampleSample(source.h, SampleRateFromHz(44100)), nullptr);
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{"BIG_BAD_ERROR ..\\sources\\SCVTDGIT 2"});
}

TEST(SampleConversion, TheSameFormGivesACopy) {
  Sample source(NewSample16({5, 6, 7}));
  Sample out(CvtBuffDugit(source.h, 16, SampleRateFromHz(22050), 0));
  ASSERT_NE(out.h, nullptr);
  // Two Sample objects own these handles and each disposes its own, so returning the source itself
  // would dispose it twice.
  EXPECT_NE(out.h, source.h);
  ASSERT_EQ(out.size(), source.size());
  EXPECT_EQ(std::memcmp(*out.h, *source.h, static_cast<size_t>(source.size())), 0);
}

TEST(SampleConversion, ALoopEndingPastTheLastFrameIsBroughtInside) {
  struct Case {
    uint32_t loopStart, loopEnd, frames;
    uint32_t wantStart, wantEnd;
  } cases[] = {
      {2, 4, 4, 1, 3},  // ends one past the last frame
      {0, 4, 4, 0, 3},  // a loop start of 0 stays
      {1, 3, 4, 1, 3},  // inside: unchanged
      {3, 3, 4, 3, 3},  // no loop
  };
  for (const Case& c : cases) {
    // The top byte of the loop end, 0x40 or a quarter of a frame, has to survive while the whole
    // part below it is moved.
    Sample source(
        NewSample16(std::vector<int16_t>(c.frames, 9), 22050, c.loopStart, c.loopEnd | 0x40000000u));
    // Asking for 8 bits makes this a real conversion instead of the copy given for an unchanged
    // form. A loop of 2 to 4 in 4 frames moves down by one to 1 to 3 and keeps its length; a loop
    // from 0 cannot move down, so it becomes one frame shorter.
    Sample out(CvtBuffDugit(source.h, 8, SampleRateFromHz(22050), 0));
    ASSERT_NE(out.h, nullptr);
    EXPECT_EQ(out.header().loopStart, c.wantStart) << c.loopStart << "-" << c.loopEnd;
    EXPECT_EQ(out.header().loopEnd, c.wantEnd | 0x40000000u) << c.loopStart << "-" << c.loopEnd;
  }
}

TEST(SampleCompression, KindsWithoutAnEncoderAreStoredPlain) {
  const std::vector<int16_t> frames = Tone(1500);
  struct Case {
    size_t frames;
    uint16_t kind;
    // The kind expected in the header afterwards. Only the byte order bit 0x4000 may remain,
    // because it still describes the stored bytes. A coder bit left over plain data would make
    // DecompressSample decode frames that were never coded.
    uint16_t stored;
    bool bigEndian;
  } cases[] = {
      {1000, 0x0004, 0x0000, false},
      {1500, 0x0004, 0x0000, false},
      {1500, 0x0020, 0x0000, false},
      {1500, 0x4020, 0x4000, true},
      {1500, 0x0010, 0x0000, false},
      // Two kinds without an encoder: neither may stay over plain data.
      {1500, 0x0030, 0x0000, false},
      {1500, 0x4014, 0x4000, true},
  };
  for (const Case& c : cases) {
    const std::vector<int16_t> input(frames.begin(), frames.begin() + static_cast<long>(c.frames));
    Sample source(NewSample16(input));
    Sample out(CompressSample(source.h, c.kind));
    ASSERT_NE(out.h, nullptr) << c.kind;
    EXPECT_EQ(out.header().kind, c.stored) << std::hex << c.kind;
    EXPECT_EQ(out.header().frameCount, c.frames);
    const uint8_t* d = out.data();
    // Frame 1 is compared because the tone starts at 0, whose two bytes look alike in either
    // order. Frame 1 is 1503, or 0x05DF, so big-endian data has 0x05 at byte 2 and 0xDF at byte 3.
    const auto first = static_cast<uint16_t>(input[1]);
    if (c.bigEndian) {
      EXPECT_EQ(d[2], first >> 8) << std::hex << c.kind;
      EXPECT_EQ(d[3], first & 0xFF);
    } else {
      EXPECT_EQ(out.Frames16(), input) << std::hex << c.kind;
    }
    Sample back(DecompressSample(out.h));
    ASSERT_NE(back.h, nullptr);
    EXPECT_EQ(back.Frames16(), input) << std::hex << c.kind;
  }
}

TEST(SampleCompression, EightBitDataIsNeverSwapped) {
  Sample source(NewSample8({1, 2, 3, 4}));
  Sample out(CompressSample(source.h, kSampleBigEndian));
  ASSERT_NE(out.h, nullptr);
  // The header still takes the big-endian bit although one-byte frames have no order to change.
  // Decompressing must therefore look at the depth as well, or it would exchange neighbouring
  // frames.
  EXPECT_EQ(out.header().kind, kSampleBigEndian);
  EXPECT_EQ(out.Frames8(), (std::vector<uint8_t>{1, 2, 3, 4}));
  Sample back(DecompressSample(out.h));
  ASSERT_NE(back.h, nullptr);
  EXPECT_EQ(back.header().kind, 0);
  EXPECT_EQ(back.Frames8(), (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST(SampleCompression, PackedKindThirtyTwoGivesBigEndianData) {
  Sample source(NewSample16({0x1234, -2}));
  Sample out(CvtBuffDugit(source.h, 16, SampleRateFromHz(22050), 32));
  ASSERT_NE(out.h, nullptr);
  // CvtBuffDugit answers kind 32 with 0x4000, while CompressSample given the same 0x0020 stores
  // host-order data of kind 0.
  EXPECT_EQ(out.header().kind, 0x4000);
  const uint8_t* d = out.data();
  EXPECT_EQ((std::vector<uint8_t>(d, d + 4)), (std::vector<uint8_t>{0x12, 0x34, 0xFF, 0xFE}));
  // Depth and rate are unchanged here, but the stored kind is not 0, so the bytes still have to be
  // swapped back and a plain copy would fail.
  Sample back(CvtBuffDugit(out.h, 16, SampleRateFromHz(22050), 0));
  ASSERT_NE(back.h, nullptr);
  EXPECT_EQ(back.Frames16(), (std::vector<int16_t>{0x1234, -2}));
}

TEST(SampleCompression, EveryCoderCombinationComesBack) {
  // Runs of silence between tones, so that every coder has something to gain.
  std::vector<int16_t> frames = Tone(3001, 9000, 37);
  std::fill(frames.begin() + 1000, frames.begin() + 2000, 0);
  // The single coder bits 1, 2 and 8, their sums, and run length on big-endian data.
  for (uint16_t kind : {0x0001, 0x0002, 0x0008, 0x0003, 0x0009, 0x000A, 0x000B, 0x4008}) {
    Sample source(NewSample16(frames, 22050, 100, 2000));
    Sample coded(CvtBuffDugit(source.h, 16, SampleRateFromHz(22050), kind));
    ASSERT_NE(coded.h, nullptr) << kind;
    EXPECT_EQ(coded.header().kind, kind);
    EXPECT_LT(coded.size(), source.size()) << kind;
    Sample back(DecompressSample(coded.h));
    ASSERT_NE(back.h, nullptr) << kind;
    const SampleHeader h = back.header();
    EXPECT_EQ(h.kind, 0);
    // Kinds with bit 0x0001 return an even number of frames, so 3001 come back as 3002. The
    // comparison below therefore runs over the original count.
    EXPECT_EQ(h.frameCount, (kind & 1) ? 3002u : 3001u) << kind;
    EXPECT_EQ(h.loopStart, 100u);
    const std::vector<int16_t> out = back.Frames16();
    int worst = 0;
    for (size_t i = 0; i < frames.size(); ++i) worst = std::max(worst, std::abs(out[i] - frames[i]));
    // Run length alone loses nothing, so its frames must match exactly. Every other kind in the
    // list includes bit 1 or 2 and is only approximate.
    if (kind == 0x0008 || kind == 0x4008) {
      EXPECT_EQ(worst, 0) << kind;
    } else {
      // The delta codes' coarsest steps, near the largest step of the tone.
      EXPECT_LT(worst, 2000) << kind;
    }
  }
}

TEST(SampleCompression, RunLengthOfNoiseIsDropped) {
  for (uint16_t bits : {8, 16}) {
    Sample source(bits == 16 ? NewSample16(Noise(4000, 7)) : NewSample8(std::vector<uint8_t>(4000, 0)));
    if (bits == 8) {
      const std::vector<int16_t> noise = Noise(4000, 9);
      // The 8-bit sample starts as 4000 zeros and is filled in place with the high bytes of the
      // noise.
      for (size_t i = 0; i < noise.size(); ++i) source.data()[i] = static_cast<uint8_t>(noise[i] >> 8);
    }
    Sample out(CompressSample(source.h, 0x0008));
    ASSERT_NE(out.h, nullptr);
    // Noise has hardly any repeats, so run length would not make it smaller. The coder bit is
    // dropped and the plain bytes are stored.
    EXPECT_EQ(out.header().kind, 0) << bits;
    EXPECT_EQ(std::memcmp(out.data(), source.data(), 4000u * bits / 8), 0) << bits;
  }
}

TEST(SampleConversion, NewSampleLikeCopiesTheHeaderAndFirstWord) {
  Sample source(NewSample16({0x1111, 0x2222}));
  Sample like(NewSampleLike(source.h, 10));
  ASSERT_NE(like.h, nullptr);
  // The 10 bytes asked for come on top of 24: the 22-byte header and two more. The first 24 bytes
  // are copied from the source, which takes in its first frame, 0x1111, and the rest is zero.
  EXPECT_EQ(like.size(), 34);
  EXPECT_EQ(std::memcmp(*like.h, *source.h, 24), 0);
  for (int i = 24; i < 34; ++i) EXPECT_EQ((*like.h)[i], 0);
  EXPECT_EQ(NewSampleLike(source.h, -1), nullptr);
}

// Packed audio decodes through the playback's decoder, in the byte order its
// kind names.
TEST(SampleConversion, PackedAudioDecodesToItsFrames) {
  const std::vector<int16_t> frames = Tone(700);
  for (const uint16_t kind : {uint16_t{0x0020}, uint16_t{0x4020}}) {
    const bool bigEndian = kind & kSampleBigEndian;
    packed_audio_writer::Writer writer;
    writer.Header(static_cast<uint32_t>(frames.size() * 2), 256, 2);
    const std::vector<int32_t> values(frames.begin(), frames.end());
    // 700 frames make blocks of 256, 256 and 188, so the short last block is covered too.
    for (size_t at = 0; at < values.size(); at += 256) {
      const std::vector<int32_t> block(values.begin() + static_cast<long>(at),
                                       values.begin() + static_cast<long>(std::min(values.size(), at + 256)));
      // The writer's flag is the opposite of the kind's big-endian bit, which keeps the packed
      // data and the header in agreement.
      writer.Samples(block, {2 * 17 + 9, !bigEndian});
    }
    writer.Checksum();
    const std::string packed = writer.Bytes();
    Handle h = NewHandleClear(static_cast<Size>(kSampleHeaderSize + packed.size() + kSampleSpareBytes));
    // The frame count is that of the decoded audio, while the handle is sized for the packed
    // bytes.
    SampleHeader header = PlainHeader(16, 22050, static_cast<uint32_t>(frames.size()));
    header.kind = kind;
    WriteSampleHeader(h, header);
    std::memcpy(*h + kSampleHeaderSize, packed.data(), packed.size());
    Sample in(h);
    Sample out(CvtBuffDugit(in.h, 16, SampleRateFromHz(22050), 0));
    ASSERT_NE(out.h, nullptr) << std::hex << kind;
    EXPECT_EQ(out.header().kind, 0);
    EXPECT_EQ(out.Frames16(), frames) << std::hex << kind;
  }
}

}  // namespace sample_conversion_test
}  // namespace sampletest
