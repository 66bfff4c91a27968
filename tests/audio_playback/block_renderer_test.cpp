// One rendered step: the master sum of the buses, the mute while buses are
// rebuilt, the seek rewind, the decimator and the conversion to PCM.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "audio/playback/mixer/bus_effect_stages.h"
#include "audio/playback/synth/synth_voices.h"
#include "tests/audio_playback/mixer_fixture.h"
#include "toolbox/core/events.h"

namespace block_renderer_test {

// Follows one render step from voices through the buses and the master sum to PCM bytes, and runs
// the converter and the decimator on their own. The step tests plant voices or parameter changes
// directly, call RenderOutputBlock for 220 frames and then look at gMixBuses, gMasterBuffer or the
// output. Those tables, the mute count and the random seed are global, so tests clear or restore
// what they alter. Converted ends its buffer with 0xEE bytes so that an overrun shows.
std::vector<uint8_t> Converted(std::vector<int32_t> values, int bits) {
  std::vector<uint8_t> out(values.size() * static_cast<size_t>(bits / 8) + 4, 0xEE);
  ConvertSamplesToOutput(values.data(), static_cast<int>(values.size()), out.data(), kSignalBits, bits);
  return out;
}

// Widths below four bytes are sign-extended by hand: 0x8000 read as two bytes becomes 0xFFFF8000,
// which is -32768. Four bytes must skip that step, since shifting a 32-bit value by 32 is
// undefined.
int32_t LittleEndian(const std::vector<uint8_t>& bytes, size_t at, int width) {
  uint32_t v = 0;
  for (int b = 0; b < width; ++b) v |= uint32_t{bytes[at + b]} << (8 * b);
  if (width < 4 && (v >> (8 * width - 1) & 1)) v |= ~0u << (8 * width);
  return static_cast<int32_t>(v);
}

TEST(SampleConversion, WidensAndNarrowsWithClamping) {
  struct Case {
    int bits;
    int32_t value;
    int32_t expected;
  };
  // Full scale here is 2^29 - 1, so 32-bit output shifts left by 2, 24-bit right by 6 and 16-bit
  // right by 14: 1 << 14 becomes 1.
  const Case cases[] = {
      {32, (1 << 29) - 1, 2147483644},    // full scale, shifted left twice
      {32, -(1 << 29), INT32_MIN},
      {32, 2147483520, 2147483644},       // clamped to the signal range first
      {16, 1 << 14, 1},                   // one step of 16 bits
      {16, (1 << 29) - 1, 32767},
      {16, 2147483520, 32767},            // a hot sum is clamped, never wrapped
      {16, -2147483520, -32768},
      {16, -1, -1},                       // arithmetic shift rounds down
      {24, 1 << 6, 1},
      {24, -(1 << 29), -8388608},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> out = Converted({c.value}, c.bits);
    EXPECT_EQ(LittleEndian(out, 0, c.bits / 8), c.expected) << c.bits << " bits of " << c.value;
    EXPECT_EQ(out[static_cast<size_t>(c.bits / 8)], 0xEE) << "nothing written past the sample";
  }
}

TEST(SampleConversion, EightBitsAreDitheredUnsignedBytes) {
  const int32_t saved = gRandomSeed;
  gRandomSeed = 12345;
  const std::vector<uint8_t> zero = Converted(std::vector<int32_t>(64, 0), 8);
  for (size_t i = 0; i < 64; ++i) EXPECT_EQ(zero[i], 0x80) << "the dither stays below one step";
  EXPECT_NE(gRandomSeed, 12345) << "the toolbox's seed drives the dither";
  // Eight-bit output drops 22 bits, so 3 << 22 is exactly three steps above the 0x80 centre; the
  // dither may carry it to 0x84 but never lowers it.
  const std::vector<uint8_t> step = Converted(std::vector<int32_t>(64, 3 << 22), 8);
  for (size_t i = 0; i < 64; ++i) {
    EXPECT_GE(step[i], 0x83);
    EXPECT_LE(step[i], 0x84) << "raised by at most one step";
  }
  EXPECT_EQ(Converted({2147483520}, 8)[0], 0xFF);
  EXPECT_EQ(Converted({-2147483520}, 8)[0], 0x00);
  gRandomSeed = saved;
}

TEST(SampleConversion, OtherWidthsWriteNothing) {
  for (int bits : {0, 12, 20, 40}) {
    std::vector<uint8_t> out(8, 0xEE);
    const int32_t value = 1 << 20;
    ConvertSamplesToOutput(&value, 1, out.data(), kSignalBits, bits);
    EXPECT_EQ(out, std::vector<uint8_t>(8, 0xEE)) << bits;
  }
}

TEST(BlockRenderer, MutedStepIsSilenceAndMovesNoVoice) {
  for (int bits : {8, 16}) {
    MixerFixture f(44100, bits, 2);
    ASSERT_TRUE(f.Allocate(nullptr));
    SynthVoice voice{};
    voice.state = kVoicePlaying;
    voice.envelopeLevel = 1000;
    voice.step = 65536;
    voice.position = 100;
    ASSERT_GT(SynthVoiceCount(), 0);
    SynthVoices()[0] = voice;
    NoteVoiceSlotUsed(&SynthVoices()[0]);
    gRenderMuteCount = 1;
    // The 0x55 fill proves that silence is really written, not just left in the buffer.
    std::vector<uint8_t> out(static_cast<size_t>(220 * 2 * bits / 8), 0x55);
    RenderOutputBlock(nullptr, out.data(), static_cast<int32_t>(out.size()));
    gRenderMuteCount = 0;
    EXPECT_EQ(out, std::vector<uint8_t>(out.size(), bits == 8 ? 0x80 : 0)) << bits;
    EXPECT_EQ(SynthVoices()[0].position, 100) << "no voice advances";
    EXPECT_EQ(SynthVoices()[0].envelopeLevel, 1000);
  }
}

TEST(BlockRenderer, HotBusesBeyondTheHeadroomClampTheMasterSum) {
  // Each bus enters the master with its headroom: one more hot bus than
  // the headroom leaves room for.
  const int buses = static_cast<int>(1 / kMasterHeadroom) + 1;
  MixerFixture f(44100, 32, 1);
  for (int i = 0; i < buses; ++i) f.Staff();
  ASSERT_TRUE(f.Allocate(f.score));
  // Bus 0 takes voices without a staff, which is why there is one bus more than staves and staff i
  // plays on bus i + 1.
  ASSERT_EQ(gMixBusCount, buses + 1);
  for (int i = 0; i < buses; ++i) MixerFixture::ResidualVoice(i, i, 2147483520);
  std::vector<uint8_t> out(220 * 4);
  RenderOutputBlock(nullptr, out.data(), static_cast<int32_t>(out.size()));
  // 2147483520 is 2^31 - 128, the largest float below 2^31. Each bus keeps it whole, as the
  // headroom is applied only on the way into the master, where the scaled values together pass it
  // and are clamped.
  for (int i = 1; i <= buses; ++i) EXPECT_EQ(gMixBuses[i].mono[0], 2147483520) << i;
  EXPECT_EQ(gMasterBuffer[0], 2147483520) << "the sum stops at the limit";
  EXPECT_EQ(LittleEndian(out, 0, 4), 2147483644) << "and leaves as full scale";
}

TEST(BlockRenderer, StereoSumsOnlyWhatTheSpeakerPlacementWrote) {
  MixerFixture f(44100, 16, 2);
  f.Staff();
  ASSERT_TRUE(f.Allocate(f.score));
  ASSERT_NE(gMixBuses[1].multichannel, nullptr);
  MixerFixture::ResidualVoice(0, 0, 1 << 28);
  std::vector<uint8_t> out(220 * 4);
  RenderOutputBlock(nullptr, out.data(), static_cast<int32_t>(out.size()));
  EXPECT_EQ(gMasterBuffer[0], static_cast<int32_t>(static_cast<float>(gMixBuses[1].multichannel[0]) * kMasterHeadroom));
  EXPECT_EQ(gMasterBuffer[1], static_cast<int32_t>(static_cast<float>(gMixBuses[1].multichannel[1]) * kMasterHeadroom));
}

TEST(BlockRenderer, SeekBackwardRewindsTheBusesEffectObjectState) {
  MixerFixture f;
  f.Staff();
  ASSERT_TRUE(f.Allocate(f.score));
  MixBus& bus = gMixBuses[1];
  ASSERT_TRUE(AddBusParameterChange(0, &bus, BusField::kFilterOn, 1, 1));
  ASSERT_TRUE(AddBusParameterChange(100, &bus, BusField::kToneMode, 2, 2));
  std::vector<uint8_t> out(220 * 4);
  // Position 500 lies past both changes, at 0 and 100, so one render applies the two and leaves
  // nextChange at 2.
  gPlayState.position = 500;
  RenderOutputBlock(nullptr, out.data(), static_cast<int32_t>(out.size()));
  EXPECT_EQ(bus.nextChange, 2);
  EXPECT_EQ(bus.filterOn, 1);
  EXPECT_EQ(bus.toneMode, 2);
  // These two are set by hand, as no queued change touches them, to show that the reset clears
  // more than the changes did.
  bus.effectSlot = 3;
  bus.flangerOn = 1;
  ResetBusesForSeek(50);
  // The reset replays nothing itself: nextChange returns to 0, and the render at 50 then applies
  // the change at 0 but not the one at 100.
  EXPECT_EQ(bus.nextChange, 0);
  EXPECT_EQ(bus.filterOn, 0);
  EXPECT_EQ(bus.flangerOn, 0);
  EXPECT_EQ(bus.toneMode, 0);
  EXPECT_EQ(bus.effectSlot, -1);
  gPlayState.position = 50;
  RenderOutputBlock(nullptr, out.data(), static_cast<int32_t>(out.size()));
  EXPECT_EQ(bus.nextChange, 1) << "changes up to the new position are applied again";
  EXPECT_EQ(bus.filterOn, 1);
  EXPECT_EQ(bus.toneMode, 0);
  EXPECT_EQ(gLastRenderPosition, 50);
}

TEST(BlockRenderer, VoicesGoToTheirStaffsBusOrToBusZero) {
  MixerFixture f(44100, 16, 1);
  f.Staff();
  ASSERT_TRUE(f.Allocate(f.score));
  struct Case {
    int16_t staff;
    int bus;
  };
  // Staff 0 owns bus 1; -1 and 7 name no staff of this score, so both fall back to bus 0.
  for (const Case& c : {Case{0, 1}, Case{-1, 0}, Case{7, 0}}) {
    MixerFixture::ClearVoicesOf();
    ASSERT_GT(SynthVoiceCount(), 0);
    MixerFixture::ResidualVoice(0, c.staff, 1 << 20);
    std::vector<uint8_t> out(220 * 2);
    RenderOutputBlock(nullptr, out.data(), static_cast<int32_t>(out.size()));
    for (int i = 0; i < gMixBusCount; ++i)
      EXPECT_EQ(gMixBuses[i].hasSignal, i == c.bus ? 1 : 0) << "staff " << c.staff << " bus " << i;
    EXPECT_EQ(gMixBuses[c.bus].mono[0], 1 << 20) << "the residual fades from its full value";
    EXPECT_EQ(gMixBuses[c.bus].mono[110], 0) << "to nothing at half the step";
  }
  MixerFixture::ClearVoicesOf();
}

TEST(BusDecimator, KeepsAConstantAndHalvesTheCount) {
  MixBus bus{};
  std::vector<int32_t> values(440, 1 << 20);
  values.push_back(0x5A5A);  // past the count: untouched
  bus.mono = values.data();
  for (int step = 0; step < 4; ++step) {
    // The decimator writes its result over the front of the same buffer, so the input is filled in
    // again before each pass.
    std::fill(values.begin(), values.begin() + 440, 1 << 20);
    DecimateBusBuffer(&bus, 440);
  }
  for (int j = 100; j < 220; ++j) EXPECT_NEAR(values[j], 1 << 20, 2) << j;
  EXPECT_EQ(values[440], 0x5A5A);
}

TEST(BusDecimator, RemovesTheNyquistToneOfTheDoubledRate) {
  MixBus bus{};
  std::vector<int32_t> values(440);
  bus.mono = values.data();
  for (int step = 0; step < 3; ++step) {
    // Alternating signs are the highest tone the input rate can hold; 440 is even, so the
    // alternation runs on unbroken from pass to pass.
    for (int i = 0; i < 440; ++i) values[i] = i % 2 ? -(1 << 28) : (1 << 28);
    DecimateBusBuffer(&bus, 440);
  }
  // From 2^28 down to under 2^8 is a drop of more than 2^20 times, about 120 dB.
  for (int j = 0; j < 220; ++j) EXPECT_LT(std::abs(values[j]), 1 << 8) << j;
}

}  // namespace block_renderer_test
