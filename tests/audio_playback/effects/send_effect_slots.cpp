// Send-effect slots: which requests share a slot, the sizes of their lines
// and input, how long they ring, and what they add to the master.
#include <cmath>
#include <vector>

#include "audio/playback/effects/send_slots.h"
#include "tests/audio_playback/effects/effect_fixture.h"

namespace send_effect_slots {

TEST(SendEffectSlots, ReverbsShareASlotWhenTheirRoundedTimesMatch) {
  SlotTable table;
  const int32_t a = AcquireEffectSlot(kSlotReverb, 1800, 40, 0);
  EXPECT_EQ(AcquireEffectSlot(kSlotReverb, 2100, 40, 0), a);
  EXPECT_EQ(AcquireEffectSlot(kSlotReverb, 2000, 90, 0), a);  // a reverb's amount is the send's
  const int32_t b = AcquireEffectSlot(kSlotReverb, 1700, 40, 0);
  EXPECT_NE(b, a);
  int32_t kind = 0, time = 0;
  ASSERT_TRUE(GetEffectSlotInfo(b, &kind, &time));
  EXPECT_EQ(kind, kSlotReverb);
  EXPECT_EQ(time, 1500);
  EXPECT_NE(AcquireEffectSlot(kSlotReverb, 2000, 40, 1), a);  // ping-pong is another slot
  // A feedback delay's amount is part of its sound.
  const int32_t echo = AcquireEffectSlot(kSlotFeedbackDelay, 300, 50, 0);
  EXPECT_NE(AcquireEffectSlot(kSlotFeedbackDelay, 300, 60, 0), echo);
  EXPECT_EQ(AcquireEffectSlot(kSlotFeedbackDelay, 300, 50, 0), echo);
  EXPECT_FALSE(GetEffectSlotInfo(EffectSlotCount(), &kind, &time));
  EXPECT_FALSE(GetEffectSlotInfo(-1, &kind, &time));
}

TEST(SendEffectSlots, ReverbTimesRoundToTheirSteps) {
  struct Case { int32_t ms, rounded; };
  for (const Case& c : {Case{0, 100}, Case{49, 100}, Case{150, 200}, Case{449, 400}, Case{500, 500},
                        Case{501, 500}, Case{749, 500}, Case{750, 1000}, Case{2250, 2500}, Case{-300, 100}})
    EXPECT_EQ(RoundReverbTime(c.ms), c.rounded) << c.ms;
}

TEST(SendEffectSlots, LinesAndInputAreSizedForTheOutput) {
  {
    SlotTable table(44100, 2);
    const int32_t reverbSlot = AcquireEffectSlot(kSlotReverb, 2000, 40, 0);
    const int32_t delaySlot = AcquireEffectSlot(kSlotDelay, 1000, 30, 0);
    const EffectSlot& reverb = EffectSlots()[reverbSlot];
    EXPECT_EQ(reverb.lineCount, 5);
    EXPECT_EQ(reverb.lines[0].length, 2 * 3058 + 1000);
    EXPECT_EQ(reverb.lines[0].read, 1000);
    EXPECT_EQ(reverb.lines[4].length, 2 * 746 + 1000);
    EXPECT_EQ(reverb.tailSteps, 400);
    EXPECT_EQ(reverb.damping, 25);  // 2205000000 / (44100 x 2000)
    // Each line falls by 40 dB over the reverb time.
    EXPECT_EQ(reverb.lines[0].feedback, static_cast<int32_t>(256 * std::pow(0.01, 3058 * 1000.0 / 44100 / 2000)));
    const EffectSlot& delay = EffectSlots()[delaySlot];
    EXPECT_EQ(delay.lines[0].length, 2 * 44100 + 1000);
    EXPECT_EQ(delay.tailSteps, 200);
    EXPECT_EQ(delay.inputFrames * 2, 440);
  }
  SlotTable wide(96000, 9, 1855);
  const int32_t index = AcquireEffectSlot(kSlotDelay, 10, 30, 0);
  const EffectSlot& slot = EffectSlots()[index];
  EXPECT_EQ(slot.inputFrames * 9, 4320);  // more than a fixed 4000 would hold
  std::vector<int32_t> bus(480 * 9, 1000), master(480 * 9, 0);
  SendBusToEffectSlot(index, bus.data(), 256, 480);
  EXPECT_EQ(slot.input[4319], 1000);  // every value of the step taken in
  MixEffectSlotsIntoMaster(master.data(), 480);
  EXPECT_EQ(slot.input[4319], 0);
}

TEST(SendEffectSlots, FeedbackDelayTailsFollowTheirAmount) {
  struct Case { int32_t time, amount, steps; };
  for (const Case& c : {Case{1000, 0, 0}, Case{1000, 100, 32767}, Case{1000, 10, 401}, Case{1000, 50, 1329},
                        Case{100000, 99, 32767}, Case{1000, 150, 1}, Case{-1000, 50, 1}})
    EXPECT_EQ(MultiTapTail(c.time, c.amount), c.steps) << c.time << " " << c.amount;
}

TEST(SendEffectSlots, SendLevelsByKind) {
  struct Case { int32_t time, amount, kind, level; };
  for (const Case& c : {Case{400, 40, kSlotDelay, 102}, Case{400, -40, kSlotFeedbackDelay, -102},
                        Case{1000, 100, kSlotReverb, 170}, Case{4000, 100, kSlotReverb, 85}, Case{1000, 50, 9, 0},
                        Case{0, 50, kSlotReverb, 1431655764}, Case{-5, 50, kSlotReverb, 0}})
    EXPECT_EQ(SendLevel(c.time, c.amount, c.kind), c.level) << c.time << " " << c.kind;
}

// One impulse sent into a slot, then steps of silence: the step and first
// frame of everything the slot adds to a mono master.
struct Heard {
  int step;
  int frame;
  int32_t value;
};
std::vector<Heard> Impulse(int32_t slot, int32_t value, int steps) {
  std::vector<Heard> heard;
  std::vector<int32_t> bus(220, 0), master(220);
  bus[0] = value;
  for (int step = 0; step < steps; ++step) {
    if (step == 0) SendBusToEffectSlot(slot, bus.data(), 256, 220);
    std::fill(master.begin(), master.end(), 0);
    MixEffectSlotsIntoMaster(master.data(), 220);
    for (int i = 0; i < 220; ++i)
      if (master[i] != 0) heard.push_back({step, i, master[i]});
  }
  return heard;
}

TEST(SendEffectSlots, AFeedbackDelayHalvesEachRepeat) {
  SlotTable table(44000, 1);  // 220 frames are exactly 5 ms
  const int32_t slot = AcquireEffectSlot(kSlotFeedbackDelay, 10, 50, 0);
  const std::vector<Heard> heard = Impulse(slot, 1 << 20, 12);
  ASSERT_EQ(heard.size(), 5u);
  for (size_t k = 0; k < heard.size(); ++k) {
    EXPECT_EQ(heard[k].step, 2 * static_cast<int>(k + 1));
    EXPECT_EQ(heard[k].frame, 0);
    EXPECT_EQ(heard[k].value, ((1 << 20) >> k) * kMasterHeadroom) << "with the master's headroom";
  }
}

TEST(SendEffectSlots, ADelayRingsForItsTimeAfterTheLastSend) {
  SlotTable table(44000, 1);
  const int32_t slot = AcquireEffectSlot(kSlotDelay, 1000, 0, 0);
  // Its echo comes 200 steps after the send, and it is still heard.
  const std::vector<Heard> heard = Impulse(slot, 12345, 202);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].step, 200);
  EXPECT_EQ(heard[0].value, static_cast<int32_t>(12345 * kMasterHeadroom));
  EXPECT_FALSE(SlotIsRinging(slot));
  EXPECT_EQ(EffectSlots()[slot].lines[0].read, (500 + 201 * 220) % (44000 + 500));  // it ran 201 steps, then stopped
}

TEST(SendEffectSlots, PingPongCrossesTheSpeakers) {
  struct Case { int channels; uint32_t mask; std::vector<int> opposite; };
  const Case cases[] = {
      {2, 3, {1, 0}},
      {4, 0x33, {3, 2, 1, 0}},               // front left <-> back right, front right <-> back left
      {9, 1855, {5, 4, 2, 3, 1, 0, 6, 8, 7}},  // the centres stay, the sides cross
  };
  for (const Case& c : cases) {
    SlotTable table(44000, c.channels, c.mask);
    const int32_t slot = AcquireEffectSlot(kSlotDelay, 5, 0, 1);
    std::vector<int32_t> bus(220 * c.channels, 0), master(220 * c.channels);
    // The first frame names its channel (after the master's headroom).
    for (int ch = 0; ch < c.channels; ++ch) bus[ch] = static_cast<int32_t>((100 + ch) / kMasterHeadroom);
    SendBusToEffectSlot(slot, bus.data(), 256, 220);
    for (int step = 0; step < 2; ++step) {
      std::fill(master.begin(), master.end(), 0);
      MixEffectSlotsIntoMaster(master.data(), 220);
    }
    for (int ch = 0; ch < c.channels; ++ch)
      EXPECT_EQ(master[c.opposite[ch]], 100 + ch) << c.channels << " channels, channel " << ch;
  }
}

TEST(SendEffectSlots, ANegativeTimeIsNoDelayAndStaysInsideTheLine) {
  SlotTable table(96000, 9, 1855);
  const int32_t slot = AcquireEffectSlot(kSlotDelay, -1, 50, 0);  // 65535 read as a signed value
  const EffectSlot& s = EffectSlots()[slot];
  EXPECT_EQ(s.lines[0].length, 9 * 500);
  std::vector<int32_t> bus(480 * 9, 1 << 28), master(480 * 9, 0);
  SendBusToEffectSlot(slot, bus.data(), 256, 480);
  MixEffectSlotsIntoMaster(master.data(), 480);
  EXPECT_EQ(SendLevel(-1, 50, kSlotReverb), 0);
}

TEST(SendEffectSlots, SendsClampAndOutOfRangeSlotsAreIgnored) {
  SlotTable table(44000, 1);
  const int32_t slot = AcquireEffectSlot(kSlotDelay, 10, 0, 0);
  std::vector<int32_t> loud(220, 2000000000);
  SendBusToEffectSlot(slot, loud.data(), 512, 220);
  EXPECT_EQ(EffectSlots()[slot].input[0], 2147483520);
  SendBusToEffectSlot(7, loud.data(), 256, 220);
  SendBusToEffectSlot(-1, loud.data(), 256, 220);
  EXPECT_FALSE(SlotIsRinging(7));
  EXPECT_EQ(EffectSlotTailSteps(7), 0);
  FreeEffectSlots();
  EXPECT_EQ(EffectSlotCount(), 0);
  EXPECT_EQ(EffectSlots(), nullptr);
}

}  // namespace send_effect_slots
