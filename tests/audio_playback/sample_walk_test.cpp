// The sample walk against a plain model of it: one output value at a time,
// each the mean of the linearly interpolated sample over the stretch since
// the previous one, moved by the 16.16 step, wrapped by the loop (its
// fraction borrowing one more sample) or ended by the sample's end, then
// scaled by the ramping gain into the buffer. The walk takes other roads
// for runs of values away from the edge (eight at a time below one sample
// per value, a fixed number of samples per value above): every road must
// give the model's values, bit for bit, at any count, step, phase and
// distance from the edge.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "tests/audio_playback/synth_fixture.h"

namespace sample_walk_test {

// The fields of a voice the walk reads and writes.
struct WalkStart {
  int32_t step;
  int32_t position = 0;
  uint16_t phase = 0;
  int32_t lastValue = 0;
  int32_t end = 0;  // 0: the last sample
  int32_t loopLength = 0;
  uint16_t loopFraction = 0;
  int16_t gain = 1;  // the gain the ramp starts at, and where it goes
  int32_t gainStep = 0;
};

struct WalkEnd {
  std::vector<int32_t> buffer;
  int32_t position;
  uint16_t phase;
  int32_t lastValue;
  int16_t currentGain;
  bool free;
};

int32_t Read(const std::vector<int16_t>& frames, int32_t position) {
  // Bytes past the frames are the sample's zeroed spare bytes.
  const size_t index = static_cast<size_t>(position / 2);
  return index < frames.size() ? frames[index] : 0;
}

int32_t Saturate(double x) {
  if (x >= 2147483647.0) return INT32_MAX;
  if (x <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(x);
}

// The model: the walk written out one value and one source sample at a time.
WalkEnd ModelWalk(const std::vector<int16_t>& frames, const WalkStart& s, int count, int signalBits,
                  const std::vector<int32_t>& fill) {
  WalkEnd out{fill, s.position, s.phase, s.lastValue, s.gain, false};
  const int32_t end = s.end ? s.end : static_cast<int32_t>(2 * frames.size() - 2);
  const float scale = std::ldexp(1.0f, signalBits - 47);
  int64_t gain = int64_t{s.gain} << 16;
  int32_t position = s.position;
  int32_t phase = s.phase;
  int32_t last = s.lastValue;
  for (int i = 0; i < count; ++i) {
    const uint32_t p = static_cast<uint32_t>(phase) + static_cast<uint32_t>(s.step);
    const uint32_t k = p >> 16;
    int32_t f = static_cast<int32_t>(p & 0xFFFF);
    int32_t value;
    if (k == 0) {
      const int32_t s0 = Read(frames, position);
      const int32_t h = s0 + ((Read(frames, position + 2) - s0) * (f >> 1) >> 15);
      value = (last + h) >> 1;
      last = h;
    } else {
      int64_t area = int64_t{(Read(frames, position + 2) + last) >> 1} * ((65536 - phase) >> 1) >> 15;
      int64_t width = 65536 - phase;
      for (uint32_t j = 1; j <= k; ++j) {
        position += 2;
        if (position >= end) {
          if (s.loopLength == 0) {
            out.free = true;
            out.lastValue = last;
            return out;
          }
          int32_t jump = s.loopLength;
          f -= s.loopFraction;
          if (f < 0) {
            f &= 0xFFFF;
            jump += 2;
          }
          position -= jump;
          if (position < 0 || position > end - 1) position = 0;
        }
        if (j < k) {
          area += (Read(frames, position) + Read(frames, position + 2)) >> 1;
          width += 65536;
        }
      }
      const int32_t s0 = Read(frames, position);
      const int32_t h = s0 + ((Read(frames, position + 2) - s0) * (f >> 1) >> 15);
      last = h;
      area += int64_t{(s0 + h) >> 1} * (f >> 1) >> 15;
      value = static_cast<int32_t>(area * 65536 / (width + f));
    }
    const float added = static_cast<float>(value) * static_cast<float>(static_cast<int32_t>(gain)) * scale;
    out.buffer[static_cast<size_t>(i)] = Saturate(static_cast<double>(out.buffer[static_cast<size_t>(i)]) + added);
    gain += s.gainStep;
    phase = f;
  }
  out.position = position;
  out.phase = static_cast<uint16_t>(phase);
  out.lastValue = last;
  out.currentGain = static_cast<int16_t>(gain >> 16);
  return out;
}

WalkEnd VoiceWalk(const std::vector<int16_t>& frames, const WalkStart& s, int count, int signalBits,
                  const std::vector<int32_t>& fill) {
  Handle sample = MakeSample({frames});
  SynthVoice v{};
  v.sample = sample;
  v.frameCount = static_cast<uint32_t>(frames.size());
  v.state = kVoicePlaying;
  v.step = s.step;
  v.position = s.position;
  v.phase = s.phase;
  v.lastValue = s.lastValue;
  v.end = s.end ? s.end : static_cast<int32_t>(2 * frames.size() - 2);
  v.loopLength = s.loopLength;
  v.loopFraction = s.loopFraction;
  v.currentGain = s.gain;
  v.gainStep = s.gainStep;
  WalkEnd out{fill, 0, 0, 0, 0, false};
  MixVoiceInterpolated(&v, out.buffer.data(), count, signalBits);
  out.position = v.position;
  out.phase = v.phase;
  out.lastValue = v.lastValue;
  out.currentGain = v.currentGain;
  out.free = v.state == kVoiceFree;
  DisposeHandle(sample);
  return out;
}

// Noise over the whole 16-bit range, its extremes included.
std::vector<int16_t> Noise(int frames, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<int16_t> v(static_cast<size_t>(frames));
  for (int16_t& x : v) x = static_cast<int16_t>(static_cast<int32_t>(random() & 0xFFFF) - 32768);
  if (frames > 3) {
    v[1] = 32767;
    v[2] = -32768;
    v[3] = 32767;
  }
  return v;
}

void ExpectSameWalk(const std::vector<int16_t>& frames, const WalkStart& s, int count, const char* what,
                    int signalBits = 31, int32_t fillValue = 0) {
  const std::vector<int32_t> fill(static_cast<size_t>(count), fillValue);
  const WalkEnd model = ModelWalk(frames, s, count, signalBits, fill);
  const WalkEnd walk = VoiceWalk(frames, s, count, signalBits, fill);
  SCOPED_TRACE(testing::Message() << what << ": step " << s.step << " count " << count << " position "
                                  << s.position << " phase " << s.phase);
  EXPECT_EQ(walk.free, model.free);
  for (int i = 0; i < count; ++i) {
    ASSERT_EQ(walk.buffer[static_cast<size_t>(i)], model.buffer[static_cast<size_t>(i)]) << "value " << i;
  }
  EXPECT_EQ(walk.lastValue, model.lastValue);
  if (model.free) return;  // a freed voice's position no longer matters
  EXPECT_EQ(walk.position, model.position);
  EXPECT_EQ(walk.phase, model.phase);
  EXPECT_EQ(walk.currentGain, model.currentGain);
}

// Steps below a sample, about one, and several samples a value; counts
// around the runs of eight and the 256-value stretches.
const int32_t kSteps[] = {1, 777, 0x2000, 0x5555, 0x8000, 0xC123, 0xFFFF, 0x10000, 0x10001, 0x18000,
                          0x1FFFF, 0x2C000, 0x3B333, 0x70000};
const int kCounts[] = {1, 7, 8, 9, 15, 17, 255, 256, 257, 520};

TEST(SampleWalk, EveryStepAndCountGivesTheModelsValues) {
  SynthFixture synth;
  const std::vector<int16_t> frames = Noise(6000, 1);
  for (int32_t step : kSteps) {
    for (int count : kCounts) {
      WalkStart s{step};
      s.position = 2 * 17;
      s.phase = 0x9ABC;
      s.lastValue = -1234;
      ExpectSameWalk(frames, s, count, "open sample");
    }
  }
}

TEST(SampleWalk, ALoopWithItsFractionIsCrossedAsTheModelCrossesIt) {
  SynthFixture synth;
  const std::vector<int16_t> frames = Noise(400, 2);
  struct Case {
    int32_t end;
    int32_t loopLength;
    uint16_t loopFraction;
  };
  const Case cases[] = {
      {600, 200, 0},       // a long loop
      {600, 200, 0x8000},  // its fraction borrows one sample every other turn
      {600, 200, 0xFFFF},
      {300, 6, 0x4000},    // a loop shorter than a run of eight values
      {300, 2, 0},         // one sample
      {300, 400, 0x1000},  // a jump back past the start restarts at the first sample
  };
  for (const Case& c : cases) {
    for (int32_t step : kSteps) {
      WalkStart s{step};
      s.end = c.end;
      s.loopLength = c.loopLength;
      s.loopFraction = c.loopFraction;
      s.position = c.end - 40;
      s.phase = 0x1357;
      for (int count : {9, 257, 700}) ExpectSameWalk(frames, s, count, "looped");
    }
  }
}

TEST(SampleWalk, TheEndOfASampleWithoutLoopFreesTheVoiceAtTheModelsValue) {
  SynthFixture synth;
  const std::vector<int16_t> frames = Noise(300, 3);
  for (int32_t step : kSteps) {
    // Starting further from the end than one run of eight, and nearer.
    for (int32_t fromEnd : {2, 4, 16, 18, 20, 34, 100, 300}) {
      WalkStart s{step};
      s.position = static_cast<int32_t>(2 * frames.size() - 2) - fromEnd;
      s.phase = 0xF000;
      s.lastValue = 32767;
      ExpectSameWalk(frames, s, 520, "sample end");
    }
  }
}

TEST(SampleWalk, EveryStartingPhaseAndLastValueGivesTheModelsValues) {
  SynthFixture synth;
  const std::vector<int16_t> frames = Noise(3000, 4);
  std::mt19937 random(5);
  for (int round = 0; round < 300; ++round) {
    WalkStart s{static_cast<int32_t>(random() % 0x30000) + 1};
    s.position = 2 * static_cast<int32_t>(random() % 100);
    s.phase = static_cast<uint16_t>(random());
    s.lastValue = static_cast<int32_t>(random() & 0xFFFF) - 32768;
    ExpectSameWalk(frames, s, 1 + static_cast<int>(random() % 600), "random start");
  }
}

TEST(SampleWalk, GainRampsAndFullBuffersAddAsTheModelAdds) {
  SynthFixture synth;
  const std::vector<int16_t> frames = Noise(4000, 6);
  struct Case {
    int16_t gain;
    int32_t gainStep;
    int signalBits;
    int32_t fill;
  };
  const Case cases[] = {
      {0, 32767 * 65536 / 520, 30, 0},       // a ramp up from silence
      {32767, -32767 * 65536 / 520, 30, 1000},  // and down to it
      {20000, 0, 30, INT32_MAX - 5},        // saturates at the top
      {20000, 0, 30, INT32_MIN + 5},        // and at the bottom
      {3, 7, 31, -77},                       // odd steps of a small gain
  };
  for (const Case& c : cases) {
    for (int32_t step : {0x5555, 0x8000, 0x18000}) {
      WalkStart s{step};
      s.gain = c.gain;
      s.gainStep = c.gainStep;
      for (int count : {7, 256, 520}) ExpectSameWalk(frames, s, count, "gain", c.signalBits, c.fill);
    }
  }
}

}  // namespace sample_walk_test
