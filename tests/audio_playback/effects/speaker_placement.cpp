// Where a bus sounds: the speakers' gains for a pan and depth, the
// placement of the mono signal on them, and stereo motion.
#include <algorithm>
#include <climits>
#include <vector>

#include "audio/playback/effects/effect_units.h"
#include "audio/playback/effects/speaker_placement.h"
#include "engine/model/score_instruments.h"
#include "tests/audio_playback/effects/effect_fixture.h"
#include "tests/engine_model/model_fixture.h"

namespace speaker_placement {

std::vector<int32_t> Gains(int32_t pan, int32_t depth, uint32_t mask) {
  int32_t gains[kMaxSpeakers];
  return std::vector<int32_t>(gains, gains + SpeakerGains(pan, depth, mask, gains));
}

TEST(SpeakerPlacement, SpeakerGainsForPanAndDepth) {
  struct Case { int32_t pan, depth; uint32_t mask; std::vector<int32_t> gains; };
  const Case cases[] = {
      {16384, 0, 0x3, {19660, 19660}},
      {0, 0, 0x3, {32767, 0}},
      {32767, 0, 0x3, {1, 32767}},
      {-5, 99999, 0x3, {32767, 0}},  // clamped into 0 ... 32767
      // 5.1 at the front: the centre takes its share, the back nothing.
      {16384, 0, 0x3F, {19659, 19659, 16384, 16000, 0, 0}},
      // Quad, half way back: half to the front pair, half to the back pair.
      {16384, 16384, 0x33, {16384, 16384, 16384, 16384}},
      // Nine speakers half way back: front and back lifted by 1.1, the sides by 1.6.
      {16384, 16384, 1855, {10813, 10813, 9011, 16000, 10813, 10813, 9011, 26213, 26213}},
      // Full left on nine speakers: the right side and the back right are silent.
      {0, 16384, 1855, {18021, 0, 0, 16000, 18021, 0, 0, 26213, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Gains(c.pan, c.depth, c.mask), c.gains) << c.pan << "/" << c.depth << " on " << c.mask;
}

TEST(SpeakerPlacement, TheMonoSignalGoesToEverySpeakerWithItsGain) {
  ModelFixture f;
  Portee staff = f.Staff();
  const int instrument = NewScoreInstrument(f.score);
  (*staff)->instrument = static_cast<int16_t>(instrument);
  f.score[0]->instruments[instrument].panEnabled = 1;
  f.score[0]->instruments[instrument].pan = 0;  // hard left: 0 x 258 - 16384
  TestBus bus(2, 2);
  bus.mono = {32768, -32768};
  const BusStepContext context{f.score, staff, false, 44100, 2, 3};
  PlaceOnSpeakers(bus.get(), 2, context);
  EXPECT_EQ(bus.multichannel, (std::vector<int32_t>{32767, 0, -32767, 0}));

  // With stereo motion the pan moves from its current to its target value.
  f.score[0]->instruments[instrument].pan = 64;  // 128 right of the centre
  bus.mono = {32768, 32768};
  bus->motionOn = 1;
  bus->panCurrent = 16384 - 128;  // the centre
  bus->panTarget = 32767 - 128;   // hard right
  PlaceOnSpeakers(bus.get(), 2, context);
  EXPECT_EQ(bus.multichannel, (std::vector<int32_t>{19660, 19660, 9830, 26213}));
  EXPECT_EQ(bus->panCurrent, 32767 - 128);
}

// A still stereo placement, every frame: left and right each take the
// value times its Q15 gain in single precision, truncated, over odd counts
// and the extremes of the signal.
TEST(SpeakerPlacement, StillStereoPlacementGivesEveryFrameBothGains) {
  ModelFixture f;
  Portee staff = f.Staff();
  const int instrument = NewScoreInstrument(f.score);
  (*staff)->instrument = static_cast<int16_t>(instrument);
  f.score[0]->instruments[instrument].panEnabled = 1;
  const std::vector<int32_t> signal = {INT32_MIN, INT32_MAX, -3, 1, 123456789, -987654321, 0};
  for (int pan : {0, 40, 64, 127}) {
    f.score[0]->instruments[instrument].pan = static_cast<uint8_t>(pan);
    const std::vector<int32_t> gains = Gains(pan * 258, 0, 0x3);
    ASSERT_EQ(gains.size(), 2u);
    for (int count = 1; count <= static_cast<int>(signal.size()); ++count) {
      TestBus bus(count, 2);
      std::copy(signal.begin(), signal.begin() + count, bus.mono.begin());
      PlaceOnSpeakers(bus.get(), count, {f.score, staff, false, 44100, 2, 3});
      for (int i = 0; i < count; ++i)
        for (int c = 0; c < 2; ++c)
          EXPECT_EQ(bus.multichannel[static_cast<size_t>(2 * i + c)],
                    static_cast<int32_t>(static_cast<float>(gains[static_cast<size_t>(c)]) *
                                         static_cast<float>(signal[static_cast<size_t>(i)]) * 0x1p-15f))
              << "pan " << pan << " frame " << i << " of " << count << " channel " << c;
    }
  }
}

TEST(SpeakerPlacement, MonoOutputPlacesNothing) {
  TestBus bus(2, 1);
  bus.mono = {5, 5};
  bus.multichannel = {7, 7};
  PlaceOnSpeakers(bus.get(), 2, {nullptr, nullptr, false, 44100, 1, 4});
  EXPECT_EQ(bus.multichannel, (std::vector<int32_t>{7, 7}));
}

TEST(SpeakerPlacement, CirclingMotionFollowsItsPhase) {
  TestBus bus;
  bus->motionOn = 1;
  bus->motionSine = 1;
  bus->panFrom = 0;
  bus->panTo = 32000;
  bus->depthFrom = 0;
  bus->depthTo = 32000;
  struct Case { int32_t phase, step; int32_t phaseAfter, pan, depth; };
  // angle = pi (phase + 6553600) / 13107200: 0 at -6553600, pi at 6553600.
  const Case cases[] = {
      {-6553600, 0, -6553600, 0, 16000},
      {6553600, 0, 6553600, 32000, 16000},
      {0, 0, 0, 16000, 0},
      {13107200, 6553600, -6553600, 0, 16000},  // wraps by a whole turn
      {-13107200, -6553600, 6553600, 32000, 16000},
  };
  for (const Case& c : cases) {
    bus->phase = c.phase;
    bus->phaseStep = c.step;
    UpdateStereoMotion(bus.get(), 0, {nullptr, nullptr, false, 44100, 2, 3});
    EXPECT_EQ(bus->phase, c.phaseAfter) << c.phase << " + " << c.step;
    EXPECT_NEAR(bus->panTarget, c.pan, 1) << c.phase;
    EXPECT_NEAR(bus->depthTarget, c.depth, 1) << c.phase;
  }
}

}  // namespace speaker_placement
