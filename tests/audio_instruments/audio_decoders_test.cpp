// The decoders of compressed sound on real coded data: Ogg Vorbis files
// made from generated tones, MPEG audio made with LAME's encoder. They
// must give back the tone at its rate, chain streams, keep the left
// channel, and refuse damaged data without crashing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "audio/instruments/audio_decoders.h"
#include "tests/audio_instruments/coded_audio_fixtures.h"
#include "engine/model/engine_messages.h"
#include "tests/support/test_interface.h"
#include "toolbox/core/log.h"

namespace audio_decoders_test {

using coded_audio::EncodeMp3;
using coded_audio::ReadFixture;

// Decodes coded sound held in memory and judges the PCM by sample count, measured frequency and
// peak rather than sample by sample, since lossy coders don't return the same samples. Data hands
// the bytes to a decoder, and Frames takes over the returned handle, copies its samples and
// disposes it. The fixture collects alert texts in one static list, so a test that looks at the
// list after several decodes clears it first. The damage tests cut or change real coded data at
// regular steps and limit how much may come out.
const uint8_t* Data(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Takes ownership: the handle is disposed here and must not be used afterwards. A null handle
// gives an empty vector, so the damage loops accept a refusal and a short decode alike.
std::vector<int16_t> Frames(Handle h) {
  std::vector<int16_t> out;
  if (!h) return out;
  out.resize(static_cast<size_t>(GetHandleSize(h)) / 2);
  std::memcpy(out.data(), *h, out.size() * 2);
  DisposeHandle(h);
  return out;
}

// The tone's frequency from the rising zero crossings of the middle half.
double Frequency(const std::vector<int16_t>& frames, int rate) {
  const size_t from = frames.size() / 4, to = frames.size() * 3 / 4;
  int crossings = 0;
  size_t first = 0, last = 0;
  for (size_t i = from + 1; i < to; ++i) {
    // Only a step from negative to zero or above counts, so each period of a clean tone gives one
    // crossing.
    if (frames[i - 1] < 0 && frames[i] >= 0) {
      if (crossings == 0) first = i;
      last = i;
      ++crossings;
    }
  }
  // One crossing spans no period, and first would equal last, making the division below one by
  // zero.
  if (crossings < 2) return 0;
  // N crossings enclose N - 1 periods. At 22050 Hz, 11 crossings over 501 samples give 10 * 22050
  // / 501 = 440.1 Hz.
  return (crossings - 1) * static_cast<double>(rate) / static_cast<double>(last - first);
}

double Peak(const std::vector<int16_t>& frames) {
  int peak = 0;
  // Widened to int first, so that -32768 has a magnitude: it gives 32768 and a peak of exactly
  // 1.0.
  for (int16_t s : frames) peak = std::max(peak, std::abs(static_cast<int>(s)));
  return peak / 32768.0;
}

std::vector<int16_t> Tone(int rate, double hz, int frames) {
  std::vector<int16_t> pcm(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) pcm[i] = static_cast<int16_t>(16000 * std::sin(2 * M_PI * hz * i / rate));
  return pcm;
}

class AudioDecoders : public ::testing::Test {
 protected:
  void SetUp() override {
    // The list is static and outlives each test, so texts left by an earlier test must go.
    errors().clear();
    ui_.ops.ShowAlert = [](const char* text) { errors().push_back(text); };
    silenced_ = gEngineMessagesSilenced;
    // The damage tests expect alerts, so the silencing flag is zeroed here; TearDown puts back the
    // saved value for whatever runs next.
    gEngineMessagesSilenced = 0;
  }
  void TearDown() override {
    gEngineMessagesSilenced = silenced_;
  }
  static std::vector<std::string>& errors() {
    static std::vector<std::string> e;
    return e;
  }

 private:
  TestInterface ui_;
  uint8_t silenced_ = 0;
};

TEST_F(AudioDecoders, OggVorbisGivesBackTheToneAtItsRate) {
  struct Case {
    const char* file;
    int rate;
    bool stereo;
    size_t frames;
  };
  const Case cases[] = {
      {"sine440-mono-22050.ogg", 22050, false, 5512},
      {"sine440-1760-stereo-44100.ogg", 44100, true, 4410},  // the left channel holds 440 Hz
  };
  for (const Case& c : cases) {
    const std::string ogg = ReadFixture(c.file);
    ASSERT_FALSE(ogg.empty()) << c.file;
    // Starts as the opposite of the expected value, so a decoder that leaves the flag untouched
    // fails the check.
    bool stereo = !c.stereo;
    // This call returns one channel even for a stereo file: 4410 samples for 4410 frames. A mix
    // with the right channel or interleaved output would spoil the count or the 440 Hz reading.
    std::vector<int16_t> frames = Frames(DecodeOggVorbisMemory(Data(ogg), ogg.size(), &stereo));
    EXPECT_EQ(stereo, c.stereo) << c.file;
    EXPECT_EQ(frames.size(), c.frames) << c.file;
    EXPECT_NEAR(Frequency(frames, c.rate), 440.0, 4.0) << c.file;
    EXPECT_NEAR(Peak(frames), 0.5, 0.05) << c.file;
    DecodedFormat format;
    // A negative capacity is a limit, with the handle cut to the decoded bytes. Here 11024 and
    // 17640 bytes both lie far below it.
    Handle h = DecodeOggToHandle(Data(ogg), ogg.size(), -1000000, &format);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(format.rate, c.rate);
    EXPECT_EQ(format.bits, 16);
    EXPECT_TRUE(format.ok);
    // Both channels interleaved.
    EXPECT_EQ(static_cast<size_t>(GetHandleSize(h)), c.frames * 2 * (c.stereo ? 2 : 1));
    DisposeHandle(h);
  }
}

TEST_F(AudioDecoders, ChainedOggStreamsFollowEachOther) {
  const std::string first = ReadFixture("sine440-mono-22050.ogg");
  const std::string second = ReadFixture("sine440-1760-stereo-44100.ogg");
  const std::string chained = first + second;
  DecodedFormat format;
  // Rate and channel count change where the streams meet, yet the samples are simply appended:
  // 5512 + 8820 samples make 28664 bytes.
  Handle h = DecodeOggToHandle(Data(chained), chained.size(), -10000000, &format);
  ASSERT_NE(h, nullptr);
  // 5512 mono samples, then 4410 stereo frames.
  EXPECT_EQ(GetHandleSize(h), (5512 + 4410 * 2) * 2);
  DisposeHandle(h);
}

TEST_F(AudioDecoders, OggHandleCapacityKeepsOrCutsTheHandle) {
  const std::string ogg = ReadFixture("sine440-mono-22050.ogg");  // 11024 bytes of PCM
  struct Case {
    int32_t capacity;
    Size size;
  };
  // With room to spare the sign decides: -100000 shrinks the handle to the 11024 decoded bytes,
  // while 100000 keeps all 100000. When the PCM doesn't fit, both signs stop at 4000.
  const Case cases[] = {{-100000, 11024}, {100000, 100000}, {4000, 4000}, {-4000, 4000}};
  for (const Case& c : cases) {
    DecodedFormat format;
    Handle h = DecodeOggToHandle(Data(ogg), ogg.size(), c.capacity, &format);
    ASSERT_NE(h, nullptr) << c.capacity;
    EXPECT_EQ(GetHandleSize(h), c.size) << c.capacity;
    DisposeHandle(h);
  }
}

TEST_F(AudioDecoders, DamagedOggFailsWithItsMessageOrEndsEarly) {
  const std::string ogg = ReadFixture("sine440-mono-22050.ogg");
  std::string garbage(3000, '\0');
  // Neighbouring bytes differ by 37 modulo 256, while the "O" and "g" that open an Ogg page differ
  // by 24, so no page start can occur by chance.
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 37 + 11);
  std::string notVorbis = ogg;
  // The first packet starts at byte 28, after 27 bytes of page header and one segment length.
  // Seven bytes replace seven, so later offsets stay put.
  notVorbis.replace(28, 7, "\x01" "opusXX");  // the first packet no longer names Vorbis
  struct Case {
    const char* name;
    std::string data;
    bool decoded;
    const char* message;
  };
  const Case cases[] = {
      {"garbage", garbage, false, "Input does not appear to be an Ogg bitstream.\n"},
      {"not vorbis", notVorbis, false, nullptr},
      {"headers cut", ogg.substr(0, 200), false, nullptr},
      {"empty", "", true, nullptr},
  };
  for (const Case& c : cases) {
    errors().clear();
    DecodedFormat format;
    Handle h = DecodeOggToHandle(Data(c.data), c.data.size(), -100000, &format);
    EXPECT_EQ(h != nullptr, c.decoded) << c.name;
    if (h) DisposeHandle(h);
    if (!c.decoded) {
      EXPECT_FALSE(errors().empty()) << c.name;
    }
    // A null message accepts whatever text was shown; only the first alert is compared, as others
    // may follow it.
    if (c.message && !errors().empty()) {
      EXPECT_EQ(errors().front(), c.message) << c.name;
    }
  }
  // Cut anywhere: a clear failure or the frames before the cut, never more.
  for (size_t cut = 0; cut < ogg.size(); cut += 97) {
    bool stereo = false;
    std::vector<int16_t> frames = Frames(DecodeOggVorbisMemory(Data(ogg), cut, &stereo));
    EXPECT_LE(frames.size(), 5512u) << cut;
  }
  // Bytes changed inside the audio packets: no crash, bounded output.
  for (size_t at = 400; at < ogg.size(); at += 211) {
    std::string bad = ogg;
    // XOR with a nonzero mask changes the byte whatever it was, and the fresh copy keeps the
    // damage to one byte per pass.
    bad[at] = static_cast<char>(bad[at] ^ 0x5A);
    bool stereo = false;
    std::vector<int16_t> frames = Frames(DecodeOggVorbisMemory(Data(bad), bad.size(), &stereo));
    EXPECT_LE(frames.size(), 5512u) << at;
  }
}

TEST_F(AudioDecoders, MpegAudioGivesBackTheTone) {
  const std::vector<int16_t> tone = Tone(44100, 440, 22050);
  const std::string mp3 = EncodeMp3(tone, 44100);
  ASSERT_GT(mp3.size(), 1000u);
  // The limit of 100000 is far above the output, so it cuts nothing here. The 5000 used further
  // down falls between 4 * 1152 = 4608 and 5 * 1152 = 5760, so it must cut inside a coded frame.
  std::vector<int16_t> frames = Frames(DecodeMpegSampleData(Data(mp3), mp3.size(), 100000));
  // The coder's delay and padding come with the frames: whole frames of 1152.
  ASSERT_GE(frames.size(), 22050u);
  EXPECT_EQ(frames.size() % 1152, 0u);
  EXPECT_NEAR(Frequency(frames, 44100), 440.0, 4.0);
  EXPECT_NEAR(Peak(frames), 16000 / 32768.0, 0.05);
  // The frame limit holds.
  EXPECT_EQ(Frames(DecodeMpegSampleData(Data(mp3), mp3.size(), 5000)).size(), 5000u);
}

TEST_F(AudioDecoders, DamagedMpegAudioFailsOrEndsEarly) {
  const std::string mp3 = EncodeMp3(Tone(44100, 440, 11025), 44100);
  std::string garbage(5000, '\0');
  // An MPEG frame starts with eleven set bits. In this pattern 0xFF is followed by 0x0C, so no
  // frame start can be found.
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 13 + 5);
  errors().clear();
  EXPECT_EQ(DecodeMpegSampleData(Data(garbage), garbage.size(), 100000), nullptr);
  EXPECT_EQ(DecodeMpegSampleData(nullptr, 0, 100000), nullptr);
  // Checked after both calls, so it asks for at least one alert from the two together.
  EXPECT_FALSE(errors().empty());
  for (size_t cut = 0; cut < mp3.size(); cut += 101) {
    std::vector<int16_t> frames = Frames(DecodeMpegSampleData(Data(mp3), cut, 100000));
    EXPECT_LE(frames.size(), 11025u + 2 * 1152u) << cut;
  }
  for (size_t at = 0; at < mp3.size(); at += 53) {
    std::string bad = mp3;
    // Starting at byte 0, the changes can hit frame headers as well as sound data. The bound is
    // therefore looser than for the cuts: 11025 + 4608 = 15633 samples against 13329.
    bad[at] = static_cast<char>(bad[at] ^ 0xA5);
    std::vector<int16_t> frames = Frames(DecodeMpegSampleData(Data(bad), bad.size(), 100000));
    EXPECT_LE(frames.size(), 11025u + 4 * 1152u) << at;
  }
}

}  // namespace audio_decoders_test
