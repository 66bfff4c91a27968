// The resonant filter: where its cutoff goes each step (fixed, ramp, sweep
// or following the level) and what it does to the signal.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "audio/playback/effects/effect_units.h"
#include "tests/audio_playback/effects/effect_fixture.h"

namespace resonant_filter {

// Steps the filter in its two halves on a bare TestBus. UpdateResonantFilter chooses cutoffTarget,
// from a sweep between two bounds or from the recent signal peaks. ApplyResonantFilter then
// filters the mono signal in place, moves cutoff and resonance to their targets and records the
// step's peak for the next update. The filter's state stays in the bus between calls, so the order
// and number of calls matter. The sweep and the peaks need no score, so this context has null in
// its place.
const BusStepContext kNoScore{nullptr, nullptr, false, 44100, 2, 3};

TEST(ResonantFilter, ASweepTurnsBackAtItsBounds) {
  TestBus bus;
  bus->filterOn = 1;
  bus->filterSweep = 1;
  bus->sweepLow = 100;
  bus->sweepHigh = 300;
  bus->sweepStep = -80;  // a downward start
  bus->cutoff = 200;
  std::vector<int32_t> targets;
  // From 200 the sweep falls to 120; the next step would reach 40, so it stops at 100 and turns.
  // Going up, 340 is held at 300 and the direction turns again, giving 220.
  for (int step = 0; step < 6; ++step) {
    UpdateResonantFilter(bus.get(), 0, kNoScore);
    targets.push_back(bus->cutoffTarget);
    bus->cutoff = bus->cutoffTarget;
  }
  EXPECT_EQ(targets, (std::vector<int32_t>{120, 100, 180, 260, 300, 220}));
}

TEST(ResonantFilter, AWahFollowsTheSignalsPeaks) {
  TestBus bus(4);
  bus->filterOn = 1;
  bus->filterAuto = 1;
  bus->autoLowLevel = 1000;
  bus->autoHighLevel = 3000;
  bus->autoLowCutoff = 50;
  bus->autoHighCutoff = 250;
  struct Case { int32_t peak; int32_t cutoff; };
  // The peak maps linearly between the two levels: 2000 lies halfway from 1000 to 3000, so the
  // cutoff is halfway from 50 to 250. Peaks outside the levels take the nearer cutoff.
  for (const Case& c : {Case{1000, 50}, Case{2000, 150}, Case{3000, 250}, Case{9000, 250}, Case{0, 50}}) {
    for (int32_t& p : bus->peakHistory) p = c.peak;
    UpdateResonantFilter(bus.get(), 0, kNoScore);
    EXPECT_EQ(bus->cutoffTarget, c.cutoff) << c.peak;
  }
  // Each step's peak goes into the history, in turn.
  bus.mono = {5, -4000, 7, 0};
  // The last place of the history, so storing the peak must wrap the index to 0. The peak is a
  // magnitude: -4000 counts as 4000.
  bus->peakIndex = 23;
  ApplyResonantFilter(bus.get(), 4);
  EXPECT_EQ(bus->peakHistory[23], 4000);
  EXPECT_EQ(bus->peakIndex, 0);
}

TEST(ResonantFilter, AnImpulseRingsAsWorkedByHand) {
  // Cutoff 8192 (a coefficient of 1), resonance 0 (a feedback factor of 1)
  // and amount 100: an output gain of 6553 - 26212.
  TestBus bus(3);
  bus->filterOn = 1;
  bus->filterAmount = 100;
  bus->cutoff = bus->cutoffTarget = 8192;
  bus.mono = {1000000, 0, 0};
  ApplyResonantFilter(bus.get(), 3);
  // y: 1e6, 496093.75, -3890.99; times -19659 / 65536.
  EXPECT_NEAR(bus.mono[0], -299972, 1);
  EXPECT_NEAR(bus.mono[1], -148814, 1);
  EXPECT_NEAR(bus.mono[2], 1167, 1);
  EXPECT_NEAR(bus->filterFeedback, -498046.875f, 0.5f);
}

TEST(ResonantFilter, CutoffAndResonanceMoveToTheirTargetsOverTheStep) {
  TestBus bus(220);
  bus->filterOn = 1;
  bus->filterAmount = 50;
  bus->cutoff = 100;
  bus->cutoffTarget = 900;
  bus->resonance = 0;
  bus->resonanceTarget = 60000;
  ApplyResonantFilter(bus.get(), 220);
  EXPECT_EQ(bus->cutoff, 900);
  EXPECT_EQ(bus->resonance, 60000);
}

TEST(ResonantFilter, SelfOscillationNeverLeavesTheSignalRange) {
  TestBus bus(220);
  bus->filterOn = 1;
  bus->filterAmount = 32767;
  bus->cutoff = bus->cutoffTarget = 0x7FFFFFFF;
  bus->resonance = bus->resonanceTarget = 0x7FFFFFFF;
  for (int s = 0; s < 50; ++s) {
    for (int i = 0; i < 220; ++i) bus->mono[i] = (i & 1) ? 2147483647 : -2147483647;
    ApplyResonantFilter(bus.get(), 220);
    // 2147483520 is the largest single-precision value below 2^31, so a result within it still
    // converts to int32_t.
    for (int i = 0; i < 220; ++i) ASSERT_LE(std::llabs(bus->mono[i]), 2147483520) << s << "/" << i;
  }
  EXPECT_TRUE(std::isfinite(bus->filterFeedback));
  EXPECT_TRUE(std::isfinite(bus->filterIntegrator));
}

}  // namespace resonant_filter
