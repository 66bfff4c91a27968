// MP3 files as the writer leaves them: the quality table, the channel mode
// and bit rate of the frames LAME writes, the VBR information frame
// rewritten after the ID3v2 tag, the tags' presence, and refusals.
#include "audio/export/mp3_file_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/model/model_records.h"
#include "tests/audio_export/stream_file.h"
#include "tests/support/test_interface.h"
#include "toolbox/core/log.h"

namespace mp3_file_writer_test {

using Bytes = std::vector<uint8_t>;

// The recording lambda captures nothing, so it reaches the list through this function.
std::vector<std::string>& Alerts() {
  static std::vector<std::string> alerts;
  return alerts;
}

// The list outlives each test, so it is emptied here before alerts are recorded.
struct AlertsRecorded {
  TestInterface saved;
  AlertsRecorded() {
    Alerts().clear();
    saved.ops.ShowAlert = [](const char* text) { Alerts().emplace_back(text); };
  }
};

// Interleaved 16-bit stereo: 440 Hz left, 660 Hz right.
Bytes StereoTone(int frames) {
  // A frame is four bytes, the left sample first, so 44100 frames make one second in 176400 bytes.
  Bytes out(static_cast<size_t>(frames) * 4);
  for (int i = 0; i < frames; ++i) {
    const auto l = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * i / 44100.0));
    const auto r = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 660 * i / 44100.0));
    std::memcpy(&out[static_cast<size_t>(i) * 4], &l, 2);
    std::memcpy(&out[static_cast<size_t>(i) * 4 + 2], &r, 2);
  }
  return out;
}

// The setup holds the channel count less one: stereo is passed as 1, and the refused three
// channels as 2.
AudioFileSetup FileSetup(MusicDocument* document, int quality, int channels = 2) {
  return AudioFileSetup{document, static_cast<int16_t>(channels - 1), 3, AudioRateField(44100), 16, quality};
}

// The whole file from blocks of the given sizes (the samples repeat).
Bytes Encode(const AudioFileSetup& setup, int32_t tagEncoding, const Bytes& samples,
             const std::vector<int32_t>& blocks) {
  StreamFile file;
  EXPECT_TRUE(file.opened());
  EXPECT_TRUE(BeginMp3File(&setup, tagEncoding));
  size_t at = 0;
  for (int32_t n : blocks) {
    // The last argument is the byte total including this block: for blocks of 4608, 4608 and 784
    // it is 4608, 9216 and 10000.
    EXPECT_TRUE(WriteMp3Samples(samples.data() + at, n, static_cast<int64_t>(at + n)));
    at += static_cast<size_t>(n);
  }
  // Ending has to come before Close, because the encoder's last frames and the closing tag are
  // still written to the file here.
  EXPECT_TRUE(EndMp3File(&setup, tagEncoding));
  return file.Close();
}

// The last block is cut to what remains, so the sizes add up to exactly the total.
std::vector<int32_t> Blocks(size_t total, int32_t size) {
  std::vector<int32_t> blocks;
  for (size_t at = 0; at < total; at += static_cast<size_t>(size))
    blocks.push_back(static_cast<int32_t>(std::min<size_t>(size, total - at)));
  return blocks;
}

// The tag's size has seven bits per byte and leaves out the 10-byte header: size bytes 0, 0, 2, 1
// mean 257, so the frames start at 267. Without a tag the result is 0, the start of the file.
size_t Id3v2Length(const Bytes& file) {
  if (file.size() < 10 || std::memcmp(file.data(), "ID3", 3) != 0) return 0;
  return 10 + (static_cast<size_t>(file[6]) << 21 | file[7] << 14 | file[8] << 7 | file[9]);
}

struct FrameHeader {
  int version;  // 1 MPEG-1, 2 MPEG-2, 25 MPEG-2.5
  int kbps;
  int rate;
  int mode;  // 0 stereo, 1 joint, 3 mono
  size_t length;
};

// Returns false at the end of the data, without a frame sync, and for reserved values or another
// layer. The caller's walk ends there.
bool ReadFrameHeader(const Bytes& file, size_t at, FrameHeader* h) {
  if (at + 4 > file.size() || file[at] != 0xFF || (file[at + 1] & 0xE0) != 0xE0) return false;
  static const int kMpeg1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
  static const int kMpeg2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
  static const int kRates[3] = {44100, 48000, 32000};
  const int v = (file[at + 1] >> 3) & 3;
  if (v == 1 || ((file[at + 1] >> 1) & 3) != 1) return false;  // reserved, or not layer III
  // The two version bits read 3 for MPEG-1, 2 for MPEG-2 and 0 for MPEG-2.5; 1 was refused above.
  h->version = v == 3 ? 1 : v == 2 ? 2 : 25;
  const int rateIndex = (file[at + 2] >> 2) & 3;
  if (rateIndex == 3) return false;
  h->rate = kRates[rateIndex] / (h->version == 1 ? 1 : h->version == 2 ? 2 : 4);
  const int* kbps = h->version == 1 ? kMpeg1 : kMpeg2;
  h->kbps = kbps[file[at + 2] >> 4];
  h->mode = file[at + 3] >> 6;
  const int padding = (file[at + 2] >> 1) & 1;
  // An MPEG-1 frame holds 1152 samples, hence 1152 / 8 = 144; the later versions hold half as
  // many. At 48 kbit/s and 44100 Hz, 144 * 48000 / 44100 is cut to 156 bytes, or 157 with padding.
  h->length = static_cast<size_t>((h->version == 1 ? 144 : 72) * h->kbps * 1000 / h->rate + padding);
  // Both ends of the rate tables are 0 and give no usable length, so the walk must not step by it.
  return h->kbps > 0;
}

// Every frame from the first after the ID3v2 tag up to the ID3v1 tag.
std::vector<FrameHeader> Frames(const Bytes& file) {
  std::vector<FrameHeader> frames;
  size_t end = file.size();
  if (end >= 128 && std::memcmp(&file[end - 128], "TAG", 3) == 0) end -= 128;
  size_t at = Id3v2Length(file);
  FrameHeader h{};
  // Each header's length leads to the next header, so a stray or lost byte between frames ends the
  // walk early and shows up in the check below.
  while (at < end && ReadFrameHeader(file, at, &h)) {
    frames.push_back(h);
    at += h.length;
  }
  EXPECT_EQ(at, end) << "the frames run up to the end (or the ID3v1 tag)";
  return frames;
}

uint32_t Big32(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

TEST(Mp3Quality, TableGivesRatesChannelsAndJointStereo) {
  // Quality 0 is mono whatever is requested, and a request for 6 channels gets 2. A constant rate
  // of 0 goes with the qualities whose frames vary in rate.
  const struct {
    int quality;
    int requested;
    uint16_t nominal, constant, channels;
    uint8_t joint;
  } cases[] = {
      {0, 2, 48, 48, 1, 1},   {0, 1, 48, 48, 1, 1},  {1, 2, 90, 90, 2, 1},   {1, 6, 90, 90, 2, 1},
      {2, 2, 128, 0, 2, 1},   {2, 1, 128, 0, 1, 1},  {3, 2, 160, 0, 2, 0},   {4, 2, 202, 0, 2, 0},
  };
  for (const auto& c : cases) {
    AudioExportParams p{};
    ASSERT_TRUE(GetMp3QualityParams(c.quality, 44100, c.requested, &p));
    EXPECT_STREQ(p.version, "1.0");
    EXPECT_EQ(p.nominalBitRate, c.nominal) << c.quality;
    EXPECT_EQ(p.constantBitRate, c.constant) << c.quality;
    EXPECT_EQ(p.channels, c.channels) << c.quality << " " << c.requested;
    EXPECT_EQ(p.jointStereo, c.joint) << c.quality;
    EXPECT_EQ(p.rate, 44100u);
    EXPECT_EQ(p.bits, 16);
  }
}

TEST(Mp3Quality, UnknownQualityIsReportedAndGetsOnlyTheVersion) {
  AlertsRecorded alerts;
  for (int quality : {-1, 5}) {
    AudioExportParams p{};
    // A value set beforehand shows that the call clears the record instead of leaving it as it
    // was.
    p.nominalBitRate = 999;
    ASSERT_TRUE(GetMp3QualityParams(quality, 44100, 2, &p));
    EXPECT_STREQ(p.version, "1.0");
    EXPECT_EQ(p.nominalBitRate, 0);
    EXPECT_EQ(p.channels, 0);
  }
  EXPECT_EQ(Alerts(), (std::vector<std::string>{"Invalid MP3 quality", "Invalid MP3 quality"}));
}

TEST(Mp3File, QualityChoosesModeRateAndVariableFrames) {
  // One second of sound makes about 38 frames of 1152 samples, enough for a variable rate to show
  // more than one value.
  const Bytes tone = StereoTone(44100);
  const struct {
    int quality;
    int mode;      // of the audio frames
    int kbps;      // constant rate, 0 for variable
    bool variable;
  } cases[] = {
      {0, 3, 48, false},
      {1, 1, 96, false},  // 90 kbit/s: the nearest rate a frame can have
      {2, 1, 0, true},
      {3, 0, 0, true},
      {4, 0, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quality);
    MusicDocument document{};
    const AudioFileSetup setup = FileSetup(&document, c.quality);
    const Bytes file = Encode(setup, 1, tone, Blocks(tone.size(), 44100));
    const size_t start = Id3v2Length(file);
    // More than the 10 bytes of its header: the tag is there and has content.
    ASSERT_GT(start, 10u);
    const std::vector<FrameHeader> frames = Frames(file);
    ASSERT_GT(frames.size(), 10u);
    // The search is confined to the first frame, so it cannot find the letters in the tag or in
    // later audio.
    const Bytes first(file.begin() + static_cast<long>(start),
                      file.begin() + static_cast<long>(start + frames[0].length));
    const auto xing = std::search(first.begin(), first.end(), "Xing", "Xing" + 4);
    if (!c.variable) {
      EXPECT_EQ(xing, first.end()) << "no information frame at a constant rate";
      std::set<int> rates;
      for (const FrameHeader& f : frames) rates.insert(f.kbps);
      EXPECT_EQ(rates, std::set<int>{c.kbps});
      for (const FrameHeader& f : frames) EXPECT_EQ(f.mode, c.mode);
      continue;
    }
    // The information frame LAME kept room for was written over once the
    // counts were known: its frame count covers the audio frames.
    ASSERT_NE(xing, first.end());
    // The marker is followed by four bytes of flags and then, if bit 0 is set, the frame count.
    // The information frame does not count itself, hence one less than the frames found.
    const size_t at = static_cast<size_t>(xing - first.begin());
    const uint32_t flags = Big32(first, at + 4);
    ASSERT_TRUE(flags & 1);
    EXPECT_EQ(Big32(first, at + 8), frames.size() - 1);
    EXPECT_NE(std::search(first.begin(), first.end(), "LAME", "LAME" + 4), first.end());
    std::set<int> rates;
    // Starts at 1 because frame 0 is the information frame, not audio.
    for (size_t i = 1; i < frames.size(); ++i) {
      rates.insert(frames[i].kbps);
      EXPECT_EQ(frames[i].mode, c.mode);
      EXPECT_EQ(frames[i].rate, 44100);
    }
    EXPECT_GT(rates.size(), 1u) << "a variable rate";
  }
}

TEST(Mp3File, BlockIsEncodedInChunksWithNothingLost) {
  const Bytes tone = StereoTone(2500);  // 10000 bytes
  MusicDocument document{};
  // The tag encoding of -1 used below leaves the tags out, so only encoded audio is compared.
  const AudioFileSetup setup = FileSetup(&document, 1);
  const Bytes whole = Encode(setup, -1, tone, {10000});
  // The same 10000 bytes in three pieces; 4608 is one MP3 frame of 1152 stereo samples at four
  // bytes each.
  EXPECT_EQ(whole, Encode(setup, -1, tone, {4608, 4608, 784}));
  // The frames hold the 2500 frames of samples: LAME's delay and padding
  // round them up to whole frames of 1152.
  EXPECT_GE(Frames(whole).size() * 1152, 2500u);
}

TEST(Mp3File, TagsAreWrittenOnlyForADocumentAndANonNegativeEncoding) {
  const Bytes tone = StereoTone(4410);
  MusicDocument document{};
  std::snprintf(document.titles[0].text, kDocumentTitleSize, "Mondnacht");
  const struct {
    MusicDocument* document;
    int32_t encoding;
    bool tags;
  } cases[] = {{&document, 1, true}, {&document, 3, true}, {&document, -1, false}, {nullptr, 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encoding);
    const Bytes file = Encode(FileSetup(c.document, 0), c.encoding, tone, {static_cast<int32_t>(tone.size())});
    // Ensures that the offsets counted back from the end stay inside the file.
    ASSERT_GT(file.size(), 128u);
    EXPECT_EQ(std::memcmp(file.data(), "ID3", 3) == 0, c.tags);
    EXPECT_EQ(std::memcmp(&file[file.size() - 128], "TAG", 3) == 0, c.tags);
    if (!c.tags) {
      EXPECT_EQ(file[0], 0xFF) << "the file starts with a frame sync";
      EXPECT_EQ(file[1] & 0xE0, 0xE0);
    } else {
      // The ID3v1 title follows the three letters "TAG", so it starts 125 bytes before the end,
      // and its nine letters stop at 116.
      EXPECT_EQ(std::string(&file[file.size() - 125], &file[file.size() - 116]), "Mondnacht");
    }
    EXPECT_FALSE(Frames(file).empty());
  }
}

TEST(Mp3File, RefusedSetUpWritesNothing) {
  const Bytes tone = StereoTone(100);
  MusicDocument document{};
  StreamFile file;
  // Quality 2 is accepted with two channels in the tests above, so the third channel makes the
  // difference here.
  const AudioFileSetup three = FileSetup(&document, 2, 3);
  EXPECT_FALSE(BeginMp3File(&three, 1));
  // Both later calls are made although the beginning was refused: each must return false and leave
  // the stream empty.
  EXPECT_FALSE(WriteMp3Samples(tone.data(), static_cast<int32_t>(tone.size()), 0)) << "no encoder";
  EXPECT_FALSE(EndMp3File(&three, 1));
  EXPECT_TRUE(file.Close().empty());
}

}  // namespace mp3_file_writer_test
