// The overdrive of a bus: clipping (or folding, for distortion) at a
// threshold, then a level and a one-pole tone filter.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "audio/playback/effects/effect_units.h"
#include "engine/model/param_curves.h"
#include "toolbox/core/folders.h"

// An override replaces only the value it names. When the bus's own overdrive is off, the rest gets
// defaults here, so ApplyOverdrive has a full set to work with.
void UpdateOverdrive(MixBus* bus, int32_t now, const BusStepContext& context) {
  bus->driveOverride = 0;
  const int drive = BusOverride(context, FourCharCode("Ovep"));
  const int tone = BusOverride(context, FourCharCode("Ovet"));
  if (drive != kUnsetParam) bus->driveThreshold = ClipLevel(drive);
  // Percent to 1/256, so 50 becomes 128; the clamp comes before the narrowing to 16 bits.
  if (tone != kUnsetParam) bus->driveTone = static_cast<int16_t>(std::clamp(tone * 256 / 100, INT16_MIN, INT16_MAX));
  bus->driveOverride = drive != kUnsetParam || tone != kUnsetParam;
  if (bus->driveOverride && !bus->driveOn) {
    bus->driveLevel = 128;
    bus->driveFold = 0;
    if (drive == kUnsetParam) bus->driveThreshold = ClipLevel(50);
    if (tone == kUnsetParam) bus->driveTone = 128;
  }
}

void ApplyOverdrive(MixBus* bus, int count) {
  if ((!bus->driveOn && !bus->driveOverride) || !bus->mono) return;
  const int64_t t = bus->driveThreshold;
  const float level = static_cast<float>(bus->driveLevel) / 256.0f;
  const float tone = static_cast<float>(bus->driveTone) / 256.0f;
  float state = bus->driveState;
  for (int i = 0; i < count; ++i) {
    int64_t x = bus->mono[i];
    // Folding mirrors the excess back: with t at 1000, an x of 1300 becomes 700, while clipping
    // gives 1000.
    if (x > t)
      x = bus->driveFold ? 2 * t - x : t;
    else if (x < -t)
      x = bus->driveFold ? -2 * t - x : -t;
    state += (static_cast<float>(x) * level - state) * tone;
    bus->mono[i] = ClampSignal(state);
  }
  // An infinite or NaN state would feed itself into the following steps, so the filter restarts
  // from 0.
  bus->driveState = std::isfinite(state) ? state : 0.0f;
}
