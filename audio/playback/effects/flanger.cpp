// The flanger of a bus: the signal plus itself delayed by a few
// milliseconds, the delay sweeping between two bounds.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "audio/playback/effects/effect_units.h"
#include "engine/model/param_curves.h"
#include "toolbox/core/folders.h"

namespace {

// The second modulo is needed because % keeps the sign of a negative position, as when a read
// reaches back before the line's start.
int Wrap(int64_t position) {
  return static_cast<int>((position % kFlangerLine + kFlangerLine) % kFlangerLine);
}

}  // namespace

// Chooses the delay the next block ends on; ApplyFlanger then glides there and stores it, so this
// must run before it for each block.
void UpdateFlanger(MixBus* bus, int32_t now, const BusStepContext& context) {
  // Cleared on each update, so the override lasts only while the mixer value is present.
  bus->flangerOverride = 0;
  const int mix = BusOverride(context, FourCharCode("Flap"));
  if (mix != kUnsetParam) {
    bus->flangerMix = static_cast<int16_t>(std::clamp(mix * 256 / 100, INT16_MIN, INT16_MAX));
    bus->flangerOverride = 1;
    if (!bus->flangerOn) {
      bus->delayMin = MicrosecondsToDelay(3500, context.rateHz);
      bus->delayMax = MicrosecondsToDelay(5500, context.rateHz);
      // At 44100 the bounds are about 88.2 samples apart, so the delay moves about 4 samples per
      // update. The sweep's current direction is kept.
      const int32_t step = SweepStep(110, bus->delayMin, bus->delayMax);
      bus->delayStep = bus->delayStep < 0 ? -step : step;
    }
  }
  if (!bus->flangerOn && !bus->flangerOverride) return;
  // The delay turns back at the bound it crossed and stops there.
  const int64_t next = int64_t{bus->delay} + bus->delayStep;
  if (next > bus->delayMax) {
    // Forcing the sign rather than flipping it points the sweep back inward even if the bounds
    // moved past the current delay.
    bus->delayStep = -std::abs(bus->delayStep);
    bus->delayTarget = bus->delayMax;
  } else if (next < bus->delayMin) {
    bus->delayStep = std::abs(bus->delayStep);
    bus->delayTarget = bus->delayMin;
  } else {
    bus->delayTarget = static_cast<int32_t>(next);
  }
}

void ApplyFlanger(MixBus* bus, int count) {
  if ((!bus->flangerOn && !bus->flangerOverride) || !bus->mono || count <= 0) return;
  count = std::min(count, kFlangerLine);
  const int write = Wrap(bus->delayWrite);
  // The whole dry block is stored before any output is mixed, so delays shorter than the block
  // find their samples and the echo never feeds back into the line.
  for (int i = 0; i < count; ++i) bus->delayLine[Wrap(int64_t{write} + i)] = bus->mono[i];
  const float mix = static_cast<float>(bus->flangerMix) / 256.0f;
  const float from = static_cast<float>(bus->delay) / 65536.0f;
  const float to = static_cast<float>(bus->delayTarget) / 65536.0f;
  for (int i = 0; i < count; ++i) {
    // Gliding from the old delay to the new one across the block avoids a jump at its start.
    const float d = from + (to - from) * static_cast<float>(i) / static_cast<float>(count);
    const float whole = std::floor(d);
    const float fraction = d - whole;
    const int64_t at = int64_t{write} - static_cast<int64_t>(whole) + i;
    // Interpolates between neighbours: a delay of 100.25 takes 0.75 of the sample 100 back and
    // 0.25 of the one 101 back.
    const float delayed = static_cast<float>(bus->delayLine[Wrap(at)]) * (1.0f - fraction) +
                          static_cast<float>(bus->delayLine[Wrap(at - 1)]) * fraction;
    bus->mono[i] = ClampSignal(static_cast<float>(bus->mono[i]) + delayed * mix);
  }
  bus->delayWrite = static_cast<int16_t>(Wrap(int64_t{write} + count));
  // The next block starts its glide where this one was heading.
  bus->delay = bus->delayTarget;
}
