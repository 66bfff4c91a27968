// The modelled string: the left hand's targets and glides with fret
// snapping and light pressure, the mute ramp and a full mute's silence,
// the pickups, and a string whose loop cannot be made.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "audio/instruments/virtual/string_loop.h"
#include "audio/instruments/virtual/string_model.h"
#include "tests/audio_instruments/virtual_string_fixture.h"

namespace string_model_test {

using virtual_string_fixture::OneString;

// A fret is stored as a fraction of the open string, so the product is a half period in samples.
// Fret 5, at 2^(-5/12), gives about 0.749 x 200.45 = 150.2.
float FretLength(const VirtualString* s, int fret) { return s->frets[fret] * s->openHalfPeriod; }

TEST(StringModel, SetUpOnTheOpenString) {
  OneString one;
  const VirtualString* s = one.string;
  ASSERT_NE(s->loopA, nullptr);
  EXPECT_FLOAT_EQ(s->openHalfPeriod, 44100.0f / 220.0f);
  EXPECT_FLOAT_EQ(s->fingerPosition, s->openHalfPeriod);
  EXPECT_FLOAT_EQ(s->currentHalfPeriod, s->openHalfPeriod);
  EXPECT_EQ(s->glideCounter, -1);
  EXPECT_FLOAT_EQ(s->pressure, 1.0f);
  EXPECT_FLOAT_EQ(s->pluckPosition, 1.0f);
  // The loop holds a whole period rounded up: at 110 Hz the half period is 200.45 samples, so
  // 400.9 becomes 401.
  EXPECT_EQ(s->loopA->length, static_cast<int>(std::ceil(2.0f * s->openHalfPeriod)));
  EXPECT_EQ(s->loopB, nullptr);

  // A nonzero third argument ends up as the second loop's weight and brings that loop into being;
  // with the fixture's default there is none.
  OneString sympathetic(8, 110.0f, 0.3f);
  ASSERT_NE(sympathetic.string->loopB, nullptr);
  EXPECT_FLOAT_EQ(sympathetic.string->loopBWeight, 0.3f);
}

// The sounding length is the longest fret length that does not exceed the finger's. A finger at
// 0.764 lies between fret 4 (0.794) and fret 5 (0.749) and sounds fret 5; at 0.742 it has passed
// fret 5 and sounds fret 6 (0.707).
TEST(StringModel, ImmediateTargetSnapsToTheFretBehindTheFinger) {
  struct Case {
    float ratio;
    int fret;
  };
  const Case cases[] = {
      {1.0f, 0},                                  // open
      {std::pow(2.0f, -5.0f / 12.0f) * 1.02f, 5},  // just behind fret 5
      {std::pow(2.0f, -5.0f / 12.0f) * 0.99f, 6},  // just past it: the next fret
      {0.1f, 7},                                  // beyond every fret: the last
  };
  OneString one;
  VirtualString* s = one.string;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ratio);
    // Zero seconds means no glide: position, length and loop are all set inside the call, without
    // any block update.
    SetStringTarget(s, c.ratio, 1.0f, 0.0f);
    EXPECT_EQ(s->glideCounter, -1);
    // The finger keeps its unsnapped place; only the half periods below are moved to a fret.
    EXPECT_FLOAT_EQ(s->fingerPosition, s->openHalfPeriod * c.ratio);
    EXPECT_FLOAT_EQ(s->targetHalfPeriod, FretLength(s, c.fret));
    EXPECT_FLOAT_EQ(s->currentHalfPeriod, FretLength(s, c.fret));
    EXPECT_EQ(s->loopA->length, static_cast<int>(std::ceil(2.0f * FretLength(s, c.fret))));
  }
}

TEST(StringModel, GlideEndsAtItsTargetAndPressure) {
  struct Case {
    float seconds;
    float pressure;
    int steps;
  };
  // One step belongs to one block of 220 samples: 0.1 s is 4410 samples, hence 20 steps, and 0.005
  // s gives a single step.
  const Case cases[] = {{0.005f, 1.0f, 1}, {0.1f, 1.0f, 20}, {0.1f, 0.5f, 20}, {0.2f, 0.0f, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    OneString one;
    VirtualString* s = one.string;
    SetStringTarget(s, 0.75f, c.pressure, c.seconds);
    EXPECT_EQ(s->glideSteps, c.steps);
    for (int i = 0; i < c.steps; ++i) {
      // The counter must stay at 0 or above until the last step has run, so a glide that ends
      // early fails here and one that ends late fails at the -1 check after the loop.
      EXPECT_GE(s->glideCounter, 0);
      UpdateStringBlock(s, 220);
    }
    EXPECT_EQ(s->glideCounter, -1);
    EXPECT_FLOAT_EQ(s->fingerPosition, s->openHalfPeriod * 0.75f);
    EXPECT_FLOAT_EQ(s->pressure, c.pressure);
  }
}

TEST(StringModel, FullyPressedGlideSoundsOnlyFretLengths) {
  OneString one;
  VirtualString* s = one.string;
  // The target lies 2% on the long side of fret 7, so the finger stops between frets 6 and 7 and
  // the string must settle on 7.
  SetStringTarget(s, s->frets[7] * 1.02f, 1.0f, 0.2f);
  std::set<int> heard;
  for (int step = 0; step < 40; ++step) {
    UpdateStringBlock(s, 220);
    int fret = -1;
    for (int j = 0; j < s->nbfrets; ++j) {
      // The comparison is exact on purpose: a length between two frets, however close to one,
      // leaves fret at -1 and fails the step.
      if (s->currentHalfPeriod == FretLength(s, j)) fret = j;
    }
    EXPECT_GE(fret, 0) << "step " << step << " sounds " << s->currentHalfPeriod;
    heard.insert(fret);
  }
  EXPECT_FLOAT_EQ(s->currentHalfPeriod, FretLength(s, 7));
  EXPECT_GE(heard.size(), 4u);  // the frets between are heard on the way
}

TEST(StringModel, LightFingerDampsTheString) {
  OneString free, light;
  // Both strings get the same strike, so a later difference in level comes from the finger alone.
  for (OneString* one : {&free, &light}) one->Strike();
  const int open = light.string->loopA->length;
  // A finger sliding to three quarters of the string without pressing it.
  SetStringTarget(light.string, 0.75f, 0.3f, 0.1f);
  // 4400 samples cover the 20 blocks of the 0.1 s glide. The free string renders them too, so that
  // both have rung equally long when their levels are compared.
  free.Render(4400);
  light.Render(4400);
  EXPECT_EQ(light.string->glideCounter, -1);
  EXPECT_FLOAT_EQ(light.string->pressure, 0.3f);
  EXPECT_EQ(light.string->loopA->length, open);  // not stopped at a fret
  // Only the target of the filter moves: its coefficient follows on a ramp.
  EXPECT_FLOAT_EQ(light.string->loopA->coefTarget, light.string->loopACoefBase * 0.7f);
  const double ringing = free.Render(8820);
  const double touched = light.Render(8820);
  EXPECT_LT(touched, ringing * 0.5);
}

TEST(StringModel, MuteMovesOverTwoHundredSamples) {
  OneString one;
  VirtualString* s = one.string;
  one.Strike();
  // A mute is started by hand: the level to leave, the level to reach, and the ramp back at 0.
  s->mutePrevious = 0.0f;
  s->muteTarget = 0.5f;
  s->muteRamp = 0.0f;
  const float freeGain = s->loopA->gainTarget;
  struct Case {
    int samples;
    float ramp;
  };
  // The sample counts add up over the cases: 1, 100 and 200 samples in all, each sample adding
  // 1/200 to the ramp.
  const Case cases[] = {{1, 0.005f}, {99, 0.5f}, {100, 1.0f}};
  float previousGain = freeGain;
  for (const Case& c : cases) {
    for (int i = 0; i < c.samples; ++i) StringSample(one.instrument, 0, 0.0f, 1.0f);
    EXPECT_NEAR(s->muteRamp, c.ramp, 1e-4f);
    EXPECT_LT(s->loopA->gainTarget, previousGain);
    previousGain = s->loopA->gainTarget;
  }
  // Once the ramp is complete the reached level becomes the starting level of the next mute.
  EXPECT_FLOAT_EQ(s->mutePrevious, 0.5f);
  // At the end the loop decays as a string of (decay + 1) x 0.5 - 1.
  StringLoop* reference = NewStringLoop(s->openHalfPeriod, s->emptyfreq, 0.5f, 0.5f, 44100.0f);
  // Decay and sharpness are scaled as distances from -1, the decay by a half and the sharpness by
  // a quarter. A decay of 0.5 would become -0.25, a sharpness of 0.5 would become -0.625.
  SetLoopToneAndDecay(reference, s->emptyfreq, (s->soundsharpness + 1.0f) * 0.25f - 1.0f, (s->decay + 1.0f) * 0.5f - 1.0f,
                      44100.0f);
  EXPECT_FLOAT_EQ(s->loopA->gainTarget, reference->gainTarget);
  DisposeStringLoop(reference);
}

TEST(StringModel, FullMuteSilencesTheString) {
  OneString one;
  VirtualString* s = one.string;
  one.Strike();
  // The string must be heard first, or the silence at the end would prove nothing.
  EXPECT_GT(one.Render(2200), 0.0);
  // A full mute scales the decay down to -1, which stands for no decay time and so a loop gain of
  // 0.
  s->muteTarget = 1.0f;
  s->muteRamp = 0.0f;
  one.Render(kMuteRampSamples);
  EXPECT_FLOAT_EQ(s->loopA->gainTarget, 0.0f);
  // The gain falls over two loop lengths, then one more loop empties it.
  one.Render(3 * s->loopA->length);
  EXPECT_EQ(one.Render(2200), 0.0);
}

TEST(StringModel, ReversedRowInvertsItsPickup) {
  struct Case {
    uint8_t ambient;
    float position;
  };
  const Case cases[] = {{0, 0.1f}, {0, 0.0f}, {1, 0.1f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    OneString plain, reversed;
    for (OneString* one : {&plain, &reversed}) {
      one->instrument->playing.ambiantMic = c.ambient;
      one->instrument->micRows[0][0].position = c.position;
      one->Strike();
    }
    reversed.instrument->working.revertMicRow[0] = 1;
    float loudest = 0.0f;
    // Both strings advance one sample per pass, so they stay in step and can be compared sample by
    // sample.
    for (int i = 0; i < 300; ++i) {
      const float a = StringSample(plain.instrument, 0, 0.0f, 1.0f);
      const float b = StringSample(reversed.instrument, 0, 0.0f, 1.0f);
      // The ambient pickup reads the first row's level, not its direction.
      EXPECT_FLOAT_EQ(b, c.ambient ? a : -a);
      loudest = std::fmax(loudest, std::fabs(a));
    }
    // Two silent strings would pass the comparison above, since 0 equals -0; this rules that out.
    EXPECT_GT(loudest, 0.0f);
  }
}

TEST(StringModel, StringWithoutLoopIsSilent) {
  // No usable half period comes from 0 or a negative frequency, and 0.5 Hz gives 44100 samples,
  // whose period of 88200 exceeds the largest loop of 32767.
  const float frequencies[] = {0.0f, 0.5f, -110.0f};
  for (const float frequency : frequencies) {
    SCOPED_TRACE(frequency);
    OneString one(8, frequency);
    VirtualString* s = one.string;
    EXPECT_EQ(s->loopA, nullptr);
    EXPECT_EQ(s->loopFailureReported, 1);
    BuildHarmonicTables(s, &one.instrument->body);
    EXPECT_EQ(s->harmonicTables, nullptr);
    // From here on every call meets a null loop and has to return without touching it; setting the
    // string up again must not make it sound either.
    SetStringTarget(s, 0.5f, 1.0f, 0.1f);
    UpdateStringBlock(s, 220);
    ApplyStringMute(s);
    EXPECT_EQ(StringSample(one.instrument, 0, 1.0f, 1.0f), 0.0f);
    SetupStringModel(s, 0.2f, 1.0f, 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(StringSample(one.instrument, 0, 1.0f, 1.0f), 0.0f);
  }
}

TEST(StringModel, GlideCurveRunsFromZeroToOneSymmetrically) {
  // The ends are compared exactly, without the tolerance allowed in between.
  EXPECT_EQ(GlideCurveAt(0.0f), 0.0f);
  EXPECT_EQ(GlideCurveAt(1.0f), 1.0f);
  for (int i = 0; i <= 99; ++i) {
    const float q = static_cast<float>(i) / 99.0f;
    EXPECT_NEAR(GlideCurveAt(q) + GlideCurveAt(1.0f - q), 1.0f, 1e-5f) << i;
  }
  EXPECT_NEAR(GlideCurveAt(40.0f / 99.0f), std::pow(40.0f / 41.0f, 3.0f) * 0.8333333f, 1e-6f);
}

TEST(StringModel, CopyOfPlayedInstrumentSharesNoPlayState) {
  OneString one;
  BuildHarmonicTables(one.string, &one.instrument->body);
  one.Strike();
  one.Render(220);
  // The copy is taken while the original has a live loop and built tables, the state in which
  // sharing pointers would do harm.
  VirtualInstrument* copy = CopyVirtualInstrument(one.instrument);
  ASSERT_NE(copy, nullptr);
  const VirtualString* c = copy->strings[0];
  EXPECT_EQ(c->loopA, nullptr);
  EXPECT_EQ(c->harmonicTables, nullptr);
  EXPECT_FLOAT_EQ(c->emptyfreq, 110.0f);
  // Each instrument has its own fret array, while plain parameters such as the frequency carry
  // over.
  EXPECT_NE(c->frets, one.string->frets);
  DisposeVirtualInstrument(copy);
  // The original must still sound after the copy is disposed of, which would fail if disposal had
  // released its loop.
  EXPECT_GT(one.Render(220), 0.0);
}

}  // namespace string_model_test
