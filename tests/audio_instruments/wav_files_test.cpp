// WAV recordings as the modelled instruments read them: every sample size
// and channel count mixed to 16-bit mono, the rate converted, RIFF chunk
// padding, and damaged or hostile files refused.
#include "audio/instruments/virtual/wav_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/audio_instruments/wav_fixture.h"
#include "tests/toolbox_core/files_test_support.h"

namespace wav_files_test {

using namespace wav_fixture;

std::vector<int> Read(const std::string& file, int32_t rate) {
  Handle h = ReadWavBytes(reinterpret_cast<const uint8_t*>(file.data()), file.size(), rate, "test.wav");
  if (!h) return {-99999};
  std::vector<int> out;
  const int16_t* p = reinterpret_cast<const int16_t*>(*h);
  for (Size i = 0; i < GetHandleSize(h) / 2; ++i) out.push_back(p[i]);
  DisposeHandle(h);
  return out;
}

TEST(WavFiles, EverySampleFormIsMixedToSixteenBitMono) {
  const struct {
    const char* what;
    std::string file;
    int32_t rate;
    std::vector<int> samples;
  } cases[] = {
      {"16-bit mono", Riff(Format(1, 1, 44100, 16) + Chunk("data", Samples16({1, -2, 32767}))), 44100, {1, -2, 32767}},
      {"stereo becomes the mean", Riff(Format(1, 2, 44100, 16) + Chunk("data", Samples16({1000, 3000, -1, 0, -32768, -32768}))),
       44100, {2000, 0, -32768}},
      {"8-bit around 128", Riff(Format(1, 1, 44100, 8) + Chunk("data", std::string("\x80\xFF\x00\x81", 4))), 44100,
       {0, 32512, -32768, 256}},
      {"32-bit integers keep their top half", Riff(Format(1, 1, 44100, 32) + Chunk("data", [] {
                                                   std::string s;
                                                   Put32(&s, 0x12345678u);
                                                   Put32(&s, 0xFFFF0000u);
                                                   return s;
                                                 }())),
       44100, {0x1234, -1}},
      {"floats scaled and held in range", Riff(Format(3, 1, 44100, 32) + Chunk("data", Floats({0.5f, -1.0f, 2.0f, -3.0f}))),
       44100, {16383, -32767, 32767, -32768}},
      {"22050 Hz doubled, the last sample held", Riff(Format(1, 1, 22050, 16) + Chunk("data", Samples16({0, 100, 200}))),
       44100, {0, 50, 100, 150, 200, 200}},
      {"rate 0 means 44100", Riff(Format(1, 1, 22050, 16) + Chunk("data", Samples16({0, 100}))), 0, {0, 50, 100, 100}},
      {"an odd chunk's pad byte skipped", Riff(Chunk("LIST", "abc") + Format(1, 1, 44100, 16) + Chunk("data", Samples16({7, 8}))),
       44100, {7, 8}},
      {"the last data chunk wins",
       Riff(Format(1, 1, 44100, 16) + Chunk("data", Samples16({1})) + Chunk("data", Samples16({2, 3}))), 44100, {2, 3}},
      {"a longer format chunk", Riff(Format(1, 1, 44100, 16, 18) + Chunk("data", Samples16({5}))), 44100, {5}},
  };
  for (const auto& c : cases) EXPECT_EQ(Read(c.file, c.rate), c.samples) << c.what;
}

TEST(WavFiles, DamagedAndHostileFilesAreRefused) {
  std::string huge = Riff(Format(1, 1, 44100, 16)) + "data";
  Put32(&huge, 0x80000000u);
  huge += Samples16({1, 2, 3});
  const struct {
    const char* what;
    std::string file;
  } cases[] = {
      {"not RIFF", "RIFX" + Riff(Format(1, 1, 44100, 16)).substr(4)},
      {"cut in its header", Riff("").substr(0, 10)},
      {"no format chunk", Riff(Chunk("data", Samples16({1})))},
      {"a short format chunk", Riff(Format(1, 1, 44100, 16, 14) + Chunk("data", Samples16({1})))},
      {"no channels", Riff(Format(1, 0, 44100, 16) + Chunk("data", Samples16({1})))},
      {"24-bit samples", Riff(Format(1, 1, 44100, 24) + Chunk("data", "abc"))},
      {"compressed samples", Riff(Format(2, 1, 44100, 16) + Chunk("data", Samples16({1})))},
      {"no sample rate", Riff(Format(1, 1, 0, 16) + Chunk("data", Samples16({1})))},
      {"no data", Riff(Format(1, 1, 44100, 16))},
      {"a data chunk claiming 2^31 bytes", huge},
      // 1000 frames at 1 Hz would be 44 million at 44100.
      {"more frames than the budget", Riff(Format(1, 1, 1, 8) + Chunk("data", std::string(1000, '\x80')))},
  };
  for (const auto& c : cases) EXPECT_EQ(Read(c.file, 44100), std::vector<int>{-99999}) << c.what;
}

TEST(WavFiles, MutatedFilesAreReadOrRefusedWithinTheirBytes) {
  const std::string seeds[] = {
      Riff(Format(1, 2, 22050, 16) + Chunk("data", Samples16({1, 2, 3, 4, 5, 6}))),
      Riff(Chunk("LIST", "abc") + Format(3, 1, 48000, 32) + Chunk("data", Floats({0.5f, -0.5f}))),
      Riff(Format(1, 1, 8000, 8) + Chunk("data", "\x10\x20\x30")),
  };
  uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  int read = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string file = seeds[round % 3];
    const int changes = 1 + static_cast<int>(next() % 4);
    for (int k = 0; k < changes; ++k) file[next() % file.size()] = static_cast<char>(next());
    if (next() % 4 == 0) file.resize(next() % file.size());
    // Copied out so that a read past the end is caught.
    std::vector<uint8_t> bytes(file.begin(), file.end());
    if (Handle h = ReadWavBytes(bytes.data(), bytes.size(), 44100, "mutated.wav")) {
      EXPECT_LE(GetHandleSize(h) / 2, kWavFrameBudget);
      DisposeHandle(h);
      ++read;
    }
  }
  EXPECT_GT(read, 0);
}

TEST(WavFiles, FilesAreReadFromTheCurrentFolder) {
  ScratchFolder folder;
  folder.Write("one.wav", Riff(Format(1, 1, 44100, 16) + Chunk("data", Samples16({4, 5}))));
  Handle h = ReadWavFile("one.wav", 44100);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetHandleSize(h), 4);
  DisposeHandle(h);
  EXPECT_EQ(ReadWavFile("missing.wav", 44100), nullptr);
}

}  // namespace wav_files_test
