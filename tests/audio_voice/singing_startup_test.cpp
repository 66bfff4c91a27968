// The singing start-up: the default voice, the switch that follows the
// singing data folder, and the score files' fragment services, which store
// the fragments of staves of one voice once.
#include "audio/voice/singing_startup.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "audio/voice/voice_fragments.h"
#include "audio/voice/voice_param_files.h"
#include "engine/files/audio_services.h"
#include "engine/files/singing_blocks.h"
#include "engine/model/staff_header.h"
#include "tests/engine_files/staff_record_support.h"
#include "toolbox/core/program_folders.h"

namespace singing_startup_test {

struct Startup : ::testing::Test {
  void SetUp() override {
    folders_ = gProgramFolders;
    services_ = gFileAudioServices;
  }
  void TearDown() override {
    gProgramFolders = folders_;
    gFileAudioServices = services_;
    SingingAvailable = 0;
  }
  ProgramFolders folders_{};
  FileAudioServices services_{};
};

TEST_F(Startup, TheSwitchFollowsTheDataFolder) {
  const struct {
    int32_t dataFolder;
    uint8_t available;
  } cases[] = {{0, 0}, {77, 1}};
  for (const auto& c : cases) {
    SingingAvailable = 0;
    gProgramFolders.orvanelData = c.dataFolder;
    gDefaultVoiceParams.timeShiftMax = 1.0f;
    InitSinging();
    EXPECT_EQ(SingingAvailable, c.available);
    // The defaults are set either way.
    EXPECT_EQ(gDefaultVoiceParams.timeShiftMax, 15.0f);
    EXPECT_EQ(gDefaultVoiceParams.F2_Jitter_vitesse, 6.4f);
    EXPECT_EQ(gDefaultVoiceParams.F0_Vibrato_dureeMonteeVibrato, 670.0f);
    EXPECT_NE(gFileAudioServices.DigestVoiceFragments, nullptr);
  }
}

TEST_F(Startup, AMissingDefaultVoiceChangesNothing) {
  gProgramFolders.voices = 0;
  gProgramFolders.userSettings = 0;
  gDefaultVoiceParams.decalageOctave = 3;
  EXPECT_FALSE(LoadDefaultVoiceParamFile("Tenor.prv"));
  EXPECT_FALSE(LoadDefaultVoiceParamFile("../Tenor.prv"));
  EXPECT_EQ(gDefaultVoiceParams.decalageOctave, 3);
  SetDefaultVoiceParams(&gDefaultVoiceParams);
}

using staff_records::StaffRecordTest;

class SharedVoices : public StaffRecordTest {
 protected:
  void SetUp() override {
    StaffRecordTest::SetUp();
    services_ = gFileAudioServices;
    InstallVoiceFileServices();
  }
  void TearDown() override {
    gFileAudioServices = services_;
    StaffRecordTest::TearDown();
  }
  // A voice staff whose voice has a track fragment and a spectrum of 2 x 3
  // values; `shift` moves the spectrum.
  Portee Singer(float shift, float pitch) {
    Portee staff = AddPortee(score_, kPorteeVoice, 1);
    PorteeHeader* h = GetPorteeHeader(staff);
    h->voice = NewHandleClear(sizeof(VoiceBlock));
    VoiceBlock& b = *reinterpret_cast<VoiceBlock*>(*h->voice);
    b.enabled = 1;
    b.values[0] = pitch;
    (*staff)->singing = 1;
    VoiceFragment f[2] = {};
    std::strcpy(f[0].ID, "a");
    f[0].form = 1;
    f[0].tracks[0][0] = 500;
    std::strcpy(f[1].ID, "s");
    f[1].stepLength = 256;
    f[1].frameCount = 2;
    f[1].valuesPerFrame = 3;
    EXPECT_TRUE(AllocFragmentSpectrum(&f[1]));
    for (int i = 0; i < 6; ++i) reinterpret_cast<float*>(*f[1].spectrum)[i] = shift + 10.0f * i;
    h->voiceFragments = NewHandle(sizeof f);
    std::memcpy(*h->voiceFragments, f, sizeof f);
    return staff;
  }
  static const VoiceFragment& At(Portee staff, int i) {
    return reinterpret_cast<const VoiceFragment*>(*GetPorteeHeader(staff)->voiceFragments)[i];
  }
  FileAudioServices services_{};
};

TEST_F(SharedVoices, StavesOfOneVoiceStoreItsFragmentsOnce) {
  Portee first = Singer(0, 220);
  Portee second = Singer(0, 330);  // other settings, the same fragments
  Portee other = Singer(1, 220);
  const std::string a = WriteStaff(first);
  const std::string b = WriteStaff(second);
  const std::string c = WriteStaff(other);
  EXPECT_LT(b.size(), a.size());
  EXPECT_EQ(c.size(), a.size());
  // The digest is the MD5 of the fragment image.
  uint8_t digest[16];
  ASSERT_TRUE(DigestVoiceFragments(GetPorteeHeader(first)->voiceFragments, digest));
  const int32_t* stored = reinterpret_cast<VoiceBlock*>(*GetPorteeHeader(second)->voice)->digest;
  EXPECT_EQ(static_cast<uint32_t>(stored[0]), static_cast<uint32_t>(digest[0]) << 24 | digest[1] << 16 | digest[2] << 8 | digest[3]);
  // Read back: both staves sing, the second with a copy of the first's fragments.
  for (const std::string* bytes : {&a, &b}) {
    Portee back = ReadStaff(*bytes, kCurrentFileVersion, TICKS_PER_WHOLE, score_);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(GetPorteeHeader(back)->voiceFragments, nullptr);
    const VoiceFragment& s = At(back, 1);
    EXPECT_EQ(s.packing, 0);
    ASSERT_NE(s.spectrum, nullptr);
    EXPECT_NE(s.spectrum, At(first, 1).spectrum);
    EXPECT_EQ(reinterpret_cast<const float*>(*s.spectrum)[5], 50.0f);
    EXPECT_EQ(At(back, 0).tracks[0][0], 500.0f);
  }
  EXPECT_EQ(reinterpret_cast<VoiceBlock*>(*GetPorteeHeader(second)->voice)->values[0], 330.0f);
}

}  // namespace singing_startup_test
