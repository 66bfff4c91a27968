// The string loop: its length and rate from the half period, the content
// kept through a length change with its gap and splice fades, and the
// filter coefficient and gain from the tone and the decay.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/instruments/virtual/string_loop.h"

namespace string_loop_test {

struct Loop {
  StringLoop* loop;
  explicit Loop(float maxHalfPeriod) : loop(NewStringLoop(maxHalfPeriod, 220.0f, 0.5f, 0.5f, 44100.0f)) {}
  ~Loop() { DisposeStringLoop(loop); }
  StringLoop* operator->() const { return loop; }
};

// Fills the sounding content with 1, 2, 3... from the cursor on, wrapping
// at the capacity, and returns it in playing order.
std::vector<float> FillFromCursor(StringLoop* loop, int16_t cursor) {
  loop->cursor = cursor;
  std::vector<float> content(static_cast<size_t>(loop->length));
  for (int j = 0; j < loop->length; ++j) {
    content[static_cast<size_t>(j)] = static_cast<float>(j + 1);
    loop->samples[(cursor + j) % loop->capacity] = static_cast<float>(j + 1);
  }
  return content;
}

TEST(StringLoop, LengthAndRateFollowTheHalfPeriod) {
  struct Case {
    float halfPeriod;
    int16_t length;
    float rate;
  };
  const Case cases[] = {
      {100.0f, 200, 1.0f},           // an integer half period: twice it, rate 1
      {50.0f, 100, 1.0f},
      {50.3f, 101, 101.0f / 100.6f},  // rounded up, the rate makes up the rest
      {0.5f, 2, 1.0f},                // never shorter than 2
      {500.0f, 201, 1.0f},            // past the capacity: capacity - 2
  };
  Loop loop(100.0f);
  ASSERT_NE(loop.loop, nullptr);
  EXPECT_EQ(loop->capacity, 203);
  EXPECT_EQ(loop->length, 200);
  EXPECT_FLOAT_EQ(loop->rate, 1.0f);
  EXPECT_EQ(loop->kind, 1);
  EXPECT_FLOAT_EQ(loop->pitchFactor, 1.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.halfPeriod);
    EXPECT_EQ(SetLoopLength(loop.loop, false, c.halfPeriod, 0.0f), c.length);
    EXPECT_EQ(loop->length, c.length);
    EXPECT_FLOAT_EQ(loop->rate, c.rate);
    EXPECT_EQ(loop->cursor, 0);
  }
}

TEST(StringLoop, WithoutKeepTheLoopIsCleared) {
  Loop loop(100.0f);
  FillFromCursor(loop.loop, 17);
  SetLoopLength(loop.loop, false, 60.0f, 0.0f);
  for (int i = 0; i < loop->capacity; ++i) EXPECT_EQ(loop->samples[i], 0.0f) << i;
}

TEST(StringLoop, ALongerLoopKeepsItsContentWithAGapAndFades) {
  // 200 samples opened to 240: a 40-sample gap from 100, fades of c samples
  // around it; the microphones' reach shortens the fades down to 10.
  struct Case {
    float micReach;
    int c;
  };
  const Case cases[] = {{0.0f, 70}, {0.5f, 24}, {0.9f, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.micReach);
    Loop loop(150.0f);  // capacity 303
    SetLoopLength(loop.loop, false, 100.0f, 0.0f);
    const std::vector<float> old = FillFromCursor(loop.loop, 250);  // wraps at the capacity
    ASSERT_EQ(SetLoopLength(loop.loop, true, 120.0f, c.micReach), 240);
    EXPECT_EQ(loop->cursor, 0);
    for (int i = 0; i < 240; ++i) {
      float expected;
      if (i < 100) {
        const int j = 100 - i;  // distance from the splice
        expected = old[static_cast<size_t>(i)] * (j < c.c ? static_cast<float>(j) / static_cast<float>(c.c) : 1.0f);
      } else if (i < 140) {
        expected = 0.0f;
      } else {
        const int j = i - 140;
        expected = old[static_cast<size_t>(i - 40)] * (j < c.c ? static_cast<float>(j) / static_cast<float>(c.c) : 1.0f);
      }
      EXPECT_FLOAT_EQ(loop->samples[i], expected) << i;
    }
  }
}

TEST(StringLoop, AShorterLoopKeepsBothEndsWithAFadedSplice) {
  Loop loop(150.0f);
  SetLoopLength(loop.loop, false, 100.0f, 0.0f);
  const std::vector<float> old = FillFromCursor(loop.loop, 30);
  ASSERT_EQ(SetLoopLength(loop.loop, true, 80.0f, 0.0f), 160);
  const int c = 56;  // int(160 x 0.35)
  for (int i = 0; i < 160; ++i) {
    const int j = i < 80 ? 80 - i : i - 80;
    const float kept = i < 80 ? old[static_cast<size_t>(i)] : old[static_cast<size_t>(i + 40)];
    const float ramp = j < c ? static_cast<float>(j) / c : 1.0f;
    EXPECT_FLOAT_EQ(loop->samples[i], kept * ramp) << i;
  }
}

TEST(StringLoop, KeepingTheSameLengthChangesNothing) {
  Loop loop(100.0f);
  const std::vector<float> old = FillFromCursor(loop.loop, 5);
  loop->phase = 0.5f;
  EXPECT_EQ(SetLoopLength(loop.loop, true, 99.8f, 0.0f), 200);
  EXPECT_EQ(loop->cursor, 5);
  for (int j = 0; j < 200; ++j) EXPECT_EQ(loop->samples[(5 + j) % loop->capacity], old[static_cast<size_t>(j)]);
  EXPECT_FLOAT_EQ(loop->phase, 0.5f * 99.8f / 100.0f);  // the phase follows the half period
}

TEST(StringLoop, ToneAndDecay) {
  struct Case {
    float frequency, sharpness, decay, rate;
    float coef, gain;
  };
  const auto gain = [](float seconds, float f) { return std::exp(std::log(0.1f) / (seconds * f)); };
  const Case cases[] = {
      // e = 1 - 20 / F within 0.4 .. 0.995
      {100.0f, 0.5f, 0.0f, 44100.0f, 0.9f, gain(3.0f, 100.0f)},
      {100.0f, 0.0f, 1.0f, 44100.0f, 0.8f, gain(30.0f, 100.0f)},
      {10.0f, -0.5f, 0.5f, 44100.0f, 0.2f, gain(16.5f, 10.0f)},
      {10000.0f, 1.0f, 0.2f, 44100.0f, 1.0f, gain(8.4f, 10000.0f)},
      {10000.0f, 0.0f, 0.2f, 22050.0f, std::sqrt(0.995f), gain(8.4f, 10000.0f)},
      {100.0f, 0.5f, -0.5f, 44100.0f, 0.9f, gain(0.75f, 100.0f)},
      {100.0f, 0.5f, -1.0f, 44100.0f, 0.9f, 0.0f},  // no decay time: silent
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.frequency << " Hz, sharpness " << c.sharpness << ", decay " << c.decay);
    StringLoop* loop = NewStringLoop(100.0f, c.frequency, c.sharpness, c.decay, c.rate);
    ASSERT_NE(loop, nullptr);
    EXPECT_NEAR(loop->coef, c.coef, 1e-6f);
    EXPECT_NEAR(loop->gain, c.gain, 1e-6f);
    EXPECT_EQ(loop->coefStep, 0.0f);
    EXPECT_EQ(loop->gainStep, 0.0f);
    DisposeStringLoop(loop);
  }
}

TEST(StringLoop, RisingValuesApplyAtOnceFallingOnesRampOverTwoLoops) {
  // 200 samples, coefficient 0.8 and a short decay, set at once.
  StringLoop* loop = NewStringLoop(100.0f, 100.0f, 0.0f, 0.0f, 44100.0f);
  ASSERT_NE(loop, nullptr);
  const float darkCoef = loop->coef, shortGain = loop->gain;
  EXPECT_FLOAT_EQ(darkCoef, 0.8f);
  SetLoopToneAndDecay(loop, 100.0f, 1.0f, 1.0f, 44100.0f);  // brighter, longer
  EXPECT_FLOAT_EQ(loop->coef, 1.0f);
  EXPECT_EQ(loop->coefStep, 0.0f);
  EXPECT_GT(loop->gain, shortGain);
  EXPECT_EQ(loop->gainStep, 0.0f);
  const float brightCoef = loop->coef, longGain = loop->gain;
  SetLoopToneAndDecay(loop, 100.0f, 0.0f, 0.0f, 44100.0f);
  EXPECT_FLOAT_EQ(loop->coef, brightCoef);
  EXPECT_FLOAT_EQ(loop->coefTarget, darkCoef);
  EXPECT_FLOAT_EQ(loop->coefStep, (darkCoef - brightCoef) / 400.0f);
  EXPECT_FLOAT_EQ(loop->gain, longGain);
  EXPECT_FLOAT_EQ(loop->gainTarget, shortGain);
  EXPECT_FLOAT_EQ(loop->gainStep, (shortGain - longGain) / 400.0f);
  DisposeStringLoop(loop);
}

TEST(StringLoop, RefusesHalfPeriodsItCannotHold) {
  for (float h : {0.0f, -5.0f, 0.5f, NAN, INFINITY, kLongestHalfPeriod + 1.0f, 1e9f}) {
    SCOPED_TRACE(h);
    StringLoop* loop = NewStringLoop(h, 220.0f, 0.5f, 0.5f, 44100.0f);
    EXPECT_EQ(loop, nullptr);
    DisposeStringLoop(loop);
  }
  Loop longest(kLongestHalfPeriod);
  ASSERT_NE(longest.loop, nullptr);
  EXPECT_EQ(longest->capacity, 32767);
}

TEST(StringLoop, OddRequestsGiveAPlayableLoop) {
  Loop loop(100.0f);
  FillFromCursor(loop.loop, 3);
  for (float h : {0.0f, -3.0f, NAN, INFINITY, 1e9f}) {
    SCOPED_TRACE(h);
    const int16_t length = SetLoopLength(loop.loop, true, h, 2.0f);
    EXPECT_GE(length, 2);
    EXPECT_LE(length, loop->capacity - 2);
    EXPECT_GE(loop->rate, 1.0f);
    EXPECT_TRUE(std::isfinite(loop->phase));
  }
  SetLoopToneAndDecay(loop.loop, 0.0f, 0.5f, 0.5f, 44100.0f);
  EXPECT_EQ(loop->gainTarget, 0.0f);  // no frequency: silence, reached by a ramp
}

}  // namespace string_loop_test
