// Coded chunks of audio-track staves in native files: Ogg Vorbis, MPEG
// audio and packed audio decoded into the track, each chunk exactly its
// announced frames, the stream in step after it, damaged chunks refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "audio/instruments/audio_decoders.h"
#include "engine/files/audio_services.h"
#include "tests/audio_instruments/coded_audio_fixtures.h"
#include "tests/audio_playback/packed_audio_writer.h"
#include "tests/engine_files/old_staff_layouts.h"
#include "tests/audio_playback/track_staff_fixture.h"
#include "tests/engine_files/staff_record_support.h"

namespace track_chunk_decoding_test {

using namespace staff_records;
using old_layouts::Bytes;

using coded_audio::ReadFixture;

// A 440 Hz tone at 44100 Hz.
std::string EncodeMp3(int frames) {
  std::vector<int16_t> pcm(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) pcm[i] = static_cast<int16_t>(12000 * std::sin(2 * M_PI * 440 * i / 44100.0));
  return coded_audio::EncodeMp3(pcm, 44100);
}

// A track block of the current version: its head, then the chunks.
std::string TrackBlock(uint32_t frames, int compression, int32_t parameter, const std::string& chunks, int bits = 16) {
  return Bytes().u32(44100).u16(bits).u16(127).u16(64).u32(frames).zeros(6).font(0x9700).u16(0).u8(compression)
             .u32(parameter).out +
         chunks;
}

std::string CodedChunk(uint32_t frames, const std::string& data) {
  return Bytes().u8(1).u32(frames).u32(static_cast<int64_t>(data.size())).raw(data).out;
}

class TrackChunkDecoding : public track_staves::TrackStaffTest {
 protected:
  void SetUp() override {
    track_staves::TrackStaffTest::SetUp();
    InstallDigitalTrackDecoders();
  }

  // Reads a block into a new staff; the frames of its track as 16-bit values.
  bool Read(const std::string& block, std::vector<int16_t>* frames, bool* reported = nullptr) {
    Portee staff = AddPortee(score_, kPorteeAudioTrack, 1);
    memory_stream::BeginReading(block);
    bool r = false;
    const bool ok = ReadStaffDigitalTrack(staff, &r);
    left_ = memory_stream::Left();
    memory_stream::End();
    if (reported) *reported = r;
    *frames = ok ? Values16(staff) : std::vector<int16_t>{};
    return ok;
  }

  size_t left_ = 0;
};

TEST_F(TrackChunkDecoding, OggChunksArePaddedOrCutToTheirFrames) {
  const std::string ogg = ReadFixture("sine440-mono-22050.ogg");  // 5512 frames
  ASSERT_FALSE(ogg.empty());
  // A silence chunk after the coded one shows the stream is still in step.
  const std::string after = Bytes().u8(0).u32(7).out;
  for (uint32_t announced : {6000u, 5512u, 3000u}) {
    std::vector<int16_t> frames;
    ASSERT_TRUE(Read(TrackBlock(announced + 7, 2, 0, CodedChunk(announced, ogg) + after), &frames)) << announced;
    EXPECT_EQ(left_, 0u);
    ASSERT_EQ(frames.size(), announced + 7) << announced;
    // Silence pads what the chunk did not give; the tone runs up to it.
    if (announced > 5512) {
      EXPECT_EQ(frames[5600], 0);
    }
    int peak = 0;
    for (uint32_t i = 1000; i < 2000; ++i) peak = std::max(peak, std::abs(static_cast<int>(frames[i])));
    EXPECT_NEAR(peak, 16384, 1600) << announced;
  }
}

TEST_F(TrackChunkDecoding, Mp3ChunksDropTheirDelayAndFadeIn) {
  const std::string mp3 = EncodeMp3(8000);
  std::vector<int16_t> whole, dropped;
  ASSERT_TRUE(Read(TrackBlock(9216, 1, 0, CodedChunk(9216, mp3)), &whole));
  ASSERT_TRUE(Read(TrackBlock(8000, 1, 576, CodedChunk(8000, mp3)), &dropped));
  ASSERT_EQ(whole.size(), 9216u);
  ASSERT_EQ(dropped.size(), 8000u);
  // The first granule is gone; the next 104 frames fade in from 0.
  for (int i = 0; i < 104; ++i) EXPECT_EQ(dropped[i], whole[576 + i] * i / 104) << i;
  for (int i = 104; i < 7000; ++i) ASSERT_EQ(dropped[i], whole[576 + i]) << i;
  // Files before the chunk parameter drop 576 frames too.
  gReadFileVersion = 0x9631;
  std::vector<int16_t> old;
  const std::string oldBlock = Bytes().u32(44100).u16(16).u16(127).u16(64).u32(8000).zeros(6).font(0x9631).u16(0)
                                   .u8(1).out + CodedChunk(8000, mp3);
  ASSERT_TRUE(Read(oldBlock, &old));
  gReadFileVersion = kCurrentFileVersion;
  EXPECT_EQ(old, dropped);
}

TEST_F(TrackChunkDecoding, PackedChunksNeedSixteenBitTracks) {
  packed_audio_writer::Writer w;
  w.Header(8, 2, 2);
  w.Samples({0x0102, -2}, {2 * 17 + 3, false});
  w.Samples({300, 301}, {1 * 17 + 4, false});
  w.Checksum();
  const std::string packed = w.Bytes();
  const std::string chunk = Bytes().u8(1).u32(5).u32(0).raw(packed).out;
  std::vector<int16_t> frames;
  ASSERT_TRUE(Read(TrackBlock(5, 3, 0, chunk), &frames));
  EXPECT_EQ(left_, 0u);
  EXPECT_EQ(frames, (std::vector<int16_t>{0x0102, -2, 300, 301, 0}));
  bool reported = false;
  EXPECT_FALSE(Read(TrackBlock(5, 3, 0, chunk, 8), &frames, &reported));
  EXPECT_TRUE(reported);
  EXPECT_TRUE(Alerted("Read data digital track : packed audio needs a 16-bit track"));
}

TEST_F(TrackChunkDecoding, DamagedChunksFailTheTrack) {
  const std::string ogg = ReadFixture("sine440-mono-22050.ogg");
  const std::string mp3 = EncodeMp3(4000);
  std::string garbage(2000, '\0');
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 31 + 7);
  packed_audio_writer::Writer w;
  w.Header(4, 4, 1);
  w.Samples({1, 2}, {17 + 2, false});
  w.Checksum(12345);  // a wrong checksum
  struct Case {
    const char* name;
    std::string block;
    bool reported;  // false: the data ended (the staff reader's own message)
  };
  const Case cases[] = {
      {"ogg garbage", TrackBlock(100, 2, 0, CodedChunk(100, garbage)), true},
      {"mp3 garbage", TrackBlock(100, 1, 576, CodedChunk(100, garbage)), true},
      {"packed checksum", TrackBlock(2, 3, 0, Bytes().u8(1).u32(2).u32(0).raw(w.Bytes()).out), true},
      {"ogg cut", TrackBlock(6000, 2, 0, CodedChunk(6000, ogg)).substr(0, 2000), false},
      {"mp3 cut", TrackBlock(4000, 1, 576, CodedChunk(4000, mp3)).substr(0, 300), false},
      {"length past the end", TrackBlock(10, 2, 0, Bytes().u8(1).u32(10).u32(-1).out), false},
  };
  const int before = TempFiles();
  for (const Case& c : cases) {
    Alerts().clear();
    std::vector<int16_t> frames;
    bool reported = false;
    EXPECT_FALSE(Read(c.block, &frames, &reported)) << c.name;
    EXPECT_EQ(reported, c.reported) << c.name;
    EXPECT_EQ(Alerted("Read data digital track : damaged coded audio"), c.reported) << c.name;
    // The failed staff goes with its stream's file.
    DeletePortee(score_, (*score_)->porteeCount - 1);
    EXPECT_EQ(TempFiles(), before) << c.name;
  }
  // Without the decoders installed a coded track names the reason.
  gFileAudioServices.DecodeMp3TrackChunk = nullptr;
  gFileAudioServices.DecodeOggTrackChunk = nullptr;
  gFileAudioServices.DecodePackedTrackChunk = nullptr;
  std::vector<int16_t> frames;
  bool reported = false;
  EXPECT_FALSE(Read(TrackBlock(100, 2, 0, CodedChunk(100, ogg)), &frames, &reported));
  EXPECT_TRUE(Alerted("Read data digital track : coded audio cannot be read"));
}

TEST_F(TrackChunkDecoding, HugeAnnouncedFramesAreRefusedBeforeAnythingIsWritten) {
  const std::string ogg = ReadFixture("sine440-mono-22050.ogg");
  struct Case {
    const char* name;
    std::string block;
  };
  const Case cases[] = {
      {"a track of 2^32 - 1 frames", TrackBlock(0xFFFFFFFF, 2, 0, CodedChunk(0xFFFFFFFF, ogg))},
      {"a chunk past the track", TrackBlock(6000, 2, 0, CodedChunk(0xFFFFFFFF, ogg))},
  };
  const int before = TempFiles();
  for (const Case& c : cases) {
    Alerts().clear();
    std::vector<int16_t> frames;
    bool reported = false;
    EXPECT_FALSE(Read(c.block, &frames, &reported)) << c.name;
    EXPECT_TRUE(Alerted("Read data digital track : too much data")) << c.name;
  }
  // The staves that failed still own their streams; deleted, nothing stays.
  while ((*score_)->porteeCount > 0) DeletePortee(score_, 0);
  EXPECT_EQ(TempFiles(), before);
}

}  // namespace track_chunk_decoding_test
