// A staff that shares another staff's bus gets an alias bus: no buffers of
// its own, its voices mixed into the bus it points to.
#include <gtest/gtest.h>

#include <vector>

#include "audio/playback/mixer/bus_effect_stages.h"
#include "tests/audio_playback/mixer_fixture.h"

namespace shared_staff_buses {

// Marks a staff as sharing; `with` is the index of the target staff, not of its bus, which sits
// one higher. The tests call this before Allocate, since that is where the buses get their alias
// or their buffers.
void Share(Portee staff, int16_t with) {
  (*staff)->sharesBus = 1;
  (*staff)->sharedStaff = with;
}

// Staff i has bus i + 1, so the sharing staff 2 owns bus 3. Its staffIndex holds the target, staff
// 0, and resolving bus 3 therefore lands on bus 1. Bus 2 is the control: neither an alias nor the
// target of one.
TEST(SharedStaffBuses, ASharingStaffsBusIsAnAliasWithoutBuffers) {
  MixerFixture f(44100, 16, 2);
  for (int i = 0; i < 3; ++i) f.Staff();
  Share((*f.score)->portees[2], 0);
  ASSERT_TRUE(f.Allocate(f.score));
  ASSERT_EQ(gMixBusCount, 4) << "3 staves still get 4 buses";
  const MixBus& alias = gMixBuses[3];
  EXPECT_EQ(alias.alias, 1);
  EXPECT_EQ(alias.staffIndex, 0);
  EXPECT_EQ(alias.mono, nullptr);
  EXPECT_EQ(alias.multichannel, nullptr);
  EXPECT_EQ(ResolveMixBus(3), &gMixBuses[1]);
  EXPECT_TRUE(BusHasAliases(&gMixBuses[1]));
  EXPECT_FALSE(BusHasAliases(&gMixBuses[2]));
  EXPECT_EQ(gMixBuses[2].alias, 0);
}

// Here the target is staff 1, so the sound of staff 2 must turn up on bus 2. A target other than
// staff 0 tells a followed alias apart from a fallback to the first buses.
TEST(SharedStaffBuses, TheSharingStaffsVoicesSoundOnTheTargetBus) {
  MixerFixture f(44100, 16, 1);
  for (int i = 0; i < 3; ++i) f.Staff();
  Share((*f.score)->portees[2], 1);
  ASSERT_TRUE(f.Allocate(f.score));
  MixerFixture::ResidualVoice(0, 2, 1 << 20);
  // 220 frames of one 16-bit channel, two bytes each.
  std::vector<uint8_t> out(220 * 2);
  RenderOutputBlock(nullptr, out.data(), static_cast<int32_t>(out.size()));
  EXPECT_EQ(gMixBuses[2].hasSignal, 1);
  EXPECT_EQ(gMixBuses[2].mono[0], 1 << 20);
  EXPECT_EQ(gMixBuses[0].hasSignal, 0) << "not bus 0: the alias is followed";
  // Adding the alias as a bus of its own would count the voice a second time and double this
  // value.
  EXPECT_EQ(gMasterBuffer[0], (1 << 20) * kMasterHeadroom) << "summed once, through the target";
}

TEST(SharedStaffBuses, AnExternalDriverStaffKeepsBuffersWhenAnotherSharesIt) {
  MixerFixture f;
  Portee midi = f.Staff();
  Portee second = f.Staff();
  (*midi)->instrument = static_cast<int16_t>(f.Instrument());
  ScoreInstrument& instrument = (*f.score)->instruments[(*midi)->instrument];
  instrument.outputKind = kOutputMidi;
  instrument.used = 1;
  Share(second, 0);
  ASSERT_TRUE(f.Allocate(f.score));
  EXPECT_NE(gMixBuses[1].mono, nullptr) << "the sharing staff's voices need it";
}

// Staff 1 asks to share and must still get bus 2 with its own index and buffers, whatever makes
// the target unusable.
TEST(SharedStaffBuses, AShareThatCannotCarrySoundLeavesTheBusItsOwn) {
  struct Case {
    const char* name;
    int16_t with;
    bool targetShares;
  };
  for (const Case& c : {Case{"itself", 1, false}, Case{"past the staves", 5, false}, Case{"none", -1, false},
                        Case{"another alias", 0, true}}) {
    MixerFixture f;
    Portee first = f.Staff();
    Portee sharing = f.Staff();
    Share(sharing, c.with);
    // The two staves now point at each other. A target that shares in turn is refused, so no chain
    // or circle of aliases has to be followed.
    if (c.targetShares) Share(first, 1);
    ASSERT_TRUE(f.Allocate(f.score)) << c.name;
    const MixBus& bus = gMixBuses[2];
    EXPECT_EQ(bus.alias, 0) << c.name;
    EXPECT_EQ(bus.staffIndex, 1) << c.name;
    EXPECT_NE(bus.mono, nullptr) << c.name;
  }
}

}  // namespace shared_staff_buses
