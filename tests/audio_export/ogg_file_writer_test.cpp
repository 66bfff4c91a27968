// OGG Vorbis files as the writer leaves them: the quality table, the
// blocks read from the temporary PCM file, the stream's serial number and
// nominal rate, the comments, the channel count, refusals, and the
// temporary file released.
#include "audio/export/ogg_file_writer.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/playback/streams/temp_stream_files.h"
#include "engine/model/model_records.h"
#include "tests/audio_export/stream_file.h"
#include "tests/support/test_interface.h"
#include "toolbox/core/log.h"

namespace ogg_file_writer_test {

using Bytes = std::vector<uint8_t>;

// Held in a function-local static because the ShowAlert hook is a lambda without captures and has
// no fixture to write to. The list outlives each test, so SetUp clears it.
std::vector<std::string>& Messages() {
  static std::vector<std::string> messages;
  return messages;
}

// Messages recorded, and the temporary files in a folder of the test's own.
class OggWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/korvalin-ogg-XXXXXX";
    // mkdtemp writes the chosen name over the X's in the array, so base_ is copied from it only
    // after the call.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base_ = pattern;
    setenv("TMPDIR", base_.c_str(), 1);
    gTempFolderID = 0;
    Messages().clear();
    hooks_.ops.ShowAlert = [](const char* text) { Messages().emplace_back(text); };
  }
  void TearDown() override {
    // Zeroed here as well as in SetUp, so that no folder id made under this TMPDIR is carried into
    // another test.
    gTempFolderID = 0;
    unsetenv("TMPDIR");
    std::error_code ignored;
    // The error_code overload reports a failed removal through its argument instead of throwing
    // out of TearDown.
    std::filesystem::remove_all(base_, ignored);
  }
  // A temporary file holding the samples, at its start.
  int16_t PcmFile(const Bytes& samples) {
    // The caller owns the returned file and releases it with TempDispose, unless it goes to
    // WriteOggFile, which does that itself. Writing moves the position to the end, hence the seek
    // back to 0.
    const int16_t f = CreateTempFile("Ogg", static_cast<int64_t>(samples.size()));
    EXPECT_NE(f, 0);
    EXPECT_EQ(WriteTempFile(samples.data(), 1, static_cast<int64_t>(samples.size()), f),
              static_cast<int64_t>(samples.size()));
    EXPECT_EQ(SeekTempFile(f, 0), 0);
    return f;
  }
  size_t TemporaryFiles() const {
    size_t n = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(base_))
      if (e.is_regular_file()) ++n;
    return n;
  }

  std::string base_;
  TestInterface hooks_;
};

// Interleaved 16-bit samples: channel 0 is a 440 Hz sine, channel 1 is 660 Hz. Two bytes a sample
// make Tone(4410, 2) 17640 bytes long.
Bytes Tone(int frames, int channels) {
  Bytes out(static_cast<size_t>(frames * channels) * 2);
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) {
      const auto s = static_cast<int16_t>(8000 * std::sin(2 * M_PI * (440 + 220 * c) * i / 44100.0));
      std::memcpy(&out[static_cast<size_t>(i * channels + c) * 2], &s, 2);
    }
  return out;
}

// Needs at + 3 to lie inside b. The bytes 44 AC 00 00 give 0xAC44, which is 44100. The top byte is
// widened to unsigned first, since shifting it by 24 as an int could reach the sign bit.
uint32_t Little32(const Bytes& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

struct OggPage {
  uint32_t serial;
  uint8_t flags;
  uint64_t granule;  // frames encoded up to the end of the page
  Bytes body;
};

// Walks the pages by their own lengths: 27 fixed bytes, then a table whose entry count is byte 26,
// then a body as long as the sum of those entries. Entries 255, 255 and 10 mean a body of 520
// bytes and a next page 550 bytes further on.
std::vector<OggPage> Pages(const Bytes& file) {
  std::vector<OggPage> pages;
  size_t at = 0;
  while (at + 27 <= file.size()) {
    EXPECT_EQ(std::string(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at + 4)), "OggS");
    const size_t segments = file[at + 26];
    size_t body = 0;
    for (size_t i = 0; i < segments; ++i) body += file[at + 27 + i];
    const size_t start = at + 27 + segments;
    // A page cut short is not added, and `at` stays at its start, so the size check after the loop
    // fails.
    if (start + body > file.size()) break;
    // The granule is eight bytes, low word first. The high word is widened to 64 bits before the
    // shift, which would otherwise be undefined.
    pages.push_back({Little32(file, at + 14), file[at + 5], Little32(file, at + 6) | uint64_t{Little32(file, at + 10)} << 32,
                     Bytes(file.begin() + static_cast<long>(start), file.begin() + static_cast<long>(start + body))});
    at = start + body;
  }
  EXPECT_EQ(at, file.size());
  return pages;
}

struct VorbisHeaders {
  int channels = 0;
  uint32_t rate = 0;
  int32_t maximum = 0, nominal = 0, minimum = 0;
  std::vector<std::string> comments;
};

// Expects the identification header at the start of page 0 and the whole comment header inside
// page 1. Offsets count from the packet's start: seven bytes of type and "vorbis", four of
// version, then channels at 11.
VorbisHeaders ReadHeaders(const std::vector<OggPage>& pages) {
  VorbisHeaders h;
  EXPECT_GE(pages.size(), 2u);
  // EXPECT_GE records a failure but carries on, so this return is what keeps pages[1] from being
  // read when it does not exist.
  if (pages.size() < 2) return h;
  const Bytes& id = pages[0].body;
  EXPECT_EQ(std::string(id.begin(), id.begin() + 7), "\x01vorbis");
  h.channels = id[11];
  h.rate = Little32(id, 12);
  h.maximum = static_cast<int32_t>(Little32(id, 16));
  h.nominal = static_cast<int32_t>(Little32(id, 20));
  h.minimum = static_cast<int32_t>(Little32(id, 24));
  const Bytes& c = pages[1].body;
  EXPECT_EQ(std::string(c.begin(), c.begin() + 7), "\x03vorbis");
  size_t at = 7;
  at += 4 + Little32(c, at);  // the library's vendor text
  const uint32_t count = Little32(c, at);
  at += 4;
  // Each comment is a four-byte length and then text with no terminator. "TITLE=Mondnacht" is 15
  // bytes, so `at` moves on by 19.
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t n = Little32(c, at);
    h.comments.emplace_back(c.begin() + static_cast<long>(at + 4), c.begin() + static_cast<long>(at + 4 + n));
    at += 4 + n;
  }
  return h;
}

TEST(OggQuality, TableGivesNominalRatesAndAtMostTwoChannels) {
  const struct {
    int quality, requested;
    uint16_t kbps, channels;
  } cases[] = {{0, 2, 48, 2}, {1, 1, 96, 1}, {2, 2, 128, 2}, {3, 6, 192, 2}, {4, 2, 320, 2}};
  for (const auto& c : cases) {
    AudioExportParams p{};
    ASSERT_TRUE(GetOggQualityParams(c.quality, 44100, c.requested, &p));
    EXPECT_STREQ(p.version, "1.0");
    EXPECT_EQ(p.nominalBitRate, c.kbps);
    EXPECT_EQ(p.constantBitRate, c.kbps);
    EXPECT_EQ(p.channels, c.channels);
    EXPECT_EQ(p.rate, 44100u);
    EXPECT_EQ(p.bits, 16);
    EXPECT_EQ(p.jointStereo, 0);
  }
}

TEST_F(OggWriter, UnknownQualityIsReportedAndGetsOnlyTheVersion) {
  AudioExportParams p{};
  // A leftover value, so that the 0 expected below shows the call cleared the field. The call
  // still returns true for an unknown quality; the alert is the only sign of it.
  p.nominalBitRate = 7;
  ASSERT_TRUE(GetOggQualityParams(5, 44100, 2, &p));
  EXPECT_STREQ(p.version, "1.0");
  EXPECT_EQ(p.nominalBitRate, 0);
  EXPECT_EQ(Messages(), std::vector<std::string>{"Invalid OGG quality"});
}

TEST_F(OggWriter, PcmIsReadInBlocksThenAnEmptyRead) {
  // 100000 frames of four bytes. Six full blocks of 16384 frames take 98304, which leaves 1696 for
  // the seventh read; the eighth finds nothing and returns 0 bytes.
  const int16_t f = PcmFile(Bytes(100000 * 4, 1));
  std::vector<uint8_t> buffer(kPcmBlockBytes + 44);
  std::vector<int32_t> frames;
  for (;;) {
    int32_t bytes = -1;
    ASSERT_TRUE(ReadPcmBlock(f, buffer.data(), &bytes));
    frames.push_back(bytes / 4);
    if (bytes == 0) break;
  }
  EXPECT_EQ(frames, (std::vector<int32_t>{16384, 16384, 16384, 16384, 16384, 16384, 1696, 0}));
  TempDispose(f);
}

TEST_F(OggWriter, StreamCarriesSerialRateChannelsAndComments) {
  const struct {
    int quality, channels, streamChannels;
    int32_t nominal;
    const char* composer;
    std::vector<std::string> keys;
  } cases[] = {
      {0, 2, 2, 48000, "Schumann", {"ENCODER", "TITLE", "ARTIST", "DESCRIPTION"}},
      {4, 2, 2, 320000, "", {"ENCODER", "TITLE", "DESCRIPTION"}},
      {2, 1, 1, 128000, "Schumann", {"ENCODER", "TITLE", "ARTIST", "DESCRIPTION"}},
      // More channels than the encoder takes: two, every one filled.
      {2, 6, 2, 128000, "Schumann", {"ENCODER", "TITLE", "ARTIST", "DESCRIPTION"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quality);
    SCOPED_TRACE(c.channels);
    // The six-channel row still gets a two-channel file: only the count passed to EncodeOggVorbis
    // is 6.
    const int16_t f = PcmFile(Tone(44100, std::min(c.channels, 2)));
    StreamFile out;
    ASSERT_TRUE(EncodeOggVorbis(f, c.channels, 44100, c.quality, "Korvalin Pro 1.0", "Mondnacht", c.composer,
                                "Op. 39"));
    const std::vector<OggPage> pages = Pages(out.Close());
    // Two pages are needed for the headers ReadHeaders parses, and at least one more for the
    // audio.
    ASSERT_GE(pages.size(), 3u);
    for (const OggPage& p : pages) EXPECT_EQ(p.serial, 111u);
    EXPECT_TRUE(pages.back().flags & 4) << "the last page ends the stream";
    const VorbisHeaders h = ReadHeaders(pages);
    EXPECT_EQ(h.channels, c.streamChannels);
    EXPECT_EQ(h.rate, 44100u);
    EXPECT_EQ(h.nominal, c.nominal);
    std::vector<std::string> keys;
    // Comparing the keys as an ordered list also shows that an empty composer leaves ARTIST out
    // altogether instead of writing it with no value.
    for (const std::string& comment : h.comments) keys.push_back(comment.substr(0, comment.find('=')));
    EXPECT_EQ(keys, c.keys);
    EXPECT_EQ(h.comments[0], "ENCODER=Korvalin Pro 1.0");
    EXPECT_EQ(h.comments[1], "TITLE=Mondnacht");
    TempDispose(f);
  }
}

TEST_F(OggWriter, WriteOggFileEncodesFromTheStartAndReleasesTheFile) {
  MusicDocument document{};
  std::snprintf(document.titles[0].text, kDocumentTitleSize, "Mondnacht");
  const int16_t f = PcmFile(Tone(4410, 2));
  int32_t skipped = 0;
  Bytes scratch(kPcmBlockBytes);
  // The 4410 frames fit in one block, so this read takes them all. An encoder starting from the
  // position left here would have nothing to encode, and the last granule would not be 4410.
  ASSERT_TRUE(ReadPcmBlock(f, scratch.data(), &skipped));  // the file is not at its start
  const AudioFileSetup setup{&document, 1, 3, AudioRateField(44100), 16, 2};
  StreamFile out;
  ASSERT_TRUE(WriteOggFile(&setup, f));
  const std::vector<OggPage> pages = Pages(out.Close());
  const VorbisHeaders h = ReadHeaders(pages);
  EXPECT_EQ(h.comments, (std::vector<std::string>{"ENCODER=Korvalin Pro", "TITLE=Mondnacht"}));
  EXPECT_EQ(pages.back().granule, 4410u) << "every frame from the start";
  EXPECT_EQ(TemporaryFiles(), 0u);
  // A second release on purpose: the alert it raises shows that the file number was already given
  // up.
  TempDispose(f);
  EXPECT_EQ(Messages().back(), "TempDispose:File not in use") << "the writer released it";
}

TEST_F(OggWriter, RefusedSetUpWritesNothing) {
  const int16_t f = PcmFile(Tone(100, 1));
  StreamFile out;
  // One channel at 320 kbit/s is more than the encoder offers.
  EXPECT_FALSE(EncodeOggVorbis(f, 1, 8000, 4, "Korvalin Pro", "", "", ""));
  EXPECT_TRUE(out.Close().empty());
  // After a refusal by EncodeOggVorbis the temporary file is still the caller's to release.
  TempDispose(f);
}

}  // namespace ogg_file_writer_test
