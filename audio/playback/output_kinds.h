// Whether an instrument's output kind can sound on this machine, and the
// kind it falls back to when it cannot.
#pragma once

#include <cstdint>

constexpr int kMidiOutputSlots = 3;

// The output devices found: the wave output and the selected MIDI output
// of each slot.
struct OutputDevicesFound {
  bool wave;
  bool midi[kMidiOutputSlots];
};

// Keeps a usable kind; otherwise the first selected MIDI output when there
// is no wave output, else the synthesizer. False when the kind that is set
// cannot sound.
bool ValidateOutputKindWith(const OutputDevicesFound& found, uint32_t* kind, int32_t* device);
// The same over this machine's devices.
bool ValidateOutputKind(uint32_t* kind, int32_t* device);
