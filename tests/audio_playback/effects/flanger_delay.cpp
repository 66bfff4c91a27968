// The flanger stage: the signal plus its delayed copy, read between two
// samples, the delay sweeping and turning back at its bounds.
#include "audio/playback/effects/effect_units.h"
#include "tests/audio_playback/effects/effect_fixture.h"

namespace flanger_delay {

TEST(FlangerDelay, AnImpulseReturnsSplitBetweenTheTwoNearestSamples) {
  TestBus bus(220);
  bus->flangerOn = 1;
  bus->flangerMix = 256;
  bus->delay = bus->delayTarget = MicrosecondsToDelay(3500, 44100);  // 154.35 samples
  bus->mono[0] = 1 << 20;
  ApplyFlanger(bus.get(), 220);
  EXPECT_EQ(bus->mono[0], (1 << 20) + 0);
  EXPECT_NEAR(bus->mono[154], 0.65 * (1 << 20), 16);
  EXPECT_NEAR(bus->mono[155], 0.35 * (1 << 20), 16);
  for (int i : {1, 153, 156, 219}) EXPECT_EQ(bus->mono[i], 0) << i;
  EXPECT_EQ(bus->delayWrite, 220);
}

TEST(FlangerDelay, TheLineWrapsAndCarriesOverSteps) {
  TestBus bus(220);
  bus->flangerOn = 1;
  bus->flangerMix = 128;
  bus->delay = bus->delayTarget = 300 << 16;  // longer than a step: heard in the next one
  bus->delayWrite = 2100;                     // the step's input wraps round the 2230-sample line
  bus->mono[50] = 4096;
  ApplyFlanger(bus.get(), 220);
  std::fill(bus.mono.begin(), bus.mono.end(), 0);
  ApplyFlanger(bus.get(), 220);
  for (int i = 0; i < 220; ++i) EXPECT_EQ(bus->mono[i], i == 130 ? 2048 : 0) << i;
  EXPECT_EQ(bus->delayWrite, (2100 + 440) % 2230);
}

TEST(FlangerDelay, TheSweepTurnsBackAtItsBounds) {
  TestBus bus;
  bus->flangerOn = 1;
  bus->delayMin = 1000;
  bus->delayMax = 2000;
  bus->delayStep = 300;
  const BusStepContext context{nullptr, nullptr, false, 44100, 2, 3};
  std::vector<int32_t> targets;
  for (int step = 0; step < 8; ++step) {
    UpdateFlanger(bus.get(), 0, context);
    targets.push_back(bus->delayTarget);
    bus->delay = bus->delayTarget;
  }
  // From 0 (below the range) the delay enters at its minimum.
  EXPECT_EQ(targets, (std::vector<int32_t>{1000, 1300, 1600, 1900, 2000, 1700, 1400, 1100}));
}

}  // namespace flanger_delay
