// Damaged staff records: cut short at any byte, or with a count made as
// large as its field holds, the reader gives up with its message and
// keeps no more memory than the record's own size asks for.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/files/object_records.h"
#include "engine/model/neck_definitions.h"
#include "engine/model/staff_header.h"
#include "engine/model/voice_params.h"
#include "tests/engine_files/staff_record_support.h"

namespace staff_record_bad_input {

using namespace staff_records;

constexpr char kEndOfFile[] = "Read error: unexpected end of file on ReadPortee";

class DamagedStaffRecords : public StaffRecordTest {
 protected:
  // A staff with one of each list, so that every count stands in the record.
  std::string Record() {
    Portee staff = AddPortee(score_, kPorteeNormal, 1);
    SetPorteeName(staff, "Flute");
    for (int i = 0; i < 3; ++i) {
      PorteeObjet o;
      InitObjet(&o, 60 + i, kTicksPerQuarter);
      AddObjet(staff, &o, i * kTicksPerQuarter);
    }
    AddObjetSymbol(staff, 1, 'c', 0, 0, 0);
    PorteeHeader* h = GetPorteeHeader(staff);
    // Markers that find the counts in the bytes.
    for (int i = 0; i < 7; ++i) h->optionFlagTable[i] = static_cast<uint8_t>(0xE0 + i);
    for (int n = 15; n <= 19; ++n) h->optionBytes[n] = static_cast<uint8_t>(0xF0 + n - 15);
    h->optionBytes[21] = 0xD1;
    h->optionBytes[22] = 0xD2;
    TexteRecord text{};
    text.owner = -2;
    text.font = {kArial, 0, 12, {0, 0, 0}};
    SetTexte(staff, -1, &text, "");
    objectCount_ = (*staff)->objectCount;
    std::string bytes = WriteStaff(staff);
    DeletePortee(score_, (*staff)->index);
    return bytes;
  }

  int objectCount_ = 0;

  void ExpectRefused(const std::string& bytes, const std::string& what) {
    Alerts().clear();
    Portee staff = ReadStaff(bytes);
    EXPECT_EQ(staff, nullptr) << what;
    if (staff) FreePortee(staff);
    EXPECT_TRUE(Alerted(kEndOfFile)) << what;
  }
};

TEST_F(DamagedStaffRecords, ACutAtAnyByteIsRefused) {
  std::string bytes = Record();
  ASSERT_NE(ReadStaff(bytes), nullptr);
  for (size_t cut = 0; cut < bytes.size(); ++cut) ExpectRefused(bytes.substr(0, cut), "cut at " + std::to_string(cut));
}

TEST_F(DamagedStaffRecords, ACutStaffStaysInTheScoreItJoined) {
  std::string bytes = Record();
  int before = (*score_)->porteeCount;
  EXPECT_EQ(ReadStaff(bytes.substr(0, bytes.size() / 2), kCurrentFileVersion, TICKS_PER_WHOLE, score_), nullptr);
  EXPECT_EQ((*score_)->porteeCount, before + 1);
  EXPECT_TRUE(Alerted(kEndOfFile));
}

TEST_F(DamagedStaffRecords, HugeCountsAreRefusedBeforeTheirRecordsAreKept) {
  std::string bytes = Record();
  size_t sizes = bytes.find("\xF0\xF1\xF2\xF3\xF4");
  size_t flags = bytes.find("\xE0\xE1\xE2\xE3\xE4\xE5\xE6");
  size_t lyrics = bytes.find("\xD1\xD2");
  ASSERT_NE(sizes, std::string::npos);
  ASSERT_NE(flags, std::string::npos);
  ASSERT_NE(lyrics, std::string::npos);
  struct Count {
    const char* name;
    size_t at;
    int stored;
  };
  // Each 16-bit count right after its marker: the objects after option
  // bytes 15 to 19, the texts after the seven flags and 32 reserved bytes,
  // then after option bytes 21, 22 and the space below the sound records,
  // the dynamics and the clef and key changes (after the empty effects).
  const Count counts[] = {{"objects", sizes + 5, objectCount_},
                          {"texts", flags + 7 + 32, 1},
                          {"sound records", lyrics + 4, 0},
                          {"dynamics", lyrics + 6, 0},
                          {"changes", lyrics + 10, 1}};
  for (const Count& c : counts) {
    ASSERT_EQ(static_cast<uint8_t>(bytes[c.at]) << 8 | static_cast<uint8_t>(bytes[c.at + 1]), c.stored) << c.name;
    std::string damaged = bytes;
    damaged.replace(c.at, 2, "\x7F\xFF");
    ExpectRefused(damaged, std::string(c.name) + " 0x7FFF");
    if (std::string(c.name) == "objects") continue;  // 0xFFFF announces the long form
    damaged.replace(c.at, 2, "\xFF\xFF");
    ExpectRefused(damaged, std::string(c.name) + " 0xFFFF");
  }
  for (const char* count : {"\xFF\xFF\xFF\xFF", "\x7F\xFF\xFF\xFF", "\x00\x01\x00\x00"}) {
    std::string damaged = bytes;
    damaged.replace(sizes + 5, 2, std::string("\xFF\xFF") + std::string(count, 4));
    ExpectRefused(damaged, "objects in the long form");
  }
}

TEST_F(DamagedStaffRecords, EveryWordSetToAllOnesEndsCleanly) {
  std::string bytes = Record();
  for (size_t at = 0; at + 2 <= bytes.size(); ++at) {
    for (int width : {2, 4}) {
      if (at + static_cast<size_t>(width) > bytes.size()) continue;
      std::string damaged = bytes;
      damaged.replace(at, static_cast<size_t>(width), std::string(static_cast<size_t>(width), '\xFF'));
      Portee staff = ReadStaff(damaged);
      // Either the staff makes sense of the bytes or it is refused.
      if (staff) FreePortee(staff);
    }
  }
  SUCCEED();
}

// Records whose newer parts stand in the bytes: a singing voice with a
// spectrum fragment, a tablature staff carrying its user neck. (Audio
// tracks, whose block the sound code reads, are cut in its own tests.)
template <typename Write>
std::vector<std::string> RecordsWithTracksVoicesAndNecks(Partition score, Write write) {
  std::vector<std::string> records;
  Portee voice = AddPortee(score, kPorteeVoice, 1);
  if (!(*voice)->voiceParams) (*voice)->voiceParams = NewVoiceParamsHandle();
  VoiceFragment f{};
  f.frameCount = 1;
  f.valuesPerFrame = 2;
  f.spectrum = NewHandleClear(8);
  Handle& fragments = StaffVoiceParams((*voice)->voiceParams)->fragments;
  fragments = NewHandle(sizeof f);
  std::memcpy(*fragments, &f, sizeof f);
  records.push_back(write(voice));

  NeckDefinition neck{};
  neck.id = 6001;
  neck.user = 1;
  neck.stringCount = 4;
  AppendNeckDefinition(&neck);
  ResetNeckWriteFlags();
  Portee tab = AddPortee(score, kPorteeTablature, 1);
  GetPorteeHeader(tab)->neck = 6001;
  records.push_back(write(tab));
  FreeNeckDefinitions();
  return records;
}

TEST_F(DamagedStaffRecords, CutTracksVoicesAndNecksAreRefused) {
  for (const std::string& bytes :
       RecordsWithTracksVoicesAndNecks(score_, [](Portee staff) { return WriteStaff(staff); })) {
    Portee whole = ReadStaff(bytes);
    ASSERT_NE(whole, nullptr);
    FreePortee(whole);
    FreeNeckDefinitions();
    for (size_t cut = 0; cut < bytes.size(); ++cut) ExpectRefused(bytes.substr(0, cut), "cut at " + std::to_string(cut));
    for (size_t at = 0; at + 4 <= bytes.size(); ++at) {
      std::string damaged = bytes;
      damaged.replace(at, 4, std::string(4, '\xFF'));
      if (Portee staff = ReadStaff(damaged)) FreePortee(staff);
    }
    FreeNeckDefinitions();
  }
}

}  // namespace staff_record_bad_input
