// WAV and AIFF files as the writers leave them: header forms, sizes patched
// after the samples, AIFF byte order and pad byte, the rate field.
#include "audio/export/audio_file_writers.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/files/byte_stream.h"
#include "toolbox/core/engine_stream.h"

namespace audio_file_writers_test {

uint32_t Little32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint32_t Big32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

class AudioFileWriters : public ::testing::Test {
 protected:
  void Open() {
    char name[] = "/tmp/audio_writer_XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    path_ = name;
    ASSERT_TRUE(OpenEngineFile(path_.c_str(), "wb"));
  }
  void TearDown() override { Remove(); }
  void Remove() {
    if (!path_.empty()) std::remove(path_.c_str());
    path_.clear();
  }

  std::vector<uint8_t> Close() {
    CloseEngineFile();
    std::ifstream in(path_, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::string path_;
};

AudioFileSetup FileSetup(uint32_t hz, int bits, int channels) {
  return AudioFileSetup{nullptr, static_cast<int16_t>(channels - 1), channels == 1 ? 4u : 3u, AudioRateField(hz),
                        static_cast<int16_t>(bits), 0};
}

struct WavCase {
  uint32_t hz;
  int bits;
  int channels;
  uint32_t frames;
  size_t headerBytes;
  uint16_t formatTag;
};

TEST_F(AudioFileWriters, WavHeaderFormAndPatchedSizes) {
  const WavCase cases[] = {
      {44100, 16, 2, 1000, 44, 1},       // plain PCM
      {48000, 16, 2, 10, 68, 0xFFFE},    // rate above 44100: extensible
      {44100, 24, 2, 10, 68, 0xFFFE},    // more than 16 bits: extensible
      {96000, 16, 1, 7, 68, 0xFFFE},
  };
  for (const WavCase& c : cases) {
    SCOPED_TRACE(c.hz);
    SCOPED_TRACE(c.bits);
    Open();
    const AudioFileSetup setup = FileSetup(c.hz, c.bits, c.channels);
    ASSERT_TRUE(WriteWavHeader(&setup));
    const std::vector<uint8_t> samples(c.frames * c.channels * (c.bits / 8), 0x55);
    ASSERT_TRUE(WriteBytes(samples.data(), static_cast<int32_t>(samples.size())));
    ASSERT_TRUE(EndWavFile(&setup, samples.size()));
    const std::vector<uint8_t> file = Close();
    Remove();
    ASSERT_EQ(file.size(), c.headerBytes + samples.size());
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
    EXPECT_EQ(Little32(file, 4), file.size() - 8);
    EXPECT_EQ(file[20] | file[21] << 8, c.formatTag);
    EXPECT_EQ(Little32(file, 24), c.hz);
    EXPECT_EQ(std::string(file.begin() + c.headerBytes - 8, file.begin() + c.headerBytes - 4), "data");
    EXPECT_EQ(Little32(file, c.headerBytes - 4), samples.size());
  }
}

TEST_F(AudioFileWriters, ThousandStereoFramesGiveData4000AndRiff4036) {
  Open();
  const AudioFileSetup setup = FileSetup(44100, 16, 2);
  ASSERT_TRUE(WriteWavHeader(&setup));
  const std::vector<uint8_t> samples(4000, 1);
  ASSERT_TRUE(WriteBytes(samples.data(), 4000));
  ASSERT_TRUE(EndWavFile(&setup, 4000));
  const std::vector<uint8_t> file = Close();
  EXPECT_EQ(Little32(file, 40), 4000u);
  EXPECT_EQ(Little32(file, 4), 4036u);
}

TEST_F(AudioFileWriters, AiffOddDataGetsPadByteCountedInForm) {
  Open();
  const AudioFileSetup setup = FileSetup(44100, 8, 1);
  ASSERT_TRUE(WriteAiffHeader(&setup));
  std::vector<uint8_t> samples(1001, 0x80);  // unsigned silence
  samples[0] = 0xFF;
  ASSERT_TRUE(WriteAiffSamples(&setup, samples.data(), 1001));
  ASSERT_TRUE(EndAiffFile(&setup, 1001));
  const std::vector<uint8_t> file = Close();
  ASSERT_EQ(file.size(), 54u + 1001 + 1);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "FORM");
  EXPECT_EQ(Big32(file, 4), file.size() - 8);
  EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 16), "AIFFCOMM");
  EXPECT_EQ(Big32(file, 16), 18u);
  EXPECT_EQ(file[20] << 8 | file[21], 1);      // channels
  EXPECT_EQ(Big32(file, 22), 1001u);           // sample frames
  EXPECT_EQ(file[26] << 8 | file[27], 8);      // bits
  const std::vector<uint8_t> rate(file.begin() + 28, file.begin() + 38);
  EXPECT_EQ(rate, (std::vector<uint8_t>{0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(std::string(file.begin() + 38, file.begin() + 42), "SSND");
  EXPECT_EQ(Big32(file, 42), 1009u);
  EXPECT_EQ(file[54], 0x7F);  // unsigned 0xFF becomes signed 127
  EXPECT_EQ(file[55], 0x00);
  EXPECT_EQ(file.back(), 0);
}

TEST_F(AudioFileWriters, AiffSamplesAreBigEndian) {
  struct Case {
    int bits;
    std::vector<uint8_t> in;
    std::vector<uint8_t> out;
  };
  const Case cases[] = {
      {16, {0x34, 0x12}, {0x12, 0x34}},
      {24, {0x56, 0x34, 0x12}, {0x12, 0x34, 0x56}},
      {32, {0x78, 0x56, 0x34, 0x12}, {0x12, 0x34, 0x56, 0x78}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    Open();
    const AudioFileSetup setup = FileSetup(48000, c.bits, 1);
    ASSERT_TRUE(WriteAiffHeader(&setup));
    std::vector<uint8_t> block = c.in;
    ASSERT_TRUE(WriteAiffSamples(&setup, block.data(), static_cast<int32_t>(block.size())));
    ASSERT_TRUE(EndAiffFile(&setup, block.size()));
    const std::vector<uint8_t> file = Close();
    Remove();
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 54, file.begin() + 54 + c.out.size()), c.out);
    EXPECT_EQ(Big32(file, 22), 1u);
  }
}

TEST(AudioRateFieldTest, HighRatesAreTagged) {
  EXPECT_EQ(AudioRateField(44100), 44100u << 16);
  EXPECT_EQ(AudioRateField(96000), 0xF0017700u);
  EXPECT_EQ(AudioRateHz(0xF0017700u), 96000u);
  EXPECT_EQ(AudioRateHz(22050u << 16), 22050u);
}

TEST(AudioFileLimitTest, LargestDataIsWholeFramesUnder32BitSizes) {
  const AudioFileSetup stereo24 = FileSetup(44100, 24, 2);
  const uint64_t wav = LargestAudioData(false, &stereo24);
  EXPECT_EQ(wav % 6, 0u);
  EXPECT_LE(wav + 68 - 8, 0xFFFFFFFFull);
  EXPECT_GT(wav + 6 + 68 - 8, 0xFFFFFFFFull);
}

}  // namespace audio_file_writers_test
