// The mixer overrides of a playing staff and of its score reach the mix:
// `Ster` places the bus, `Volu` sets the staff's volume, the staff's value
// wins over the score's and an unset one falls through to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "audio/playback/synth/envelopes.h"
#include "engine/model/param_curves.h"
#include "tests/audio_playback/mixer_fixture.h"

namespace staff_mixer_overrides {

const uint32_t kSter = FourCharCode("Ster");
const uint32_t kVolu = FourCharCode("Volu");

// A value of a record, or the record left off when the value is unset.
void SetOverride(ChannelParams* record, uint32_t key, int value) {
  if (value != kUnsetParam) SetChannelParam(record, key, value);
}

struct PlayingScore {
  explicit PlayingScore(Partition score) { gPlayState.score = score; }
  ~PlayingScore() { gPlayState.score = nullptr; }
};

enum class Side { kCentre, kLeft, kRight };

// Left and right of the staff's bus after a step in which the pan has
// settled (the first step glides to it).
std::pair<int32_t, int32_t> PlacedStep() {
  std::vector<uint8_t> out(220 * 4);
  for (int step = 0; step < 2; ++step) {
    MixerFixture::ResidualVoice(0, 0, 1 << 24);
    RenderOutputBlock(nullptr, out.data(), static_cast<int32_t>(out.size()));
  }
  return {gMixBuses[1].multichannel[0], gMixBuses[1].multichannel[1]};
}

TEST(StaffMixerOverrides, SterPlacesTheStaffsBus) {
  struct Case {
    const char* name;
    int staffSter;     // kUnsetParam: absent
    int staffVolu;     // kUnsetParam: absent (a value here sets the staff's flag alone)
    int documentSter;  // kUnsetParam: absent
    Side side;
  };
  const Case kCases[] = {
      {"no override", kUnsetParam, kUnsetParam, kUnsetParam, Side::kCentre},
      {"staff right", 100, kUnsetParam, kUnsetParam, Side::kRight},
      {"staff left", -100, kUnsetParam, kUnsetParam, Side::kLeft},
      {"staff centre", 0, kUnsetParam, kUnsetParam, Side::kCentre},
      {"document when the staff's flag is off", kUnsetParam, kUnsetParam, -100, Side::kLeft},
      {"document when the staff lacks the key", kUnsetParam, 100, 100, Side::kRight},
      {"the staff wins", 100, kUnsetParam, -100, Side::kRight},
  };
  for (const Case& c : kCases) {
    MixerFixture f(44100, 16, 2);
    Portee staff = f.Staff();
    ASSERT_TRUE(f.Allocate(f.score));
    PlayingScore playing(f.score);
    SetOverride(&(*staff)->channelParams, kSter, c.staffSter);
    SetOverride(&(*staff)->channelParams, kVolu, c.staffVolu);
    SetOverride(&(*f.score)->masterParams, kSter, c.documentSter);
    const auto [left, right] = PlacedStep();
    ASSERT_GT(left + right, 0) << c.name;
    switch (c.side) {
      case Side::kCentre:
        EXPECT_LT(std::abs(left - right), (left + right) / 20) << c.name;
        break;
      case Side::kLeft:
        EXPECT_GT(left, 100 * right) << c.name;
        break;
      case Side::kRight:
        EXPECT_GT(right, 100 * left) << c.name;
        break;
    }
  }
}

TEST(StaffMixerOverrides, OverridesNeedAPlayingScore) {
  MixerFixture f(44100, 16, 2);
  Portee staff = f.Staff();
  ASSERT_TRUE(f.Allocate(f.score));
  SetChannelParam(&(*staff)->channelParams, kSter, 100);
  const auto [left, right] = PlacedStep();
  EXPECT_LT(std::abs(left - right), (left + right) / 20) << "nothing plays: the bus stays centred";
}

TEST(StaffMixerOverrides, VoluGivesTheStaffsVolume) {
  struct Case {
    const char* name;
    int staffVolu;
    int documentVolu;
    int volume;
  };
  const Case kCases[] = {
      {"none", kUnsetParam, kUnsetParam, 100}, {"staff", 40, kUnsetParam, 40},
      {"document", kUnsetParam, 70, 70},      {"staff over document", 40, 70, 40},
      {"zero", 0, 70, 0},                     {"negative", -30, kUnsetParam, 0},
  };
  for (const Case& c : kCases) {
    MixerFixture f;
    Portee staff = f.Staff();
    SetOverride(&(*staff)->channelParams, kVolu, c.staffVolu);
    SetOverride(&(*f.score)->masterParams, kVolu, c.documentVolu);
    EXPECT_EQ(MixerOverrideVolume(staff), c.volume) << c.name;
  }
  EXPECT_EQ(MixerOverrideVolume(nullptr), 100) << "a bus without a staff";
}

TEST(StaffMixerOverrides, VoluScalesTheStaffsVoices) {
  struct Case {
    int volu;
    int percent;
  };
  MixerFixture f;
  Portee staff = f.Staff();
  auto level = [&](int volu) {
    ResetChannelParams(&(*staff)->channelParams);
    SetOverride(&(*staff)->channelParams, kVolu, volu);
    SynthVoice v{};
    v.state = kVoicePlaying;
    v.score = f.score;
    v.staff = 0;
    v.level = 25400;
    SetupEnvelope(&v.amplitudeEnvelope, -1, 0, 100, 0, false, nullptr, 1000, nullptr, nullptr);
    UpdateVoiceControl(&v);
    return static_cast<int>(v.envelopeLevel);
  };
  const int full = level(kUnsetParam);
  ASSERT_GT(full, 1000);
  // The envelope value is scaled before the level: within 1 % of it.
  for (const Case& c : {Case{100, 100}, Case{50, 50}, Case{0, 0}, Case{-50, 0}, Case{150, 150}})
    EXPECT_NEAR(level(c.volu), std::min(full * c.percent / 100, 32767), full / 100 + 1) << c.volu;
}

}  // namespace staff_mixer_overrides
