/*
 * Keeps a table of delay and reverb slots in one resizable handle, where requests with matching
 * parameters get the same index. StartEffectSlots comes first, because the rate, channel count and
 * channel crossing it stores shape the slots acquired later. During a step, buses add their sends
 * to a slot's input; MixEffectSlotsIntoMaster then writes that input into the delay lines, adds
 * what the lines hold to the master and clears the input, so a step's sends must precede its mix.
 * A tail counter, reloaded by each send, lets slots that have rung out be skipped.
 */
#include "audio/playback/effects/send_slots.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "audio/playback/effects/effect_units.h"
#include "audio/playback/output/digital_output.h"
#include "engine/model/param_curves.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/log.h"
#include "toolbox/core/memory.h"

namespace {

// Room between the write index and the oldest values still to be heard. WriteLine runs before
// AddLineToMaster, so a step of more frames than this would overwrite them; a 96 kHz step is 480
// frames.
constexpr int32_t kMarginFrames = 500;
// Base delays of the reverb's five lines, in samples at 44100 Hz.
constexpr int32_t kReverbDelays[kSlotMaxLines] = {3058, 1655, 1364, 1094, 746};
// In ms. AcquireEffectSlot rounds it to 2000, the time its slot then reports.
constexpr int32_t kOverrideReverbTime = 1800;

// Speaker bits of the output's channels.
constexpr uint32_t kFrontLeft = 0x1, kFrontRight = 0x2, kBackLeft = 0x10, kBackRight = 0x20, kSideLeft = 0x200,
                   kSideRight = 0x400;

struct SlotTable {
  Handle slots = nullptr;
  int16_t count = 0;
  int32_t rateHz = 44100;
  int channels = 2;
  uint32_t speakerMask = 0;
  // The channel a channel's values are written to when a slot ping-pongs.
  int opposite[kSlotMaxChannels];
};
SlotTable gTable;

// The pointer leads into the handle's block, which may move when AcquireEffectSlot grows it, so
// keep the index and not the pointer. Callers rely on null for an index of -1.
EffectSlot* Slot(int32_t index) {
  if (!gTable.slots || index < 0 || index >= gTable.count) return nullptr;
  return reinterpret_cast<EffectSlot*>(*gTable.slots) + index;
}

// Each speaker of the mask crossed to its opposite: the front pair to the
// back pair diagonally when back speakers exist, the sides to each other.
void BuildOpposites(uint32_t mask, int channels) {
  // Every channel starts as its own opposite, so a speaker without a partner keeps its values.
  for (int c = 0; c < kSlotMaxChannels; ++c) gTable.opposite[c] = c;
  int channelOf[32];
  int next = 0;
  // Channels are handed out in the order of the mask's bits: 0x33 on four channels gives front
  // left 0, front right 1, back left 2 and back right 3. The crossing below then pairs 0 with 3
  // and 1 with 2.
  for (int bit = 0; bit < 32; ++bit) channelOf[bit] = (mask >> bit & 1) && next < channels ? next++ : -1;
  if (next != channels || mask == 0) {  // no layout that names the channels: cross the first two
    if (channels > 1) gTable.opposite[0] = 1, gTable.opposite[1] = 0;
    return;
  }
  auto channel = [&](uint32_t speaker) { return channelOf[__builtin_ctz(speaker)]; };
  auto cross = [&](uint32_t from, int to) {
    if (channel(from) >= 0 && to >= 0) gTable.opposite[channel(from)] = to;
  };
  const bool back = (mask & (kBackLeft | kBackRight)) != 0;
  // When only one back or front speaker exists, it stands in for the missing diagonal partner.
  auto either = [&](uint32_t first, uint32_t second) { return channel(first) >= 0 ? channel(first) : channel(second); };
  cross(kFrontLeft, back ? either(kBackRight, kBackLeft) : channel(kFrontRight));
  cross(kFrontRight, back ? either(kBackLeft, kBackRight) : channel(kFrontLeft));
  cross(kBackLeft, either(kFrontRight, kBackRight));
  cross(kBackRight, either(kFrontLeft, kBackLeft));
  cross(kSideLeft, channel(kSideRight));
  cross(kSideRight, channel(kSideLeft));
}

int32_t* NewSlotBuffer(int64_t values) {
  // The limit keeps the byte count, four per value, within 32 bits. A refusal reports itself
  // through gMemErr, and the code that uses the buffers tests for null.
  if (values <= 0 || values > INT32_MAX / 4) {
    if (MemFullAlerts) AlertPrintf("NewPtr: plus de place memoire");
    gMemErr = memFullErr;
    return nullptr;
  }
  return reinterpret_cast<int32_t*>(NewPtrClear(static_cast<Size>(values * 4)));
}

// The read index starts a margin ahead of the write index, which makes the delay the length less
// the margin. For 100 ms in stereo at 44100 Hz, delayValues is 8820, the margin 1000 and the
// length 9820: a value written at 0 is read 8820 values later.
void MakeLine(DelayLine* line, int64_t delayValues, int32_t feedback) {
  const int32_t margin = gTable.channels * kMarginFrames;
  line->length = static_cast<int32_t>(std::min<int64_t>(delayValues + margin, INT32_MAX / 4));
  line->buffer = NewSlotBuffer(line->length);
  line->feedback = feedback;
  line->write = 0;
  line->read = margin;
}

int32_t RoundHalfUp(double x) { return SaturatingTruncate(std::floor(x + 0.5)); }

void FreeSlotBuffers(EffectSlot* slot) {
  for (DelayLine& line : slot->lines) DisposePtrAndClear(reinterpret_cast<Ptr*>(&line.buffer));
  DisposePtrAndClear(reinterpret_cast<Ptr*>(&slot->input));
}

// One line's step: `values` (m of them) written at the write index, the
// channel of each crossed when the slot ping-pongs, plus the feedback of
// what the line holds at the read index.
void WriteLine(DelayLine* line, const int32_t* values, int m, int channels, bool pingPong, bool withFeedback) {
  if (!line->buffer || line->length <= 0) return;
  const int64_t length = line->length;
  for (int i = 0; i < m; ++i) {
    const int channel = i % channels;
    // The move stays inside one frame: in stereo, value 5 (channel 1) lands at position 4.
    const int target = pingPong ? gTable.opposite[channel] : channel;
    const int64_t shift = target - channel;
    int32_t* destination = &line->buffer[((line->write + i + shift) % length + length) % length];
    // A plain delay overwrites what the line held, so its echo sounds once.
    if (!withFeedback) {
      *destination = values[i];
      continue;
    }
    // The held value is read from its own channel but stored in the crossed one, so each repeat
    // changes sides.
    const float held = static_cast<float>(line->buffer[(line->read + i) % length]);
    *destination = ClampSignal(static_cast<float>(values[i]) + held * static_cast<float>(line->feedback) / 256.0f);
  }
  // The read index is left alone here; AddLineToMaster must follow with the same m to keep the
  // distance between the two.
  line->write = static_cast<int32_t>((line->write + m) % length);
}

void AddLineToMaster(DelayLine* line, int32_t* master, int m) {
  // Reads after the step's write, so a delay shorter than a step already finds its values in the
  // line.
  if (!line->buffer || line->length <= 0) return;
  for (int i = 0; i < m; ++i) {
    const int32_t value = line->buffer[(static_cast<int64_t>(line->read) + i) % line->length];
    master[i] = ClampSignal(static_cast<float>(value) * kMasterHeadroom + static_cast<float>(master[i]));
  }
  line->read = static_cast<int32_t>((static_cast<int64_t>(line->read) + m) % line->length);
}

// The reverb's input, low-passed per channel against its slow average.
void DampInput(EffectSlot* slot, int m, int channels) {
  for (int i = 0; i < m; ++i) {
    const int channel = i % channels;
    if (channel >= kSlotMaxChannels) continue;
    float& average = slot->slowAverage[channel];
    float& state = slot->lowPass[channel];
    const float x = static_cast<float>(slot->input[i]);
    // Subtracting this slow average removes a constant offset, which the feedback of the lines
    // would otherwise build up.
    average += (x - average) * 0.001f;
    state += (x - average - state) * static_cast<float>(slot->damping) / 256.0f;
    slot->input[i] = ClampSignal(state);
  }
}

}  // namespace

EffectSlot* EffectSlots() { return gTable.slots ? reinterpret_cast<EffectSlot*>(*gTable.slots) : nullptr; }
int16_t EffectSlotCount() { return gTable.count; }
int32_t EffectSlotRateHz() { return gTable.rateHz; }
int EffectSlotChannels() { return gTable.channels; }

int32_t EffectSlotTailSteps(int32_t slot) {
  const EffectSlot* s = Slot(slot);
  return s ? s->tailSteps : 0;
}

int32_t MultiTapTail(int32_t timeMs, int32_t amount) {
  if (amount == 0) return 0;
  if (amount == 100) return 32767;
  // Counts the repeats needed to reach 1 percent, times the delay in seconds, times 200 steps a
  // second. An amount of 50 at 500 ms takes 6.64 repeats, or 664.4 steps, and returns 665.
  const double x = std::log(0.01) * timeMs * 0.001 / std::log(amount * 0.01) * 200;
  // Phrased this way to catch NaN as well, which the logarithm of a negative amount gives.
  if (!(x > 0)) return 1;
  if (x > 32765) return 32767;
  return static_cast<int32_t>(x + 1);
}

// Coarse times let similar reverbs share a slot: 449 becomes 400, 450 becomes 500, 700 becomes 500
// and 800 becomes 1000. The result is at least 100 for short times, because AcquireEffectSlot
// divides by it.
int32_t RoundReverbTime(int32_t timeMs) {
  if (timeMs <= 500) {
    // A time that rounds to nothing (or below) is the shortest reverb.
    const int32_t rounded = static_cast<int32_t>(std::floor((timeMs + 50) / 100.0)) * 100;
    return rounded <= 0 ? 100 : rounded;
  }
  return static_cast<int32_t>(std::min<int64_t>(int64_t{(timeMs + 250) / 500} * 500, INT32_MAX));
}

void StartEffectSlots(int32_t rateHz, int channels, uint32_t speakerMask) {
  // Existing lines were sized for the former rate and channels, so they go first; slot indices
  // handed out before this call no longer hold.
  FreeEffectSlots();
  gTable.rateHz = rateHz > 0 ? rateHz : 44100;
  gTable.channels = std::clamp(channels, 1, kSlotMaxChannels);
  gTable.speakerMask = speakerMask;
  BuildOpposites(speakerMask, gTable.channels);
}

void FreeEffectSlots() {
  // The buffers are separate blocks known only to the slots, so they are freed before the handle,
  // and while the count still lets Slot find them.
  for (int i = 0; i < gTable.count; ++i) FreeSlotBuffers(Slot(i));
  DisposeHandleAndClear(&gTable.slots);
  gTable.count = 0;
}

// Returns the index of a matching or new slot, or -1 when the table is full or cannot grow. The
// amount is compared only for a feedback delay, where it sets the lines' feedback; the other kinds
// use it just for the level of the send.
int32_t AcquireEffectSlot(int32_t kind, int32_t time, int32_t amount, uint8_t pingPong) {
  if (kind == kSlotReverb) time = RoundReverbTime(time);
  for (int i = 0; i < gTable.count; ++i) {
    const EffectSlot* s = Slot(i);
    if (s->kind == kind && s->time == time && s->pingPong == pingPong &&
        (kind != kSlotFeedbackDelay || s->amount == amount))
      return i;
  }
  if (gTable.count == INT16_MAX) return -1;
  const Size size = static_cast<Size>(sizeof(EffectSlot)) * (gTable.count + 1);
  if (!gTable.slots) {
    gTable.slots = NewHandleClear(size);
    if (!gTable.slots) return -1;
  } else if (!SetHandleSizeChecked(gTable.slots, size)) {
    return -1;
  }
  // The count rises only after the handle has grown, and before Slot is asked for the new record,
  // which it would otherwise refuse.
  const int index = gTable.count++;
  EffectSlot* slot = Slot(index);
  std::memset(slot, 0, sizeof *slot);
  slot->kind = kind;
  slot->time = time;
  slot->amount = amount;
  slot->pingPong = pingPong;
  const int channels = gTable.channels;
  const double rate = gTable.rateHz;
  // A negative time counts as none: the read index must stay inside the line.
  const double delayMs = std::max(time, 0);
  if (kind == kSlotDelay || kind == kSlotFeedbackDelay) {
    slot->lineCount = 1;
    MakeLine(&slot->lines[0], int64_t{channels} * RoundHalfUp(rate * delayMs * 0.001),
             static_cast<int32_t>(int64_t{amount} * 256 / 100));
    // Tails are in steps of 5 ms: a 500 ms delay rings for 100.
    slot->tailSteps = kind == kSlotDelay ? RoundHalfUp(delayMs * 0.2) : MultiTapTail(time, amount);
  } else if (kind == kSlotReverb) {
    slot->lineCount = kSlotMaxLines;
    slot->tailSteps = RoundHalfUp(time * 0.2);
    // Longer reverbs are duller: at 44100 Hz this is 50000 / time, so 2000 ms gives 25, while 100
    // ms would give 500 and is held at 255.
    slot->damping = static_cast<int32_t>(std::clamp(2205000000.0 / (rate * time), 1.0, 255.0));
    for (int line = 0; line < kSlotMaxLines; ++line) {
      const double delayMsOfLine = kReverbDelays[line] * 1000.0 / 44100.0;
      // Chosen so that every line falls to 1 percent in the reverb's time whatever its own delay.
      // At 2000 ms the longest line, 69.3 ms, gets 218 and the shortest, 16.9 ms, gets 246.
      const int32_t feedback = static_cast<int32_t>(256.0 * std::pow(0.01, delayMsOfLine / time));
      MakeLine(&slot->lines[line], int64_t{channels} * RoundHalfUp(kReverbDelays[line] * rate / 44100.0), feedback);
    }
  }
  // Sized from the output: a 96 kHz step on nine speakers holds 4320 values.
  slot->inputFrames = GetMixerBufferLength(static_cast<uint32_t>(gTable.rateHz));
  slot->input = NewSlotBuffer(int64_t{slot->inputFrames} * channels);
  slot->tailCounter = slot->tailSteps;
  return index;
}

void SendBusToEffectSlot(int32_t index, const int32_t* busBuffer, int32_t sendLevel, int32_t samplesPerStep) {
  EffectSlot* slot = Slot(index);
  if (!slot || !slot->input || !busBuffer) return;
  // The bus buffer must be interleaved for the table's channels and hold this many values.
  const int m = std::clamp(samplesPerStep, 0, slot->inputFrames) * gTable.channels;
  const float level = static_cast<float>(sendLevel) / 256.0f;
  for (int i = 0; i < m; ++i)
    slot->input[i] = ClampSignal(static_cast<float>(slot->input[i]) + static_cast<float>(busBuffer[i]) * level);
  // The step of the send is not part of the tail: the slot rings for
  // tailSteps steps after it, so the echo of this very step is heard.
  slot->tailCounter = slot->tailSteps == INT32_MAX ? INT32_MAX : slot->tailSteps + 1;
}

void MixEffectSlotsIntoMaster(int32_t* master, int32_t frames) {
  if (!master) return;
  const int channels = gTable.channels;
  for (int i = 0; i < gTable.count; ++i) {
    EffectSlot* slot = Slot(i);
    if (slot->tailCounter <= 0) continue;
    // Counted down before the test for an input buffer, so that a slot without one also stops
    // ringing.
    --slot->tailCounter;
    if (!slot->input) continue;
    const int m = std::clamp(frames, 0, slot->inputFrames) * channels;
    const bool pingPong = slot->pingPong && channels > 1;
    if (slot->kind == kSlotReverb) DampInput(slot, m, channels);
    for (int line = 0; line < slot->lineCount; ++line)
      WriteLine(&slot->lines[line], slot->input, m, channels, pingPong, slot->kind != kSlotDelay);
    for (int line = 0; line < slot->lineCount; ++line) AddLineToMaster(&slot->lines[line], master, m);
    // Sends add to the input, so it must be empty before the next step's first send.
    std::memset(slot->input, 0, sizeof(int32_t) * m);
  }
}

bool SlotIsRinging(int32_t index) {
  const EffectSlot* slot = Slot(index);
  return slot && slot->tailCounter > 0;
}

// Leaves the outputs untouched when there is no such slot, so callers set them beforehand.
bool GetEffectSlotInfo(int32_t index, int32_t* kind, int32_t* time) {
  const EffectSlot* slot = Slot(index);
  if (!slot) return false;
  if (kind) *kind = slot->kind;
  if (time) *time = slot->time;
  return true;
}

int32_t SendLevel(int32_t time, int32_t amount, int32_t kind) {
  if (kind == kSlotDelay || kind == kSlotFeedbackDelay) return static_cast<int32_t>(int64_t{amount} * 256 / 100);
  if (kind != kSlotReverb) return 0;
  // A longer reverb gets a smaller send: an amount of 50 gives 90 at 2000 ms, and 60 after the
  // factor of two thirds.
  const int64_t level = SaturatingTruncate(amount * 256.0 / (std::sqrt(time * 0.001) * 100.0));
  return static_cast<int32_t>(level * 2 / 3);
}

void UpdateSend(MixBus* bus, int32_t, const BusStepContext& context) {
  if (!context.score) return;
  const int v = BusOverride(context, FourCharCode("Revp"));
  if (v == kUnsetParam) return;
  // A slot that still rings is kept, whatever its kind, so that its tail is not left for another
  // reverb.
  bus->overrideSlot = SlotIsRinging(bus->effectSlot) ? bus->effectSlot
                                                       : AcquireEffectSlot(kSlotReverb, kOverrideReverbTime, v, 1);
  // The level follows the slot actually used, not the constants asked for. With no slot the kind
  // stays 0 and SendLevel gives 0.
  int32_t kind = 0, time = 0;
  GetEffectSlotInfo(bus->overrideSlot, &kind, &time);
  bus->sendLevel = SendLevel(time, v, kind);
}
