// The synthesizer's envelope programs and its triangle LFO, stepped as the
// voices step them.
#include <gtest/gtest.h>

#include <vector>

#include "audio/playback/synth/envelopes.h"
#include "audio/playback/synth/lfo.h"

namespace envelopes_test {

// Runs envelope programs and the LFO one step at a time and compares the levels they return. A
// program is a row of word pairs in the EnvelopeRecord, a level followed by a command word with
// the kind in its top 8 bits and the duration in the lower 24. The setup functions write it, or a
// test fills in the words, their count and the ramping flag itself. Stepping changes the record,
// so successive calls of Steps go on where the last one stopped, and passing released moves the
// program into its release.
std::vector<int> Steps(EnvelopeRecord* e, int steps, bool released = false) {
  std::vector<int> out;
  for (int i = 0; i < steps; ++i) out.push_back(StepEnvelope(e, released, nullptr));
  return out;
}

int32_t Duration(int32_t word) { return word & 0xFFFFFF; }
// The cast makes the shift fill with zeros; a signed word with its top bit set would otherwise
// give a negative kind.
int Kind(int32_t word) { return static_cast<uint32_t>(word) >> 24; }

TEST(Envelopes, LongHoldsAreWrittenAsPairsOfAtMost16383Steps) {
  struct Case {
    int32_t steps;
    std::vector<int32_t> durations;
  };
  for (const Case& c : {Case{100, {100}}, Case{16383, {16383}}, Case{16384, {16383, 1}},
                        Case{20000, {16383, 3617}}, Case{40000, {16383, 16383, 7234}}}) {
    int32_t words[kEnvelopeWords] = {1234};
    // Index 1 is the command word of the first pair, whose level is already in words[0]. The
    // result is the next free index: 40000 steps make three pairs, so 6.
    const int next = SplitEnvelopeSegment(words, 1, c.steps);
    ASSERT_EQ(next, static_cast<int>(2 * c.durations.size())) << c.steps;
    for (size_t i = 0; i < c.durations.size(); ++i) {
      EXPECT_EQ(words[2 * i], 1234) << "each chunk repeats the level";
      EXPECT_EQ(Kind(words[2 * i + 1]), kEnvelopeHold);
      EXPECT_EQ(Duration(words[2 * i + 1]), c.durations[i]) << c.steps << " chunk " << i;
    }
  }
}

TEST(Envelopes, AHoldTooLongForTheRecordStopsAtItsEnd) {
  int32_t words[kEnvelopeWords + 4] = {};
  words[kEnvelopeWords] = 77;  // a guard past the record
  // This hold would need over 120000 pairs, so the split must stop at the record's size and leave
  // the guard word alone.
  EXPECT_LE(SplitEnvelopeSegment(words, 1, 2000000000), kEnvelopeWords);
  EXPECT_EQ(words[kEnvelopeWords], 77);
}

TEST(Envelopes, AReleaseDuringTheAttackFallsFromTheCurrentLevel) {
  EnvelopeRecord e;
  int16_t decay = 0;
  int16_t release = 0;
  // Attack rate 1: an 8191-step ramp from 0 to full; release of 10 steps.
  EXPECT_EQ(SetupEnvelope(&e, 1, 100, 3276, 0, false, nullptr, 1000, &decay, &release), 0);
  // The steps come from dividing the full level by the rate: 32767 / 100 is 327 and 32767 / 3276
  // is 10.
  EXPECT_EQ(decay, 327);
  EXPECT_EQ(release, 10);
  const std::vector<int> attack = Steps(&e, 2000);
  const int reached = attack.back();
  // 2000 of 8191 steps bring the ramp to about 8000, well short of the peak, so the release has to
  // start in mid-attack.
  ASSERT_GT(reached, 7000);
  ASSERT_LT(reached, 9000);
  std::vector<int> fall = Steps(&e, 12, true);
  EXPECT_LE(fall[0], reached);
  EXPECT_GT(fall[0], reached - reached / 5) << "no jump to the sustain pair's level";
  for (size_t i = 1; i < fall.size(); ++i)
    if (fall[i - 1] > 0) { EXPECT_LE(fall[i], fall[i - 1]) << i; }
  EXPECT_LE(fall.back(), 0);
}

TEST(Envelopes, ADecayStopsAtTheSustainLevelHoldsItAndReleasesFromIt) {
  // Instant attack; a 100-step decay (rate 327) to a quarter of the peak,
  // to half of it, or, without a level, to silence; a 10-step release.
  const struct {
    int32_t sustainLevel;
    int held;  // the level after the decay
    int16_t pedalRelease;
  } cases[] = {{8192, 8192, kLongestEnvelopeSegment}, {16384, 16384, kLongestEnvelopeSegment}, {0, 0, 100}};
  for (const auto& c : cases) {
    EnvelopeRecord e;
    int16_t decay = 0;
    int16_t release = 0;
    // The last argument is the sustain level. Above 0, the decay time handed back is the longest
    // segment; at 0 it is the decay's own 100 steps.
    SetupEnvelope(&e, -1, 327, 3276, 0, false, nullptr, 1000, &decay, &release, c.sustainLevel);
    EXPECT_EQ(decay, c.pedalRelease) << c.sustainLevel << ": a held level rings on with the pedal";
    const std::vector<int> out = Steps(&e, 3000);
    EXPECT_GT(out[10], c.held + 1000) << c.sustainLevel << ": still falling";
    EXPECT_NEAR(out[110], c.held, 2) << c.sustainLevel;
    EXPECT_NEAR(out.back(), c.held, 2) << c.sustainLevel << ": held, not decaying on";
    const std::vector<int> fall = Steps(&e, 12, true);
    if (c.held > 0) {
      EXPECT_GT(fall[0], c.held / 2) << c.sustainLevel << ": the release starts at the level";
    }
    EXPECT_LE(fall.back(), 0) << c.sustainLevel;
  }
}

TEST(Envelopes, ARepeatPairRunsItsBodyAsOftenAsItsCounterSays) {
  EnvelopeRecord e{};
  e.ramping = 1;
  const int32_t program[] = {100, EnvelopeCommandWord(kEnvelopeHold, 2), 3, EnvelopeCommandWord(kEnvelopeRepeat, 1),
                             0,   EnvelopeCommandWord(kEnvelopeHold, 0)};
  std::copy(std::begin(program), std::end(program), e.words);
  // Six words are three pairs. In the repeat pair the level word serves as the counter, here 3,
  // and a hold written as 2 lasts three steps, so the level 100 sounds for 9 steps.
  e.count = 6;
  const std::vector<int> out = Steps(&e, 20);
  int atLevel = 0;
  while (atLevel < 20 && out[atLevel] == 100) ++atLevel;
  EXPECT_EQ(atLevel, 9) << "three passes of a 3-step hold";
  EXPECT_EQ(out[atLevel], 0);
  EXPECT_EQ(e.words[2] & 0xFFFF, 1) << "the counter is consumed";
}

TEST(Envelopes, CurvedRampsStartSlowAndLinearOnesAdvanceEvenly) {
  for (int16_t curve : {0, 100}) {
    EnvelopeRecord e{};
    e.curve = curve;
    e.ramping = 1;
    const int32_t program[] = {0, EnvelopeCommandWord(kEnvelopeRamp, 101), 32767, EnvelopeCommandWord(kEnvelopeHold, 0)};
    std::copy(std::begin(program), std::end(program), e.words);
    e.count = 4;
    const std::vector<int> out = Steps(&e, 100);
    // Both spans are ten steps long and lie inside the 101-step ramp, so an even ramp gives about
    // 3244 for each.
    const int first = out[10] - out[0];
    const int last = out[99] - out[89];
    if (curve == 0) {
      EXPECT_NEAR(first, last, 2);
    } else {
      EXPECT_LT(first * 3, last) << "curve 100 rises slowly, then fast";
    }
  }
}

TEST(Envelopes, FadeInStaysSilentThroughItsDelayAndAtDelay32000) {
  EnvelopeRecord e;
  SetupFadeInEnvelope(&e, 32000, 10);
  // An empty program, which steps as silence for as long as it is asked.
  EXPECT_EQ(e.count, 0);
  for (int v : Steps(&e, 50)) EXPECT_EQ(v, 0);

  SetupFadeInEnvelope(&e, 4, 10);
  const std::vector<int> out = Steps(&e, 40);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i], 0) << i;
  EXPECT_EQ(out.back(), 32767);
}

TEST(Envelopes, ANewReleaseTimeRescalesTheRunningRelease) {
  EnvelopeRecord e;
  SetupEnvelope(&e, -1, 0, 327, 0, false, nullptr, 100, nullptr, nullptr);  // release of 100 steps
  Steps(&e, 5);
  Steps(&e, 50, true);
  const int level = StepEnvelope(&e, true, nullptr);
  ASSERT_GT(level, 0);
  // About half of the 100 steps have passed, so about 5 of the new 10 remain and eight more steps
  // reach silence. At the old speed the level would still be well above 0.
  SetEnvelopeReleaseSteps(&e, 10);
  const std::vector<int> rest = Steps(&e, 8, true);
  EXPECT_LE(rest.back(), 0) << "half of 100 steps left becomes half of 10";
  EXPECT_GT(rest[0], 0);
}

TEST(LFO, ATriangleOfRate16384ReachesFullDepthInFourStepsAndTheOppositeEightLater) {
  LFORecord lfo{};
  lfo.rate = 16384;
  lfo.depth = lfo.currentDepth = 1000;
  lfo.rising = 1;
  int out = 0;
  for (int i = 0; i < 4; ++i) out = StepLFO(&lfo);
  EXPECT_EQ(out, 1000);
  for (int i = 0; i < 8; ++i) out = StepLFO(&lfo);
  EXPECT_EQ(out, -1000);
  for (int i = 0; i < 8; ++i) out = StepLFO(&lfo);
  EXPECT_EQ(out, 1000);
  // The depth scales the output on the step itself, so 0 silences the LFO wherever its triangle
  // stands.
  lfo.currentDepth = 0;
  EXPECT_EQ(StepLFO(&lfo), 0);
}

}  // namespace envelopes_test
