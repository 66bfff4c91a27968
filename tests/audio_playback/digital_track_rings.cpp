// Digital tracks while a score plays: the rings filled ahead from the
// staff's stream, one slot per rendered step, the lead-in, the end of a
// range, the frames of a step at 48000 Hz and the samples' scaling.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/playback/mixer/mix_buses.h"
#include "audio/playback/output/digital_output.h"
#include "audio/playback/player/play_state.h"
#include "tests/audio_playback/track_staff_fixture.h"

namespace digital_track_rings {

// Full scale of a 30-bit signed signal is 2^29, the 536870912 in the expected values below.
constexpr int kSignalBits = 30;
constexpr int32_t kQuarter = 40320;

class DigitalTrackRings : public track_staves::TrackStaffTest {
 protected:
  // The buses and the play state still refer to the score, so they are let go before the base
  // class tears down.
  void TearDown() override {
    FreeMixBuses();
    gPlayState.score = nullptr;
    gPlayState.playMode = 0;
    track_staves::TrackStaffTest::TearDown();
  }
  // The score plays with its buses built for a 44100-Hz output.
  MixBus& Play(int32_t leadIn = 0) {
    (*score_)->delay = leadIn;
    (*score_)->tempo = 120;
    (*score_)->tempoFraction = 0;
    DigitalOutputConfig config{};
    SetDefaultOutputConfig(&config);
    config.rate = 44100u << 16;
    config.quality = 1;
    // The sizes must be computed again after the rate is changed, as the buses are built from
    // them.
    ComputeOutputSizes(&config);
    // The buses are built from the staves the score has now, so a test adds its track before it
    // calls Play. Bus 1 is that of the first staff, and the reference returned holds only until
    // the buses are freed.
    EXPECT_TRUE(AllocateMixBuses(score_, config));
    gPlayState.score = score_;
    return gMixBuses[1];
  }
  // Steps rendered: whether each had signal, and the step buffers.
  std::vector<bool> Render(int steps, std::vector<std::vector<int32_t>>* buffers = nullptr) {
    std::vector<bool> signal;
    for (int i = 0; i < steps; ++i) {
      signal.push_back(RenderDigitalTrackStep(1, 100, kSignalBits));
      // The step is copied at once because the next one is rendered into the same buffer.
      if (buffers) buffers->emplace_back(gMixBuses[1].mono, gMixBuses[1].mono + gSamplesPerStep);
      // Refilling after every step keeps the ring ahead, but the first step needs slots that were
      // filled before Render is called.
      StreamDigitalTracks();
    }
    return signal;
  }
  static bool Silent(const std::vector<int32_t>& values) {
    for (int32_t v : values)
      if (v != 0) return false;
    return true;
  }
  // A 16-bit track of constant value.
  Portee Constant(int32_t frames, int16_t value, int32_t rate = 44100) {
    std::vector<uint8_t> bytes;
    for (int32_t i = 0; i < frames; ++i) {
      bytes.push_back(static_cast<uint8_t>(value));
      bytes.push_back(static_cast<uint8_t>(value >> 8));
    }
    return TrackStaff(16, rate, bytes);
  }
};

TEST_F(DigitalTrackRings, TheFillerMovesAHundredSlotsPerCallAndKeepsOneEmpty) {
  Constant(44100, 1000);
  MixBus& bus = Play();
  // The ring has 400 slots and one stays empty, so a full ring is not mistaken for an empty one.
  // The track lasts one second, about 200 steps of 5 ms, yet the filler goes on to 399 and does
  // not stop at its end.
  const int16_t expected[] = {100, 200, 300, 399, 399};
  for (int16_t phase : expected) {
    StreamDigitalTracks();
    EXPECT_EQ(bus.trackPhase.load(), phase);
  }
  EXPECT_EQ(bus.trackPosition.load(), 399);
}

TEST_F(DigitalTrackRings, ALeadInOfTwentyStepsRendersTwentySilentSteps) {
  Constant(44100, 16384);
  Play(20);
  StreamDigitalTracks();
  std::vector<std::vector<int32_t>> buffers;
  const std::vector<bool> signal = Render(24, &buffers);
  for (int i = 0; i < 20; ++i) {
    EXPECT_FALSE(signal[i]) << i;
    EXPECT_TRUE(Silent(buffers[i])) << i;
  }
  for (int i = 20; i < 24; ++i) {
    // 16384 of 32768 is 0.5, and times 127 / 64 and 2^29 that makes 532676608.
    EXPECT_TRUE(signal[i]) << i;
    // Half scale at the staff's full volume (127 / 64) of a 30-bit signal.
    EXPECT_EQ(buffers[i][10], static_cast<int32_t>(0.5f * (127.0f / 64.0f) * 536870912.0f)) << i;
  }
}

TEST_F(DigitalTrackRings, SilenceOfEveryWidthRendersZero) {
  struct Case {
    int16_t bits;
    uint8_t silence;
  };
  for (const Case& c : {Case{8, 128}, Case{16, 0}, Case{24, 0}, Case{32, 0}}) {
    FreeMixBuses();
    Portee staff = TrackStaff(c.bits, 44100, std::vector<uint8_t>(static_cast<size_t>(c.bits / 8) * 4410, c.silence));
    Play();
    StreamDigitalTracks();
    std::vector<std::vector<int32_t>> buffers;
    const std::vector<bool> signal = Render(3, &buffers);
    // The return value tells that the track delivered a step, not that it was audible: silent
    // frames count as signal, while a lead-in step does not.
    EXPECT_TRUE(signal[1]) << c.bits;
    EXPECT_TRUE(Silent(buffers[1])) << c.bits;
    // The staff is removed so that the next width's staff takes bus 1 again.
    DeletePortee(score_, (*staff)->index);
  }
}

TEST_F(DigitalTrackRings, RangePlayFallsSilentAfterTheRangeEnd) {
  Constant(44100, 16384);
  MixBus& bus = Play();
  gPlayState.playMode = 1;
  gPlayState.playStart = 0;
  // 50 ms at 120 quarters a minute: track steps 0 to 10 play.
  gPlayState.playEnd = kQuarter / 10;
  // The play mode and range were set after the buses were built, so the track is restarted to take
  // them up. This also fills the ring: step 0 sounds below although StreamDigitalTracks was not
  // called first.
  RestartDigitalTrack(1, 0);
  std::vector<std::vector<int32_t>> buffers;
  Render(16, &buffers);
  for (int i = 0; i <= 10; ++i) EXPECT_FALSE(Silent(buffers[i])) << i;
  for (int i = 11; i < 16; ++i) EXPECT_TRUE(Silent(buffers[i])) << i;
  EXPECT_EQ(bus.trackRangeIndex, 1);
}

TEST_F(DigitalTrackRings, AtFortyEightKilohertzAStepTakes239Frames) {
  // A ramp: frame i holds i. Value 0 of step k is frame k x F.
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 4800; ++i) {
    bytes.push_back(static_cast<uint8_t>(i));
    bytes.push_back(static_cast<uint8_t>(i >> 8));
  }
  TrackStaff(16, 48000, bytes);
  MixBus& bus = Play();
  // An output step is 220 frames at 44100 Hz, which is 239.46 frames at 48000 Hz, cut to 239. The
  // ring holds 400 such slots of 2-byte samples.
  EXPECT_EQ(GetHandleSize(bus.ring), 239 * 2 * 400);
  StreamDigitalTracks();
  std::vector<std::vector<int32_t>> buffers;
  Render(4, &buffers);
  const float unit = (127.0f / 64.0f) * 536870912.0f / 32768.0f;
  // Step 2 must begin with frame 478, so its first value is 478 units. A slot of any other length
  // would show here as a shifted ramp.
  for (int k = 1; k < 4; ++k) EXPECT_EQ(buffers[k][0], static_cast<int32_t>(static_cast<float>(k * 239) * unit)) << k;
}

TEST_F(DigitalTrackRings, TheTrackKeepsTimeThroughAnUnderrun) {
  Constant(44100, 1000);
  MixBus& bus = Play();
  // Nothing buffered: the steps pass silent and the track moves on.
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(RenderDigitalTrackStep(1, 100, kSignalBits));
  // The position advances by one for each step rendered without data, so sound that arrives late
  // joins at step 5 and not where the track stopped.
  EXPECT_EQ(bus.trackPosition.load(), 5);
  EXPECT_EQ(bus.trackStartOffset.load(), 0);
}

TEST_F(DigitalTrackRings, TrackStepsFollowTheTempo) {
  // Ten frames are enough, as the step is worked out from the tempo alone and may lie far beyond
  // the track's end.
  Constant(10, 0);
  Play();
  struct Case {
    int32_t tick;
    int32_t step;
  };
  // 120 quarters a minute: a quarter is 500 ms, 100 steps of 5 ms.
  for (const Case& c : {Case{0, 0}, Case{kQuarter, 100}, Case{4 * kQuarter, 400}})
    EXPECT_EQ(DigitalTrackStepAt(1, c.tick), c.step) << c.tick;
}

TEST_F(DigitalTrackRings, TracksConvertedToEightAndTwentyFourBitsStillPlayTheirSine) {
  std::vector<double> sine;
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 4410; ++i) {
    sine.push_back(std::sin(2 * M_PI * 440 * i / 44100.0));
    const auto v = static_cast<int16_t>(std::lround(16000 * sine.back()));
    bytes.push_back(static_cast<uint8_t>(v));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
  }
  for (int16_t bits : {8, 24}) {
    FreeMixBuses();
    Portee staff = TrackStaff(16, 44100, bytes);
    ASSERT_TRUE(ChangeDigitalTrackFormat(staff, 0, bits));
    // Saved and read back into the staff.
    const std::string block = memory_stream::BytesOf([&] { EXPECT_TRUE(WriteStaffDigitalTrack(staff)); });
    memory_stream::BeginReading(block);
    bool reported = false;
    // The block is read into the staff it was written from, so what plays below is the stored form
    // of the converted track.
    ASSERT_TRUE(ReadStaffDigitalTrack(staff, &reported));
    memory_stream::End();
    ASSERT_EQ((*staff)->track.bits, bits);
    Play();
    StreamDigitalTracks();
    std::vector<std::vector<int32_t>> buffers;
    // 15 steps of 220 frames use 3300 of the 4410 frames, so the comparison stays clear of the
    // track's end.
    Render(15, &buffers);
    // These sums give the normalised correlation of output and sine. It is 1 for the same shape at
    // any volume, so the staff's gain does not matter; a shift in time or wrongly read bytes would
    // pull it down.
    double dot = 0, rendered = 0, reference = 0;
    for (size_t k = 0; k < buffers.size(); ++k)
      for (size_t i = 0; i < buffers[k].size(); ++i) {
        const double r = buffers[k][i];
        const double s = sine[k * buffers[k].size() + i];
        dot += r * s;
        rendered += r * r;
        reference += s * s;
      }
    EXPECT_GE(dot / std::sqrt(rendered * reference), 0.99) << bits;
    DeletePortee(score_, (*staff)->index);
  }
}

TEST(TrackSamples, EveryWidthScalesToOne) {
  struct Case {
    std::vector<uint8_t> frame;
    float value;
  };
  // 8-bit samples are unsigned around 128, so 192 gives 64 / 128 = 0.5. The wider ones are signed
  // with the low byte first and are divided by half their range: 0xC00000 is -4194304, and over
  // 8388608 that is -0.5.
  const Case cases[] = {
      {{128}, 0.0f},
      {{0}, -1.0f},
      {{192}, 0.5f},
      {{0x00, 0x80}, -1.0f},
      {{0x00, 0x40}, 0.5f},
      {{0x00, 0x00, 0xC0}, -0.5f},
      {{0x01, 0x00, 0x00}, 1.0f / 8388608.0f},
      {{0, 0, 0, 0x40}, 0.5f},
      {{0, 0, 0, 0x80}, -1.0f},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(TrackSampleToFloat(c.frame.data(), 0, static_cast<int>(c.frame.size())), c.value);
  const uint8_t frame[5] = {};
  // A width of 5 bytes is no sample format, and the result is silence.
  EXPECT_EQ(TrackSampleToFloat(frame, 0, 5), 0.0f);
}

}  // namespace digital_track_rings
