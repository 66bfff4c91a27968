// The block of an audio-track staff in native files, read into and written
// from the staff's stream: silence and sound chunks, blocks of 262,144
// frames, the formats of old versions, format changes, and bad blocks that
// fail with their message and leave no temporary file.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/files/byte_stream.h"
#include "tests/audio_playback/track_staff_fixture.h"
#include "tests/engine_files/old_staff_layouts.h"

namespace digital_track_blocks {

using namespace staff_records;
using old_layouts::Bytes;

class DigitalTrackBlocks : public track_staves::TrackStaffTest {
 protected:
  // An audio-track staff with markers and presentation values to keep.
  Portee Track(int16_t bits, const std::vector<uint8_t>& frames, int32_t rate = 22050) {
    // The presentation, font, marker and mix values set below are there to be found again after a
    // round trip. The markers are frame positions, two 32-bit values in an 8-byte handle, and
    // 70000 does not fit in 16 bits.
    Portee staff = TrackStaff(bits, rate, frames);
    PorteeHeader* h = GetPorteeHeader(staff);
    h->trackPresentation[5] = 200;
    h->trackFont = {kArial, 0, 10, {0, 0, 0}};
    h->trackMarkerCount = 2;
    h->trackMarkers = NewHandle(8);
    reinterpret_cast<int32_t*>(*h->trackMarkers)[0] = 5;
    reinterpret_cast<int32_t*>(*h->trackMarkers)[1] = 70000;
    (*staff)->volume = 100;
    (*staff)->pan = 30;
    return staff;
  }
  static std::string WriteTrack(Portee staff, uint16_t version = kCurrentFileVersion) {
    // The writer takes the version from this global, so it is set just for the write and put back
    // afterwards. The check inside the lambda is an EXPECT, which lets a failed write still reach
    // the line that restores it.
    gWriteFileVersion = version;
    std::string bytes = memory_stream::BytesOf([&] { EXPECT_TRUE(WriteStaffDigitalTrack(staff)); });
    gWriteFileVersion = kCurrentFileVersion;
    return bytes;
  }
  // Reads a block into a new staff of the score.
  Portee ReadBlock(const std::string& block, bool* ok, uint16_t version = kCurrentFileVersion) {
    // The new staff belongs to the score and stays there even when the read fails, so callers need
    // not free it.
    Portee staff = AddPortee(score_, kPorteeAudioTrack, 1);
    gReadFileVersion = version;
    memory_stream::BeginReading(block);
    bool reported = false;
    *ok = ReadStaffDigitalTrack(staff, &reported);
    memory_stream::End();
    gReadFileVersion = kCurrentFileVersion;
    return staff;
  }
};

TEST_F(DigitalTrackBlocks, RunsOfSilenceFrom256FramesBecomeSilenceChunks) {
  // The chunks follow the head that a track without frames has alone.
  const size_t head = WriteTrack(Track(16, {})).size();
  // Cutting off the head leaves the chunks alone to be compared.
  auto Chunks = [&](const std::string& block) { return block.substr(head); };
  struct Case {
    const char* name;
    std::vector<uint8_t> frames;  // 16-bit
    std::string chunks;
  };
  // The last frame is 0x1234 with its low byte first, as the current format stores it.
  auto ZerosThenOne = [](int zeros) {
    std::vector<uint8_t> f(static_cast<size_t>(zeros) * 2, 0);
    f.push_back(0x34);
    f.push_back(0x12);
    return f;
  };
  // One frame of value 1, then 300 zero frames: the run of silence is closed by the end of the
  // data and not by a sound.
  std::vector<uint8_t> tail = {1, 0};
  tail.resize(2 + 300 * 2, 0);
  // A chunk is a tag byte, a 32-bit count in frames and, for tag 1, the frames themselves; tag 0
  // is silence and has no data. 255 zeros are too short a run, so they go into the sound chunk
  // with the last frame: 256 frames, of which 510 bytes are zero.
  const Case cases[] = {
      {"1000 zeros and one", ZerosThenOne(1000), Bytes().u8(0).u32(1000).u8(1).u32(1).u8(0x34).u8(0x12).out},
      {"255 zeros and one", ZerosThenOne(255), Bytes().u8(1).u32(256).zeros(510).u8(0x34).u8(0x12).out},
      {"256 zeros and one", ZerosThenOne(256), Bytes().u8(0).u32(256).u8(1).u32(1).u8(0x34).u8(0x12).out},
      {"a trailing run", tail, Bytes().u8(1).u32(1).u8(1).u8(0).u8(0).u32(300).out},
  };
  for (const Case& c : cases) EXPECT_EQ(Chunks(WriteTrack(Track(16, c.frames))), c.chunks) << c.name;
}

TEST_F(DigitalTrackBlocks, ChunksNeverSpanTwoBlocksOf262144Frames) {
  // Silence across the block boundary is cut there: the first block ends
  // in a silence chunk, the second starts with one.
  std::vector<uint8_t> frames(static_cast<size_t>(262144 + 1000) * 2, 0);
  // Only the low byte of the first frame and the high byte of the last one are set, so each end is
  // one sounding frame with silence between them.
  frames[0] = 7;
  frames.back() = 9;
  const size_t head = WriteTrack(Track(16, {})).size();
  const std::string chunks = WriteTrack(Track(16, frames)).substr(head);
  // The first block holds 1 + 262143 frames, which is exactly 262144, and the second 999 + 1, the
  // remaining 1000.
  EXPECT_EQ(chunks, Bytes().u8(1).u32(1).u8(7).u8(0).u8(0).u32(262143).u8(0).u32(999).u8(1).u32(1).u8(0).u8(9).out);
}

TEST_F(DigitalTrackBlocks, TracksReadBackByteForByte) {
  struct Case {
    int16_t bits;
    std::vector<uint8_t> frames;
  };
  std::vector<uint8_t> quiet8(600, 128);
  quiet8.push_back(3);
  quiet8.push_back(250);
  std::vector<uint8_t> wide(3 * 400, 0);
  // Only the lowest byte of the last 24-bit frame is set. A test for silence that looked at fewer
  // than all three bytes would lose it.
  wide[3 * 399] = 0x80;
  const Case cases[] = {
      {8, quiet8},  // unsigned bytes keep their value, 128 is silence
      {16, {1, 2, 3, 4, 0, 0, 5, 6}},
      {24, wide},
      {32, {1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0x7F}},
  };
  for (const Case& c : cases) {
    Portee staff = Track(c.bits, c.frames);
    const std::string bytes = WriteStaff(staff);
    StaffHolder back(ReadStaff(bytes));
    ASSERT_NE(back.staff, nullptr) << c.bits;
    // Nothing is left over, so the reader took exactly as many bytes as the writer produced;
    // otherwise whatever follows the staff in a file would be read out of step.
    EXPECT_EQ(memory_stream::Left(), 0u);
    EXPECT_EQ(Frames(back.staff), c.frames) << c.bits;
    EXPECT_EQ((*back.staff)->track.rate, 22050);
    EXPECT_EQ((*back.staff)->track.bits, c.bits);
    const PorteeHeader* h = GetPorteeHeader(back.staff);
    EXPECT_EQ(h->trackPresentation[5], 200);
    ASSERT_EQ(h->trackMarkerCount, 2);
    EXPECT_EQ(reinterpret_cast<int32_t*>(*h->trackMarkers)[1], 70000);
    EXPECT_EQ((*back.staff)->volume, 100);
    EXPECT_EQ((*back.staff)->pan, 30);
    // Writing the staff again and comparing all bytes also covers the fields not checked one by
    // one above.
    EXPECT_EQ(WriteStaff(back.staff), bytes) << c.bits;
  }
}

// A track block of a file of version v: 16-bit frames 0x0102, 0x0304.
std::string OldBlock(uint16_t v, std::string chunks, uint32_t frames = 2, uint8_t compression = 0) {
  // The layout grows with the version: rate and depth are stored from 2404, the compression byte
  // from 2048 and one more 32-bit value from 38450. The head's frame count is a parameter of its
  // own, so a case can make it disagree with the chunks.
  Bytes b;
  if (v >= 2404) b.u32(44100).u16(16);
  b.u16(127).u16(64).u32(frames).zeros(6).font(v).u16(0);
  if (v >= 2048) b.u8(compression);
  if (v >= 38450) b.u32(0);
  return b.out + chunks;
}

TEST_F(DigitalTrackBlocks, OldVersionsAndBadChunks) {
  // One sound chunk of two frames. Versions before 2404 hold the high byte first, so 1, 2, 3, 4 is
  // read as 2, 1, 4, 3, while 38449 leaves the order as it is.
  const std::string frames = Bytes().u8(1).u32(2).u8(1).u8(2).u8(3).u8(4).out;
  struct Case {
    const char* name;
    uint16_t version;
    std::string block;
    bool read;
    std::vector<uint8_t> frames;
    const char* alert;
  };
  // The chunks are held against the head's count of 2 frames. In the last of the oversized cases
  // head and chunk agree on 2^32 - 1, so comparing the two is not enough and the size itself must
  // be refused.
  const Case cases[] = {
      {"2403: big-endian, 44100 Hz, 16 bits", 2403, OldBlock(2403, frames), true, {2, 1, 4, 3}, nullptr},
      {"2047: no compression byte", 2047, OldBlock(2047, frames), true, {2, 1, 4, 3}, nullptr},
      {"38449: no chunk parameter", 0x9631, OldBlock(0x9631, frames), true, {1, 2, 3, 4}, nullptr},
      {"tag 2", 0x9700, OldBlock(0x9700, Bytes().u8(2).u32(2).out), false, {}, "Read data digital track : bad chunk"},
      {"data cut short", 0x9700, OldBlock(0x9700, Bytes().u8(1).u32(2).u8(1).out), false, {}, nullptr},
      {"more frames than counted", 0x9700, OldBlock(0x9700, Bytes().u8(1).u32(3).zeros(6).out), false, {},
       "Read data digital track : too much data"},
      {"a chunk of 2^32 - 1 frames", 0x9700, OldBlock(0x9700, Bytes().u8(0).u32(0xFFFFFFFF).out), false, {},
       "Read data digital track : too much data"},
      {"a count of 2^32 - 1 frames", 0x9700, OldBlock(0x9700, Bytes().u8(0).u32(0xFFFFFFFF).out, 0xFFFFFFFF), false,
       {}, "Read data digital track : too much data"},
      {"coded without decoders", 0x9700, OldBlock(0x9700, Bytes().u8(1).u32(1).u8(0).out, 2, 1), false, {},
       "Read data digital track : coded audio cannot be read"},
  };
  for (const Case& c : cases) {
    // The messages are cleared for each case, or one raised by an earlier row would satisfy a
    // later check.
    Alerts().clear();
    bool ok = false;
    Portee staff = ReadBlock(c.block, &ok, c.version);
    EXPECT_EQ(ok, c.read) << c.name;
    if (c.alert) { EXPECT_TRUE(Alerted(c.alert)) << c.name; }
    if (!c.read) continue;
    EXPECT_EQ(Frames(staff), c.frames) << c.name;
    EXPECT_EQ((*staff)->track.rate, 44100) << c.name;
    EXPECT_EQ((*staff)->track.bits, 16) << c.name;
  }
}

TEST_F(DigitalTrackBlocks, OldFilesGetTheTrackAt44100HzSixteenBitsBigEndian) {
  // 22050-Hz 8-bit frames are converted for the old layout: twice the
  // frames, 16 bits, high byte first, and the count written is that of
  // the converted frames.
  std::vector<uint8_t> frames(100, 128 + 64);
  // 100 frames at 22050 Hz become 200 at 44100 Hz. The old layout stores neither rate nor depth,
  // so the reader can only assume the fixed format.
  const std::string block = WriteTrack(Track(8, frames), 2403);
  bool ok = false;
  Portee back = ReadBlock(block, &ok, 2403);
  ASSERT_TRUE(ok);
  EXPECT_EQ((*back)->track.rate, 44100);
  EXPECT_EQ((*back)->track.bits, 16);
  const std::vector<int16_t> values = Values16(back);
  ASSERT_EQ(values.size(), 200u);
  // 192 lies 64 above the 8-bit midpoint of 128, and 64 x 256 is 0x4000.
  EXPECT_EQ(values[10], 0x4000);
}

TEST_F(DigitalTrackBlocks, ATrackBlockCutAtEveryOffsetFailsAndLeavesNoFile) {
  std::vector<uint8_t> frames(2 * 600, 0);
  // The first 40 frames sound, the next 559 are silent and the last one sounds, so the cuts pass
  // through a sound chunk, a silence chunk and another sound chunk.
  for (size_t i = 0; i < 40; ++i) frames[2 * i] = static_cast<uint8_t>(i + 1);
  frames[2 * 599] = 5;
  Portee staff = Track(16, frames);
  const std::string bytes = WriteStaff(staff);
  // Counted after the source staff was made, so that its own file is part of the number.
  const int before = TempFiles();
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    Portee read = ReadStaff(bytes.substr(0, cut));
    memory_stream::End();
    // Freed before the assertion, which would leave the test at once and keep the staff. After
    // this only the pointer's value is compared.
    if (read) FreePortee(read);
    ASSERT_EQ(read, nullptr) << cut;
    ASSERT_EQ(TempFiles(), before) << "a file was left behind by the cut at " << cut;
  }
}

TEST_F(DigitalTrackBlocks, FormatChangesConvertTheFramesAndMoveTheMarkers) {
  std::vector<uint8_t> frames;
  // The 2205 frames are a tenth of a second at 22050 Hz, and the sine repeats every 50 frames.
  for (int i = 0; i < 2205; ++i) {
    const auto v = static_cast<int16_t>(std::lround(16000 * std::sin(2 * M_PI * 441 * i / 22050.0)));
    frames.push_back(static_cast<uint8_t>(v));
    frames.push_back(static_cast<uint8_t>(v >> 8));
  }
  struct Case {
    int32_t rate;
    int16_t bits;
    int32_t frames;
    int32_t marker;
  };
  // Doubling the rate doubles both the frames and the marker positions, so 70000 becomes 140000
  // although it lies far beyond the track's end. A change of depth alone moves neither.
  const Case cases[] = {
      {0, 8, 2205, 70000},        // 0 keeps the rate
      {0, 24, 2205, 70000},
      {44100, 0, 4410, 140000},   // 0 keeps the depth
      {22050, 16, 2205, 70000},   // nothing changes
  };
  for (const Case& c : cases) {
    Portee staff = Track(16, frames);
    ASSERT_TRUE(ChangeDigitalTrackFormat(staff, c.rate, c.bits));
    const AudioStream* s = GetAudioStream((*staff)->track.stream);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->length, c.frames) << c.rate << " " << c.bits;
    EXPECT_EQ((*staff)->track.rate, c.rate ? c.rate : 22050);
    EXPECT_EQ((*staff)->track.bits, c.bits ? c.bits : 16);
    EXPECT_EQ(reinterpret_cast<int32_t*>(*GetPorteeHeader(staff)->trackMarkers)[1], c.marker);
    // Saved and read again, the converted track keeps its frames.
    const std::vector<uint8_t> converted = Frames(staff);
    StaffHolder back(ReadStaff(WriteStaff(staff)));
    ASSERT_NE(back.staff, nullptr);
    EXPECT_EQ(Frames(back.staff), converted);
  }
}

TEST_F(DigitalTrackBlocks, SeeksAndReadsByFrame) {
  Portee staff = Track(8, {10, 20, 30, 40});
  struct Case {
    int32_t first;
    int32_t count;
    bool seek;
    std::vector<uint8_t> frames;
  };
  // The track has frames 0 to 3, so a seek to 4, just past the last one, already fails, as does
  // one to -1.
  const Case cases[] = {
      {0, 4, true, {10, 20, 30, 40}},
      {2, 4, true, {30, 40, 128, 128}},  // past the end: 8-bit silence
      {4, 2, false, {128, 128}},
      {-1, 1, false, {128}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SeekStaffTrack(staff, c.first), c.seek) << c.first;
    std::vector<uint8_t> out(static_cast<size_t>(c.count), 0);
    // The read succeeds even where the seek did not, and fills what the track lacks with silence.
    // As the buffer starts as zeros, each 128 must have been written by it.
    EXPECT_TRUE(ReadStaffTrackFrames(staff, c.first, out.data(), c.count));
    EXPECT_EQ(out, c.frames) << c.first;
  }
}

TEST_F(DigitalTrackBlocks, DeletingTheStaffDeletesItsFile) {
  // Taken before the staff exists, so one file more is the staff's own, and the count must fall
  // back once the staff is deleted.
  const int before = TempFiles();
  Portee staff = Track(16, {1, 2, 3, 4});
  EXPECT_EQ(TempFiles(), before + 1);
  DeletePortee(score_, (*staff)->index);
  EXPECT_EQ(TempFiles(), before);
}

}  // namespace digital_track_blocks
