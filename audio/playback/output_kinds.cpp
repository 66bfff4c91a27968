/*
 * Settles an output kind against the devices found by their selected names, rewriting kind and
 * device in place when the pair cannot be used.
 */
#include "audio/playback/output_kinds.h"

#include "audio/playback/output/wave_output.h"
#include "engine/model/score_instruments.h"

bool ValidateOutputKindWith(const OutputDevicesFound& found, uint32_t* kind, int32_t* device) {
  if (*kind == kOutputMidi) {
    // The range test must come before the slot is used as an index.
    if (*device >= 0 && *device < kMidiOutputSlots && found.midi[*device]) return true;
  } else if (*kind == kOutputVirtual || *kind == kOutputSynth) {
    if (found.wave) return true;
  }
  // 'exmo', an old file's 'quic', an unknown code or a device not found.
  *device = 0;
  if (!found.wave) {
    // With no wave output and only slot 1 found, the result is kOutputMidi with device 1.
    for (int slot = 0; slot < kMidiOutputSlots; ++slot) {
      if (found.midi[slot]) {
        *kind = kOutputMidi;
        *device = slot;
        return true;
      }
    }
    *kind = kOutputSynth;
    // Even on false the pair is usable as data: kOutputSynth, device 0.
    return false;
  }
  *kind = kOutputSynth;
  return true;
}

bool ValidateOutputKind(uint32_t* kind, int32_t* device) {
  OutputDevicesFound found{};
  found.wave = FindSelectedDevice(kWaveOutputDeviceType) != kNoSelectedDevice;
  for (int slot = 0; slot < kMidiOutputSlots; ++slot)
    found.midi[slot] = FindSelectedDevice(kMidiOutputDeviceType + slot) != kNoSelectedDevice;
  return ValidateOutputKindWith(found, kind, device);
}
