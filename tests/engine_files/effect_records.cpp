// Audio effects in native files: the effect settings block by version, the
// effect records of a staff and of the accompaniment's use lists.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/files/accompaniment_records.h"
#include "engine/files/effect_records.h"
#include "tests/engine_files/old_staff_layouts.h"
#include "tests/engine_files/staff_record_support.h"

namespace effect_records {

using namespace staff_records;
using old_layouts::Bytes;

// Settings whose every byte differs from its neighbours.
EffectSettings Patterned() {
  EffectSettings e;
  // Steps of 7 wrap at 256: byte 36 is 255 and byte 37 is 6. A field read one byte off therefore
  // gives a different value.
  for (size_t i = 0; i < sizeof e.bytes; ++i) e.bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  return e;
}

// Runs settings blocks through memory at a chosen version. Write and Read must be given the same
// one, since the version decides which fields are present.
class EffectRecords : public StaffRecordTest {
 protected:
  static std::string Write(const EffectSettings& e, uint16_t version) {
    gWriteFileVersion = version;
    return memory_stream::BytesOf([&] { WriteEffectSettings(&e); });
  }
  static bool Read(const std::string& bytes, uint16_t version, EffectSettings* e) {
    gReadFileVersion = version;
    memory_stream::BeginReading(bytes);
    bool ok = ReadEffectSettings(e);
    // Checked on every read, failed ones included, so this helper only suits input that is meant
    // to be consumed whole.
    EXPECT_EQ(memory_stream::Left(), 0u) << version;
    memory_stream::End();
    gReadFileVersion = kCurrentFileVersion;
    return ok;
  }
};

TEST_F(EffectRecords, SettingsKeepEveryFieldAtTheCurrentVersion) {
  EffectSettings e = Patterned();
  // The 32-bit fields hold what their 16 stored bits carry.
  for (int at : {0, 44, 60, 72, 84}) SetEffectValue32(&e, at, 0xBEEF);
  // These two keep all 32 bits, which a negative value shows: cut to 16 bits and widened without a
  // sign, -5 would come back as 65531.
  for (int at : {110, 134}) SetEffectValue32(&e, at, -5);
  // Bytes stored alone keep their neighbours' bytes out of the file.
  const std::string bytes = Write(e, kCurrentFileVersion);
  EffectSettings back;
  // Gives the bytes that the file does not carry a defined value before the read.
  InitEffectSettings(&back);
  ASSERT_TRUE(Read(bytes, kCurrentFileVersion, &back));
  for (int at : {0, 44, 60, 72, 84}) EXPECT_EQ(EffectValue32(back, at), 0xBEEF) << at;
  for (int at : {110, 134}) EXPECT_EQ(EffectValue32(back, at), -5) << at;
  for (int at = 4; at < 44; at += 2) {
    // At these offsets only one byte is stored. Comparing 16 bits would include the neighbour,
    // which never reached the file.
    if (at == 6 || at == 10 || at == 22 || at == 28 || at == 40) {
      EXPECT_EQ(back.bytes[at], e.bytes[at]) << at;
    } else {
      EXPECT_EQ(EffectValue16(back, at), EffectValue16(e, at)) << at;
    }
  }
  for (int at = 86; at < 110; at += 2) EXPECT_EQ(EffectValue16(back, at), EffectValue16(e, at)) << at;
  for (int at : {76, 77, 118, 132, 142, 148, 154}) EXPECT_EQ(back.bytes[at], e.bytes[at]) << at;
  // The neighbours left out of the file differ between e and back, yet the bytes must be equal.
  EXPECT_EQ(Write(back, kCurrentFileVersion), bytes);
  // Versions after 38916 add the count of further bytes, written as 0.
  const std::string later = Write(e, 38917);
  EXPECT_EQ(later, bytes + std::string(4, '\0'));
}

TEST_F(EffectRecords, OlderVersionsLackTheirFields) {
  const EffectSettings e = Patterned();
  struct Case {
    uint16_t version;
    bool fadings;    // 116, 126, 128 stored; else -100
    bool equalizer;  // 72 to 110 stored; else kept as they were
  };
  // 2403 and 2404 stand on either side of the version that added the fadings; 1807 also lacks the
  // equalizer.
  const Case cases[] = {{2403, false, true}, {1807, false, false}, {2404, true, true}};
  for (const Case& c : cases) {
    EffectSettings back;
    // Fills the target with a known pattern, so an untouched 16-bit field reads 0x1111 and can be
    // told from one that was read or set to a default.
    std::memset(&back, 0x11, sizeof back);
    ASSERT_TRUE(Read(Write(e, c.version), c.version, &back)) << c.version;
    for (int at : {116, 126, 128}) EXPECT_EQ(EffectValue16(back, at), c.fadings ? EffectValue16(e, at) : -100);
    EXPECT_EQ(EffectValue16(back, 80), c.equalizer ? EffectValue16(e, 80) : 0x1111) << c.version;
    // This field lies behind the optional ones and is stored in each of these versions, so it
    // comes out right only if the reader skipped exactly what was absent.
    EXPECT_EQ(EffectValue16(back, 150), EffectValue16(e, 150));
  }
}

TEST_F(EffectRecords, BandLevelsBeyondElevenAreSkipped) {
  EffectSettings e = Patterned();
  std::string bytes = Write(e, 0x9631);
  // The level count sits before the eleven levels at the end.
  const size_t count = bytes.size() - 2 * 11 - 2;
  ASSERT_EQ(bytes.substr(count, 2), std::string("\x00\x0b", 2));
  bytes[count + 1] = 13;
  // Two more levels of 2 bytes match the new count of 13. They have no place in the settings, but
  // must be consumed for the next record to start correctly.
  bytes.insert(bytes.size(), std::string("\x12\x34\x56\x78", 4));
  EffectSettings back;
  ASSERT_TRUE(Read(bytes, 0x9631, &back));
  for (int i = 0; i < 11; ++i) EXPECT_EQ(EffectValue16(back, 88 + 2 * i), EffectValue16(e, 88 + 2 * i));
  // A count the data cannot hold fails.
  bytes[count] = 0x7F;
  gReadFileVersion = 0x9631;
  // The stream is opened by hand here because Read expects every byte to be used, which a refused
  // block does not promise.
  memory_stream::BeginReading(bytes);
  EXPECT_FALSE(ReadEffectSettings(&back));
  memory_stream::End();
}

TEST_F(EffectRecords, StaffEffectsReadBackWithTheirTextsAndSettings) {
  Portee staff = AddPortee(score_, kPorteeNormal, 1);
  for (int i = 0; i < 2; ++i) {
    int index = NewPorteeEffet(staff);
    ASSERT_GE(index, 0);
    // Fetched after NewPorteeEffet, since adding a record may move the block that holds them all.
    EffetRecord& r = Effets(staff)[index];
    // The two texts share effectData: the name at its start and the comment kEffetNameSize bytes
    // further on.
    std::strcpy(reinterpret_cast<char*>(r.effectData), i ? "Reverb" : "Wah");
    std::strcpy(reinterpret_cast<char*>(r.effectData) + kEffetNameSize, "comment");
    r.font = {kArial, 1, 14, {1, 2, 3}};
    r.frame = {10, 20, 30, 40};
    r.displayValues[1] = 77;
    r.displayByte = 5;
    r.effectParameters[3] = 9;                     // the colour picture
    r.effectParameters[kEffetPictureSize + 4] = 8;  // the icon
    // Read back only through the byte comparison at the end, which covers the settings along with
    // all else that is stored.
    EffectSettings s = Patterned();
    std::memcpy(r.effectParameters + kEffetSettingsOffset, &s, sizeof s);
  }
  const std::string bytes = WriteStaff(staff);
  StaffHolder back(ReadStaff(bytes));
  ASSERT_NE(back.staff, nullptr);
  EXPECT_EQ(memory_stream::Left(), 0u);
  ASSERT_EQ(EffetCount(back.staff), 2);
  // The second record is the one checked, because it is only found in the right place if the first
  // was read at its exact length.
  const EffetRecord& r = Effets(back.staff)[1];
  EXPECT_STREQ(reinterpret_cast<const char*>(r.effectData), "Reverb");
  EXPECT_STREQ(reinterpret_cast<const char*>(r.effectData) + kEffetNameSize, "comment");
  EXPECT_EQ(r.frame.right, 40);
  EXPECT_EQ(r.displayValues[1], 77);
  EXPECT_EQ(r.displayByte, 5);
  EXPECT_EQ(r.effectParameters[3], 9);
  EXPECT_EQ(r.effectParameters[kEffetPictureSize + 4], 8);
  EXPECT_EQ(r.valueA, 3);  // a new record's defaults stay
  EXPECT_EQ(WriteStaff(back.staff), bytes);
}

TEST_F(EffectRecords, UseListsKeepTheirEffects) {
  UseList list;
  InitUseList(&list);
  ASSERT_EQ(NewEffet(&list.effetCount, &list.effets), 0);
  std::strcpy(reinterpret_cast<char*>(reinterpret_cast<EffetRecord*>(*list.effets)->effectData), "Chorus");
  gWriteFileVersion = kCurrentFileVersion;
  const std::string bytes = memory_stream::BytesOf([&] { WriteUseList(&list); });
  // The written bytes stand alone, so the list can go before they are read.
  FreeUseList(&list);
  gReadFileVersion = kCurrentFileVersion;
  memory_stream::BeginReading(bytes);
  UseList back;
  ASSERT_TRUE(ReadUseList(&back));
  EXPECT_EQ(memory_stream::Left(), 0u);
  ASSERT_EQ(back.effetCount, 1);
  EXPECT_STREQ(reinterpret_cast<char*>(reinterpret_cast<EffetRecord*>(*back.effets)->effectData), "Chorus");
  FreeUseList(&back);
  // An effect count beyond the data refuses the list, which stays empty.
  std::string inflated = bytes;
  // The place of the effect count: the stored fields before it add up to 147 bytes, 128 of them
  // the owners' flags. The check below guards this sum, so a change of layout fails here and not
  // in a confusing way later.
  const size_t count = 2 + 2 + 1 + 128 + 12 + 2;
  ASSERT_EQ(inflated.substr(count, 2), std::string("\x00\x01", 2));
  // A count of 65535 with data for a single effect.
  inflated[count] = '\xff';
  inflated[count + 1] = '\xff';
  memory_stream::BeginReading(inflated);
  EXPECT_FALSE(ReadUseList(&back));
  // The refused list must not keep the inflated count, or code that walks the effects would follow
  // it into a null handle.
  EXPECT_EQ(back.effetCount, 0);
  EXPECT_EQ(back.effets, nullptr);
}

}  // namespace effect_records
