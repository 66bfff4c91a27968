// The MPEG audio stream on real coded files: the frame search and its
// rules, the granules of both channels, the stream's rate and stereo flag,
// a decoder per stream, and damaged input that must not crash.
#include "audio/instruments/mpeg_audio_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "audio/instruments/audio_decoders.h"
#include "engine/model/engine_messages.h"
#include "tests/support/test_folders.h"
#include "tests/support/test_interface.h"

namespace mpeg_audio_stream_test {

std::string ReadMpeg(const std::string& name) {
  // Binary mode keeps the coded bytes unchanged on platforms that translate line ends. A file that
  // cannot be opened yields an empty string, not an error.
  std::ifstream in(std::string(test_folders::Fixtures()) + "/mpeg/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What the output routine saw: the calls' channel counts and the samples.
struct Granules {
  std::vector<int32_t> channels;
  std::vector<int16_t> samples;
  // The default is out of reach, so the stream runs to its end unless a test sets a smaller count.
  size_t stopAfter = SIZE_MAX;
};

// A call brings kMp3GranuleSamples samples for each channel, interleaved. The call is recorded
// before the limit is checked, so with stopAfter 3 the third granule is kept and its nonzero
// return asks the decoder to stop.
int32_t CollectGranule(void* sink, const int16_t* pcm, int32_t channels) {
  auto* g = static_cast<Granules*>(sink);
  g->channels.push_back(channels);
  g->samples.insert(g->samples.end(), pcm, pcm + kMp3GranuleSamples * channels);
  return g->channels.size() >= g->stopAfter ? 1 : 0;
}

struct Decoded {
  int32_t result = 0;
  int32_t frequency = 0;
  bool stereo = false;
  Granules granules;
};

// Runs a whole stream from memory. The decoder holds pointers to the local input and to
// d.granules, so it is closed before either goes out of scope.
Decoded Decode(const std::string& bytes, size_t stopAfter = SIZE_MAX) {
  Decoded d;
  d.granules.stopAfter = stopAfter;
  Mp3MemoryInput input{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
  Mp3Decoder* decoder = OpenMp3Decoder(&input, ReadMemoryMp3Input, &d.granules, CollectGranule);
  EXPECT_NE(decoder, nullptr);
  if (!decoder) return d;
  d.result = DecodeMp3Stream(decoder, &d.frequency, &d.stereo);
  CloseMp3Decoder(decoder);
  return d;
}

class MpegAudioStream : public ::testing::Test {
 protected:
  void SetUp() override {
    // The flag is global; its earlier value is kept so that TearDown restores it and does not
    // assume it was 0.
    silenced_ = gEngineMessagesSilenced;
    gEngineMessagesSilenced = 1;
  }
  void TearDown() override { gEngineMessagesSilenced = silenced_; }

 private:
  TestInterface ui_;
  uint8_t silenced_ = 0;
};

TEST_F(MpegAudioStream, FrameSearchFollowsTheHeaderRules) {
  struct Case {
    const char* name;
    std::string bytes;
    int32_t result;
    size_t consumed;  // bytes read when the search ends
    int32_t layer;
  };
  // Four bytes after a rejected header let the search move on past it and reach the end of input,
  // hence 8 bytes consumed in those cases.
  const std::string kEnd(4, '\0');
  // The layer is the raw header field: 0xFB has the bits 01 there, so Layer III is 1, and 0xFC has
  // 10, so Layer II is 2. Strings carry an explicit length because a zero byte would otherwise cut
  // them short.
  const Case cases[] = {
      {"MPEG-1 Layer III", std::string("\xFF\xFB\x90\x64", 4), 0, 4, 1},
      {"MPEG-2 Layer III", std::string("\xFF\xF3\x40\xC4", 4), 0, 4, 1},
      {"Layer II with CRC", std::string("\xFF\xFC\x84\x00", 4), 0, 4, 2},
      {"leading bytes passed over", std::string("\x00\x49\xFF\x12\xFF\xFB\x90\x64", 8), 0, 8, 1},
      {"MPEG 2.5 answered 2", std::string("\xFF\xE3\x28\xC4", 4), kMp3Version25, 4, 1},
      {"FF bytes are no header", std::string(64, '\xFF'), kMp3MemoryEnd, 64, 0},
      {"layer 0", std::string("\xFF\xF9\x90\x64", 4) + kEnd, kMp3MemoryEnd, 8, 0},
      {"bit-rate index 15", std::string("\xFF\xFB\xF0\x64", 4) + kEnd, kMp3MemoryEnd, 8, 0},
      {"frequency index 3", std::string("\xFF\xFB\x9C\x64", 4) + kEnd, kMp3MemoryEnd, 8, 0},
      {"MPEG-1 Layer I without CRC", std::string("\xFF\xFF\x90\x64", 4) + kEnd, kMp3MemoryEnd, 8, 0},
      {"invalid MPEG 2.5", std::string("\xFF\xE3\x2C\xC4", 4) + kEnd, kMp3MemoryEnd, 8, 0},
      {"empty input", "", kMp3MemoryEnd, 0, 0},
  };
  for (const Case& c : cases) {
    Mp3MemoryInput input{reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()};
    // The sink may be null since the search delivers no granules; CollectGranule would dereference
    // it if one came.
    Mp3Decoder* decoder = OpenMp3Decoder(&input, ReadMemoryMp3Input, nullptr, CollectGranule);
    ASSERT_NE(decoder, nullptr);
    Mp3FrameHeader header{};
    EXPECT_EQ(SyncMp3Stream(decoder, &header), c.result) << c.name;
    // The reader lowers input.left as it goes, so the difference is what was read. A valid header
    // at the start must cost exactly 4 bytes, leaving the frame body for the decoder.
    EXPECT_EQ(c.bytes.size() - input.left, c.consumed) << c.name;
    // When the input ends without a header there is no layer to compare, and the 0 in the table is
    // not checked.
    if (c.result != kMp3MemoryEnd) {
      EXPECT_EQ(header.layer, c.layer) << c.name;
    }
    CloseMp3Decoder(decoder);
  }
}

TEST_F(MpegAudioStream, FilesGiveTheirRateChannelsAndGranules) {
  struct Case {
    const char* file;
    int32_t frequency;
    bool stereo;
    int32_t channels;
  };
  const Case cases[] = {
      {"l3-44100-stereo.mp3", 44100, true, 2},
      {"l3-22050-mono.mp3", 22050, false, 1},
      {"l2-48000-stereo.mp2", 48000, true, 2},  // a CRC after every header
      {"l2-32000-stereo.mp2", 32000, true, 2},
  };
  for (const Case& c : cases) {
    const std::string bytes = ReadMpeg(c.file);
    // Stops here if the fixture file is missing or cut down, before its emptiness shows up as a
    // puzzling decoder failure.
    ASSERT_GT(bytes.size(), 1000u) << c.file;
    const Decoded d = Decode(bytes);
    EXPECT_EQ(d.result, 0) << c.file;
    EXPECT_EQ(d.frequency, c.frequency) << c.file;
    EXPECT_EQ(d.stereo, c.stereo) << c.file;
    // One second, give or take the coder's delay and padding.
    const size_t frames = d.granules.channels.size() * kMp3GranuleSamples;
    // Frames are counted per channel. With 576 samples a granule, 44100 needs at least 77
    // granules, and the slack of 3456 samples allows at most 82.
    EXPECT_GE(frames, static_cast<size_t>(c.frequency)) << c.file;
    EXPECT_LE(frames, static_cast<size_t>(c.frequency) + 3 * 1152) << c.file;
    for (int32_t channels : d.granules.channels) {
      ASSERT_EQ(channels, c.channels) << c.file;
    }
    // Sound, not silence, reaches the output.
    int peak = 0;
    // Widening to int first keeps -32768 representable once its sign is dropped.
    for (int16_t s : d.granules.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    // An eighth of 32768 is 4096, so 3000 leaves room for coding loss but not for a badly
    // attenuated signal.
    EXPECT_GT(peak, 3000) << c.file;  // the tones are at an eighth of full scale
  }
}

TEST_F(MpegAudioStream, TheHandleGrowsByAGranuleOfBothChannels) {
  struct Case {
    const char* file;
    Size bytesPerCall;
  };
  // A granule has 576 samples of 2 bytes a channel: 576 * 2 * 2 = 2304 for stereo and 1152 for
  // mono.
  for (const Case& c : {Case{"l3-44100-stereo.mp3", 2304}, Case{"l3-22050-mono.mp3", 1152}}) {
    const std::string bytes = ReadMpeg(c.file);
    // The handle starts empty and is itself the sink, so its final size is purely what
    // AppendDecodedPcm added.
    Handle h = NewHandle(0);
    ASSERT_NE(h, nullptr);
    Mp3MemoryInput input{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
    Mp3Decoder* decoder = OpenMp3Decoder(&input, ReadMemoryMp3Input, h, AppendDecodedPcm);
    ASSERT_NE(decoder, nullptr);
    int32_t frequency = 0;
    bool stereo = false;
    EXPECT_EQ(DecodeMp3Stream(decoder, &frequency, &stereo), 0);
    CloseMp3Decoder(decoder);
    // A second decode of the same bytes through the collecting callback gives the reference for
    // both the size and the content of the handle.
    const Decoded calls = Decode(bytes);
    EXPECT_EQ(GetHandleSize(h), static_cast<Size>(calls.granules.channels.size()) * c.bytesPerCall) << c.file;
    EXPECT_EQ(std::memcmp(*h, calls.granules.samples.data(), static_cast<size_t>(GetHandleSize(h))), 0) << c.file;
    DisposeHandle(h);
  }
}

TEST_F(MpegAudioStream, LeadingBytesAndLayerIFramesArePassedOver) {
  const std::string plain = ReadMpeg("l3-44100-stereo.mp3");
  // An ID3v2 tag of 200 bytes, then 3,000 bytes of anything but FF.
  std::string id3 = std::string("ID3\x03\x00\x00\x00\x00\x01\x48", 10) + std::string(200, '\0');
  // The tag's size bytes hold 7 bits each, so 0x01 0x48 means 128 + 72 = 200. The filler runs from
  // 0 to 254, so it cannot imitate the 0xFF that starts a header.
  for (int i = 0; i < 3000; ++i) id3 += static_cast<char>(i % 255);
  // A Layer I frame with CRC (its header is valid, its body zeros).
  const std::string layerOne = std::string("\xFF\xFE\x90\x00", 4) + std::string(412, '\0');
  const Decoded expected = Decode(plain);
  ASSERT_FALSE(expected.granules.samples.empty());
  for (const std::string& prefix : {id3, layerOne}) {
    // Samples must match exactly, so a passed-over prefix may neither add granules nor disturb the
    // state the first real frame is decoded with.
    const Decoded d = Decode(prefix + plain);
    EXPECT_EQ(d.result, 0);
    EXPECT_EQ(d.granules.samples, expected.granules.samples) << prefix.size();
  }
}

TEST_F(MpegAudioStream, NoFrameOrAnMpeg25StreamGivesMinusOneAndNoSamples) {
  // Three ways to get no sound: bytes that look like the start of a header throughout, a valid but
  // unsupported version, and no input.
  const std::string cases[] = {std::string(5000, '\xFF'), ReadMpeg("l3-8000-mono.mp3"), std::string()};
  for (const std::string& bytes : cases) {
    const Decoded d = Decode(bytes);
    EXPECT_EQ(d.result, -1) << bytes.size();
    EXPECT_TRUE(d.granules.channels.empty()) << bytes.size();
  }
  // MPEG 2.5 frames after others end the stream there.
  const std::string mono = ReadMpeg("l3-22050-mono.mp3");
  const Decoded alone = Decode(mono);
  // The third part is decodable again, so equal samples prove that the stream ended at the MPEG
  // 2.5 frames and did not step over them. The result is 0 because frames had been decoded before
  // that point.
  const Decoded followed = Decode(mono + ReadMpeg("l3-8000-mono.mp3") + mono);
  EXPECT_EQ(followed.result, 0);
  EXPECT_EQ(followed.frequency, 22050);
  EXPECT_EQ(followed.granules.samples, alone.granules.samples);
}

TEST_F(MpegAudioStream, TheOutputStopsTheStream) {
  // Being stopped by the output counts as a failure, -1, yet the granules already delivered stay
  // with the receiver.
  const Decoded d = Decode(ReadMpeg("l3-44100-stereo.mp3"), 3);
  EXPECT_EQ(d.result, -1);
  EXPECT_EQ(d.granules.channels.size(), 3u);
}

TEST_F(MpegAudioStream, StreamsOnTwoThreadsDoNotMeet) {
  const std::string files[] = {ReadMpeg("l3-44100-stereo.mp3"), ReadMpeg("l2-32000-stereo.mp2")};
  // The references are decoded one after the other on this thread, so state shared between
  // decoders would show as a difference in the concurrent runs.
  const Decoded expected[] = {Decode(files[0]), Decode(files[1])};
  for (int round = 0; round < 3; ++round) {
    Decoded got[2];
    // Each thread writes its own element of got, and both are joined before the results are read,
    // so the test itself adds no data race. Repeated rounds give the two decodes more chances to
    // overlap.
    std::thread a([&] { got[0] = Decode(files[0]); });
    std::thread b([&] { got[1] = Decode(files[1]); });
    a.join();
    b.join();
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(got[i].granules.samples, expected[i].granules.samples) << i;
      EXPECT_EQ(got[i].frequency, expected[i].frequency) << i;
    }
  }
}

TEST_F(MpegAudioStream, BankSamplesKeepTheLeftChannel) {
  const std::string bytes = ReadMpeg("l3-44100-stereo.mp3");
  const Decoded d = Decode(bytes);
  Handle h = DecodeMpegSampleData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), UINT32_MAX);
  ASSERT_NE(h, nullptr);
  const size_t frames = static_cast<size_t>(GetHandleSize(h)) / 2;
  // The handle has one 16-bit sample per frame, the full decode two, so twice the frames must
  // equal the interleaved count.
  ASSERT_EQ(frames * 2, d.granules.samples.size());
  std::vector<int16_t> sample(frames);
  std::memcpy(sample.data(), *h, frames * 2);
  DisposeHandle(h);
  for (size_t i = 0; i < frames; ++i) {
    // Left samples sit at even places in the interleaved data: frame 3 is compared with sample 6.
    ASSERT_EQ(sample[i], d.granules.samples[2 * i]) << i;
  }
}

// What the person at the screen was asked, and what the test answers.
struct Questions {
  std::vector<std::string> asked;
  bool answer = true;
};
// The question callback takes only the text, so the running test's Questions are reached through
// this pointer. It must be set before a decode that may ask, because AnswerQuestion does not check
// it for null.
Questions* gQuestions = nullptr;

bool AnswerQuestion(const char* text) {
  gQuestions->asked.emplace_back(text);
  return gQuestions->answer;
}

// The frame at `at` with its bit-rate index (and, from 0 to 2, its sampling
// frequency index) changed.
std::string WithHeader(std::string bytes, size_t at, int bitRateIndex, int frequencyIndex) {
  // The third header byte holds the bit-rate index in its top four bits, the frequency index in
  // the next two, then two bits that are kept. With 0x84, index 0 and frequency -1 give 0x04,
  // while frequency 0 gives 0x00. The string is a copy, so the caller's stream is unchanged.
  auto& third = reinterpret_cast<uint8_t&>(bytes[at + 2]);
  third = static_cast<uint8_t>(bitRateIndex << 4 | (frequencyIndex >= 0 ? frequencyIndex << 2 : third & 0x0C) | (third & 3));
  return bytes;
}

TEST_F(MpegAudioStream, AnUndecodableLayerTwoFrameIsAskedAboutOnlyInteractively) {
  const std::string at48 = ReadMpeg("l2-48000-stereo.mp2");  // 384-byte frames
  const std::string at32 = ReadMpeg("l2-32000-stereo.mp2");  // 576-byte frames
  // Free format (bit-rate index 0) in the eleventh frame: no length to frame
  // it by, so it cannot be decoded.
  struct File {
    const std::string* original;
    std::string bytes;
    const char* question;
  };
  // The offset 10 * 384 is the start of the eleventh frame. The wording depends on the sampling
  // frequency: index 0 written into the header gives #1, while -1 keeps the file's own rate, 48
  // kHz for #2 and 32 kHz for #3.
  const File files[] = {
      {&at48, WithHeader(at48, 10 * 384, 0, 0), "Impossible to process this frame (unknown bitrate#1). Skip ?"},
      {&at48, WithHeader(at48, 10 * 384, 0, -1), "Impossible to process this frame  (unknown bitrate#2). Skip ?"},
      {&at32, WithHeader(at32, 10 * 576, 0, -1), "Impossible to process this frame  (unknown bitrate#3). Skip ?"},
  };
  struct Case {
    const char* name;
    bool interactive;
    bool answer;
    int32_t result;
    size_t questions;
  };
  const Case cases[] = {
      {"interactive, yes: skipped", true, true, 0, 1},
      {"interactive, no: stopped", true, false, -1, 1},
      {"a job: skipped without a question", false, true, 0, 0},
  };
  TestInterface ui;
  ui.ops.AskYesNoText = AnswerQuestion;
  const uint8_t interactive = InteractiveFlag;
  for (const File& f : files) {
    // The granule count of the undamaged file is the yardstick for what skipping one frame may
    // cost.
    const size_t whole = Decode(*f.original).granules.channels.size();
    std::vector<int16_t> skipped;
    for (const Case& c : cases) {
      Questions q;
      q.answer = c.answer;
      gQuestions = &q;
      InteractiveFlag = c.interactive ? 1 : 0;
      const Decoded d = Decode(f.bytes);
      // q ends with this pass of the loop, so the pointer is cleared as soon as the decode is
      // over.
      gQuestions = nullptr;
      EXPECT_EQ(d.result, c.result) << c.name << " / " << f.question;
      // A wrong count ends the test here, which keeps asked[0] below from reading an empty list.
      ASSERT_EQ(q.asked.size(), c.questions) << c.name << " / " << f.question;
      if (c.questions) {
        EXPECT_EQ(q.asked[0], f.question) << c.name;
      }
      if (c.result == 0) {
        // The frame's two granules are missing, and nothing else.
        EXPECT_EQ(d.granules.channels.size(), whole - 2) << c.name << " / " << f.question;
        // The first skipping case supplies the samples; the job case must then match them, so
        // skipping sounds the same whether it was agreed to or automatic.
        if (skipped.empty()) skipped = d.granules.samples;
        EXPECT_EQ(d.granules.samples, skipped) << c.name << " / " << f.question;
      } else {
        // The ten frames before it at most.
        EXPECT_LE(d.granules.channels.size(), 20u) << c.name << " / " << f.question;
      }
    }
  }
  InteractiveFlag = interactive;
}

TEST_F(MpegAudioStream, TheServerIsNeverAsked) {
  TestInterface ui;
  ui.ops.AskYesNoText = AnswerQuestion;
  Questions q;
  // Answering no makes a question visible twice: it would be recorded, and it would stop the
  // stream with -1 where 0 is expected.
  q.answer = false;
  gQuestions = &q;
  const uint8_t interactive = InteractiveFlag;
  // Interactive mode is on, so it is server mode that has to suppress the question.
  InteractiveFlag = 1;
  gLogSettings.serverMode = true;
  const Decoded d = Decode(WithHeader(ReadMpeg("l2-48000-stereo.mp2"), 10 * 384, 0, -1));
  InteractiveFlag = interactive;
  gQuestions = nullptr;
  EXPECT_EQ(d.result, 0);
  EXPECT_TRUE(q.asked.empty());
}

TEST_F(MpegAudioStream, TheQuestionFollowsTheFrameHeader) {
  struct Case {
    int32_t version;
    int32_t frequencyIndex;
    int32_t bitRateIndex;
    int32_t mode;
    const char* question;
  };
  // The texts are compared exactly, including their spacing: the first has one space before the
  // parenthesis, the others two.
  const char* const kBitRate1 = "Impossible to process this frame (unknown bitrate#1). Skip ?";
  const char* const kBitRate2 = "Impossible to process this frame  (unknown bitrate#2). Skip ?";
  const char* const kBitRate3 = "Impossible to process this frame  (unknown bitrate#3). Skip ?";
  const char* const kSampleRate = "Impossible to process this frame  (unknown sample rate). Skip ?";
  // Mode 3 is mono, and other modes split the rate over two channels: index 8 is 128 kbit/s, or 64
  // a channel. At 32 kHz, 64 and 192 a channel lead to the sample-rate question, while 16, 224 and
  // free format lead to the bit-rate one.
  const Case cases[] = {
      {1, 0, 1, 0, kBitRate1},     // 44.1 kHz, 16 kbit/s a channel
      {1, 1, 14, 3, kBitRate2},    // 48 kHz mono at 384
      {1, 2, 8, 0, kSampleRate},   // 32 kHz, 64 a channel
      {1, 2, 10, 3, kSampleRate},  // 32 kHz mono at 192
      {1, 2, 11, 3, kBitRate3},    // 32 kHz mono at 224
      {1, 2, 1, 0, kBitRate3},     // 32 kHz, 16 a channel
      {1, 2, 0, 0, kBitRate3},     // 32 kHz, free format
      {0, 0, 8, 3, kBitRate3},     // MPEG-2
  };
  for (const Case& c : cases) {
    Mp3FrameHeader h{};
    h.version = c.version;
    h.layer = 2;
    h.frequencyIndex = c.frequencyIndex;
    h.bitRateIndex = c.bitRateIndex;
    h.mode = c.mode;
    EXPECT_STREQ(UndecodableFrameQuestion(h), c.question) << c.version << c.frequencyIndex << c.bitRateIndex;
  }
}

// Sets `width` bits at bit `at` (most significant first).
void SetBits(std::string* bytes, size_t at, int width, uint32_t value) {
  // The highest bit of value lands at position at. For at 9, width 3 and value 5, the masks are
  // 0x40, 0x20 and 0x10, and the bits become 1, 0, 1. Neighbouring bits are kept. Nothing checks
  // the end of the string, so the caller must leave room.
  for (int i = 0; i < width; ++i) {
    const size_t bit = at + static_cast<size_t>(i);
    const auto mask = static_cast<uint8_t>(0x80 >> (bit % 8));
    auto& byte = reinterpret_cast<uint8_t&>((*bytes)[bit / 8]);
    byte = static_cast<uint8_t>((value >> (width - 1 - i) & 1) ? byte | mask : byte & ~mask);
  }
}

TEST_F(MpegAudioStream, DamagedFramesDoNotCrash) {
  const std::string stereo = ReadMpeg("l3-44100-stereo.mp3");
  const std::string layerTwo = ReadMpeg("l2-48000-stereo.mp2");
  // Damage may lose sound but must not invent it: 48000 + 4608 = 52608 samples a channel bounds
  // both one-second files.
  const size_t most = 48000 + 4 * 1152;
  // Cut anywhere.
  for (const std::string* file : {&stereo, &layerTwo}) {
    // The step of 331 does not match the frame lengths, so cuts fall in headers, side information
    // and sound data alike; cut 0 is the empty input.
    for (size_t cut = 0; cut < file->size(); cut += 331) {
      const Decoded d = Decode(file->substr(0, cut));
      EXPECT_LE(d.granules.channels.size() * kMp3GranuleSamples, most) << cut;
    }
  }
  // Side information past its limits in every frame of the stereo file (no
  // CRC, 313 or 314 bytes a frame): main_data_begin 511, and for the first
  // granule's channels part2_3_length 4095, big_values 511, region counts 15
  // and 7.
  std::string bad = stereo;
  // The last bit changed lies within 21 bytes of the header, so the margin of 40 keeps SetBits
  // inside the string.
  for (size_t at = 0; at + 40 < bad.size();) {
    if (static_cast<uint8_t>(bad[at]) != 0xFF || (static_cast<uint8_t>(bad[at + 1]) & 0xE0) != 0xE0) {
      ++at;
      continue;
    }
    const size_t side = (at + 4) * 8;
    SetBits(&bad, side, 9, 511);
    for (size_t channel : {size_t{0}, size_t{1}}) {
      // In MPEG-1 stereo, 9 bits of main_data_begin, 3 private bits and 8 bits of scale factor
      // sharing come first, making 20; a channel's granule fields then take 59 bits.
      const size_t g = side + 20 + channel * 59;
      SetBits(&bad, g, 12, 4095);
      SetBits(&bad, g + 12, 9, 511);
      SetBits(&bad, g + 33, 1, 0);   // long blocks: the region counts follow
      SetBits(&bad, g + 49, 4, 15);
      SetBits(&bad, g + 53, 3, 7);
    }
    // A frame of 314 bytes leaves this one short of the next header, and the search above then
    // steps forward a single byte.
    at += 313;
  }
  const Decoded d = Decode(bad);
  EXPECT_LE(d.granules.channels.size() * kMp3GranuleSamples, most);
  // Bytes changed all over.
  for (size_t at = 0; at < stereo.size(); at += 131) {
    std::string changed = stereo;
    // The exclusive or with a nonzero value is sure to alter the byte, whatever it was. The copy
    // is fresh in each pass, so one byte at a time is damaged.
    changed[at] = static_cast<char>(changed[at] ^ 0x5A);
    const Decoded c = Decode(changed);
    // The result code is left unchecked because a changed byte may or may not end the stream;
    // finishing within the bound is what counts.
    EXPECT_LE(c.granules.channels.size() * kMp3GranuleSamples, most) << at;
  }
}

}  // namespace mpeg_audio_stream_test
