// The overdrive stage: clipping or folding at the threshold, then level and
// tone.
#include "tests/audio_playback/effects/effect_fixture.h"

namespace overdrive_clipping {

TEST(OverdriveClipping, SamplesPastTheThresholdClipOrFold) {
  struct Case { int32_t in; uint8_t fold; int32_t out; };
  const Case cases[] = {{1500, 1, 500},  {1500, 0, 1000},  {-1500, 1, -500}, {-1500, 0, -1000},
                        {800, 1, 800},   {-1000, 1, -1000}, {2600, 1, -600},  {2147483647, 1, -2147481600}};  // 2000 - x, in single precision
  for (const Case& c : cases) {
    TestBus bus(1);
    bus->driveOn = 1;
    bus->driveFold = c.fold;
    bus->driveThreshold = 1000;
    bus->driveLevel = 256;
    bus->driveTone = 256;  // no smoothing: the clipped sample itself
    bus->mono[0] = c.in;
    ApplyOverdrive(bus.get(), 1);
    EXPECT_EQ(bus->mono[0], c.out) << c.in << (c.fold ? " folded" : " clipped");
  }
}

TEST(OverdriveClipping, LevelAndToneSmoothTheClippedSignal) {
  TestBus bus(3);
  bus->driveOn = 1;
  bus->driveThreshold = 1 << 20;
  bus->driveLevel = 512;  // twice the level
  bus->driveTone = 128;   // half way to the new value each sample
  bus.mono = {1000, 1000, 1000};
  ApplyOverdrive(bus.get(), 3);
  EXPECT_EQ(bus.mono, (std::vector<int32_t>{1000, 1500, 1750}));
  EXPECT_FLOAT_EQ(bus->driveState, 1750.0f);
}

TEST(OverdriveClipping, AnOverdriveThatIsOffLeavesTheSignal) {
  TestBus bus(1);
  bus->driveThreshold = 10;
  bus->mono[0] = 5000;
  ApplyOverdrive(bus.get(), 1);
  EXPECT_EQ(bus->mono[0], 5000);
}

}  // namespace overdrive_clipping
