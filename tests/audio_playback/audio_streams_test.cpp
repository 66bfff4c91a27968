// Audio streams: native sample forms, reads and writes at the position,
// silence, copies, conversions by the 5-ms step ratio, bad input and
// cancels that leave no temporary file, and a conversion beside a writer
// on another thread.
#include "audio/playback/streams/audio_streams.h"

#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "audio/playback/output/audio_locks.h"
#include "audio/playback/streams/temp_stream_files.h"
#include "tests/support/test_interface.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/progress.h"

namespace audio_streams_test {

// Exercises audio streams, which are slots in a table backed by temporary files, from packing one
// sample to converting whole streams. Plain tests call the sample and resampling functions on
// buffers; tests on the Streams fixture make streams with Make, fill them and read them back with
// StreamBytes. Working samples are signed 32-bit values with the audio in the top bits, while
// native samples are little-endian bytes of the stream's width. Alerts land in the shared list
// returned here, which SetUp clears and Reported searches, and FileCount shows whether a failure
// left a file behind.
std::vector<std::string>& Reports() {
  static std::vector<std::string> reports;
  return reports;
}

bool Reported(const std::string& text) {
  // Looks for a part of the text in any alert since SetUp, not just the latest. A check that
  // something was not reported must therefore come before the step that reports it.
  for (const std::string& r : Reports())
    if (r.find(text) != std::string::npos) return true;
  return false;
}

// The streams' files go to a temporary base of the test's own, so that a
// file left behind is seen; every stream made is freed at the end.
class Streams : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/korvalin-streams-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base_ = pattern;
    const char* old = std::getenv("TMPDIR");
    hadTmpdir_ = old != nullptr;
    // Copied into a string, since the setenv below may invalidate the pointer that getenv
    // returned.
    if (old) savedTmpdir_ = old;
    // TMPDIR and the two globals must be set before InitTempFolder runs, so that it picks the new
    // base. The zeroed counter also makes file names predictable, such as PlayFlxRead0.tmp.
    setenv("TMPDIR", base_.c_str(), 1);
    gTempFolderID = 0;
    gTempFileCounter = 0;
    Reports().clear();
    ui_.ops.ShowAlert = [](const char* text) { Reports().emplace_back(text); };
    ASSERT_TRUE(InitTempFolder());
    folder_ = gTempFolderPath;
  }
  void TearDown() override {
    // Streams are freed before their folder is removed. A slot that was freed and handed out again
    // is listed twice, so FreeAudioStream has to accept a slot that is already free.
    for (int16_t s : made_) FreeAudioStream(s);
    gTempFolderID = 0;
    // The flag keeps a TMPDIR that was set but empty apart from one that was not set.
    if (hadTmpdir_)
      setenv("TMPDIR", savedTmpdir_.c_str(), 1);
    else
      unsetenv("TMPDIR");
    std::error_code ignored;
    std::filesystem::remove_all(base_, ignored);
  }
  int16_t Make(int32_t rate, int16_t bits, const char* name = "Test") {
    // The 0 is the expected length. A result of 0 means that no stream was made, and the caller
    // has to check for it.
    const int16_t s = NewAudioStream(name, 0, rate, bits);
    Keep(s);
    return s;
  }
  void Keep(int16_t s) {
    if (s) made_.push_back(s);
  }
  // The files now in the temporary folder.
  size_t FileCount() const {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      (void)entry;
      ++n;
    }
    return n;
  }

  std::string base_;
  std::string folder_;
  std::string savedTmpdir_;
  bool hadTmpdir_ = false;
  TestInterface ui_;
  std::vector<int16_t> made_;
};

// The whole stream in native form; the position is left at its end.
std::vector<uint8_t> StreamBytes(int16_t stream) {
  const AudioStream* s = GetAudioStream(stream);
  // Needs a live stream, as the slot is used without a null check. Lengths count frames, and a
  // frame is bits / 8 bytes: 100 frames of 24 bits take 300 bytes.
  std::vector<uint8_t> bytes(static_cast<size_t>(s->length) * static_cast<size_t>(s->bits / 8));
  // This moves the position, so tests that check a position do so before calling here or seek
  // again afterwards.
  SeekAudioStream(stream, 0);
  ReadFlux(bytes.data(), s->length, stream);
  return bytes;
}

// A 16-bit mono sine of the given frames, as working samples.
std::vector<int32_t> Sine(int32_t frames, double hz, int32_t rate) {
  // The peak of 16000 times 65536 is 1048576000, well inside 32 bits. The low 16 bits of each
  // sample are zero, so a 16-bit stream stores it without loss.
  std::vector<int32_t> samples(static_cast<size_t>(frames));
  for (int32_t i = 0; i < frames; ++i)
    samples[static_cast<size_t>(i)] = static_cast<int32_t>(std::lround(16000 * std::sin(2 * M_PI * hz * i / rate))) * 65536;
  return samples;
}

// ---- Sample forms ----

TEST(StreamSampleForms, UnpackAndPackFollowTheWidth) {
  struct Case {
    int16_t bits;
    std::vector<uint8_t> native;
    int32_t working;
  };
  // Eight-bit samples are unsigned around 128, so 0 becomes (0 - 128) << 24, which is INT32_MIN.
  // Wider ones are signed: the 24-bit FF FF FF is -1, and shifted up by 8 bits it becomes -256.
  const Case cases[] = {
      {8, {128}, 0},
      {8, {0}, INT32_MIN},
      {8, {255}, 127 << 24},
      {16, {0x34, 0x12}, 0x12340000},
      {16, {0x00, 0x80}, INT32_MIN},
      {24, {0x56, 0x34, 0x12}, 0x12345600},
      {24, {0xFF, 0xFF, 0xFF}, -256},
      {24, {0x01, 0x00, 0x80}, static_cast<int32_t>(0x80000100u)},
      {32, {0x78, 0x56, 0x34, 0x12}, 0x12345678},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UnpackSample(c.native.data(), c.bits), c.working) << c.bits << " bits";
    // The 0xEE filling makes a byte that PackSample fails to write stand out.
    std::vector<uint8_t> packed(c.native.size(), 0xEE);
    PackSample(c.working, c.bits, packed.data());
    EXPECT_EQ(packed, c.native) << c.bits << " bits";
  }
  const uint8_t any[4] = {1, 2, 3, 4};
  // A width that is not supported unpacks to 0, and packing it leaves the target untouched.
  EXPECT_EQ(UnpackSample(any, 12), 0);
  uint8_t untouched[4] = {9, 9, 9, 9};
  PackSample(0x12345678, 12, untouched);
  EXPECT_EQ(untouched[0], 9);
}

TEST(StreamSampleForms, EveryTwentyFourBitSampleSurvivesUnpackAndPack) {
  // The stride of 4099 picks 4094 values across the whole range. It is not a multiple of 256, so
  // the low byte varies as well, and values from 0x800000 up cover the negative samples.
  for (uint32_t v = 0; v < (1u << 24); v += 4099) {
    const uint8_t native[3] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16)};
    uint8_t again[3] = {0, 0, 0};
    PackSample(UnpackSample(native, 24), 24, again);
    ASSERT_EQ(std::vector<uint8_t>(again, again + 3), std::vector<uint8_t>(native, native + 3)) << v;
  }
}

// ---- Resampling by the 5-ms step ratio ----

TEST(StreamResampling, StepFramesAreTheRoundedFiveMillisecondStep) {
  // The counts fit a step of 220 / 44100 s, a little under 5 ms: 48000 x 220 / 44100 is 239.46 and
  // rounds to 239, not 240, and 96000 gives 478.9, so 479. At 50 Hz the step rounds to 0 frames.
  const std::pair<int32_t, int32_t> cases[] = {{44100, 220}, {22050, 110}, {11025, 55}, {48000, 239},
                                               {96000, 479}, {32000, 160}, {8000, 40},  {0, 0}, {50, 0}};
  for (const auto& [rate, frames] : cases) EXPECT_EQ(StreamStepFrames(rate), frames) << rate;
}

TEST(StreamResampling, OutputCountFollowsTheStepRatio) {
  struct Case {
    int32_t from, to, count, frames;
  };
  // The count is scaled by the ratio of the two steps and cut down, not rounded: 896 x 220 / 239
  // is 824.77 and gives 824. One frame from 44100 to 8000 gives 40 / 220, so 0 frames, yet a block
  // still comes back and has to be disposed.
  const Case cases[] = {
      {48000, 44100, 239, 220},  {44100, 48000, 220, 239},   {48000, 44100, 2048, 1885},
      {48000, 44100, 896, 824},  {22050, 44100, 110, 220},   {44100, 44100, 5, 5},
      {96000, 48000, 479, 239},  {44100, 8000, 1, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> in(static_cast<size_t>(c.count) * 2, 0);
    int32_t made = -1;
    char* block = ResampleBlock(in.data(), c.count, c.from, 16, c.to, 16, &made);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(made, c.frames) << c.from << " -> " << c.to << ", " << c.count;
    DisposePtr(block);
  }
}

TEST(StreamResampling, FramesBetweenInputsAreMixedAndTheLastIsCopied) {
  // Doubling: x = i x 110 x (1 / 220) in single precision falls just short
  // of each half and whole frame, so every frame but the first and the
  // last is a mix; the last input frame has no neighbour and is copied.
  const uint8_t in[] = {0x00, 0x00, 0x00, 0x10, 0x00, 0x30};  // 0, 0x1000, 0x3000
  int32_t made = 0;
  char* block = ResampleBlock(in, 3, 22050, 16, 44100, 32, &made);
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(made, 6);
  std::vector<int32_t> out;
  for (int32_t i = 0; i < made; ++i) out.push_back(UnpackSample(reinterpret_cast<uint8_t*>(block) + 4 * i, 32));
  DisposePtr(block);
  std::vector<int32_t> expected;
  const int32_t frames[] = {0, 0x10000000, 0x30000000};
  for (int i = 0; i < 6; ++i) {
    // This must stay in single precision and multiply by the reciprocal. Dividing by 2 would give
    // exact halves and wholes, and the expected values would be plain copies where the resampler
    // mixes. Frame 4, for example, lands just under 2, so it mixes inputs 1 and 2 with nearly all
    // the weight on input 2.
    const float x = static_cast<float>(i) * 110.0f * (1.0f / 220.0f);
    const int j = static_cast<int>(std::floor(x));
    const double f = x - static_cast<float>(j);
    expected.push_back(j < 2 && f != 0 ? static_cast<int32_t>(frames[j] * (1.0 - f) + frames[j + 1] * f) : frames[j]);
  }
  EXPECT_EQ(out, expected);
  EXPECT_LT(out[1], 0x08000000) << "just short of half-way";
  EXPECT_EQ(out[5], 0x30000000);
}

TEST(StreamResampling, EqualStepsKeepEverySample) {
  // 44100 Hz to 44100 Hz at another depth: the frames themselves, repacked.
  std::vector<uint8_t> in;
  for (int i = 0; i < 1000; ++i) in.insert(in.end(), {static_cast<uint8_t>(i * 37), static_cast<uint8_t>(i * 11)});
  int32_t made = 0;
  char* block = ResampleBlock(in.data(), 1000, 44100, 16, 44100, 24, &made);
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(made, 1000);
  for (int i = 0; i < 1000; ++i) {
    const auto* b = reinterpret_cast<uint8_t*>(block) + 3 * i;
    // Going from 16 to 24 bits puts a zero byte below the two original ones, so in little-endian
    // order the zero comes first.
    ASSERT_EQ(std::vector<uint8_t>(b, b + 3), (std::vector<uint8_t>{0, in[2 * i], in[2 * i + 1]})) << i;
  }
  DisposePtr(block);
}

TEST(StreamResampling, FullScaleMixesStayInRange) {
  std::vector<uint8_t> in;
  // Eight frames of 0x7FFFFFFF. The two weighted parts must add up to INT32_MAX again; as a
  // single-precision value it would round up to 2^31, which no int32_t can hold.
  for (int i = 0; i < 8; ++i) in.insert(in.end(), {0xFF, 0xFF, 0xFF, 0x7F});
  int32_t made = 0;
  char* block = ResampleBlock(in.data(), 8, 22050, 32, 44100, 32, &made);
  ASSERT_NE(block, nullptr);
  for (int32_t i = 0; i < made; ++i) EXPECT_EQ(UnpackSample(reinterpret_cast<uint8_t*>(block) + 4 * i, 32), INT32_MAX);
  DisposePtr(block);
}

TEST(StreamResampling, RateWithoutAStepGivesNoBlock) {
  const uint8_t in[4] = {};
  // The step of each of these rates is not a positive number of frames, so there is no ratio to
  // resample by. The output count, preset to -1, must be set to 0 even though no block is
  // returned.
  for (int32_t rate : {0, 50, -8000}) {
    int32_t made = -1;
    EXPECT_EQ(ResampleBlock(in, 2, rate, 16, 44100, 16, &made), nullptr) << rate;
    EXPECT_EQ(made, 0);
    EXPECT_EQ(ResampleBlock(in, 2, 44100, 16, rate, 16, &made), nullptr) << rate;
  }
}

// ---- The table ----

TEST_F(Streams, FreedSlotsAreReusedLowestFirst) {
  // Freeing slot 0, the value that stands for no stream, must do nothing.
  FreeAudioStream(0);
  const int16_t a = Make(44100, 16);
  const int16_t b = Make(44100, 16);
  const int16_t c = Make(44100, 16);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a, 1) << "slot 0 is never handed out";
  // The higher slot is freed first, so getting a back before c shows that the lowest free slot is
  // chosen, not the oldest or latest one freed.
  FreeAudioStream(c);
  FreeAudioStream(a);
  EXPECT_EQ(GetAudioStream(a), nullptr);
  const int16_t again = Make(22050, 8);
  EXPECT_EQ(again, a);
  EXPECT_EQ(Make(22050, 8), c);
  // Five streams were made and two freed; files kept by the freed ones would make the count 5.
  EXPECT_EQ(FileCount(), 3u) << "a freed stream's file is deleted";
}

TEST_F(Streams, NewStreamStartsEmptyWithItsFormat) {
  const int16_t s = NewAudioStream("FlxRead", 100000, 48000, 24);
  Keep(s);
  ASSERT_NE(s, 0);
  const AudioStream* slot = GetAudioStream(s);
  EXPECT_EQ(slot->rate, 48000);
  EXPECT_EQ(slot->bits, 24);
  EXPECT_EQ(slot->length, 0);
  EXPECT_EQ(slot->position, 0);
  EXPECT_EQ(GetTempFileSize(slot->file), 0) << "the expected length sizes nothing";
  // The path needs no added separator because the folder path already ends with one. The file name
  // is "Play", the stream's name, the counter that SetUp zeroed, and ".tmp".
  EXPECT_TRUE(std::filesystem::exists(folder_ + "PlayFlxRead0.tmp"));
}

TEST_F(Streams, UnsupportedWidthOrRateMakesNoStream) {
  // A rate of -1 is refused, but 0 is allowed: a later test makes a stream with it.
  for (const auto& [rate, bits] : {std::pair<int32_t, int16_t>{44100, 12}, {44100, 0}, {-1, 16}}) {
    EXPECT_EQ(NewAudioStream("Bad", 0, rate, bits), 0) << rate << " " << bits;
  }
  EXPECT_EQ(FileCount(), 0u);
}

// ---- Reads and writes at the position ----

TEST_F(Streams, ReadPastTheEndGivesSilenceAndAdvancesByTheCount) {
  struct Case {
    int16_t bits;
    uint8_t silence;
  };
  for (const Case c : {Case{16, 0}, Case{8, 128}, Case{24, 0}}) {
    const int16_t s = Make(44100, c.bits);
    const size_t frameBytes = static_cast<size_t>(c.bits / 8);
    std::vector<uint8_t> frames(100 * frameBytes);
    for (size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<uint8_t>(i * 7 + 1);
    ASSERT_EQ(WriteFluxNatif(frames.data(), 100, s), 100);
    // From frame 80 of 100, a read of 100 finds 20 real frames and fills the other 80 with
    // silence. It still reports 100 and leaves the position at 180, past the end.
    ASSERT_EQ(SeekAudioStream(s, 80), 0);
    std::vector<uint8_t> read(100 * frameBytes, 0xEE);
    EXPECT_EQ(ReadFlux(read.data(), 100, s), 100);
    EXPECT_EQ(GetAudioStream(s)->position, 180);
    EXPECT_EQ(std::vector<uint8_t>(read.begin(), read.begin() + 20 * frameBytes),
              std::vector<uint8_t>(frames.begin() + 80 * frameBytes, frames.end()))
        << c.bits;
    EXPECT_EQ(std::vector<uint8_t>(read.begin() + 20 * frameBytes, read.end()),
              std::vector<uint8_t>(80 * frameBytes, c.silence))
        << c.bits;
    EXPECT_EQ(GetAudioStream(s)->length, 100) << "a read never extends";
  }
}

TEST_F(Streams, WritesExtendTheStreamAndOverwriteInside) {
  const int16_t s = Make(44100, 16);
  const uint8_t first[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const uint8_t second[4] = {9, 9, 9, 9};
  WriteFluxNatif(first, 4, s);
  // Frames 1 and 2, which are bytes 2 to 5, are replaced. The write ends at frame 3, inside the
  // stream, so the length stays 4.
  SeekAudioStream(s, 1);
  WriteFluxNatif(second, 2, s);
  EXPECT_EQ(GetAudioStream(s)->length, 4);
  EXPECT_EQ(GetAudioStream(s)->position, 3);
  EXPECT_EQ(StreamBytes(s), (std::vector<uint8_t>{1, 2, 9, 9, 9, 9, 7, 8}));
  // StreamBytes has just left the position at 4, which is what makes the cut to 2 frames move it.
  SetAudioStreamLength(s, 2);
  EXPECT_EQ(GetAudioStream(s)->position, 2) << "a position past the new length is moved to it";
  EXPECT_EQ(StreamBytes(s), (std::vector<uint8_t>{1, 2, 9, 9}));
}

TEST_F(Streams, SixteenBitValueInATwentyFourBitStreamGainsALowZeroByte) {
  const int16_t s = Make(44100, 24);
  const int16_t values[] = {0x1234, -2, 0x7FFF};
  for (int16_t v : values) {
    const uint8_t native[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8)};
    const int32_t w = UnpackSample(native, 16);
    WriteFlux32b(&w, 1, s);
  }
  // The value -2 is 0xFFFE: its bytes FE FF land above the added zero, giving 0, FE, FF.
  EXPECT_EQ(StreamBytes(s), (std::vector<uint8_t>{0, 0x34, 0x12, 0, 0xFE, 0xFF, 0, 0xFF, 0x7F}));
}

TEST_F(Streams, FrameByFrameAndBlockWritesGiveTheSameBytes) {
  const std::vector<int32_t> samples = {0, 1 << 24, -(1 << 24), INT32_MAX, INT32_MIN, 0x12345678,
                                        -0x12345678, 77 << 16, -(5 << 8), 3};
  for (int16_t bits : {8, 16, 24, 32}) {
    const int16_t byFrame = Make(44100, bits);
    const int16_t byBlock = Make(44100, bits);
    // Nine samples and then one, against ten at once: the second write has to start exactly where
    // the first one ended. Small samples such as 3 keep their bits at 32 bits only, so the
    // expected bytes come from PackSample, not from the samples themselves.
    EXPECT_EQ(WriteFlux32b(samples.data(), 9, byFrame), 9);
    WriteFlux32b(samples.data() + 9, 1, byFrame);
    EXPECT_EQ(WriteFlux32b(samples.data(), 10, byBlock), 10);
    EXPECT_EQ(GetAudioStream(byFrame)->position, 10);
    EXPECT_EQ(GetAudioStream(byBlock)->position, 10);
    const std::vector<uint8_t> bytes = StreamBytes(byBlock);
    EXPECT_EQ(StreamBytes(byFrame), bytes) << bits << " bits";
    ASSERT_EQ(bytes.size(), static_cast<size_t>(10 * bits / 8));
    for (size_t i = 0; i < samples.size(); ++i) {
      uint8_t one[4];
      PackSample(samples[i], bits, one);
      EXPECT_EQ(std::vector<uint8_t>(one, one + bits / 8),
                std::vector<uint8_t>(bytes.begin() + static_cast<long>(i) * (bits / 8),
                                     bytes.begin() + static_cast<long>(i + 1) * (bits / 8)))
          << bits << " bits, sample " << i;
    }
  }
}

TEST_F(Streams, SilenceIsOneHundredTwentyEightForEightBitsAndZeroElse) {
  for (const auto& [bits, silence] : {std::pair<int16_t, uint8_t>{8, 128}, {16, 0}, {32, 0}}) {
    const int16_t s = Make(22050, bits);
    const uint8_t one[4] = {5, 5, 5, 5};
    WriteFluxNatif(one, 1, s);
    // One written frame plus 3 and 40 silent ones makes 44, and each append continues at the
    // position the last one left.
    for (int32_t count : {3, 40}) EXPECT_TRUE(AppendSilenceToStream(s, count));
    EXPECT_EQ(GetAudioStream(s)->length, 44);
    EXPECT_EQ(GetAudioStream(s)->position, 44);
    std::vector<uint8_t> expected(static_cast<size_t>(bits / 8), 5);
    expected.resize(static_cast<size_t>(44 * bits / 8), silence);
    EXPECT_EQ(StreamBytes(s), expected) << bits;
  }
}

TEST_F(Streams, ByteAddressedWriteWritesWholeFrames) {
  const int16_t s = Make(44100, 16);
  const uint8_t zeros[8] = {};
  WriteFluxNatif(zeros, 4, s);
  const uint8_t data[4] = {1, 2, 3, 4};
  // Offset and size are in bytes: 2 and 4 mean two frames starting at frame 1.
  WriteAudioStreamAtByte(s, data, 2, 4);
  EXPECT_FALSE(Reported("Ecriture impaire"));
  EXPECT_EQ(StreamBytes(s), (std::vector<uint8_t>{0, 0, 1, 2, 3, 4, 0, 0}));
  // An odd offset and size raise the alert but still write, both halved downwards: byte 5 gives
  // frame 2, and 3 bytes give one frame.
  WriteAudioStreamAtByte(s, data, 5, 3);
  EXPECT_TRUE(Reported("Ecriture impaire sur flux"));
  EXPECT_EQ(StreamBytes(s), (std::vector<uint8_t>{0, 0, 1, 2, 1, 2, 0, 0})) << "frame 2, one frame";
}

TEST_F(Streams, PositionsPastFourGigabytesUseSixtyFourBitOffsets) {
  const int16_t s = Make(44100, 32);
  const int32_t frame = (1 << 30) + 3;  // byte 2^32 + 12
  // A position beyond the end of an empty stream is allowed. An offset held in 32 bits would wrap
  // from 2^32 + 12 to 12, and the file size checked below would then be 16.
  ASSERT_EQ(SeekAudioStream(s, frame), 0);
  const int32_t value = 0x01020304;
  WriteFlux32b(&value, 1, s);
  EXPECT_EQ(GetTempFileSize(GetAudioStream(s)->file), (int64_t{1} << 32) + 16);
  SeekAudioStream(s, frame);
  int32_t back = 0;
  ReadFlux(&back, 1, s);
  EXPECT_EQ(back, value);
}

TEST_F(Streams, CountsThatWouldPassThe32BitFrameLimitAreRefused) {
  const int16_t s = Make(44100, 8);
  // Adding 10 to INT32_MAX - 4 would overflow the 32-bit frame position. Write, silence and read
  // each refuse the whole request instead of doing a part, and leave length and position as they
  // were.
  ASSERT_EQ(SeekAudioStream(s, INT32_MAX - 4), 0);
  const uint8_t frames[10] = {};
  EXPECT_EQ(WriteFluxNatif(frames, 10, s), 0);
  EXPECT_TRUE(Reported("Audio stream too long"));
  EXPECT_FALSE(AppendSilenceToStream(s, 10));
  uint8_t buffer[10];
  EXPECT_EQ(ReadFlux(buffer, 10, s), 0);
  EXPECT_EQ(GetAudioStream(s)->position, INT32_MAX - 4);
  EXPECT_EQ(GetAudioStream(s)->length, 0);
  EXPECT_EQ(SeekAudioStream(s, -1), -40);
  EXPECT_EQ(ReadFlux(buffer, 1, 0), 0) << "no stream";
}

// ---- Copies and conversions ----

TEST_F(Streams, DuplicateCopiesBytesLengthAndPosition) {
  const int16_t s = Make(32000, 16);
  const std::vector<int32_t> samples = Sine(500, 440, 32000);
  WriteFlux32b(samples.data(), 500, s);
  SeekAudioStream(s, 123);
  const int16_t copy = FlxDpl(s);
  Keep(copy);
  ASSERT_NE(copy, 0);
  const AudioStream* c = GetAudioStream(copy);
  EXPECT_EQ(c->rate, 32000);
  EXPECT_EQ(c->bits, 16);
  EXPECT_EQ(c->length, 500);
  EXPECT_EQ(c->position, 123);
  EXPECT_NE(c->file, GetAudioStream(s)->file);
  EXPECT_EQ(StreamBytes(copy), StreamBytes(s));
  // The sine starts at sample 0, so writing the bytes 1, 1 over the first frame is sure to change
  // it.
  const uint8_t changed[2] = {1, 1};
  SeekAudioStream(copy, 0);
  WriteFluxNatif(changed, 1, copy);
  EXPECT_NE(StreamBytes(copy), StreamBytes(s)) << "the copy has a file of its own";
  EXPECT_EQ(FileCount(), 2u) << "the copy's first empty file is gone";
}

TEST_F(Streams, SameFormatConversionIsACopy) {
  const int16_t s = Make(44100, 16);
  const std::vector<int32_t> samples = Sine(300, 1000, 44100);
  WriteFlux32b(samples.data(), 300, s);
  const int16_t same = CvtFluxSR(s, 44100, 16);
  Keep(same);
  ASSERT_NE(same, 0);
  EXPECT_EQ(StreamBytes(same), StreamBytes(s));
}

TEST_F(Streams, ConversionResamplesChunkByChunk) {
  // 48000 frames of 16 bits: 23 chunks of 2048 frames give 1885 each, the
  // last 896 give 824.
  const int16_t s = Make(48000, 16);
  const std::vector<int32_t> samples = Sine(48000, 1000, 48000);
  WriteFlux32b(samples.data(), 48000, s);
  // Conversion covers the stream from its first frame whatever its position; starting at 17 would
  // change both the length and the first chunk.
  SeekAudioStream(s, 17);
  const int16_t converted = CvtFluxSR(s, 44100, 16);
  Keep(converted);
  ASSERT_NE(converted, 0);
  const AudioStream* c = GetAudioStream(converted);
  // Each chunk is cut down to whole frames by itself, which gives 44179. Resampling all 48000
  // frames in one piece would give 44184, so changing the chunk size changes the length.
  EXPECT_EQ(c->length, 23 * 1885 + 824);
  EXPECT_EQ(c->position, 0);
  EXPECT_EQ(c->rate, 44100);
  EXPECT_EQ(GetAudioStream(s)->position, 48000) << "the source is left at its end";
  // The first chunk's frames, recomputed from its input.
  std::vector<uint8_t> input(2048 * 2);
  SeekAudioStream(s, 0);
  ReadFlux(input.data(), 2048, s);
  int32_t made = 0;
  char* block = ResampleBlock(input.data(), 2048, 48000, 16, 44100, 16, &made);
  ASSERT_EQ(made, 1885);
  const std::vector<uint8_t> out = StreamBytes(converted);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 1885 * 2),
            std::vector<uint8_t>(reinterpret_cast<uint8_t*>(block), reinterpret_cast<uint8_t*>(block) + 1885 * 2));
  DisposePtr(block);
  EXPECT_EQ(FileCount(), 2u);
}

TEST_F(Streams, DepthRoundTripKeepsTheSamples) {
  const int16_t s = Make(44100, 16);
  const std::vector<int32_t> samples = Sine(5000, 997, 44100);
  WriteFlux32b(samples.data(), 5000, s);
  // At equal rates only the depth changes: 24 bits add a zero byte that the way back to 16 drops,
  // so the bytes match exactly.
  const int16_t deep = CvtFluxSR(s, 44100, 24);
  Keep(deep);
  ASSERT_NE(deep, 0);
  EXPECT_EQ(GetAudioStream(deep)->length, 5000);
  const int16_t back = CvtFluxSR(deep, 44100, 16);
  Keep(back);
  ASSERT_NE(back, 0);
  EXPECT_EQ(StreamBytes(back), StreamBytes(s));
}

TEST_F(Streams, ChangingTheFormatInPlaceScalesThePositionAndKeepsOneFile) {
  const int16_t s = Make(48000, 16);
  const std::vector<int32_t> samples = Sine(4780, 500, 48000);
  WriteFlux32b(samples.data(), 4780, s);
  SeekAudioStream(s, 2390);
  // The file number is kept by value, because the slot's own field changes with the conversion.
  const int16_t oldFile = GetAudioStream(s)->file;
  ASSERT_TRUE(ChangeAudioStreamFormat(s, 44100, 8));
  const AudioStream* slot = GetAudioStream(s);
  EXPECT_EQ(slot->rate, 44100);
  EXPECT_EQ(slot->bits, 8);
  EXPECT_EQ(slot->length, 2 * 1885 + 629);  // 2048, 2048 and 684 frames
  // The position follows the rates and is cut down from 2195.8, while the length follows the step
  // ratio, which would have given 2200 here.
  EXPECT_EQ(slot->position, 2195);          // 2390 x 44100 / 48000
  EXPECT_NE(slot->file, oldFile);
  EXPECT_EQ(FileCount(), 1u) << "the old frames' file is deleted";
  EXPECT_EQ(StreamBytes(s).size(), static_cast<size_t>(slot->length));
}

TEST_F(Streams, ChangingAnEmptyStreamOnlyRelabelsIt) {
  const int16_t s = Make(48000, 16);
  SeekAudioStream(s, 7);
  const int16_t file = GetAudioStream(s)->file;
  const long counter = gTempFileCounter;
  // With no frames to resample, even a rate of 0 is accepted as a new label. A stream that holds
  // frames is refused the same rate in RateWithoutAStepIsRefusedWithAMessage.
  ASSERT_TRUE(ChangeAudioStreamFormat(s, 0, 24));
  EXPECT_EQ(GetAudioStream(s)->rate, 0);
  EXPECT_EQ(GetAudioStream(s)->bits, 24);
  EXPECT_EQ(GetAudioStream(s)->file, file);
  EXPECT_EQ(GetAudioStream(s)->position, 7);
  EXPECT_EQ(gTempFileCounter, counter) << "no conversion ran";
  EXPECT_TRUE(ChangeAudioStreamFormat(0, 44100, 16)) << "no stream";
  EXPECT_FALSE(ChangeAudioStreamFormat(s, 44100, 12));
}

// ---- Failures leave nothing behind ----

struct Cancel {
  static inline int asked = 0;
  static inline int pressAt = 0;
  // True on exactly one call, the one numbered pressAt, so asked must be set back to 0 before each
  // run. The count afterwards tells how far the work went.
  static bool Pressed() { return ++asked == pressAt; }
};

TEST_F(Streams, CancelledConversionLeavesNoStreamAndNoFile) {
  const int16_t s = Make(48000, 16);
  const std::vector<int32_t> samples = Sine(20000, 440, 48000);
  WriteFlux32b(samples.data(), 20000, s);
  const std::vector<uint8_t> before = StreamBytes(s);
  ui_.ops.StopRequested = Cancel::Pressed;
  Cancel::asked = 0;
  Cancel::pressAt = 3;
  EXPECT_EQ(CvtFluxSR(s, 44100, 16), 0);
  EXPECT_EQ(Cancel::asked, 3) << "the conversion stops at the cancel";
  EXPECT_EQ(FileCount(), 1u);
  // The source took slot 1, so the target of the conversion would have been slot 2.
  EXPECT_EQ(GetAudioStream(2), nullptr) << "the target's slot is free again";
  Cancel::asked = 0;
  SeekAudioStream(s, 100);
  EXPECT_FALSE(ChangeAudioStreamFormat(s, 22050, 8));
  EXPECT_EQ(GetAudioStream(s)->rate, 48000);
  EXPECT_EQ(GetAudioStream(s)->bits, 16);
  EXPECT_EQ(StreamBytes(s), before) << "the stream is unchanged";
  EXPECT_EQ(FileCount(), 1u);
  // Both cancelled runs must also have closed any progress level they opened.
  EXPECT_EQ(ProgressDepth(), 0);
}

TEST_F(Streams, RateWithoutAStepIsRefusedWithAMessage) {
  // A stream of rate 0 can be made and written, and is refused only when it has to be converted,
  // here as the source.
  const int16_t silent = Make(0, 16);
  const int16_t s = Make(44100, 16);
  const uint8_t frames[8] = {};
  WriteFluxNatif(frames, 4, silent);
  WriteFluxNatif(frames, 4, s);
  EXPECT_EQ(CvtFluxSR(s, 0, 16), 0);
  EXPECT_TRUE(Reported("Can't convert an audio stream"));
  EXPECT_EQ(CvtFluxSR(silent, 44100, 16), 0);
  EXPECT_EQ(CvtFluxSR(s, 44100, 12), 0);
  EXPECT_FALSE(ChangeAudioStreamFormat(s, 0, 16));
  EXPECT_EQ(FileCount(), 2u);
}

TEST_F(Streams, FolderWithoutAFreeNameGivesNoConversion) {
  const int16_t s = Make(48000, 16);
  const uint8_t frames[8] = {};
  WriteFluxNatif(frames, 4, s);
  // Set after the stream is made, so it only affects the conversion's target. The file created
  // below takes the name that target would get.
  gTempFileCounter = 10000;
  std::ofstream(folder_ + "PlayCvtFluxSR10000.tmp") << "taken";
  EXPECT_EQ(CvtFluxSR(s, 44100, 16), 0);
  EXPECT_TRUE(Reported("impossible to create a valid temporary file"));
  EXPECT_EQ(FileCount(), 2u) << "the stream's own file and the one in the way";
}

TEST_F(Streams, ConversionThatCannotWriteFreesItsTarget) {
  const int16_t s = Make(48000, 16);
  const std::vector<int32_t> samples = Sine(30000, 440, 48000);
  WriteFlux32b(samples.data(), 30000, s);
  // A file-size limit stands for a full disk: the target's writes fall short.
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  // The source's 60000 bytes are already on disk, so only new writes meet the limit. The first
  // chunk of the target takes 1885 x 3 = 5655 bytes and fits; the second would pass 8192.
  small.rlim_cur = 8192;
  // By default SIGXFSZ ends the process; ignored, it lets the write fail with an error that the
  // code can handle. Only the soft limit is lowered, so it can be raised again.
  void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int16_t converted = CvtFluxSR(s, 44100, 24);
  // The limit holds for the whole process, so it is lifted before any check can write output or
  // leave the test.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  Keep(converted);
  EXPECT_EQ(converted, 0);
  EXPECT_TRUE(Reported("WriteFluxNatif:write error"));
  EXPECT_EQ(FileCount(), 1u);
}

// ---- Two threads ----

TEST_F(Streams, ConversionBesideAWriterOnAnotherThread) {
  const int16_t source = Make(48000, 16);
  const std::vector<int32_t> samples = Sine(48000, 1000, 48000);
  WriteFlux32b(samples.data(), 48000, source);
  const int16_t written = Make(44100, 16);
  std::atomic<bool> converting{true};
  std::vector<int16_t> extras;
  std::thread writer([&] {
    int32_t value = 0;
    int rounds = 0;
    // The 200 rounds are a minimum, so the length check below holds even if the conversion ends
    // before the writer gets going.
    while (converting.load() || rounds < 200) {
      // The write changes the stream's length and position, so it is made under the stream lock.
      // The lock is released before a new stream is made.
      LockStreams();
      WriteFlux32b(&value, 1, written);
      UnlockStreams();
      // New streams beside the conversion grow, and so move, the tables.
      if (extras.size() < 100) extras.push_back(NewAudioStream("Chant", 0, 44100, 16));
      // One step in the top 16 bits, so the sample at frame i of the 16-bit stream is i, and a
      // lost, doubled or misplaced write breaks the sequence.
      value += 65536;
      ++rounds;
    }
  });
  const int16_t converted = CvtFluxSR(source, 44100, 16);
  converting.store(false);
  // Only after the join may this thread touch extras. Slot pointers are also taken after it, since
  // a growing table would leave earlier ones dangling.
  writer.join();
  for (int16_t s : extras) Keep(s);
  Keep(converted);
  ASSERT_NE(converted, 0);
  // The same 44179 frames as the conversion without a second thread.
  EXPECT_EQ(GetAudioStream(converted)->length, 44179);
  const AudioStream* w = GetAudioStream(written);
  const std::vector<uint8_t> bytes = StreamBytes(written);
  ASSERT_GE(w->length, 200);
  for (int32_t i = 0; i < w->length; ++i) {
    ASSERT_EQ(UnpackSample(bytes.data() + 2 * i, 16), i * 65536) << i;
  }
}

}  // namespace audio_streams_test
