// A staff's mixer overrides switch its bus's effects on, and an override
// of 0x8000 (unset) leaves each effect to its effect objects.
#include <string>

#include "audio/playback/effects/effect_units.h"
#include "audio/playback/effects/send_slots.h"
#include "engine/model/param_curves.h"
#include "tests/audio_playback/effects/effect_fixture.h"
#include "tests/engine_model/model_fixture.h"

namespace bus_mixer_overrides {

// Pairs a channel parameter key with a pointer to the bus flag it must raise, so one loop can read
// any of the flags as `bus.get()->*c.flag`.
struct OverrideCase {
  const char* name;
  uint32_t key;
  uint8_t MixBus::*flag;
};

// The text and the FourCharCode come from one literal, so a failure message names exactly the key
// that was set.
#define KORVALIN_OVERRIDE(key, flag) {key, FourCharCode(key), &MixBus::flag}
// Eight keys share five flags: "Resf" and "Resr" must each raise filterOverride alone. "Revp" is
// absent because it picks a slot instead of raising a flag.
const OverrideCase kOverrides[] = {
    KORVALIN_OVERRIDE("Resf", filterOverride), KORVALIN_OVERRIDE("Resr", filterOverride),
    KORVALIN_OVERRIDE("Ovep", driveOverride),  KORVALIN_OVERRIDE("Ovet", driveOverride),
    KORVALIN_OVERRIDE("Flap", flangerOverride), KORVALIN_OVERRIDE("Equa", toneOverride),
    KORVALIN_OVERRIDE("Equg", toneOverride),   KORVALIN_OVERRIDE("Ster", motionOverride),
};
#undef KORVALIN_OVERRIDE

void RunControls(MixBus* bus, const BusStepContext& context) {
  UpdateResonantFilter(bus, 0, context);
  UpdateOverdrive(bus, 0, context);
  UpdateFlanger(bus, 0, context);
  UpdateTone(bus, 0, context);
  UpdateStereoMotion(bus, 0, context);
  UpdateSend(bus, 0, context);
}

TEST(BusMixerOverrides, AnOverrideOfZeroSwitchesTheEffectOn) {
  for (const OverrideCase& c : kOverrides) {
    // A fresh staff and bus for each key; otherwise a flag raised by "Ovep" would hide a failure
    // of "Ovet".
    ModelFixture f;
    Portee staff = f.Staff();
    SetChannelParam(&(*staff)->channelParams, c.key, 0);
    TestBus bus;
    RunControls(bus.get(), {f.score, staff, true, 44100, 2, 3});
    EXPECT_EQ(bus.get()->*c.flag, 1) << c.name;
  }
}

TEST(BusMixerOverrides, AnUnsetOverrideLeavesEveryEffectToItsObjects) {
  ModelFixture f;
  Portee staff = f.Staff();
  for (const OverrideCase& c : kOverrides)
    SetChannelParam(&(*staff)->channelParams, c.key, kUnsetParam);
  TestBus bus;
  // The flags start at 1, so the zeros expected below prove that the control step clears them, not
  // merely that the bus began zeroed.
  bus->filterOverride = bus->driveOverride = bus->flangerOverride = bus->toneOverride = bus->motionOverride = 1;
  RunControls(bus.get(), {f.score, staff, true, 44100, 2, 3});
  for (const OverrideCase& c : kOverrides) EXPECT_EQ(bus.get()->*c.flag, 0) << c.name;
  bus->mono[0] = 777;
  ApplyResonantFilter(bus.get(), 220);
  ApplyOverdrive(bus.get(), 220);
  ApplyFlanger(bus.get(), 220);
  ApplyTone(bus.get(), 220);
  EXPECT_EQ(bus->mono[0], 777);
}

// One key of each pair is set, so the other setting must come from a default: "Ovet" without
// "Ovep" gives a tone and level of 128, which is 50 percent on the scale where 256 is 100.
TEST(BusMixerOverrides, OverridesAloneGiveTheirDefaults) {
  ModelFixture f;
  Portee staff = f.Staff();
  SetChannelParam(&(*staff)->channelParams, FourCharCode("Ovet"), 50);
  SetChannelParam(&(*staff)->channelParams, FourCharCode("Resr"), 20);
  SetChannelParam(&(*staff)->channelParams, FourCharCode("Equg"), 50);
  TestBus bus;
  RunControls(bus.get(), {f.score, staff, true, 44100, 2, 3});
  EXPECT_EQ(bus->driveThreshold, ClipLevel(50));
  EXPECT_EQ(bus->driveTone, 128);
  EXPECT_EQ(bus->driveLevel, 128);
  EXPECT_EQ(bus->cutoffTarget, CutoffFromFrequency(1000, 44100));
  EXPECT_EQ(bus->resonanceTarget, ResonanceFactor(20, 44100));
  EXPECT_EQ(bus->filterAmount, 50);
  EXPECT_EQ(bus->bassTarget, 128);
  EXPECT_EQ(bus->trebleTarget, 0);
  EXPECT_EQ(bus->gainTarget, 256);
  EXPECT_EQ(bus->clipLevel, 1 << 29);
  for (int band = 0; band <= 3; ++band) EXPECT_FLOAT_EQ(bus->bands[band].gainDb, 12.0f) << band;
  EXPECT_FLOAT_EQ(bus->bands[4].gainDb, 0.0f);
}

TEST(BusMixerOverrides, OverridesOfAStaffWithoutTheFlagAreIgnored) {
  ModelFixture f;
  Portee staff = f.Staff();
  SetChannelParam(&(*staff)->channelParams, FourCharCode("Ovep"), 10);
  TestBus bus;
  // The third context field is false, so the "Ovep" value stored on the staff must not reach the
  // bus.
  RunControls(bus.get(), {f.score, staff, false, 44100, 2, 3});
  EXPECT_EQ(bus->driveOverride, 0);
}

TEST(BusMixerOverrides, AReverbSendOverrideTakesARingingSlotOrAReverb) {
  ModelFixture f;
  SlotTable table;
  Portee staff = f.Staff();
  SetChannelParam(&(*staff)->channelParams, FourCharCode("Revp"), 60);
  TestBus bus;
  const BusStepContext context{f.score, staff, true, 44100, 2, 3};
  UpdateSend(bus.get(), 0, context);
  int32_t kind = 0, time = 0;
  ASSERT_TRUE(GetEffectSlotInfo(bus->overrideSlot, &kind, &time));
  EXPECT_EQ(kind, kSlotReverb);
  EXPECT_EQ(time, 2000);  // 1800 ms as reverbs share it
  // The level is computed from the slot's shared 2000 ms, not from the 1800 ms asked for.
  EXPECT_EQ(bus->sendLevel, SendLevel(2000, 60, kSlotReverb));
  // With the bus already on a delay slot, the override joins that slot instead of taking a reverb,
  // and its level is the plain percentage: 60 * 256 / 100 = 153.
  bus->effectSlot = AcquireEffectSlot(kSlotDelay, 300, 20, 0);
  UpdateSend(bus.get(), 0, context);
  EXPECT_EQ(bus->overrideSlot, bus->effectSlot);
  EXPECT_EQ(bus->sendLevel, 60 * 256 / 100);
}

}  // namespace bus_mixer_overrides
