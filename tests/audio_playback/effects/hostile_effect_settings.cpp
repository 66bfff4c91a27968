// Effect objects with every mode and extreme values, at 96 kHz on nine
// speakers: scheduling and a few seconds of every stage and send slot run
// without a sanitizer report, and the signal stays in range.
#include <cstdlib>
#include <vector>

#include "audio/playback/effects/effect_scheduling.h"
#include "engine/model/bar_edits.h"
#include "engine/model/dynamics_records.h"
#include "engine/model/param_curves.h"
#include "engine/model/staff_objects.h"
#include "tests/audio_playback/effects/effect_fixture.h"
#include "tests/engine_model/model_fixture.h"

namespace hostile_effect_settings {

constexpr int kFrames = 480;
constexpr int kChannels = 9;
// Nine bits are set in this mask, one for each of the kChannels outputs; the two constants must
// change together.
constexpr uint32_t kNineSpeakers = 1855;

// Settings whose every 16-bit value is `value`, each group led by `mode`.
EffectSettings Hostile(int32_t mode, int16_t value) {
  EffectSettings s;
  for (int position = 0; position + 2 <= static_cast<int>(sizeof s.bytes); position += 2)
    SetEffectValue16(&s, position, value);
  // The modes are written after the fill, which covers their bytes too and would otherwise
  // overwrite them.
  for (int lead : {effect::kResonatorMode, effect::kDistortionMode, effect::kFlangerMode, effect::kEqualiserMode,
                   effect::kPanningMode, effect::kSendMode})
    SetEffectValue32(&s, lead, mode);
  return s;
}

TEST(HostileEffectSettings, EveryModeWithExtremeValuesRunsSafely) {
  ModelFixture f;
  SlotTable slots(96000, kChannels, kNineSpeakers);
  for (int b = 0; b < 2; ++b) ASSERT_TRUE(SetSimpleTimeSignature(f.score, b, 4, 4));
  Portee staff = f.Staff();
  (*staff)->instrument = static_cast<int16_t>(NewScoreInstrument(f.score));
  PorteeObjet note = ModelFixture::Note(60, 161280);
  AddObjet(staff, &note, 0);
  UpdateMesureCount(f.score, true);
  const int16_t values[] = {32767, -32768, 0, -1, 1, 100};
  // Besides small mode numbers, the list holds -1 and the largest 32-bit value, so code that
  // chooses by mode must cope with unknown ones.
  const int32_t modes[] = {0, 1, 2, 3, 4, 5, -1, 0x7FFFFFFF};
  int32_t tick = 0;
  for (int32_t mode : modes)
    for (int16_t value : values) {
      EffectSettings s = Hostile(mode, value);
      // Glide flags are single bytes, which a fill value of 0 would leave off; setting them makes
      // neighbouring objects glide between extremes.
      for (int flag : {effect::kFixedGlideCutoff, effect::kFixedGlideResonance, effect::kGlideTone,
                       effect::kGlideGain, effect::kFixedGlide})
        s.bytes[flag] = 1;
      const int i = NewPorteeEffet(staff);
      ASSERT_GE(i, 0);
      Effets(staff)[i].start = tick;
      EffetSettings(Effets(staff)[i]) = s;
      tick += 2000;
    }
  for (uint32_t key : {FourCharCode("Resf"), FourCharCode("Resr"), FourCharCode("Ovep"), FourCharCode("Ovet"),
                       FourCharCode("Flap"), FourCharCode("Equa"), FourCharCode("Equg"), FourCharCode("Ster"),
                       FourCharCode("Revp")})
    SetChannelParam(&(*staff)->channelParams, key, 32767);

  TestBus bus(kFrames, kChannels);
  // A zeroed bus has no band coefficients, so the equaliser is set up for 96000 Hz before any step
  // runs.
  SetupEqualiser(bus.get(), 96000);
  ASSERT_TRUE(ScheduleStaffEffectObjects(f.score, 0, bus.get()));
  EXPECT_GT(bus->changeCount, 0);

  std::vector<int32_t> master(kFrames * kChannels);
  // Eight modes by six values make 48 objects, 2000 ticks apart. The 96 steps of 1000 ticks give
  // each object two steps and reach the last one at tick 94000.
  for (int step = 0; step < 2 * static_cast<int>(std::size(modes) * std::size(values)); ++step) {
    const int32_t now = step * 1000;
    // Overrides apply on every third step, so the stages keep switching between override and
    // object values while their filter and delay state carries over.
    const bool overrides = step % 3 == 0;
    const BusStepContext context{f.score, staff, overrides, 96000, kChannels, kNineSpeakers};
    bus.ApplyDue(now);
    UpdateResonantFilter(bus.get(), now, context);
    UpdateOverdrive(bus.get(), now, context);
    UpdateFlanger(bus.get(), now, context);
    UpdateTone(bus.get(), now, context);
    UpdateStereoMotion(bus.get(), now, context);
    // Cleared before each control step, so that a slot from an earlier override is not reused
    // below and the bus falls back to its own effect slot.
    bus->overrideSlot = -1;
    UpdateSend(bus.get(), now, context);
    // Nearly full-scale samples of both signs, with a jump every seventh frame, push the stages
    // toward overflow.
    for (int i = 0; i < kFrames; ++i) bus->mono[i] = (i % 7 == 0) ? 2147483647 : -2147483647 + i;
    ApplyResonantFilter(bus.get(), kFrames);
    ApplyOverdrive(bus.get(), kFrames);
    ApplyFlanger(bus.get(), kFrames);
    ApplyTone(bus.get(), kFrames);
    PlaceOnSpeakers(bus.get(), kFrames, context);
    const int32_t slot = bus->overrideSlot >= 0 ? bus->overrideSlot : bus->effectSlot;
    SendBusToEffectSlot(slot, bus->multichannel, bus->sendLevel, kFrames);
    std::fill(master.begin(), master.end(), 0);
    MixEffectSlotsIntoMaster(master.data(), kFrames);
    // 2147483520 is the largest single-precision value below 2^31, so a result within it converts
    // to 32 bits without overflow. The 64-bit absolute value also copes with the lowest 32-bit
    // integer.
    for (int32_t v : master) ASSERT_LE(std::llabs(v), 2147483520) << "step " << step;
  }
}

}  // namespace hostile_effect_settings
