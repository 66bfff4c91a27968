// The recording of an audio-track staff in native files: silence and sound
// chunks, the formats of old versions, and bad chunks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/files/digital_track_records.h"
#include "engine/model/staff_header.h"
#include "tests/engine_files/old_staff_layouts.h"
#include "tests/engine_files/staff_record_support.h"

namespace digital_track_records {

using namespace staff_records;
using old_layouts::Bytes;

// Checks how the recording of an audio-track staff is cut into chunks of silence and sound, and
// that it returns frame for frame. Track builds a staff with one segment of raw frames, WriteTrack
// stores the track block alone, and Frames flattens a track back into bytes, so results compare
// equal however the reader splits its segments. OldBlock builds the block as earlier versions had
// it, for versions that no longer come from the writer. Damaged chunks are tried both on the block
// and inside a whole staff.
class DigitalTrackRecords : public StaffRecordTest {
 protected:
  // An audio-track staff whose recording holds these native frames.
  Portee Track(int bits, const std::vector<uint8_t>& frames) {
    Portee staff = AddPortee(score_, kPorteeAudioTrack, 1);
    PorteeHeader* h = GetPorteeHeader(staff);
    DigitalTrack t{};
    t.rate = 22050;
    t.bits = static_cast<int16_t>(bits);
    // Frames, not bytes: 8 bytes at 16 bits are 4 frames.
    t.frameCount = static_cast<uint32_t>(frames.size() / (bits / 8));
    t.presentation[5] = 200;
    t.font = {kArial, 0, 10, {0, 0, 0}};
    t.markerCount = 2;
    t.markers = NewHandle(8);
    reinterpret_cast<int32_t*>(*t.markers)[0] = 5;
    // Too large for 16 bits, so a marker stored in a short would not come back.
    reinterpret_cast<int32_t*>(*t.markers)[1] = 70000;
    TrackSegment s{t.frameCount, NewHandle(static_cast<Size>(frames.size()))};
    // An empty vector may have a null data pointer, which memcpy must not be given.
    if (!frames.empty()) std::memcpy(*s.data, frames.data(), frames.size());
    t.segments = NewHandle(sizeof s);
    std::memcpy(*t.segments, &s, sizeof s);
    t.segmentCount = 1;
    h->digitalTrack = NewHandle(sizeof t);
    // Copied last, once the marker and segment handles and their counts are set; later changes to
    // t would not reach the staff.
    std::memcpy(*h->digitalTrack, &t, sizeof t);
    (*staff)->volume = 100;
    (*staff)->pan = 30;
    return staff;
  }
  // Stores only the track block, without the staff around it, so the tests can compare chunk bytes
  // directly.
  static std::string WriteTrack(Portee staff) {
    gWriteFileVersion = kCurrentFileVersion;
    return memory_stream::BytesOf([&] { EXPECT_TRUE(WriteStaffDigitalTrack(staff)); });
  }
  // The frames of a read track, silence written out.
  static std::vector<uint8_t> Frames(Portee staff) {
    const DigitalTrack& t = *reinterpret_cast<DigitalTrack*>(*GetPorteeHeader(staff)->digitalTrack);
    std::vector<uint8_t> out;
    for (int i = 0; i < t.segmentCount; ++i) {
      const TrackSegment& s = reinterpret_cast<const TrackSegment*>(*t.segments)[i];
      // Segments count frames while the output is in bytes, hence the factor of bits / 8. A
      // segment without data stands for silence and is filled with 128 at 8 bits, where samples
      // are unsigned, and with 0 at the other widths.
      size_t n = static_cast<size_t>(s.frames) * (t.bits / 8);
      if (s.data)
        out.insert(out.end(), *s.data, *s.data + n);
      else
        out.insert(out.end(), n, t.bits == 8 ? 128 : 0);
    }
    return out;
  }
};

TEST_F(DigitalTrackRecords, RunsOfSilenceFrom256FramesBecomeSilenceChunks) {
  // The chunks follow the head that a track without frames has alone.
  const size_t head = WriteTrack(Track(16, {})).size();
  auto Chunks = [&](const std::string& block) { return block.substr(head); };
  struct Case {
    int zeros;  // 16-bit zero frames before one sounding frame
    std::string chunks;
  };
  // A chunk is a tag, 0 for silence or 1 for sound, and a 32-bit frame count; sound adds its
  // frames. With 255 zero frames the run is too short and joins the sounding frame in one chunk of
  // 256; with 256 it becomes a silence chunk of its own.
  const Case cases[] = {
      {1000, Bytes().u8(0).u32(1000).u8(1).u32(1).u8(0x34).u8(0x12).out},
      {255, Bytes().u8(1).u32(256).zeros(510).u8(0x34).u8(0x12).out},
      {256, Bytes().u8(0).u32(256).u8(1).u32(1).u8(0x34).u8(0x12).out},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> frames(static_cast<size_t>(c.zeros) * 2, 0);
    frames.push_back(0x34);
    frames.push_back(0x12);
    const std::string block = WriteTrack(Track(16, frames));
    EXPECT_EQ(Chunks(block), c.chunks) << c.zeros;
  }
  // A trailing run of silence follows the data it ends.
  std::vector<uint8_t> tail = {1, 0};
  // One sounding frame of 2 bytes, then 300 silent ones.
  tail.resize(2 + 300 * 2, 0);
  EXPECT_EQ(Chunks(WriteTrack(Track(16, tail))), Bytes().u8(1).u32(1).u8(1).u8(0).u8(0).u32(300).out);
}

TEST_F(DigitalTrackRecords, TracksReadBackFrameForFrame) {
  struct Case {
    int bits;
    std::vector<uint8_t> frames;
  };
  // 600 frames of 128 are long enough for a silence chunk; the two frames after them must survive
  // as sound.
  std::vector<uint8_t> quiet8(600, 128);
  quiet8.push_back(3);
  quiet8.push_back(250);
  std::vector<uint8_t> wide(3 * 400, 0);
  // Of 400 frames of 3 bytes, only the last has a byte that is not 0. One such byte must be enough
  // to end the silence after 399 frames.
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
    EXPECT_EQ(memory_stream::Left(), 0u);
    EXPECT_EQ(Frames(back.staff), c.frames) << c.bits;
    const DigitalTrack& t = *reinterpret_cast<DigitalTrack*>(*GetPorteeHeader(back.staff)->digitalTrack);
    EXPECT_EQ(t.rate, 22050);
    EXPECT_EQ(t.bits, c.bits);
    EXPECT_EQ(t.presentation[5], 200);
    ASSERT_EQ(t.markerCount, 2);
    EXPECT_EQ(reinterpret_cast<int32_t*>(*t.markers)[1], 70000);
    EXPECT_EQ((*back.staff)->volume, 100);
    EXPECT_EQ((*back.staff)->pan, 30);
    // Writing the staff again must give the same bytes, so the reader's own segments lead to the
    // same chunks.
    EXPECT_EQ(WriteStaff(back.staff), bytes) << c.bits;
  }
}

// A track block of a file of version v: 16-bit frames 0x0102, 0x0304.
std::string OldBlock(uint16_t v, std::string chunks, uint8_t compression = 0) {
  Bytes b;
  // Files before 2404 store neither rate nor width; the reader must then assume 44100 Hz and 16
  // bits.
  if (v >= 2404) b.u32(44100).u16(16);
  b.u16(127).u16(64).u32(2).zeros(6).font(v).u16(0);
  if (v >= 2048) b.u8(compression);
  // 38450 is 0x9632, so the case at 0x9631 below is the last version without this field.
  if (v >= 38450) b.u32(0);
  return b.out + chunks;
}

TEST_F(DigitalTrackRecords, OldVersionsAndBadChunks) {
  const std::string frames = Bytes().u8(1).u32(2).u8(1).u8(2).u8(3).u8(4).out;
  struct Case {
    uint16_t version;
    std::string block;
    bool read;
    std::vector<uint8_t> frames;
    const char* alert;
  };
  // Old files hold samples with the high byte first, so 1, 2, 3, 4 becomes 2, 1, 4, 3; at 0x9631
  // the bytes stay in place. The failing cases are an unknown tag 2, a count of 1000 frames with
  // one byte behind it, and a compression byte of 1.
  const Case cases[] = {
      {2403, OldBlock(2403, frames), true, {2, 1, 4, 3}, nullptr},  // big-endian, 44100 Hz, 16 bits
      {2047, OldBlock(2047, frames), true, {2, 1, 4, 3}, nullptr},  // no compression byte
      {0x9631, OldBlock(0x9631, frames), true, {1, 2, 3, 4}, nullptr},
      {0x9700, OldBlock(0x9700, Bytes().u8(2).u32(2).out), false, {}, "Read data digital track : bad chunk"},
      {0x9700, OldBlock(0x9700, Bytes().u8(1).u32(1000).u8(1).out), false, {}, nullptr},
      {0x9700, OldBlock(0x9700, Bytes().u8(1).u32(1).u8(0).out, 1), false, {},
       "Read data digital track : coded audio cannot be read"},
  };
  for (const Case& c : cases) {
    Alerts().clear();
    Portee staff = AddPortee(score_, kPorteeAudioTrack, 1);
    gReadFileVersion = c.version;
    memory_stream::BeginReading(c.block);
    bool reported = false;
    EXPECT_EQ(ReadStaffDigitalTrack(staff, &reported), c.read) << c.version;
    memory_stream::End();
    gReadFileVersion = kCurrentFileVersion;
    // Reported tells the caller that the user has already seen a message. Data that merely run out
    // return false without it, which leaves the message to the caller.
    EXPECT_EQ(reported, c.alert != nullptr);
    if (c.alert) { EXPECT_TRUE(Alerted(c.alert)) << c.alert; }
    if (!c.read) continue;
    EXPECT_EQ(Frames(staff), c.frames) << c.version;
    const DigitalTrack& t = *reinterpret_cast<DigitalTrack*>(*GetPorteeHeader(staff)->digitalTrack);
    EXPECT_EQ(t.rate, 44100);
    EXPECT_EQ(t.bits, 16);
  }
}

TEST_F(DigitalTrackRecords, MoreFramesThanCountedAreKeptWithAWarning) {
  Portee staff = AddPortee(score_, kPorteeAudioTrack, 1);
  // The head counts 2 frames but the chunk brings 3. All 6 bytes are kept, and the mismatch gives
  // a warning and not a failure.
  memory_stream::BeginReading(OldBlock(0x9700, Bytes().u8(1).u32(3).zeros(6).out));
  bool reported = false;
  EXPECT_TRUE(ReadStaffDigitalTrack(staff, &reported));
  memory_stream::End();
  EXPECT_TRUE(Alerted("Read data digital track : too much data"));
  EXPECT_EQ(Frames(staff).size(), 6u);
}

TEST_F(DigitalTrackRecords, ABadChunkFailsTheStaffWithItsOwnMessage) {
  const std::string bytes = WriteStaff(Track(16, {1, 2, 3, 4}));
  // The first chunk tag follows the compression byte and chunk parameter.
  const size_t tag = bytes.find(std::string("\x01\x00\x00\x00\x02\x01\x02\x03\x04", 9));
  ASSERT_NE(tag, std::string::npos);
  std::string bad = bytes;
  bad[tag] = 2;
  Alerts().clear();
  EXPECT_EQ(ReadStaff(bad), nullptr);
  EXPECT_TRUE(Alerted("Read data digital track : bad chunk"));
  // The general message would hide the real cause, so it must not follow once the track has
  // reported its own.
  EXPECT_FALSE(Alerted("Read error: unexpected end of file on ReadPortee"));
}

}  // namespace digital_track_records
