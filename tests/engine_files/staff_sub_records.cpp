// The records a staff keeps beside its objects: family records that are
// not installed, chord lists, singing blocks, dynamics sizes and bar time
// signatures, in the stored forms of their versions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/files/chord_lists.h"
#include "engine/files/singing_blocks.h"
#include "engine/files/staff_sub_records.h"
#include "engine/model/staff_header.h"
#include "engine/model/voice_params.h"
#include "tests/engine_files/old_staff_layouts.h"
#include "tests/engine_files/staff_record_support.h"

namespace staff_sub_records {

using namespace staff_records;
using old_layouts::Bytes;
using old_layouts::OldStaff;
using old_layouts::OldStaffRecord;

// Checks the readers and writers of staff sub-records against byte strings built by hand, so that
// a field read at the wrong width shows up as left-over bytes or shifted values. Builders such as
// ChordList and SingingBlock lay out the fields for a format or version, BeginReading points the
// engine stream at the result, and the engine function is then called on it. For writing, a test
// opens the memory stream, calls the writer and takes the bytes with Written. Both directions
// share one stream and global version numbers, so writing is closed before reading begins.
class StaffSubRecords : public StaffRecordTest {
 protected:
  // The readers get no version argument and go by gReadFileVersion, so it is set together with the
  // bytes. It stays set until the next call or the base fixture's TearDown.
  void BeginReading(const std::string& bytes, uint16_t version) {
    gReadFileVersion = version;
    memory_stream::BeginReading(bytes);
  }
  // Copies the bytes out before ending the stream, so the result can be handed straight to
  // BeginReading.
  static std::string Written() {
    std::string bytes = memory_stream::Written();
    memory_stream::End();
    return bytes;
  }
};

TEST_F(StaffSubRecords, FamiliesOfCode3000AreReadButNotInstalled) {
  Bytes b;
  b.u8(1).u32(3000).u16(0).u8(0).u8(0).zeros(10).u16(12).u16(0).u8(0).u8(0).u8(0).u8(0);
  b.u16(0).u8(0).u8(0).u16(0).zeros(6).u8(0).u8(0).u8(0).u8(0);
  b.u8(1);  // the fretted block follows
  b.u16(0).u8(0).u8(0).u16(0).str("a").str("b").str("c").str("d").str("e").str("f").u16(0).u16(1).u16(1);
  b.str("g").str("h").str("i");
  for (int row = 0; row < 16; ++row) b.u16(1).u16(2);
  for (int group = 0; group < 8; ++group) b.str("j").str("k").str("l").str("m");
  b.u8(0).u8(0).zeros(3).u8(0).zeros(6).zeros(2).zeros(6).zeros(13).u16(3).str("Arial").font(0x9700).font(0x9700);
  OldStaff s;
  s.family = b.out;
  StaffHolder held(ReadStaff(OldStaffRecord(0x9700, s)));
  ASSERT_NE(held.staff, nullptr);
  // The family is dropped, but its bytes still have to be consumed, or the rest of the staff would
  // be read from the wrong place.
  EXPECT_EQ(memory_stream::Left(), 0u);
  EXPECT_EQ(GetPorteeHeader(held.staff)->family, nullptr);
}

// A chord list of the given format holding one record whose neck is
// stored in the width of that format's version.
std::string ChordList(int format, int markers, int endWord = 0x0100) {
  Bytes b;
  b.u16(format).u16(1).u8(0).u8(0);
  // 0xFFFE must come back as -2 and not as 65534, so the 16-bit identifier has to be
  // sign-extended.
  if (format == 257) b.u16(0xFFFE);
  else if (format == 512) b.u32(77).u8(0);  // the neck, without its record
  b.u8(1).u8(2).zeros(4).u8(3).u8(0).str("Dm");
  b.zeros(6).zeros(3).u8(markers);
  // Three bytes per marker: a list with 7 markers carries 21 bytes here, and the reader has to
  // pass over the 6 bytes of the two it drops before it meets the end word.
  for (int i = 0; i < markers; ++i) b.u8(i).u8(i).u8(i);
  b.u16(endWord);
  return b.out;
}

TEST_F(StaffSubRecords, ChordListsReadWithTheirFormatsVersion) {
  struct Case {
    int format;
    int markers;
    int endWord;
    bool kept;
    int32_t neck;
  };
  const Case cases[] = {
      {257, 2, 0x0100, true, -2},  // neck identifiers as s16
      {512, 7, 0x0100, true, 77},  // markers beyond five dropped
      {256, 0, 0x0100, true, 0},   // no neck
      {512, 64, 0x0100, false, 0},
      {512, 0, 0x0200, false, 0},
  };
  for (const Case& c : cases) {
    BeginReading(ChordList(c.format, c.markers, c.endWord), kCurrentFileVersion);
    Handle records = nullptr;
    // Starts at -1 so that the 0 expected after a refused list is known to come from the reader.
    int16_t count = -1;
    EXPECT_EQ(ReadChordList(&records, &count), c.kept) << c.format << " " << c.markers;
    // The list is read with the version of its own format, so the caller's version has to be put
    // back, after a refusal as well as after success.
    EXPECT_EQ(gReadFileVersion, kCurrentFileVersion);
    if (!c.kept) {
      EXPECT_EQ(records, nullptr);
      EXPECT_EQ(count, 0);
      continue;
    }
    ASSERT_EQ(count, 1);
    const ChordDiagramDef& r = *reinterpret_cast<const ChordDiagramDef*>(*records);
    EXPECT_EQ(r.chord.neckId, c.neck);
    EXPECT_STREQ(r.chord.text, "Dm");
    EXPECT_EQ(r.dotCount, c.markers > 5 ? 5 : c.markers);
    DisposeHandle(records);
  }
  // The explicit length keeps the zero byte, at which a plain literal would end.
  BeginReading(std::string("\x03\x00", 2), kCurrentFileVersion);
  Handle records = nullptr;
  int16_t count = 0;
  EXPECT_FALSE(ReadChordList(&records, &count));
}

TEST_F(StaffSubRecords, StavesWithoutAVoiceStoreOneByte) {
  Portee staff = AddPortee(score_, kPorteeNormal, 1);
  memory_stream::BeginWriting();
  WriteSingingBlock(staff);
  EXPECT_EQ(Written(), "\x02");

  // A voice on a staff that cannot sing: the sung flag alone.
  if (!(*staff)->voiceParams) (*staff)->voiceParams = NewVoiceParamsHandle();
  (*staff)->singing = 1;
  memory_stream::BeginWriting();
  WriteSingingBlock(staff);
  EXPECT_EQ(Written(), "\x01");
}

// A singing block with one fragment, as version v stored it.
std::string SingingBlock(uint16_t v, int8_t byte2, const std::string& fragment, int shared = -1) {
  Bytes b;
  // The 300 is expected back as 127 and 0x7E as -2, so the staff word is limited on reading and
  // the semitone byte wraps: 126 - 128 = -2.
  b.u8(1).u16(0).u16(300).u16(1).u8(0x7E).u8(byte2);
  // Before 1904 four of the floats are absent and the reader has to supply open_ratio itself,
  // which is why the 1900 cases expect 90, 60 and 40 while the later ones get the stored 1.0 back.
  int floats = v >= 1904 ? 39 : 35;
  for (int i = 0; i < floats; ++i) b.u32(0x3F800000);  // 1.0
  b.u16(0).zeros(2048).zeros(1024).u16(0).u8(1).u8(0);
  if (v >= 38448) b.str("alto");
  b.u32(5).u8(6).u16(1).u16(2).u16(3).zeros(17);
  b.u16(1);
  // From 2128 on this word names the staff whose voice is shared; -1 means that the voice has
  // fragments of its own. In older versions the fragment follows the count directly.
  if (v >= 2128) b.u16(shared);
  if (shared == -1 || v < 2128) b.raw(fragment);
  if (v >= 2128) b.u16(1).u16(2).u16(3).u16(0xFFFF);
  return b.out;
}

std::string TableFragment(uint16_t v) {
  Bytes b;
  b.str("f").str("fragment").u32(1).u32(0).u16(2);
  // This byte is 1 for a table and 0 in SpectrumFragment, which is how the two forms are told
  // apart. Before 1904 it is absent and the table of 22 * 9 * 4 = 792 bytes follows at once.
  if (v >= 1904) b.u8(1);
  b.zeros(22 * 9 * 4);
  return b.out;
}

std::string SpectrumFragment(int extra) {
  Bytes b;
  b.str("f").str("").u32(1).u32(0).u16(2).u8(0);
  b.u16(1).u16(2).u16(3).u32(0).u32(0);
  // The length in extra includes the word 256, so extra - 2 filler bytes follow: 2 for a length of
  // 4, 3 for 5 and none for 2. Values below 2 cannot be used here.
  b.u16(extra).u16(256).zeros(extra - 2);
  b.u16(2).u16(3).zeros(2 * 3 * 4);  // six floats, not packed
  b.u16(4).zeros(4);
  return b.out;
}

TEST_F(StaffSubRecords, SingingBlocksOfEachVersionStayInStep) {
  struct Case {
    uint16_t version;
    int8_t byte2;
    std::string fragment;
    int shared;
    float value38;
  };
  const Case cases[] = {
      {1900, -3, TableFragment(1900), -1, 90.0f},  // value 38 from voice byte 2
      {1900, 0, TableFragment(1900), -1, 60.0f},
      {1900, 2, TableFragment(1900), -1, 40.0f},
      {2128, 0, TableFragment(2128), -1, 1.0f},
      {2128, 0, SpectrumFragment(4), -1, 1.0f},  // extra lengths of 4 and 5 are skipped
      {2128, 0, SpectrumFragment(5), -1, 1.0f},
      {2128, 0, SpectrumFragment(2), -1, 1.0f},
      {0x9700, 0, "", 0, 1.0f},  // a voice shared with staff 0: no fragments stored
  };
  for (const Case& c : cases) {
    Portee staff = AddPortee(score_, kPorteeVoice, 1);
    BeginReading(SingingBlock(c.version, c.byte2, c.fragment, c.shared), c.version);
    EXPECT_TRUE(ReadSingingBlock(staff)) << c.version;
    EXPECT_EQ(memory_stream::Left(), 0u) << c.version;
    ASSERT_NE(StaffVoiceParams((*staff)->voiceParams), nullptr);
    const VoiceParams& voice = *StaffVoiceParams((*staff)->voiceParams);
    EXPECT_EQ(voice.decalageDemiTon, -2);
    EXPECT_EQ(voice.decalageOctave, c.byte2);
    EXPECT_EQ(voice.staffWords[1], 127);
    EXPECT_EQ(voice.open_ratio, c.value38) << c.version;
    EXPECT_EQ(voice.SingingFormantPower, 3);
    EXPECT_EQ((*staff)->singing, 1);
    if (c.version >= 2128) { EXPECT_EQ(voice.digest[3], -1); }
    memory_stream::End();
  }
}

// A voice stored as switched off (a choir of none) comes back as the
// default voice and does not sing; its fragments are still read.
TEST_F(StaffSubRecords, AVoiceSwitchedOffReadsAsTheDefaultVoice) {
  // Adds up to 9 + 156 + 2 + 2048 + 1024 + 2 = 3241. The 39 floats hold for version 2128; a block
  // from before 1904, with 35, would have the byte at 3225.
  constexpr size_t kEnabledAt = 1 + 2 + 2 + 2 + 1 + 1 + 39 * 4 + 2 + 2048 + 1024 + 2;
  const struct {
    char enabled;
    uint8_t singing;
    float timeShiftMax;
    int16_t semitones;
  } cases[] = {{1, 1, 1.0f, -2}, {0, 0, 15.0f, 0}};
  for (const auto& c : cases) {
    std::string block = SingingBlock(2128, 2, TableFragment(2128));
    // Checks the offset before the byte is overwritten, so that a changed field order in
    // SingingBlock can stop the test here instead of altering some other field.
    ASSERT_EQ(block[kEnabledAt], 1);
    block[kEnabledAt] = c.enabled;
    Portee staff = AddPortee(score_, kPorteeVoice, 1);
    BeginReading(block, 2128);
    EXPECT_TRUE(ReadSingingBlock(staff));
    EXPECT_EQ(memory_stream::Left(), 0u);
    memory_stream::End();
    const VoiceParams* voice = StaffVoiceParams((*staff)->voiceParams);
    ASSERT_NE(voice, nullptr);
    // The first byte of the block says 1 in both cases, so the 0 expected for the second one has
    // to follow from the enabled byte.
    EXPECT_EQ((*staff)->singing, c.singing);
    EXPECT_EQ(voice->timeShiftMax, c.timeShiftMax);
    EXPECT_EQ(voice->decalageDemiTon, c.semitones);
    EXPECT_EQ(voice->TailleChoeur, 1);
    ASSERT_NE(voice->fragments, nullptr);
    EXPECT_EQ(GetHandleSize(voice->fragments), static_cast<Size>(sizeof(VoiceFragment)));
  }
}

TEST_F(StaffSubRecords, DynamicsSizesAreRelativeToTheStaffSize) {
  DynamicRecord d;
  InitDynamicRecord(&d, kDynamicMezzoForte);
  d.top = 30;
  d.bottom = 50;
  // At half the nominal size the older layout stores twice the values.
  gWriteFileVersion = 2400;
  memory_stream::BeginWriting();
  // With a staff size of 36 against a nominal 72, 30 * 72 / 36 = 60 and 50 * 72 / 36 = 100 are
  // stored. ReadDynamic is given no staff size, so it returns these values unscaled.
  WriteDynamic(&d, 36);
  std::string old = Written();
  BeginReading(old, 2400);
  DynamicRecord read;
  ASSERT_TRUE(ReadDynamic(&read));
  EXPECT_EQ(read.top, 60);
  EXPECT_EQ(read.bottom, 100);
  // An unnamed value below 1 reads as 100.
  d.unnamedValue = 0;
  gWriteFileVersion = kCurrentFileVersion;
  memory_stream::BeginWriting();
  WriteDynamic(&d, 36);
  BeginReading(Written(), kCurrentFileVersion);
  ASSERT_TRUE(ReadDynamic(&read));
  EXPECT_EQ(read.top, 30);
  EXPECT_EQ(read.unnamedValue, 100);
}

TEST_F(StaffSubRecords, OldStavesScaleTheirDynamicsToTheStaffSize) {
  Bytes dynamic;
  // The 60 and 100 are the stored top and bottom; the staff reader knows the staff size and
  // multiplies by 36 / 72, giving 30 and 50.
  dynamic.u16(7).str("mf").font(2400).u8(0).u8(0).u32(0).u32(60).u32(0).u32(100);
  dynamic.zeros(4).zeros(6).u32(0).u16(0).u8(0).u8(0).u16(100).u32(0).u8(0).u16(33).u16(66);
  OldStaff s;
  s.staffSize = 36;
  s.dynamicCount = 1;
  s.dynamics = dynamic.out;
  StaffHolder held(ReadStaff(OldStaffRecord(2400, s), 2400));
  ASSERT_NE(held.staff, nullptr);
  ASSERT_EQ(DynamicCount(held.staff), 1);
  const DynamicRecord& d = Dynamics(held.staff)[0];
  EXPECT_EQ(d.top, 30);
  EXPECT_EQ(d.bottom, 50);
}

TEST_F(StaffSubRecords, TimeSignaturesKeepTheirCommonTimeFlagOnlyFor44) {
  struct Case {
    uint16_t version;
    std::string bytes;
    uint8_t flagB;
    uint16_t mask7;
  };
  Bytes common, waltz, old;
  // Both signatures carry the flag byte 3, yet flagB is expected as 1 for 4/4 and 0 for 3/4, so
  // the meter decides whether it survives.
  common.u16(4).u8(0).u8(4).u16(4).u16(4).u8(0).u8(3);
  for (int i = 0; i < 8; ++i) common.u16(7);
  common.zeros(18);
  waltz.u16(3).u8(0).u8(4).u16(3).u16(4).u8(0).u8(3).u16(7);
  old.u16(4).u8(0).u8(4).u16(4).u16(4).u8(0);
  // The 1936 record holds a single mask word, and the reader has to repeat it up to the last
  // entry, which the check of element 7 shows.
  const Case cases[] = {{2336, common.out, 1, 7}, {1936, waltz.out, 0, 7}};
  for (const Case& c : cases) {
    BeginReading(c.bytes, c.version);
    TimeSignature t;
    ASSERT_TRUE(ReadTimeSignatureRecord(&t));
    EXPECT_EQ(memory_stream::Left(), 0u);
    EXPECT_EQ(t.flagB, c.flagB) << c.version;
    EXPECT_EQ(t.beatGroupMask[7], c.mask7) << c.version;
    EXPECT_EQ(t.flagA, 1);
  }
  // Version 1500 stores neither flags nor masks, so the reader has to set flagA and fill the mask
  // with the default for the meter.
  BeginReading(old.out, 1500);
  TimeSignature t;
  ASSERT_TRUE(ReadTimeSignatureRecord(&t));
  EXPECT_EQ(t.flagA, 1);
  uint16_t mask[8];
  InitBeatGroupMask(4, mask);
  EXPECT_EQ(std::memcmp(t.beatGroupMask, mask, sizeof mask), 0);
  gWriteFileVersion = kCurrentFileVersion;
  memory_stream::BeginWriting();
  WriteTimeSignatureRecord(&t);
  std::string written = Written();
  // Ten bytes up to and including the flag byte at offset 9, then eight mask words and 18 more
  // bytes: 44 in all, although the signature came from a shorter record.
  EXPECT_EQ(written.size(), 10u + 16u + 18u);
  EXPECT_EQ(written[9], 3);  // flag 1 set
}

}  // namespace staff_sub_records
